/*
 * Scores decoded text by how much its non-ASCII characters look like real titles rather than a
 * wrong decoding. Common-character sets (GB2312 level 1, Big5 frequent, JIS level 1 Han, KS X 1001
 * Hangul) are built once, on first use, by converting each two-byte code through iconv.
 * textPlausibility then walks the code points, adding for characters in the candidate's own set or
 * placed plausibly, and subtracting for control, private-use and replacement characters and for
 * runs that look mis-decoded. Printable ASCII counts for nothing.
 */
#include "media/album/TextPlausibility.h"

#include "media/album/Iconv.h"
#include "media/album/Utf8.h"

#include <bitset>
#include <string>

namespace talwyn::media {
namespace {

constexpr char32_t kHanFirst = 0x4E00, kHanLast = 0x9FFF;
constexpr char32_t kHangulFirst = 0xAC00, kHangulLast = 0xD7A3;

using HanBits = std::bitset<kHanLast - kHanFirst + 1>;
using HangulBits = std::bitset<kHangulLast - kHangulFirst + 1>;

// The characters of a block of two-byte codes of a legacy character set, found by converting
// each code: the sets' tables are glibc's, nothing is copied here.
template <typename Bits>
void markBlock(Bits& bits, char32_t first, const char* encoding, unsigned leadFirst,
               unsigned leadLast, unsigned lastCode, bool lowTrails) {
    // Each code is converted alone. A result of several code points, or one outside the bit range,
    // is left out. Trails 0x7F–0xA0 are always skipped, and lowTrails adds Big5's 0x40–0x7E.
    // lastCode cuts the last lead short: with 0xC67E, lead 0xC6 keeps only trails 0x40–0x7E.
    Iconv convert(encoding);
    std::string utf8;
    size_t bad = 0;
    for (unsigned lead = leadFirst; lead <= leadLast; ++lead) {
        for (unsigned trail = lowTrails ? 0x40 : 0xA1; trail <= 0xFE; ++trail) {
            if ((lead << 8 | trail) > lastCode || (trail > 0x7E && trail < 0xA1)) {
                continue;
            }
            const char code[2] = {char(lead), char(trail)};
            if (!convert.toUtf8(std::string_view(code, 2), utf8, bad)) {
                continue;
            }
            const std::u32string c = utf8::codePoints(utf8);
            if (c.size() == 1 && c[0] >= first && c[0] - first < bits.size()) {
                bits.set(c[0] - first);
            }
        }
    }
}

struct CommonSets {
    HanBits gb2312, big5, jis, any;
    HangulBits ksx1001;

    // Built once inside commonSets' static, whose initialisation the language makes thread-safe,
    // so the first call pays for four block scans. any, the union of the three Han sets, lets a
    // Han character common in another set earn one point.
    CommonSets() {
        markBlock(gb2312, kHanFirst, "GB18030", 0xB0, 0xD7, 0xD7FE, false);  // level 1
        markBlock(big5, kHanFirst, "BIG5", 0xA4, 0xC6, 0xC67E, true);        // frequent set
        markBlock(jis, kHanFirst, "EUC-JP", 0xB0, 0xCF, 0xCFFE, false);      // level 1
        markBlock(ksx1001, kHangulFirst, "EUC-KR", 0xB0, 0xC8, 0xC8FE, false);
        any = gb2312 | big5 | jis;
    }
};

const CommonSets& commonSets() {
    static const CommonSets sets;
    return sets;
}

bool asciiLetter(char32_t c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
bool han(char32_t c) {
    return c >= kHanFirst && c <= kHanLast;
}
bool kana(char32_t c) {
    return c >= 0x3041 && c <= 0x30FF;
}
bool hangul(char32_t c) {
    return c >= kHangulFirst && c <= kHangulLast;
}
bool cjk(char32_t c) {
    return han(c) || kana(c) || hangul(c);
}
bool halfWidthKana(char32_t c) {
    return c >= 0xFF61 && c <= 0xFF9F;
}
bool latinLetter(char32_t c) {
    return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
}
bool basicCyrillic(char32_t c) {
    return (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451;
}
bool cyrillicUpper(char32_t c) {
    return (c >= 0x410 && c <= 0x42F) || c == 0x401;
}
bool cyrillicLower(char32_t c) {
    return (c >= 0x430 && c <= 0x44F) || c == 0x451;
}

// Punctuation and signs that real titles of any script use: neither for nor against.
bool neutralSign(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF60) ||
           (c >= 0x2010 && c <= 0x2027) || (c >= 0x2160 && c <= 0x217F) ||
           (c >= 0x2460 && c <= 0x2473) || c == 0xA0 || c == 0xA1 || c == 0xAB || c == 0xB0 ||
           c == 0xB7 || c == 0xBB || c == 0xBF || c == 0xD7 || c == 0x203B || c == 0x2605 ||
           c == 0x2606 || c == 0x266A || c == 0x266B;
}

bool junk(char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F) ||
           (c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD;
}

// Example: with own Gb2312, a character in GB2312 level 1 scores 2, one only in Big5's frequent
// set scores 1, and one in no set scores 0. An own of None, as for EUC-KR, gives at most 1.
int hanScore(char32_t c, CommonHan own, const CommonSets& sets) {
    const size_t at = c - kHanFirst;
    const bool inOwn = (own == CommonHan::Gb2312 && sets.gb2312.test(at)) ||
                       (own == CommonHan::Big5 && sets.big5.test(at)) ||
                       (own == CommonHan::Jis && sets.jis.test(at));
    return inOwn ? 2 : sets.any.test(at) ? 1 : 0;
}

}  // namespace

int textPlausibility(std::string_view text, CommonHan own) {
    const CommonSets& sets = commonSets();
    const std::u32string s = utf8::codePoints(text);
    int score = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        // Skipping printable ASCII keeps a sheet's keywords from outweighing its titles.
        if (c >= 0x20 && c < 0x7F) {
            continue;
        }
        // Text edges count as spaces, so the first and last characters are never beside a letter.
        const char32_t before = i > 0 ? s[i - 1] : U' ';
        const char32_t after = i + 1 < s.size() ? s[i + 1] : U' ';
        const bool besideLetter = asciiLetter(before) || asciiLetter(after);
        if (cjk(c)) {
            // A CJK character between two ASCII letters scores -2, whatever set it is in.
            if (asciiLetter(before) && asciiLetter(after)) {
                score -= 2;
            } else if (han(c)) {
                score += hanScore(c, own, sets);
            } else if (kana(c)) {
                score += 2;
            } else {
                // Hangul earns 2 only inside the KS X 1001 common block; other syllables add
                // nothing.
                score += sets.ksx1001.test(c - kHangulFirst) ? 2 : 0;
            }
        } else if (neutralSign(c) || (c >= 0x400 && c <= 0x4FF && !basicCyrillic(c)) || c == '\t' ||
                   c == '\n' || c == '\r') {
            continue;
        } else if (latinLetter(c)) {
            // One byte of a Latin-1 text is one letter in a word; mojibake is a run of them.
            score += besideLetter ? 2 : -1;
        } else if (basicCyrillic(c)) {
            // An upper-case letter directly after a lower-case one scores -1, as does one beside
            // an ASCII letter; otherwise a basic Cyrillic letter scores +1.
            const bool caseBreak = cyrillicUpper(c) && cyrillicLower(before);
            score += besideLetter || caseBreak ? -1 : 1;
        } else if (halfWidthKana(c)) {
            // Half-width kana scores -2 beside a CJK character and +1 otherwise.
            score += cjk(before) || cjk(after) ? -2 : 1;
        } else if (junk(c)) {
            score -= 2;
        } else {
            // Anything outside these classes, Greek or Arabic letters for example, costs one
            // point.
            score -= 1;
        }
    }
    return score;
}

}  // namespace talwyn::media
