/*
 * Converts command-line bytes to QString and back, one Latin-1 character per byte, and turns
 * QCommandLineParser's refusals into the tool's own language. optionErrorText checks unknown
 * option names first. It then tries Qt's two English messages for a missing or unexpected value.
 * Any other text passes through unchanged.
 */
#include "cli/CommandLineText.h"

#include "cli/ShownText.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cstdio>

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

std::string optionErrorText(const QCommandLineParser& parser) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        // Several unknown names are joined into one quoted run: names "a" and "b" give 未知选项 'a',
        // 'b'.
        return "未知选项 '" + asBytes(unknown.join(QStringLiteral("', '"))) + "'";
    }
    // The option's name is all the message holds besides Qt's words.
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpected(
        QStringLiteral("^Unexpected value after '(.*)'\\.$"));
    const QString text = parser.errorText();
    if (const QRegularExpressionMatch match = missing.match(text); match.hasMatch()) {
        return "选项 '" + asBytes(match.captured(1)) + "' 缺少值";
    }
    if (const QRegularExpressionMatch match = unexpected.match(text); match.hasMatch()) {
        return "选项 '" + asBytes(match.captured(1)) + "' 不接受值";
    }
    // A text that matches neither pattern is shown as Qt wrote it, in English.
    return asBytes(text);
}

int usageError(const std::string& problem, const char* helpCommand) {
    // The problem goes through shownText before printing; helpCommand is printed as given.
    std::fprintf(stderr, "talwynwav-cli: %s (用法见 %s)\n", shownText(problem).c_str(),
                 helpCommand);
    return 2;
}

}  // namespace talwyn::cli
