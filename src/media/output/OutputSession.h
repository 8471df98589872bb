#pragma once

#include "media/AvPtr.h"
#include "media/ConverterEvents.h"
#include "media/output/OutputTarget.h"

#include <cstdint>
#include <functional>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

// One task's output file from the claim of its name to its commit: the name is claimed, the data
// goes to a hidden temporary file in the same folder, and the file takes its name only when it is
// whole. Whatever is left when the session ends without a commit is removed.

namespace talwyn::media {

class TaskControl;

// The steps of a task where a stop can land between the libraries' calls; tests place a stop
// at each through Converter::setStageHook.
// Committed: the file has its name, the task is done whatever happens next.
enum class TaskStage { Opened, Header, Packet, Trailer, Commit, Committed };

struct TranscodeResult {
    bool finished = false;
    bool failed = false;
    bool incomplete = false;  // finished with what could be read
    ErrorKind kind = ErrorKind::None;
    std::string message;
    std::string outputFile;
    int64_t converted = 0, total = 0;  // microseconds
    // The loudness pass's findings (see TTerminateInfo).
    std::string loudness;
    double gainDb = 0;
    bool ceilingHeld = false;
};

// What the output plan asks of the muxer beyond the container's own defaults.
struct MuxerSettings {
    int packetSize = 0;
    int muxRate = 0;
    double preload = -1;  // seconds; < 0: the muxer's default
};

class OutputSession {
  public:
    using StageHook = std::function<void(TaskStage)>;

    OutputSession(TaskControl& control, OutputNames& names, OutputNames::IsInput isInput,
                  StageHook stage, std::string logPrefix);
    OutputSession(const OutputSession&) = delete;
    OutputSession& operator=(const OutputSession&) = delete;
    ~OutputSession();

    // The task's outcome so far; the one place where an error after a stop becomes the stop.
    const TranscodeResult& result() const { return result_; }
    TranscodeResult& result() { return result_; }
    // Records a failure (or the stop, when the user has stopped) and returns false.
    bool fail(ErrorKind kind, const std::string& message);
    // Records that the task was stopped and returns false.
    bool stopped();
    void reach(TaskStage stage) const;

    // Claims a name for the output, makes the temporary file and the muxer's context for it.
    // Below root (the folder the user named) the output's folder is entered one real folder at
    // a time, never through a link; it is held open until the file is named.
    bool create(const std::string& finalPath, bool overwrite, const AVOutputFormat* muxer,
                const AVIOInterruptCB& interrupt, const std::string& root = {});
    AVFormatContext& context() const { return *out_; }
    // Opens the temporary file for the muxer and writes the container's header.
    bool writeHeader(const MuxerSettings& settings);
    bool writeTrailer();
    // How far the file is written; muxers that go back to fill in their header leave the
    // position short of the end.
    int64_t bytesWritten() const;
    // Closes the file and checks that its header tells its size.
    bool close();
    // The name the output was asked for.
    const std::string& wanted() const { return wanted_; }
    // Gives the file its name, named when it is to have another than the one asked for (see
    // outcomeName); past this the task is done.
    bool commit(const std::string& named);

  private:
    TaskControl& control_;
    OutputNames& names_;
    OutputNames::IsInput isInput_;
    StageHook stage_;
    std::string logPrefix_;
    TranscodeResult result_;
    bool overwrite_ = false;
    AVIOInterruptCB interrupt_{};
    std::string wanted_;
    FolderHandle folder_;
    std::string claimed_;  // the name claimed for the output, released when the session ends
    HeldFile temporary_;
    bool committed_ = false;
    OutputContextPtr out_;
};

}  // namespace talwyn::media
