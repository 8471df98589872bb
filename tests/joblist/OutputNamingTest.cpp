/*
 * Tests of OutputNaming. outputPath puts an input's file name into the output folder with a
 * profile's extension in place of its own. uniquePath finds a free numbered name through the
 * existence check it is handed. isVariant tells whether one name is a numbered name of another.
 */
#include "joblist/OutputNaming.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace Naming = talwyn::joblist::OutputNaming;

TEST(OutputNaming, OutputPathTakesTheProfileExtension) {
    const struct {
        const char* input;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"/in/clip.avi", ".mp3", "/out/clip.mp3"},
        {"/in/a.b.c.wav", ".mp3", "/out/a.b.c.mp3"},
        {"/in/noext", ".wav", "/out/noext.wav"},
        {"/in/dir.d/noext", ".wav", "/out/noext.wav"},  // a dot in a folder is not an extension
        {"/in/.hidden", ".ogg", "/out/.hidden.ogg"},    // a hidden file's name is all stem
        {"/in/歌 曲 (1).flac", ".wav", "/out/歌 曲 (1).wav"},
        {"/in/clip.avi", "", "/out/clip"},
    };
    // The extension is what follows the last dot of the file name alone, so a.b.c.wav keeps the
    // stem a.b.c. An empty extension leaves the bare stem.
    for (const auto& c : cases) {
        EXPECT_EQ(Naming::outputPath(QString::fromUtf8(c.input), QStringLiteral("/out"),
                                     QString::fromUtf8(c.ext)),
                  QString::fromUtf8(c.expected))
            << c.input;
    }
    EXPECT_EQ(Naming::withExtension(QStringLiteral("song.wav"), QStringLiteral(".mp3")),
              QStringLiteral("song.mp3"));
}

TEST(OutputNaming, ExistingFilesGetNumberedNames) {
    QTemporaryDir dir;
    const auto touch = [&](const char* name) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // The check looks at the real temporary folder, so each touch changes what uniquePath sees
    // next.
    const auto exists = [](const QString& path) { return QFileInfo::exists(path); };
    const QString clip = dir.filePath(QStringLiteral("clip.mp3"));

    EXPECT_EQ(Naming::uniquePath(clip, false, exists), clip);
    touch("clip.mp3");
    EXPECT_EQ(Naming::uniquePath(clip, false, exists), dir.filePath(QStringLiteral("clip_1.mp3")));
    // With true, the existing path comes back unchanged instead of a numbered one.
    EXPECT_EQ(Naming::uniquePath(clip, true, exists), clip);
    touch("clip_1.mp3");
    touch("clip_3.mp3");
    // With clip, clip_1 and clip_3 present, the lowest free number, 2, is taken, not one past the
    // highest.
    EXPECT_EQ(Naming::uniquePath(clip, false, exists), dir.filePath(QStringLiteral("clip_2.mp3")));

    touch("bare");
    EXPECT_EQ(Naming::uniquePath(dir.filePath(QStringLiteral("bare")), false, exists),
              dir.filePath(QStringLiteral("bare_1")));
}

TEST(OutputNaming, VariantsAreTheNumberedNamesOfTheSameName) {
    const struct {
        const char* name;
        const char* of;
        bool variant;
    } cases[] = {
        {"x_1.wav", "x.wav", true},     {"x_12.wav", "x.wav", true},
        {"x_1_1.wav", "x_1.wav", true}, {"歌 曲_2.flac", "歌 曲.flac", true},
        {".wav_1", ".wav", true},  // a hidden name is all stem
        {"x.wav", "x.wav", false},      {"x_.wav", "x.wav", false},
        {"x_1.mp3", "x.wav", false},    {"x_1_1.wav", "x.wav", false},
        {"x_1a.wav", "x.wav", false},   {"xy_1.wav", "x.wav", false},
        {"typed.wav", "x.wav", false},  {"x.wav", "x_1.wav", false},
    };
    // A variant is the other name's stem, an underscore, one run of digits and the same extension,
    // so x_1_1.wav is a variant of x_1.wav but not of x.wav.
    for (const auto& c : cases) {
        EXPECT_EQ(Naming::isVariant(QString::fromUtf8(c.name), QString::fromUtf8(c.of)), c.variant)
            << c.name << " of " << c.of;
    }
}
