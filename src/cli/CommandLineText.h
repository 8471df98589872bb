#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The command line's bytes as text for QCommandLineParser and back: one Latin-1 character a byte,
// so file names (and UTF-8 preset texts) come out exactly as they went in, whatever the locale.

namespace talwyn::cli {

QString asText(const std::string& bytes);
std::string asBytes(const QString& text);
QStringList asTexts(const std::vector<std::string>& arguments);
std::vector<std::string> asByteStrings(const QStringList& texts);

}  // namespace talwyn::cli
