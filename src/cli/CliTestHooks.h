#pragma once

namespace talwyn::media {
class Converter;
}

namespace talwyn::cli {

// What lets a test (or a bench) hold the tool in the middle of a file, so that a stop lands
// there whatever the machine's speed, through an environment variable nothing else sets (in
// test builds only; elsewhere nothing happens):
// - TALWYN_TEST_HOLD_AT=<task>:<path>: when task <task> (0 for the first file the run converts)
//   reaches its first packet, the converter is paused and a line is written to <path> (a FIFO
//   the test reads from, or a file made there). The task goes on only when the run is stopped,
//   by Ctrl-C, SIGTERM or the batch system.
class CliTestHooks {
  public:
    // Before the batch starts.
    static void install(media::Converter& converter);
};

}  // namespace talwyn::cli
