/*
 * Turns a sheet's bytes into UTF-8, by a named encoding or by detection. Names are matched against
 * a table of known encodings, each giving the name shown to users, the iconv converter, and the
 * common Han set used for scoring. detect tries byte-order marks, unmarked UTF-16, plain UTF-8,
 * then scores every legacy candidate that converts with textPlausibility and keeps the highest.
 * Converters all come from Iconv::kept, and every success passes through decoded, which strips
 * leading UTF-8 byte-order marks.
 */
#include "media/album/SheetText.h"

#include "media/album/Iconv.h"
#include "media/album/TextPlausibility.h"
#include "media/album/Utf8.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace talwyn::media {
namespace {

// han picks which common Han set earns the higher score in textPlausibility. cjkMultiByte decides
// whether uchardet's guess is tried before the fallbacks or after them.
struct Encoding {
    std::string name;       // as shown and given back
    std::string converter;  // what iconv converts it with
    CommonHan han = CommonHan::None;
    bool cjkMultiByte = false;
};

struct KnownEncoding {
    const char* name;
    const char* converter;
    CommonHan han;
    bool cjkMultiByte;
    // The names it is known by, upper case without '-', '_' and spaces.
    std::array<const char*, 8> aliases;
};

// Entries are searched in order and the first alias match wins. Unused alias slots are null and
// skipped. Example: "gb_2312" becomes the key GB2312, which maps to the name GB18030 and the
// converter GB18030.
const KnownEncoding kKnown[] = {
    {"UTF-8", "UTF-8", CommonHan::None, false, {"UTF8"}},
    {"UTF-16LE", "UTF-16LE", CommonHan::None, false, {"UTF16LE"}},
    {"UTF-16BE", "UTF-16BE", CommonHan::None, false, {"UTF16BE"}},
    {"UTF-16", "UTF-16", CommonHan::None, false, {"UTF16", "UCS2"}},
    {"UTF-32LE", "UTF-32LE", CommonHan::None, false, {"UTF32LE"}},
    {"UTF-32BE", "UTF-32BE", CommonHan::None, false, {"UTF32BE"}},
    {"GB18030",
     "GB18030",
     CommonHan::Gb2312,
     true,
     {"GB18030", "GBK", "GB2312", "CP936", "MS936", "EUCCN", "WINDOWS936"}},
    {"BIG5", "CP950", CommonHan::Big5, true, {"BIG5", "CP950", "MS950", "BIGFIVE"}},
    {"SHIFT_JIS",
     "CP932",
     CommonHan::Jis,
     true,
     {"SHIFTJIS", "SJIS", "CP932", "MS932", "WINDOWS31J", "MSKANJI"}},
    {"EUC-JP", "EUC-JP", CommonHan::Jis, true, {"EUCJP"}},
    {"EUC-KR", "CP949", CommonHan::None, true, {"EUCKR", "CP949", "UHC", "MS949", "KSC56011987"}},
    {"EUC-TW", "EUC-TW", CommonHan::Big5, true, {"EUCTW"}},
    {"WINDOWS-1250", "CP1250", CommonHan::None, false, {"WINDOWS1250", "CP1250"}},
    {"WINDOWS-1251", "CP1251", CommonHan::None, false, {"WINDOWS1251", "CP1251"}},
    {"WINDOWS-1252", "CP1252", CommonHan::None, false, {"WINDOWS1252", "CP1252"}},
    {"WINDOWS-1253", "CP1253", CommonHan::None, false, {"WINDOWS1253", "CP1253"}},
    {"WINDOWS-1254", "CP1254", CommonHan::None, false, {"WINDOWS1254", "CP1254"}},
    {"WINDOWS-1255", "CP1255", CommonHan::None, false, {"WINDOWS1255", "CP1255"}},
    {"WINDOWS-1256", "CP1256", CommonHan::None, false, {"WINDOWS1256", "CP1256"}},
    {"WINDOWS-1257", "CP1257", CommonHan::None, false, {"WINDOWS1257", "CP1257"}},
    {"WINDOWS-1258", "CP1258", CommonHan::None, false, {"WINDOWS1258", "CP1258"}},
};

// The legacy encodings tried in turn, GBK first: the common case of the program's users.
const char* const kFallbacks[] = {"GB18030", "BIG5",         "SHIFT_JIS",
                                  "EUC-KR",  "WINDOWS-1251", "WINDOWS-1252"};

std::string trimmed(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && space(s.back())) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

// Upper-casing and dropping '-', '_' and spaces turns "Shift_JIS", "shift-jis" and "SHIFT JIS"
// into the one key SHIFTJIS. Tabs and line ends are kept, so a name carrying them matches no alias
// and goes to named's iconv path.
std::optional<Encoding> known(std::string_view givenName) {
    std::string key;
    for (char c : utf8::asciiUpper(givenName)) {
        if (c != '-' && c != '_' && c != ' ') {
            key += c;
        }
    }
    for (const KnownEncoding& k : kKnown) {
        for (const char* alias : k.aliases) {
            if (alias != nullptr && key == alias) {
                return Encoding{k.name, k.converter, k.han, k.cjkMultiByte};
            }
        }
    }
    return std::nullopt;
}

// The encoding a name stands for: a known one, or the name itself for iconv.
Encoding named(std::string_view givenName) {
    if (auto k = known(givenName)) {
        return *k;
    }
    // An unknown name keeps han None and cjkMultiByte false and goes to iconv upper-cased. Whether
    // iconv knows it shows only where its converter is used.
    const std::string name = utf8::asciiUpper(trimmed(givenName));
    return Encoding{name, name};
}

// The 1-based line of a byte offset, counting CR LF, LF and CR as one line end each.
int lineAt(std::string_view bytes, size_t offset) {
    int line = 1;
    for (size_t i = 0; i < offset && i < bytes.size(); ++i) {
        if (bytes[i] == '\n' ||
            (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) {
            ++line;
        }
    }
    return line;
}

std::string withoutByteOrderMarks(std::string text) {
    size_t marks = 0;
    // All repeated marks are removed. marks grows only by three matched bytes, so it never passes
    // the size and compare never throws.
    while (text.compare(marks, 3, "\xEF\xBB\xBF") == 0) {
        marks += 3;
    }
    text.erase(0, marks);
    return text;
}

// The only way to a success: error stays empty, so ok() holds.
SheetTextResult decoded(std::string text, std::string encoding, bool forced) {
    SheetTextResult result;
    result.text = withoutByteOrderMarks(std::move(text));
    result.encoding = std::move(encoding);
    result.forced = forced;
    return result;
}

SheetTextResult failed(std::string error) {
    SheetTextResult result;
    result.error = std::move(error);
    return result;
}

// UTF-16 without a byte-order mark: the ASCII keywords leave one byte of most pairs zero.
std::optional<std::string> unmarkedUtf16(std::string_view bytes) {
    // A parity is chosen when at least half the pairs are zero in it and the other parity has at
    // most an eighth as many zeros. Example: "TITLE" in UTF-16LE is 5 pairs with 5 odd zeros and 0
    // even, so it is UTF-16LE. A trailing odd byte is not counted.
    const size_t pairs = bytes.size() / 2;
    if (pairs < 2) {
        return std::nullopt;
    }
    size_t zeroEven = 0, zeroOdd = 0;
    for (size_t i = 0; i < pairs * 2; ++i) {
        if (bytes[i] == '\0') {
            ++(i % 2 == 0 ? zeroEven : zeroOdd);
        }
    }
    if (zeroOdd * 2 >= pairs && zeroEven * 8 <= zeroOdd) {
        return "UTF-16LE";
    }
    if (zeroEven * 2 >= pairs && zeroOdd * 8 <= zeroEven) {
        return "UTF-16BE";
    }
    return std::nullopt;
}

std::string uchardetGuess(std::string_view bytes) {
    const std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
    // A failed detector or a feed error gives an empty guess. That is no error: the fallbacks are
    // still tried.
    if (!detector || uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) {
        return {};
    }
    uchardet_data_end(detector.get());
    const char* charset = uchardet_get_charset(detector.get());
    return charset != nullptr ? charset : "";
}

// uchardet's answer as a candidate: Latin-1 is read as Windows-1252, as the rippers wrote it;
// the Unicode and 7-bit answers are for the steps before.
std::optional<Encoding> guessCandidate(const std::string& guess) {
    const std::string name = utf8::asciiUpper(guess);
    if (name.empty() || name == "ASCII" || name.rfind("UTF-", 0) == 0 ||
        name.rfind("ISO-2022", 0) == 0 || name.rfind("HZ", 0) == 0 ||
        name.rfind("X-ISO-10646", 0) == 0) {
        return std::nullopt;
    }
    if (name == "ISO-8859-1") {
        return named("WINDOWS-1252");
    }
    return named(name);
}

SheetTextResult detect(std::string_view bytes) {
    // A marked UTF-8 sheet with a bad byte is an error rather than a fall-through to detection.
    // The line is counted in the bytes after the mark.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        const std::string_view rest = bytes.substr(3);
        const size_t bad = utf8::firstInvalid(rest);
        if (bad != std::string_view::npos) {
            return failed("CUE 文件标明是 UTF-8，但第 " + std::to_string(lineAt(rest, bad)) +
                          " 行不是 UTF-8 文本");
        }
        return decoded(std::string(rest), "UTF-8", false);
    }
    struct Mark {
        std::string_view bytes;
        const char* encoding;
    };
    // UTF-32LE's mark begins as UTF-16LE's does: the longer first.
    const Mark marks[] = {{std::string_view("\xFF\xFE\0\0", 4), "UTF-32LE"},
                          {std::string_view("\0\0\xFE\xFF", 4), "UTF-32BE"},
                          {"\xFF\xFE", "UTF-16LE"},
                          {"\xFE\xFF", "UTF-16BE"}};
    // The reported byte is 1-based in the whole file: bad, plus the mark's length, plus one.
    // Example: a UTF-16LE mark and iconv stopping at input offset 7 give byte 10.
    for (const Mark& mark : marks) {
        if (bytes.substr(0, mark.bytes.size()) == mark.bytes) {
            std::string text;
            size_t bad = 0;
            if (!Iconv::kept(mark.encoding).toUtf8(bytes.substr(mark.bytes.size()), text, bad)) {
                return failed(std::string("CUE 文件标明是 ") + mark.encoding + "，但从第 " +
                              std::to_string(bad + mark.bytes.size() + 1) + " 字节起不是有效的 " +
                              mark.encoding);
            }
            return decoded(std::move(text), mark.encoding, false);
        }
    }
    // Unlike a marked sheet, an unmarked UTF-16 guess that fails to convert is dropped, and
    // detection goes on.
    if (const auto utf16 = unmarkedUtf16(bytes)) {
        std::string text;
        size_t bad = 0;
        if (Iconv::kept(*utf16).toUtf8(bytes, text, bad)) {
            return decoded(std::move(text), *utf16, false);
        }
    }
    // Pure ASCII is valid UTF-8, so such a sheet stops here and never reaches uchardet.
    if (utf8::valid(bytes)) {
        return decoded(std::string(bytes), "UTF-8", false);
    }

    // Order is the tie-break, since only a strictly higher score replaces the best. A CJK
    // multi-byte guess goes first, the fallbacks follow without a repeat of the guess, and a
    // single-byte guess goes last. Example: the guess EUC-KR gives EUC-KR, GB18030, BIG5,
    // SHIFT_JIS, WINDOWS-1251, WINDOWS-1252.
    std::vector<Encoding> candidates;
    const std::optional<Encoding> guess = guessCandidate(uchardetGuess(bytes));
    if (guess && guess->cjkMultiByte) {
        candidates.push_back(*guess);
    }
    for (const char* name : kFallbacks) {
        if (!guess || guess->name != name) {
            candidates.push_back(named(name));
        }
    }
    if (guess && !guess->cjkMultiByte) {
        candidates.push_back(*guess);
    }
    std::optional<SheetTextResult> best;
    // Scores may be negative. The first candidate that converts is taken whatever its score, and
    // later ones must beat it strictly.
    int bestScore = 0;
    for (const Encoding& candidate : candidates) {
        std::string text;
        size_t bad = 0;
        if (!Iconv::kept(candidate.converter).toUtf8(bytes, text, bad)) {
            continue;
        }
        const int score = textPlausibility(text, candidate.han);
        if (!best || score > bestScore) {
            best = decoded(std::move(text), candidate.name, false);
            bestScore = score;
        }
    }
    // Reached only when every candidate failed to convert.
    if (!best) {
        return failed("CUE 文件的编码无法识别");
    }
    return *best;
}

}  // namespace

// The size limit is checked first, for forced encodings too. An empty or whitespace-only forced
// name means detection.
SheetTextResult SheetText::decode(std::string_view bytes, const std::string& forcedEncoding) {
    if (bytes.size() > kMaxBytes) {
        return failed("CUE 文件太大（超过 1 MiB），不像是 CUE 文件");
    }
    if (trimmed(forcedEncoding).empty()) {
        return detect(bytes);
    }
    const Encoding encoding = named(forcedEncoding);
    Iconv& convert = Iconv::kept(encoding.converter);
    // An unknown name is refused before any conversion, with the name as the caller gave it.
    if (!convert.valid()) {
        return failed("不认识的编码：" + forcedEncoding);
    }
    std::string text;
    size_t bad = 0;
    bool converted = false;
    // UTF-8 is checked by utf8::firstInvalid instead of iconv, and the bytes are copied unchanged.
    // bad is then the offset of the first invalid byte.
    if (encoding.name == "UTF-8") {
        // glibc's UTF-8 decoder lets through what Unicode forbids (F5 BB BF, past U+10FFFF).
        bad = utf8::firstInvalid(bytes);
        converted = bad == std::string_view::npos;
        text = converted ? std::string(bytes) : std::string();
    } else {
        converted = convert.toUtf8(bytes, text, bad) && utf8::valid(text);
    }
    if (!converted) {
        return failed("CUE 文件不是 " + encoding.name + " 编码：第 " +
                      std::to_string(lineAt(bytes, bad)) + " 行有无法转换的字节");
    }
    // Marked true as forced. decoded still strips leading UTF-8 byte-order marks from the
    // converted text.
    return decoded(std::move(text), encoding.name, true);
}

}  // namespace talwyn::media
