#pragma once

#include <QString>

namespace talwyn::app::AppPaths {

QString executableFolder();
// A file the program only reads: beside the executable in a build or a portable copy, else in
// share/talwynwav/ next to the executable's bin/ (an installed program, wherever its prefix was
// put). When it is in neither place, the path beside the executable.
QString dataFile(const QString& name);

}  // namespace talwyn::app::AppPaths
