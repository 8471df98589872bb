#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// FLAC metadata blocks written byte by byte: a CUESHEET block as rippers embed it, put into a
// FLAC file after its STREAMINFO.

namespace talwyn::test {

struct FlacCueTrack {
    int number = 1;                                 // 1..99; 170 is a CD's lead-out
    uint64_t offset = 0;                            // in samples
    std::vector<std::pair<int, uint64_t>> indexes;  // number, offset from the track's
    bool audio = true;
    std::string isrc;
};

inline void putBigEndian(std::string& out, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) {
        out.push_back(char(value >> (8 * i)));
    }
}

// The body of a CD's CUESHEET block.
inline std::string flacCueSheetBlock(const std::vector<FlacCueTrack>& tracks) {
    std::string body(128, '\0');   // media catalog number
    putBigEndian(body, 88200, 8);  // lead-in
    body.push_back(char(0x80));    // a CD
    body.append(258, '\0');
    body.push_back(char(tracks.size()));
    for (const FlacCueTrack& track : tracks) {
        putBigEndian(body, track.offset, 8);
        body.push_back(char(track.number));
        std::string isrc = track.isrc;
        isrc.resize(12, '\0');
        body += isrc;
        body.push_back(char(track.audio ? 0 : 0x80));
        body.append(13, '\0');
        body.push_back(char(track.indexes.size()));
        for (const auto& [number, offset] : track.indexes) {
            putBigEndian(body, offset, 8);
            body.push_back(char(number));
            body.append(3, '\0');
        }
    }
    return body;
}

// Puts the block right after the file's STREAMINFO; false when the file is no FLAC file.
inline bool addFlacBlock(const std::string& path, int type, const std::string& body) {
    std::string file;
    {
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (file.size() < 8 + 34 || file.compare(0, 4, "fLaC") != 0 || (file[4] & 0x7f) != 0) {
        return false;
    }
    const bool streamInfoLast = (file[4] & 0x80) != 0;
    file[4] = char(file[4] & 0x7f);
    std::string block;
    block.push_back(char(type | (streamInfoLast ? 0x80 : 0)));
    putBigEndian(block, body.size(), 3);
    block += body;
    file.insert(8 + 34, block);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), std::streamsize(file.size()));
    return bool(out);
}

}  // namespace talwyn::test
