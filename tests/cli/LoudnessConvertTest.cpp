// convert --loudness: each file measured first, then converted with one constant gain that
// brings it to the target, held under the true-peak ceiling; the output measured by the same
// meter in the test, and its samples the input's times the gain.

#include "media/input/ProbeCache.h"
#include "media/loudness/LoudnessAnalysis.h"
#include "support/CliRun.h"
#include "support/DecodeFrames.h"
#include "support/ToneSignal.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace talwyn;

namespace {

media::LoudnessFigures measured(const QString& path) {
    const media::LoudnessOutcome outcome =
        media::LoudnessAnalysis::measure(path.toStdString(), media::TInputRange{});
    EXPECT_TRUE(outcome.figures) << outcome.error;
    return outcome.figures.value_or(media::LoudnessFigures{});
}

// How far the output is from the input times the gain: the residual's energy against the
// output's, in dB (the first channel, lined up from the first sample).
double residualDb(const QString& input, const QString& output, double gainDb) {
    const std::vector<float> in = test::decodedFirstChannel(input.toStdString());
    const std::vector<float> out = test::decodedFirstChannel(output.toStdString());
    if (in.size() != out.size() || in.empty()) {
        ADD_FAILURE() << "lengths " << in.size() << " and " << out.size();
        return 0;
    }
    const double gain = std::pow(10.0, gainDb / 20);
    double residual = 0, energy = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const double difference = double(out[i]) - gain * in[i];
        residual += difference * difference;
        energy += double(out[i]) * out[i];
    }
    return 10 * std::log10(std::max(residual, 1e-30) / energy);
}

QJsonObject lastRecord(const QString& report) {
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

}  // namespace

TEST(LoudnessConvert, OneGainBringsEachFileToItsTargetUnderTheCeiling) {
    QTemporaryDir dir;
    test::ToneSpec spec;
    spec.rate = 44100;
    spec.steps = {{-40, 12}};
    ASSERT_EQ(test::writeToneWav(dir.filePath("quiet.wav"), spec), "");
    // Two short bursts near full scale in a steady tone (-20 LUFS in all): brought up to -14,
    // its gain is held by the ceiling.
    spec.steps = {{-26, 4}, {-0.5, 0.05}, {-26, 4}, {-0.5, 0.05}, {-26, 4}};
    ASSERT_EQ(test::writeToneWav(dir.filePath("peaky.wav"), spec), "");

    const struct {
        const char* input;
        const char* profile;
        const char* extension;
        double target;
        bool held;
        bool pcm;  // the samples are compared with the input's times the gain
    } cases[] = {
        {"quiet", "3002", "wav", -23, false, true}, {"quiet", "3002", "wav", -14, false, true},
        {"quiet", "110", "flac", -23, false, true}, {"quiet", "2900", "mp3", -14, false, false},
        {"peaky", "3002", "wav", -23, false, true}, {"peaky", "3002", "wav", -14, true, true},
        {"peaky", "110", "flac", -14, true, true},  {"peaky", "2900", "mp3", -14, true, false},
    };
    for (const auto& c : cases) {
        const QString name = QString("%1 %2 %3").arg(c.input, c.profile).arg(c.target);
        SCOPED_TRACE(name.toStdString());
        const QString out = dir.filePath(name);
        const QString report = out + ".jsonl";
        const QString input = dir.filePath(QString(c.input) + ".wav");
        const test::Outcome run = test::runCli(
            {"convert", "--profile", c.profile, "--preset", "sample_rate=44100", "--loudness",
             QString::number(c.target), "--report", report, "-o", out, input});
        ASSERT_EQ(run.status, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("响度  ")) << run.output.toStdString();
        const QJsonObject record = lastRecord(report);
        EXPECT_EQ(record["ceiling_held"].toBool(), c.held) << run.output.toStdString();
        const double gain = record["gain_db"].toDouble();
        const QString output = out + "/" + c.input + "." + c.extension;
        const media::LoudnessFigures figures = measured(output);
        if (c.held) {
            EXPECT_LE(figures.truePeak, -1.0 + (c.pcm ? 0.1 : 0.5));
            EXPECT_LT(figures.integrated.value_or(0), c.target - 1);
        } else {
            EXPECT_NEAR(figures.integrated.value_or(0), c.target, 0.3);
        }
        if (c.pcm) {
            EXPECT_LT(residualDb(input, output, gain), -60);
        }
    }
}

TEST(LoudnessConvert, SilenceAndBadTargetsAreSaid) {
    QTemporaryDir dir;
    test::ToneSpec spec;
    spec.rate = 44100;
    spec.steps = {{-999, 2}};
    ASSERT_EQ(test::writeToneWav(dir.filePath("silent.wav"), spec), "");
    const test::Outcome silent =
        test::runCli({"convert", "--profile", "3002", "--loudness", "-23", "-o",
                      dir.filePath("out"), dir.filePath("silent.wav")});
    EXPECT_EQ(silent.status, 0) << silent.output.toStdString();
    EXPECT_TRUE(silent.output.contains("静音，未调整响度")) << silent.output.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("out/silent.wav")));

    for (const QStringList& wrong :
         {QStringList{"--loudness", "-71"}, QStringList{"--loudness", "3"},
          QStringList{"--loudness", "loud"}, QStringList{"--loudness", "-23", "--true-peak", "1"},
          QStringList{"--true-peak", "-1"}}) {
        const test::Outcome run =
            test::runCli(QStringList{"convert", "--profile", "3002"} + wrong +
                         QStringList{"-o", dir.filePath("out2"), dir.filePath("silent.wav")});
        EXPECT_EQ(run.status, 2) << wrong.join(' ').toStdString() << run.output.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("out2")));
    }
}

// --replaygain: the measured gain to -18 LUFS and the peak as tags where the container holds
// them, said where it does not; the sound itself as without the option.
TEST(LoudnessConvert, ReplayGainTagsLeaveTheSoundAlone) {
    QTemporaryDir dir;
    test::ToneSpec spec;
    spec.rate = 44100;
    spec.steps = {{-30, 6}, {-12, 3}};
    const QString input = dir.filePath("song.wav");
    ASSERT_EQ(test::writeToneWav(input, spec), "");
    const struct {
        const char* profile;
        const char* extension;
        bool tagged;  // the container holds ReplayGain tags
    } cases[] = {
        {"110", "flac", true}, {"105", "ogg", true}, {"2900", "mp3", true}, {"104", "m4a", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        const QString plain = dir.filePath(QString("plain-") + c.profile);
        const QString tagged = dir.filePath(QString("tagged-") + c.profile);
        ASSERT_EQ(test::runCli({"convert", "--profile", c.profile, "-o", plain, input}).status, 0);
        const test::Outcome run =
            test::runCli({"convert", "--profile", c.profile, "--replaygain", "-o", tagged, input});
        ASSERT_EQ(run.status, 0) << run.output.toStdString();
        const QString output = tagged + "/song." + c.extension;
        EXPECT_TRUE(test::decodedSampleBytes(output.toStdString()) ==
                    test::decodedSampleBytes((plain + "/song." + c.extension).toStdString()));
        std::string error;
        const auto probed = media::ProbeCache::shared().load(output.toStdString(), {}, error);
        ASSERT_TRUE(probed) << error;
        QString gain, peak;
        for (const auto& [key, value] : probed->info.Tags) {
            const QString name = QString::fromStdString(key).toUpper();
            if (name == "REPLAYGAIN_TRACK_GAIN") {
                gain = QString::fromStdString(value);
            } else if (name == "REPLAYGAIN_TRACK_PEAK") {
                peak = QString::fromStdString(value);
            }
        }
        if (!c.tagged) {
            EXPECT_TRUE(gain.isEmpty());
            EXPECT_TRUE(run.output.contains("不能保存 ReplayGain")) << run.output.toStdString();
            continue;
        }
        const media::LoudnessFigures figures = measured(output);
        ASSERT_TRUE(gain.endsWith(" dB")) << gain.toStdString();
        EXPECT_NEAR(gain.chopped(3).toDouble(), -18 - figures.integrated.value_or(0), 0.3);
        EXPECT_EQ(peak.size(), 8) << peak.toStdString();  // "0.251189": six decimals
        EXPECT_NEAR(20 * std::log10(peak.toDouble()), figures.truePeak, 0.5);
    }
}

// --album-gain: the files of a folder share one gain, from their sound taken as one; their levels
// keep their distance, the folder's whole comes to the target, and with --replaygain each gets the
// album's tags beside its own. One worker for three files: the group never waits on itself.
TEST(LoudnessConvert, AFoldersFilesShareOneGain) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("album"));
    test::ToneSpec spec;
    spec.rate = 44100;
    const double levels[] = {-30, -20, -26};
    for (int i = 0; i < 3; ++i) {
        spec.steps = {{levels[i], 5}};
        ASSERT_EQ(test::writeToneWav(dir.filePath(QString("album/%1.wav").arg(i)), spec), "");
    }
    const QString out = dir.filePath("out");
    const test::Outcome run =
        test::runCli({"convert", "--profile", "110", "--preset", "sample_rate=44100", "--loudness",
                      "-16", "--replaygain", "--album-gain", "--report", out + ".jsonl", "-o", out,
                      dir.filePath("album")});
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    QFile report(out + ".jsonl");
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    std::vector<double> gains;
    for (const QByteArray& line : report.readAll().trimmed().split('\n')) {
        gains.push_back(QJsonDocument::fromJson(line).object()["gain_db"].toDouble());
    }
    ASSERT_EQ(gains.size(), 3u);
    EXPECT_DOUBLE_EQ(gains[0], gains[1]);
    EXPECT_DOUBLE_EQ(gains[0], gains[2]);
    std::vector<double> lufs;
    QStringList albumTags;
    for (int i = 0; i < 3; ++i) {
        const QString output = out + QString("/%1.flac").arg(i);
        lufs.push_back(measured(output).integrated.value_or(0));
        std::string error;
        const auto probed = media::ProbeCache::shared().load(output.toStdString(), {}, error);
        ASSERT_TRUE(probed) << error;
        for (const auto& [key, value] : probed->info.Tags) {
            if (QString::fromStdString(key).toUpper() == "REPLAYGAIN_ALBUM_GAIN") {
                albumTags << QString::fromStdString(value);
            }
        }
    }
    EXPECT_NEAR(lufs[1] - lufs[0], 10, 0.1);
    EXPECT_NEAR(lufs[1] - lufs[2], 6, 0.1);
    // The loudest carries the whole: the folder as one reads near the target.
    EXPECT_GT(lufs[1], -16 - 1);
    EXPECT_EQ(albumTags.size(), 3);
    EXPECT_EQ(albumTags.removeDuplicates(), 2);

    const test::Outcome alone = test::runCli(
        {"convert", "--profile", "3002", "--album-gain", "-o", out + "2", dir.filePath("album")});
    EXPECT_EQ(alone.status, 2) << alone.output.toStdString();
}

// A 5.1 file made stereo is measured as the stereo it becomes: its output reaches the target.
TEST(LoudnessConvert, ASurroundFileMadeStereoReachesTheTarget) {
    QTemporaryDir dir;
    test::ToneSpec spec;
    spec.channels = 6;
    spec.rate = 48000;
    spec.sounding = {true, true, true, false, true, true};  // all but the LFE
    spec.steps = {{-30, 6}};
    const QString input = dir.filePath("surround.wav");
    ASSERT_EQ(test::writeToneWav(input, spec), "");
    const QString out = dir.filePath("out");
    const test::Outcome run =
        test::runCli({"convert", "--profile", "3002", "--loudness", "-23", "-o", out, input});
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    const QString output = out + "/surround.wav";
    std::string error;
    const auto probed = media::ProbeCache::shared().load(output.toStdString(), {}, error);
    ASSERT_TRUE(probed) << error;
    int channels = 0;
    for (const media::StreamSummary& stream : probed->info.Streams) {
        if (stream.index == probed->info.BestAudio) {
            channels = stream.channels;
        }
    }
    ASSERT_EQ(channels, 2);
    EXPECT_NEAR(measured(output).integrated.value_or(0), -23, 0.3) << run.output.toStdString();
}
