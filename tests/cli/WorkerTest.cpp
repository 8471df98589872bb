#include "cli/ExistingOutput.h"
#include "cli/WorkList.h"
#include "support/CliRun.h"
#include "support/FileBytes.h"
#include "support/MediaMaker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <unistd.h>

#include <set>

using namespace talwyn;

// N workers given the same list convert every file once: each path lies in exactly one shard,
// by a function of its bytes alone (the same values on every machine and in every run).
TEST(Worker, EveryPathIsInExactlyOneShard) {
    std::vector<std::string> paths;
    for (int i = 0; i < 2000; ++i) {
        paths.push_back("/data/calls/" + std::to_string(i % 37) + "/录音 " + std::to_string(i) +
                        ".wav");
    }
    for (const unsigned count : {1u, 2u, 4u, 7u, 16u}) {
        std::vector<int> sizes(count, 0);
        for (const std::string& path : paths) {
            int owners = 0;
            for (unsigned k = 0; k < count; ++k) {
                if (cli::inShard(path, {k, count})) {
                    ++owners;
                    ++sizes[k];
                }
            }
            EXPECT_EQ(owners, 1) << path << " in " << count;
        }
        for (const int size : sizes) {  // spread, not all in one
            EXPECT_GT(size, int(paths.size() / count / 2)) << count;
        }
    }
    // Fixed values: a change of the function would send files to other workers mid-job.
    EXPECT_EQ(cli::pathHash(""), 14695981039346656037ull);
    EXPECT_EQ(cli::pathHash("a"), 12638187200555641996ull);
    EXPECT_EQ(cli::pathHash("/data/x.wav") % 4, cli::pathHash("/data/x.wav") % 4);

    struct Text {
        const char* text;
        bool valid;
    };
    for (const Text& t : {Text{"0/4", true},
                          {"3/4", true},
                          {"4/4", false},
                          {"1/0", false},
                          {"-1/4", false},
                          {"2", false},
                          {"1/4x", false},
                          {"", false}}) {
        EXPECT_EQ(cli::parseShard(t.text).has_value(), t.valid) << t.text;
    }
}

// A list may end lines the Windows way, hold empty lines, or be NUL-separated (names with
// line breaks).
TEST(Worker, ListsKeepEveryNameAsWritten) {
    QTemporaryDir dir;
    const QString lines = dir.filePath("lines.txt");
    test::writeBytes(lines, "a.wav\r\n\nb c.wav\n/x/d.wav");
    std::vector<std::string> paths;
    std::string error;
    ASSERT_TRUE(cli::readPathList(lines.toStdString(), false, paths, error)) << error;
    EXPECT_EQ(paths, (std::vector<std::string>{"a.wav", "b c.wav", "/x/d.wav"}));
    const QString nul = dir.filePath("nul.txt");
    test::writeBytes(nul, QByteArray("one\ntwo.wav\0three.wav\0", 23));
    paths.clear();
    ASSERT_TRUE(cli::readPathList(nul.toStdString(), true, paths, error)) << error;
    EXPECT_EQ(paths, (std::vector<std::string>{"one\ntwo.wav", "three.wav"}));
    EXPECT_FALSE(cli::readPathList(dir.filePath("missing").toStdString(), false, paths, error));
    EXPECT_NE(error.find("missing"), std::string::npos);
}

// A resumed run leaves out what an earlier run completed, and converts again what is missing or
// was cut short (the cut-off file stays; the new output takes the next name).
TEST(Worker, SkipExistingTellsCompleteFromCutShort) {
    QTemporaryDir dir;
    const QString in = dir.filePath("in");
    const QString out = dir.filePath("out");
    QDir().mkpath(in);
    test::MediaSpec spec;
    spec.seconds = 4;
    spec.video = false;
    spec.sampleRate = 22050;
    for (const char* name : {"done", "cut", "missing"}) {
        ASSERT_EQ(test::makeMedia((in + "/" + name + ".wav").toStdString(), spec), "");
    }
    const QStringList list = {in + "/done.wav", in + "/cut.wav", in + "/missing.wav"};
    ASSERT_EQ(test::runCli({"convert", "--profile", "3000", "-o", out, list[0], list[1]}).status,
              0);
    // An output cut off half way (a copy from a dying disk, say): its header still says 4 s.
    QFile cut(out + "/cut.wav");
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    cut.close();
    EXPECT_EQ(
        cli::completeOutputOf((out + "/done.wav").toStdString(), list[0].toStdString(), 4'000'000),
        (out + "/done.wav").toStdString());
    EXPECT_EQ(
        cli::completeOutputOf((out + "/cut.wav").toStdString(), list[1].toStdString(), 4'000'000),
        "");
    EXPECT_EQ(cli::completeOutputOf((out + "/missing.wav").toStdString(), list[2].toStdString(),
                                    4'000'000),
              "");
    EXPECT_NEAR(cli::measuredDuration((out + "/cut.wav").toStdString()) / 1e6, 2.0, 0.1);

    const QByteArray doneBytes = test::readBytes(out + "/done.wav");
    const QString report = dir.filePath("report.jsonl");
    const test::Outcome again =
        test::runCli({"convert", "--profile", "3000", "--skip-existing", "--report", report, "-o",
                      out, list[0], list[1], list[2]});
    EXPECT_EQ(again.status, 0) << again.output.toStdString();
    EXPECT_EQ(test::readBytes(out + "/done.wav"), doneBytes);  // neither converted nor replaced
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
              QStringList({"cut.wav", "cut_1.wav", "done.wav", "missing.wav"}));
    std::map<std::string, std::string> statuses;
    QFile lines(report);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    while (!lines.atEnd()) {
        const QJsonObject entry = QJsonDocument::fromJson(lines.readLine()).object();
        statuses[QFileInfo(entry["input"].toString()).fileName().toStdString()] =
            entry["status"].toString().toStdString();
        EXPECT_NEAR(entry["input_duration"].toDouble(), 4.0, 0.01);
        EXPECT_NEAR(entry["output_duration"].toDouble(), 4.0, 0.05);
    }
    EXPECT_EQ(statuses, (std::map<std::string, std::string>{{"cut.wav", "converted"},
                                                            {"done.wav", "skipped"},
                                                            {"missing.wav", "converted"}}));
    // And once more: the cut-short file's complete twin is found under its next name.
    const test::Outcome third = test::runCli(
        {"convert", "--profile", "3000", "--skip-existing", "-o", out, list[0], list[1], list[2]});
    EXPECT_EQ(third.status, 0);
    EXPECT_EQ(third.output.count("已有"), 3) << third.output.toStdString();
}

// An input is never taken for its own finished output, whatever name leads to it: a rerun into the
// folder that holds it, or an output folder holding a hard link of it, converts it to the next free
// name (and a second rerun finds that one).
TEST(Worker, SkipExistingNeverTakesTheInputForItsOutput) {
    const struct {
        const char* what;
        bool outputIsInputFolder;  // else the output folder holds a hard link of the input
    } cases[] = {{"output folder is the input's", true}, {"hard link in the output folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString in = dir.filePath("in");
        const QString out = c.outputIsInputFolder ? in : dir.filePath("out");
        QDir().mkpath(in);
        QDir().mkpath(out);
        const QString input = in + "/r8k.wav";
        test::MediaSpec spec;
        spec.seconds = 1;
        spec.video = false;
        spec.sampleRate = 8000;
        spec.channels = 1;
        ASSERT_EQ(test::makeMedia(input.toStdString(), spec), "");
        if (!c.outputIsInputFolder) {
            ASSERT_EQ(::link(input.toUtf8().constData(), (out + "/r8k.wav").toUtf8().constData()),
                      0);
        }
        const QByteArray original = test::readBytes(input);
        const QString report = dir.filePath("report.jsonl");
        const QStringList arguments = {"convert",  "--profile", "3000", "--skip-existing",
                                       "--report", report,      "-o",   out,
                                       input};

        const test::Outcome first = test::runCli(arguments);
        EXPECT_EQ(first.status, 0) << first.output.toStdString();
        EXPECT_FALSE(first.output.contains("已有")) << first.output.toStdString();
        EXPECT_TRUE(QFileInfo(out + "/r8k_1.wav").isFile()) << first.output.toStdString();
        EXPECT_EQ(test::readBytes(input), original);

        const test::Outcome again = test::runCli(arguments);
        EXPECT_EQ(again.status, 0) << again.output.toStdString();
        EXPECT_TRUE(again.output.contains("r8k_1.wav")) << again.output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out + "/r8k_2.wav")) << again.output.toStdString();

        QStringList outputs, statuses;
        QFile lines(report);
        ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
        while (!lines.atEnd()) {
            const QJsonObject entry = QJsonDocument::fromJson(lines.readLine()).object();
            outputs << QFileInfo(entry["output"].toString()).fileName();
            statuses << entry["status"].toString();
        }
        EXPECT_EQ(outputs, QStringList({"r8k_1.wav", "r8k_1.wav"}));
        EXPECT_EQ(statuses, QStringList({"converted", "skipped"}));
    }
}

// An input that is itself cut short gives an output whose name says it is incomplete, in the
// folder, on the line and in the report; a rerun with --skip-existing keeps that output (it is
// as whole as the input allows) and still fails, and once the input is whole it is converted
// under the plain name.
TEST(Worker, ACutShortInputIsNamedSoAndNotConvertedAgain) {
    const struct {
        const char* name;
        test::MediaSpec spec;
        const char* profile;
        const char* output;
        const char* marked;
    } cases[] = {
        {"cut.wav",
         [] {
             test::MediaSpec s;
             s.seconds = 4;
             s.video = false;
             return s;
         }(),
         "3000", "cut.wav", "cut (不完整).wav"},
        {"half.mkv",
         [] {
             test::MediaSpec s;
             s.seconds = 4;
             s.width = 176;
             s.height = 144;
             return s;
         }(),
         "2900", "half.mp3", "half (不完整).mp3"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString input = dir.filePath(QString::fromUtf8(c.name));
        const QString out = dir.filePath("out");
        const QString report = dir.filePath("report.jsonl");
        ASSERT_EQ(test::makeMedia(input.toStdString(), c.spec), "");
        const QByteArray whole = test::readBytes(input);
        ASSERT_TRUE(test::writeBytes(input, whole.left(whole.size() / 2)));
        const QString marked = QString::fromUtf8(c.marked);
        const QStringList arguments = {"convert",  "--profile", c.profile, "--skip-existing",
                                       "--report", report,      "-o",      out,
                                       input};

        const test::Outcome first = test::runCli(arguments);
        const std::string shown = std::string(c.name) + "\n" + first.output.toStdString();
        EXPECT_EQ(first.status, 1) << shown;
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{marked}) << shown;
        EXPECT_TRUE(first.output.contains(marked)) << shown;
        const QByteArray firstBytes = test::readBytes(out + '/' + marked);

        const test::Outcome again = test::runCli(arguments);
        const std::string shownAgain = std::string(c.name) + "\n" + again.output.toStdString();
        EXPECT_EQ(again.status, 1) << shownAgain;
        EXPECT_TRUE(again.output.contains("已有")) << shownAgain;
        EXPECT_TRUE(again.output.contains("不完整")) << shownAgain;
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{marked})
            << shownAgain;
        EXPECT_EQ(test::readBytes(out + '/' + marked), firstBytes) << shownAgain;

        ASSERT_TRUE(test::writeBytes(input, whole));
        const test::Outcome mended = test::runCli(arguments);
        EXPECT_EQ(mended.status, 0) << mended.output.toStdString();
        QStringList written = QDir(out).entryList(QDir::Files | QDir::Hidden);
        written.sort();
        QStringList expected = {QString::fromUtf8(c.output), marked};
        expected.sort();
        EXPECT_EQ(written, expected) << mended.output.toStdString();

        // The report names the files really written or kept.
        QStringList outputs, statuses;
        QFile lines(report);
        ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
        while (!lines.atEnd()) {
            const QJsonObject entry = QJsonDocument::fromJson(lines.readLine()).object();
            outputs << QFileInfo(entry["output"].toString()).fileName();
            statuses << entry["status"].toString();
        }
        EXPECT_EQ(outputs, QStringList({marked, marked, QString::fromUtf8(c.output)}));
        EXPECT_EQ(statuses, QStringList({"failed", "skipped", "converted"}));
    }
}
