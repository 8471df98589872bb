// A task that measures its sound before converting it, seen from the engine: Opus output tells
// players its gain as Opus does (R128_TRACK_GAIN, to -23 LUFS in 1/256 dB), with its header's own
// output gain left at 0.

#include "conversion/JobRecipe.h"
#include "conversion/JobRecord.h"
#include "media/Converter.h"
#include "media/input/ProbeCache.h"
#include "media/loudness/LoudnessAnalysis.h"
#include "support/ConverterRun.h"
#include "support/MediaMaker.h"
#include "support/ToneSignal.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>

using namespace talwyn;

namespace {

// Forty seconds in level steps of ten: a loudness range, and gating at work.
QString stepsWav(const QTemporaryDir& dir) {
    test::ToneSpec spec;
    spec.rate = 44100;
    spec.steps = {{-30, 10}, {-18, 10}, {-40, 10}, {-24, 10}};
    const QString path = dir.filePath("steps.wav");
    EXPECT_EQ(test::writeToneWav(path, spec), "");
    return path;
}

QString madeMedia(const QTemporaryDir& dir, const char* name, double seconds) {
    test::MediaSpec spec;
    spec.video = false;
    spec.seconds = seconds;
    const QString path = dir.filePath(name);
    EXPECT_EQ(test::makeMedia(path.toStdString(), spec), "");
    return path;
}

QByteArray bytesOf(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(LoudnessTask, OpusCarriesItsGainAsOpusDoes) {
    QTemporaryDir dir;
    test::ToneSpec spec;
    spec.steps = {{-30, 4}};
    const QString input = dir.filePath("tone.wav");
    ASSERT_EQ(test::writeToneWav(input, spec), "");
    // The catalogue has no Opus profile; the engine takes the encoder all the same.
    media::TOutputOptions options =
        conversion::TaskOptions(conversion::MakeJobRecord(*conversion::DefaultChoiceForCode(105)));
    options.AudioCodec = "libopus";
    options.FileExt = ".opus";
    options.Loudness.replayGain = true;
    media::Converter converter;
    test::ConverterRun run(converter);
    const int task = converter.AddTask(input.toStdString());
    ASSERT_GE(task, 0) << converter.LastErrMsg();
    ASSERT_TRUE(converter.SetOutputFile(task, dir.filePath("out.opus").toStdString(), options))
        << converter.LastErrMsg();
    ASSERT_TRUE(converter.Start(1));
    ASSERT_TRUE(run.waitForEnd());
    const media::TTerminateInfo end = run.ends().at(task);
    ASSERT_TRUE(end.Finished && !end.Incomplete) << end.ExceptionMsg;
    EXPECT_NE(end.Loudness.find("R128_TRACK_GAIN"), std::string::npos) << end.Loudness;

    std::string error;
    const auto probed = media::ProbeCache::shared().load(end.OutputFile, {}, error);
    ASSERT_TRUE(probed) << error;
    std::string r128, replayGain;
    for (const auto& [key, value] : probed->info.Tags) {
        const QString name = QString::fromStdString(key).toUpper();
        if (name == "R128_TRACK_GAIN") {
            r128 = value;
        } else if (name.startsWith("REPLAYGAIN_")) {
            replayGain = value;
        }
    }
    EXPECT_EQ(replayGain, "");  // Opus players read their own
    const media::LoudnessOutcome measured =
        media::LoudnessAnalysis::measure(end.OutputFile, media::TInputRange{});
    ASSERT_TRUE(measured.figures && measured.figures->integrated) << measured.error;
    ASSERT_FALSE(r128.empty());
    EXPECT_NEAR(std::stoi(r128) / 256.0, -23 - *measured.figures->integrated, 0.3);

    // The header's output gain: bytes 16 and 17 of OpusHead, which the decoder applies itself.
    AVFormatContext* raw = nullptr;
    ASSERT_EQ(avformat_open_input(&raw, end.OutputFile.c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(avformat_find_stream_info(raw, nullptr), 0);
    const AVCodecParameters& sound = *raw->streams[0]->codecpar;
    ASSERT_GE(sound.extradata_size, 18);
    EXPECT_EQ(sound.extradata[16] | sound.extradata[17] << 8, 0);
    avformat_close_input(&raw);
}

// A long file is measured in segments of its timeline, each read on its own from a seek: its
// figures are those of one reading from the start, for every kind of file.
TEST(LoudnessTask, ALongFileMeasuredInSegmentsReadsAsInOneGo) {
    QTemporaryDir dir;
    const QString inputs[] = {stepsWav(dir), madeMedia(dir, "in.mp3", 40),
                              madeMedia(dir, "in.flac", 40), madeMedia(dir, "in.ogg", 40),
                              madeMedia(dir, "in.m4a", 40)};
    for (const QString& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        media::LoudnessReading inOneGo;
        media::LoudnessReading inSegments;
        inSegments.segmentSeconds = 3;  // thirteen segments
        const media::LoudnessOutcome one =
            media::LoudnessAnalysis::measure(input.toStdString(), {}, inOneGo);
        const media::LoudnessOutcome split =
            media::LoudnessAnalysis::measure(input.toStdString(), {}, inSegments);
        ASSERT_TRUE(one.figures && one.figures->integrated) << one.error;
        ASSERT_TRUE(split.figures && split.figures->integrated) << split.error;
        EXPECT_EQ(split.meters.size(), 13u);
        EXPECT_NEAR(*split.figures->integrated, *one.figures->integrated, 0.05);
        EXPECT_NEAR(split.figures->range, one.figures->range, 0.5);
        EXPECT_NEAR(split.figures->truePeak, one.figures->truePeak, 0.05);
        EXPECT_NEAR(split.figures->samplePeak, one.figures->samplePeak, 0.01);
    }
}

// A long file's loudness pass and its conversion, both split, by one worker or by two: the same
// gain and the same bytes, at the target.
TEST(LoudnessTask, ALongFileWithAGainIsTheSameFromOneWorkerOrTwo) {
    QTemporaryDir dir;
    for (const QString& input : {stepsWav(dir), madeMedia(dir, "in.mp3", 40)}) {
        SCOPED_TRACE(input.toStdString());
        QByteArray first;
        for (const int workers : {1, 2}) {
            media::TOutputOptions options = conversion::TaskOptions(
                conversion::MakeJobRecord(*conversion::DefaultChoiceForCode(3002)));
            options.Loudness.on = true;
            options.Loudness.lufs = -20;
            media::Converter converter;
            converter.setSegmentSeconds(4);
            test::ConverterRun run(converter);
            const int task = converter.AddTask(input.toStdString());
            ASSERT_GE(task, 0) << converter.LastErrMsg();
            const QString output =
                dir.filePath(QStringLiteral("out%1-%2.wav").arg(workers).arg(first.size()));
            ASSERT_TRUE(converter.SetOutputFile(task, output.toStdString(), options))
                << converter.LastErrMsg();
            ASSERT_TRUE(converter.Start(workers));
            ASSERT_TRUE(run.waitForEnd());
            const media::TTerminateInfo end = run.ends().at(task);
            ASSERT_TRUE(end.Finished && !end.Incomplete) << end.ExceptionMsg;
            const media::LoudnessOutcome measured =
                media::LoudnessAnalysis::measure(end.OutputFile, {});
            ASSERT_TRUE(measured.figures && measured.figures->integrated) << measured.error;
            EXPECT_NEAR(*measured.figures->integrated, -20, 0.3) << end.Loudness;
            const QByteArray bytes = bytesOf(end.OutputFile);
            if (first.isEmpty()) {
                first = bytes;
            } else {
                EXPECT_TRUE(bytes == first);
            }
        }
    }
}
