#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

// glibc's iconv from one named encoding to UTF-8, strict: a byte that is no character of the
// encoding fails the conversion instead of being dropped or replaced.

namespace talwyn::media {

class Iconv {
  public:
    explicit Iconv(const std::string& fromEncoding);
    ~Iconv();
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // A converter of this thread kept open: glibc loads an encoding's module at each open and
    // unloads it at the last close, which costs more than converting a whole sheet.
    static Iconv& kept(const std::string& fromEncoding);

    // False when iconv knows no encoding of that name.
    bool valid() const { return handle_ != invalid(); }

    // The bytes as UTF-8 in out; false with the offset of the first byte that starts no
    // character of the encoding (or an incomplete one at the end) in badOffset.
    bool toUtf8(std::string_view bytes, std::string& out, size_t& badOffset);

  private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t handle_;
};

}  // namespace talwyn::media
