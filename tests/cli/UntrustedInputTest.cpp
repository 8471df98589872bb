#include "cli/ShownText.h"
#include "media/input/Probe.h"
#include "support/CliRun.h"
#include "support/FileBytes.h"
#include "support/MediaFiles.h"
#include "support/MediaMaker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

using namespace talwyn;
using test::MediaFiles;
using test::Outcome;
using test::runCli;

namespace {

// A pipe that tells whether anybody opened it for reading: a writer waits on it, and is let go
// only by a reader.
class Trap {
  public:
    explicit Trap(const QString& path) : path_(QFile::encodeName(path).toStdString()) {
        ::mkfifo(path_.c_str(), 0644);
        writer_ = std::thread([this] {
            const int fd = ::open(path_.c_str(), O_WRONLY);
            if (!closing_) {
                opened_ = true;
            }
            if (fd >= 0) {
                ::close(fd);
            }
        });
    }
    ~Trap() {
        closing_ = true;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer go
        writer_.join();
        if (fd >= 0) {
            ::close(fd);
        }
    }
    bool opened() const { return opened_; }

  private:
    std::string path_;
    std::atomic<bool> opened_{false}, closing_{false};
    std::thread writer_;
};

// Video packets in a file, as its demuxer gives them.
int videoPackets(const QString& path) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        return -1;
    }
    avformat_find_stream_info(context, nullptr);
    const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int count = 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        count += packet->stream_index == video ? 1 : 0;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return count;
}

// The AVI with every picture's data wiped out and its sound left alone.
QByteArray withoutPictures(QByteArray avi) {
    const qsizetype movi = avi.indexOf("movi");
    const qsizetype index = avi.indexOf("idx1", movi);
    for (qsizetype at = avi.indexOf("00dc", movi); at >= 0 && at < index;
         at = avi.indexOf("00dc", at + 8)) {
        const quint32 size = quint32(uchar(avi[at + 4])) | quint32(uchar(avi[at + 5])) << 8 |
                             quint32(uchar(avi[at + 6])) << 16 | quint32(uchar(avi[at + 7])) << 24;
        for (qsizetype i = at + 8; i < at + 8 + qsizetype(size) && i < index; ++i) {
            avi[i] = '\0';
        }
    }
    return avi;
}

struct RawOutcome {
    int status;
    QByteArray output;  // standard output and error, merged, as bytes
};

// Runs the tool with arguments that need not be UTF-8, and takes what it prints byte for byte.
RawOutcome runRaw(const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(TALWYN_CLI_PATH)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    int ends[2];
    if (::pipe(ends) != 0) {
        return {-1, {}};
    }
    const pid_t child = fork();
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        ::execv(TALWYN_CLI_PATH, argv.data());
        _exit(127);
    }
    ::close(ends[1]);
    QByteArray output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, got);
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A copy of a file under a name Qt may not be able to spell.
bool copyTo(const QString& from, const std::string& to) {
    const QByteArray bytes = test::readBytes(from);
    std::ofstream file(to, std::ios::binary);
    file.write(bytes.constData(), bytes.size());
    return !bytes.isEmpty() && bool(file);
}

}  // namespace

// A file the user adds is read as that file only: a playlist or reference list inside it opens
// nothing else, whatever its name says.
TEST(UntrustedInput, PlaylistsAndReferencesOpenNothingElse) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("x");
    const QString trapPath = dir.filePath("x/trap.wav");
    Trap trap(trapPath);
    const struct {
        const char* name;
        QByteArray text;
    } files[] = {
        {"song.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + trapPath.toUtf8() +
                         "\n#EXT-X-ENDLIST\n"},
        {"song.m3u8",
         "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nx/trap.wav\n"
         "#EXT-X-ENDLIST\n"},
        {"up.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n../" +
                        QFileInfo(dir.path()).fileName().toUtf8() +
                        "/x/trap.wav\n#EXT-X-ENDLIST\n"},
        {"url.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile://" + trapPath.toUtf8() +
                         "\n#EXT-X-ENDLIST\n"},
        {"list.mp3", "ffconcat version 1.0\nfile x/trap.wav\n"},
    };
    for (const auto& file : files) {
        test::writeBytes(dir.filePath(file.name), file.text);
        const QString path = dir.filePath(file.name);
        const Outcome probe = runCli({"probe", path});
        EXPECT_EQ(probe.status, 1) << file.name << probe.output.toStdString();
        const Outcome convert =
            runCli({"convert", "--profile", "3000", "-o", dir.filePath("out"), path});
        EXPECT_EQ(convert.status, 1) << file.name << convert.output.toStdString();
        EXPECT_FALSE(trap.opened()) << file.name;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("out/list.wav")));
}

// Names are paths, never URLs: "concat:…" or "file:…" name files like any other.
TEST(UntrustedInput, NamesArePaths) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    QFile::copy(media.tone, dir.filePath("a.wav"));                   // 2 s
    QFile::copy(media.longTone, dir.filePath("concat:a.wav|a.wav"));  // 30 s
    QFile::copy(media.longTone, dir.filePath("file:a.wav"));
    QDir::setCurrent(dir.path());
    for (const char* name : {"concat:a.wav|a.wav", "file:a.wav"}) {
        const Outcome probe = runCli({"probe", QString::fromUtf8(name)});
        EXPECT_EQ(probe.status, 0) << name;
        EXPECT_TRUE(probe.output.contains(QStringLiteral("00:00:30")))
            << probe.output.toStdString();
    }
    QDir::setCurrent(QDir::tempPath());
}

// Damaged and unusual media: every frame arrives, joined streams convert, a file cut short says
// so, an empty result is never a success.
TEST(UntrustedInput, DamagedMediaIsConvertedAsFarAsItGoesAndSaysSo) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    const QString out = dir.filePath("out");

    // One frame, and three.
    for (const int frames : {1, 3}) {
        test::MediaSpec spec;
        spec.seconds = frames / 25.0;
        spec.width = 176;
        spec.height = 144;
        const QString input = dir.filePath(QStringLiteral("frames%1.avi").arg(frames));
        ASSERT_EQ(test::makeMedia(input.toStdString(), spec), "");
        const Outcome outcome = runCli({"convert", "--profile", "0", "-o", out, input});
        EXPECT_EQ(outcome.status, 0) << outcome.output.toStdString();
        EXPECT_EQ(videoPackets(out + QStringLiteral("/frames%1.avi").arg(frames)), frames);
    }

    // Two program streams joined end to end: time goes back in the middle.
    const Outcome mpeg = runCli({"convert", "--profile", "6", "-o", dir.path(), media.clip});
    ASSERT_EQ(mpeg.status, 0) << mpeg.output.toStdString();
    const QByteArray part = test::readBytes(dir.filePath("clip.mpg"));
    test::writeBytes(dir.filePath("joined.mpg"), part + part);
    const Outcome joined =
        runCli({"convert", "--profile", "0", "-o", out, dir.filePath("joined.mpg")});
    EXPECT_EQ(joined.status, 0) << joined.output.toStdString();
    media::Probe probe;
    ASSERT_TRUE(probe.LoadFile((out + "/joined.avi").toStdString())) << probe.LastErrMsg();
    EXPECT_NEAR(probe.FileStreamInfo().Duration / 1e6, 4.0, 0.5);

    // A packet the decoder refuses for another reason than bad data (half a sample at the end:
    // "invalid argument") is skipped and counted, not the end of the file; the file was cut
    // inside a sample, short of what its header declares, so it is said to be incomplete.
    const QByteArray tone = test::readBytes(media.tone);
    test::writeBytes(dir.filePath("odd.wav"), tone.left(tone.size() - 1));
    const Outcome odd =
        runCli({"convert", "--profile", "2900", "-o", out, dir.filePath("odd.wav")});
    EXPECT_EQ(odd.status, 1) << odd.output.toStdString();
    EXPECT_TRUE(odd.output.contains(QStringLiteral("不完整"))) << odd.output.toStdString();
    EXPECT_TRUE(QFile::exists(out + "/odd (不完整).mp3"));

    // Pictures damaged beyond use, sound intact: an audio format gets the sound.
    test::writeBytes(dir.filePath("mute.avi"), withoutPictures(test::readBytes(media.clip)));
    const Outcome sound =
        runCli({"convert", "--profile", "3000", "-o", out, dir.filePath("mute.avi")});
    EXPECT_EQ(sound.status, 0) << sound.output.toStdString();
    media::Probe wav;
    ASSERT_TRUE(wav.LoadFile((out + "/mute.wav").toStdString())) << wav.LastErrMsg();
    EXPECT_NEAR(wav.FileStreamInfo().Duration / 1e6, 2.0, 0.3);

    // A Matroska file cut in half: converted as far as it goes, and said to be incomplete.
    test::MediaSpec ten;
    ten.seconds = 10;
    ten.width = 176;
    ten.height = 144;
    const QString whole = dir.filePath("ten.mkv");
    ASSERT_EQ(test::makeMedia(whole.toStdString(), ten), "");
    const QByteArray bytes = test::readBytes(whole);
    test::writeBytes(dir.filePath("half.mkv"), bytes.left(bytes.size() / 2));
    const Outcome half =
        runCli({"convert", "--profile", "2900", "-o", out, dir.filePath("half.mkv")});
    EXPECT_EQ(half.status, 1) << half.output.toStdString();
    EXPECT_TRUE(half.output.contains(QStringLiteral("不完整"))) << half.output.toStdString();
    EXPECT_TRUE(QFile::exists(out + "/half (不完整).mp3"));
}

// A name the output folder cannot take as it is gets one that fits, at once: the stem is shortened
// at a character, the extension and "_1" kept, and the line says which name was used.
TEST(UntrustedInput, NamesTooLongForTheFolderAreShortened) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    const QString stem(251, QLatin1Char('a'));
    QString cjk;
    for (int i = 0; i < 83; ++i) {
        cjk += QStringLiteral("音");
    }
    const struct {
        QString input;
        const char* profile;
        QString expected;
    } cases[] = {
        {stem + ".wav", "110", QString(250, QLatin1Char('a')) + ".flac"},
        {stem + ".wav", "3000", stem + ".wav"},
        {stem + ".wav", "3000", QString(249, QLatin1Char('a')) + "_1.wav"},
        {"ab" + cjk + ".wav", "110", "ab" + cjk.chopped(1) + ".flac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        const QString input = dir.filePath(c.input);
        if (!QFile::exists(input)) {
            ASSERT_TRUE(QFile::copy(media.tone, input));
        }
        const Outcome outcome = runCli({"convert", "--profile", c.profile, "-o", out, input});
        EXPECT_EQ(outcome.status, 0) << outcome.output.toStdString();
        EXPECT_TRUE(QFile::exists(out + "/" + c.expected));
        EXPECT_TRUE(outcome.output.contains(c.expected)) << outcome.output.toStdString();
    }
}

// Any legal name works: long ones (the hidden file's name does not grow with it), and names
// that are not UTF-8.
TEST(UntrustedInput, AnyLegalNameConverts) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    QString chinese;
    for (int i = 0; i < 78; ++i) {
        chinese += QChar(0x6B4C);  // 歌, three bytes in UTF-8
    }
    const QString longName = dir.filePath(chinese + QStringLiteral(".wav"));
    ASSERT_EQ(QFile::encodeName(QFileInfo(longName).fileName()).size(), 238);
    ASSERT_TRUE(QFile::copy(media.tone, longName));
    const Outcome outcome =
        runCli({"convert", "--profile", "3000", "-o", dir.filePath("out"), longName});
    EXPECT_EQ(outcome.status, 0) << outcome.output.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("out/") + chinese + QStringLiteral(".wav")));

    // Raw bytes in, raw bytes out: run without any text conversion on the way.
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const std::string latin1 = folder + "/caf\xe9.wav";
    ASSERT_TRUE(QFile::copy(media.tone, QString::fromStdString(folder + "/plain.wav")));
    ASSERT_EQ(::rename((folder + "/plain.wav").c_str(), latin1.c_str()), 0);
    const pid_t child = fork();
    if (child == 0) {
        ::freopen("/dev/null", "w", stdout);
        ::execl(TALWYN_CLI_PATH, TALWYN_CLI_PATH, "convert", "--profile", "2900", "-o",
                (folder + "/raw").c_str(), latin1.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat converted {};
    EXPECT_EQ(::stat((folder + "/raw/caf\xe9.mp3").c_str(), &converted), 0);
    // Names Qt cannot spell are removed here, before the folder goes.
    ::unlink(latin1.c_str());
    ::unlink((folder + "/raw/caf\xe9.mp3").c_str());
}

// The output folder taken away while a file is written: a failure, said, and exit status 1.
TEST(UntrustedInput, AnOutputFolderGoneMidRunFails) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const std::unique_ptr<QProcess> process = test::startLongConversion(dir.path());
    ASSERT_TRUE(process);
    ASSERT_TRUE(QDir(out).removeRecursively());
    ASSERT_TRUE(process->waitForFinished(60000));
    const QString printed = QString::fromUtf8(process->readAll());
    EXPECT_EQ(process->exitCode(), 1) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("失败"))) << printed.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

// A run killed outright leaves its hidden files (the one it wrote and the claim on its name); the
// next run in that folder removes them, and its own output is complete.
TEST(UntrustedInput, AKilledRunLeavesNothingAfterTheNext) {
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("long.avi"));
    const QString out = dir.filePath(QStringLiteral("out"));
    const std::unique_ptr<QProcess> process = test::startLongConversion(dir.path());
    ASSERT_TRUE(process);
    ::kill(pid_t(process->processId()), SIGKILL);
    ASSERT_TRUE(process->waitForFinished(30000));
    const QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();
    ASSERT_EQ(left.filter(QRegularExpression("^\\.talwyn-")).size(), 2);

    const Outcome again = runCli({"convert", "--profile", "2900", "-o", out, input});
    EXPECT_EQ(again.status, 0) << again.output.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList({"long.mp3"}));
    media::Probe probe;
    ASSERT_TRUE(probe.LoadFile((out + "/long.mp3").toStdString()));
    EXPECT_NEAR(probe.FileStreamInfo().Duration / 1e6, 20.0, 0.5);
}

// A report names every input and output so that the name can be had back byte for byte: the
// text as before, and the bytes in base64 when the text cannot give them back.
TEST(UntrustedInput, ReportsGiveEveryNameBackByteForByte) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const std::string in = folder + "/in", out = folder + "/out";
    ASSERT_TRUE(std::filesystem::create_directory(in));
    const struct {
        std::string stem;
        bool sound;
        const char* status;
        bool utf8;
    } cases[] = {
        {"a\xff", true, "converted", false},         {"a\xfe", true, "converted", false},
        {"s\xed\xa0\x80", true, "converted", false},  // a surrogate written as UTF-8
        {"caf\xc3\xa9", true, "converted", true},    {"j\xff", false, "refused", false},
    };
    const QString junk = dir.filePath(QStringLiteral("junk.txt"));
    ASSERT_TRUE(test::writeBytes(junk, "no sound\n"));
    std::string list;
    for (const auto& c : cases) {
        ASSERT_TRUE(copyTo(c.sound ? media.tone : junk, in + "/" + c.stem + ".wav"));
        list += in + "/" + c.stem + ".wav\n";
    }
    ASSERT_TRUE(test::writeBytes(dir.filePath("list.txt"), QByteArray::fromStdString(list)));
    const std::string report = folder + "/report.jsonl";
    const RawOutcome run = runRaw({"convert", "--profile", "2900", "--report", report,
                                   "--from-list", folder + "/list.txt", "-o", out});
    EXPECT_EQ(run.status, 1) << run.output.toStdString();

    // The name a record gives for a field: from base64 when there, else the text.
    const auto name = [](const QJsonObject& record, const QString& field) {
        const QJsonValue raw = record.value(field + QStringLiteral("_base64"));
        return raw.isUndefined() ? record.value(field).toString().toUtf8()
                                 : QByteArray::fromBase64(raw.toString().toLatin1());
    };
    std::map<QByteArray, QJsonObject> records;
    for (const QByteArray& line : test::readBytes(QString::fromStdString(report)).split('\n')) {
        if (!line.isEmpty()) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            records[name(record, QStringLiteral("input"))] = record;
        }
    }
    EXPECT_EQ(records.size(), std::size(cases));
    for (const auto& c : cases) {
        const QByteArray input = QByteArray::fromStdString(in + "/" + c.stem + ".wav");
        const QByteArray output = QByteArray::fromStdString(out + "/" + c.stem + ".mp3");
        ASSERT_TRUE(records.count(input)) << c.stem;
        const QJsonObject& record = records[input];
        EXPECT_EQ(record.value("status").toString(), QString::fromUtf8(c.status)) << c.stem;
        EXPECT_EQ(record.contains("input_base64"), !c.utf8) << c.stem;
        EXPECT_EQ(record.value("input").toString(), QFile::decodeName(input)) << c.stem;
        if (c.sound) {
            EXPECT_EQ(name(record, QStringLiteral("output")), output) << c.stem;
            EXPECT_EQ(record.contains("output_base64"), !c.utf8) << c.stem;
            struct stat converted {};
            EXPECT_EQ(::stat(output.constData(), &converted), 0) << c.stem;
        } else {
            EXPECT_TRUE(record.value("output").isNull()) << c.stem;
            EXPECT_FALSE(record.contains("output_base64")) << c.stem;
        }
    }
    std::filesystem::remove_all(folder);  // names Qt cannot spell
}

// Names are shown on the terminal, never obeyed by it: control characters (and bytes that are no
// UTF-8) come out as \xNN, a backslash as \\, wherever the tool prints a name.
TEST(UntrustedInput, ControlCharactersInNamesAreShownEscaped) {
    const struct {
        std::string bytes, shown;
    } texts[] = {
        {"plain 歌.wav", "plain 歌.wav"},
        {"a\x1b[2Jb", "a\\x1b[2Jb"},
        {"\a\t\n\r\x7f", "\\x07\\x09\\x0a\\x0d\\x7f"},
        {"back\\x07", "back\\\\x07"},
        {"c1 \xc2\x9b"
         "2J",
         "c1 \\xc2\\x9b2J"},
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
        {"\xf0\x9f\x8e\xb5", "\xf0\x9f\x8e\xb5"},
        {"caf\xe9", "caf\\xe9"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc0\xaf", "\\xc0\\xaf"},           // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"cut \xe6\xad", "cut \\xe6\\xad"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(cli::shownText(t.bytes), t.shown) << t.shown;
    }

    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const std::string in = folder + "/in", out = folder + "/out";
    ASSERT_TRUE(std::filesystem::create_directory(in));
    const std::string sounds[] = {"bell\a", "esc\x1b[2J", "c1\xc2\x9b", "back\\x07", "ff\xff"};
    for (const std::string& stem : sounds) {
        ASSERT_TRUE(copyTo(media.tone, in + "/" + stem + ".wav"));
    }
    const std::string junk = in + "/junk\x1b]0;owned\a.mp3";
    ASSERT_TRUE(test::writeBytes(dir.filePath("words.txt"), "no sound\n"));
    ASSERT_TRUE(copyTo(dir.filePath("words.txt"), junk));

    const std::string convert[] = {"convert", "--profile", "2900", "-o", out};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments(std::begin(convert), std::end(convert));
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    std::vector<std::string> everyName;
    for (const std::string& stem : sounds) {
        everyName.push_back(in + "/" + stem + ".wav");
    }
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> said;  // shown names
    } cases[] = {
        // Converted ("完成") and, in a folder, left out with a word.
        {with({in}),
         0,
         {"bell\\x07.wav -> ", "esc\\x1b[2J.mp3", "c1\\xc2\\x9b.wav", "back\\\\x07.mp3",
          "ff\\xff.mp3", "junk\\x1b]0;owned\\x07.mp3"}},
        // There already ("已有").
        {with({"--skip-existing", in}), 0, {"已有  " + in + "/bell\\x07.wav"}},
        // Named, and refused ("跳过").
        {with({junk}), 1, {"跳过  " + in + "/junk\\x1b]0;owned\\x07.mp3"}},
        {{"probe", everyName[0], everyName[1]},
         0,
         {"文件: " + in + "/bell\\x07.wav\n", "文件: " + in + "/esc\\x1b[2J.wav\n"}},
        {{"probe", everyName[4], junk}, 1, {"文件: " + in + "/ff\\xff.wav\n", "junk\\x1b]0;"}},
    };
    for (const auto& c : cases) {
        const RawOutcome run = runRaw(c.arguments);
        const std::string printed = run.output.toStdString();
        EXPECT_EQ(run.status, c.status) << printed;
        for (const std::string& said : c.said) {
            EXPECT_NE(printed.find(said), std::string::npos) << said << "\n" << printed;
        }
        for (const char raw : std::string("\a\x1b\x7f\xff")) {
            EXPECT_EQ(printed.find(raw), std::string::npos) << int(raw) << "\n" << printed;
        }
        EXPECT_EQ(printed.find("\xc2\x9b"), std::string::npos) << printed;
    }
    std::filesystem::remove_all(folder);
}

// A Matroska file whose time stamps jump by weeks in the middle: the output, and what the report
// says of it, is no longer than what was read.
TEST(UntrustedInput, ReportedDurationsAreNoLongerThanWhatWasRead) {
    QTemporaryDir dir;
    test::MediaSpec spec;
    spec.seconds = 10;
    spec.width = 176;
    spec.height = 144;
    const QString whole = dir.filePath("ten.mkv");
    ASSERT_EQ(test::makeMedia(whole.toStdString(), spec), "");
    QByteArray bytes = test::readBytes(whole);
    // The clusters' own time codes; the one in the middle is set as far ahead as its bytes go.
    QList<qsizetype> clusters;
    for (qsizetype at = bytes.indexOf("\x1f\x43\xb6\x75"); at >= 0;
         at = bytes.indexOf("\x1f\x43\xb6\x75", at + 4)) {
        clusters.append(at);
    }
    ASSERT_GE(clusters.size(), 2);
    qsizetype at = clusters[clusters.size() / 2] + 4;
    int length = 1;
    while (!(uchar(bytes[at]) & (0x80 >> (length - 1)))) {
        ++length;
    }
    at += length;
    if (uchar(bytes[at]) == 0xBF) {  // a checksum comes first
        at += 2 + (uchar(bytes[at + 1]) & 0x7f);
    }
    ASSERT_EQ(uchar(bytes[at]), 0xE7);
    const int size = uchar(bytes[at + 1]) & 0x7f;
    for (int k = 0; k < size; ++k) {
        bytes[at + 2 + k] = char(k == 0 ? 0x7f : 0xff);
    }
    const QString jumping = dir.filePath("jumping.mkv");
    ASSERT_TRUE(test::writeBytes(jumping, bytes));
    const QString report = dir.filePath("report.jsonl");
    const Outcome outcome = runCli(
        {"convert", "--profile", "3000", "--report", report, "-o", dir.filePath("out"), jumping});
    ASSERT_NE(outcome.status, 2) << outcome.output.toStdString();
    const QJsonObject record = QJsonDocument::fromJson(test::readBytes(report).trimmed()).object();
    ASSERT_TRUE(record.contains("output_duration")) << outcome.output.toStdString();
    EXPECT_LE(record.value("output_duration").toDouble(), 10.5) << outcome.output.toStdString();
    media::Probe probe;
    ASSERT_TRUE(probe.LoadFile(dir.filePath("out/jumping.wav").toStdString()));
    EXPECT_LE(probe.FileStreamInfo().Duration / 1e6, 10.5);
}

// A Matroska file written live (no sizes, no duration) is measured by reading it: whole, its
// report says how long it was; cut in half or one byte short, it is incomplete, its time as far
// as it went written.
TEST(UntrustedInput, ALiveRecordingIsMeasuredByReadingItAndACutOneSaysSo) {
    QTemporaryDir dir;
    test::MediaSpec spec;
    spec.video = false;
    spec.muxerOptions = {{"live", "1"}};
    spec.audioCodec = "libvorbis";
    const QString made = dir.filePath("made.mkv");
    ASSERT_EQ(test::makeMedia(made.toStdString(), spec), "");
    const QByteArray live = test::readBytes(made);
    const struct {
        const char* name;
        QByteArray bytes;
        int status;
        const char* result;
        double inputSeconds;  // -1: not known from reading it
    } cases[] = {
        {"whole", live, 0, "converted", 2.0},
        {"cut in half", live.left(live.size() / 2), 1, "failed", -1},
        {"one byte short", live.chopped(1), 1, "failed", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir run;
        const QString input = run.filePath("live.mkv");
        ASSERT_TRUE(test::writeBytes(input, c.bytes));
        const QString report = run.filePath("report.jsonl");
        const Outcome outcome = runCli(
            {"convert", "--profile", "3000", "--report", report, "-o", run.filePath("out"), input});
        EXPECT_EQ(outcome.status, c.status) << outcome.output.toStdString();
        EXPECT_EQ(outcome.output.contains("不完整"), c.status != 0) << outcome.output.toStdString();
        const QJsonObject record =
            QJsonDocument::fromJson(test::readBytes(report).trimmed()).object();
        EXPECT_TRUE(QString(c.result).endsWith(record.value("status").toString()))
            << record.value("status").toString().toStdString();
        if (c.inputSeconds < 0) {  // never 0: what the probe guessed, or unknown
            EXPECT_TRUE(record.value("input_duration").isNull() ||
                        record.value("input_duration").toDouble() > 0);
        } else {
            EXPECT_NEAR(record.value("input_duration").toDouble(), c.inputSeconds, 0.05);
        }
        // What could be read is on the disk, as long as the report says, under a name that says
        // whether it is whole.
        media::Probe probe;
        const QString output =
            run.filePath(c.status != 0 ? "out/live (不完整).wav" : "out/live.wav");
        ASSERT_TRUE(probe.LoadFile(output.toStdString())) << probe.LastErrMsg();
        EXPECT_GT(probe.FileStreamInfo().Duration, 0);
        EXPECT_NEAR(probe.FileStreamInfo().Duration / 1e6,
                    record.value("output_duration").toDouble(), 0.05);
    }
}
