// probe --loudness: each file's loudness, range and peaks, as a line of text or in its JSON
// object, and each track's of an album; a file without sound is told and fails the run.

#include "support/CliRun.h"
#include "support/MediaMaker.h"
#include "support/ToneSignal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talwyn;

// The fixture is three WAV tones, a video with no audio stream and a cue sheet that splits
// steps.wav into two tracks; each row then runs probe on one of them.
TEST(ProbeLoudness, TextJsonAndTracks) {
    QTemporaryDir dir;
    test::ToneSpec spec;
    // Ten seconds at -36 and then ten at -23, so each half of the cue sheet holds one steady
    // level, while the whole file mixes both.
    spec.steps = {{-36, 10}, {-23, 10}};
    ASSERT_EQ(test::writeToneWav(dir.filePath("steps.wav"), spec), "");
    spec.steps = {{-23, 10}};
    ASSERT_EQ(test::writeToneWav(dir.filePath("tone.wav"), spec), "");
    // This level yields a silent file: the tool reports its loudness as 静音 in text and as null in
    // JSON.
    spec.steps = {{-999, 3}};
    ASSERT_EQ(test::writeToneWav(dir.filePath("silent.wav"), spec), "");
    test::MediaSpec pictures;
    pictures.seconds = 0.4;
    pictures.width = 64;
    pictures.height = 48;
    // With no audio stream, probe cannot measure loudness and must exit with status 1.
    pictures.audio = false;
    ASSERT_EQ(test::makeMedia(dir.filePath("video.avi").toStdString(), pictures), "");
    QFile sheet(dir.filePath("album.cue"));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    // Cue times are minutes:seconds:frames, so track 02 starts at 10 s, where steps.wav changes
    // from -36 to -23.
    sheet.write(
        "FILE \"steps.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    INDEX 01 00:10:00\n");
    sheet.close();

    // Text: the line the figures make, or what stands instead.
    const struct {
        const char* name;
        QStringList arguments;
        int status;
        const char* said;
    } texts[] = {
        {"tone",
         {"probe", "--loudness", "tone.wav"},
         0,
         "响度: -23.0 LUFS, 响度范围 0.0 LU, 真峰值 -23.0 dBTP, 采样峰值 -23.0 dBFS\n"},
        {"silence", {"probe", "--loudness", "silent.wav"}, 0, "响度: 静音\n"},
        {"no sound", {"probe", "--loudness", "video.avi"}, 1, "无法测量响度: 文件中没有声音\n"},
        {"each track", {"probe", "--loudness", "album.cue"}, 0, "    响度: -36.0 LUFS"},
    };
    for (const auto& row : texts) {
        SCOPED_TRACE(row.name);
        QStringList arguments = row.arguments;
        // Each row gives only a bare file name as its last argument, and it is resolved here
        // against the temporary folder.
        arguments.last() = dir.filePath(arguments.last());
        const test::Outcome run = test::runCli(arguments);
        EXPECT_EQ(run.status, row.status) << run.output.toStdString();
        // This is a substring match, so the "each track" row checks only the first track's
        // indented line, not the whole output.
        EXPECT_TRUE(run.output.contains(QString::fromUtf8(row.said))) << run.output.toStdString();
    }

    // JSON: the figures under "loudness", of the file and of each track.
    const auto figure = [](const QJsonObject& object, const char* key) {
        return object.value("loudness").toObject().value(QLatin1String(key));
    };
    const test::Outcome tone =
        test::runCli({"probe", "--json", "--loudness", dir.filePath("tone.wav")});
    ASSERT_EQ(tone.status, 0) << tone.output.toStdString();
    const QJsonObject toneObject = QJsonDocument::fromJson(tone.output.toUtf8()).object();
    EXPECT_NEAR(figure(toneObject, "integrated").toDouble(99), -23.0, 0.1);
    EXPECT_NEAR(figure(toneObject, "range").toDouble(99), 0.0, 0.1);
    EXPECT_NEAR(figure(toneObject, "true_peak").toDouble(99), -23.0, 0.1);
    EXPECT_NEAR(figure(toneObject, "sample_peak").toDouble(99), -23.0, 0.05);

    const test::Outcome silent =
        test::runCli({"probe", "--json", "--loudness", dir.filePath("silent.wav")});
    const QJsonObject silentObject = QJsonDocument::fromJson(silent.output.toUtf8()).object();
    // Silence has no integrated loudness, so the value is null, but its sample peak is still
    // reported as a number.
    EXPECT_TRUE(figure(silentObject, "integrated").isNull()) << silent.output.toStdString();
    EXPECT_TRUE(figure(silentObject, "sample_peak").isDouble()) << silent.output.toStdString();

    const test::Outcome video =
        test::runCli({"probe", "--json", "--loudness", dir.filePath("video.avi")});
    // Even with --json the run fails with status 1, and the reason is given as a string under
    // loudness.error.
    EXPECT_EQ(video.status, 1);
    const QJsonObject videoObject = QJsonDocument::fromJson(video.output.toUtf8()).object();
    EXPECT_TRUE(figure(videoObject, "error").toString().contains(QString::fromUtf8("没有声音")))
        << video.output.toStdString();

    const test::Outcome album =
        test::runCli({"probe", "--json", "--loudness", dir.filePath("album.cue")});
    ASSERT_EQ(album.status, 0) << album.output.toStdString();
    const QJsonArray tracks =
        QJsonDocument::fromJson(album.output.toUtf8()).object()["tracks"].toArray();
    // One object for each cue track, in sheet order: -36 first, then -23.
    ASSERT_EQ(tracks.size(), 2) << album.output.toStdString();
    EXPECT_NEAR(figure(tracks[0].toObject(), "integrated").toDouble(99), -36.0, 0.1);
    EXPECT_NEAR(figure(tracks[1].toObject(), "integrated").toDouble(99), -23.0, 0.1);

    // Not asked for, not measured.
    const test::Outcome plain = test::runCli({"probe", "--json", dir.filePath("tone.wav")});
    // Without --loudness the object has no "loudness" key at all, not even a null one.
    EXPECT_FALSE(QJsonDocument::fromJson(plain.output.toUtf8()).object().contains("loudness"));
}
