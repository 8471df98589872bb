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
