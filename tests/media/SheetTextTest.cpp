/*
 * Tests SheetText::decode, which turns the raw bytes of a cue sheet into UTF-8 text along with the
 * name of the encoding it read them in, and the utf8 helpers firstInvalid and codePoints. Each
 * test builds UTF-8 text and, through encoded(), writes it with iconv in a legacy or Unicode
 * encoding. It then checks that decode detects the expected encoding, or uses the forced one, and
 * gives back the original text. A refused input must come back not ok, with an error containing a
 * given phrase and with empty text. sheet() builds the cue-sheet text that the detection cases
 * feed in.
 */
#include "media/album/SheetText.h"
#include "media/album/Utf8.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

using namespace talwyn::media;

namespace {

// The UTF-8 text in another encoding, as a ripper on a machine of that locale wrote it.
std::string encoded(const std::string& utf8, const char* encoding) {
    const iconv_t cd = ::iconv_open(encoding, "UTF-8");
    // If the open fails, the local iconv lacks that encoding, and the name is printed with the
    // failure.
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
    // The buffer has room for the widest case: UTF-32 turns each one-byte ASCII character into
    // four bytes, and the extra 16 cover a byte-order mark or the closing shift sequence the flush
    // below may write.
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* to = out.data();
    size_t toLeft = out.size();
    // iconv returns size_t(-1) when a character has no form in the target encoding, so a failing
    // case points at text that encoding cannot hold.
    EXPECT_NE(::iconv(cd, &in, &inLeft, &to, &toLeft), size_t(-1)) << encoding;
    ::iconv(cd, nullptr, nullptr, &to, &toLeft);
    ::iconv_close(cd);
    // toLeft is the unused tail of the buffer; a 10-byte result in a 56-byte buffer leaves toLeft
    // at 46 and resizes to 10.
    out.resize(out.size() - toLeft);
    return out;
}

// A short sheet as rippers write them: three tracks, a few words of title. Short sheets are
// what fools detectors.
std::string sheet(const std::string& performer, const std::string& album,
                  const std::vector<std::string>& titles) {
    std::string s =
        "REM GENRE Pop\r\nREM DATE 2003\r\nREM COMMENT \"ExactAudioCopy v1.0b3\"\r\n"
        "PERFORMER \"" +
        performer + "\"\r\nTITLE \"" + album + "\"\r\nFILE \"CDImage.wav\" WAVE\r\n";
    for (size_t i = 0; i < titles.size(); ++i) {
        // This gives two-digit track numbers for up to nine titles: i = 0 yields "01".
        const std::string n = std::string("0").append(std::to_string(i + 1));
        s += "  TRACK " + n + " AUDIO\r\n    TITLE \"" + titles[i] + "\"\r\n    PERFORMER \"" +
             performer + "\"\r\n";
        // Only tracks after the first get a pregap INDEX 00; for i = 2 the lines read INDEX 00
        // 08:10:00 and INDEX 01 08:12:00.
        if (i > 0) {
            s.append("    INDEX 00 0").append(std::to_string(i * 4)).append(":10:00\r\n");
        }
        s.append("    INDEX 01 0").append(std::to_string(i * 4)).append(":12:00\r\n");
    }
    return s;
}

}  // namespace

// The detected name is the one decode reports, not the iconv name the bytes were written with: GBK
// text is named GB18030, CP932 text SHIFT_JIS and CP1251 text WINDOWS-1251.
TEST(SheetText, DetectsLegacyEncodingsOfShortSheets) {
    const struct {
        const char* writtenIn;  // what the test encodes with
        std::string text;
        const char* detected;
    } cases[] = {
        {"GBK", sheet("周杰伦", "叶惠美", {"以父之名", "懦夫", "晴天"}), "GB18030"},
        {"GBK", sheet("王菲", "天空", {"天空", "棋子", "脆弱"}), "GB18030"},
        {"GBK", sheet("陈奕迅", "U87", {"浮夸", "爱情转移", "葡萄成熟时"}), "GB18030"},
        {"GBK", sheet("Beyond乐队", "K歌之王", {"K歌之王", "MV版", "DJ混音"}), "GB18030"},
        {"GBK", sheet("Various", "古典音乐 Vol.1", {"Für Elise", "月光奏鸣曲", "卡农"}), "GB18030"},
        // Traditional characters typed on a mainland machine, and Japanese kana, stay GBK.
        {"GBK", sheet("張學友", "吻別", {"吻別", "一路上有你", "每天愛你多一些"}), "GB18030"},
        {"GBK", sheet("宇多田光", "First Love", {"自动", "甘い罠", "爱して"}), "GB18030"},
        {"GB18030", sheet("刀郎", "2002年的第一场雪", {"冲动的惩罚", "情人", "喀什噶尔胡杨"}),
         "GB18030"},
        {"BIG5", sheet("鄧麗君", "淡淡幽情", {"獨上西樓", "清夜悠悠", "但願人長久"}), "BIG5"},
        {"BIG5", sheet("周杰倫", "葉惠美", {"以父之名", "懦夫", "晴天"}), "BIG5"},
        {"BIG5", sheet("羅大佑", "之乎者也", {"鹿港小鎮", "童年", "戀曲1980"}), "BIG5"},
        {"CP932", sheet("宇多田ヒカル", "First Love", {"Automatic", "甘いワナ", "愛して"}),
         "SHIFT_JIS"},
        {"CP932", sheet("中島みゆき", "臨月", {"あした天気になれ", "雪", "友情"}), "SHIFT_JIS"},
        {"CP932", sheet("X JAPAN", "BLUE BLOOD", {"紅", "ENDLESS RAIN", "Week End"}), "SHIFT_JIS"},
        {"CP932", sheet("ｶﾗｵｹ", "ﾃｽﾄ", {"ｱｲ", "ｳｴ", "ｵ"}), "SHIFT_JIS"},
        {"EUC-KR", sheet("아이유", "꽃갈피", {"나의 옛날이야기", "꽃", "사랑이 지나가면"}),
         "EUC-KR"},
        {"EUC-KR", sheet("조용필", "킬리만자로의 표범", {"그 겨울의 찻집", "바람의 노래", "꿈"}),
         "EUC-KR"},
        {"CP1251", sheet("Кино", "Группа крови", {"Группа крови", "Закрой за мной дверь", "Война"}),
         "WINDOWS-1251"},
        {"CP1251", sheet("ДДТ", "Это всё", {"Что такое осень", "Родина", "Это всё"}),
         "WINDOWS-1251"},
        {"CP1252",
         sheet("Édith Piaf", "La Vie en rose",
               {"Non, je ne regrette rien", "Hymne à l'amour", "Mon légionnaire"}),
         "WINDOWS-1252"},
        {"CP1252", sheet("Die Ärzte", "Die Bestie", {"Schrei nach Liebe", "Größe", "Straße"}),
         "WINDOWS-1252"},
        {"CP1252", sheet("Sigur Rós", "Ágætis byrjun", {"Svefn-g-englar", "Starálfur", "Olsen"}),
         "WINDOWS-1252"},
        {"CP1252",
         sheet("Joaquín Rodrigo", "Concierto de Aranjuez",
               {"Allegro", "Adagio", "Allegro gentile"}),
         "WINDOWS-1252"},
        {"CP1252",
         sheet("Mötley Crüe", "Dr. Feelgood",
               {"T.n.T. (Terror ’n Tinseltown)", "Kickstart", "Slice"}),
         "WINDOWS-1252"},
    };
    for (const auto& c : cases) {
        const SheetTextResult result = SheetText::decode(encoded(c.text, c.writtenIn));
        ASSERT_TRUE(result.ok()) << c.writtenIn << ": " << result.error;
        EXPECT_EQ(result.encoding, c.detected) << c.text;
        // Detection, not a forced name, must have produced the result, and the text must
        // round-trip exactly to the UTF-8 the case began with.
        EXPECT_FALSE(result.forced);
        EXPECT_EQ(result.text, c.text) << "read as " << result.encoding;
    }
}

TEST(SheetText, UnicodeSheetsWithAndWithoutMarks) {
    // The emoji lies outside the Basic Multilingual Plane, so the UTF-16 forms carry a surrogate
    // pair and the UTF-32 form a single four-byte unit.
    const std::string text = sheet("周杰伦", "叶惠美 🎵", {"以父之名", "Für Elise", "Группа"});
    // encoded() is given explicit-endian names, so le and be carry no byte-order mark; the cases
    // add marks by hand where wanted.
    const std::string le = encoded(text, "UTF-16LE"), be = encoded(text, "UTF-16BE");
    const struct {
        std::string bytes;
        const char* encoding;
    } cases[] = {
        {text, "UTF-8"},
        {"\xEF\xBB\xBF" + text, "UTF-8"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" + text, "UTF-8"},  // an editor that added a second mark
        {"\xFF\xFE" + le, "UTF-16LE"},
        {"\xFE\xFF" + be, "UTF-16BE"},
        {le, "UTF-16LE"},
        {be, "UTF-16BE"},
        {std::string("\xFF\xFE\0\0", 4) + encoded(text, "UTF-32LE"), "UTF-32LE"},
    };
    for (const auto& c : cases) {
        // Every form must yield the same UTF-8 text, so any marks, including a doubled UTF-8 mark,
        // are stripped and never reach the result.
        const SheetTextResult result = SheetText::decode(c.bytes);
        ASSERT_TRUE(result.ok()) << c.encoding << ": " << result.error;
        EXPECT_EQ(result.encoding, c.encoding);
        EXPECT_EQ(result.text, text) << c.encoding;
    }
    // Pure ASCII is UTF-8, and valid UTF-8 comes back byte for byte.
    const std::string ascii = "TITLE \"Abbey Road\"\nFILE \"a.wav\" WAVE\n";
    EXPECT_EQ(SheetText::decode(ascii).encoding, "UTF-8");
    EXPECT_EQ(SheetText::decode(ascii).text, ascii);
}

TEST(SheetText, ForcedEncodings) {
    const std::string gbkTitles = sheet("周杰伦", "叶惠美", {"以父之名", "懦夫", "晴天"});
    const std::string cyrillic = sheet("Кино", "Группа крови", {"Война", "Кукушка", "Звезда"});
    const std::string sjisPath =
        "FILE \"C:\\音楽\\CDImage.wav\" WAVE\r\nTRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\n";
    // Forced names are matched loosely: letter case, surrounding spaces and aliases such as SJIS
    // or cp1251 all lead to the one name the encoding field expects.
    const struct {
        std::string bytes;
        const char* forced;
        const char* encoding;  // null: refused
        std::string textOrError;
    } cases[] = {
        {encoded(gbkTitles, "GBK"), "gbk", "GB18030", gbkTitles},
        {encoded(gbkTitles, "GBK"), " GB18030 ", "GB18030", gbkTitles},
        {encoded(cyrillic, "CP1251"), "cp1251", "WINDOWS-1251", cyrillic},
        {encoded(cyrillic, "KOI8-R"), "koi8-r", "KOI8-R", cyrillic},
        // In a Windows Shift-JIS sheet 0x5C is the backslash of a path, not a yen sign.
        {encoded(sjisPath, "CP932"), "Shift-JIS", "SHIFT_JIS", sjisPath},
        {encoded(sjisPath, "CP932"), "SJIS", "SHIFT_JIS", sjisPath},
        {"\xEF\xBB\xBF"
         "TITLE x\n",
         "UTF-8", "UTF-8", "TITLE x\n"},
        {"\xFF\xFE" + encoded("TITLE 天空\n", "UTF-16LE"), "UTF-16LE", "UTF-16LE", "TITLE 天空\n"},
        // A byte the encoding has no character for is an error, never dropped.
        {encoded(gbkTitles, "GBK"), "UTF-8", nullptr, "CUE 文件不是 UTF-8 编码：第 4 行"},
        {"TITLE a\nTITLE \x81\x30\n", "SHIFT_JIS", nullptr, "第 2 行有无法转换的字节"},
        // What glibc's UTF-8 decoder lets through: past U+10FFFF, surrogates, overlong forms.
        {"TITLE a\r\nTITLE \xF5\xBB\xBF\xBE\r\n", "UTF-8", nullptr, "第 2 行有无法转换的字节"},
        {"TITLE \xED\xA0\x80\n", "UTF-8", nullptr, "第 1 行"},
        {"TITLE \xC0\xAF\n", "UTF8", nullptr, "第 1 行"},
        {"TITLE \x81\n", "WINDOWS-1252", nullptr, "第 1 行"},
        {"TITLE a\nTITLE \xA4", "GBK", nullptr, "第 2 行"},  // cut after a lead byte
        {"TITLE x\n", "KLINGON-8", nullptr, "不认识的编码：KLINGON-8"},
    };
    for (const auto& c : cases) {
        const SheetTextResult result = SheetText::decode(c.bytes, c.forced);
        // A null expected encoding marks a refusal: textOrError is then a phrase the error must
        // contain, and no partial text may come back.
        if (c.encoding == nullptr) {
            EXPECT_FALSE(result.ok()) << c.forced;
            EXPECT_NE(result.error.find(c.textOrError), std::string::npos)
                << c.forced << ": " << result.error;
            EXPECT_TRUE(result.text.empty());
            continue;
        }
        ASSERT_TRUE(result.ok()) << c.forced << ": " << result.error;
        EXPECT_TRUE(result.forced);
        EXPECT_EQ(result.encoding, c.encoding);
        EXPECT_EQ(result.text, c.textOrError) << c.forced;
        // The name given back forces the same reading again.
        EXPECT_EQ(SheetText::decode(c.bytes, result.encoding).text, c.textOrError);
    }
}

// These cases have no forced name: input that is too large, and bytes that contradict their own
// byte-order mark, which must be refused rather than handed to detection.
TEST(SheetText, Refusals) {
    const struct {
        std::string bytes;
        const char* error;
    } cases[] = {
        {std::string(SheetText::kMaxBytes + 1, 'a'), "CUE 文件太大"},
        {"\xEF\xBB\xBFTITLE a\nPERFORMER b\nTITLE \xB0\xA1\n", "标明是 UTF-8，但第 3 行不是"},
        {"\xFF\xFE" + std::string("T\0\0\xD8", 4), "标明是 UTF-16LE"},  // a lone surrogate
    };
    for (const auto& c : cases) {
        const SheetTextResult result = SheetText::decode(c.bytes);
        EXPECT_FALSE(result.ok());
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
    // The size limit is inclusive: exactly kMaxBytes bytes still decode.
    EXPECT_TRUE(SheetText::decode(std::string(SheetText::kMaxBytes, 'a')).ok());
}

// firstInvalid gives the offset where the first ill-formed sequence starts, or npos when every
// byte is well formed, the empty string included; "\xE5\xA4\x29" gives 0 because the sequence at 0
// lacks its third byte.
TEST(SheetText, Utf8Validity) {
    const struct {
        std::string bytes;
        size_t firstInvalid;
    } cases[] = {
        {"", std::string::npos},
        {"abc", std::string::npos},
        {"天空 Für 🎵", std::string::npos},
        {"\xF4\x8F\xBF\xBF", std::string::npos},  // U+10FFFF, the last
        {"\xED\x9F\xBF", std::string::npos},      // U+D7FF, before the surrogates
        {"a\xC0\xAF", 1},                         // overlong '/'
        {"ab\xE0\x80\xAF", 2},                    // overlong, three bytes
        {"\xF0\x80\x80\xAF", 0},                  // overlong, four bytes
        {"x\xED\xA0\x80", 1},                     // a surrogate
        {"\xF4\x90\x80\x80", 0},                  // past U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"abc\xE5\xA4", 3},  // cut at the end
        {"\x80", 0},
        {"\xE5\xA4\x29", 0},  // a continuation byte missing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(talwyn::media::utf8::firstInvalid(c.bytes), c.firstInvalid) << c.bytes;
    }
    // codePoints yields one char32_t per character: "a天🎵" is 1 + 3 + 4 bytes and yields three code
    // points.
    EXPECT_EQ(talwyn::media::utf8::codePoints("a天🎵"), std::u32string(U"a天🎵"));
}
