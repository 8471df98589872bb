/*
 * Finds the folder of option.ini. optionIniPath gathers the environment and the facts about the
 * executable's folder, and chooseFolder only decides between them, so the decision can be run on
 * given inputs.
 */
#include "settings/ConfigLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace talwyn::settings {

bool ConfigLocation::keepsOwnSettings(const QString& executableFolder) {
    const QDir folder(executableFolder);
    // Only presence is checked; either name counts, whether it is a file or a folder.
    return QFileInfo::exists(folder.filePath(QStringLiteral("CMakeCache.txt"))) ||
           QFileInfo::exists(folder.filePath(QStringLiteral("portable")));
}

QString ConfigLocation::chooseFolder(const QString& configDirVariable,
                                     const QString& executableFolder, bool executableFolderWritable,
                                     bool executableFolderKeepsSettings,
                                     const QString& xdgConfigHome, const QString& home) {
    // Any non-empty value wins, even a relative one; cleanPath only tidies it and keeps it
    // relative to the working folder.
    if (!configDirVariable.isEmpty()) {
        return QDir::cleanPath(configDirVariable);
    }
    // All three must hold; a build folder that cannot be written falls through to the user's
    // folder.
    if (!executableFolder.isEmpty() && executableFolderWritable && executableFolderKeepsSettings) {
        return QDir::cleanPath(executableFolder);
    }
    // A relative XDG_CONFIG_HOME is ignored, as desktops ignore it: it would follow the working
    // folder.
    const QString base = xdgConfigHome.isEmpty() || QDir::isRelativePath(xdgConfigHome)
                             ? home + QStringLiteral("/.config")
                             : xdgConfigHome;
    // With xdgConfigHome empty and home "/home/u", this gives "/home/u/.config/talwynwav"; with
    // xdgConfigHome "/x/", cleanPath folds the doubled slash into "/x/talwynwav".
    return QDir::cleanPath(base + QStringLiteral("/talwynwav"));
}

QString ConfigLocation::optionIniPath() {
    const QString executableFolder = QCoreApplication::applicationDirPath();
    const QString folder =
        chooseFolder(qEnvironmentVariable("TALWYN_CONFIG_DIR"), executableFolder,
                     QFileInfo(executableFolder).isWritable(), keepsOwnSettings(executableFolder),
                     qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
    return folder + QStringLiteral("/option.ini");
}

}  // namespace talwyn::settings
