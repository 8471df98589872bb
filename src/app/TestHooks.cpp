/*
 * Carries out the test hooks over the main window. The constructor reads the three environment
 * variables once, and main calls selectProfile, writeRows, startConverting and reportPaths at
 * their moments. profile_ stays -1 unless TALWYN_TEST_PROFILE parses as a number. selectProfile
 * puts it back to -1 when no profile has that code, which also keeps startConverting from starting
 * a batch.
 */
#include "app/TestHooks.h"

#include "app/AppPaths.h"
#include "app/MainWindow.h"
#include "app/ProductInfo.h"
#include "catalogue/Catalogue.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

namespace talwyn::app {

TestHooks::TestHooks(MainWindow& window)
    : window_(window),
      rowsFile_(qEnvironmentVariable("TALWYN_TEST_ROWS_FILE")),
      pathsFile_(qEnvironmentVariable("TALWYN_TEST_PATHS_FILE")) {
    bool number = false;
    // An unset variable or text such as "7x" leaves number false and profile_ at -1; a negative
    // number is kept but counts as no profile.
    const int code = qEnvironmentVariableIntValue("TALWYN_TEST_PROFILE", &number);
    if (number) {
        profile_ = code;
    }
}

void TestHooks::selectProfile() {
    if (profile_ < 0) {
        return;
    }
    for (int category = 0; category < catalogue::kCategoryCount; ++category) {
        for (int index = 0; index < int(catalogue::profilesOf(category).size()); ++index) {
            // Categories and profiles are searched in order and the first matching code wins. The
            // category is selected before the profile because index counts within that category's
            // list.
            if (catalogue::profileCode(category, index) == profile_) {
                window_.selectCategory(category);
                window_.selectProfile(index);
                return;
            }
        }
    }
    std::fprintf(stderr, "talwynwav: TALWYN_TEST_PROFILE names no profile: %d\n", profile_);
    profile_ = -1;
}

void TestHooks::writeRows() {
    if (rowsFile_.isEmpty()) {
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a test
    // reading the list never sees half of it.
    QSaveFile file(rowsFile_);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "talwynwav: cannot write %s\n", qPrintable(rowsFile_));
        return;
    }
    for (int row = 0; row < window_.jobs().rowCount(); ++row) {
        // One InputFile path per row, as UTF-8, in the model's row order.
        file.write(window_.jobs().text(row, joblist::InputFile).toUtf8() + '\n');
    }
    file.commit();
}

void TestHooks::startConverting() {
    // Only when a profile was asked for and found; otherwise the files are only added.
    if (profile_ >= 0) {
        window_.btnStartClick();
    }
}

void TestHooks::reportPaths(const QString& settingsFile) {
    if (pathsFile_.isEmpty()) {
        return;
    }
    QSaveFile file(pathsFile_);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "talwynwav: cannot write %s\n", qPrintable(pathsFile_));
        return;
    }
    // Each line is a name, a tab and a path, so a reader can split at the first tab.
    const QString lines[] = {
        QStringLiteral("help\t") + AppPaths::dataFile(kHelpFile),
        QStringLiteral("sound\t") + AppPaths::dataFile(QStringLiteral("sounds/ring001.wav")),
        QStringLiteral("settings\t") + settingsFile,
    };
    for (const QString& line : lines) {
        file.write(line.toUtf8() + '\n');
    }
    file.commit();
    // Queued: the window has to have come up through the event loop before it is closed.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

}  // namespace talwyn::app
