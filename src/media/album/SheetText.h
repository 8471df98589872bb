#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A CUE sheet's bytes as UTF-8 text. Sheets come in whatever the ripping machine used: UTF-8
// (with or without a byte-order mark), UTF-16 from Windows tools, or a legacy code page: GBK
// most of all, Big5, Shift-JIS, EUC-KR, Windows-1251/1252.
//
// Detection, in order:
//  1. A byte-order mark: UTF-8, UTF-16LE/BE, UTF-32LE/BE. A sheet marked UTF-8 whose bytes are
//     not is refused, naming the line.
//  2. UTF-16 without a mark, when one of each pair of bytes is mostly zero and the other
//     hardly ever (the sheet's keywords are ASCII).
//  3. Well-formed UTF-8 (pure ASCII included) is UTF-8, taken as it is.
//  4. Otherwise the candidates are uchardet's guess and GB18030, BIG5, SHIFT_JIS, EUC-KR,
//     WINDOWS-1251, WINDOWS-1252. Those that convert without an error are scored by how much
//     their text looks like real titles (TextPlausibility.h) and the best is taken: converting
//     cleanly proves little, since GB18030 decodes nearly every Shift-JIS or Big5 sheet and
//     a single-byte code page decodes anything. On a tie uchardet's guess wins when it is a
//     CJK multi-byte encoding (its frequency model tells GBK from EUC-KR, whose common blocks
//     overlap), else the earlier of the list (GBK titles are the common case).
//
// A forced encoding is used as given (the names below and their usual aliases, or any name
// glibc's iconv knows); a byte it cannot convert is an error, never dropped.
//
// The names given back are the ones a person reads and can force again: "UTF-8", "UTF-16LE",
// "UTF-16BE", "UTF-32LE", "UTF-32BE", "GB18030", "BIG5", "SHIFT_JIS", "EUC-KR", "EUC-JP",
// "WINDOWS-1251", "WINDOWS-1252" …; each legacy one is converted by its Windows form (GBK's
// superset GB18030, CP950, CP932, CP949, CP125x), since that is what the rippers wrote with:
// in CP932 a 0x5C is the backslash of a Windows path, not a yen sign.

namespace talwyn::media {

struct SheetTextResult {
    std::string text;      // UTF-8, without a byte-order mark
    std::string encoding;  // the encoding used
    bool forced = false;   // given by the caller rather than detected
    std::string error;     // why there is no text (in Chinese, for the user)

    bool ok() const { return error.empty(); }
};

class SheetText {
  public:
    // Larger sheets are refused: a real one is a few kilobytes.
    static constexpr size_t kMaxBytes = size_t(1) << 20;

    // The bytes as UTF-8: detected when forcedEncoding is empty, else in that encoding.
    static SheetTextResult decode(std::string_view bytes, const std::string& forcedEncoding = {});
};

}  // namespace talwyn::media
