#pragma once

#include <QFile>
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
    const int channels = 2, bytes = bits / 8;
    const int64_t dataSize = frames * channels * bytes;
    std::string file = "RIFF";
    const auto put = [&file](uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            file.push_back(char(value >> (8 * i)));
        }
    };
    put(uint64_t(36 + dataSize), 4);
    file += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(uint64_t(channels), 2);
    put(uint64_t(rate), 4);
    put(uint64_t(rate * channels * bytes), 4);
    put(uint64_t(channels * bytes), 2);
    put(uint64_t(bits), 2);
    file += "data";
    put(uint64_t(dataSize), 4);
    std::mt19937 noise(seed);
    std::uniform_int_distribution<int32_t> sample(-(1 << (bits - 2)), (1 << (bits - 2)) - 1);
    for (int64_t i = 0; i < frames * channels; ++i) {
        put(uint32_t(sample(noise)), bytes);
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(file.data(), qint64(file.size())) != qint64(file.size())) {
        return "cannot write " + path.toStdString();
    }
    return {};
}

}  // namespace talwyn::test
