#include "cli/CommandLineText.h"

namespace talwyn::cli {

QString asText(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

std::string asBytes(const QString& text) {
    return text.toLatin1().toStdString();
}

QStringList asTexts(const std::vector<std::string>& arguments) {
    QStringList texts;
    for (const std::string& argument : arguments) {
        texts << asText(argument);
    }
    return texts;
}

std::vector<std::string> asByteStrings(const QStringList& texts) {
    std::vector<std::string> bytes;
    for (const QString& text : texts) {
        bytes.push_back(asBytes(text));
    }
    return bytes;
}

}  // namespace talwyn::cli
