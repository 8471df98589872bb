#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVChannelLayout;
struct AVFrame;

// The loudness of a programme, its loudness range and its peaks, measured on samples as they are
// fed. Channels count with the weight of where they are heard: front left, right and centre 1,
// the surrounds 1.41, the low-frequency channel not at all, and a mono sound as if it came from
// both speakers of a stereo pair (how it is heard; its figure then matches the same sound in
// stereo).

namespace talwyn::media {

struct LoudnessFigures {
    // Peaks of silence read as this floor: every figure stays a finite number (JSON has no
    // infinity), and nothing a file can hold is quieter but its digital zero.
    static constexpr double kPeakFloor = -150.0;

    std::optional<double> integrated;  // LUFS; none when every block is gated out (silence)
    double range = 0;                  // LU; 0 when too little is left after gating
    double truePeak = kPeakFloor;      // dBTP, the highest of the channels'
    double samplePeak = kPeakFloor;    // dBFS, the highest of the channels'
};

class LoudnessMeter {
  public:
    // What is measured; true peak oversamples every channel and costs most.
    enum Mode : unsigned {
        Integrated = 1u << 0,
        Range = 1u << 1,
        TruePeak = 1u << 2,
        SamplePeak = 1u << 3,
        All = Integrated | Range | TruePeak | SamplePeak,
    };

    // A meter for sound of this layout and rate; null with the reason when it cannot be made. A
    // layout without an order (a count of channels only) is taken in FFmpeg's usual order for
    // that count.
    static std::unique_ptr<LoudnessMeter> create(const AVChannelLayout& layout, int rate,
                                                 unsigned modes, std::string& error);
    static std::unique_ptr<LoudnessMeter> create(int channels, int rate, unsigned modes,
                                                 std::string& error);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Feeds samples [first, first + count) of a frame of 32-bit floating point samples, packed
    // (AV_SAMPLE_FMT_FLT) or planar (AV_SAMPLE_FMT_FLTP), of the meter's channels; the caller
    // converts any other format. False with the reason otherwise.
    bool add(const AVFrame& frame, int first, int count, std::string& error);
    bool add(const AVFrame& frame, std::string& error);
    // Interleaved samples, frames of the meter's channel count.
    bool add(const float* samples, size_t frames, std::string& error);

    int channels() const { return channels_; }
    int rate() const { return rate_; }
    unsigned modes() const { return modes_; }
    // What was fed so far; the figures not measured keep their defaults.
    LoudnessFigures figures() const;
    // The integrated loudness of the meters' sound taken as one programme (an album's tracks,
    // as if played one after the other); none when every block is gated out. The meters all
    // measure Integrated.
    static std::optional<double> integratedOf(const std::vector<const LoudnessMeter*>& meters);
    // All the figures of the meters' sound taken as one programme (the segments of a long file,
    // measured apart): loudness and range from all their blocks, the highest peaks. The meters
    // all measure the same.
    static LoudnessFigures figuresOf(const std::vector<const LoudnessMeter*>& meters);

  private:
    struct State;  // the library's
    LoudnessMeter();
    std::unique_ptr<State> state_;
    int channels_ = 0, rate_ = 0;
    unsigned modes_ = 0;
    std::vector<float> interleaved_;  // a planar frame's samples, packed for the library
};

}  // namespace talwyn::media
