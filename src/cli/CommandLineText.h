#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

#include <string>
#include <vector>

// The command line's bytes as text for QCommandLineParser and back: one Latin-1 character a byte,
// so file names (and UTF-8 preset texts) come out exactly as they went in, whatever the locale.

namespace talwyn::cli {

QString asText(const std::string& bytes);
std::string asBytes(const QString& text);
QStringList asTexts(const std::vector<std::string>& arguments);
std::vector<std::string> asByteStrings(const QStringList& texts);

// Why the parser refused the command line, in the tool's own language: Qt's own texts are
// English, and the tool loads no translation of them.
std::string optionErrorText(const QCommandLineParser& parser);

// Says on standard error, in one line, what is wrong with the command line and where its usage
// is (helpCommand, e.g. "talwynwav-cli convert --help"): the whole usage would bury the one line
// that matters. Returns the exit status of a wrong command line.
int usageError(const std::string& problem, const char* helpCommand);

}  // namespace talwyn::cli
