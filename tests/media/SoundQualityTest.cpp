#include "media/Logger.h"
#include "media/pipeline/AudioChain.h"
#include "support/DecodeFrames.h"
#include "support/FileBytes.h"
#include "support/ProfileConversion.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/tx.h>
}

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

// What a conversion does to the sound, measured on signals the test makes: a sweep past the new
// Nyquist frequency leaves no alias above the output's floor, the passband is flat, a tone below
// the last bit survives as a tone (dithered, not truncated), and samples that lose nothing come
// out as they went in.

using namespace talwyn;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Stereo sound, both channels alike.
struct Sound {
    int rate = 44100;
    std::vector<double> samples;  // one channel; -1 … 1
};

// A WAV of the sound as 16- or 24-bit integers or 32-bit floats (bits 32).
QByteArray wavOf(const Sound& sound, int bits) {
    const bool floating = bits == 32;
    const int bytes = bits / 8;
    QByteArray data;
    data.reserve(int(sound.samples.size()) * 2 * bytes);
    for (const double x : sound.samples) {
        for (int channel = 0; channel < 2; ++channel) {
            if (floating) {
                const float f = float(x);
                data.append(reinterpret_cast<const char*>(&f), 4);
            } else {
                const double scale = bits == 16 ? 32767.0 : 8388607.0;
                const auto v = int32_t(std::lround(std::clamp(x, -1.0, 1.0) * scale));
                for (int b = 0; b < bytes; ++b) {
                    data.append(char((v >> (8 * b)) & 0xff));
                }
            }
        }
    }
    QByteArray wav("RIFF");
    const auto put = [&wav](uint32_t v, int n) {
        for (int b = 0; b < n; ++b) {
            wav.append(char((v >> (8 * b)) & 0xff));
        }
    };
    put(uint32_t(36 + data.size()), 4);
    wav += "WAVEfmt ";
    put(16, 4);
    put(floating ? 3 : 1, 2);
    put(2, 2);
    put(uint32_t(sound.rate), 4);
    put(uint32_t(sound.rate * 2 * bytes), 4);
    put(uint32_t(2 * bytes), 2);
    put(uint32_t(bits), 2);
    wav += "data";
    put(uint32_t(data.size()), 4);
    return wav + data;
}

// A linear sweep from 20 Hz to `to` Hz over the sound's length, at `level` (peak).
Sound sweep(int rate, double seconds, double to, double level) {
    Sound sound{rate, {}};
    const auto n = size_t(rate * seconds);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        sound.samples.push_back(level *
                                std::sin(2 * kPi * (20 * t + (to - 20) * t * t / (2 * seconds))));
    }
    return sound;
}

Sound tone(int rate, double seconds, double hz, double level) {
    Sound sound{rate, {}};
    for (size_t i = 0; i < size_t(rate * seconds); ++i) {
        sound.samples.push_back(level * std::sin(2 * kPi * hz * double(i) / rate));
    }
    return sound;
}

// The first channel of a file's sound, -1 … 1.
Sound decoded(const std::string& path) {
    Sound sound;
    test::decodeFrames(path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame& frame) {
        sound.rate = frame.sample_rate;
        const auto format = av_get_packed_sample_fmt(AVSampleFormat(frame.format));
        const int step =
            av_sample_fmt_is_planar(AVSampleFormat(frame.format)) ? 1 : frame.ch_layout.nb_channels;
        for (int i = 0; i < frame.nb_samples; ++i) {
            const uint8_t* at = frame.extended_data[0];
            switch (format) {
                case AV_SAMPLE_FMT_S16:
                    sound.samples.push_back(reinterpret_cast<const int16_t*>(at)[i * step] /
                                            32768.0);
                    break;
                case AV_SAMPLE_FMT_S32:
                    sound.samples.push_back(reinterpret_cast<const int32_t*>(at)[i * step] /
                                            2147483648.0);
                    break;
                case AV_SAMPLE_FMT_FLT:
                    sound.samples.push_back(reinterpret_cast<const float*>(at)[i * step]);
                    break;
                default:
                    ADD_FAILURE() << av_get_sample_fmt_name(format);
                    return false;
            }
        }
        return true;
    });
    return sound;
}

// The level of each frequency in n samples from `from` (Blackman-Harris window), in dB relative
// to a full-scale sine.
std::vector<double> spectrum(const Sound& sound, size_t from, int n) {
    AVTXContext* raw = nullptr;
    av_tx_fn transform = nullptr;
    double scale = 1.0;
    EXPECT_EQ(av_tx_init(&raw, &transform, AV_TX_DOUBLE_FFT, 0, n, &scale, 0), 0);
    std::vector<AVComplexDouble> in(static_cast<size_t>(n)), out(static_cast<size_t>(n));
    double gain = 0;
    for (int i = 0; i < n; ++i) {
        const double phase = 2 * kPi * i / (n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(phase) + 0.14128 * std::cos(2 * phase) -
                         0.01168 * std::cos(3 * phase);
        gain += w;
        const size_t at = from + size_t(i);
        in[size_t(i)] = {at < sound.samples.size() ? sound.samples[at] * w : 0.0, 0.0};
    }
    transform(raw, out.data(), in.data(), sizeof(AVComplexDouble));
    av_tx_uninit(&raw);
    std::vector<double> levels(size_t(n / 2));
    for (size_t k = 0; k < levels.size(); ++k) {
        levels[k] = 20 * std::log10(std::hypot(out[k].re, out[k].im) / (gain / 2) + 1e-30);
    }
    return levels;
}

// The loudest part of what a sweep leaves where its frequency is above the output's Nyquist
// frequency (all of it alias), relative to the sweep itself below 20 kHz.
double sweepAlias(const Sound& out, double seconds, double to) {
    constexpr int n = 8192;
    double reference = -400, alias = -400;
    const double nyquist = out.rate / 2.0;
    const double spread = (to - 20) / seconds * n / out.rate;  // Hz the sweep moves in a window
    for (size_t from = 0; from + n < out.samples.size(); from += n / 2) {
        const double start = 20 + (to - 20) * (double(from) / out.rate) / seconds;
        const std::vector<double> levels = spectrum(out, from, n);
        const double loudest = *std::max_element(levels.begin() + 4, levels.end());
        if (start + spread < 20000 && start > 200) {
            reference = std::max(reference, loudest);
        } else if (start > nyquist + 200 && start + spread < to - 200) {
            alias = std::max(alias, loudest);
        }
    }
    return alias - reference;
}

double rmsDb(const Sound& sound) {
    double sum = 0;
    const size_t from = sound.samples.size() / 4, to = sound.samples.size() * 3 / 4;
    for (size_t i = from; i < to; ++i) {
        sum += sound.samples[i] * sound.samples[i];
    }
    return 10 * std::log10(sum / double(to - from));
}

// The loudest level within a few bins of a frequency.
double levelAt(const std::vector<double>& levels, int rate, int n, double hz) {
    const auto bin = size_t(std::lround(hz * n / rate));
    return *std::max_element(levels.begin() + long(bin - 3), levels.begin() + long(bin + 4));
}

// Runs the engine's own chain for the plan over the sound (24-bit in 32), as floats.
Sound throughChain(const Sound& in, const media::AudioPlan& plan) {
    const media::AudioChain chain =
        media::audioChainFor({in.rate, AV_SAMPLE_FMT_S32, 24}, plan, "stereo");
    EXPECT_FALSE(chain.dither);
    AVFilterGraph* graph = avfilter_graph_alloc();
    AVFilterContext *source = nullptr, *sink = nullptr;
    const std::string args = "time_base=1/" + std::to_string(in.rate) +
                             ":sample_rate=" + std::to_string(in.rate) +
                             ":sample_fmt=s32:channel_layout=stereo";
    EXPECT_GE(avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"), "in",
                                           args.c_str(), nullptr, graph),
              0);
    EXPECT_GE(avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out",
                                           nullptr, nullptr, graph),
              0);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    EXPECT_GE(avfilter_graph_parse_ptr(graph, chain.filters.c_str(), &inputs, &outputs, nullptr),
              0);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    EXPECT_GE(avfilter_graph_config(graph, nullptr), 0);
    Sound out{plan.sampleRate, {}};
    media::FramePtr frame = media::makeFrame();
    const auto drain = [&] {
        while (av_buffersink_get_frame(sink, frame.get()) >= 0) {
            const auto* samples = reinterpret_cast<const float*>(frame->data[0]);
            for (int i = 0; i < frame->nb_samples; ++i) {
                out.samples.push_back(samples[2 * i]);
            }
            av_frame_unref(frame.get());
        }
    };
    constexpr int kFrame = 4096;
    for (size_t at = 0; at < in.samples.size(); at += kFrame) {
        frame->format = AV_SAMPLE_FMT_S32;
        frame->sample_rate = in.rate;
        frame->nb_samples = int(std::min<size_t>(kFrame, in.samples.size() - at));
        frame->pts = int64_t(at);
        av_channel_layout_default(&frame->ch_layout, 2);
        EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        auto* samples = reinterpret_cast<int32_t*>(frame->data[0]);
        for (int i = 0; i < frame->nb_samples; ++i) {
            samples[2 * i] = samples[2 * i + 1] =
                int32_t(std::lround(in.samples[at + size_t(i)] * 8388607.0)) * 256;
        }
        EXPECT_GE(av_buffersrc_add_frame(source, frame.get()), 0);
        drain();
    }
    EXPECT_GE(av_buffersrc_add_frame(source, nullptr), 0);
    drain();
    avfilter_graph_free(&graph);
    return out;
}

}  // namespace

TEST(SoundQuality, ResamplingLeavesNoAliasAndAFlatPassband) {
    QTemporaryDir dir;
    constexpr double kSeconds = 6;
    const Sound hires = sweep(96000, kSeconds, 48000, 0.5);  // -6 dBFS
    const QString input = dir.filePath("sweep.wav");
    ASSERT_TRUE(test::writeBytes(input, wavOf(hires, 24)));

    // At 16 bits, nothing of it rises above the dither's floor.
    const std::string out16 = dir.filePath("sweep16.wav").toStdString();
    ASSERT_EQ(test::convertWithProfile(input.toStdString(), 3002, {}, out16), "");
    const Sound sixteen = decoded(out16);
    ASSERT_EQ(sixteen.rate, 44100);
    EXPECT_LE(sweepAlias(sixteen, kSeconds, 48000), -90.0);

    // The engine's own chain, to floating point: the filter's own rejection.
    media::AudioPlan toFloat;
    toFloat.sampleRate = 44100;
    toFloat.channels = 2;
    toFloat.sampleFormat = AV_SAMPLE_FMT_FLT;
    EXPECT_LE(sweepAlias(throughChain(hires, toFloat), kSeconds, 48000), -120.0);

    // 19.5 kHz comes through as loud as 1 kHz, from 96 and from 48 kHz.
    for (const int rate : {96000, 48000}) {
        SCOPED_TRACE(rate);
        double level[2] = {};
        const double hz[2] = {1000, 19500};
        for (int i = 0; i < 2; ++i) {
            const QString name = dir.filePath(QString("tone%1-%2.wav").arg(rate).arg(hz[i]));
            ASSERT_TRUE(test::writeBytes(name, wavOf(tone(rate, 1, hz[i], 0.5), 24)));
            const std::string out = (name + ".out.wav").toStdString();
            ASSERT_EQ(test::convertWithProfile(name.toStdString(), 3002, {}, out), "");
            level[i] = rmsDb(decoded(out));
        }
        EXPECT_NEAR(level[1], level[0], 0.1);
    }
}

// Where bits are dropped, the error is dithered: a tone a third of the last bit loud stays a tone
// at its level, with no harmonics. Where nothing is lost, nothing changes.
TEST(SoundQuality, DitherWherePrecisionIsLostAndNowhereElse) {
    QTemporaryDir dir;
    constexpr int n = 65536;
    const struct {
        const char* name;
        int rate, bits;
        int profile;
    } quiet[] = {
        {"24-bit to 16 at its rate", 44100, 24, 3002},
        {"float to 16 at its rate", 44100, 32, 3002},
        {"24-bit 48 kHz to 16 at 44.1", 48000, 24, 3002},
        {"24-bit to 16-bit FLAC", 44100, 24, 110},
    };
    for (const auto& c : quiet) {
        SCOPED_TRACE(c.name);
        const double level = std::pow(10.0, -100.0 / 20);  // -100 dBFS peak
        const QString input = dir.filePath(QString("quiet%1.wav").arg(&c - quiet));
        ASSERT_TRUE(test::writeBytes(input, wavOf(tone(c.rate, 4, 1000, level), c.bits)));
        const std::string out = (input + (c.profile == 110 ? ".flac" : ".out.wav")).toStdString();
        ASSERT_EQ(test::convertWithProfile(input.toStdString(), c.profile, {}, out), "");
        const Sound sound = decoded(out);
        const std::vector<double> levels = spectrum(sound, sound.samples.size() / 2 - n / 2, n);
        EXPECT_NEAR(levelAt(levels, sound.rate, n, 1000), -100.0, 1.5);
        for (int harmonic = 2; harmonic <= 5; ++harmonic) {
            EXPECT_LE(levelAt(levels, sound.rate, n, 1000.0 * harmonic), -120.0) << harmonic;
        }
    }

    // Noise of every bit: 16 bits kept at 16 (its rate chosen), 24 kept at 24 ("保持原始音质").
    const struct {
        int rate, bits, profile;
        const char* rateEntry;
    } same[] = {
        {44100, 16, 3002, ""},
        {96000, 24, 3000, "保持原始音质"},
        {44100, 16, 110, "44100"},
    };
    for (const auto& c : same) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, profile " + std::to_string(c.profile));
        Sound noise{c.rate, {}};
        uint32_t state = 12345;
        for (int i = 0; i < c.rate; ++i) {
            state = state * 1664525u + 1013904223u;
            noise.samples.push_back((double(state >> 8) / double(1 << 24)) * 1.6 - 0.8);
        }
        const QString input = dir.filePath(QString("noise%1.wav").arg(&c - same));
        ASSERT_TRUE(test::writeBytes(input, wavOf(noise, c.bits)));
        const std::string out = (input + (c.profile == 110 ? ".flac" : ".out.wav")).toStdString();
        std::map<joblist::PresetKind, QString> entries;
        if (*c.rateEntry) {
            entries[joblist::PresetKind::SampleRate] = QString::fromUtf8(c.rateEntry);
        }
        ASSERT_EQ(test::convertWithProfile(input.toStdString(), c.profile, entries, out), "");
        const Sound in = decoded(input.toStdString()), result = decoded(out);
        ASSERT_EQ(result.samples.size(), in.samples.size());
        EXPECT_TRUE(result.samples == in.samples);
    }
}

// Peaks beyond full scale are cut on the way to integers, and the log says how many and how loud.
TEST(SoundQuality, ClippingIsTold) {
    QTemporaryDir dir;
    std::mutex mutex;
    std::string log;
    media::Logger::setReceiver(
        [&](uint32_t, int, const std::string& text) {
            std::lock_guard lock(mutex);
            log += text + "\n";
        },
        4);
    const QString loud = dir.filePath("loud.wav");
    ASSERT_TRUE(test::writeBytes(loud, wavOf(tone(44100, 1, 1000, 1.4), 32)));  // +2.9 dBFS
    ASSERT_EQ(test::convertWithProfile(loud.toStdString(), 3002, {},
                                       dir.filePath("loud16.wav").toStdString()),
              "");
    const QString fine = dir.filePath("fine.wav");
    ASSERT_TRUE(test::writeBytes(fine, wavOf(tone(44100, 1, 1000, 0.9), 32)));
    ASSERT_EQ(test::convertWithProfile(fine.toStdString(), 3002, {},
                                       dir.filePath("fine16.wav").toStdString()),
              "");
    media::Logger::setReceiver({});
    EXPECT_NE(log.find("被削平 (峰值 +2.9 dBFS)"), std::string::npos) << log;
    EXPECT_EQ(log.find("被削平", log.find("被削平") + 1), std::string::npos) << log;
}
