// A task that measures its sound before converting it, seen from the engine: Opus output tells
// players its gain as Opus does (R128_TRACK_GAIN, to -23 LUFS in 1/256 dB), with its header's own
// output gain left at 0.

#include "conversion/JobRecipe.h"
#include "conversion/JobRecord.h"
#include "media/Converter.h"
#include "media/input/ProbeCache.h"
#include "media/loudness/LoudnessAnalysis.h"
#include "support/ConverterRun.h"
#include "support/ToneSignal.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>

using namespace talwyn;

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
