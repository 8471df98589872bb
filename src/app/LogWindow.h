#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace talwyn::app {

// The program's log in a window of its own: the very pane the main window writes to (what the
// engine, the adds and the batches report), so it goes on growing while it is open.
class LogWindow : public QWidget {
    Q_OBJECT
  public:
    // Takes the pane into this window; it stays the main window's to write to.
    LogWindow(QPlainTextEdit* log, QWidget* parent);

    // Shows the window, or brings it to the front, at the log's last line.
    void showUp();

  private:
    QPlainTextEdit* log_;
};

}  // namespace talwyn::app
