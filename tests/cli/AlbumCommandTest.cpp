// A disc image and its CUE sheet through talwynwav-cli: one output per track, named and tagged
// from the sheet, whose samples joined are the image's.

#include "cli/WorkList.h"
#include "support/AlbumSheet.h"
#include "support/CliRun.h"
#include "support/CoverBytes.h"
#include "support/DecodeFrames.h"
#include "support/FileBytes.h"
#include "support/FlacBlocks.h"
#include "support/MediaMaker.h"
#include "support/NoiseWav.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talwyn;

namespace {

constexpr int64_t kImageFrames = test::kAlbumImageFrames;
using test::encoded;
using test::threeTrackSheet;

void writeFile(const QString& path, const std::string& bytes) {
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(test::writeBytes(path, bytes));
}

QString tagOf(const QString& file, const QString& key) {
    const test::Outcome probed = test::runCli({"probe", "--json", file});
    const QJsonObject object = QJsonDocument::fromJson(probed.output.toUtf8()).object();
    return object["format"].toObject()["tags"].toObject()[key].toString();
}

}  // namespace

// However the album comes in (its sheet named, its image named, the folder holding both), the
// tracks are converted and nothing else: three files named from the sheet's GBK titles, their
// samples joined the image's, each tagged as its track.
TEST(AlbumCommand, AnImageAndItsSheetBecomeItsTracks) {
    QTemporaryDir dir;
    const QString album = dir.filePath("album");
    QDir().mkpath(album);
    ASSERT_EQ(test::writeNoiseWav(album + "/CDImage.wav", kImageFrames, 44100, 16, 7), "");
    writeFile(album + "/Album.cue", encoded(threeTrackSheet("CDImage.wav"), "GBK"));
    const std::string image = test::decodedSampleBytes((album + "/CDImage.wav").toStdString());
    const QStringList names = {"01 序曲.wav", "02 尾声_终.wav", "03 Third.wav"};
    const struct {
        const char* how;
        QString input;
    } ways[] = {
        {"sheet", album + "/Album.cue"}, {"image", album + "/CDImage.wav"}, {"folder", album}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        const QString out = dir.filePath(QString("out-") + way.how);
        const test::Outcome run =
            test::runCli({"convert", "--profile", "3002", "--jobs", "2", "-o", out, way.input});
        EXPECT_EQ(run.status, 0) << run.output.toStdString();
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
        std::string joined;
        for (const QString& name : names) {
            joined += test::decodedSampleBytes((out + "/" + name).toStdString());
        }
        EXPECT_EQ(joined.size(), image.size());
        EXPECT_TRUE(joined == image);
        EXPECT_EQ(tagOf(out + "/" + names[1], "title"), QStringLiteral("尾声/终"));
        EXPECT_EQ(tagOf(out + "/" + names[1], "album"), QStringLiteral("测试专辑"));
    }
    // Shards that share the folder: the album is converted once, by the shard of its sheet,
    // whichever shard its image falls to (here the other one).
    const auto shardOf = [](const QString& path) { return cli::pathHash(path.toStdString()) % 2; };
    QString sheet = album + "/Album.cue";
    for (int n = 1; shardOf(sheet) == shardOf(album + "/CDImage.wav"); ++n) {
        const QString other = album + QString("/Album %1.cue").arg(n);
        ASSERT_TRUE(QFile::rename(sheet, other));
        sheet = other;
    }
    const QString shared = dir.filePath("out-shards");
    for (const char* shard : {"0/2", "1/2"}) {
        const test::Outcome run =
            test::runCli({"convert", "--profile", "3002", "--shard", shard, "-o", shared, album});
        EXPECT_EQ(run.status, 0) << run.output.toStdString();
    }
    EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
}

// A FLAC image whose sheet is its CUESHEET block (no sheet beside it): its tracks, gaps
// appended, joined the image's samples, named by number since the block holds no titles.
TEST(AlbumCommand, AFlacImageWithItsSheetInsideIsItsTracks) {
    QTemporaryDir dir;
    ASSERT_EQ(test::writeNoiseWav(dir.filePath("source.wav"), kImageFrames, 44100, 16, 11), "");
    const test::Outcome made =
        test::runCli({"convert", "--profile", "110", "--preset", "sample_rate=保持原始音质", "-o",
                      dir.filePath("made"), dir.filePath("source.wav")});
    ASSERT_EQ(made.status, 0) << made.output.toStdString();
    const QString image = dir.filePath("made/source.flac");
    ASSERT_TRUE(test::addFlacBlock(
        image.toStdString(), 5,
        test::flacCueSheetBlock({{1, 0, {{1, 0}}, true, ""},
                                 {2, 44100, {{0, 0}, {1, 17640}}, true, ""},  // 1 s of pregap
                                 {3, 117600, {{1, 0}}, true, ""},
                                 {170, uint64_t(kImageFrames), {}, true, ""}})));

    const test::Outcome probed = test::runCli({"probe", "--json", image});
    const QJsonArray tracks =
        QJsonDocument::fromJson(probed.output.toUtf8()).object()["tracks"].toArray();
    ASSERT_EQ(tracks.size(), 3) << probed.output.toStdString();
    EXPECT_EQ(tracks[1].toObject()["start"].toInteger(), 61740);
    EXPECT_EQ(tracks[1].toObject()["length"].toInteger(), 55860);

    const QString out = dir.filePath("out");
    const test::Outcome run = test::runCli({"convert", "--profile", "3002", "-o", out, image});
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    const QStringList names = {"01 音轨.wav", "02 音轨.wav", "03 音轨.wav"};
    ASSERT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), names);
    std::string joined;
    for (const QString& name : names) {
        joined += test::decodedSampleBytes((out + "/" + name).toStdString());
    }
    EXPECT_TRUE(joined == test::decodedSampleBytes(image.toStdString()));
}

// probe lists the tracks with their places in samples; --tracks converts only those asked for;
// --cue-encoding reads a sheet the detector would get wrong as the user says.
TEST(AlbumCommand, TracksAreListedAndChosen) {
    QTemporaryDir dir;
    ASSERT_EQ(test::writeNoiseWav(dir.filePath("CDImage.wav"), kImageFrames, 44100, 16, 3), "");
    writeFile(dir.filePath("CDImage.cue"), encoded(threeTrackSheet("CDImage.wav"), "GBK"));

    const test::Outcome probed = test::runCli({"probe", "--json", dir.filePath("CDImage.cue")});
    ASSERT_EQ(probed.status, 0) << probed.output.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(probed.output.toUtf8()).object();
    EXPECT_EQ(object["encoding"].toString(), QStringLiteral("GB18030"));
    const QJsonArray tracks = object["tracks"].toArray();
    ASSERT_EQ(tracks.size(), 3);
    const struct {
        int number;
        const char* title;
        qint64 start;
        QJsonValue length;
    } expected[] = {{1, "序曲", 0, 61740},
                    {2, "尾声/终", 61740, 55860},
                    {3, "Third", 117600, qint64(kImageFrames - 117600)}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject track = tracks[i].toObject();
        EXPECT_EQ(track["number"].toInt(), expected[i].number);
        EXPECT_EQ(track["title"].toString(), QString::fromUtf8(expected[i].title));
        EXPECT_EQ(track["start"].toInteger(), expected[i].start);
        EXPECT_EQ(track["length"], expected[i].length);
    }

    const QString out = dir.filePath("out");
    const QString report = dir.filePath("report.jsonl");
    test::Outcome run = test::runCli({"convert", "--profile", "3002", "--tracks", "2-3", "-o", out,
                                      "--report", report, dir.filePath("CDImage.cue")});
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
              QStringList({"02 尾声_终.wav", "03 Third.wav"}));
    // The report names the sheet as it was given, and which track: records match the list.
    QFile records(report);
    ASSERT_TRUE(records.open(QIODevice::ReadOnly));
    QStringList reported;
    for (const QByteArray& line : records.readAll().split('\n')) {
        if (!line.isEmpty()) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            reported << record["input"].toString() + " #" +
                            QString::number(record["track"].toInt(-1)) + " " +
                            record["status"].toString();
        }
    }
    reported.sort();
    EXPECT_EQ(reported, QStringList({dir.filePath("CDImage.cue") + " #2 converted",
                                     dir.filePath("CDImage.cue") + " #3 converted"}));

    // Read as Big5, the GBK bytes give other titles: the user's word is taken.
    const test::Outcome big5 =
        test::runCli({"probe", "--json", "--cue-encoding", "BIG5", dir.filePath("CDImage.cue")});
    const QJsonObject forced = QJsonDocument::fromJson(big5.output.toUtf8()).object();
    EXPECT_EQ(forced["encoding"].toString(), QStringLiteral("BIG5"));

    for (const char* wrong : {"x", "3-1", "1,,2"}) {
        run = test::runCli({"convert", "--profile", "3002", "--tracks", wrong, "-o", out,
                            dir.filePath("CDImage.cue")});
        EXPECT_EQ(run.status, 2) << wrong;
    }
}

// A sheet naming the WAV its APE or FLAC was made from finds the image under its stem and says
// so; a sheet of garbage, or the tracks of one whose track starts past the image's end, fail
// alone, with their reasons, while the rest of the batch converts.
TEST(AlbumCommand, BadSheetsSayWhyAndTheRestConverts) {
    QTemporaryDir dir;
    ASSERT_EQ(test::writeNoiseWav(dir.filePath("source.wav"), kImageFrames, 44100, 16, 5), "");
    // The image as FLAC, made by the tool itself; its sheet still names the WAV.
    const QDir images(dir.filePath("flac"));
    QDir().mkpath(images.path());
    const test::Outcome made =
        test::runCli({"convert", "--profile", "110", "--preset", "sample_rate=保持原始音质", "-o",
                      dir.filePath("made"), dir.filePath("source.wav")});
    ASSERT_EQ(made.status, 0) << made.output.toStdString();
    ASSERT_TRUE(QFile::rename(dir.filePath("made/source.flac"), images.filePath("CDImage.flac")));
    writeFile(images.filePath("CDImage.cue"), threeTrackSheet("CDImage.wav"));

    const QString bad = dir.filePath("bad");
    QDir().mkpath(bad);
    ASSERT_EQ(test::writeNoiseWav(bad + "/late.wav", 44100, 44100, 16, 9), "");
    writeFile(bad + "/late.cue",
              "FILE \"late.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    TITLE \"Too late\"\n    INDEX 01 00:05:00\n");
    std::string garbage(200'000, '\0');
    for (size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = char((i * 2654435761u) >> 13);
    }
    writeFile(bad + "/garbage.cue", garbage);

    const QString out = dir.filePath("out");
    const test::Outcome run =
        test::runCli({"convert", "--profile", "3002", "-o", out, images.filePath("CDImage.cue"),
                      bad + "/late.cue", bad + "/garbage.cue"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.contains("CDImage.wav")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("CDImage.flac")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("garbage.cue")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("Too late")) << run.output.toStdString();
    const QStringList written = QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_TRUE(written.contains("01 序曲.wav")) << written.join(", ").toStdString();
    EXPECT_TRUE(written.contains("03 Third.wav"));
    // late.wav's tracks: the second starts past its end and fails; the first runs past it and
    // is what the file holds, said to be cut short (the sheet speaks of 5 s, the file has 1).
    EXPECT_FALSE(written.contains("01 音轨.wav"));
    EXPECT_TRUE(written.contains("01 音轨 (不完整).wav")) << written.join(", ").toStdString();
    EXPECT_EQ(test::decodedSampleBytes((out + "/01 音轨 (不完整).wav").toStdString()),
              test::decodedSampleBytes((bad + "/late.wav").toStdString()));
    EXPECT_FALSE(written.contains("02 Too late.wav"));
    EXPECT_TRUE(run.output.contains("这一段到第 220500 个采样")) << run.output.toStdString();
    std::string joined;
    for (const char* name : {"01 序曲.wav", "02 尾声_终.wav", "03 Third.wav"}) {
        joined += test::decodedSampleBytes((out + "/" + name).toStdString());
    }
    EXPECT_TRUE(joined == test::decodedSampleBytes(dir.filePath("source.wav").toStdString()));
}

// Each track's output carries the album's cover as its bytes: the image's own when it has one,
// else the picture beside the sheet (an embedded sheet's: beside the image) of the most telling
// name, whatever its case, skipping what is no file. A picture that is none costs the tracks
// their cover and is said, never their conversion.
TEST(AlbumCommand, TracksCarryTheAlbumsCover) {
    QTemporaryDir dir;
    // Pictures of one size and two shades, so that which of them arrived is told by its bytes.
    const auto picture = [&dir](const QString& name, int shade) {
        const QString path = dir.filePath(name);
        EXPECT_EQ(test::makePicture(path.toStdString(), 40, 30, shade), "") << name.toStdString();
        return path;
    };
    const QString jpeg = picture("a.jpg", 200), otherJpeg = picture("b.jpg", 60);
    const QString png = picture("c.png", 120);
    // Bytes that begin as a JPEG does and go on as noise.
    QByteArray noise(3000, '\0');
    for (int i = 0; i < noise.size(); ++i) {
        noise[i] = char((i * 2654435761u) >> 11);
    }
    noise.replace(0, 3, QByteArray("\xff\xd8\xff", 3));
    const QString broken = dir.filePath("broken.jpg");
    ASSERT_TRUE(test::writeBytes(broken, noise));
    ASSERT_EQ(test::writeNoiseWav(dir.filePath("CDImage.wav"), kImageFrames, 44100, 16, 11), "");

    enum class Image { Wav, FlacWithCover, FlacWithSheet };
    enum class Expect { Beside, Own, None };
    const struct {
        const char* how;
        Image image;
        std::vector<std::pair<const char*, QString>> beside;  // name, picture (empty: a folder)
        const char* profile;
        const char* ext;
        Expect expect;
        QString expected;  // the picture beside that arrives
    } cases[] = {
        {"mp3", Image::Wav, {{"folder.jpg", jpeg}}, "2900", "mp3", Expect::Beside, jpeg},
        {"flac", Image::Wav, {{"folder.jpg", jpeg}}, "110", "flac", Expect::Beside, jpeg},
        {"m4a", Image::Wav, {{"folder.jpg", jpeg}}, "104", "m4a", Expect::Beside, jpeg},
        {"own cover", Image::FlacWithCover, {{"folder.jpg", jpeg}}, "2900", "mp3", Expect::Own, {}},
        {"names",
         Image::Wav,
         {{"cover.jpg", {}}, {"front.jpg", jpeg}, {"FOLDER.JPG", otherJpeg}},
         "110",
         "flac",
         Expect::Beside,
         otherJpeg},
        {"embedded sheet",
         Image::FlacWithSheet,
         {{"Cover.png", png}},
         "104",
         "m4a",
         Expect::Beside,
         png},
        {"broken", Image::Wav, {{"cover.jpg", broken}}, "2900", "mp3", Expect::None, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QString album = dir.filePath(QString("album ") + c.how);
        QDir().mkpath(album);
        QString input = album + "/Album.cue";
        if (c.image == Image::Wav) {
            ASSERT_TRUE(QFile::copy(dir.filePath("CDImage.wav"), album + "/CDImage.wav"));
            writeFile(input, threeTrackSheet("CDImage.wav"));
        } else {
            test::MediaSpec spec;
            spec.video = false;
            spec.seconds = 3.2;
            if (c.image == Image::FlacWithCover) {
                spec.coverWidth = 32;
                spec.coverHeight = 24;
                writeFile(input, threeTrackSheet("CDImage.flac"));
            } else {
                spec.tags.emplace_back("cuesheet", threeTrackSheet("CDImage.flac"));
                input = album + "/CDImage.flac";
            }
            ASSERT_EQ(test::makeMedia((album + "/CDImage.flac").toStdString(), spec), "");
        }
        for (const auto& [name, from] : c.beside) {
            const QString path = album + "/" + name;
            if (from.isEmpty()) {
                ASSERT_TRUE(QDir().mkpath(path));
            } else {
                ASSERT_TRUE(QFile::copy(from, path));
            }
        }
        const std::string own = test::coverBytes((album + "/CDImage.flac").toStdString());
        ASSERT_EQ(own.empty(), c.image != Image::FlacWithCover);
        const std::string wanted = c.expect == Expect::Own ? own
                                   : c.expect == Expect::None
                                       ? std::string()
                                       : test::readBytes(c.expected).toStdString();
        ASSERT_EQ(wanted.empty(), c.expect == Expect::None);

        const QString out = album + "/out";
        const test::Outcome run =
            test::runCli({"convert", "--verbose", "--profile", c.profile, "-o", out, input});
        EXPECT_EQ(run.status, 0) << run.output.toStdString();
        const QStringList written =
            QDir(out).entryList({QString("*.") + c.ext}, QDir::Files, QDir::Name);
        EXPECT_EQ(written.size(), 3) << written.join(", ").toStdString();
        for (const QString& name : written) {
            EXPECT_TRUE(test::coverBytes((out + "/" + name).toStdString()) == wanted)
                << name.toStdString();
        }
        if (c.expect == Expect::None) {
            EXPECT_TRUE(run.output.contains(album + "/cover.jpg")) << run.output.toStdString();
        }
    }
}
