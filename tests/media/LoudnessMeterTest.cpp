// The meter on tones whose loudness, range and peaks are known: the level steps and gating of
// broadcast practice, channels weighed by where they are heard, peaks between the samples, and
// silence; fed whole, as frames, or as parts of frames.

#include "media/AvPtr.h"
#include "media/loudness/LoudnessMeter.h"
#include "support/ToneSignal.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace talwyn;
using media::LoudnessFigures;
using media::LoudnessMeter;
using test::ToneSpec;

namespace {

constexpr double kSilent = -999;  // a step of silence

ToneSpec stereo(std::vector<test::ToneStep> steps) {
    ToneSpec spec;
    spec.steps = std::move(steps);
    return spec;
}

std::unique_ptr<LoudnessMeter> meterFor(const ToneSpec& tone, const char* layoutName,
                                        unsigned modes = LoudnessMeter::All) {
    std::string error;
    if (!layoutName) {
        auto meter = LoudnessMeter::create(tone.channels, tone.rate, modes, error);
        EXPECT_TRUE(meter) << error;
        return meter;
    }
    AVChannelLayout layout{};
    EXPECT_EQ(av_channel_layout_from_string(&layout, layoutName), 0) << layoutName;
    EXPECT_EQ(layout.nb_channels, tone.channels) << layoutName;
    auto meter = LoudnessMeter::create(layout, tone.rate, modes, error);
    av_channel_layout_uninit(&layout);
    EXPECT_TRUE(meter) << error;
    return meter;
}

// A frame of the samples [first, first + count) of interleaved ones, packed or planar.
media::FramePtr frameOf(const std::vector<float>& samples, int channels, int rate, size_t first,
                        int count, bool planar) {
    media::FramePtr frame = media::makeFrame();
    frame->format = planar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
    frame->sample_rate = rate;
    frame->nb_samples = count;
    av_channel_layout_default(&frame->ch_layout, channels);
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c) {
            const float value = samples[(first + size_t(i)) * size_t(channels) + size_t(c)];
            if (planar) {
                reinterpret_cast<float*>(frame->extended_data[c])[i] = value;
            } else {
                reinterpret_cast<float*>(frame->extended_data[0])[i * channels + c] = value;
            }
        }
    }
    return frame;
}

enum class Feed { AllAtOnce, PackedFrames, PlanarFrames };

// Frames of an odd size: the meter's 100-ms blocks never line up with them.
LoudnessFigures measured(const ToneSpec& tone, const char* layout, Feed feed = Feed::AllAtOnce,
                         unsigned modes = LoudnessMeter::All) {
    const std::vector<float> samples = test::toneSamples(tone);
    const auto meter = meterFor(tone, layout, modes);
    if (!meter) {
        return {};
    }
    std::string error;
    const size_t frames = samples.size() / size_t(tone.channels);
    if (feed == Feed::AllAtOnce) {
        EXPECT_TRUE(meter->add(samples.data(), frames, error)) << error;
        return meter->figures();
    }
    for (size_t at = 0; at < frames; at += 4801) {
        const int count = int(std::min<size_t>(4801, frames - at));
        const media::FramePtr frame =
            frameOf(samples, tone.channels, tone.rate, at, count, feed == Feed::PlanarFrames);
        EXPECT_TRUE(meter->add(*frame, error)) << error;
    }
    return meter->figures();
}

}  // namespace

// The programme's loudness: level steps gated as broadcast practice gates them, a mono sound as
// heard from both speakers, the surrounds weighed 1.41 and the low-frequency channel not at all,
// in the layouts files label them with.
TEST(LoudnessMeter, IntegratedLoudnessOfKnownTones) {
    const auto surround = [](const char* layout, std::vector<bool> sounding, double dbfs) {
        ToneSpec spec;
        spec.channels = int(sounding.size());
        spec.sounding = std::move(sounding);
        spec.steps = {{dbfs, 20}};
        return std::pair<const char*, ToneSpec>(layout, spec);
    };
    ToneSpec mono = stereo({{-23, 20}});
    mono.channels = 1;
    // Five channels of weights 1, 1, 1, 1.41 and 1.41, each as loud as one of a stereo pair.
    const double fiveChannels = -28 + 10 * std::log10((3 + 2 * 1.41) / 2);
    const auto fiveOne = surround("5.1", {true, true, true, false, true, true}, -28);
    const auto fiveOneBack =
        surround("FL+FR+FC+LFE+BL+BR", {true, true, true, false, true, true}, -28);
    const auto lowOnly = surround("5.1", {false, false, false, true, false, false}, -10);
    const auto sevenOneBack =
        surround("7.1", {false, false, false, false, true, true, false, false}, -23);
    const auto sevenOneSide =
        surround("7.1", {false, false, false, false, false, false, true, true}, -23);
    const struct {
        const char* name;
        ToneSpec tone;
        const char* layout;  // null: a count of channels only
        std::optional<double> lufs;
        Feed feed;
    } rows[] = {
        {"-23 dBFS", stereo({{-23, 20}}), "stereo", -23.0, Feed::AllAtOnce},
        {"-33 dBFS", stereo({{-33, 20}}), "stereo", -33.0, Feed::PlanarFrames},
        {"quiet ends gated", stereo({{-36, 10}, {-23, 60}, {-36, 10}}), "stereo", -23.0,
         Feed::PackedFrames},
        {"silence-level ends gated",
         stereo({{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}}), "stereo", -23.0,
         Feed::AllAtOnce},
        {"two channels without a layout", stereo({{-23, 20}}), nullptr, -23.0, Feed::AllAtOnce},
        {"mono as from both speakers", mono, "mono", -23.0, Feed::PlanarFrames},
        {"5.1, side surrounds", fiveOne.second, fiveOne.first, fiveChannels, Feed::PlanarFrames},
        {"5.1, back surrounds", fiveOneBack.second, fiveOneBack.first, fiveChannels,
         Feed::AllAtOnce},
        {"low-frequency channel alone", lowOnly.second, lowOnly.first, std::nullopt,
         Feed::AllAtOnce},
        {"7.1, the back pair behind the sides", sevenOneBack.second, sevenOneBack.first, -23.0,
         Feed::AllAtOnce},
        {"7.1, the side pair", sevenOneSide.second, sevenOneSide.first, -23 + 10 * std::log10(1.41),
         Feed::AllAtOnce},
        {"silence", stereo({{kSilent, 5}}), "stereo", std::nullopt, Feed::AllAtOnce},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const LoudnessFigures figures = measured(row.tone, row.layout, row.feed);
        ASSERT_EQ(figures.integrated.has_value(), row.lufs.has_value());
        if (row.lufs) {
            EXPECT_NEAR(*figures.integrated, *row.lufs, 0.1);
        }
    }
}

// The loudness range of level steps: 20-s steps, as broadcast practice tests it.
TEST(LoudnessMeter, LoudnessRangeOfLevelSteps) {
    const struct {
        const char* name;
        std::vector<test::ToneStep> steps;
        double lu;
    } rows[] = {
        {"-20 then -30", {{-20, 20}, {-30, 20}}, 10},
        {"-20 then -15", {{-20, 20}, {-15, 20}}, 5},
        {"-40 then -20", {{-40, 20}, {-20, 20}}, 20},
        {"-50 up to -20 and down", {{-50, 20}, {-35, 20}, {-20, 20}, {-35, 20}, {-50, 20}}, 15},
        {"steady", {{-23, 20}}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const LoudnessFigures figures = measured(stereo(row.steps), "stereo", Feed::AllAtOnce,
                                                 LoudnessMeter::Integrated | LoudnessMeter::Range);
        EXPECT_NEAR(figures.range, row.lu, 1.0);
    }
}

// A 12-kHz sine at 48 kHz, sampled 45 degrees off its crests, peaks 3 dB above every sample;
// a 1-kHz sine, sampled on its crests (and starting from zero, so that its start does not
// ring), peaks on them; silence reads the floor.
TEST(LoudnessMeter, PeaksBetweenAndOnTheSamples) {
    const auto sine = [](double hz, double phase, double dbfs, int rate = 48000) {
        ToneSpec spec = stereo({{dbfs, 5}});
        spec.hz = hz;
        spec.phaseDegrees = phase;
        spec.rate = rate;
        return spec;
    };
    // Oversampled four times (twice from 96 kHz), a tone's crest lies at most half a step from a
    // point: at 15 kHz and 44.1 kHz 15 degrees, 0.31 dB low at worst.
    const double halfStep15k = 20 * std::log10(std::cos(M_PI * 15000.0 / (4 * 44100.0)));
    const double halfStep20k = 20 * std::log10(std::cos(M_PI * 20000.0 / (2 * 96000.0)));
    const struct {
        const char* name;
        ToneSpec tone;
        double truePeak, below, above;  // the true peak may read this much lower or higher
        std::optional<double> samplePeak;
    } rows[] = {
        {"12 kHz off its crests", sine(12000, 45, -6), -6.0, 0.4, 0.2,
         -6 + 20 * std::log10(0.5 * std::sqrt(2.0))},
        {"1 kHz on its crests", sine(1000, 0, -6), -6.0, 0.1, 0.1, -6.0},
        {"15 kHz at 44.1 kHz", sine(15000, 37, -3, 44100), -3.0, -halfStep15k + 0.05, 0.05, {}},
        {"20 kHz at 96 kHz", sine(20000, 11, -3, 96000), -3.0, -halfStep20k + 0.05, 0.05, {}},
        {"silence", stereo({{kSilent, 5}}), LoudnessFigures::kPeakFloor, 0, 0,
         LoudnessFigures::kPeakFloor},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const LoudnessFigures figures = measured(row.tone, "stereo", Feed::PlanarFrames);
        EXPECT_GE(figures.truePeak, row.truePeak - row.below);
        EXPECT_LE(figures.truePeak, row.truePeak + row.above);
        if (row.samplePeak) {
            EXPECT_NEAR(figures.samplePeak, *row.samplePeak, 0.05);
        }
        EXPECT_LE(figures.samplePeak, figures.truePeak);
    }
}

// Only the samples asked for of a frame are measured: a tone between full-scale bursts in the
// same frames reads as the tone alone, to the sample.
TEST(LoudnessMeter, PartsOfFramesAreMeasuredAlone) {
    ToneSpec tone = stereo({{0, 0.5}, {-23, 20}, {0, 0.5}});
    tone.phaseDegrees = 90;  // each step starts on a crest: one sample too many shows in the peak
    const std::vector<float> samples = test::toneSamples(tone);
    const size_t burst = 24000, part = 20 * 48000;
    const auto meter = meterFor(tone, "stereo");
    ASSERT_TRUE(meter);
    std::string error;
    // Frames of 30000 samples: the first and the last hold a burst's end and the tone's start.
    const size_t frames = samples.size() / 2;
    for (size_t at = 0; at < frames; at += 30000) {
        const int count = int(std::min<size_t>(30000, frames - at));
        const media::FramePtr frame = frameOf(samples, 2, 48000, at, count, at % 60000 == 0);
        const size_t first = std::max(at, burst), last = std::min(at + size_t(count), burst + part);
        if (last > first) {
            ASSERT_TRUE(meter->add(*frame, int(first - at), int(last - first), error)) << error;
        }
    }
    const LoudnessFigures figures = meter->figures();
    ASSERT_TRUE(figures.integrated);
    EXPECT_NEAR(*figures.integrated, -23.0, 0.1);
    EXPECT_NEAR(figures.samplePeak, -23.0, 0.05);
    // The part starts and ends on a crest, where the oversampled signal rings; no burst is in it.
    EXPECT_LT(figures.truePeak, -20.0);
}

// What the meter cannot take is refused with a reason, never measured wrong.
TEST(LoudnessMeter, RefusesWhatItCannotMeasure) {
    std::string error;
    EXPECT_FALSE(LoudnessMeter::create(0, 48000, LoudnessMeter::All, error));
    EXPECT_NE(error, "");
    error.clear();
    EXPECT_FALSE(LoudnessMeter::create(2, 0, LoudnessMeter::All, error));
    EXPECT_NE(error, "");
    error.clear();
    EXPECT_FALSE(LoudnessMeter::create(2, 48000, 0, error));
    EXPECT_NE(error, "");

    const auto meter = LoudnessMeter::create(2, 48000, LoudnessMeter::All, error);
    ASSERT_TRUE(meter) << error;
    const std::vector<float> samples(6 * 100, 0.5f);
    const media::FramePtr sixChannels = frameOf(samples, 6, 48000, 0, 100, true);
    const media::FramePtr integers = frameOf(samples, 2, 48000, 0, 100, false);
    integers->format = AV_SAMPLE_FMT_S32;  // the same bytes, now read as integers
    const media::FramePtr stereoFrame = frameOf(samples, 2, 48000, 0, 100, false);
    const struct {
        const char* name;
        const AVFrame& frame;
        int first, count;
        const char* said;
    } rows[] = {
        {"other channel count", *sixChannels, 0, 100, "声道数不符"},
        {"integer samples", *integers, 0, 100, "32 位浮点"},
        {"past the frame's end", *stereoFrame, 50, 51, "没有要测量的这些采样"},
        {"before its start", *stereoFrame, -1, 10, "没有要测量的这些采样"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        error.clear();
        EXPECT_FALSE(meter->add(row.frame, row.first, row.count, error));
        EXPECT_NE(error.find(row.said), std::string::npos) << error;
    }
    // Nothing refused was measured.
    EXPECT_FALSE(meter->figures().integrated);
    EXPECT_EQ(meter->figures().samplePeak, LoudnessFigures::kPeakFloor);
}
