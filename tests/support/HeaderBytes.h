#pragma once

#include <QByteArray>

#include <cmath>
#include <cstdint>

// Sound files written byte by byte with headers laid out as particular writers lay them out: SoX
// writing to a pipe (sizes it cannot go back to fill in) and files that hold no samples at all.

namespace talwyn::test {

inline QByteArray intBytes(uint64_t value, int bytes, bool big) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (big ? bytes - 1 - i : i);
        out.append(char((value >> shift) & 0xff));
    }
    return out;
}

// `frames` frames of a 440 Hz tone at 44.1 kHz, `channels` samples of `bytes` bytes each.
inline QByteArray toneFrames(int64_t frames, int channels, int bytes, bool big) {
    QByteArray out;
    for (int64_t i = 0; i < frames; ++i) {
        const double level = 0.25 * std::sin(2 * M_PI * 440.0 * double(i) / 44100);
        const auto value = uint64_t(int64_t(level * double(int64_t(1) << (8 * bytes - 1))));
        for (int c = 0; c < channels; ++c) {
            out += intBytes(value, bytes, big);
        }
    }
    return out;
}

// What SoX writes as the size of a WAV's data, or an AIFF's sound, when it cannot seek back.
inline uint32_t soxUnknownWaveData(int blockAlign) {
    return 0x7FFFF000u - 0x7FFFF000u % uint32_t(blockAlign);
}
inline uint32_t soxUnknownAiffData(int blockAlign) {
    return 0x7F000000u - 0x7F000000u % uint32_t(blockAlign);
}

// A WAV at 44.1 kHz of the format tag (1 PCM, 6 A-law) holding `frames` frames, its data chunk's
// size field `dataField`; a fact chunk counting `factFrames` when that is not negative.
inline QByteArray wavFile(int tag, int channels, int bits, int64_t frames, uint32_t dataField,
                          int64_t factFrames = -1) {
    const int blockAlign = channels * bits / 8;
    QByteArray chunks = "WAVEfmt " + intBytes(16, 4, false) + intBytes(uint64_t(tag), 2, false) +
                        intBytes(uint64_t(channels), 2, false) + intBytes(44100, 4, false) +
                        intBytes(uint64_t(44100 * blockAlign), 4, false) +
                        intBytes(uint64_t(blockAlign), 2, false) +
                        intBytes(uint64_t(bits), 2, false);
    if (factFrames >= 0) {
        chunks += "fact" + intBytes(4, 4, false) + intBytes(uint64_t(factFrames), 4, false);
    }
    chunks += "data" + intBytes(dataField, 4, false);
    const uint64_t riff = uint64_t(chunks.size()) + dataField + (dataField & 1);
    return "RIFF" + intBytes(riff, 4, false) + chunks +
           toneFrames(frames, channels, bits / 8, false);
}

// A WAV as SoX writes it to a pipe: the sizes its placeholders, the frames whole.
inline QByteArray soxPipeWav(int tag, int channels, int bits, int64_t frames) {
    const int blockAlign = channels * bits / 8;
    const uint32_t data = soxUnknownWaveData(blockAlign);
    return wavFile(tag, channels, bits, frames, data, tag == 1 ? -1 : data / blockAlign);
}

// An AIFF at 44.1 kHz holding `frames` frames, its COMM chunk counting `commFrames` and its SSND
// chunk's size field `ssndField`.
inline QByteArray aiffFile(int channels, int bits, int64_t frames, uint32_t commFrames,
                           uint32_t ssndField) {
    const QByteArray comm = "COMM" + intBytes(18, 4, true) + intBytes(uint64_t(channels), 2, true) +
                            intBytes(commFrames, 4, true) + intBytes(uint64_t(bits), 2, true) +
                            QByteArray::fromHex("400EAC44000000000000");  // 44100, 80-bit float
    const QByteArray ssnd = "SSND" + intBytes(ssndField, 4, true) + QByteArray(8, '\0');
    const uint64_t form = 4 + uint64_t(comm.size()) + 8 + ssndField;
    return "FORM" + intBytes(form, 4, true) + "AIFF" + comm + ssnd +
           toneFrames(frames, channels, bits / 8, true);
}

// An AIFF as SoX writes it to a pipe: the frame count and sizes its placeholders.
inline QByteArray soxPipeAiff(int channels, int bits, int64_t frames) {
    const int blockAlign = channels * bits / 8;
    const uint32_t sound = soxUnknownAiffData(blockAlign);
    return aiffFile(channels, bits, frames, sound / uint32_t(blockAlign), sound + 8);
}

// A FLAC stream of 44.1 kHz stereo 16-bit whose stream information counts `samples`, with no
// frames after it.
inline QByteArray flacWithoutFrames(uint64_t samples) {
    QByteArray info = intBytes(4096, 2, true) + intBytes(4096, 2, true) + intBytes(0, 3, true) +
                      intBytes(0, 3, true);
    // 20 bits of rate, 3 of channels less one, 5 of bits less one, 36 of samples.
    const uint64_t packed =
        uint64_t(44100) << 44 | uint64_t(1) << 41 | uint64_t(15) << 36 | (samples & 0xFFFFFFFFFull);
    info += intBytes(packed, 8, true) + QByteArray(16, '\0');  // no MD5 signature
    return "fLaC" + intBytes(0x80, 1, true) + intBytes(uint64_t(info.size()), 3, true) + info;
}

// A CAF of 44.1 kHz stereo 16-bit PCM whose data chunk holds only its edit count.
inline QByteArray emptyCaf() {
    QByteArray desc = QByteArray::fromHex("40E5888000000000") + "lpcm" + intBytes(0, 4, true) +
                      intBytes(4, 4, true) + intBytes(1, 4, true) + intBytes(2, 4, true) +
                      intBytes(16, 4, true);
    return "caff" + intBytes(0x10000, 4, true) + "desc" + intBytes(uint64_t(desc.size()), 8, true) +
           desc + "data" + intBytes(4, 8, true) + intBytes(0, 4, true);
}

}  // namespace talwyn::test
