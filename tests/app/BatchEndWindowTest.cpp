// How a batch ends: the rows a stop left, a start while a stop winds down, the summary box and
// the action after the batch.

#include "app/ProductInfo.h"
#include "app/QtDialogs.h"
#include "conversion/AfterCompletion.h"
#include "conversion/Batch.h"
#include "conversion/OverallProgress.h"
#include "media/Converter.h"
#include "support/FileBytes.h"
#include "support/MediaFiles.h"
#include "support/WindowFlow.h"

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <condition_variable>
#include <mutex>

using namespace talwyn;
using namespace talwyn::joblist;
using app::MainWindow;
using conversion::AfterCompletion;
using test::column;
using test::MediaFiles;
using test::waitForBatchEnd;

namespace {

// Clicks on the window's thread while the task's worker is writing it: once task `task` writes
// its first packet, `click` runs on the GUI thread and the worker goes on only after it.
struct ClickWhileWriting {
    // Shared by the converter's worker thread, which runs the hook, and the GUI thread, which runs
    // the click; it guards `clicked` and backs the wait below.
    std::mutex mutex;
    std::condition_variable changed;
    // Never reset, so one object clicks once in its life; after that, every later packet of every
    // task passes straight through the hook.
    bool clicked = false;

    void place(MainWindow& window, int task, std::function<void()> click) {
        // The hook is called with a task index and a stage for each step the converter reports.
        // Only the first Packet of task `task` sets off the click.
        window.converter().setStageHook(
            [this, &window, task, click](int index, media::TaskStage stage) {
                // The lock is held from the check through to the wait, so `clicked` cannot change
                // between them. The wait lets the lock go, which lets the GUI lambda take it
                // below.
                std::unique_lock lock(mutex);
                if (stage != media::TaskStage::Packet || index != task || clicked) {
                    return;
                }
                // The worker may not touch widgets, so the click is queued to the window's thread.
                // It runs only when that thread's event loop turns, as it does while
                // waitForBatchEnd waits.
                QMetaObject::invokeMethod(
                    &window,
                    [this, click] {
                        // The click runs before the mutex is taken, so it can stop, start or read
                        // the window while the worker stays blocked below.
                        click();
                        std::lock_guard clickedLock(mutex);
                        clicked = true;
                        changed.notify_all();
                    },
                    Qt::QueuedConnection);
                // The predicate covers spurious wakeups. The two-minute bound lets the worker go
                // on if the queued click never runs.
                changed.wait_for(lock, std::chrono::minutes(2), [this] { return clicked; });
            });
    }
};

// The sound action is counted only when its file lies beside the executable, so the expected
// number of sounds is 0 or 1 depending on the install.
bool soundInstalled() {
    return QFile::exists(QCoreApplication::applicationDirPath() + "/sounds/ring001.wav");
}

}  // namespace

// Each slot builds its own WindowFlow with its own settings text, so no test sees another's list,
// outputs or desktop records.
class BatchEndWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void rowsAStopLeftSayStopped();
    void startWhileAStopWindsDownRunsTheWholeListAgain();
    void theSummaryOfFailuresIsAWarning();
    void anIncompleteRowSaysWhyWhereverItIsLookedAt();
    void theSummaryBoxesIconAndCaption();
    void actionsAfterTheBatch_data();
    void actionsAfterTheBatch();
    void whatRunsAfterABatch();
    void theDesktopSeesTheBatch();
    void overallProgressTexts();
};

// With Thread_Count=1 the rows run one at a time. The stop therefore lands while the second row
// writes, after the first has finished and before the third has begun. After_Done=0 would open the
// folder.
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

// The click stops and restarts inside one GUI callback, while the worker is still held in the
// hook. The restart therefore happens while the stopped batch winds down.
void BatchEndWindowTest::startWhileAStopWindsDownRunsTheWholeListAgain() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith("After_Done=0\nThread_Count=1\n");
    const MediaFiles& media = MediaFiles::get();
    window.selectCategory(0);
    window.addFiles({media.tone, media.longTone}, false);
    test::waitForAdding(window);
    bool startWasOffered = false;
    bool windingDown = false;
    ClickWhileWriting stopThenStart;
    stopThenStart.place(window, 1, [&] {
        window.btnStopClick();
        windingDown = window.batch().state() == conversion::BatchState::Stopped;
        startWasOffered = window.ui().startButton->isEnabled();
        window.btnStartClick();
    });
    window.btnStartClick();
    QVERIFY(waitForBatchEnd(window));
    QVERIFY(windingDown);
    QVERIFY(startWasOffered);
    // Both rows again from the first: the first row's file a second time, beside the first one.
    QCOMPARE(column(window, Progress), QStringList({"100%", "100%"}));
    // Equal times show that the second run converted each file from its start rather than going on
    // from where the stop left it.
    QCOMPARE(column(window, CurrentTime), column(window, Duration));  // all of each file
    // tone.wav already exists from the first, stopped run, so the rerun of the first row writes
    // tone_1.wav beside it.
    QCOMPARE(column(window, OutputFile), QStringList({"tone_1.wav", "long.wav"}));
    QCOMPARE(flow.outputs(), QStringList({"long.wav", "tone.wav", "tone_1.wav"}));
    // The first batch was stopped and runs no action, so the single opened folder belongs to the
    // restarted batch.
    QCOMPARE(flow.desktop.opened.size(), 1);  // the second batch ended by itself
}

void BatchEndWindowTest::anIncompleteRowSaysWhyWhereverItIsLookedAt() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith("After_Done=3\nThread_Count=1\n");
    const QByteArray tone = test::readBytes(MediaFiles::get().tone);
    const QString cut = flow.in.filePath(QStringLiteral("cut.wav"));
    // Half the tone's bytes plus one leaves a file that breaks off partway through its samples; a
    // 1000-byte file, for example, is cut to 501 bytes.
    test::writeBytes(cut, tone.left(tone.size() / 2 + 1));
    window.selectCategory(0);
    window.addFiles({cut}, false);
    test::waitForAdding(window);
    window.btnStartClick();
    QVERIFY(waitForBatchEnd(window));
    QCOMPARE(window.jobs().text(0, Progress), QStringLiteral("不完整"));
    const QString reason = window.jobs().row(0).note;
    QVERIFY(!reason.isEmpty());

    // The time cell is too narrow for a reason: every cell the batch filled tells it.
    for (const JobColumn cell : {Progress, Speed, CurrentTime, OutputSize}) {
        const QString tip =
            window.jobs().data(window.jobs().index(0, cell), Qt::ToolTipRole).toString();
        // The column number is put in front of the tip, so a failure shows which cell lacked the
        // reason.
        QVERIFY2(tip.contains(reason), qPrintable(QString::number(cell) + ": " + tip));
    }
    const QString timeTip =
        window.jobs().data(window.jobs().index(0, CurrentTime), Qt::ToolTipRole).toString();
    // The time tip starts with the cell's own text and adds the reason after it.
    QVERIFY2(timeTip.startsWith(window.jobs().text(0, CurrentTime)), qPrintable(timeTip));

    // The log says which file was left incomplete, and why.
    const QStringList lines = window.ui().mmoLog->toPlainText().split(QLatin1Char('\n'));
    QVERIFY(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
        return line.contains(reason) && line.contains(cut);
    }));
}

// The doomed copy is added while it exists, so adding succeeds. It is removed before the start, so
// its task fails; one success and one failure must give a warning box and no plain notice.
void BatchEndWindowTest::theSummaryOfFailuresIsAWarning() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith("After_Done=3\nThread_Count=1\n");
    const MediaFiles& media = MediaFiles::get();
    window.selectCategory(0);
    const QString doomed = flow.copy(media.tone, "gone.wav");
    window.addFiles({media.tone, doomed}, false);
    test::waitForAdding(window);
    QFile::remove(doomed);
    window.btnStartClick();
    QVERIFY(waitForBatchEnd(window));
    QVERIFY(flow.dialogs.notices.isEmpty());
    QCOMPARE(flow.dialogs.warningNotices.size(), 1);
    QVERIFY(flow.dialogs.warningNotices[0].startsWith(
        QStringLiteral("转换结束：成功 1 个，失败 1 个")));
}

void BatchEndWindowTest::theSummaryBoxesIconAndCaption() {
    QWidget parent;
    app::QtDialogs dialogs;
    const struct {
        void (app::QtDialogs::*show)(QWidget*, const QString&);
        QMessageBox::Icon icon;
        QString caption;
    } boxes[] = {
        {&app::QtDialogs::notice, QMessageBox::Information, QStringLiteral("提示")},
        {&app::QtDialogs::warningNotice, QMessageBox::Warning, app::kProductName},
    };
    for (const auto& box : boxes) {
        (dialogs.*box.show)(&parent, QStringLiteral("文字"));
        // findChild returns the first box it finds, so each box is deleted at the end of its
        // round, leaving only the next one to be found.
        auto* shown = parent.findChild<QMessageBox*>();
        QVERIFY(shown);
        QCOMPARE(shown->icon(), box.icon);
        QCOMPARE(shown->windowTitle(), box.caption);
        QCOMPARE(shown->text(), QStringLiteral("文字"));
        QVERIFY(!shown->isModal());
        delete shown;
    }
}

// Each row gives the After_Done choice and whether a real tone joins the file that is doomed to
// fail. Opening the folder and playing the sound happen whether or not anything converted;
// shutdown is asked only when something did.
void BatchEndWindowTest::actionsAfterTheBatch_data() {
    QTest::addColumn<QByteArray>("choice");
    QTest::addColumn<bool>("anyConverted");
    QTest::addColumn<int>("opened");
    QTest::addColumn<int>("sounds");
    QTest::addColumn<int>("shutdownsAsked");
    const int sound = soundInstalled() ? 1 : 0;
    QTest::newRow("folder, one converted") << QByteArray("0") << true << 1 << 0 << 0;
    QTest::newRow("folder, none converted") << QByteArray("0") << false << 1 << 0 << 0;
    QTest::newRow("shutdown, one converted") << QByteArray("1") << true << 0 << 0 << 1;
    QTest::newRow("shutdown, none converted") << QByteArray("1") << false << 0 << 0 << 0;
    QTest::newRow("sound, one converted") << QByteArray("2") << true << 0 << sound << 0;
    QTest::newRow("sound, none converted") << QByteArray("2") << false << 0 << sound << 0;
    QTest::newRow("nothing") << QByteArray("3") << false << 0 << 0 << 0;
}

void BatchEndWindowTest::actionsAfterTheBatch() {
    QFETCH(QByteArray, choice);
    QFETCH(bool, anyConverted);
    QFETCH(int, opened);
    QFETCH(int, sounds);
    QFETCH(int, shutdownsAsked);
    test::WindowFlow flow;
    // For example, choice "2" gives "After_Done=2\nThread_Count=1\n" as the settings text.
    MainWindow& window = flow.startWith("After_Done=" + choice + "\nThread_Count=1\n");
    window.selectCategory(0);
    const QString doomed = flow.copy(MediaFiles::get().tone, "gone.wav");
    QStringList files{doomed};
    if (anyConverted) {
        files << MediaFiles::get().tone;
    }
    window.addFiles(files, false);
    test::waitForAdding(window);
    QFile::remove(doomed);
    window.btnStartClick();
    QVERIFY(waitForBatchEnd(window));
    QCOMPARE(column(window, Progress).contains(QStringLiteral("100%")), anyConverted);
    QCOMPARE(int(flow.desktop.opened.size()), opened);
    QCOMPARE(int(flow.desktop.sounds.size()), sounds);
    QCOMPARE(flow.dialogs.shutdownAsked, shutdownsAsked);
    QCOMPARE(flow.desktop.powerOffs, shutdownsAsked);
    // A file failed in every case: the notification does not call the batch complete.
    QCOMPARE(flow.desktop.notifications.size(), 1);
    QVERIFY2(flow.desktop.notifications[0].startsWith(QStringLiteral("转换结束\n")),
             qPrintable(flow.desktop.notifications[0]));
}

// The table pins the rule down: a stopped batch always gets Nothing, shutdown needs at least one
// converted file, and choices outside 0 to 2, such as -1 or 7, give Nothing.
void BatchEndWindowTest::whatRunsAfterABatch() {
    using A = AfterCompletion;
    const struct {
        int choice;
        bool stopped;
        int converted;
        A action;
    } cases[] = {
        {0, false, 2, A::OpenFolder}, {0, false, 0, A::OpenFolder}, {0, true, 2, A::Nothing},
        {1, false, 1, A::ShutDown},   {1, false, 0, A::Nothing},    {1, true, 1, A::Nothing},
        {2, false, 1, A::PlaySound},  {2, false, 0, A::PlaySound},  {2, true, 0, A::Nothing},
        {3, false, 1, A::Nothing},    {-1, false, 1, A::Nothing},   {7, false, 1, A::Nothing},
    };
    for (const auto& c : cases) {
        QCOMPARE(conversion::AfterCompletionFor(c.choice, c.stopped, c.converted), c.action);
    }
}

// The machine is kept awake from the start to the end or the stop of a batch; the title tells
// how far the whole batch is; a batch that ends by itself is told in one notification.
void BatchEndWindowTest::theDesktopSeesTheBatch() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith("After_Done=3\nThread_Count=1\n");
    const MediaFiles& media = MediaFiles::get();
    window.selectCategory(0);
    window.addFiles({media.tone, media.longTone}, false);
    test::waitForAdding(window);
    QVERIFY(!flow.desktop.awake);

    // A stop lets the machine sleep at once, and nothing is told.
    window.btnStartClick();
    // btnStartClick keeps the machine awake at once, before any task reports.
    QVERIFY(flow.desktop.awake);
    window.btnStopClick();
    QVERIFY(!flow.desktop.awake);
    QVERIFY(waitForBatchEnd(window));
    QVERIFY(flow.desktop.notifications.isEmpty());
    QCOMPARE(window.windowTitle(), app::kProductName);

    // A batch that ends by itself.
    QString titleDuring;
    bool awakeDuring = false;
    // The look is taken while the second task writes, after the first has ended, so the title must
    // begin "1/2 · ".
    ClickWhileWriting look;
    look.place(window, 1, [&] {
        titleDuring = window.windowTitle();
        awakeDuring = flow.desktop.awake;
    });
    window.btnStartClick();
    QVERIFY(flow.desktop.awake);
    QVERIFY(waitForBatchEnd(window));
    QVERIFY(awakeDuring);
    QVERIFY2(titleDuring.startsWith(QStringLiteral("1/2 · ")) &&
                 titleDuring.contains(QLatin1Char('%')) &&
                 titleDuring.endsWith(QStringLiteral(" - ") + app::kProductName),
             qPrintable(titleDuring));
    QCOMPARE(window.windowTitle(), app::kProductName);
    QVERIFY(!flow.desktop.awake);
    QCOMPARE(flow.desktop.notifications.size(), 1);
    QVERIFY2(flow.desktop.notifications[0].startsWith(QStringLiteral("转换完成\n")) &&
                 flow.desktop.notifications[0].contains(QStringLiteral("成功 2 个，失败 0 个")),
             qPrintable(flow.desktop.notifications[0]));

    // Closing the window while a batch runs lets it sleep too.
    test::WindowFlow another;
    MainWindow& closing = another.startWith("After_Done=3\nThread_Count=1\n");
    closing.addFiles({media.longTone}, false);
    test::waitForAdding(closing);
    closing.btnStartClick();
    // The pause keeps the batch from ending by itself, so only the close can let the machine
    // sleep.
    closing.btnPauseClick();
    QVERIFY(another.desktop.awake);
    closing.close();
    QVERIFY(!another.desktop.awake);
}

// The numbers work out as follows. After progress(1, 50, 100), the unknown second task is counted
// as 100, so 50 of 200 is done, or 25%. At 10 s that leaves 10×150/50 = 30 s. After ended(1) it is
// 100 of 200 with 10 s left. After progress(2, 100, 300) it is 200 of 400; at 100 s that leaves
// 100 s, shown as 1:40.
void BatchEndWindowTest::overallProgressTexts() {
    using conversion::OverallProgress;
    OverallProgress none;
    none.start(3);
    // No task has reported a length, so there is nothing to estimate a time left from, and only
    // the count and the percentage appear.
    QCOMPARE(none.text(5), QStringLiteral("0/3 · 0%"));  // nothing to estimate from

    OverallProgress two;
    two.start(2);
    two.progress(1, 50, 100);  // half of the first; the second counted as long as it
    QCOMPARE(two.text(10), QStringLiteral("0/2 · 25% · 剩余 0:30"));
    two.ended(1);
    QCOMPARE(two.text(10), QStringLiteral("1/2 · 50% · 剩余 0:10"));
    two.progress(2, 100, 300);  // the second is three times as long
    QCOMPARE(two.text(100), QStringLiteral("1/2 · 50% · 剩余 1:40"));
    // A lower progress for a task that has ended does not move it back; it stays counted as done.
    two.progress(1, 10, 100);  // an ended task stays done
    QCOMPARE(two.endedTasks(), 1);
    QCOMPARE(two.text(100), QStringLiteral("1/2 · 50% · 剩余 1:40"));
    two.ended(2);
    // Ending the same task twice counts it once, giving 2/2 and not 3/2.
    two.ended(2);
    QCOMPARE(two.text(200), QStringLiteral("2/2 · 100%"));

    const struct {
        int64_t seconds;
        const char* text;
    } lefts[] = {{0, "0:00"}, {83, "1:23"}, {3723, "1:02:03"}, {90000, "25:00:00"}, {-4, "0:00"}};
    for (const auto& left : lefts) {
        QCOMPARE(conversion::LeftText(left.seconds), QString::fromUtf8(left.text));
    }
}

QTEST_MAIN(BatchEndWindowTest)
#include "BatchEndWindowTest.moc"
