// One audio file converted by several workers at once must give what one worker gives.

#include "conversion/JobRecipe.h"
#include "conversion/JobRecord.h"
#include "media/Converter.h"
#include "media/Logger.h"
#include "support/ConverterRun.h"
#include "support/DecodeFrames.h"
#include "support/MediaMaker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <regex>

using namespace talwyn;

namespace {

// The "分成 N 段" lines the converter logs, while alive.
class SplitLog {
  public:
    SplitLog() {
        media::Logger::setReceiver(
            [this](uint32_t, int, const std::string& text) {
                static const std::regex split("分成 (\\d+) 段");
                std::smatch match;
                std::lock_guard lock(mutex_);
                if (std::regex_search(text, match, split)) {
                    segments_ = std::stoi(match[1]);
                } else if (text.find("不分段") != std::string::npos) {
                    why_ = text;
                } else if (text.find("改为整段转换") != std::string::npos) {
                    wholeAgain_ = true;
                }
            },
            5);
    }
    ~SplitLog() { media::Logger::setReceiver({}); }
    int segments() {
        std::lock_guard lock(mutex_);
        return segments_;
    }
    std::string why() {
        std::lock_guard lock(mutex_);
        return why_;
    }
    bool wholeAgain() {
        std::lock_guard lock(mutex_);
        return wholeAgain_;
    }

  private:
    std::mutex mutex_;
    int segments_ = 0;
    std::string why_;
    bool wholeAgain_ = false;
};

struct Outcome {
    std::string file;
    media::TTerminateInfo end;
    std::vector<media::TProgressInfo> progress;
    int segments = 0;
    std::string why;          // why it was not split
    bool wholeAgain = false;  // split, then converted whole
};

// Converts the input alone with the profile, on `workers` workers and parts of `seconds`.
Outcome convert(const QString& input, int profile, const QString& folder, int workers,
                double seconds, double gainDb = 0) {
    SplitLog log;
    media::Converter converter;
    converter.setSegmentSeconds(seconds);
    test::ConverterRun run(converter);
    Outcome outcome;
    const int task = converter.AddTask(input.toStdString());
    EXPECT_EQ(task, 0) << converter.LastErrMsg();
    media::TOutputOptions record = conversion::TaskOptions(
        conversion::MakeJobRecord(*conversion::DefaultChoiceForCode(profile)));
    record.AudioGainDb = gainDb;
    QDir().mkpath(folder);
    const std::string name =
        (folder + "/out" + QString::fromStdString(record.FileExt)).toStdString();
    EXPECT_TRUE(converter.SetOutputFile(task, name, record)) << converter.LastErrMsg();
    EXPECT_TRUE(converter.Start(workers));
    EXPECT_TRUE(run.waitForEnd());
    outcome.end = run.ends()[0];
    outcome.file = outcome.end.OutputFile;
    outcome.progress = run.progress(0);
    outcome.segments = log.segments();
    outcome.why = log.why();
    outcome.wholeAgain = log.wholeAgain();
    return outcome;
}

QByteArray fileBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string decodedBytes(const std::string& path) {
    return test::decodedSampleBytes(path);
}

// The decoded sound as one channel of floating-point samples (the first channel).
std::vector<float> decodedSound(const std::string& path) {
    return test::decodedFirstChannel(path);
}

QString makeInput(const QString& folder, const QString& name, double seconds, int rate = 44100,
                  int bits = 16) {
    test::MediaSpec spec;
    spec.video = false;
    spec.seconds = seconds;
    spec.sampleRate = rate;
    spec.bits = bits;
    const QString path = folder + "/" + name;
    const std::string error = test::makeMedia(path.toStdString(), spec);
    EXPECT_TRUE(error.empty()) << error;
    return path;
}

}  // namespace

// PCM and FLAC outputs are the same, sample for sample and byte for byte, however many parts the
// file was cut into, from every kind of input, with the rate changed on the way (44.1 to 48 kHz,
// 96 to 44.1 kHz) and the samples dithered to 16 bits (from a resampler, from 24 bits, from a
// lossy decoder's floating point).
TEST(SegmentedAudio, LosslessOutputsAreTheSameAsOneWorkers) {
    QTemporaryDir dir;
    struct Case {
        const char* input;
        double seconds;
        int profile;
        int parts;  // 1: converted whole, as too short
        int rate = 44100, bits = 16;
        double gainDb = 0;  // a loudness target's gain
    };
    const double odd = 3.3 + 17.0 / 44100;  // no whole number of any encoder's frames
    const Case cases[] = {
        {"in.wav", 3.5, 3000, 2},
        {"in.wav", 3.5, 110, 3},
        {"in.wav", 3.5, 3000, 7},
        {"in.mp3", 3.5, 3000, 3},
        {"in.mp3", 3.5, 110, 7},
        {"in.flac", 3.5, 3000, 3},
        {"in.flac", 3.5, 110, 2},
        {"in.m4a", 3.5, 3000, 3},
        {"in.m4a", 3.5, 110, 7},
        {"in.ogg", 3.5, 3000, 3},
        {"in.ogg", 3.5, 110, 7},
        {"odd.wav", odd, 110, 3},
        {"odd.mp3", odd, 3000, 3},
        {"frame.wav", 1152.0 / 44100, 110, 1},
        {"short.mp3", 0.8, 3000, 1},
        // Long enough that segments start while the timeline is still being read.
        {"long.mp3", 60, 3000, 120},
        {"long.m4a", 60, 3000, 120},
        // 96 kHz, 24 bits: to 44.1 kHz (3002) and 48 kHz (110), 16 bits.
        {"hires.wav", 3.5, 3002, 3, 96000, 24},
        {"hires.wav", 3.5, 110, 7, 96000, 24},
        {"hires.flac", 3.5, 3002, 2, 96000, 24},
        {"hires48.wav", 3.5, 3000, 3, 48000, 24},  // the rate kept, 24 bits to 16
        // With a gain: the same in every part.
        {"in.wav", 3.5, 3000, 3, 44100, 16, -4.37},
        {"hires.wav", 3.5, 110, 3, 96000, 24, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " → " + std::to_string(c.profile) + " in " +
                     std::to_string(c.parts));
        const QString input = dir.filePath(c.input);
        if (!QFile::exists(input)) {
            makeInput(dir.path(), c.input, c.seconds, c.rate, c.bits);
        }
        const QString base = dir.filePath(
            QString("%1-%2-%3-%4").arg(c.input).arg(c.profile).arg(c.parts).arg(c.gainDb));
        // Parts of a little less than the file's share, so that it makes exactly that many.
        const double part = c.parts > 1 ? (c.seconds - 0.1) / c.parts : 1.0;
        const Outcome whole = convert(input, c.profile, base + "/1", 1, part, c.gainDb);
        const Outcome split = convert(input, c.profile, base + "/n", 4, part, c.gainDb);
        ASSERT_TRUE(whole.end.Finished) << whole.end.ExceptionMsg;
        ASSERT_TRUE(split.end.Finished) << split.end.ExceptionMsg;
        EXPECT_FALSE(split.end.Incomplete) << split.end.ExceptionMsg;
        EXPECT_EQ(whole.segments, 0);
        EXPECT_EQ(split.segments, c.parts > 1 ? c.parts : 0) << split.why;
        EXPECT_FALSE(split.wholeAgain);
        const std::string samples = decodedBytes(whole.file);
        EXPECT_GT(samples.size(), 1000u);
        EXPECT_TRUE(decodedBytes(split.file) == samples);
        EXPECT_TRUE(fileBytes(split.file) == fileBytes(whole.file));
        ASSERT_FALSE(split.progress.empty());
        EXPECT_EQ(split.progress.back().CurrentSize,
                  QFile(QString::fromStdString(split.file)).size());
        for (size_t i = 1; i < split.progress.size(); ++i) {
            EXPECT_GE(split.progress[i].CurrentDuration, split.progress[i - 1].CurrentDuration);
        }
    }
}

// Lossy outputs decode to as many samples as one worker's, and where the parts join the sound
// differs from one worker's no more than anywhere else: the loudest 50 ms window of the
// difference around a join is at most the loudest elsewhere.
TEST(SegmentedAudio, LossyOutputsHaveTheLengthAndNoSeam) {
    QTemporaryDir dir;
    const QString input = makeInput(dir.path(), "in.wav", 8.0);
    // A whole number of every encoder's frames and of the resampler's steps: the joins are
    // where they are asked for.
    const int parts = 4;
    const double part = 92160.0 / 48000;
    for (const int profile : {2900, 103, 104, 107, 109, 2800}) {
        SCOPED_TRACE(profile);
        const QString base = dir.filePath(QString::number(profile));
        const Outcome whole = convert(input, profile, base + "/1", 1, part);
        const Outcome split = convert(input, profile, base + "/n", 2, part);
        ASSERT_TRUE(whole.end.Finished) << whole.end.ExceptionMsg;
        ASSERT_TRUE(split.end.Finished) << split.end.ExceptionMsg;
        EXPECT_EQ(split.segments, parts) << split.why;
        EXPECT_FALSE(split.wholeAgain);
        const std::vector<float> one = decodedSound(whole.file);
        const std::vector<float> many = decodedSound(split.file);
        ASSERT_GT(one.size(), 48000u);
        EXPECT_EQ(many.size(), one.size());
        const size_t window = 48000 / 20, count = std::min(one.size(), many.size());
        double seam = 0, elsewhere = 0;
        for (size_t at = 0; at + window <= count; at += window / 2) {
            double energy = 0;
            for (size_t i = at; i < at + window; ++i) {
                energy += double(many[i] - one[i]) * double(many[i] - one[i]);
            }
            const double loudness = std::sqrt(energy / double(window));
            bool nearJoin = false;
            for (int k = 1; k < parts; ++k) {
                const double join = k * part * 48000;
                nearJoin |= std::abs(double(at + window / 2) - join) < 0.05 * 48000;
            }
            (nearJoin ? seam : elsewhere) = std::max(nearJoin ? seam : elsewhere, loudness);
        }
        std::cout << "profile " << profile << ": loudest difference at a join " << seam
                  << ", elsewhere " << elsewhere << "\n";
        EXPECT_LE(seam, elsewhere * 1.0 + 1e-6);
    }
}

// Stopped in the middle, a split conversion leaves nothing in the folder; paused and resumed,
// it ends as it would have.
TEST(SegmentedAudio, StopAndPauseInTheMiddle) {
    QTemporaryDir dir;
    const QString input = makeInput(dir.path(), "in.wav", 60.0);
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stop" : "pause");
        const QString folder = dir.filePath(stop ? "stop" : "pause");
        QDir().mkpath(folder);
        SplitLog log;
        media::Converter converter;
        converter.setSegmentSeconds(2.0);
        test::ConverterRun run(converter);
        ASSERT_EQ(converter.AddTask(input.toStdString()), 0);
        ASSERT_TRUE(converter.SetOutputFile(0, (folder + "/out.mp3").toStdString(),
                                            conversion::TaskOptions(conversion::MakeJobRecord(
                                                *conversion::DefaultChoiceForCode(2900)))));
        ASSERT_TRUE(converter.Start(2));
        ASSERT_TRUE(run.waitForProgress(0, 2));
        converter.Pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (stop) {
            converter.Stop(true);
        } else {
            converter.Resume();
        }
        ASSERT_TRUE(run.waitForEnd());
        converter.Stop(true);
        EXPECT_GT(log.segments(), 1);
        const media::TTerminateInfo end = run.ends()[0];
        const QStringList left =
            QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        if (stop) {
            EXPECT_FALSE(end.Finished);
            EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
        } else {
            EXPECT_TRUE(end.Finished) << end.ExceptionMsg;
            EXPECT_EQ(left, QStringList{"out.mp3"});
        }
    }
}

// An MP3 damaged in the middle: the parts find gaps where the decoder skips frames, and the task
// is converted whole instead, ending exactly as one worker's conversion of it does.
TEST(SegmentedAudio, APartThatCannotJoinLeavesTheTaskToAWholeConversion) {
    QTemporaryDir dir;
    const QString input = makeInput(dir.path(), "damaged.mp3", 3.5);
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(file.size() / 2);
    file.write(QByteArray(3000, '\x55'));
    file.close();
    const Outcome whole = convert(input, 3000, dir.filePath("1"), 1, 0.5);
    const Outcome split = convert(input, 3000, dir.filePath("n"), 4, 0.5);
    EXPECT_GT(split.segments, 1) << split.why;
    EXPECT_TRUE(split.wholeAgain);
    ASSERT_TRUE(whole.end.Finished) << whole.end.ExceptionMsg;
    ASSERT_TRUE(split.end.Finished) << split.end.ExceptionMsg;
    EXPECT_EQ(split.end.Incomplete, whole.end.Incomplete);
    EXPECT_EQ(split.end.ExceptionMsg, whole.end.ExceptionMsg);
    EXPECT_TRUE(fileBytes(split.file) == fileBytes(whole.file));
    EXPECT_EQ(QDir(dir.filePath("n")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
