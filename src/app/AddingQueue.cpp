#include "app/AddingQueue.h"

#include "app/FileProber.h"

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

struct AddingQueue::Run {
    std::vector<Step> steps;
    Then then;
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

AddingQueue::AddingQueue(QProgressBar* bar, Ended ended, QObject* parent)
    : QObject(parent), bar_(bar), ended_(std::move(ended)) {}

AddingQueue::~AddingQueue() {
    abandon();
}

bool AddingQueue::start(std::vector<Step> steps, Then then) {
    if (run_) {
        return false;
    }
    cancelled_ = false;
    std::vector<std::string> files;
    for (const Step& step : steps) {
        files.push_back(QFile::encodeName(step.file).toStdString());
    }
    auto run = std::make_shared<Run>();
    run->steps = std::move(steps);
    run->then = std::move(then);
    run_ = run;
    showProgress(0, run->steps.size());
    run->turns = new QTimer(this);
    run->turns->setSingleShot(true);
    run->turns->setInterval(1);
    connect(run->turns, &QTimer::timeout, this, &AddingQueue::turn);
    run->prober = std::make_unique<FileProber>(std::move(files), [this, waiting = &run->waiting] {
        if (waiting->exchange(false)) {
            postTurn();
        }
    });
    run->turns->start();
    return true;
}

void AddingQueue::cancel() {
    if (run_) {
        cancelled_ = true;
        postTurn();
    }
}

void AddingQueue::abandon() {
    if (const std::shared_ptr<Run> run = std::exchange(run_, {})) {
        run->prober.reset();  // it waits for at most the files its workers are on
        run->turns->stop();
        run->turns->deleteLater();
    }
}

void AddingQueue::postTurn() {
    QMetaObject::invokeMethod(this, &AddingQueue::turn, Qt::QueuedConnection);
}

void AddingQueue::turn() {
    const std::shared_ptr<Run> run = run_;
    if (!run || run->inTurn) {
        return;
    }
    run->inTurn = true;
    QElapsedTimer spent;
    spent.start();
    const size_t count = run->steps.size();
    while (run->next < count && !cancelled_ && run->prober->probed(run->next) &&
           spent.elapsed() < kTurnMilliseconds) {
        if (!run->steps[run->next++].run()) {
            run->ended = true;
            break;
        }
    }
    run->inTurn = false;
    showProgress(run->next, count);
    if (run->ended || cancelled_ || run->next == count) {
        finish();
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

void AddingQueue::finish() {
    const std::shared_ptr<Run> run = run_;
    const bool complete = !run->ended && run->next == run->steps.size();
    abandon();  // this may be the timer's own timeout: it is deleted later
    showProgress(0, 0);
    ended_(complete, run->then);
}

void AddingQueue::showProgress(size_t done, size_t total) {
    if (total < kFilesForProgress) {
        bar_->hide();
        return;
    }
    bar_->setRange(0, int(total));
    bar_->setValue(int(done));
    bar_->show();
    bar_->raise();
}

}  // namespace talwyn::app
