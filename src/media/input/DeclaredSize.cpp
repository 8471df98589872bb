#include "media/input/DeclaredSize.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace talwyn::media {
namespace {

// A zero run after a WAV's or AIFF's data shorter than this is read through quickly anyway.
constexpr int64_t kZeroTailWorthTelling = 1 << 20;
// Chunks or atoms walked at most: a header of more is not one a writer made.
constexpr int kMostChunks = 100000;

class Reader {
  public:
    explicit Reader(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    explicit Reader(int fd) : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}
    ~Reader() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    int64_t size() const {
        struct stat status {};
        return fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)
                   ? int64_t(status.st_size)
                   : -1;
    }
    // Exactly n bytes at the offset, or false.
    bool read(int64_t offset, void* into, size_t n) const {
        return fd_ >= 0 && offset >= 0 && ::pread(fd_, into, n, off_t(offset)) == ssize_t(n);
    }

  private:
    int fd_;
};

// Small reads walked through a large file (Ogg pages, Matroska blocks), a block at a time.
class BufferedReader {
  public:
    BufferedReader(const Reader& file, int64_t fileSize) : file_(file), fileSize_(fileSize) {}
    // The n bytes at the offset (n at most the block's size), or null past the file's end.
    const unsigned char* at(int64_t offset, size_t n) {
        if (offset < 0 || n > kBlock || offset + int64_t(n) > fileSize_) {
            return nullptr;
        }
        if (offset < start_ || offset + int64_t(n) > start_ + int64_t(filled_)) {
            const auto length = size_t(std::min<int64_t>(int64_t(kBlock), fileSize_ - offset));
            if (!file_.read(offset, block_.data(), length)) {
                return nullptr;
            }
            start_ = offset;
            filled_ = length;
        }
        return block_.data() + (offset - start_);
    }

  private:
    static constexpr size_t kBlock = 64 * 1024;
    const Reader& file_;
    const int64_t fileSize_;
    std::vector<unsigned char> block_ = std::vector<unsigned char>(kBlock);
    int64_t start_ = 0;
    size_t filled_ = 0;
};

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t be32(const unsigned char* p) {
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}
uint64_t le64(const unsigned char* p) {
    return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}
uint64_t be64(const unsigned char* p) {
    return uint64_t(be32(p)) << 32 | uint64_t(be32(p + 4));
}

bool printable(const unsigned char* id) {
    return std::all_of(id, id + 4, [](unsigned char c) { return c >= 32 && c < 127; });
}

bool zerosAt(const Reader& file, int64_t offset, int64_t length) {
    std::vector<unsigned char> bytes(size_t(std::min<int64_t>(length, 64 * 1024)));
    return file.read(offset, bytes.data(), bytes.size()) &&
           std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; });
}

// The data ends at dataEnd (padded to an even size); zeros after it are a preallocated tail.
void endDataAt(const Reader& file, DeclaredSize& size, int64_t dataEnd) {
    size.dataEnd = dataEnd;
    const int64_t after = dataEnd + (dataEnd & 1);
    if (size.fileSize - after >= kZeroTailWorthTelling &&
        zerosAt(file, after, size.fileSize - after)) {
        size.zeroTail = after;
    }
}

// What SoX writes as the size of a WAV's or AIFF's data when it cannot seek back to fill it in
// (its output a pipe): this many bytes, less what does not make a whole frame of samples. A file
// shorter than that holds all there is, up to its end.
constexpr uint32_t kSoxUnknownWaveData = 0x7FFFF000;
constexpr uint32_t kSoxUnknownAiffData = 0x7F000000;

bool isSoxPlaceholder(uint64_t bytes, uint32_t placeholder, uint32_t blockAlign) {
    const uint32_t frame = std::max<uint32_t>(blockAlign, 1);
    return bytes == placeholder - placeholder % frame;
}

// RIFF/RIFX/RF64/BW64 WAVE: the data chunk's end.
void waveSize(const Reader& file, DeclaredSize& size, bool bigEndian, bool wide) {
    uint64_t wideData = 0;
    uint32_t blockAlign = 0;
    int64_t pos = 12;
    for (int chunk = 0; chunk < kMostChunks && pos + 8 <= size.fileSize; ++chunk) {
        unsigned char head[8];
        if (!file.read(pos, head, 8) || !printable(head)) {
            return;
        }
        const uint32_t length = bigEndian ? be32(head + 4) : le32(head + 4);
        if (wide && std::memcmp(head, "ds64", 4) == 0) {
            unsigned char ds64[16];
            if (file.read(pos + 8, ds64, 16)) {
                wideData = le64(ds64 + 8);
            }
        } else if (std::memcmp(head, "fmt ", 4) == 0 && length >= 14) {
            unsigned char format[14];
            if (file.read(pos + 8, format, 14)) {
                blockAlign = bigEndian ? uint32_t(format[12]) << 8 | format[13]
                                       : uint32_t(format[13]) << 8 | format[12];
            }
        } else if (std::memcmp(head, "data", 4) == 0) {
            size.dataStart = pos + 8;
            uint64_t bytes = length;
            if (wide && length == 0xFFFFFFFFu) {
                bytes = wideData;
            } else if (length == 0 || length == 0xFFFFFFFFu ||
                       (!wide && isSoxPlaceholder(bytes, kSoxUnknownWaveData, blockAlign) &&
                        pos + 8 + int64_t(bytes) > size.fileSize)) {
                size.lengthUnknown = true;  // written while streaming: up to the end
                return;
            }
            if (bytes > uint64_t(INT64_MAX / 2)) {
                return;
            }
            endDataAt(file, size, pos + 8 + int64_t(bytes));
            return;
        }
        pos += 8 + int64_t(length) + int64_t(length & 1);
    }
}

// AIFF/AIFC: the sound data chunk's end.
void aiffSize(const Reader& file, DeclaredSize& size) {
    uint32_t blockAlign = 0;
    int64_t pos = 12;
    for (int chunk = 0; chunk < kMostChunks && pos + 8 <= size.fileSize; ++chunk) {
        unsigned char head[8];
        if (!file.read(pos, head, 8) || !printable(head)) {
            return;
        }
        const uint32_t length = be32(head + 4);
        if (std::memcmp(head, "COMM", 4) == 0 && length >= 8) {
            unsigned char common[8];
            if (file.read(pos + 8, common, 8)) {
                const uint32_t channels = uint32_t(common[0]) << 8 | common[1];
                const uint32_t bits = uint32_t(common[6]) << 8 | common[7];
                blockAlign = channels * ((bits + 7) / 8);
            }
        } else if (std::memcmp(head, "SSND", 4) == 0) {
            // The sound begins after the chunk's offset and block size fields, and the offset.
            unsigned char offset[4];
            if (length >= 8 && file.read(pos + 8, offset, 4) && be32(offset) <= length - 8) {
                size.dataStart = pos + 16 + int64_t(be32(offset));
            }
            if (length >= 8 && isSoxPlaceholder(length - 8, kSoxUnknownAiffData, blockAlign) &&
                pos + 8 + int64_t(length) > size.fileSize) {
                size.lengthUnknown = true;
                return;
            }
            endDataAt(file, size, pos + 8 + int64_t(length));
            return;
        }
        pos += 8 + int64_t(length) + int64_t(length & 1);
    }
}

// A row of top-level chunks or atoms (AVI's RIFF and AVIX lists, MP4's boxes): where the last
// one ends.
void chainSize(const Reader& file, DeclaredSize& size, bool mp4) {
    int64_t pos = 0;
    for (int chunk = 0; chunk < kMostChunks && pos + 8 <= size.fileSize; ++chunk) {
        unsigned char head[16];
        if (!file.read(pos, head, 8)) {
            return;
        }
        const unsigned char* id = mp4 ? head + 4 : head;
        if (!printable(id)) {
            break;  // what follows is no chunk: the chain ended where the last one did
        }
        int64_t length = 0;
        if (!mp4) {
            const uint32_t bytes = le32(head + 4);
            length = 8 + int64_t(bytes) + int64_t(bytes & 1);
        } else if (const uint32_t bytes = be32(head); bytes == 1) {
            if (!file.read(pos, head, 16) || be64(head + 8) > uint64_t(INT64_MAX / 2)) {
                return;
            }
            length = int64_t(be64(head + 8));
        } else if (bytes == 0) {
            size.dataEnd = size.fileSize;  // the last box, up to the end
            return;
        } else {
            length = bytes;
        }
        if (length < 8) {
            return;
        }
        pos += length;
        size.dataEnd = pos;
    }
}

// An EBML number of Matroska: its value and length; false when malformed.
bool ebmlNumber(const Reader& file, int64_t pos, bool keepMarker, uint64_t& value, int& length,
                bool& unknown) {
    unsigned char bytes[8];
    if (!file.read(pos, bytes, 1) || bytes[0] == 0) {
        return false;
    }
    length = 1;
    while (!(bytes[0] & (0x80 >> (length - 1)))) {
        ++length;
    }
    if (!file.read(pos, bytes, size_t(length))) {
        return false;
    }
    value = keepMarker ? bytes[0] : bytes[0] & (0xFF >> length);
    bool allOnes = value == (0xFFu >> length);
    for (int i = 1; i < length; ++i) {
        value = value << 8 | bytes[i];
        allOnes = allOnes && bytes[i] == 0xFF;
    }
    unknown = allOnes;
    return true;
}

// A segment of unknown size, walked element by element (the insides of clusters of unknown
// size too): the end of the first element that runs past the file's. A file cut exactly between
// two elements cannot be told from a whole one.
void liveMatroskaSize(const Reader& file, DeclaredSize& size, int64_t pos) {
    BufferedReader elements(file, size.fileSize);
    while (pos < size.fileSize) {
        const unsigned char* head = elements.at(pos, std::min<int64_t>(12, size.fileSize - pos));
        if (!head || head[0] == 0) {
            return;
        }
        const int idLength = 1 + __builtin_clz(uint32_t(head[0]) << 24);
        if (idLength > 4) {
            return;
        }
        if (pos + idLength >= size.fileSize) {
            size.dataEnd = pos + idLength + 1;  // cut inside the element's header
            return;
        }
        uint64_t id = 0;
        for (int i = 0; i < idLength; ++i) {
            id = id << 8 | head[i];
        }
        const unsigned char first = head[idLength];
        if (first == 0) {
            return;
        }
        const int sizeLength = 1 + __builtin_clz(uint32_t(first) << 24);
        if (pos + idLength + sizeLength > size.fileSize) {
            size.dataEnd = pos + idLength + sizeLength;
            return;
        }
        uint64_t length = first & (0xFFu >> sizeLength);
        bool unknown = length == (0xFFu >> sizeLength);
        for (int i = 1; i < sizeLength; ++i) {
            const unsigned char b = head[idLength + i];
            length = length << 8 | b;
            unknown = unknown && b == 0xFF;
        }
        pos += idLength + sizeLength;
        if (unknown) {
            // A master of unknown size: its children follow. Only a segment and its clusters
            // are written so; anything else is not followed.
            if (id != 0x1F43B675 && id != 0x18538067) {
                return;
            }
            continue;
        }
        if (length > uint64_t(INT64_MAX / 2)) {
            return;
        }
        pos += int64_t(length);
        if (pos > size.fileSize) {
            size.dataEnd = pos;
            return;
        }
    }
}

void matroskaSize(const Reader& file, DeclaredSize& size) {
    int64_t pos = 0;
    for (int element = 0; element < 2; ++element) {
        uint64_t id = 0, length = 0;
        int idLength = 0, sizeLength = 0;
        bool unknown = false;
        if (!ebmlNumber(file, pos, true, id, idLength, unknown) ||
            !ebmlNumber(file, pos + idLength, false, length, sizeLength, unknown) ||
            (element == 1 && id != 0x18538067) || length > uint64_t(INT64_MAX / 2)) {
            return;
        }
        pos += idLength + sizeLength;
        if (element == 1 && unknown) {
            liveMatroskaSize(file, size, pos);
            return;
        }
        if (element == 1) {
            size.dataEnd = pos + int64_t(length);
        }
        pos += int64_t(length);
    }
}

// CAF: its data chunk's end; a size of -1 means up to the end of the file.
void cafSize(const Reader& file, DeclaredSize& size) {
    int64_t pos = 8;
    for (int chunk = 0; chunk < kMostChunks && pos + 12 <= size.fileSize; ++chunk) {
        unsigned char head[12];
        if (!file.read(pos, head, 12) || !printable(head)) {
            return;
        }
        const auto length = int64_t(be64(head + 4));
        if (std::memcmp(head, "data", 4) == 0) {
            if (length >= 0 && length <= INT64_MAX / 2) {
                size.dataEnd = pos + 12 + length;
            }
            return;
        }
        if (length < 0 || length > INT64_MAX / 2) {
            return;
        }
        pos += 12 + length;
    }
}

// Sony Wave64: chunks named by GUIDs, of 64-bit sizes that count their own header, on 8 bytes.
void wave64Size(const Reader& file, DeclaredSize& size) {
    static const unsigned char kData[16] = {0x64, 0x61, 0x74, 0x61, 0xF3, 0xAC, 0xD3, 0x11,
                                            0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    int64_t pos = 40;
    for (int chunk = 0; chunk < kMostChunks && pos + 24 <= size.fileSize; ++chunk) {
        unsigned char head[24];
        if (!file.read(pos, head, 24)) {
            return;
        }
        const uint64_t length = le64(head + 16);
        if (length < 24 || length > uint64_t(INT64_MAX / 2)) {
            return;
        }
        if (std::memcmp(head, kData, 16) == 0) {
            size.dataEnd = pos + int64_t(length);
            return;
        }
        pos += int64_t((length + 7) & ~uint64_t(7));
    }
}

// Sun AU: the data's size after the header, unless it says it is not known.
void auSize(const Reader& file, DeclaredSize& size) {
    unsigned char head[8];
    if (!file.read(4, head, 8)) {
        return;
    }
    const uint32_t offset = be32(head), length = be32(head + 4);
    if (length != 0xFFFFFFFFu && offset >= 24) {
        size.dataEnd = int64_t(offset) + int64_t(length);
    }
}

// ASF (WMA, WMV): the file's size in its file properties object, unless it is a broadcast's,
// else the data object's packets.
void asfSize(const Reader& file, DeclaredSize& size) {
    static const unsigned char kProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    unsigned char header[30];
    if (!file.read(0, header, 30)) {
        return;
    }
    const uint64_t headerSize = le64(header + 16);
    const uint32_t objects = std::min<uint32_t>(le32(header + 24), kMostChunks);
    if (headerSize < 30 || headerSize > uint64_t(INT64_MAX / 2)) {
        return;
    }
    int64_t pos = 30;
    for (uint32_t object = 0; object < objects && pos + 24 <= int64_t(headerSize); ++object) {
        unsigned char head[24 + 80];
        if (!file.read(pos, head, 24)) {
            return;
        }
        const uint64_t length = le64(head + 16);
        if (length < 24 || length > uint64_t(INT64_MAX / 2)) {
            return;
        }
        if (std::memcmp(head, kProperties, 16) == 0 && length >= 104 &&
            file.read(pos, head, sizeof head)) {
            const uint64_t fileSize = le64(head + 40);
            const uint64_t packets = le64(head + 56);
            const bool broadcast = le32(head + 88) & 1;
            const uint32_t least = le32(head + 92), most = le32(head + 96);
            if (broadcast) {
                return;  // sizes not known when it was written
            }
            if (fileSize > 0 && fileSize <= uint64_t(INT64_MAX / 2)) {
                size.dataEnd = int64_t(fileSize);
            } else if (packets > 0 && least == most && least > 0 &&
                       packets <= uint64_t(INT64_MAX / 2) / least) {
                // The data object follows the header: its own header of 50 bytes, then packets.
                size.dataEnd = int64_t(headerSize) + 50 + int64_t(packets * least);
            }
            return;
        }
        pos += int64_t(length);
    }
}

// The length of an ID3v2 tag at the start (MP3 and FLAC files may begin with one), or 0.
int64_t id3Length(const Reader& file) {
    unsigned char h[10];
    if (!file.read(0, h, 10) || std::memcmp(h, "ID3", 3) != 0) {
        return 0;
    }
    const int64_t body = int64_t(h[6] & 0x7f) << 21 | int64_t(h[7] & 0x7f) << 14 |
                         int64_t(h[8] & 0x7f) << 7 | int64_t(h[9] & 0x7f);
    return 10 + body + ((h[5] & 0x10) ? 10 : 0);
}

void flacSize(const Reader& file, DeclaredSize& size, int64_t start) {
    unsigned char info[4 + 34];
    if (!file.read(start + 4, info, sizeof info) || (info[0] & 0x7f) != 0) {
        return;  // no stream information first
    }
    const unsigned char* s = info + 4;
    size.sampleRate = int(s[10]) << 12 | int(s[11]) << 4 | int(s[12]) >> 4;
    const int64_t samples = int64_t(s[13] & 0x0F) << 32 | int64_t(be32(s + 14));
    if (samples > 0 && size.sampleRate > 0) {
        size.declaredSamples = samples;
    }
}

// An MP3 whose first frame is a Xing or Info frame that counts the stream's bytes.
void mp3Size(const Reader& file, DeclaredSize& size, int64_t start) {
    unsigned char frame[4 + 32 + 16];
    if (!file.read(start, frame, sizeof frame) || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0 ||
        ((frame[1] >> 1) & 3) != 1) {
        return;  // not a layer III frame
    }
    const bool mpeg1 = ((frame[1] >> 3) & 3) == 3;
    const bool mono = (frame[3] >> 6) == 3;
    const unsigned char* tag = frame + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0) {
        return;
    }
    const uint32_t flags = be32(tag + 4);
    if (!(flags & 2)) {
        return;
    }
    const uint32_t bytes = be32(tag + 8 + ((flags & 1) ? 4 : 0));
    if (bytes > 0) {
        size.dataEnd = start + int64_t(bytes);
    }
}

// Ogg: where its last page ends, by that page's own header, when its pages cannot be walked.
void oggTailSize(const Reader& file, DeclaredSize& size) {
    const int64_t from = std::max<int64_t>(0, size.fileSize - 65536);
    std::vector<unsigned char> tail(size_t(size.fileSize - from));
    if (!file.read(from, tail.data(), tail.size())) {
        return;
    }
    for (int64_t at = int64_t(tail.size()) - 4; at >= 0; --at) {
        if (std::memcmp(tail.data() + at, "OggS", 4) != 0 ||
            (at + 4 < int64_t(tail.size()) && tail[size_t(at) + 4] != 0)) {
            continue;
        }
        const int64_t segments = at + 26 < int64_t(tail.size()) ? tail[size_t(at) + 26] : -1;
        int64_t end = from + at + 27 + std::max<int64_t>(0, segments);
        if (segments < 0 || at + 27 + segments > int64_t(tail.size())) {
            size.dataEnd = std::max(end, size.fileSize + 1);  // cut inside the page's header
            return;
        }
        for (int64_t k = 0; k < segments; ++k) {
            end += tail[size_t(at + 27 + k)];
        }
        size.dataEnd = end;
        return;
    }
}

// Ogg, page by page from the start (headers only): where a page runs past the end, or, when the
// file ends between pages, whether a logical stream begun in it never ended (every stream of a
// whole file ends with a page flagged end-of-stream; chained files have several in sequence).
void oggSize(const Reader& file, DeclaredSize& size) {
    constexpr size_t kMostOpenStreams = 64;  // a multiplex of more is no file a writer made
    BufferedReader pages(file, size.fileSize);
    std::vector<uint32_t> open;
    int64_t pos = 0;
    while (pos < size.fileSize) {
        const unsigned char* head = pages.at(pos, 27);
        if (!head) {
            size.dataEnd = size.fileSize + 1;  // cut inside a page's header
            return;
        }
        if (std::memcmp(head, "OggS", 4) != 0 || head[4] != 0) {
            oggTailSize(file, size);  // not a page where one should be: judged by the last
            return;
        }
        const unsigned char flags = head[5];
        const uint32_t serial = le32(head + 14);
        const int segments = head[26];
        const unsigned char* lacing = pages.at(pos + 27, size_t(segments));
        if (!lacing) {
            size.dataEnd = pos + 27 + segments;
            return;
        }
        int64_t end = pos + 27 + segments;
        for (int k = 0; k < segments; ++k) {
            end += lacing[k];
        }
        const auto stream = std::find(open.begin(), open.end(), serial);
        if ((flags & 0x02) && stream == open.end()) {
            if (open.size() >= kMostOpenStreams) {
                return;
            }
            open.push_back(serial);
        }
        if (flags & 0x04) {
            open.erase(std::remove(open.begin(), open.end(), serial), open.end());
        }
        pos = end;
    }
    size.dataEnd = pos;
    size.unended = pos == size.fileSize && !open.empty();
}

DeclaredSize sizeOf(const Reader& file) {
    DeclaredSize size;
    size.fileSize = file.size();
    unsigned char head[12];
    if (size.fileSize < 12 || !file.read(0, head, 12)) {
        return size;
    }
    const auto is = [&](int at, const char* text) { return std::memcmp(head + at, text, 4) == 0; };
    if ((is(0, "RIFF") || is(0, "RIFX") || is(0, "RF64") || is(0, "BW64")) && is(8, "WAVE")) {
        size.narrowSizes = is(0, "RIFF") || is(0, "RIFX");
        waveSize(file, size, is(0, "RIFX"), !size.narrowSizes);
    } else if (is(0, "RIFF") && is(8, "AVI ")) {
        chainSize(file, size, false);
    } else if (is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"))) {
        size.narrowSizes = true;
        aiffSize(file, size);
    } else if (is(4, "ftyp") || is(4, "moov") || is(4, "mdat") || is(4, "free") || is(4, "wide") ||
               is(4, "skip")) {
        chainSize(file, size, true);
    } else if (head[0] == 0x1A && head[1] == 0x45 && head[2] == 0xDF && head[3] == 0xA3) {
        matroskaSize(file, size);
    } else if (is(0, "OggS")) {
        oggSize(file, size);
    } else if (is(0, "caff")) {
        cafSize(file, size);
    } else if (std::memcmp(head, "riff\x2E\x91\xCF\x11", 8) == 0) {
        wave64Size(file, size);
    } else if (is(0, ".snd")) {
        auSize(file, size);
    } else if (std::memcmp(head, "\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8) == 0) {
        asfSize(file, size);
    } else {
        const int64_t start = id3Length(file);
        unsigned char magic[4];
        if (start < size.fileSize && file.read(start, magic, 4)) {
            if (std::memcmp(magic, "fLaC", 4) == 0) {
                flacSize(file, size, start);
            } else {
                mp3Size(file, size, start);
            }
        }
    }
    return size;
}

}  // namespace

DeclaredSize declaredSizeOf(const std::string& path) {
    return sizeOf(Reader(path));
}

DeclaredSize declaredSizeOf(int fd) {
    return sizeOf(Reader(fd));
}

std::string headerProblemOf(const std::string& path) {
    const DeclaredSize size = declaredSizeOf(path);
    constexpr int64_t kNarrowLimit = int64_t(1) << 32;
    if (size.narrowSizes && size.fileSize >= kNarrowLimit) {
        return "输出文件超过 4 GiB，其格式头无法记下它的大小";
    }
    if (size.narrowSizes && (size.dataEnd < 0 || size.dataEnd > size.fileSize)) {
        return "输出文件的格式头没有写对其数据的大小";
    }
    return {};
}

}  // namespace talwyn::media
