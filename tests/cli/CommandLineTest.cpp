#include "support/FileBytes.h"
#include "support/MediaFiles.h"
#include "support/MediaMaker.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using talwyn::test::MediaFiles;

namespace {

struct Printed {
    int status = -1;
    QByteArray out, err;  // as bytes
};

// Runs the tool with arguments that need not be UTF-8; its standard output and error go to
// files of folder, read back byte for byte.
Printed run(const std::vector<std::string>& arguments, const QString& folder) {
    const std::string outPath = QFile::encodeName(folder + QStringLiteral("/stdout")).toStdString();
    const std::string errPath = QFile::encodeName(folder + QStringLiteral("/stderr")).toStdString();
    std::vector<char*> argv{const_cast<char*>(TALWYN_CLI_PATH)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(TALWYN_CLI_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    Printed printed;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        printed.status = WEXITSTATUS(status);
    }
    printed.out = talwyn::test::readBytes(QFile::decodeName(QByteArray::fromStdString(outPath)));
    printed.err = talwyn::test::readBytes(QFile::decodeName(QByteArray::fromStdString(errPath)));
    return printed;
}

std::string path(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

// What FFmpeg's own log lines start with: "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55d0c3a4e2c0] ".
const QRegularExpression kLibraryLine(QStringLiteral(R"(\[[^\]\n]* @ 0x[0-9a-f]+\])"));

}  // namespace

// Every command tells its own usage on standard output and ends with 0, whatever else the
// command line holds; the usage is the tool's language.
TEST(CommandLine, EveryCommandHasItsOwnHelp) {
    QTemporaryDir dir;
    const struct {
        std::vector<std::string> arguments;
        const char* usage;
    } cases[] = {
        {{"--help"}, "用法: talwynwav-cli 命令"},
        {{"profiles", "--help"}, "用法: talwynwav-cli profiles [--json]"},
        {{"profiles", "-h"}, "用法: talwynwav-cli profiles"},
        {{"probe", "--help"}, "用法: talwynwav-cli probe [--json] [--verbose]"},
        {{"probe", "-h", "song.wav"}, "用法: talwynwav-cli probe"},
        {{"convert", "--help"}, "用法: talwynwav-cli convert --profile CODE"},
        {{"convert", "-h"}, "--skip-existing       完整的输出已存在时跳过该输入"},
        {{"convert", "--profile", "9999", "--help"}, "用法: talwynwav-cli convert"},
    };
    for (const auto& c : cases) {
        const Printed printed = run(c.arguments, dir.path());
        const std::string shown = c.arguments.back() + "\n" + printed.out.toStdString();
        EXPECT_EQ(printed.status, 0) << shown;
        EXPECT_TRUE(printed.out.contains(c.usage)) << shown;
        EXPECT_TRUE(printed.err.isEmpty()) << shown << printed.err.toStdString();
        EXPECT_FALSE(printed.out.contains("Usage")) << shown;
    }
}

// A wrong command line of any command is one line on standard error naming the fault and the
// help that shows the usage, with exit 2; standard output stays empty.
TEST(CommandLine, UsageErrorsAreOneLineNamingTheHelp) {
    QTemporaryDir dir;
    const struct {
        std::vector<std::string> arguments;
        const char* says;
        const char* help;
    } cases[] = {
        {{"bogus"}, "未知命令 \"bogus\"", "talwynwav-cli --help"},
        {{"--bogus"}, "未知选项 'bogus'", "talwynwav-cli --help"},
        {{"profiles", "--bogus"}, "profiles 只接受 --json", "talwynwav-cli profiles --help"},
        {{"profiles", "--json", "x"}, "profiles 只接受 --json", "talwynwav-cli profiles --help"},
        {{"probe", "--bogus", "song.wav"}, "未知选项 'bogus'", "talwynwav-cli probe --help"},
        {{"probe"}, "probe 至少需要一个文件", "talwynwav-cli probe --help"},
        {{"convert", "--profile"}, "选项 '--profile' 缺少值", "talwynwav-cli convert --help"},
    };
    for (const auto& c : cases) {
        const Printed printed = run(c.arguments, dir.path());
        const std::string shown = c.arguments.front() + "\n" + printed.err.toStdString();
        EXPECT_EQ(printed.status, 2) << shown;
        EXPECT_TRUE(printed.out.isEmpty()) << shown;
        EXPECT_EQ(printed.err.count('\n'), 1) << shown;
        EXPECT_TRUE(printed.err.startsWith("talwynwav-cli: ")) << shown;
        EXPECT_TRUE(printed.err.contains(c.says)) << shown;
        EXPECT_TRUE(printed.err.contains(c.help)) << shown;
    }
}

// probe --json: one object a line, in the order of the files, with what the text says: the
// container, each stream with its rotation or sample depth, the cover and the tags; a refused
// file is an object with its error, and the exit status 1. Names and texts that could steer a
// terminal are escaped, and a name that is not UTF-8 comes back byte for byte in base64.
TEST(CommandLine, ProbeJsonDescribesEachFileOnALine) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    talwyn::test::MediaSpec turned;
    turned.displayTurn = 90;
    turned.displayMirror = true;
    const QString phone = dir.filePath(QStringLiteral("phone.mov"));
    ASSERT_EQ(talwyn::test::makeMedia(path(phone), turned), "");
    talwyn::test::MediaSpec deep;
    deep.video = false;
    deep.bits = 24;
    deep.sampleRate = 96000;
    deep.coverWidth = 64;
    deep.coverHeight = 48;
    deep.tags = {{"title", "测试音轨"}, {"artist", "esc\x1b[2J c1\xc2\x9b"}};
    const QString flac = dir.filePath(QStringLiteral("deep.flac"));
    ASSERT_EQ(talwyn::test::makeMedia(path(flac), deep), "");
    const QString junk = dir.filePath(QStringLiteral("junk.mp3"));
    ASSERT_TRUE(talwyn::test::writeBytes(junk, "no sound here\n"));
    const std::string odd = path(dir.path()) + "/odd \x1b[2J \xc2\x9b \xff.wav";
    {
        const QByteArray tone = talwyn::test::readBytes(media.tone);
        std::ofstream copy(odd, std::ios::binary);  // by its bytes: Qt cannot spell the name
        copy.write(tone.constData(), tone.size());
        ASSERT_TRUE(copy && !tone.isEmpty());
    }

    const Printed printed =
        run({"probe", "--json", path(phone), path(flac), path(junk), odd, path(media.tone)},
            dir.path());
    const std::string shown = printed.out.toStdString() + printed.err.toStdString();
    EXPECT_EQ(printed.status, 1) << shown;
    EXPECT_TRUE(printed.err.isEmpty()) << shown;
    for (const char* raw : {"\x1b", "\xc2\x9b", "\xff", "\x7f"}) {
        EXPECT_FALSE(printed.out.contains(raw)) << int(uchar(raw[0])) << shown;
    }
    ASSERT_TRUE(printed.out.endsWith('\n')) << shown;
    const QList<QByteArray> lines = printed.out.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), 5) << shown;
    std::vector<QJsonObject> objects;
    for (const QByteArray& line : lines) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        ASSERT_TRUE(document.isObject()) << line.toStdString();
        objects.push_back(document.object());
    }

    // The turned phone clip: its picture as stored and as seen.
    const QJsonObject& clip = objects[0];
    EXPECT_EQ(clip.value("file").toString(), phone);
    EXPECT_FALSE(clip.contains("error"));
    EXPECT_NEAR(clip.value("format").toObject().value("duration").toDouble(), 2.0, 0.1);
    EXPECT_TRUE(clip.value("format").toObject().value("name").toString().contains("mov"));
    EXPECT_GT(clip.value("format").toObject().value("size").toInteger(), 0);
    const QJsonArray clipStreams = clip.value("streams").toArray();
    ASSERT_EQ(clipStreams.size(), 2) << shown;
    QJsonObject video, sound;
    for (const QJsonValue& stream : clipStreams) {
        (stream.toObject().value("type") == "video" ? video : sound) = stream.toObject();
    }
    EXPECT_EQ(video.value("width").toInt(), 320);
    EXPECT_EQ(video.value("height").toInt(), 240);
    EXPECT_EQ(video.value("rotation").toInt(), 90);
    EXPECT_TRUE(video.value("mirrored").toBool());
    EXPECT_EQ(video.value("display_width").toInt(), 240);
    EXPECT_EQ(video.value("display_height").toInt(), 320);
    EXPECT_NEAR(video.value("frame_rate").toDouble(), 25.0, 0.01);
    EXPECT_EQ(sound.value("sample_rate").toInt(), 44100);
    EXPECT_EQ(sound.value("channels").toInt(), 2);
    EXPECT_TRUE(clip.value("cover").isNull());

    // The hi-res FLAC: its depth, cover and tags, the control characters of a tag escaped.
    const QJsonObject& hires = objects[1];
    const QJsonArray hiresStreams = hires.value("streams").toArray();
    ASSERT_EQ(hiresStreams.size(), 1) << shown;
    const QJsonObject flacStream = hiresStreams[0].toObject();
    EXPECT_EQ(flacStream.value("type").toString(), "audio");
    EXPECT_EQ(flacStream.value("codec").toString(), "flac");
    EXPECT_EQ(flacStream.value("sample_rate").toInt(), 96000);
    EXPECT_EQ(flacStream.value("bits_per_sample").toInt(), 24);
    EXPECT_EQ(flacStream.value("sample_format").toString(), "integer");
    const QJsonObject cover = hires.value("cover").toObject();
    EXPECT_EQ(cover.value("codec").toString(), "mjpeg");
    EXPECT_EQ(cover.value("width").toInt(), 64);
    EXPECT_EQ(cover.value("height").toInt(), 48);
    EXPECT_GT(cover.value("bytes").toInteger(), 0);
    const QJsonObject tags = hires.value("format").toObject().value("tags").toObject();
    EXPECT_EQ(tags.value("title").toString(), QStringLiteral("测试音轨"));
    EXPECT_EQ(tags.value("artist").toString(), QString::fromUtf8("esc\x1b[2J c1\xc2\x9b"));

    // The refused file: its name and why, nothing else.
    const QJsonObject& refused = objects[2];
    EXPECT_EQ(refused.value("file").toString(), junk);
    EXPECT_FALSE(refused.value("error").toString().isEmpty());
    EXPECT_FALSE(refused.contains("format"));

    // The name that is no UTF-8: shown with U+FFFD, given back whole by its base64.
    const QJsonObject& named = objects[3];
    EXPECT_EQ(QByteArray::fromBase64(named.value("file_base64").toString().toLatin1()),
              QByteArray::fromStdString(odd));
    EXPECT_TRUE(named.value("file").toString().contains(QChar(0xfffd)));
    EXPECT_FALSE(named.contains("error")) << named.value("error").toString().toStdString();
    EXPECT_EQ(named.value("streams").toArray().size(), 1);
    EXPECT_EQ(objects[4].value("file").toString(), media.tone);
    EXPECT_FALSE(objects[4].contains("file_base64"));
    EXPECT_EQ(objects[4].value("streams").toArray()[0].toObject().value("bits_per_sample").toInt(),
              16);

    // One file: one line that is a JSON document of its own.
    const Printed one = run({"probe", path(flac), "--json"}, dir.path());
    EXPECT_EQ(one.status, 0);
    EXPECT_TRUE(QJsonDocument::fromJson(one.out).isObject()) << one.out.toStdString();
    std::filesystem::remove(odd);  // a name Qt cannot spell
}

// The libraries' own log lines ("[mov,mp4,… @ 0x…] moov atom not found") reach the terminal only
// with --verbose; without it a damaged file is told in the tool's words alone.
TEST(CommandLine, LibraryLogOnlyWithVerbose) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.mov"));
    ASSERT_EQ(talwyn::test::makeMedia(path(whole), {}), "");
    const QByteArray bytes = talwyn::test::readBytes(whole);
    const QString cut = dir.filePath(QStringLiteral("cut.mov"));  // its index is at the end
    ASSERT_TRUE(talwyn::test::writeBytes(cut, bytes.left(bytes.size() / 2)));
    const std::string out = path(dir.filePath(QStringLiteral("out")));
    const struct {
        std::vector<std::string> arguments;
        int status;
        bool libraryLines;
    } cases[] = {
        {{"probe", path(cut)}, 1, false},
        {{"probe", "--json", path(cut)}, 1, false},
        {{"probe", "--verbose", path(cut)}, 1, true},
        {{"probe", path(media.tone), path(cut)}, 1, false},
        {{"convert", "--profile", "3000", "-o", out, path(cut)}, 1, false},
        {{"convert", "--profile", "3000", "--verbose", "-o", out, path(cut)}, 1, true},
    };
    for (const auto& c : cases) {
        const Printed printed = run(c.arguments, dir.path());
        const QString all = QString::fromUtf8(printed.out + printed.err);
        const std::string shown = c.arguments[1] + "\n" + all.toStdString();
        EXPECT_EQ(printed.status, c.status) << shown;
        EXPECT_EQ(all.contains(kLibraryLine), c.libraryLines) << shown;
        // The refusal is said all the same, naming the file.
        EXPECT_TRUE(all.contains(QStringLiteral("cut.mov"))) << shown;
    }
}
