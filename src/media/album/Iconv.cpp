/*
 * Wraps one iconv handle opened to convert into UTF-8. kept hands out converters cached per thread
 * by encoding name. toUtf8 resets the handle's shift state, converts into a buffer that grows on
 * demand, then flushes, so one converter can serve call after call.
 */
#include "media/album/Iconv.h"

#include <cerrno>
#include <map>
#include <memory>

namespace talwyn::media {

Iconv::Iconv(const std::string& fromEncoding)
    : handle_(::iconv_open("UTF-8", fromEncoding.c_str())) {}

Iconv::~Iconv() {
    if (valid()) {
        ::iconv_close(handle_);
    }
}

// The map is thread_local, so no lock is needed. An unknown name is cached too, as an invalid
// converter, so callers check valid(). Clearing at 32 names destroys every converter of this
// thread, ending references returned by earlier calls.
Iconv& Iconv::kept(const std::string& fromEncoding) {
    // Names come from users too: a bounded number is kept.
    constexpr size_t kMostKept = 32;
    thread_local std::map<std::string, std::unique_ptr<Iconv>> converters;
    auto found = converters.find(fromEncoding);
    if (found == converters.end()) {
        if (converters.size() >= kMostKept) {
            converters.clear();
        }
        found = converters.emplace(fromEncoding, std::make_unique<Iconv>(fromEncoding)).first;
    }
    return *found->second;
}

bool Iconv::toUtf8(std::string_view bytes, std::string& out, size_t& badOffset) {
    out.clear();
    badOffset = 0;
    if (!valid()) {
        return false;
    }
    ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
    // UTF-8 takes at most 3 bytes for a character of a 1- or 2-byte encoding, 4 for the rest.
    out.resize(bytes.size() * 3 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t used = 0;
    bool flushed = false;
    // Once input is used up, the next pass makes one flush call with null input, which writes any
    // closing shift sequence. Only a success after that ends the loop. Empty input therefore makes
    // two flush calls.
    while (true) {
        char* to = out.data() + used;
        size_t toLeft = out.size() - used;
        const size_t result = inLeft > 0 ? ::iconv(handle_, &in, &inLeft, &to, &toLeft)
                                         : ::iconv(handle_, nullptr, nullptr, &to, &toLeft);
        const int error = errno;
        used = out.size() - toLeft;
        if (result != size_t(-1)) {
            if (inLeft == 0 && flushed) {
                break;
            }
            flushed = inLeft == 0;
            continue;
        }
        // E2BIG only means the buffer filled. Pointers are recomputed from used after the resize,
        // so conversion resumes where it stopped. Any other error fails with the offset of the
        // input byte iconv stopped at.
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        badOffset = bytes.size() - inLeft;
        out.clear();
        return false;
    }
    out.resize(used);
    return true;
}

}  // namespace talwyn::media
