#pragma once

#include "conversion/OverallProgress.h"

#include <QElapsedTimer>
#include <QObject>

class QWidget;

namespace talwyn::conversion {
class Batch;
}

namespace talwyn::app {

class Desktop;

// What the desktop sees of a batch: the machine kept awake while it runs (released when it ends
// or is stopped, and when the window goes), the whole batch's progress and time left in the
// window's title, and a notification when it has ended by itself.
class BatchWatcher : public QObject {
    Q_OBJECT
  public:
    BatchWatcher(conversion::Batch& batch, Desktop& desktop, QWidget* window);
    ~BatchWatcher() override;

    // The window closes: the machine may sleep again, whatever the batch does.
    void release();
    const conversion::OverallProgress& progress() const { return progress_; }

  private:
    void stateChanged();
    void showProgress();

    conversion::Batch& batch_;
    Desktop& desktop_;
    QWidget* window_;
    QString title_;  // the window's own
    conversion::OverallProgress progress_;
    QElapsedTimer elapsed_;
    bool counting_ = false;  // the batch's tasks are known
    int notBuilt_ = 0;       // rows that could not become tasks
};

}  // namespace talwyn::app
