// A task may convert a part of its input, cut to the sample, with tags of its own: the parts of
// a file converted one by one join into what one conversion of the whole file gives.

#include "conversion/JobRecipe.h"
#include "conversion/JobRecord.h"
#include "media/Converter.h"
#include "media/input/Probe.h"
#include "support/ConverterRun.h"
#include "support/DecodeFrames.h"
#include "support/MediaMaker.h"
#include "support/NoiseWav.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talwyn;

namespace {

using media::TInputRange;
constexpr int64_t kToEnd = TInputRange::kToEnd;

struct Converted {
    media::TTerminateInfo end;
    std::string samples;  // every decoded sample as bytes
};

std::string decodedBytes(const std::string& path) {
    return test::decodedSampleBytes(path);
}

// Converts each part of the input (a whole range: the whole file) into a folder of its own.
std::vector<Converted> convertParts(const QString& input, int profile,
                                    const std::vector<media::TInputOptions>& parts,
                                    const QString& folder, bool keepSource = false) {
    media::Converter converter;
    test::ConverterRun run(converter);
    auto presets = conversion::DefaultPresetTexts(profile);
    if (keepSource) {
        presets[size_t(joblist::PresetKind::SampleRate)] = QStringLiteral("保持原始音质");
    }
    const media::TOutputOptions record = conversion::TaskOptions(
        conversion::MakeJobRecord(*conversion::ChoiceWithTexts(profile, presets)));
    for (size_t i = 0; i < parts.size(); ++i) {
        const int task = converter.AddTask(input.toStdString(), parts[i]);
        EXPECT_EQ(task, int(i)) << converter.LastErrMsg();
        const QString place = folder + "/" + QString::number(i);
        QDir().mkpath(place);
        EXPECT_TRUE(converter.SetOutputFile(
            task, (place + "/out" + QString::fromStdString(record.FileExt)).toStdString(), record))
            << converter.LastErrMsg();
    }
    EXPECT_TRUE(converter.Start(2));
    EXPECT_TRUE(run.waitForEnd());
    std::vector<Converted> done;
    for (const auto& [task, end] : run.ends()) {
        done.push_back({end, end.Finished ? decodedBytes(end.OutputFile) : std::string()});
    }
    return done;
}

media::TInputOptions part(int64_t first, int64_t end, int rate) {
    media::TInputOptions options;
    options.Range = {first, end, rate};
    return options;
}

}  // namespace

// Cut anywhere (not on a frame of the container or codec), the parts' samples joined are the
// whole conversion's: the same rate and depth (the file's own samples), another rate, dithered
// from 24 bits, from a FLAC file the parts seek into, and from an MP3 file read from its start.
TEST(InputPart, PartsJoinIntoTheWholeConversion) {
    QTemporaryDir dir;
    const int64_t frames = 141157;  // 3.2 s and 37 samples at 44.1 kHz
    ASSERT_EQ(test::writeNoiseWav(dir.filePath("noise.wav"), frames, 44100, 16, 1), "");
    ASSERT_EQ(test::writeNoiseWav(dir.filePath("hires.wav"), frames * 2, 88200, 24, 2), "");
    // Images in other formats, made by the converter itself from the noise, at its rate.
    for (const auto& [profile, name] : {std::pair{110, "noise.flac"}, {2900, "noise.mp3"}}) {
        const auto made = convertParts(dir.filePath("noise.wav"), profile, {{}},
                                       dir.filePath(QString("make-") + name), profile == 110);
        ASSERT_TRUE(made.at(0).end.Finished) << made.at(0).end.ExceptionMsg;
        ASSERT_TRUE(
            QFile::rename(QString::fromStdString(made.at(0).end.OutputFile), dir.filePath(name)));
    }
    struct Case {
        const char* input;
        int profile;
        int rate = 44100;
        bool sameAsInput = false;  // the whole conversion gives the input's own samples
    };
    const Case cases[] = {
        {"noise.wav", 3002, 44100, true},  // WAV 44.1 kHz 16 bits
        {"noise.wav", 3000},               // to 48 kHz
        {"noise.wav", 110},                // FLAC
        {"hires.wav", 3002, 88200},        // 88.2 kHz 24 bits to 44.1 kHz 16 bits
        {"noise.flac", 3002, 44100, true},
        {"noise.flac", 3000},
        {"noise.mp3", 3002, 48000},  // the MP3 made at its profile's 48 kHz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " → " + std::to_string(c.profile));
        const int64_t scale = c.rate / 44100;
        const int64_t a = 37'003 * scale, b = 101'234 * scale;
        const auto converted =
            convertParts(dir.filePath(c.input), c.profile,
                         {{}, part(0, a, c.rate), part(a, b, c.rate), part(b, kToEnd, c.rate)},
                         dir.filePath(QString("%1-%2").arg(c.input).arg(c.profile)));
        ASSERT_EQ(converted.size(), 4u);
        std::string joined;
        for (const Converted& done : converted) {
            ASSERT_TRUE(done.end.Finished) << done.end.ExceptionMsg;
            EXPECT_FALSE(done.end.Incomplete) << done.end.ExceptionMsg;
        }
        for (size_t i = 1; i < converted.size(); ++i) {
            joined += converted[i].samples;
        }
        const std::string& whole = converted[0].samples;
        ASSERT_GT(whole.size(), 100'000u);
        EXPECT_EQ(joined.size(), whole.size());
        EXPECT_TRUE(joined == whole);
        if (c.sameAsInput) {
            EXPECT_TRUE(whole == decodedBytes(dir.filePath("noise.wav").toStdString()));
        }
    }
}

// A part beyond the file's end, partly or wholly, or counted at another rate than the file's,
// is said to be what it is; a part's tags are the output's, not the file's own.
TEST(InputPart, WhatAPartCannotBeIsSaidAndItsTagsAreTheOutputs) {
    QTemporaryDir dir;
    test::MediaSpec spec;
    spec.video = false;
    spec.seconds = 2.0;
    spec.tags = {{"title", "整张专辑"}, {"artist", "某乐队"}};
    const QString input = dir.filePath("image.flac");
    ASSERT_EQ(test::makeMedia(input.toStdString(), spec), "");
    const int64_t frames = 88200;
    media::TInputOptions tagged = part(44100, 66150, 44100);
    tagged.Tags = media::TTagList{{"title", "第二首"}, {"track", "2/3"}, {"album", "专辑"}};
    const auto converted = convertParts(
        input, 3002,
        {tagged, part(frames - 1000, frames + 5000, 44100), part(frames + 10, kToEnd, 44100),
         part(0, 1000, 48000), part(500, 500, 44100)},
        dir.path());
    ASSERT_EQ(converted.size(), 5u);

    ASSERT_TRUE(converted[0].end.Finished) << converted[0].end.ExceptionMsg;
    EXPECT_FALSE(converted[0].end.Incomplete);
    EXPECT_EQ(converted[0].samples.size(), 22050u * 4);
    media::Probe probe;
    ASSERT_TRUE(probe.LoadFile(converted[0].end.OutputFile));
    const auto& tags = probe.FileStreamInfo().Tags;
    const auto tag = [&tags](const std::string& key) {
        for (const auto& [name, value] : tags) {
            if (name == key) {
                return value;
            }
        }
        return std::string("(none)");
    };
    EXPECT_EQ(tag("title"), "第二首");
    EXPECT_EQ(tag("album"), "专辑");
    EXPECT_EQ(tag("artist"), "(none)");  // the image's own tags are not the track's

    // Running past the end: what there is, said to be incomplete.
    EXPECT_TRUE(converted[1].end.Finished);
    EXPECT_TRUE(converted[1].end.Incomplete);
    EXPECT_NE(converted[1].end.ExceptionMsg.find("提前结束"), std::string::npos)
        << converted[1].end.ExceptionMsg;
    EXPECT_EQ(converted[1].samples.size(), 1000u * 4);

    const struct {
        size_t task;
        const char* said;
    } refused[] = {{2, "没有这一段"}, {3, "48000 Hz"}, {4, "起止位置无效"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.task);
        EXPECT_FALSE(converted[r.task].end.Finished);
        EXPECT_NE(converted[r.task].end.ExceptionMsg.find(r.said), std::string::npos)
            << converted[r.task].end.ExceptionMsg;
    }
    // Nothing of the refused parts is left in their folders.
    for (size_t task : {2, 3, 4}) {
        EXPECT_TRUE(QDir(dir.filePath(QString::number(task)))
                        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
    }
}
