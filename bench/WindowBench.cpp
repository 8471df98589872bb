// Measures the window program's own work, without dialogs, by the largest gap between the ticks
// of a 10 ms timer on the GUI thread (how long the window was ever kept from its events):
//   - adding a folder of short WAV files: the whole add and its largest gap;
//   - starting a batch of all those rows: from "开始" to the first row's progress, and the gap;
//   - selecting rows back and forth while that batch runs;
//   - a two-task batch of video files, rows selected back and forth meanwhile (the preview opens
//     each selected file).
// Usage: talwyn-window-bench WAV_FOLDER VIDEO_FILE...

#include "app/MainWindow.h"
#include "joblist/JobColumns.h"
#include "support/FakeDesktop.h"
#include "support/FakeDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// The largest gap between ticks while it runs.
class GapMeter {
  public:
    GapMeter() {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(10);
        QObject::connect(&ticker_, &QTimer::timeout,
                         [this] { largest_ = std::max(largest_, since_.restart()); });
    }
    void start() {
        largest_ = 0;
        since_.start();
        ticker_.start();
    }
    qint64 stop() {
        largest_ = std::max(largest_, since_.elapsed());
        ticker_.stop();
        return largest_;
    }

  private:
    QTimer ticker_;
    QElapsedTimer since_;
    qint64 largest_ = 0;
};

// Runs the event loop until the batch has ended, selecting rows back and forth every 30 ms.
void runBatchSelecting(talwyn::app::MainWindow& window) {
    QTimer selector;
    int next = 0;
    QObject::connect(&selector, &QTimer::timeout, [&] {
        window.ui().lvFiles->selectRow(next);
        next = (next + 1) % std::min(2, window.jobs().rowCount());
    });
    selector.start(30);
    while (window.batchRunning()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

// Runs the event loop until the add under way has ended.
void waitForAdding(talwyn::app::MainWindow& window) {
    while (window.isAdding()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fputs("usage: talwyn-window-bench WAV_FOLDER VIDEO_FILE...\n", stderr);
        return 2;
    }
    QTemporaryDir config;
    QTemporaryDir out;
    {
        QFile ini(config.filePath("option.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[OutPath]\nOutPath=" + out.path().toUtf8() +
                  "\n[Options]\nAfter_Done=3\nThread_Count=2\n");
    }
    talwyn::test::FakeDialogs dialogs;
    talwyn::test::FakeDesktop desktop;
    talwyn::app::MainWindow window({dialogs, desktop, config.filePath("option.ini")});
    window.show();
    GapMeter meter;

    QElapsedTimer clock;
    clock.start();
    meter.start();
    window.addFolder(QString::fromLocal8Bit(argv[1]));
    waitForAdding(window);
    qint64 gap = meter.stop();
    std::printf("adding the folder: %d rows in %.3f s, largest gap %lld ms\n",
                window.jobs().rowCount(), clock.nsecsElapsed() / 1e9, (long long)gap);

    window.btnClearClick();
    clock.restart();
    meter.start();
    window.addFolder(QString::fromLocal8Bit(argv[1]));
    waitForAdding(window);
    gap = meter.stop();
    std::printf("again, probes known: %d rows in %.3f s, largest gap %lld ms\n",
                window.jobs().rowCount(), clock.nsecsElapsed() / 1e9, (long long)gap);
    double firstProgress = -1;
    const auto connection = QObject::connect(
        &window.jobs(), &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& from, const QModelIndex& to) {
            if (firstProgress < 0 && from.column() <= talwyn::joblist::Progress &&
                to.column() >= talwyn::joblist::Progress &&
                !window.jobs().text(from.row(), talwyn::joblist::Progress).isEmpty()) {
                firstProgress = clock.nsecsElapsed() / 1e6;
            }
        });
    meter.start();
    clock.restart();
    window.btnStartClick();
    const double startReturned = clock.nsecsElapsed() / 1e6;
    while (firstProgress < 0 && window.batchRunning()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    gap = meter.stop();
    QObject::disconnect(connection);
    std::printf(
        "start of a %d-row batch: back to the events after %.1f ms, first progress after %.1f "
        "ms, largest gap %lld ms\n",
        window.jobs().rowCount(), startReturned, firstProgress, (long long)gap);
    meter.start();
    runBatchSelecting(window);
    gap = meter.stop();
    std::printf("rest of that batch, rows selected every 30 ms: %.1f s, largest gap %lld ms\n",
                clock.nsecsElapsed() / 1e9, (long long)gap);

    window.btnClearClick();
    QStringList videos;
    for (int i = 2; i < argc; ++i) {
        videos << QString::fromLocal8Bit(argv[i]);
    }
    window.selectCategory(14);  // H.264
    window.addFiles(videos, false);
    waitForAdding(window);
    clock.restart();
    meter.start();
    window.btnStartClick();
    runBatchSelecting(window);
    gap = meter.stop();
    std::printf(
        "two-task batch of %d videos, rows selected every 30 ms: %.1f s, largest gap %lld "
        "ms\n",
        int(videos.size()), clock.nsecsElapsed() / 1e9, (long long)gap);
    return 0;
}
