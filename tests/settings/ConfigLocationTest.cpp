#include "settings/ConfigLocation.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using talwyn::settings::ConfigLocation;

TEST(ConfigLocation, ChoosesTheFolder) {
    const struct {
        const char* variable;
        const char* executableFolder;
        bool writable;
        bool keepsSettings;  // a build or a portable copy
        const char* xdg;
        const char* expected;
    } cases[] = {
        {"/tmp/cfg/", "/opt/t", true, true, "", "/tmp/cfg"},           // the variable wins
        {"", "/home/u/build", true, true, "", "/home/u/build"},        // a build or portable copy
        {"", "/opt/t", false, true, "", "/home/u/.config/talwynwav"},  // read-only folder
        {"", "/opt/t", false, true, "/x/conf", "/x/conf/talwynwav"},   // XDG_CONFIG_HOME
        {"", "/usr/local/bin", true, false, "",
         "/home/u/.config/talwynwav"},  // installed, even as root
        {"", "/home/u/apps/bin", true, false, "", "/home/u/.config/talwynwav"},  // installed, moved
        {"", "/opt/t", false, false, "conf", "/home/u/.config/talwynwav"},  // relative XDG ignored
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConfigLocation::chooseFolder(QString::fromUtf8(c.variable),
                                               QString::fromUtf8(c.executableFolder), c.writable,
                                               c.keepsSettings, QString::fromUtf8(c.xdg),
                                               QStringLiteral("/home/u")),
                  QString::fromUtf8(c.expected))
            << c.executableFolder;
    }
}

TEST(ConfigLocation, KnowsAFolderThatKeepsItsSettings) {
    const struct {
        const char* marker;  // the file beside the executable; empty for none
        bool keeps;
    } cases[] = {
        {"", false},               // an installed bin/
        {"CMakeCache.txt", true},  // a build
        {"portable", true},        // a portable copy
        {"option.ini", false},     // settings left there earlier do not make it portable
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        if (*c.marker) {
            QFile file(folder.filePath(QString::fromUtf8(c.marker)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(ConfigLocation::keepsOwnSettings(folder.path()), c.keeps) << c.marker;
    }
}
