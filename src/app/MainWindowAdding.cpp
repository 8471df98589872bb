// The add commands' engine room: files are probed on worker threads while the window goes on,
// and each file's row is added on the GUI thread in the command's order, between other events.

#include "app/FileProber.h"
#include "app/MainWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProgressBar>
#include <QTimer>

namespace talwyn::app {
namespace {

// The GUI thread's share of one turn: after this, other events come first.
constexpr qint64 kTurnMilliseconds = 15;
// Smaller adds end before a bar could be read.
constexpr size_t kFilesForProgress = 20;

}  // namespace

bool MainWindow::runAdding(std::vector<AddStep> steps) {
    if (adding_) {
        appendLog(QStringLiteral("***An add is already under way"));
        return false;
    }
    adding_ = true;
    addingCancelled_ = false;
    applyBatchState();
    std::vector<std::string> files;
    for (const AddStep& step : steps) {
        files.push_back(QFile::encodeName(step.file).toStdString());
    }
    bool ended = false;
    {
        FileProber prober(std::move(files));
        showAddingProgress(0, steps.size());
        QEventLoop loop;
        QTimer turns;
        turns.setInterval(1);
        size_t next = 0;
        bool inTurn = false;  // a step's own box runs events too; no turn starts inside it
        const auto turn = [&] {
            if (inTurn) {
                return;
            }
            inTurn = true;
            QElapsedTimer spent;
            spent.start();
            while (next < steps.size() && !addingCancelled_ && prober.probed(next) &&
                   spent.elapsed() < kTurnMilliseconds) {
                if (!steps[next++].run()) {
                    ended = true;
                    break;
                }
            }
            inTurn = false;
            showAddingProgress(next, steps.size());
            if (ended || addingCancelled_ || next == steps.size()) {
                turns.stop();
                loop.quit();
            }
        };
        connect(&turns, &QTimer::timeout, &loop, turn);
        turns.start();
        loop.exec();
        ended = ended || next < steps.size();
    }  // the prober waits here for at most the files its workers are on
    adding_ = false;
    showAddingProgress(0, 0);
    applyBatchState();
    if (closeAfterAdding_) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    } else if (!addAfterwards_.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, files = std::exchange(addAfterwards_, {})] { addFromAnotherStart(files); },
            Qt::QueuedConnection);
    }
    return !ended;
}

void MainWindow::showAddingProgress(size_t done, size_t total) {
    QProgressBar* bar = ui_.addingProgress;
    if (total < kFilesForProgress) {
        bar->hide();
        return;
    }
    bar->setRange(0, int(total));
    bar->setValue(int(done));
    bar->show();
    bar->raise();
}

}  // namespace talwyn::app
