#pragma once

#include "support/PcmWav.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

// Sine tones in steps of level, as interleaved floating point samples or a 16-bit WAV file: the
// signals whose loudness, range and peaks are known in advance.

namespace talwyn::test {

struct ToneStep {
    double dbfs;  // the sine's peak level; below -200: silence
    double seconds;
};

struct ToneSpec {
    int channels = 2;
    int rate = 48000;
    double hz = 1000;
    double phaseDegrees = 0;  // of the first sample
    std::vector<ToneStep> steps;
    // Which channels carry the tone (the rest are silent); empty: all.
    std::vector<bool> sounding;
};

// The phase runs on across the steps: a step changes the level alone.
inline std::vector<float> toneSamples(const ToneSpec& spec) {
    std::vector<float> samples;
    const auto channels = size_t(spec.channels);
    int64_t n = 0;
    for (const ToneStep& step : spec.steps) {
        const double amplitude = step.dbfs < -200 ? 0 : std::pow(10.0, step.dbfs / 20);
        const auto frames = int64_t(std::llround(step.seconds * spec.rate));
        for (int64_t i = 0; i < frames; ++i, ++n) {
            const double angle = 2 * std::numbers::pi * spec.hz * double(n) / spec.rate +
                                 spec.phaseDegrees * std::numbers::pi / 180;
            const auto value = float(amplitude * std::sin(angle));
            for (size_t c = 0; c < channels; ++c) {
                samples.push_back(spec.sounding.empty() || spec.sounding[c] ? value : 0.0f);
            }
        }
    }
    return samples;
}

// The samples as 16-bit PCM in a WAV file; an empty text on success, else what failed.
inline std::string writeToneWav(const QString& path, const ToneSpec& spec) {
    const std::vector<float> samples = toneSamples(spec);
    PcmWav wav(spec.channels, spec.rate, 16, samples.size() / size_t(spec.channels));
    for (const float sample : samples) {
        wav.sample(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767));
    }
    return wav.write(path);
}

}  // namespace talwyn::test
