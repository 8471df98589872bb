/*
 * Checks and decodes well-formed UTF-8 by walking the bytes with characterAt, which measures the
 * character at an offset and gives 0 for a malformed one. firstInvalid stops at the first 0.
 * codePoints instead puts U+FFFD for that one byte and resumes at the next, so a bad sequence of n
 * bytes may give several replacements.
 */
#include "media/album/Utf8.h"

namespace talwyn::media::utf8 {
namespace {

// The length of the well-formed character at the offset, 0 when there is none.
size_t characterAt(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;  // overlong below U+0800
        } else if (lead == 0xED) {
            high = 0x9F;  // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;  // overlong below U+10000
        } else if (lead == 0xF4) {
            high = 0x8F;  // past U+10FFFF
        }
    } else {
        return 0;
    }
    // The length check and the lead byte's second-byte range are tested together; later bytes need
    // only the 10xxxxxx form. Example: ED A0 80 would encode the surrogate U+D800, and A0 is past
    // the 0x9F high set for ED, so the result is 0.
    if (s.size() - i < length || byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

}  // namespace

size_t firstInvalid(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = characterAt(bytes, i);
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

std::u32string codePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = characterAt(text, i);
        if (length == 0) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        char32_t c = static_cast<unsigned char>(text[i]);
        if (length > 1) {
            // Keeps the lead byte's payload bits with masks 0x1F, 0x0F and 0x07 for lengths 2, 3
            // and 4. Example: C3 A9 gives 0x03 << 6 | 0x29 = U+00E9.
            c &= 0x7F >> length;
            for (size_t k = 1; k < length; ++k) {
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

}  // namespace talwyn::media::utf8
