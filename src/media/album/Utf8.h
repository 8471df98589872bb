#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing past
// U+10FFFF. The sheet reader trusts text only after this check.

namespace talwyn::media::utf8 {

// The offset of the first byte that does not start a well-formed character; npos when every
// byte does.
size_t firstInvalid(std::string_view bytes);

inline bool valid(std::string_view bytes) {
    return firstInvalid(bytes) == std::string_view::npos;
}

// The code points of well-formed UTF-8 (what firstInvalid passed).
std::u32string codePoints(std::string_view text);

// The text with its ASCII letters in upper case, the other bytes as they are (keywords and
// encoding names, whatever else the line holds).
inline std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return out;
}

}  // namespace talwyn::media::utf8
