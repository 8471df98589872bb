#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct AVFormatContext;
struct AVIOInterruptCB;
struct AVStream;

// A cover picture kept in a file of its own (the folder.jpg beside an album's sheet), held the
// way a file's embedded cover is: a stream whose attached picture is the file's bytes, as they
// are, for CoverArt to write. The file is read like any input, through the program's safe
// opener, and taken only when it is a JPEG or PNG picture that decodes.

namespace talwyn::media {

class CoverPicture {
  public:
    static constexpr int64_t kMostBytes = 16 << 20;
    // Beyond this a picture is no cover, however small its file (a JPEG can declare any size).
    static constexpr int64_t kMostPixels = 64 << 20;

    // The picture of the file, or nothing and why not, for a note.
    static std::optional<CoverPicture> load(const std::string& path,
                                            const AVIOInterruptCB* interrupt, std::string& why);

    const AVStream& stream() const;

  private:
    struct HolderDeleter {
        void operator()(AVFormatContext* holder) const;
    };
    // Owns the stream and its picture; never opened nor written.
    std::unique_ptr<AVFormatContext, HolderDeleter> holder_;
};

}  // namespace talwyn::media
