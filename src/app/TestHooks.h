#pragma once

#include <QString>

namespace talwyn::app {

class MainWindow;

// What lets a test drive the real program as a process of its own, through environment variables
// that nothing else sets (in test builds only; elsewhere the hooks do nothing):
// - TALWYN_TEST_PROFILE=<ProfileCode>: the profile is selected before the command line's files are
//   added, and converting them starts at once;
// - TALWYN_TEST_ROWS_FILE=<path>: after each add of the files of a command line (this start's or
//   a later one's), the input paths of all rows, one per line, replace the file's contents;
// - TALWYN_TEST_PATHS_FILE=<path>: once the window is shown, the files it would read and write
//   ("help", "sound" and "settings", a name, a tab and the path a line) are written to the file
//   and the program ends with status 0: a start-up check of an installed or unpacked copy.
class TestHooks {
  public:
    explicit TestHooks(MainWindow& window);

    void selectProfile();
    void writeRows();
    void startConverting();
    void reportPaths(const QString& settingsFile);

  private:
    MainWindow& window_;
    int profile_ = -1;
    QString rowsFile_;
    QString pathsFile_;
};

}  // namespace talwyn::app
