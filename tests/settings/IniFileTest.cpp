/*
 * Tests the INI reader and writer against files written byte for byte with writeBytes and checked
 * back with readBytes, each in its own QTemporaryDir. value() returns an optional that is empty
 * for missing, empty or sentinel values, while read() returns a fallback. write() must leave every
 * other byte of the file as it was, create missing folders and keep values in memory when the disk
 * refuses them. Several tests open a fresh IniFile on the same path to see what another reader
 * would find on disk.
 */
#include "settings/IniFile.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using talwyn::settings::IniFile;
using talwyn::test::readBytes;
using talwyn::test::writeBytes;

namespace {}  // namespace

TEST(IniFile, ReadsLikeTheWindowsProfileFunctions) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("option.ini"));
    // The byte order mark, the CRLF line ends, a commented-out key and a key repeated in another
    // case check that parsing drops the mark, skips comments and takes the first line that
    // matches.
    writeBytes(path,
               "\xEF\xBB\xBF[Options]\r\n"
               "Thread_Count = 3 \r\n"
               "; After_Done=2\r\n"
               "after_done=1\r\n"
               "After_Done=2\r\n"
               "Quoted=\"  x \"\r\n"
               "Empty=\r\n"
               "Sentinel=Error\r\n"
               "[outpath]\r\n"
               "OutPath=/home/用户/Talwyn视频软件/输出\r\n");
    const IniFile ini(path);
    const struct {
        const char* section;
        const char* key;
        const char* expected;  // nullptr: missing
    } cases[] = {
        {"Options", "Thread_Count", "3"},  // blanks around keys and values go
        {"OPTIONS", "After_Done", "1"},    // names match without case; first line wins
        {"Options", "Quoted", "  x "},     // one pair of quotes is taken off
        {"Options", "Empty", nullptr},     // empty counts as missing
        {"Options", "Sentinel", nullptr},  // so does the sentinel itself
        {"Options", "Absent", nullptr},    //
        {"OutPath", "OutPath", "/home/用户/Talwyn视频软件/输出"},  // UTF-8
        {"Skin", "SetSkin", nullptr},
    };
    for (const auto& c : cases) {
        const auto value = ini.value(QString::fromUtf8(c.section), QString::fromUtf8(c.key));
        if (c.expected) {
            ASSERT_TRUE(value.has_value()) << c.key;
            EXPECT_EQ(*value, QString::fromUtf8(c.expected)) << c.key;
        } else {
            EXPECT_FALSE(value.has_value()) << c.key;
        }
    }
    // read() gives an empty string, not the fallback, for a key that is present but empty; only a
    // section that is absent gives the fallback.
    EXPECT_EQ(ini.read(QStringLiteral("Options"), QStringLiteral("Empty"), QStringLiteral("Error")),
              QString());
    EXPECT_EQ(ini.read(QStringLiteral("Nope"), QStringLiteral("x"), QStringLiteral("Error")),
              QStringLiteral("Error"));
}

TEST(IniFile, WritesKeepEverythingElse) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("option.ini"));
    const QByteArray original =
        "; kept comment\n"
        "[Other]\n"
        "Name=值\n"
        "\n"
        "[Options]\n"
        "Thread_Count=4\n"
        "Show_Preview=1\n"
        "\n"
        "[Tail]\n"
        "A=1\n";
    writeBytes(path, original);
    IniFile ini(path);
    // A key matched without case is rewritten in place under the name the write gave. A new key
    // goes after the section's last key line, before its blank line. A new section goes at the end
    // of the file.
    EXPECT_TRUE(
        ini.write(QStringLiteral("Options"), QStringLiteral("thread_count"), QStringLiteral("0")));
    EXPECT_TRUE(
        ini.write(QStringLiteral("Options"), QStringLiteral("After_Done"), QStringLiteral("2")));
    EXPECT_TRUE(ini.write(QStringLiteral("Skin"), QStringLiteral("SetSkin"), QStringLiteral("5")));
    EXPECT_EQ(readBytes(path), QByteArray("; kept comment\n"
                                          "[Other]\n"
                                          "Name=值\n"
                                          "\n"
                                          "[Options]\n"
                                          "thread_count=0\n"
                                          "Show_Preview=1\n"
                                          "After_Done=2\n"
                                          "\n"
                                          "[Tail]\n"
                                          "A=1\n"
                                          "[Skin]\n"
                                          "SetSkin=5\n"));
}

// A write changes its own key and nothing that another key reads, whatever the file holds.
TEST(IniFile, AWriteChangesNoOtherKey) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* threadCount;  // what Options/Thread_Count reads, before and after
    } cases[] = {
        {"one mark", "\xEF\xBB\xBF[Options]\r\nThread_Count=3\r\n", "3"},
        {"mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF[Options]\r\nThread_Count=3\r\n", "3"},
        {"mark thrice", "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF[Options]\nThread_Count=3\n", "3"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("option.ini"));
        writeBytes(path, c.bytes);
        const auto before =
            IniFile(path).value(QStringLiteral("Options"), QStringLiteral("Thread_Count"));
        // Each step uses a new IniFile, so every read sees the bytes the write left on disk rather
        // than a cached copy.
        EXPECT_TRUE(IniFile(path).write(QStringLiteral("Skin"), QStringLiteral("SetSkin"),
                                        QStringLiteral("5")))
            << c.name;
        const auto after =
            IniFile(path).value(QStringLiteral("Options"), QStringLiteral("Thread_Count"));
        EXPECT_EQ(before.value_or(QStringLiteral("(missing)")), QString::fromUtf8(c.threadCount))
            << c.name;
        EXPECT_EQ(after, before) << c.name;
    }
}

TEST(IniFile, KeepsWindowsLineEndsAndUnreadableBytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("option.ini"));
    // The length 14 is needed because the bytes start with a zero, where the char-pointer
    // constructor would stop: 4 odd bytes, 7 letters, 1 control byte and CRLF.
    const QByteArray garbage("\x00\xff\xfe\x81garbage\x01\r\n", 14);
    writeBytes(path, garbage + "[Options]\r\nA=1\r\n");
    IniFile ini(path);
    EXPECT_TRUE(ini.write(QStringLiteral("Options"), QStringLiteral("B"), QStringLiteral("2")));
    // The new key takes the file's CRLF line end, and the unreadable leading bytes come back
    // unchanged.
    EXPECT_EQ(readBytes(path), garbage + "[Options]\r\nA=1\r\nB=2\r\n");
}

TEST(IniFile, CreatesTheFileAndItsFolder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b/option.ini"));
    IniFile ini(path);
    EXPECT_FALSE(ini.exists());
    EXPECT_TRUE(
        ini.write(QStringLiteral("OutPath"), QStringLiteral("OutPath"), QStringLiteral("/x")));
    EXPECT_TRUE(ini.exists());
    // A file created from nothing uses LF line ends.
    EXPECT_EQ(readBytes(path), QByteArray("[OutPath]\nOutPath=/x\n"));
}

// The file is read once, however large, and again only when it changes on disk.
TEST(IniFile, ReadOnceAndAgainWhenChanged) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("option.ini"));
    QByteArray big = "[Options]\nThread_Count=3\n";
    // Each filler line is about 40 bytes, so 200,000 of them make a file where parsing again on
    // every read would make the loop slow.
    for (int i = 0; i < 200000; ++i) {
        big += "Filler" + QByteArray::number(i) + "=some text that nobody reads\n";
    }
    big += "[Skin]\nSetSkin=4\n";
    writeBytes(path, big);
    IniFile ini(path);
    for (int i = 0; i < 1000; ++i) {  // each read would parse 10 MB again if nothing were kept
        ASSERT_EQ(ini.value(QStringLiteral("Skin"), QStringLiteral("SetSkin")),
                  QStringLiteral("4"));
    }
    // Another writer replaces the content: the reader must notice and parse again, so Options
    // disappears and SetSkin reads 7.
    writeBytes(path, "[Skin]\nSetSkin=7\n");  // changed by someone else, size and all
    EXPECT_EQ(ini.value(QStringLiteral("Skin"), QStringLiteral("SetSkin")), QStringLiteral("7"));
    EXPECT_FALSE(ini.value(QStringLiteral("Options"), QStringLiteral("Thread_Count")));
    EXPECT_TRUE(
        ini.write(QStringLiteral("Options"), QStringLiteral("Thread_Count"), QStringLiteral("2")));
    // The write appends to the file as it now stands on disk, not to the content that was parsed
    // before.
    EXPECT_EQ(readBytes(path), QByteArray("[Skin]\nSetSkin=7\n[Options]\nThread_Count=2\n"));
    // Names are matched without case right after a write, as they are when reading from the file.
    EXPECT_EQ(ini.value(QStringLiteral("options"), QStringLiteral("thread_count")),
              QStringLiteral("2"));
}

TEST(IniFile, UnwritableFileKeepsValuesInMemoryAndLogsOnce) {
    QTemporaryDir dir;
    // A plain file where the folder should be: no one, not even root, can write below it.
    writeBytes(dir.filePath(QStringLiteral("blocked")), "not a folder");
    const QString path = dir.filePath(QStringLiteral("blocked/option.ini"));
    QStringList log, reported;
    // The constructor's second argument receives log lines, and setFailureReporter a separate
    // reason callback; two failed writes must give only one entry in each.
    IniFile ini(path, [&](const QString& line) { log << line; });
    ini.setFailureReporter([&](const QString& reason) { reported << reason; });
    EXPECT_FALSE(ini.write(QStringLiteral("Options"), QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_FALSE(ini.write(QStringLiteral("Options"), QStringLiteral("B"), QStringLiteral("2")));
    EXPECT_FALSE(ini.exists());
    // Values from failed writes are still returned, with names matched without case as on disk.
    EXPECT_EQ(ini.value(QStringLiteral("options"), QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(ini.value(QStringLiteral("Options"), QStringLiteral("B")), QStringLiteral("2"));
    EXPECT_EQ(log.size(), 1);
    EXPECT_EQ(reported.size(), 1);

    // Once the folder can be made, the values kept in memory are written with the next one.
    QFile::remove(dir.filePath(QStringLiteral("blocked")));
    // With the file removed, this write succeeds and also writes A and B, as a fresh IniFile
    // reading B shows.
    EXPECT_TRUE(ini.write(QStringLiteral("Skin"), QStringLiteral("SetSkin"), QStringLiteral("0")));
    EXPECT_EQ(IniFile(path).value(QStringLiteral("Options"), QStringLiteral("B")),
              QStringLiteral("2"));
}
