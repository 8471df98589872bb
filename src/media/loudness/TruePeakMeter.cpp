#include "media/loudness/TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace talwyn::media {
namespace {

constexpr size_t kBlock = 1024;
// Taps of each phase: a sinc of 2 x 12 zero crossings under a Kaiser window (beta 8) passes the
// sound to 0.85 of its Nyquist frequency within 0.05 dB, so the peak of any tone below it reads
// within the 0.2 dB the phase error of four-times oversampling allows.
constexpr size_t kHalfCrossings = 12;
constexpr double kBeta = 8.0;

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17) {
            break;
        }
    }
    return sum;
}

}  // namespace

TruePeakMeter::TruePeakMeter(int channels, int rate)
    : channels_(channels),
      factor_(rate < 96000    ? 4
              : rate < 192000 ? 2
                              : 1),
      taps_(2 * kHalfCrossings),
      history_(size_t(channels)),
      peaks_(size_t(channels), 0.0f),
      samplePeaks_(size_t(channels), 0.0f) {
    // Phase p (1 .. factor - 1) of the point after input n - taps/2 lies p / factor of a sample
    // past it; its coefficient for input n - k is the windowed sinc at the distance between them
    // (the sinc and the window are even: the sign of the distance does not matter).
    const auto factor = size_t(factor_);
    phases_.resize((factor - 1) * taps_);
    const double half = double(taps_) / 2;
    for (size_t p = 1; p < factor; ++p) {
        for (size_t k = 0; k < taps_; ++k) {
            const double t = half - double(k) - double(p) / double(factor);
            const double x = t / half;
            const double window =
                std::abs(x) >= 1 ? 0 : besselI0(kBeta * std::sqrt(1 - x * x)) / besselI0(kBeta);
            const double sinc = t == 0 ? 1 : std::sin(M_PI * t) / (M_PI * t);
            phases_[(p - 1) * taps_ + k] = float(sinc * window);
        }
    }
    for (auto& h : history_) {
        h.assign(taps_ - 1 + kBlock, 0.0f);
    }
}

void TruePeakMeter::add(const float* samples, size_t frames) {
    const auto channels = size_t(channels_);
    for (size_t done = 0; done < frames;) {
        const size_t count = std::min(kBlock, frames - done);
        for (size_t c = 0; c < channels; ++c) {
            float* block = history_[c].data() + taps_ - 1;
            const float* from = samples + done * channels + c;
            float peak = samplePeaks_[c];
            for (size_t i = 0; i < count; ++i) {
                const float v = from[i * channels];
                block[i] = v;
                const float a = std::fabs(v);
                peak = a > peak ? a : peak;
            }
            samplePeaks_[c] = peak;
            interpolate(c, count);
        }
        done += count;
    }
}

void TruePeakMeter::interpolate(size_t channel, size_t count) {
    // Eight points of each phase at a time, their sums held in registers over all the taps:
    // each sample is loaded once for every phase.
    using Vec = float __attribute__((vector_size(16)));
    constexpr size_t kLanes = sizeof(Vec) / sizeof(float), kGroup = 2 * kLanes;
    constexpr size_t kMaxPhases = 3;
    const size_t phases = size_t(factor_) - 1;
    float* line = history_[channel].data();
    Vec peak{};
    float tail = 0;
    for (size_t at = 0; at < count; at += kGroup) {
        Vec sum[kMaxPhases][2] = {};
        for (size_t k = 0; k < taps_; ++k) {
            const float* x = line + (taps_ - 1 - k) + at;
            Vec a, b;
            std::memcpy(&a, x, sizeof a);
            std::memcpy(&b, x + kLanes, sizeof b);
            for (size_t p = 0; p < kMaxPhases; ++p) {
                if (p < phases) {
                    const float c = phases_[p * taps_ + k];
                    sum[p][0] += c * a;
                    sum[p][1] += c * b;
                }
            }
        }
        for (size_t p = 0; p < phases; ++p) {
            if (at + kGroup <= count) {
                for (const Vec& v : sum[p]) {
                    const Vec magnitude = v < 0 ? -v : v;
                    peak = magnitude > peak ? magnitude : peak;
                }
                continue;
            }
            float last[kGroup];  // a block's last, partial group: only its points that are real
            std::memcpy(last, sum[p], sizeof last);
            for (size_t i = 0; i < count - at; ++i) {
                tail = std::max(tail, std::fabs(last[i]));
            }
        }
    }
    float result = std::max(peaks_[channel], tail);
    for (size_t i = 0; i < kLanes; ++i) {
        result = std::max(result, peak[i]);
    }
    peaks_[channel] = result;
    // The block's last samples are the next block's history.
    std::copy(line + count, line + count + taps_ - 1, line);
}

double TruePeakMeter::peak(int channel) const {
    return std::max(peaks_[size_t(channel)], samplePeaks_[size_t(channel)]);
}

double TruePeakMeter::samplePeak(int channel) const {
    return samplePeaks_[size_t(channel)];
}

}  // namespace talwyn::media
