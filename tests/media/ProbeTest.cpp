/*
 * Checks what Probe::LoadFile reports for the shared test clip and tone, for files it must refuse,
 * and for sound files whose headers are empty or never filled in. Good files are judged by
 * FileStreamInfo and FileInfoText. Refused ones are judged by LoadFile returning false with a
 * non-empty LastErrMsg. Inputs not taken from MediaFiles are built byte by byte inside a
 * QTemporaryDir, so they vanish with it. For the empty and damaged files, Converter::AddTask must
 * refuse the same path with the very message the probe gave.
 */
#include "media/Converter.h"
#include "media/input/Probe.h"
#include "support/FileBytes.h"
#include "support/HeaderBytes.h"
#include "support/MediaFiles.h"
#include "support/MediaMaker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using talwyn::media::Probe;
using talwyn::test::MediaFiles;

namespace {

// Returns at most `bytes` bytes from the start of the file. It is used to cut good media down to a
// truncated copy, or to lift the frames out of a generated MP3.
QByteArray head(const QString& path, int bytes) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.read(bytes);
}

}  // namespace

TEST(Probe, DescribesGoodFiles) {
    const MediaFiles& media = MediaFiles::get();
    Probe probe;
    ASSERT_TRUE(probe.LoadFile(media.clip.toStdString())) << probe.LastErrMsg();
    const auto& info = probe.FileStreamInfo();
    // Duration counts microseconds, so dividing by 1e6 gives seconds; the clip is expected to last
    // about two seconds, within a tenth.
    EXPECT_NEAR(info.Duration / 1e6, 2.0, 0.1);
    EXPECT_GE(info.BestVideo, 0);
    EXPECT_GE(info.BestAudio, 0);
    EXPECT_EQ(probe.FileSize(), QFileInfo(media.clip).size());
    const std::string text = probe.FileInfoText();
    EXPECT_NE(text.find("320x240"), std::string::npos) << text;
    EXPECT_NE(text.find("44100 Hz"), std::string::npos) << text;

    // The same Probe is loaded again, and the tone must report no video stream (BestVideo of -1)
    // even though the clip loaded before it had one.
    ASSERT_TRUE(probe.LoadFile(media.tone.toStdString())) << probe.LastErrMsg();
    EXPECT_EQ(probe.FileStreamInfo().BestVideo, -1);
    EXPECT_GE(probe.FileStreamInfo().BestAudio, 0);

    // MP3 data in a WAV file whose header says PCM is still found to be MP3, though a WAV
    // file's contents are looked at only briefly.
    QTemporaryDir dir;
    const QString mp3 = dir.filePath(QStringLiteral("song.mp3"));
    talwyn::test::MediaSpec sound;
    sound.video = false;
    sound.seconds = 3;
    ASSERT_EQ(talwyn::test::makeMedia(mp3.toStdString(), sound), "");
    // Reads up to 1 << 24 bytes (16 MiB), enough to take the whole generated MP3 as the data
    // chunk's payload.
    const QByteArray frames = head(mp3, 1 << 24);
    const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    const auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    // A 44-byte WAV header. The RIFF size is 36 plus the data size, followed by a 16-byte fmt
    // chunk declaring format 1 (PCM), 2 channels, 44100 Hz, 44100 × 4 bytes a second and 4-byte
    // frames of 16 bits. Last comes the data chunk, carrying the MP3 frames unchanged.
    const QByteArray wav = "RIFF" + le32(36 + quint32(frames.size())) + "WAVEfmt " + le32(16) +
                           le16(1) + le16(2) + le32(44100) + le32(44100 * 4) + le16(4) + le16(16) +
                           "data" + le32(quint32(frames.size())) + frames;
    const QString mislabelled = dir.filePath(QStringLiteral("mislabelled.wav"));
    QFile out(mislabelled);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(wav);
    out.close();
    // The probe must look past the PCM format tag at the data itself, so the first stream's codec
    // is expected to be mp3.
    ASSERT_TRUE(probe.LoadFile(mislabelled.toStdString())) << probe.LastErrMsg();
    ASSERT_FALSE(probe.FileStreamInfo().Streams.empty());
    EXPECT_EQ(probe.FileStreamInfo().Streams.front().codec, "mp3") << probe.FileInfoText();
}

TEST(Probe, RefusesWhatIsNotAudioOrVideo) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    // 64 KiB of noise from a generator seeded with 7, so every run writes the same bytes and any
    // failure can be repeated.
    QByteArray random(64 * 1024, '\0');
    QRandomGenerator generator(7);
    for (char& byte : random) {
        byte = char(generator.bounded(256));
    }
    const struct {
        const char* name;
        QByteArray content;  // a null array: make a folder of that name
    } cases[] = {
        {"empty.wav", QByteArray("")},
        {"text.mp3", QByteArray("这不是音乐，只是一段文字。\nJust some text.\n").repeated(50)},
        {"readme.txt",
         QByteArray("plain text that a text demuxer would show as a picture\n").repeated(20)},
        {"noise.avi", random},
        {"folder.avi", QByteArray()},
        {"truncated.avi", head(media.clip, 200)},
        {"header-only.wav", head(media.tone, 44)},
        {"歌曲 (副本).mp3", QByteArray("ID3").append(random.left(2000))},
    };
    // Each case is written under its UTF-8 name, including one with CJK characters, spaces and
    // parentheses, so path handling is tested along with content. A null QByteArray, unlike the
    // empty but non-null one for empty.wav, makes a folder instead of a file.
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        if (c.content.isNull()) {
            QDir().mkpath(path);
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        // A fresh Probe for each case, so an error message left by an earlier case cannot satisfy
        // the non-empty check.
        Probe probe;
        EXPECT_FALSE(probe.LoadFile(path.toStdString())) << c.name;
        EXPECT_FALSE(probe.LastErrMsg().empty()) << c.name;
    }
    Probe probe;
    EXPECT_FALSE(probe.LoadFile(dir.filePath(QStringLiteral("missing.mp3")).toStdString()));
}

// A file that holds no samples at all, as a recording stopped at once leaves it, has nothing to
// convert; one whose header promises samples it lacks is damaged.
TEST(Probe, AFileWithNothingInItIsEmptyNotDamaged) {
    using namespace talwyn::test;
    const struct {
        const char* name;
        QByteArray bytes;
        bool empty;
    } cases[] = {
        {"empty.wav", wavFile(1, 2, 16, 0, 0), true},
        {"sox-pipe-empty.wav", soxPipeWav(1, 1, 16, 0), true},
        {"empty.aiff", aiffFile(2, 16, 0, 0, 8), true},
        {"empty.flac", flacWithoutFrames(0), true},
        {"empty.caf", emptyCaf(), true},
        {"declares-a-second.wav", wavFile(1, 2, 16, 0, 44100 * 4), false},
        {"counts-a-second.aiff", aiffFile(2, 16, 0, 44100, 8), false},
        {"counts-a-second.flac", flacWithoutFrames(44100), false},
    };
    // Each case gets its own temporary folder so the file keeps its exact name. The message must
    // hold exactly one of the two phrases: the empty-file phrase when c.empty is set, the damaged
    // phrase otherwise.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string path = dir.filePath(QString::fromUtf8(c.name)).toStdString();
        ASSERT_TRUE(writeBytes(QString::fromStdString(path), c.bytes));
        Probe probe;
        EXPECT_FALSE(probe.LoadFile(path));
        const std::string why = probe.LastErrMsg();
        EXPECT_EQ(why.find("没有可以转换的内容") != std::string::npos, c.empty) << why;
        EXPECT_EQ(why.find("已损坏") != std::string::npos, !c.empty) << why;
        talwyn::media::Converter converter;  // as a batch refuses it
        EXPECT_LT(converter.AddTask(path), 0);
        EXPECT_EQ(converter.LastErrMsg(), why);
    }
}

// Sizes a writer could not go back to fill in (SoX's, writing to a pipe) are placeholders, and so
// is a frame count made from them: the length shown is the sound's bytes.
TEST(Probe, AHeaderWhoseSizesWereNeverFilledInIsTimedByItsBytes) {
    using namespace talwyn::test;
    const struct {
        const char* name;
        QByteArray bytes;
        double seconds;
    } cases[] = {
        {"sox-pipe.wav", soxPipeWav(1, 2, 16, 44100), 1.0},
        {"sox-pipe-alaw.wav", soxPipeWav(6, 1, 8, 44100), 1.0},
        {"sox-pipe.aiff", soxPipeAiff(1, 16, 44100), 1.0},
        {"sox-pipe-24bit.aiff", soxPipeAiff(3, 24, 22050), 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(writeBytes(path, c.bytes));
        Probe probe;
        // The duration must come out within 0.01 s of the expected length, for example 0.5 s for
        // the last case and 1.0 s for the others.
        ASSERT_TRUE(probe.LoadFile(path.toStdString())) << probe.LastErrMsg();
        EXPECT_NEAR(probe.FileStreamInfo().Duration / 1e6, c.seconds, 0.01);
    }
}
