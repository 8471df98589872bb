// The output names of a row across a user's sequence of commands: converting, stopping, starting
// again, another format, a rename while a batch runs. Each name is made from what the row asks
// for (the input's stem, or the name typed), never from a name an earlier batch chose.

#include "joblist/JobColumns.h"
#include "support/ClickWhileWriting.h"
#include "support/MediaFiles.h"
#include "support/WindowFlow.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

using namespace talwyn;
using app::MainWindow;
using test::MediaFiles;

namespace {

using Flow = test::WindowFlow;

// The files of the output folder whose names start with the text.
QStringList outputsStarting(const Flow& flow, const QString& start) {
    return flow.outputs().filter(QRegularExpression(QLatin1Char('^') + start));
}

// Starts the batch and stops it while the second row is being written: the first row is done.
bool runUntilSecondRow(Flow& flow, MainWindow& window, test::ClickWhileWriting& stop,
                       const std::function<void()>& alsoThen = {}) {
    stop.place(window, 1, [&window, alsoThen] {
        if (alsoThen) {
            alsoThen();
        }
        window.btnStopClick();
    });
    window.btnStartClick();
    const bool ended = test::waitForBatchEnd(window);
    window.converter().setStageHook({});
    return ended && !flow.outputs().isEmpty();
}

// A window with x.wav (short) and long.wav (long) in the list, WAV chosen; x.wav in the output
// folder when asked.
MainWindow& twoRows(Flow& flow, bool inOutputFolder = false) {
    MainWindow& window = flow.startWith("After_Done=0\nThread_Count=1\n");
    const MediaFiles& media = MediaFiles::get();
    window.selectCategory(0);
    QString x = flow.out.filePath("x.wav");
    if (inOutputFolder) {
        QFile::copy(media.tone, x);
    } else {
        x = flow.copy(media.tone, "x.wav");
    }
    window.addFiles({x, flow.copy(media.longTone, "long.wav")}, false);
    test::waitForAdding(window);
    return window;
}

}  // namespace

class OutputNamesWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void startsAfterAStopNeverStackSuffixes();
    void anotherFormatNamesTheRowFromItsStem_data();
    void anotherFormatNamesTheRowFromItsStem();
    void aRenameDuringABatchIsWrittenAtTheNextStart_data();
    void aRenameDuringABatchIsWrittenAtTheNextStart();
};

void OutputNamesWindowTest::startsAfterAStopNeverStackSuffixes() {
    Flow flow;
    MainWindow& window = twoRows(flow);
    test::ClickWhileWriting stop;
    // Each start converts the first row again beside the files of the starts before.
    const QStringList written = {"x.wav", "x_1.wav", "x_2.wav", "x_3.wav"};
    for (int start = 0; start < written.size(); ++start) {
        QVERIFY(runUntilSecondRow(flow, window, stop));
        QCOMPARE(window.jobs().text(0, joblist::Progress), QStringLiteral("100%"));
        QCOMPARE(window.jobs().text(0, joblist::OutputFile), written[start]);
        QCOMPARE(outputsStarting(flow, "x"), written.mid(0, start + 1));
    }
}

void OutputNamesWindowTest::anotherFormatNamesTheRowFromItsStem_data() {
    QTest::addColumn<bool>("inOutputFolder");
    QTest::addColumn<int>("startsBefore");
    QTest::addColumn<QStringList>("wavs");
    QTest::newRow("converted once") << false << 1 << QStringList({"x.wav"});
    QTest::newRow("converted twice") << false << 2 << QStringList({"x.wav", "x_1.wav"});
    // The input itself holds x.wav: the row was named x_1.wav.
    QTest::newRow("an input in the output folder") << true << 0 << QStringList({"x.wav"});
}

void OutputNamesWindowTest::anotherFormatNamesTheRowFromItsStem() {
    QFETCH(bool, inOutputFolder);
    QFETCH(int, startsBefore);
    QFETCH(QStringList, wavs);
    Flow flow;
    MainWindow& window = twoRows(flow, inOutputFolder);
    test::ClickWhileWriting stop;
    for (int start = 0; start < startsBefore; ++start) {
        QVERIFY(runUntilSecondRow(flow, window, stop));
    }
    QCOMPARE(outputsStarting(flow, "x"), wavs);

    window.ui().lvFiles->selectRow(0);
    window.selectCategory(1);  // MP3
    QCOMPARE(window.jobs().text(0, joblist::OutputFile), QStringLiteral("x.mp3"));
    QVERIFY(runUntilSecondRow(flow, window, stop));
    QCOMPARE(window.jobs().text(0, joblist::OutputFile), QStringLiteral("x.mp3"));
    QStringList all = QStringList(wavs) << "x.mp3";
    all.sort();
    QCOMPARE(outputsStarting(flow, "x"), all);
}

void OutputNamesWindowTest::aRenameDuringABatchIsWrittenAtTheNextStart_data() {
    // Whether the batch reaches the renamed row before it is stopped: then it writes the row
    // under the name its task was built with, and says so.
    QTest::addColumn<bool>("rowWrittenFirst");
    QTest::addColumn<QString>("shownAfterTheStop");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("stopped before the row")
        << false << QStringLiteral("typed.wav")
        << QStringList({"long.wav", "long2.wav", "typed.wav", "x.wav", "x_1.wav"});
    QTest::newRow("the row written first under its old name")
        << true << QStringLiteral("y.wav")
        << QStringList(
               {"long.wav", "long2.wav", "long_1.wav", "typed.wav", "x.wav", "x_1.wav", "y.wav"});
}

void OutputNamesWindowTest::aRenameDuringABatchIsWrittenAtTheNextStart() {
    QFETCH(bool, rowWrittenFirst);
    QFETCH(QString, shownAfterTheStop);
    QFETCH(QStringList, written);
    Flow flow;
    MainWindow& window = flow.startWith("After_Done=0\nThread_Count=1\n");
    const MediaFiles& media = MediaFiles::get();
    window.selectCategory(0);
    window.addFiles({flow.copy(media.tone, "x.wav"), flow.copy(media.longTone, "long.wav"),
                     flow.copy(media.tone, "y.wav"), flow.copy(media.longTone, "long2.wav")},
                    false);
    test::waitForAdding(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The third row waits while the second is written: a double-click renames it. The batch
    // is stopped there, or while the fourth row is written.
    const auto rename = [&window] {
        window.ui().lvFiles->selectRow(2);
        window.StartRename();
        window.ui().edt->setText(QStringLiteral("typed"));
        window.CommitRename();
    };
    const auto stop = [&window] { window.btnStopClick(); };
    test::ClickWhileWriting clicks;
    if (rowWrittenFirst) {
        clicks.place(window, {{1, rename}, {3, stop}});
    } else {
        clicks.place(window, {{1, [&] {
                                   rename();
                                   stop();
                               }}});
    }
    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));
    window.converter().setStageHook({});
    QCOMPARE(window.jobs().text(2, joblist::Progress),
             rowWrittenFirst ? QStringLiteral("100%") : QStringLiteral("已停止"));
    QCOMPARE(window.jobs().text(2, joblist::OutputFile), shownAfterTheStop);

    // The next start writes the row under the name typed.
    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));
    QCOMPARE(test::column(window, joblist::Progress),
             QStringList({"100%", "100%", "100%", "100%"}));
    QCOMPARE(window.jobs().text(2, joblist::OutputFile), QStringLiteral("typed.wav"));
    QCOMPARE(flow.outputs(), written);
}

QTEST_MAIN(OutputNamesWindowTest)
#include "OutputNamesWindowTest.moc"
