#pragma once

#include "support/PcmWav.h"

#include <QString>

#include <cstdint>
#include <random>
#include <string>

// Noise as a stereo WAV file: a part of it a few samples off never matches another by chance, as
// parts of a tone could.

namespace talwyn::test {

// Returns an empty text on success, else what failed. bits: 16 or 24.
inline std::string writeNoiseWav(const QString& path, int64_t frames, int rate, int bits,
                                 unsigned seed) {
    const int channels = 2;
    PcmWav wav(channels, rate, bits, uint64_t(frames));
    std::mt19937 noise(seed);
    std::uniform_int_distribution<int32_t> sample(-(1 << (bits - 2)), (1 << (bits - 2)) - 1);
    for (int64_t i = 0; i < frames * channels; ++i) {
        wav.sample(sample(noise));
    }
    return wav.write(path);
}

}  // namespace talwyn::test
