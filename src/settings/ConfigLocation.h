#pragma once

#include <QString>

// Where option.ini lives: the folder named by TALWYN_CONFIG_DIR; else beside the executable when
// that folder keeps its own settings (a build, or a portable copy) and is writable; else the
// user's configuration folder ($XDG_CONFIG_HOME/talwynwav, by default ~/.config/talwynwav).
// An installed program never writes beside itself, wherever it was installed or moved to.

namespace talwyn::settings {

struct ConfigLocation {
    static QString optionIniPath();

    // A folder keeps its own settings when a build made it (CMake's CMakeCache.txt is there) or
    // when it holds a file named "portable" (a copy carried from machine to machine).
    static bool keepsOwnSettings(const QString& executableFolder);

    // The folder choice itself, for callers that know the facts.
    static QString chooseFolder(const QString& configDirVariable, const QString& executableFolder,
                                bool executableFolderWritable, bool executableFolderKeepsSettings,
                                const QString& xdgConfigHome, const QString& home);
};

}  // namespace talwyn::settings
