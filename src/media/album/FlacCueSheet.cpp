#include "media/album/FlacCueSheet.h"

#include "media/album/CueSheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace talwyn::media {
namespace {

constexpr int kCueSheetBlock = 5;
// A sheet of 100 tracks of 100 indexes is under 130 kB; a larger block is no sheet.
constexpr uint32_t kMostBlockBytes = 256 * 1024;
constexpr int kMostBlocks = 128;
constexpr size_t kTrackBytes = 36, kIndexBytes = 12, kHeadBytes = 396;

uint64_t bigEndian(std::string_view bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    }
    return value;
}

std::string msf(uint64_t frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu",
                  static_cast<unsigned long long>(frames / (60 * kCueFramesPerSecond)),
                  static_cast<unsigned long long>(frames / kCueFramesPerSecond % 60),
                  static_cast<unsigned long long>(frames % kCueFramesPerSecond));
    return text;
}

// A value for a quoted field: a line break would end the line early, and the sheet's reader
// takes control characters for binary data.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (uint8_t(c) < 0x20 || c == 0x7f) {
            c = ' ';
        }
    }
    return text;
}

// An ISRC as it is written: twelve letters and digits; anything else is left out.
bool isIsrc(const std::string& text) {
    return text.size() == 12 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
           });
}

class Fd {
  public:
    explicit Fd(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    bool regular(int64_t& size) const {
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            return false;
        }
        size = st.st_size;
        return true;
    }
    bool read(int64_t at, std::string& bytes, size_t size) const {
        bytes.resize(size);
        size_t done = 0;
        while (done < size) {
            const ssize_t got = ::pread(fd_, bytes.data() + done, size - done, at + int64_t(done));
            if (got <= 0) {
                return false;
            }
            done += size_t(got);
        }
        return true;
    }

  private:
    int fd_;
};

}  // namespace

std::string flacCueSheetText(std::string_view body, const FlacCueSheetDisc& disc) {
    if (body.size() < kHeadBytes + 1 || disc.sampleRate <= 0) {
        return {};
    }
    const size_t trackCount = uint8_t(body[kHeadBytes - 1]);
    std::string text;
    if (!disc.title.empty()) {
        text += "TITLE \"" + oneLine(disc.title) + "\"\n";
    }
    if (!disc.performer.empty()) {
        text += "PERFORMER \"" + oneLine(disc.performer) + "\"\n";
    }
    text += "FILE \"" + oneLine(disc.fileName) + "\" WAVE\n";
    size_t at = kHeadBytes;
    int audioTracks = 0;
    // A damaged block gives no sheet rather than one the sheet's reader refuses: track numbers
    // rise, index numbers rise within their track, and every track has its INDEX 01.
    int lastNumber = 0;
    for (size_t t = 0; t < trackCount; ++t) {
        if (at + kTrackBytes > body.size()) {
            return {};
        }
        const uint64_t offset = bigEndian(body, at, 8);
        const int number = uint8_t(body[at + 8]);
        std::string isrc(body.substr(at + 9, 12));
        isrc.resize(isrc.find('\0') == std::string::npos ? isrc.size() : isrc.find('\0'));
        const bool audio = (uint8_t(body[at + 21]) & 0x80) == 0;
        const size_t indexCount = uint8_t(body[at + 35]);
        at += kTrackBytes;
        if (at + indexCount * kIndexBytes > body.size()) {
            return {};
        }
        if (number < 1 || number > 99) {  // the lead-out (170 on a CD, 255 otherwise)
            at += indexCount * kIndexBytes;
            continue;
        }
        if (number <= lastNumber) {
            return {};
        }
        lastNumber = number;
        char head[40];
        std::snprintf(head, sizeof head, "  TRACK %02d %s\n", number,
                      audio ? "AUDIO" : "MODE1/2352");
        text += head;
        if (isIsrc(isrc)) {
            text += "    ISRC " + isrc + "\n";
        }
        int lastIndex = -1;
        bool started = false;
        for (size_t i = 0; i < indexCount; ++i, at += kIndexBytes) {
            const uint64_t sample = offset + bigEndian(body, at, 8);
            const int indexNumber = uint8_t(body[at + 8]);
            if (indexNumber <= lastIndex || indexNumber > 99) {
                return {};
            }
            lastIndex = indexNumber;
            // Past a hundred hours a place is damage, not a disc.
            constexpr uint64_t kMostFrames = 100ull * 3600 * kCueFramesPerSecond;
            if (sample / uint64_t(disc.sampleRate) > kMostFrames / kCueFramesPerSecond) {
                return {};
            }
            started = started || indexNumber == 1;
            char line[64];
            std::snprintf(line, sizeof line, "    INDEX %02d %s\n", indexNumber,
                          msf(sample * kCueFramesPerSecond / uint64_t(disc.sampleRate)).c_str());
            text += line;
        }
        if (!started) {
            return {};
        }
        audioTracks += audio ? 1 : 0;
    }
    // One track and its lead-out say nothing a whole file does not: it is no album.
    return audioTracks > 1 ? text : std::string();
}

std::string readFlacCueSheet(const std::string& path, const FlacCueSheetDisc& disc) {
    const Fd file(path);
    int64_t size = 0;
    std::string bytes;
    if (!file.regular(size) || !file.read(0, bytes, 10)) {
        return {};
    }
    int64_t at = 0;
    if (bytes.compare(0, 3, "ID3") == 0) {
        // A tag some writers put first: its size is in 7-bit bytes.
        at = 10 + int64_t((uint8_t(bytes[6]) & 0x7f) << 21 | (uint8_t(bytes[7]) & 0x7f) << 14 |
                          (uint8_t(bytes[8]) & 0x7f) << 7 | (uint8_t(bytes[9]) & 0x7f));
        if (!file.read(at, bytes, 4)) {
            return {};
        }
    }
    if (bytes.compare(0, 4, "fLaC") != 0) {
        return {};
    }
    at += 4;
    for (int block = 0; block < kMostBlocks && at + 4 <= size; ++block) {
        if (!file.read(at, bytes, 4)) {
            return {};
        }
        const bool last = (uint8_t(bytes[0]) & 0x80) != 0;
        const int type = uint8_t(bytes[0]) & 0x7f;
        const auto length = uint32_t(bigEndian(bytes, 1, 3));
        at += 4;
        if (type == kCueSheetBlock) {
            if (length > kMostBlockBytes || at + length > size || !file.read(at, bytes, length)) {
                return {};
            }
            return flacCueSheetText(bytes, disc);
        }
        at += length;
        if (last) {
            break;
        }
    }
    return {};
}

}  // namespace talwyn::media
