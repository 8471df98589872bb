#pragma once

#include "media/AvPtr.h"

#include <chrono>
#include <memory>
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
// The file a context reads, as that context found it: its demuxer, where its reader ends (-1: at
// the file's end; else where a file's trailing zeros begin), and the file itself held open, so
// that another context reads the very same file whatever its name has become since.
struct InputOrigin {
    const AVInputFormat* format = nullptr;
    int64_t limit = -1;
    std::shared_ptr<const int> descriptor;  // closed with its last holder
};
InputOrigin originOf(const AVFormatContext& context);
// The same file again, as another context of it found it: the same demuxer, its header not
// looked at again, its stream information not read (the caller copies what it needs). For the
// parts of one conversion that each read their own stretch of the file.
InputContextPtr reopenInputFile(const std::string& path, const InputOrigin& origin,
                                const AVIOInterruptCB* interrupt, std::string& error);
// Whether the context reads through such a reader.
bool cutAtZeros(const AVFormatContext& context);

// How long opening a file may take (tests shorten it).
std::chrono::milliseconds openingLimit();
void setOpeningLimit(std::chrono::milliseconds limit);

}  // namespace talwyn::media
