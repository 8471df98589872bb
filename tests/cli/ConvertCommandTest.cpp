#include "support/CliRun.h"
#include "support/FileBytes.h"
#include "support/MediaFiles.h"
#include "support/MediaMaker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

using talwyn::test::MediaFiles;

using talwyn::test::Outcome;
using talwyn::test::runCli;
using talwyn::test::startCli;

TEST(ConvertCommand, ExitStatusTellsWhetherEveryFileConverted) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("not music.mp3"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just words, no sound\n");
    file.close();
    const QString out = dir.filePath(QStringLiteral("out"));

    const Outcome mixed = runCli({"convert", "--profile", "2900", "-o", out, media.tone, junk});
    EXPECT_EQ(mixed.status, 1) << mixed.output.toStdString();
    EXPECT_TRUE(mixed.output.contains(QStringLiteral("not music.mp3")))
        << mixed.output.toStdString();
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/tone.mp3")));

    const Outcome good = runCli({"convert", "--profile", "2900", "--preset", "sample_rate=22050",
                                 "--jobs", "2", "-o", out, media.tone, media.clip});
    EXPECT_EQ(good.status, 0) << good.output.toStdString();
    EXPECT_FALSE(good.output.contains(QStringLiteral("注意"))) << good.output.toStdString();

    // An entry the format cannot use as it stands is said before the start, with its stand-in.
    const Outcome mpeg1 = runCli(
        {"convert", "--profile", "6", "--preset", "frame_rate=15.00", "-o", out, media.shortClip});
    EXPECT_EQ(mpeg1.status, 0) << mpeg1.output.toStdString();
    EXPECT_TRUE(mpeg1.output.contains(QStringLiteral("注意  \"15.00\" 无法照用，实际使用 23.976")))
        << mpeg1.output.toStdString();
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/tone_1.mp3")));  // tone.mp3 was there
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/clip.mp3")));

    const struct {
        QStringList arguments;
        const char* says;
    } refused[] = {
        {{"convert", "--profile", "9999", "-o", out, media.tone}, "未知的格式代码 \"9999\""},
        {{"convert", "--profile", "2900", "--preset", "sample_rate=12345", "-o", out, media.tone},
         "格式 2900 的 sample_rate 没有 \"12345\" 这一项; 可选: \"11025\""},
        {{"convert", "--profile", "2900", "--preset", "colour=red", "-o", out, media.tone},
         "未知的预置项 \"colour\""},
        {{"convert", "--profile", "2900", media.tone}, "缺少 -o DIR"},
        {{"convert", "--profile", "2900", "--jobs", "0", "-o", out, media.tone},
         "--jobs 需要 1 到 64 之间的数"},
        {{"convert", "--profile", "2900", "--shard", "4/4", "-o", out, media.tone},
         "--shard 需要 K/N"},
        {{"convert", "--profile", "2900", "--root", "/", "-o", out, media.tone},
         "--root 只能与 --keep-structure 同用"},
        {{"convert", "-o", out, media.tone}, "缺少 --profile"},
        {{"convert", "--profile", "2900", "-o", out}, "没有输入文件"},
        {{"convert", "--bogus", "--profile", "2900", "-o", out, media.tone}, "未知选项 'bogus'"},
        {{"convert", "--profile", "abc", "-o", out, media.tone}, "未知的格式代码 \"abc\""},
        {{"convert", "--profile", "2900", "--preset", "sample_rate", "-o", out, media.tone},
         "--preset 需要 NAME=TEXT"},
    };
    for (const auto& r : refused) {
        const Outcome outcome = runCli(r.arguments);
        EXPECT_EQ(outcome.status, 2) << r.arguments.join(' ').toStdString();
        EXPECT_TRUE(outcome.output.contains(QString::fromUtf8(r.says)))
            << outcome.output.toStdString();
        // One line, in the tool's language, saying where the usage is: the whole usage would
        // bury the line that matters.
        EXPECT_EQ(outcome.output.count(QLatin1Char('\n')), 1) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.endsWith(QStringLiteral("talwynwav-cli convert --help)\n")))
            << outcome.output.toStdString();
        EXPECT_FALSE(outcome.output.contains(QStringLiteral("用法: talwynwav-cli convert")))
            << outcome.output.toStdString();
    }
}

// A pipe among the files is skipped with a word, never opened; the others convert.
TEST(ConvertCommand, SpecialFilesAreSkipped) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const Outcome outcome =
        runCli({"convert", "--profile", "2900", "-o", dir.filePath("out"), pipe, media.tone});
    EXPECT_EQ(outcome.status, 1) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains(QStringLiteral("不是普通文件")))
        << outcome.output.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("out/tone.mp3")));
}

TEST(ConvertCommand, InputsAreNeverOverwritten) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("song.wav"));
    ASSERT_TRUE(QFile::copy(media.tone, input));
    const qint64 size = QFileInfo(input).size();
    const Outcome outcome =
        runCli({"convert", "--profile", "3000", "--overwrite", "-o", dir.path(), input});
    EXPECT_EQ(outcome.status, 0) << outcome.output.toStdString();
    EXPECT_EQ(QFileInfo(input).size(), size);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("song_1.wav"))));

    // The same folder by another road (a link) is the same folder.
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("alias"))));
    const Outcome linked = runCli({"convert", "--profile", "3000", "--overwrite", "-o",
                                   dir.filePath(QStringLiteral("alias")), input});
    EXPECT_EQ(linked.status, 0) << linked.output.toStdString();
    EXPECT_EQ(QFileInfo(input).size(), size);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("song_2.wav"))));
}

// Names are files, whatever they look like: "--" ends the options, and a link at the output name
// that leads nowhere is not replaced.
TEST(ConvertCommand, NamesAreFilesAndLinksAreKept) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    const QString dashed = dir.filePath(QStringLiteral("-song.wav"));
    ASSERT_TRUE(QFile::copy(media.tone, dashed));
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("nowhere")), out + QStringLiteral("/-song.mp3")));
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const Outcome outcome =
        runCli({"convert", "--profile", "2900", "-o", out, "--", QStringLiteral("-song.wav")});
    QDir::setCurrent(before);
    EXPECT_EQ(outcome.status, 0) << outcome.output.toStdString();
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/-song.mp3")).isSymLink());
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/-song_1.mp3")));
}

TEST(ConvertCommand, TerminationLeavesNoFiles) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    // Caught while the hidden file is being written; then the tool is asked to end.
    const std::unique_ptr<QProcess> process = talwyn::test::startLongConversion(dir.path());
    ASSERT_TRUE(process);
    ::kill(pid_t(process->processId()), SIGTERM);
    ASSERT_TRUE(process->waitForFinished(30000));
    EXPECT_EQ(process->exitCode(), 143);
    EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A stop (Ctrl-C, SIGTERM) is told as a stop, not as a failure: the file's line says "已停止"
// and its report record "stopped"; the file converted before it stays converted, the file after
// it is never started, and nothing half-written is left. The stop lands in the middle of the
// second file: the tool holds that task at its first packet through the engine's stage hook and
// says so on a FIFO, so no timing decides where the stop falls.
TEST(ConvertCommand, AStopIsToldAsAStop) {
    const MediaFiles& media = MediaFiles::get();
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        QTemporaryDir dir;
        const QString held = dir.filePath(QStringLiteral("held"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(held).constData(), 0600), 0);
        const QString out = dir.filePath(QStringLiteral("out"));
        const QString report = dir.filePath(QStringLiteral("report.jsonl"));
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TALWYN_TEST_HOLD_AT"), QStringLiteral("1:") + held);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TALWYN_CLI_PATH),
                      {"convert", "--profile", "2900", "--jobs", "1", "--report", report, "-o", out,
                       media.tone, media.longTone, media.clip});
        ASSERT_TRUE(process.waitForStarted());
        // Opened without waiting for the writer; the line comes when the task is held. The
        // two minutes are a time-out for a tool that never gets there, not a timing.
        const int fifo = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fifo, 0);
        pollfd ready{fifo, POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 120000), 1) << process.readAll().toStdString();
        char line[8] = {};
        EXPECT_EQ(::read(fifo, line, sizeof line - 1), 5);
        ::close(fifo);
        EXPECT_STREQ(line, "held\n");
        ::kill(pid_t(process.processId()), c.signal);
        ASSERT_TRUE(process.waitForFinished(120000));
        const QString said = QString::fromUtf8(process.readAll());
        EXPECT_EQ(process.exitCode(), c.status) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("完成  ") + media.tone)) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("已停止  ") + media.longTone))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("失败"))) << said.toStdString();

        std::map<QString, QJsonObject> records;
        for (const QByteArray& text : talwyn::test::readBytes(report).split('\n')) {
            if (!text.isEmpty()) {
                const QJsonObject record = QJsonDocument::fromJson(text).object();
                records[record.value("input").toString()] = record;
            }
        }
        EXPECT_EQ(records.size(), 2u);
        EXPECT_EQ(records[media.tone].value("status").toString(), "converted");
        EXPECT_EQ(records[media.longTone].value("status").toString(), "stopped");
        EXPECT_EQ(records[media.longTone].value("error").toString(), QStringLiteral("已停止"));
        EXPECT_TRUE(records[media.longTone].value("output").isNull());
        EXPECT_FALSE(records.count(media.clip));
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"tone.mp3"});
    }
}

// The tool's own options before the command; a command's options, even one spelt like the tool's,
// belong to the command.
TEST(ConvertCommand, ToolOptionsAndCommandsAreToldApart) {
    const struct {
        QStringList arguments;
        int status;
        const char* shows;
    } cases[] = {
        {{}, 0, "用法: talwynwav-cli 命令"},
        {{"--help"}, 0, "用法: talwynwav-cli 命令"},
        {{"-h"}, 0, "命令:"},
        {{"--version"}, 0, "talwynwav-cli 1."},
        {{"-v"}, 0, "talwynwav-cli 1."},
        {{"--frobnicate"}, 2, "未知选项 'frobnicate'"},
        {{"frobnicate"}, 2, "未知命令 \"frobnicate\""},
        {{"profiles", "--json"}, 0, "\"categories\""},
        {{"profiles", "--version"}, 2, "profiles 只接受 --json"},
        {{"probe"}, 2, "probe 至少需要一个文件"},
        // A file named like an option, after "--", is a file.
        {{"probe", "--", "--help"}, 1, "--help"},
        {{"probe", "--version", "a.wav"}, 2, "未知选项 'version'"},
        {{"convert", "-v", "-o", "/tmp"}, 2, "未知选项 'v'"},
        {{"convert", "-o", "/tmp", "--profile"}, 2, "选项 '--profile' 缺少值"},
        {{"convert", "--overwrite=yes", "-o", "/tmp", "a.wav"}, 2, "选项 '--overwrite' 不接受值"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runCli(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(outcome.output.contains(QString::fromUtf8(c.shows)))
            << c.arguments.join(' ').toStdString() << "\n"
            << outcome.output.toStdString();
    }
}

// The report is how a batch is checked: one that cannot be written fails the run with its name
// and the reason, and the files are converted all the same.
TEST(ConvertCommand, AReportThatCannotBeWrittenFailsTheRun) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString junk = dir.filePath(QStringLiteral("junk.mp3"));
    ASSERT_TRUE(talwyn::test::writeBytes(junk, "no sound\n"));
    const QString full = QStringLiteral("/dev/full");
    const QString written = dir.filePath(QStringLiteral("report.jsonl"));
    const struct {
        QStringList options;
        QString report;
        int status;
        const char* output;  // under out, there after the run
    } cases[] = {
        {{media.tone}, full, 1, "tone.mp3"},
        // Every input refused, and every input there already: the runs that end early.
        {{junk}, full, 1, nullptr},
        {{"--skip-existing", media.tone}, full, 1, "tone.mp3"},
        {{media.clip}, written, 0, "clip.mp3"},
    };
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    for (const auto& c : cases) {
        const Outcome outcome =
            runCli(QStringList{"convert", "--profile", "2900", "--report", c.report, "-o", out} +
                   c.options);
        const std::string shown =
            c.options.join(' ').toStdString() + "\n" + outcome.output.toStdString();
        EXPECT_EQ(outcome.status, c.status) << shown;
        EXPECT_EQ(outcome.output.contains(QStringLiteral("无法写入报告 /dev/full: ") + reason),
                  c.report == full)
            << shown;
        if (c.output) {
            EXPECT_TRUE(QFile::exists(out + '/' + QString::fromUtf8(c.output))) << shown;
        }
    }
    EXPECT_TRUE(talwyn::test::readBytes(written).contains("\"status\":\"converted\""));
}

// A link planted below the output folder is never gone through, so --overwrite cannot reach a
// file outside the tree: that one file fails with the reason and the others convert. The output
// folder itself may be a link.
TEST(ConvertCommand, LinksBelowTheOutputFolderAreNeverEntered) {
    const MediaFiles& media = MediaFiles::get();
    const QByteArray precious = "not to be replaced\n";
    const struct {
        std::vector<const char*> folders;                        // made under the test's folder
        std::vector<std::pair<const char*, const char*>> links;  // link, where it leads
        const char* output;                                      // -o
        int status;
        const char* said;
        const char* victim;  // a file the link leads to, never replaced
        const char* converted;
    } cases[] = {
        {{"out", "elsewhere/Disc 1"},
         {{"out/Album", "../elsewhere"}},
         "out",
         1,
         "输出子文件夹 OUT/Album 是链接，不是真正的文件夹",
         "elsewhere/Disc 1/song.mp3",
         "out/Other/b.mp3"},
        {{"out/Album", "elsewhere"},
         {{"out/Album/Disc 1", "../../elsewhere"}},
         "out",
         1,
         "输出子文件夹 OUT/Album/Disc 1 是链接",
         "elsewhere/song.mp3",
         "out/Other/b.mp3"},
        {{"out"},
         {{"out/Album", "nowhere"}},
         "out",
         1,
         "OUT/Album 是链接",
         nullptr,
         "out/Other/b.mp3"},
        {{"out"}, {{"alias", "out"}}, "alias", 0, "", nullptr, "out/Album/Disc 1/song.mp3"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QDir top(dir.path());
        ASSERT_TRUE(top.mkpath(QStringLiteral("in/Album/Disc 1")));
        ASSERT_TRUE(top.mkpath(QStringLiteral("in/Other")));
        ASSERT_TRUE(
            QFile::copy(media.tone, dir.filePath(QStringLiteral("in/Album/Disc 1/song.wav"))));
        ASSERT_TRUE(QFile::copy(media.tone, dir.filePath(QStringLiteral("in/Other/b.wav"))));
        for (const char* folder : c.folders) {
            ASSERT_TRUE(top.mkpath(QString::fromUtf8(folder)));
        }
        for (const auto& [link, target] : c.links) {
            ASSERT_EQ(::symlink(target, QFile::encodeName(dir.filePath(link)).constData()), 0);
        }
        if (c.victim) {
            ASSERT_TRUE(talwyn::test::writeBytes(dir.filePath(c.victim), precious));
        }
        const QString out = dir.filePath(QString::fromUtf8(c.output));
        const Outcome outcome = runCli({"convert", "--profile", "2900", "--keep-structure",
                                        "--overwrite", "-o", out, dir.filePath("in")});
        const std::string shown = std::string(c.said) + "\n" + outcome.output.toStdString();
        EXPECT_EQ(outcome.status, c.status) << shown;
        EXPECT_TRUE(outcome.output.contains(QString::fromUtf8(c.said).replace("OUT", out)))
            << shown;
        if (c.victim) {
            EXPECT_EQ(talwyn::test::readBytes(dir.filePath(c.victim)), precious) << shown;
        }
        EXPECT_TRUE(QFile::exists(dir.filePath(c.converted))) << shown;
    }
}

// Only a file that is converted takes a name: a refused file of the same stem before it (a
// note, a cue sheet that cannot be read beside its image) leaves the name to the file that is
// converted. (A sheet that can be read makes its image an album: AlbumCommandTest.)
TEST(ConvertCommand, ARefusedFileTakesNoName) {
    const MediaFiles& media = MediaFiles::get();
    const struct {
        const char* refused;
        QByteArray bytes;
    } cases[] = {
        {"a.txt", "just words, no sound\n"},
        {"a.cue", "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:\x01\x02\n"},
        {"a.mp3", ""},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString refused = dir.filePath(QString::fromUtf8(c.refused));
        ASSERT_TRUE(talwyn::test::writeBytes(refused, c.bytes));
        const QString converted = dir.filePath(QStringLiteral("a.wav"));
        ASSERT_TRUE(QFile::copy(media.tone, converted));
        const QString out = dir.filePath(QStringLiteral("out"));
        const Outcome outcome =
            runCli({"convert", "--profile", "3000", "-o", out, refused, converted});
        const std::string shown = std::string(c.refused) + "\n" + outcome.output.toStdString();
        EXPECT_EQ(outcome.status, 1) << shown;
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("a.wav")})
            << shown;
    }
}
