#include "media/pipeline/FlacFrames.h"

extern "C" {
#include <libavutil/bswap.h>
#include <libavutil/crc.h>
}

#include <algorithm>

namespace talwyn::media {
namespace {

uint8_t crc8(const uint8_t* data, size_t size) {
    return uint8_t(av_crc(av_crc_get_table(AV_CRC_8_ATM), 0, data, size));
}

// FLAC's frame checksum: polynomial 0x8005, most significant bit first.
uint16_t crc16(const uint8_t* data, size_t size) {
    return av_bswap16(uint16_t(av_crc(av_crc_get_table(AV_CRC_16_ANSI), 0, data, size)));
}

// The frame number as FLAC codes it: UTF-8 extended to 36 bits.
void appendCodedNumber(std::vector<uint8_t>& out, uint64_t value) {
    if (value < 0x80) {
        out.push_back(uint8_t(value));
        return;
    }
    int bytes = 2;
    while (bytes < 7 && value >= (uint64_t(1) << (5 * bytes + 1))) {
        ++bytes;
    }
    const int firstBits = 7 - bytes;
    const uint8_t lead = uint8_t(0xFF << (8 - bytes));
    out.push_back(uint8_t(lead | ((value >> (6 * (bytes - 1))) & ((1u << firstBits) - 1))));
    for (int i = bytes - 2; i >= 0; --i) {
        out.push_back(uint8_t(0x80 | ((value >> (6 * i)) & 0x3F)));
    }
}

// Bytes of a coded number from its first byte; 0 when the byte cannot begin one.
int codedNumberLength(uint8_t first) {
    if (first < 0x80) {
        return 1;
    }
    for (int bytes = 2; bytes <= 7; ++bytes) {
        const uint8_t mask = uint8_t(0xFF << (7 - bytes));
        if ((first & mask) == uint8_t(0xFF << (8 - bytes))) {
            return bytes;
        }
    }
    return 0;
}

}  // namespace

std::vector<uint8_t> renumberedFlacFrame(const uint8_t* data, int size, uint64_t number) {
    if (size < 8 || data[0] != 0xFF || (data[1] & 0xFE) != 0xF8) {
        return {};
    }
    const int numberLength = codedNumberLength(data[4]);
    if (numberLength == 0) {
        return {};
    }
    const int blockCode = data[2] >> 4, rateCode = data[2] & 0x0F;
    const int extra = (blockCode == 6   ? 1
                       : blockCode == 7 ? 2
                                        : 0) +
                      (rateCode == 12                     ? 1
                       : rateCode == 13 || rateCode == 14 ? 2
                                                          : 0);
    const int headerEnd = 4 + numberLength + extra;  // where the header's checksum is
    if (headerEnd + 3 > size) {
        return {};
    }
    std::vector<uint8_t> frame(data, data + 4);
    frame.reserve(size_t(size) + 8);
    appendCodedNumber(frame, number);
    frame.insert(frame.end(), data + 4 + numberLength, data + headerEnd);
    frame.push_back(crc8(frame.data(), frame.size()));
    frame.insert(frame.end(), data + headerEnd + 1, data + size - 2);
    const uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(uint8_t(crc >> 8));
    frame.push_back(uint8_t(crc & 0xFF));
    return frame;
}

std::vector<uint8_t> joinedFlacStreamInfo(const uint8_t* encoderInfo, int infoSize,
                                          uint32_t smallestFrame, uint32_t largestFrame,
                                          uint64_t samples, const uint8_t (&md5)[16]) {
    if (infoSize < 34) {
        return {};
    }
    std::vector<uint8_t> info(encoderInfo, encoderInfo + 34);
    const auto put24 = [&](size_t at, uint32_t value) {
        info[at] = uint8_t(value >> 16);
        info[at + 1] = uint8_t(value >> 8);
        info[at + 2] = uint8_t(value);
    };
    put24(4, smallestFrame);
    put24(7, largestFrame);
    info[13] = uint8_t((info[13] & 0xF0) | ((samples >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) {
        info[size_t(14 + i)] = uint8_t(samples >> (8 * (3 - i)));
    }
    std::copy(md5, md5 + 16, info.begin() + 18);
    return info;
}

}  // namespace talwyn::media
