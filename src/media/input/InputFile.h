#pragma once

#include "media/AvPtr.h"

#include <chrono>
#include <string>

// Opens a media file for reading as that file alone. The name is a path, never a URL; the
// libraries may open no other file or address on its behalf (a playlist, a reference to a
// neighbour, a network source), and formats that consist of such references are refused.

namespace talwyn::media {

// Why the path cannot be read as a file (it is missing, or a pipe, socket or device, which
// could keep a reader waiting for ever); empty when it is a regular file.
std::string notARegularFile(const std::string& path);

// A file's size and modification time (nanoseconds since the epoch), -1 when it cannot be looked
// at: what tells that a file changed since it was added.
struct FileStamp {
    int64_t size = -1;
    int64_t modified = -1;
};
FileStamp fileStampOf(const std::string& path);

enum class StreamInfo { Read, Skip };

// The opened file, its stream information read unless skipped, or nothing with a reason a
// person can read. formatName forces a demuxer. Opening is bounded: it ends when the interrupt
// says so (a stop, a quit) or when it has taken longer than openingLimit(), so that no file can
// hold a task, an add or the program; afterwards the context answers to the interrupt alone.
InputContextPtr openInputFile(const std::string& path, const std::string& formatName,
                              const AVIOInterruptCB* interrupt, std::string& error,
                              StreamInfo streams = StreamInfo::Read);

// How long opening a file may take (tests shorten it).
std::chrono::milliseconds openingLimit();
void setOpeningLimit(std::chrono::milliseconds limit);

}  // namespace talwyn::media
