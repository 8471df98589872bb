// The add commands' engine room: files are probed on worker threads while the window goes on,
// and each file's row is added on the GUI thread in the command's order, between other events.
// Nothing here waits: a probe that ends brings the next turn, and the command's last part runs
// when its last file is in.

#include "app/FileProber.h"
#include "app/MainWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QTimer>

#include <atomic>

namespace talwyn::app {
namespace {

// The GUI thread's share of one turn: after this, other events come first.
constexpr qint64 kTurnMilliseconds = 15;
// Smaller adds end before a bar could be read.
constexpr size_t kFilesForProgress = 20;

}  // namespace

struct MainWindow::AddingRun {
    std::vector<AddStep> steps;
    std::function<void(bool)> then;
    std::unique_ptr<FileProber> prober;
    size_t next = 0;
    bool ended = false;   // a step ended the command
    bool inTurn = false;  // a step's own box runs events too; no turn starts inside it
    // Set while the add waits for the probe of its next file: the probe that ends then asks for
    // the next turn, once. Probes that end while the add has work ask for nothing, so that the
    // window's queue is not flooded (posted calls would keep its timers waiting).
    std::atomic<bool> waiting{false};
    // The next turn, after the window's other events, timers included.
    QTimer* turns = nullptr;
};

bool MainWindow::runAdding(std::vector<AddStep> steps, std::function<void(bool)> then) {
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
    auto run = std::make_shared<AddingRun>();
    run->steps = std::move(steps);
    run->then = std::move(then);
    addingRun_ = run;
    showAddingProgress(0, run->steps.size());
    run->turns = new QTimer(this);
    run->turns->setSingleShot(true);
    run->turns->setInterval(1);
    connect(run->turns, &QTimer::timeout, this, &MainWindow::addingTurn);
    run->prober = std::make_unique<FileProber>(std::move(files), [this, waiting = &run->waiting] {
        if (waiting->exchange(false)) {
            postAddingTurn();
        }
    });
    run->turns->start();
    return true;
}

void MainWindow::postAddingTurn() {
    QMetaObject::invokeMethod(this, &MainWindow::addingTurn, Qt::QueuedConnection);
}

void MainWindow::addingTurn() {
    const std::shared_ptr<AddingRun> run = addingRun_;
    if (!run || run->inTurn) {
        return;
    }
    run->inTurn = true;
    QElapsedTimer spent;
    spent.start();
    const size_t count = run->steps.size();
    while (run->next < count && !addingCancelled_ && run->prober->probed(run->next) &&
           spent.elapsed() < kTurnMilliseconds) {
        if (!run->steps[run->next++].run()) {
            run->ended = true;
            break;
        }
    }
    run->inTurn = false;
    showAddingProgress(run->next, count);
    if (run->ended || addingCancelled_ || run->next == count) {
        finishAdding();
        return;
    }
    if (!run->prober->probed(run->next)) {
        run->waiting = true;
        // The probe may have ended just before: then nobody else asks.
        if (!run->prober->probed(run->next) || !run->waiting.exchange(false)) {
            return;  // the probe of the next file brings the next turn
        }
    }
    run->turns->start();  // the turn's time was up: the rest after the window's events
}

void MainWindow::finishAdding() {
    const std::shared_ptr<AddingRun> run = std::exchange(addingRun_, {});
    const bool complete = !run->ended && run->next == run->steps.size();
    run->prober.reset();  // it waits for at most the files its workers are on
    run->turns->stop();
    run->turns->deleteLater();  // this may be its own timeout
    adding_ = false;
    showAddingProgress(0, 0);
    applyBatchState();
    if (closeAfterAdding_) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (!addAfterwards_.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, files = std::exchange(addAfterwards_, {})] { addFromAnotherStart(files); },
            Qt::QueuedConnection);
    }
    if (run->then) {
        run->then(complete);
    }
    emit addingEnded();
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
