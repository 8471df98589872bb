#pragma once

#include <string_view>

// How much a sheet decoded with one candidate encoding looks like text people write: real titles
// in Chinese, Japanese, Korean, Cyrillic or accented Latin against the mojibake the same bytes
// give in another encoding. Short sheets fool statistical detectors, and most legacy double-byte
// encodings decode one another's bytes without an error, so the candidates that convert cleanly
// are told apart by this score.
//
// Each character past ASCII counts: ideographs in the commonly used set of the candidate's own
// character set (GB2312 level 1, Big5's frequent set, JIS level 1) most, kana and the Hangul of
// KS X 1001 likewise; accented Latin letters when they sit in a word of ASCII letters (mojibake
// of a double-byte text comes in runs of them), Cyrillic letters when they do not, and in
// upper/lower case as words are written; half-width katakana only apart from other CJK
// characters. Private-use characters, C1 controls, stray symbols and CJK characters wedged
// between ASCII letters count against.

namespace talwyn::media {

// The ideographs an encoding writes most often, which count most in its own decoding.
enum class CommonHan { None, Gb2312, Big5, Jis };

// The score of UTF-8 text; higher is likelier. Only comparable between decodings of the same
// bytes.
int textPlausibility(std::string_view utf8, CommonHan own);

}  // namespace talwyn::media
