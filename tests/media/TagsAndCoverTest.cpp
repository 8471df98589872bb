#include "media/input/CoverPicture.h"
#include "media/input/Probe.h"
#include "support/FileBytes.h"
#include "support/MediaMaker.h"
#include "support/ProfileConversion.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace talwyn;

namespace {

const std::vector<std::pair<std::string, std::string>> kTags = {
    {"title", "第一首 Intro"}, {"artist", "王菲"}, {"album", "唱游"},        {"track", "3"},
    {"date", "1998"},          {"genre", "流行"},  {"comment", "收藏版 CD"},
};

std::string tagOf(const media::TFileStreamInfo& info, const std::string& key) {
    for (const auto& [name, value] : info.Tags) {
        if (name == key) {
            return value;
        }
    }
    return "(none)";
}

}  // namespace

// A tagged album track with a cover, from FLAC and from MP3, into every kind of audio container:
// every tag arrives; the cover arrives where the container holds one, as the same JPEG; it never
// becomes a video stream.
TEST(TagsAndCover, ArriveInEveryAudioContainer) {
    QTemporaryDir dir;
    struct Output {
        int code;
        const char* extension;
        bool holdsCover;
    };
    const Output outputs[] = {
        {2900, ".mp3", true},  {110, ".flac", true},  {104, ".m4a", true},  {105, ".ogg", true},
        {2800, ".wma", false}, {3000, ".wav", false}, {108, ".aiff", true},
    };
    for (const char* sourceExtension : {".flac", ".mp3"}) {
        test::MediaSpec spec;
        spec.seconds = 0.5;
        spec.video = false;
        spec.coverWidth = 64;
        spec.coverHeight = 48;
        spec.tags = kTags;
        const std::string source =
            dir.filePath(QStringLiteral("album%1").arg(sourceExtension)).toStdString();
        ASSERT_EQ(test::makeMedia(source, spec), "");
        media::Probe input;
        ASSERT_TRUE(input.LoadFile(source)) << input.LastErrMsg();
        ASSERT_EQ(input.FileStreamInfo().Cover.codec, "mjpeg") << input.FileInfoText();
        EXPECT_NE(input.FileInfoText().find("封面: "), std::string::npos);
        EXPECT_NE(input.FileInfoText().find("标签 artist: 王菲"), std::string::npos);

        for (const Output& output : outputs) {
            const std::string label = std::string(sourceExtension) + " to " + output.extension;
            const std::string path = dir.filePath(QStringLiteral("out_%1%2")
                                                      .arg(QString::fromLatin1(sourceExtension + 1))
                                                      .arg(output.extension))
                                         .toStdString();
            ASSERT_EQ(test::convertWithProfile(source, output.code, {}, path), "") << label;
            media::Probe probe;
            ASSERT_TRUE(probe.LoadFile(path)) << label << ": " << probe.LastErrMsg();
            const media::TFileStreamInfo& info = probe.FileStreamInfo();
            EXPECT_EQ(info.BestVideo, -1) << label;
            for (const auto& stream : info.Streams) {
                EXPECT_FALSE(stream.video) << label;
            }
            for (const auto& [key, value] : kTags) {
                const std::string arrived = tagOf(info, key);
                // Some containers store the track as "3/12" or with a total of 0.
                EXPECT_EQ(key == "track" ? arrived.substr(0, 1) : arrived, value)
                    << label << " " << key << "\n"
                    << probe.FileInfoText();
            }
            if (output.holdsCover) {
                EXPECT_EQ(info.Cover.codec, "mjpeg") << label << "\n" << probe.FileInfoText();
                EXPECT_EQ(info.Cover.width, 64) << label;
                EXPECT_EQ(info.Cover.height, 48) << label;
                EXPECT_EQ(info.Cover.bytes, input.FileStreamInfo().Cover.bytes) << label;
            } else {
                EXPECT_EQ(info.Cover.index, -1) << label;
            }
        }
    }
}

// A picture file given as a cover is taken only as what its bytes are, a JPEG or PNG that
// decodes, of its size as decoded and its bytes unchanged; a file of another kind, of noise
// behind a JPEG's first bytes, too big, empty, a folder, or a pipe (which would keep a reader
// waiting) is refused with a reason.
TEST(TagsAndCover, PictureFileIsTakenOnlyAsAPicture) {
    QTemporaryDir dir;
    const auto path = [&dir](const char* name) { return dir.filePath(name).toStdString(); };
    ASSERT_EQ(test::makePicture(path("a.jpg"), 40, 30), "");
    ASSERT_EQ(test::makePicture(path("a.png"), 24, 16), "");
    // A PNG under a JPEG's name is a PNG.
    ASSERT_TRUE(QFile::copy(dir.filePath("a.png"), dir.filePath("png.jpg")));
    QByteArray noise = test::readBytes(dir.filePath("a.jpg"));
    for (int i = 3; i < noise.size(); ++i) {
        noise[i] = char((i * 2654435761u) >> 11);
    }
    ASSERT_TRUE(test::writeBytes(dir.filePath("noise.jpg"), noise));
    ASSERT_TRUE(test::writeBytes(dir.filePath("text.jpg"), "#EXTM3U\nhttp://x/a.jpg\n"));
    ASSERT_TRUE(test::writeBytes(dir.filePath("empty.jpg"), {}));
    QByteArray big = test::readBytes(dir.filePath("a.jpg"));
    big.append(QByteArray(media::CoverPicture::kMostBytes, '\0'));
    ASSERT_TRUE(test::writeBytes(dir.filePath("big.jpg"), big));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder.jpg")));
    ASSERT_EQ(::mkfifo(path("pipe.jpg").c_str(), 0600), 0);

    const struct {
        const char* name;
        AVCodecID codec;  // none: refused
        int width, height;
    } cases[] = {
        {"a.jpg", AV_CODEC_ID_MJPEG, 40, 30}, {"a.png", AV_CODEC_ID_PNG, 24, 16},
        {"png.jpg", AV_CODEC_ID_PNG, 24, 16}, {"noise.jpg", AV_CODEC_ID_NONE, 0, 0},
        {"text.jpg", AV_CODEC_ID_NONE, 0, 0}, {"empty.jpg", AV_CODEC_ID_NONE, 0, 0},
        {"big.jpg", AV_CODEC_ID_NONE, 0, 0},  {"folder.jpg", AV_CODEC_ID_NONE, 0, 0},
        {"pipe.jpg", AV_CODEC_ID_NONE, 0, 0}, {"missing.jpg", AV_CODEC_ID_NONE, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::optional<media::CoverPicture> cover =
            media::CoverPicture::load(path(c.name), nullptr, why);
        if (c.codec == AV_CODEC_ID_NONE) {
            EXPECT_FALSE(cover);
            EXPECT_FALSE(why.empty());
            continue;
        }
        ASSERT_TRUE(cover) << why;
        const AVStream& stream = cover->stream();
        EXPECT_EQ(stream.codecpar->codec_id, c.codec);
        EXPECT_EQ(stream.codecpar->width, c.width);
        EXPECT_EQ(stream.codecpar->height, c.height);
        EXPECT_TRUE(stream.disposition & AV_DISPOSITION_ATTACHED_PIC);
        const QByteArray bytes(reinterpret_cast<const char*>(stream.attached_pic.data),
                               stream.attached_pic.size);
        EXPECT_TRUE(bytes == test::readBytes(dir.filePath(c.name)));
    }
}
