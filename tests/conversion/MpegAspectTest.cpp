#include "conversion/JobRecipe.h"
#include "conversion/JobRecord.h"
#include "support/DecodeFrames.h"
#include "support/MediaMaker.h"
#include "support/ProfileConversion.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

using namespace talwyn;
using joblist::PresetKind;

// MPEG-1 and MPEG-2 pictures carry their shape as a code of a short table: the aspect list shows
// beside the entry chosen the aspect the file really gets when it is not that entry's, and the
// file made with the row's settings is shown at the aspect the list shows.
TEST(MpegAspect, TheListShowsTheAspectTheFileGets) {
    const struct {
        int code;
        const char* frameSize;  // "" for the profile's own
        const char* aspect;
        const char* effective;  // "" for the entry itself
    } cases[] = {
        {7, "", "宽屏视频37:20模式", "16:9"},  // MPEG-2: 4:3, 16:9, 2.21:1 or square pixels
        {7, "", "宽屏视频47:20模式", "2.21:1"},
        {7, "", "宽屏视频16:9模式", ""},
        {7, "", "普通视频4:3模式", ""},
        {11, "", "宽屏视频37:20模式", "16:9"},  // DVD
        {11, "", "宽屏视频47:20模式", "2.21:1"},
        {11, "", "宽屏视频16:9模式", ""},
        {12, "", "宽屏视频37:20模式", "16:9"},    // SVCD
        {13, "", "宽屏视频37:20模式", "1.81:1"},  // VCD: MPEG-1's widest pixels at 352x288
        {13, "", "宽屏视频16:9模式", "1.81:1"},
        {13, "", "普通视频4:3模式", ""},                // 1.335, near enough
        {6, "320*240", "宽屏视频37:20模式", "1.90:1"},  // MPEG-1
        {6, "320*240", "宽屏视频16:9模式", "1.75:1"},
        {6, "640*480", "普通视频4:3模式", ""},
    };
    QTemporaryDir dir;
    const std::string input = dir.filePath(QStringLiteral("in.mkv")).toStdString();
    test::MediaSpec spec;
    spec.seconds = 0.2;
    ASSERT_EQ(test::makeMedia(input, spec), "");
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.frameSize + " " + c.aspect);
        conversion::PresetTexts texts = conversion::DefaultPresetTexts(c.code);
        if (*c.frameSize) {
            texts[size_t(PresetKind::FrameSize)] = QString::fromUtf8(c.frameSize);
        }
        texts[size_t(PresetKind::Aspect)] = QString::fromUtf8(c.aspect);
        const auto choice = conversion::ChoiceWithTexts(c.code, texts);
        ASSERT_TRUE(choice);
        const conversion::JobRecord record = conversion::MakeJobRecord(*choice);
        const QString effective = record.presets[size_t(PresetKind::Aspect)].effective;
        EXPECT_EQ(effective, QString::fromUtf8(c.effective));

        const std::string output =
            dir.filePath(QStringLiteral("out%1.mpg").arg(++made)).toStdString();
        std::map<PresetKind, QString> entries;
        for (const PresetKind kind : {PresetKind::FrameSize, PresetKind::Aspect}) {
            entries[kind] = texts[size_t(kind)];
        }
        ASSERT_EQ(test::convertWithProfile(input, c.code, entries, output), "");
        double shownInFile = 0;
        ASSERT_TRUE(test::decodeFrames(output, AVMEDIA_TYPE_VIDEO, [&](const AVFrame& frame) {
            shownInFile = av_q2d(frame.sample_aspect_ratio) * frame.width / frame.height;
            return false;
        }));
        // What the list shows, as a number: "16:9", "2.21:1".
        const QString shown =
            effective.isEmpty() ? record.fields.Video_FrameAspectRatio : effective;
        const QStringList sides = shown.split(QLatin1Char(':'));
        ASSERT_EQ(sides.size(), 2) << shown.toStdString();
        const double listed = sides[0].toDouble() / sides[1].toDouble();
        EXPECT_NEAR(shownInFile / listed, 1.0, 0.006) << shown.toStdString();
    }
}
