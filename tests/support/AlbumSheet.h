#pragma once

#include <QFile>
#include <QString>

#include <iconv.h>

#include <string>

// The album the album tests share: a sheet of three tracks over one image, written in the legacy
// encoding a ripper on a Chinese Windows would have used.

namespace talwyn::test {

// An image of 3.2 s and 37 samples at 44.1 kHz.
inline constexpr int64_t kAlbumImageFrames = 141157;

// The text in another encoding; empty when it cannot be said in it.
inline std::string encoded(const std::string& utf8, const char* encoding) {
    iconv_t convert = iconv_open(encoding, "UTF-8");
    if (convert == iconv_t(-1)) {
        return {};
    }
    std::string out(utf8.size() * 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* to = out.data();
    const size_t done = iconv(convert, &in, &inLeft, &to, &outLeft);
    iconv_close(convert);
    if (done == size_t(-1)) {
        return {};
    }
    out.resize(out.size() - outLeft);
    return out;
}

inline bool writeBytes(const QString& path, const std::string& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

// Three tracks: the second with a pregap (which belongs to the first), the third running to
// the end. Track 2 starts at 1.4 s (61,740 samples), track 3 at 2 s 50 frames (117,600).
inline std::string threeTrackSheet(const std::string& file) {
    return "REM GENRE \"Rock\"\r\nREM DATE 1999\r\nPERFORMER \"乐队\"\r\nTITLE \"测试专辑\"\r\n"
           "FILE \"" +
           file +
           "\" WAVE\r\n"
           "  TRACK 01 AUDIO\r\n    TITLE \"序曲\"\r\n    INDEX 01 00:00:00\r\n"
           "  TRACK 02 AUDIO\r\n    TITLE \"尾声/终\"\r\n    INDEX 00 00:01:00\r\n"
           "    INDEX 01 00:01:30\r\n"
           "  TRACK 03 AUDIO\r\n    TITLE \"Third\"\r\n    INDEX 01 00:02:50\r\n";
}

}  // namespace talwyn::test
