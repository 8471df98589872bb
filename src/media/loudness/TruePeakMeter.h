#pragma once

#include <cstddef>
#include <vector>

// The highest level a sound reaches between its samples as well as on them: each channel is
// oversampled (four times below 96 kHz, twice below 192 kHz) by a windowed-sinc interpolator whose
// every fourth (second) point is the sample itself, and the largest magnitude is kept. The
// interpolation runs over blocks of a channel at a time, so that it vectorises.

namespace talwyn::media {

class TruePeakMeter {
  public:
    TruePeakMeter(int channels, int rate);

    // Interleaved samples, frames of the meter's channel count.
    void add(const float* samples, size_t frames);
    // The channel's true peak so far, linear (0 for silence); never below its sample peak.
    double peak(int channel) const;
    // The channel's largest sample magnitude so far, linear.
    double samplePeak(int channel) const;
    int factor() const { return factor_; }

  private:
    void interpolate(size_t channel, size_t count);

    int channels_;
    int factor_;
    size_t taps_;                // per phase
    std::vector<float> phases_;  // (factor - 1) phases of taps_ coefficients
    // Per channel: its last taps_ - 1 samples, then the block being interpolated.
    std::vector<std::vector<float>> history_;
    std::vector<float> peaks_;        // between the samples
    std::vector<float> samplePeaks_;  // on them
};

}  // namespace talwyn::media
