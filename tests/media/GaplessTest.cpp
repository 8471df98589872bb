// A sound output plays as many samples as its input had, neither the encoder's priming at the
// start nor its padding at the end heard: converted whole, split across workers, and as a part
// (an album's track) of a longer file.

#include "conversion/JobChoice.h"
#include "conversion/JobRecord.h"
#include "media/Converter.h"
#include "media/Logger.h"
#include "support/ConverterRun.h"
#include "support/DecodeFrames.h"
#include "support/NoiseWav.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numeric>

using namespace talwyn;

namespace {

constexpr int kRate = 44100;
// No whole number of frames of any of the encoders.
constexpr int64_t kSamples = 132'419;
// The part starts here in a longer file, on no frame of its input or of the encoder.
constexpr int64_t kPartFirst = 123'457;
constexpr int64_t kLongSamples = 400'000;

enum class Way { Whole, Split, Part };

struct Row {
    const char* name;
    int profile;
    Way way = Way::Whole;
    int rate = kRate;  // the output's
    // The MP4 reader of the libraries skips the priming the edit list names but keeps the last
    // frame whole: there the length the container states is exact, the decoded count is not.
    bool lastFrameWhole = false;
    const char* encoder = nullptr;  // instead of the profile's, with the extension that goes
    const char* extension = nullptr;
};

// The samples one conversion makes of `samples` at another rate: the first output sample at or
// after the time of each input sample.
int64_t samplesAt(int64_t samples, int rate) {
    const int64_t common = std::gcd(kRate, rate);
    const int64_t in = kRate / common, out = rate / common;
    return (samples * out + in - 1) / in;
}

struct Decoded {
    std::vector<float> first;  // the first channel
    int64_t stated = -1;       // the stream's length as the container states it, in samples
};

Decoded decode(const std::string& path) {
    Decoded decoded;
    decoded.first = test::decodedFirstChannel(path);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return decoded;
    }
    media::InputContextPtr input(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        return decoded;
    }
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index >= 0 && raw->streams[index]->duration != AV_NOPTS_VALUE) {
        const AVStream& stream = *raw->streams[index];
        decoded.stated =
            av_rescale_q(stream.duration, stream.time_base, {1, stream.codecpar->sample_rate});
    }
    return decoded;
}

// How alike the output's `span` samples from `from` are to the input's `lag` samples later:
// 1 for the same, about 0 for noise that does not line up.
double likeness(const std::vector<float>& out, const std::vector<float>& in, int64_t from,
                int64_t lag, int64_t span) {
    double both = 0, outs = 0, ins = 0;
    for (int64_t i = from; i < from + span; ++i) {
        const int64_t j = i + lag;
        const double o = i >= 0 && i < int64_t(out.size()) ? out[size_t(i)] : 0.0;
        const double n = j >= 0 && j < int64_t(in.size()) ? in[size_t(j)] : 0.0;
        both += o * n;
        outs += o * o;
        ins += n * n;
    }
    return outs > 0 && ins > 0 ? both / std::sqrt(outs * ins) : 0.0;
}

// Counts the converter's lines that say a conversion was split.
class SplitCount {
  public:
    SplitCount() {
        media::Logger::setReceiver(
            [this](uint32_t, int, const std::string& text) {
                if (text.find("分成") != std::string::npos) {
                    ++splits_;
                }
            },
            5);
    }
    ~SplitCount() { media::Logger::setReceiver({}); }
    int splits() const { return splits_.load(); }

  private:
    std::atomic<int> splits_{0};
};

}  // namespace

TEST(Gapless, OutputsPlayAsManySamplesAsTheInputHad) {
    QTemporaryDir dir;
    const QString input = dir.filePath("in.wav"), longer = dir.filePath("album.wav");
    ASSERT_EQ(test::writeNoiseWav(input, kSamples, kRate, 16, 7), "");
    ASSERT_EQ(test::writeNoiseWav(longer, kLongSamples, kRate, 16, 8), "");
    const std::vector<float> sound = decode(input.toStdString()).first;
    const std::vector<float> album = decode(longer.toStdString()).first;
    ASSERT_EQ(int64_t(sound.size()), kSamples);

    const Row rows[] = {
        {"MP3", 100},
        {"Ogg Vorbis", 105},
        // The catalogue has no Opus profile; the engine takes the encoder all the same.
        {"Ogg Opus", 105, Way::Whole, 48000, false, "libopus", ".opus"},
        {"FLAC", 110, Way::Whole, 48000},
        {"WAV", 3002},
        {"M4A", 104, Way::Whole, kRate, true},
        {"MP4 sound", 111, Way::Whole, 48000, true},
        {"M4A split", 104, Way::Split, kRate, true},
        {"M4A album track", 104, Way::Part, kRate, true},
        {"MP3 album track", 100, Way::Part},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        media::TOutputOptions options = conversion::TaskOptions(
            conversion::MakeJobRecord(*conversion::DefaultChoiceForCode(row.profile)));
        if (row.encoder) {
            options.AudioCodec = row.encoder;
            options.FileExt = row.extension;
        }
        SplitCount log;
        media::Converter converter;
        if (row.way == Way::Split) {
            converter.setSegmentSeconds(0.8);
        }
        test::ConverterRun run(converter);
        media::TInputOptions part;
        if (row.way == Way::Part) {
            part.Range = {kPartFirst, kPartFirst + kSamples, kRate};
        }
        const int task =
            converter.AddTask((row.way == Way::Part ? longer : input).toStdString(), part);
        ASSERT_GE(task, 0) << converter.LastErrMsg();
        const QString folder = dir.filePath(QString::number(index++));
        QDir().mkpath(folder);
        ASSERT_TRUE(converter.SetOutputFile(
            task, (folder + "/out" + QString::fromStdString(options.FileExt)).toStdString(),
            options))
            << converter.LastErrMsg();
        ASSERT_TRUE(converter.Start(row.way == Way::Split ? 2 : 1));
        ASSERT_TRUE(run.waitForEnd());
        const media::TTerminateInfo end = run.ends().at(task);
        ASSERT_TRUE(end.Finished && !end.Incomplete) << end.ExceptionMsg;
        EXPECT_EQ(log.splits() > 0, row.way == Way::Split);

        const Decoded out = decode(end.OutputFile);
        const int64_t expected = samplesAt(kSamples, row.rate);
        const int64_t decoded = int64_t(out.first.size());
        if (row.lastFrameWhole) {
            EXPECT_EQ(out.stated, expected);
            EXPECT_GE(decoded, expected);
            EXPECT_LT(decoded, expected + 1024);
        } else {
            EXPECT_EQ(decoded, expected);
        }
        if (row.rate != kRate) {
            continue;
        }
        // The output lines up with its input at the start, the priming skipped and nothing of
        // the sound before it: the best match is the input itself, not a frame either way.
        const std::vector<float>& source = row.way == Way::Part ? album : sound;
        const int64_t offset = row.way == Way::Part ? kPartFirst : 0;
        const int64_t span = 8192;
        int64_t best = 0;
        double bestLikeness = -1;
        for (int64_t lag = -2048; lag <= 2048; ++lag) {
            const double l = likeness(out.first, source, 0, offset + lag, span);
            if (l > bestLikeness) {
                bestLikeness = l;
                best = lag;
            }
        }
        // Noise a sample off is about 0.01 alike over the span; AAC at 112 kbit/s keeps about
        // half of the likeness of full-band noise.
        EXPECT_EQ(best, 0);
        EXPECT_GT(bestLikeness, 0.3);
        // And at its end, its last samples the input's last.
        EXPECT_GT(likeness(out.first, source, expected - span, offset, span), 0.3);
    }
}
