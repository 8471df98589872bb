/*
 * Follows one batch's signals to show the whole batch's progress and elapsed time in the window
 * title, keep the machine awake while it runs, and notify when it ends by itself. `tasksBuilt`
 * starts the overall progress with the task count and turns counting on. Each progress report and
 * task end feeds it and rewrites the title. `ended` turns counting off and restores the title
 * saved at construction.
 */
#include "app/BatchWatcher.h"

#include "app/Desktop.h"
#include "conversion/Batch.h"

#include <QWidget>

namespace talwyn::app {

using conversion::BatchState;

// The title at construction is the one restored after every batch and put after the progress text.
BatchWatcher::BatchWatcher(conversion::Batch& batch, Desktop& desktop, QWidget* window)
    : QObject(window),
      batch_(batch),
      desktop_(desktop),
      window_(window),
      title_(window->windowTitle()) {
    connect(&batch_, &conversion::Batch::stateChanged, this, &BatchWatcher::stateChanged);
    connect(&batch_, &conversion::Batch::tasksBuilt, this,
            [this](const conversion::BuiltTasks& built) {
                progress_.start(int(built.taskIds.size()));
                // Rows that never became tasks are counted as failures in the end notification.
                notBuilt_ = int(built.failures.size());
                counting_ = true;
                showProgress();
            });
    connect(&batch_, &conversion::Batch::progress, this,
            [this](quint64 job, const media::TProgressInfo& info) {
                progress_.progress(job, info.CurrentDuration, info.TotalDuration);
                showProgress();
            });
    connect(&batch_, &conversion::Batch::taskEnded, this, [this](const conversion::TaskEnd& end) {
        progress_.ended(end.job);
        showProgress();
    });
    connect(&batch_, &conversion::Batch::ended, this,
            [this](const conversion::BatchSummary& summary) {
                counting_ = false;
                window_->setWindowTitle(title_);
                if (batch_.stoppedByUser()) {
                    return;  // the user is there: nothing to tell
                }
                // For example, 8 converted, 1 failed, 1 incomplete and 2 not built gives "转换结束"
                // with "成功 8 个，失败 4 个".
                const int failed = summary.failed + summary.incomplete + notBuilt_;
                // "完成" only when every file made it, as the summary box says "结束" otherwise.
                desktop_.notify(
                    failed == 0 ? QStringLiteral("转换完成") : QStringLiteral("转换结束"),
                    QStringLiteral("成功 %1 个，失败 %2 个").arg(summary.converted).arg(failed));
            });
}

BatchWatcher::~BatchWatcher() {
    release();
}

void BatchWatcher::release() {
    desktop_.keepAwake(false);
}

void BatchWatcher::stateChanged() {
    switch (batch_.state()) {
        case BatchState::Running:
            // The timer restarts for a new batch, before its tasks are counted; resuming from a
            // pause keeps it going, so paused time counts as elapsed.
            if (!elapsed_.isValid() || !counting_) {
                elapsed_.start();
            }
            desktop_.keepAwake(true);
            break;
        // A pause leaves the keep-awake as it was.
        case BatchState::Paused:
            break;
        case BatchState::Stopped:
        case BatchState::Finished:
        case BatchState::Idle:
            desktop_.keepAwake(false);
            break;
    }
}

void BatchWatcher::showProgress() {
    if (!counting_) {
        return;
    }
    // Milliseconds become seconds: 90,500 ms is passed as 90.5.
    window_->setWindowTitle(progress_.text(elapsed_.elapsed() / 1000.0) + QStringLiteral(" - ") +
                            title_);
}

}  // namespace talwyn::app
