/*
 * Checks CueSheet::parse, which turns the text of a CUE sheet into a ParsedCueSheet holding either
 * the sheet or an error. A good sheet yields the disc fields, a list of FILE entries, and tracks
 * whose indexes record their time in frames, the sheet line they came from and the FILE they fall
 * under. A refused sheet yields an error message that starts with the line number and leaves no
 * tracks. The cases cover line endings, spacing, quoting, keyword case, limits on numbers and
 * sizes, and the disc-number remark.
 */
#include "media/album/CueSheet.h"

#include <gtest/gtest.h>

#include <string>

using namespace talwyn::media;

namespace {

// A sheet as Exact Audio Copy writes one for a disc image, with the fields of every kind.
const char* const kRippedSheet =
    "\xEF\xBB\xBFREM GENRE \"Hong Kong Pop\"\r\n"
    "REM DATE 1993\r\n"
    "REM DISCID 9A0B3C0D\r\n"
    "REM COMMENT \"ExactAudioCopy v1.6\"\r\n"
    "REM DISCNUMBER 2/3\r\n"
    "REM REPLAYGAIN_ALBUM_GAIN -7.89 dB\r\n"
    "CATALOG 4988005123456\r\n"
    "PERFORMER \"张学友\"\r\n"
    "SONGWRITER \"Various\"\r\n"
    "TITLE \"吻别\"\r\n"
    "FILE \"张学友 - 吻别.flac\" WAVE\r\n"
    "  TRACK 01 AUDIO\r\n"
    "    TITLE \"吻别\"\r\n"
    "    PERFORMER \"张学友\"\r\n"
    "    SONGWRITER \"何启弘\"\r\n"
    "    ISRC HKA119300001\r\n"
    "    FLAGS DCP PRE\r\n"
    "    REM REPLAYGAIN_TRACK_GAIN -8.12 dB\r\n"
    "    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO\r\n"
    "    TITLE \"每天爱你多一些\"\r\n"
    "    PREGAP 00:02:00\r\n"
    "    INDEX 00 04:51:40\r\n"
    "    INDEX 01 04:53:15\r\n"
    "    INDEX 02 05:10:00\r\n"
    "    POSTGAP 00:01:30\r\n"
    "  TRACK 03 MODE1/2352\r\n"
    "    INDEX 01 123:59:74\r\n";

// Turns minutes, seconds and frames into a frame count at 75 frames a second. For example,
// frames(4, 51, 40) is (4*60+51)*75+40 = 21865.
int64_t frames(int64_t m, int s, int f) {
    return (m * 60 + s) * 75 + f;
}

ParsedCueSheet parsed(const std::string& text) {
    return CueSheet::parse(text);
}

}  // namespace

TEST(CueSheet, ReadsEveryFieldOfARippedSheet) {
    const ParsedCueSheet result = CueSheet::parse(kRippedSheet);
    ASSERT_TRUE(result.ok()) << result.error;
    const CueSheet& s = result.sheet;
    EXPECT_EQ(s.genre, "Hong Kong Pop");
    EXPECT_EQ(s.date, "1993");
    EXPECT_EQ(s.discId, "9A0B3C0D");
    EXPECT_EQ(s.comment, "ExactAudioCopy v1.6");
    // The value 2/3 splits into disc 2 of 3 discs.
    EXPECT_EQ(s.discNumber, 2);
    EXPECT_EQ(s.totalDiscs, 3);
    // Only REM keys without a field of their own go to remarks, with the rest of the line kept as
    // text. GENRE, DATE, DISCID, COMMENT and DISCNUMBER fill fields instead.
    ASSERT_EQ(s.remarks.size(), 1u);
    EXPECT_EQ(s.remarks[0].first, "REPLAYGAIN_ALBUM_GAIN");
    EXPECT_EQ(s.remarks[0].second, "-7.89 dB");
    EXPECT_EQ(s.catalog, "4988005123456");
    EXPECT_EQ(s.performer, "张学友");
    EXPECT_EQ(s.songwriter, "Various");
    EXPECT_EQ(s.title, "吻别");
    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_EQ(s.files[0].name, "张学友 - 吻别.flac");
    EXPECT_EQ(s.files[0].type, "WAVE");
    EXPECT_EQ(s.files[0].line, 11);

    ASSERT_EQ(s.tracks.size(), 3u);
    const CueTrack& one = s.tracks[0];
    EXPECT_EQ(one.number, 1);
    EXPECT_TRUE(one.audio());
    EXPECT_EQ(one.title, "吻别");
    EXPECT_EQ(one.performer, "张学友");
    EXPECT_EQ(one.songwriter, "何启弘");
    EXPECT_EQ(one.isrc, "HKA119300001");
    EXPECT_EQ(one.flags, (std::vector<std::string>{"DCP", "PRE"}));
    EXPECT_EQ(one.remark("REPLAYGAIN_TRACK_GAIN"), "-8.12 dB");
    EXPECT_EQ(one.line, 12);
    ASSERT_EQ(one.indexes.size(), 1u);
    EXPECT_EQ(one.indexes[0].frames, 0);

    const CueTrack& two = s.tracks[1];
    EXPECT_EQ(two.title, "每天爱你多一些");
    EXPECT_EQ(two.performer, "");  // the disc's is the layout's business
    // PREGAP 00:02:00 gives 150 frames and POSTGAP 00:01:30 gives 105.
    EXPECT_EQ(two.pregapFrames, frames(0, 2, 0));
    EXPECT_EQ(two.postgapFrames, frames(0, 1, 30));
    ASSERT_EQ(two.indexes.size(), 3u);
    EXPECT_EQ(two.index(0)->frames, frames(4, 51, 40));
    EXPECT_EQ(two.index(1)->frames, frames(4, 53, 15));
    EXPECT_EQ(two.index(2)->frames, frames(5, 10, 0));
    EXPECT_EQ(two.index(1)->line, 24);
    // index() returns null for a number the track does not have.
    EXPECT_EQ(two.index(3), nullptr);

    // A data track keeps its type string, and audio() is false for it.
    EXPECT_FALSE(s.tracks[2].audio());
    EXPECT_EQ(s.tracks[2].type, "MODE1/2352");
    // 123 minutes, 59 seconds and 74 frames give (123*60+59)*75+74 = 557999.
    EXPECT_EQ(s.tracks[2].index(1)->frames, frames(123, 59, 74));  // minutes past 99
}

TEST(CueSheet, WritingVariants) {
    const struct {
        const char* what;
        std::string text;
        std::string title;     // the first track's
        std::string fileName;  // the last FILE's
        std::string fileType;
        int64_t firstIndex;  // the last track's INDEX 01
    } cases[] = {
        {"LF", "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"Song\"\nINDEX 01 01:02:03\n", "Song",
         "a.wav", "WAVE", frames(1, 2, 3)},
        {"CR only", "FILE \"a.wav\" WAVE\rTRACK 01 AUDIO\rTITLE Song\rINDEX 01 01:02:03", "Song",
         "a.wav", "WAVE", frames(1, 2, 3)},
        {"keywords in any case, tabs",
         "\tfile \"a.wav\" wave\r\n\t\ttrack 1 audio\r\n\t\t\tTitle\t\"Song\"  \r\n"
         "\t\t\tindex 1 0:2:3\r\n",
         "Song", "a.wav", "WAVE", frames(0, 2, 3)},
        {"quotes inside a title",
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nTITLE \"He said \"hi\"\"\nINDEX 01 00:00:00\n",
         "He said \"hi\"", "a.wav", "WAVE", 0},
        {"unquoted values with spaces",
         "FILE My Album.flac WAVE\nTRACK 01 AUDIO\nTITLE  Song of   Songs \nINDEX 01 00:00:00\n",
         "Song of   Songs", "My Album.flac", "WAVE", 0},
        {"a FILE without its type", "FILE My Album.flac\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "",
         "My Album.flac", "", 0},
        {"a quoted FILE without its type", "FILE \"x y.ape\"\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "", "x y.ape", "", 0},
        {"an unclosed quote",
         "FILE \"x y.wav WAVE\nTRACK 01 AUDIO\nTITLE \"Open\nINDEX 01 00:00:00\n", "Open",
         "x y.wav", "WAVE", 0},
        {"unknown keywords and empty lines",
         "ARRANGER x\n\n   \nFILE a.wav WAVE\nTRACK 01 AUDIO\nMESSAGE hi\nINDEX 01 00:00:00\n", "",
         "a.wav", "WAVE", 0},
        {"a mark before the first line",
         "\xEF\xBB\xBF"
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:01\n",
         "", "a.wav", "WAVE", 1},
        {"hours of minutes", "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 999999:59:74\n", "",
         "a.wav", "WAVE", frames(999999, 59, 74)},
    };
    // The rows show the following. CR, LF and CRLF all end lines, and a last line may lack its
    // ending. Keywords match in any case, with tabs acting as spaces, and the type is kept in
    // capitals. Numbers need no leading zero. Only the outer quotes are removed. An unquoted value
    // loses its outer spaces but keeps its inner ones. A FILE without a type keeps the whole rest
    // as its name. An unclosed quote is dropped. Unknown keywords and blank lines are passed over.
    for (const auto& c : cases) {
        const ParsedCueSheet result = parsed(c.text);
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.error;
        EXPECT_EQ(result.sheet.tracks.front().title, c.title) << c.what;
        EXPECT_EQ(result.sheet.files.back().name, c.fileName) << c.what;
        EXPECT_EQ(result.sheet.files.back().type, c.fileType) << c.what;
        EXPECT_EQ(result.sheet.tracks.back().index(1)->frames, c.firstIndex) << c.what;
    }
}

TEST(CueSheet, EachIndexKnowsItsFile) {
    // One FILE a track, the second track's pregap at the end of the first file.
    const ParsedCueSheet result = parsed(
        "TITLE \"Album\"\n"
        "FILE \"01.wav\" WAVE\n"
        "  TRACK 01 AUDIO\n"
        "    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n"
        "    TITLE \"Two\"\n"
        "    INDEX 00 03:58:50\n"
        "FILE \"02.wav\" WAVE\n"
        "    INDEX 01 00:00:00\n"
        "FILE \"03.wav\" WAVE\n"
        "  TRACK 03 AUDIO\n"
        "    INDEX 00 00:00:00\n"
        "    INDEX 01 00:01:00\n");
    ASSERT_TRUE(result.ok()) << result.error;
    const auto& tracks = result.sheet.tracks;
    ASSERT_EQ(tracks.size(), 3u);
    // Index file numbers are positions in the files list. Track two's INDEX 01 follows FILE
    // 02.wav, so it belongs to file 1, while its INDEX 00 stays with file 0.
    EXPECT_EQ(tracks[0].index(1)->file, 0);
    EXPECT_EQ(tracks[1].index(0)->file, 0);
    EXPECT_EQ(tracks[1].index(1)->file, 1);
    EXPECT_EQ(tracks[1].title, "Two");
    EXPECT_EQ(tracks[2].index(0)->file, 2);
    EXPECT_EQ(result.sheet.title, "Album");
}

TEST(CueSheet, Refusals) {
    const std::string file = "FILE \"a.wav\" WAVE\n";
    const std::string head = file + "TRACK 01 AUDIO\n";
    std::string manyFiles;
    for (int i = 0; i < 100; ++i) {
        manyFiles += file;
    }
    // The NUL row passes an explicit length so the string keeps its bytes past the NUL rather than
    // ending there.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {head + "INDEX 01 00:60:00\n", "第 3 行：INDEX 的时间无效"},
        {head + "INDEX 01 00:00:75\n", "第 3 行：INDEX 的时间无效"},
        {head + "INDEX 01 00:00\n", "第 3 行：INDEX 的时间无效"},
        {head + "INDEX 01\n", "第 3 行：INDEX 的时间无效"},
        {head + "INDEX 01 -1:00:00\n", "第 3 行：INDEX 的时间无效"},
        {head + "INDEX 01 1000000:00:00\n", "第 3 行：INDEX 的时间无效"},
        {head + "INDEX 01 00:00:0x\n", "第 3 行：INDEX 的时间无效"},
        {head + "INDEX 100 00:00:00\n", "第 3 行：INDEX 的编号无效"},
        {head + "INDEX A1 00:00:00\n", "第 3 行：INDEX 的编号无效"},
        {head + "INDEX 01 00:00:00\r\nINDEX 1 00:01:00\n", "第 4 行：音轨 01 的 INDEX 01 重复"},
        {file + "TRACK 00 AUDIO\n", "第 2 行：TRACK 的编号无效"},
        {file + "TRACK 100 AUDIO\n", "第 2 行：TRACK 的编号无效"},
        {file + "TRACK AUDIO\n", "第 2 行：TRACK 的编号无效"},
        {file + "TRACK 01\n", "第 2 行：TRACK 缺少类型"},
        {file + "TRACK 01 VIDEO\n", "第 2 行：不认识的音轨类型 VIDEO"},
        {head + "INDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 01 00:01:00\nTRACK 02 AUDIO\n",
         "第 6 行：音轨 02 的编号不大于前一音轨的 03"},
        {head + "INDEX 01 00:00:00\nTRACK 01 AUDIO\n", "第 4 行：音轨 01 的编号不大于"},
        {"TRACK 01 AUDIO\n", "第 1 行：TRACK 之前没有 FILE"},
        {file + "INDEX 01 00:00:00\n", "第 2 行：INDEX 不在任何 TRACK 之内"},
        {file + "PREGAP 00:02:00\n", "第 2 行：PREGAP 不在任何 TRACK 之内"},
        {head + "PREGAP 2 seconds\n", "第 3 行：PREGAP 的时间无效"},
        {head + "POSTGAP 00:02:99\n", "第 3 行：POSTGAP 的时间无效"},
        {"FILE \"\" WAVE\n", "第 1 行：FILE 缺少文件名"},
        {"FILE\n", "第 1 行：FILE 缺少文件名"},
        {manyFiles, "第 100 行：FILE 太多"},
        {"TITLE a\r\nTITLE b\x01\r\n", "第 2 行：含有控制字符"},
        {std::string("TITLE a\nPERF\0RMER b\n", 19), "第 2 行：含有控制字符"},
        {"TITLE \"Album\"\nPERFORMER x\n", "没有音轨（TRACK）"},
        {"", "没有音轨（TRACK）"},
        {file, "没有音轨（TRACK）"},
        {std::string(CueSheet::kMaxTextBytes + 1, ' '), "CUE 文件太大"},
    };
    // Errors are matched as substrings, so a row may give only the start of its message. The
    // limits shown are seconds below 60, frames below 75, minutes below 1000000, INDEX numbers
    // below 100 and TRACK numbers from 1 to 99. Track numbers must rise, and a repeated INDEX
    // number counts whether it is written 01 or 1. Control characters and NUL are refused, and a
    // sheet needs at least one TRACK.
    for (const auto& c : cases) {
        const ParsedCueSheet result = parsed(c.text);
        EXPECT_FALSE(result.ok()) << c.text.substr(0, 200);
        EXPECT_NE(result.error.find(c.error), std::string::npos)
            << c.text.substr(0, 200) << "\n→ " << result.error;
        // Even a refusal found late in the text leaves no tracks behind.
        EXPECT_TRUE(result.sheet.tracks.empty());
    }
}

TEST(CueSheet, DiscNumbers) {
    const struct {
        const char* rem;
        int number, total;
    } cases[] = {
        {"REM DISCNUMBER 1\n", 1, 0},
        {"REM DISCNUMBER \"2/3\"\n", 2, 3},
        {"REM DISCNUMBER 2\nREM TOTALDISCS 4\n", 2, 4},
        {"REM TOTALDISCS 4\nREM DISCNUMBER 3 / 5\n", 3, 5},
        {"REM DISCNUMBER one\n", 0, 0},
        {"REM DISCNUMBER 0\n", 0, 0},
        {"REM DISCNUMBER 99999\n", 0, 0},
    };
    // Each remark is put before a minimal sheet of one track. The value may be quoted and spaced.
    // A total inside DISCNUMBER wins over an earlier TOTALDISCS, and a later TOTALDISCS fills in a
    // missing total. A word, 0 or 99999 leaves both values at 0.
    for (const auto& c : cases) {
        const ParsedCueSheet result =
            parsed(std::string(c.rem) + "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.sheet.discNumber, c.number) << c.rem;
        EXPECT_EQ(result.sheet.totalDiscs, c.total) << c.rem;
    }
}
