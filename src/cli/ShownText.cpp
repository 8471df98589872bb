#include "cli/ShownText.h"

namespace talwyn::cli {
namespace {

bool continuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xbf) {
    return c >= low && c <= high;
}

// The length of the well-formed UTF-8 sequence at bytes[at] (Unicode's table 3-7: no overlong
// forms, no surrogates, nothing past U+10FFFF); 0 when there is none.
size_t sequenceLength(std::string_view bytes, size_t at) {
    const auto byte = [&](size_t i) {
        return at + i < bytes.size() ? (unsigned char)(bytes[at + i]) : 0;
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xc2 && lead <= 0xdf) {
        return continuation(byte(1)) ? 2 : 0;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        const unsigned char low = lead == 0xe0 ? 0xa0 : 0x80;
        const unsigned char high = lead == 0xed ? 0x9f : 0xbf;
        return continuation(byte(1), low, high) && continuation(byte(2)) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        const unsigned char low = lead == 0xf0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xf4 ? 0x8f : 0xbf;
        return continuation(byte(1), low, high) && continuation(byte(2)) && continuation(byte(3))
                   ? 4
                   : 0;
    }
    return 0;
}

void escape(std::string& shown, unsigned char c) {
    static const char kDigits[] = "0123456789abcdef";
    shown += "\\x";
    shown += kDigits[c >> 4];
    shown += kDigits[c & 0xf];
}

}  // namespace

std::string shownText(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const auto c = (unsigned char)(bytes[at]);
        const size_t length = sequenceLength(bytes, at);
        if (c == '\\') {
            shown += "\\\\";
        } else if (c < 0x20 || c == 0x7f) {
            escape(shown, c);
        } else if (length == 2 && c == 0xc2 && (unsigned char)(bytes[at + 1]) < 0xa0) {
            // A C1 control: CSI (U+009B) alone starts an escape sequence on many terminals.
            escape(shown, c);
            escape(shown, (unsigned char)(bytes[at + 1]));
        } else if (length == 0) {
            // A byte that is no UTF-8 is shown by its value rather than passed on: a terminal
            // not in UTF-8 may take it for a C1 control, one in UTF-8 shows "?" for it, and
            // either way the user could not tell which byte to type to name the file.
            escape(shown, c);
        } else {
            shown.append(bytes.substr(at, length));
        }
        at += length == 0 ? 1 : length;
    }
    return shown;
}

}  // namespace talwyn::cli
