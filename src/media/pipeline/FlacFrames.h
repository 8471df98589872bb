#pragma once

#include <cstdint>
#include <vector>

// FLAC frames made by separate encoders and joined into one stream: each frame's number is
// rewritten (with both of its checksums), and the stream description is made for the whole.

namespace talwyn::media {

// The frame with the number it has in the joined stream; empty when it is no FLAC frame.
std::vector<uint8_t> renumberedFlacFrame(const uint8_t* data, int size, uint64_t number);

// The 34-byte stream description of the joined stream: the encoder's own with the frame sizes,
// the sample count and the checksum of the whole.
std::vector<uint8_t> joinedFlacStreamInfo(const uint8_t* encoderInfo, int infoSize,
                                          uint32_t smallestFrame, uint32_t largestFrame,
                                          uint64_t samples, const uint8_t (&md5)[16]);

}  // namespace talwyn::media
