// A file's loudness, and its parts', measured from the file: its sound decoded from 16-bit
// samples, parts cut to the sample as a task cuts them, and every file that cannot be measured
// told why.

#include "media/loudness/LoudnessAnalysis.h"
#include "support/MediaMaker.h"
#include "support/ToneSignal.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <numbers>

using namespace talwyn;
using media::LoudnessAnalysis;
using media::TInputRange;

namespace {

constexpr int kRate = 48000;
constexpr int64_t kSecond = kRate;

// 10 s at -36 dBFS, 20 s at -23, 10 s at -36; each step starts on a crest of the sine, so that a
// part one sample too long shows in its peak.
test::ToneSpec steps() {
    test::ToneSpec spec;
    spec.phaseDegrees = 90;
    spec.steps = {{-36, 10}, {-23, 20}, {-36, 10}};
    return spec;
}

}  // namespace

// The whole file gates its quiet ends out; each part reads as its own step, and a part one
// sample into the next step has that step's peak: the parts lie exactly where the task's would.
TEST(LoudnessAnalysis, FileAndItsPartsInOneReading) {
    QTemporaryDir dir;
    const QString path = dir.filePath("steps.wav");
    ASSERT_EQ(test::writeToneWav(path, steps()), "");
    const struct {
        const char* name;
        TInputRange range;
        double lufs, samplePeak;
    } rows[] = {
        {"whole", {}, -23, -23},
        {"quiet start", {0, 10 * kSecond, kRate}, -36, -36},
        {"quiet start and one more", {0, 10 * kSecond + 1, kRate}, -36, -23},
        {"loud middle", {10 * kSecond, 30 * kSecond, kRate}, -23, -23},
        {"quiet end", {30 * kSecond, TInputRange::kToEnd, kRate}, -36, -36},
        // The loud step's last sample, 7.5 degrees before a crest.
        {"one before the quiet end",
         {30 * kSecond - 1, TInputRange::kToEnd, kRate},
         -36,
         -23 + 20 * std::log10(std::cos(7.5 * std::numbers::pi / 180))},
    };
    std::vector<TInputRange> ranges;
    for (const auto& row : rows) {
        ranges.push_back(row.range);
    }
    const std::vector<media::LoudnessOutcome> outcomes =
        LoudnessAnalysis::measureParts(path.toStdString(), ranges);
    ASSERT_EQ(outcomes.size(), std::size(rows));
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        ASSERT_TRUE(outcomes[i].figures) << outcomes[i].error;
        ASSERT_TRUE(outcomes[i].figures->integrated);
        EXPECT_NEAR(*outcomes[i].figures->integrated, rows[i].lufs, 0.1);
        EXPECT_NEAR(outcomes[i].figures->samplePeak, rows[i].samplePeak, 0.05);
    }
    // One part alone reads as it does among others.
    const media::LoudnessOutcome alone =
        LoudnessAnalysis::measure(path.toStdString(), rows[3].range);
    ASSERT_TRUE(alone.figures) << alone.error;
    EXPECT_EQ(alone.figures->integrated, outcomes[3].figures->integrated);
}

// What cannot be measured says why, in the user's words: a silent file measures as silence.
TEST(LoudnessAnalysis, EachFailureSaysWhy) {
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    test::ToneSpec spec;
    spec.steps = {{-23, 2}};
    ASSERT_EQ(test::writeToneWav(tone, spec), "");
    const QString silent = dir.filePath("silent.wav");
    spec.steps = {{-999, 2}};
    ASSERT_EQ(test::writeToneWav(silent, spec), "");
    const QString junk = dir.filePath("junk.wav");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    const QString video = dir.filePath("video.avi");
    test::MediaSpec pictures;
    pictures.seconds = 0.4;
    pictures.width = 64;
    pictures.height = 48;
    pictures.audio = false;
    ASSERT_EQ(test::makeMedia(video.toStdString(), pictures), "");
    std::atomic<bool> cancel{true};
    const struct {
        const char* name;
        QString file;
        TInputRange range;
        const std::atomic<bool>* cancel;
        const char* said;  // empty: measured
    } rows[] = {
        {"no such file", dir.filePath("missing.wav"), {}, nullptr, "无法测量响度: "},
        {"not media", junk, {}, nullptr, "无法测量响度: "},
        {"pictures only", video, {}, nullptr, "文件中没有声音"},
        {"another rate", tone, {0, 100, 44100}, nullptr, "44100 Hz"},
        {"backwards", tone, {100, 50, kRate}, nullptr, "起止位置无效"},
        {"after the end", tone, {3 * kSecond, 4 * kSecond, kRate}, nullptr, "文件中没有这一段"},
        {"past the end", tone, {kSecond, 3 * kSecond, kRate}, nullptr, "文件提前结束"},
        {"cancelled", tone, {}, &cancel, "已取消"},
        {"silence", silent, {}, nullptr, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const media::LoudnessOutcome outcome =
            LoudnessAnalysis::measure(row.file.toStdString(), row.range, row.cancel);
        if (*row.said == '\0') {
            ASSERT_TRUE(outcome.figures) << outcome.error;
            EXPECT_FALSE(outcome.figures->integrated);
            EXPECT_EQ(outcome.figures->samplePeak, media::LoudnessFigures::kPeakFloor);
            continue;
        }
        EXPECT_FALSE(outcome.figures);
        EXPECT_EQ(outcome.error.rfind("无法测量响度: ", 0), 0u) << outcome.error;
        EXPECT_NE(outcome.error.find(row.said), std::string::npos) << outcome.error;
    }
}

// A file measured again in the same way is not read again, unless it changed since; another
// layout is another measurement.
TEST(LoudnessAnalysis, AFileIsMeasuredOnceUntilItChanges) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.wav");
    test::ToneSpec spec;
    spec.steps = {{-23, 5}};
    ASSERT_EQ(test::writeToneWav(path, spec), "");
    const std::string file = path.toStdString();
    media::LoudnessReading how;
    how.modes = media::LoudnessMeter::Integrated;
    const media::LoudnessOutcome first = media::LoudnessAnalysis::measure(file, {}, how);
    ASSERT_TRUE(first.figures) << first.error;
    const media::LoudnessOutcome again = media::LoudnessAnalysis::measure(file, {}, how);
    EXPECT_EQ(again.meters.front().get(), first.meters.front().get());

    AVChannelLayout mono{};
    av_channel_layout_default(&mono, 1);
    media::LoudnessReading asMono = how;
    asMono.layout = &mono;
    EXPECT_NE(media::LoudnessAnalysis::measure(file, {}, asMono).meters.front().get(),
              first.meters.front().get());

    // The same name, other sound, another time.
    spec.steps = {{-33, 5}};
    ASSERT_EQ(test::writeToneWav(path, spec), "");
    const timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
    const media::LoudnessOutcome changed = media::LoudnessAnalysis::measure(file, {}, how);
    ASSERT_TRUE(changed.figures) << changed.error;
    EXPECT_NEAR(changed.figures->integrated.value_or(0), -33, 0.1);
}
