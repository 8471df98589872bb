/*
 * Wraps the byte-string naming functions of media with QString arguments. Each call encodes its
 * text with QFile::encodeName and decodes results with QFile::decodeName, so both sides spell
 * names in the same file-system bytes. isVariant is worked out here, over the split parts of both
 * names.
 */
#include "joblist/OutputNaming.h"

#include "media/output/OutputName.h"

#include <QFile>

namespace talwyn::joblist::OutputNaming {
namespace {

std::string bytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

QString text(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

}  // namespace

QString withExtension(const QString& fileName, const QString& ext) {
    return text(media::withExtension(bytes(fileName), bytes(ext)));
}

QString outputPath(const QString& inputPath, const QString& folder, const QString& ext) {
    return text(media::outputPathFor(bytes(inputPath), bytes(folder), bytes(ext)));
}

bool isVariant(const QString& name, const QString& of) {
    const media::NameParts parts = media::splitName(bytes(name));
    const media::NameParts base = media::splitName(bytes(of));
    // A variant needs the same extension, the whole base stem as its prefix, an underscore, then
    // at least one character. For base "song.flac", "song_12.flac" qualifies and "song_.flac" is
    // refused here.
    if (parts.extension != base.extension || parts.stem.size() < base.stem.size() + 2 ||
        parts.stem.compare(0, base.stem.size(), base.stem) != 0 ||
        parts.stem[base.stem.size()] != '_') {
        return false;
    }
    const std::string number = parts.stem.substr(base.stem.size() + 1);
    // The suffix must be all digits: "song_a1.flac" is no variant.
    return number.find_first_not_of("0123456789") == std::string::npos;
}

bool occupied(const QString& path) {
    return media::occupied(bytes(path));
}

QString uniquePath(const QString& path, bool overwrite,
                   const std::function<bool(const QString&)>& taken) {
    return text(media::firstFreeVariant(bytes(path), overwrite, [&](const std::string& candidate) {
        return taken(text(candidate));
    }));
}

}  // namespace talwyn::joblist::OutputNaming
