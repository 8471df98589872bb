#include "app/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace talwyn::app::AppPaths {

QString executableFolder() {
    return QCoreApplication::applicationDirPath();
}

QString dataFile(const QString& name) {
    const QString beside = executableFolder() + '/' + name;
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    // Found from the executable, not from the prefix the build was configured with: a package
    // unpacked elsewhere or an installed tree that was moved keeps working.
    const QString installed =
        QDir::cleanPath(executableFolder() + QStringLiteral("/../share/talwynwav/") + name);
    if (QFileInfo::exists(installed)) {
        return installed;
    }
    return beside;
}

}  // namespace talwyn::app::AppPaths
