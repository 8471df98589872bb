// Opening a user's file as that file alone, on any bytes under any of the names a reference
// format goes by: what is opened and read is never another file (neighbours that playlists,
// concat lists and image sequences would name lie beside it, and the folder is watched), and a
// file of references is never opened. A run of zeros after the bytes sends the reading through
// the reader that stops where a preallocated file's zeros begin.

#include "FuzzInput.h"
#include "media/AvPtr.h"
#include "media/input/InputFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <sys/inotify.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const talwyn::fuzz::Property check("input open");

const char* const kNames[] = {"in.wav",  "in.m3u8",    "in.ffconcat", "in.sdp",  "in.mpd",
                              "in.mp4",  "in.mkv",     "in.ogg",      "in.flac", "in.mp3",
                              "in.aiff", "in%03d.png", "in.txt",      "in"};
const char* const kNeighbours[] = {"a.wav", "seg0.ts", "in001.png", "in002.png", "x.mp4"};

struct Folder {
    std::string path;
    int watch = -1;
};

const Folder& folder() {
    static const Folder made = [] {
        av_log_set_level(AV_LOG_QUIET);
        Folder f;
        f.path = talwyn::fuzz::scratchFolder();
        const uint8_t bytes[] = "RIFF";
        for (const char* name : kNeighbours) {
            talwyn::fuzz::writeFile(f.path + "/" + name, bytes, 4);
        }
        f.watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        check(f.watch >= 0 && ::inotify_add_watch(f.watch, f.path.c_str(), IN_OPEN) >= 0,
              "the folder can be watched");
        return f;
    }();
    return made;
}

// The files of the folder opened since the last look, other than name.
void noOtherOpened(const std::string& name) {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(folder().watch, buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0) {
                check(name == event->name,
                      "only the file itself is opened, not " + std::string(event->name));
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte picks the name and whether zeros follow; the rest is the file.
    const std::string name = kNames[(data[0] & 0x7f) % std::size(kNames)];
    const bool zeros = data[0] & 0x80;
    const std::string path = folder().path + "/" + name;
    talwyn::fuzz::writeFile(path, data + 1, size - 1, zeros ? off_t(size) + (1 << 20) : 0);
    noOtherOpened(name);

    std::string error;
    talwyn::media::InputContextPtr context = talwyn::media::openInputFile(path, {}, nullptr, error);
    if (context) {
        const char* format = context->iformat->name;
        for (const char* reference : {"hls", "concat", "dash", "sdp", "rtp", "rtsp", "imf"}) {
            check(std::strcmp(format, reference) != 0, std::string("opened as ") + format);
        }
        AVPacket* packet = av_packet_alloc();
        for (int read = 0; read < 64 && av_read_frame(context.get(), packet) >= 0; ++read) {
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    } else {
        check(!error.empty(), "a refusal says why");
    }
    context.reset();
    noOtherOpened(name);
    return 0;
}
