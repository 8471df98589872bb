// How a batch ends: the rows a stop left, a start while a stop winds down, the summary box and
// the action after the batch.

#include "conversion/Batch.h"
#include "media/Converter.h"
#include "support/MediaFiles.h"
#include "support/WindowFlow.h"

#include <QFile>
#include <QTest>
#include <QToolButton>

#include <condition_variable>
#include <mutex>

using namespace talwyn;
using namespace talwyn::joblist;
using app::MainWindow;
using test::column;
using test::MediaFiles;
using test::waitForBatchEnd;

namespace {

// Clicks on the window's thread while the task's worker is writing it: once task `task` writes
// its first packet, `click` runs on the GUI thread and the worker goes on only after it.
struct ClickWhileWriting {
    std::mutex mutex;
    std::condition_variable changed;
    bool clicked = false;

    void place(MainWindow& window, int task, std::function<void()> click) {
        window.converter().setStageHook(
            [this, &window, task, click](int index, media::TaskStage stage) {
                std::unique_lock lock(mutex);
                if (stage != media::TaskStage::Packet || index != task || clicked) {
                    return;
                }
                QMetaObject::invokeMethod(
                    &window,
                    [this, click] {
                        click();
                        std::lock_guard clickedLock(mutex);
                        clicked = true;
                        changed.notify_all();
                    },
                    Qt::QueuedConnection);
                changed.wait_for(lock, std::chrono::minutes(2), [this] { return clicked; });
            });
    }
};

}  // namespace

class BatchEndWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void rowsAStopLeftSayStopped();
};

void BatchEndWindowTest::rowsAStopLeftSayStopped() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith("After_Done=0\nThread_Count=1\n");
    const MediaFiles& media = MediaFiles::get();
    window.selectCategory(0);
    window.addFiles({media.tone, media.longTone, media.tone}, false);
    test::waitForAdding(window);
    ClickWhileWriting stop;
    stop.place(window, 1, [&] { window.btnStopClick(); });
    window.btnStartClick();
    QVERIFY(waitForBatchEnd(window));
    // The first was done; the second was cut short, the third never began.
    QCOMPARE(column(window, Progress), QStringList({"100%", "已停止", "已停止"}));
    QVERIFY(flow.desktop.opened.isEmpty());  // a stopped batch still runs no action
}

QTEST_MAIN(BatchEndWindowTest)
#include "BatchEndWindowTest.moc"
