#pragma once

#include <QFile>
#include <QString>

#include <cstdint>
#include <string>

// A PCM WAV file written byte by byte: its header, then the samples the caller puts, each as
// many bytes as the depth holds, little-endian.

namespace talwyn::test {

class PcmWav {
  public:
    PcmWav(int channels, int rate, int bits, uint64_t frames) : bytes_(bits / 8) {
        const uint64_t dataSize = frames * uint64_t(channels) * uint64_t(bytes_);
        file_ = "RIFF";
        put(36 + dataSize, 4);
        file_ += "WAVEfmt ";
        put(16, 4);
        put(1, 2);
        put(uint64_t(channels), 2);
        put(uint64_t(rate), 4);
        put(uint64_t(rate) * uint64_t(channels * bytes_), 4);
        put(uint64_t(channels * bytes_), 2);
        put(uint64_t(bits), 2);
        file_ += "data";
        put(dataSize, 4);
    }

    // One sample, of the depth's bits.
    void sample(int64_t value) { put(uint64_t(value), bytes_); }

    // An empty text on success, else what failed.
    std::string write(const QString& path) const {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(file_.data(), qint64(file_.size())) != qint64(file_.size())) {
            return "cannot write " + path.toStdString();
        }
        return {};
    }

  private:
    void put(uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            file_.push_back(char(value >> (8 * i)));
        }
    }

    int bytes_;
    std::string file_;
};

}  // namespace talwyn::test
