// Loudness in the window: a target chosen on one row, applied to all and started brings every
// output to it (a peaky file held under the ceiling); album gain keeps the files' levels to each
// other; the choice is each row's own, shown when the row is selected, and kept for the next run.

#include "joblist/JobColumns.h"
#include "joblist/JobListModel.h"
#include "media/loudness/LoudnessAnalysis.h"
#include "preview/PreviewScreen.h"
#include "support/ClickWhileWriting.h"
#include "support/ToneSignal.h"
#include "support/WindowFlow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace talwyn;
using app::MainWindow;
using test::column;

namespace {

media::LoudnessFigures measured(const QString& path) {
    const media::LoudnessOutcome outcome =
        media::LoudnessAnalysis::measure(QFile::encodeName(path).toStdString(), {});
    return outcome.figures.value_or(media::LoudnessFigures{});
}

double integrated(const QString& path) {
    return measured(path).integrated.value_or(-200);
}

// What a user's pick in the list does.
void chooseLoudness(MainWindow& window, int preset) {
    QComboBox* box = window.ui().loudnessBox;
    box->setCurrentIndex(preset);
    emit box->activated(preset);
}

void clickAlbumGain(MainWindow& window, bool on) {
    QCheckBox* box = window.ui().albumGainBox;
    box->setChecked(on);
    emit box->clicked(on);
}

QString progressTip(MainWindow& window, int row) {
    return window.jobs().index(row, joblist::Progress).data(Qt::ToolTipRole).toString();
}

}  // namespace

class LoudnessWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void aTargetChosenOnOneRowAndAppliedToAllReachesEveryOutput();
    void aSequenceOfEditsConvertsWhatTheRowsShowAndKeepsTheFolder();
};

void LoudnessWindowTest::aTargetChosenOnOneRowAndAppliedToAllReachesEveryOutput() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith("After_Done=3\nThread_Count=2\n");
    test::ToneSpec spec;
    spec.rate = 44100;
    spec.steps = {{-40, 8}};
    const QString quiet = flow.in.filePath(QStringLiteral("quiet.wav"));
    QCOMPARE(test::writeToneWav(quiet, spec), std::string());
    spec.steps = {{-12, 8}};
    const QString loud = flow.in.filePath(QStringLiteral("loud.wav"));
    QCOMPARE(test::writeToneWav(loud, spec), std::string());
    // A steady tone with two bursts near full scale: brought up to -16, the ceiling holds it.
    spec.steps = {{-26, 4}, {-0.5, 0.05}, {-26, 4}, {-0.5, 0.05}};
    const QString peaky = flow.in.filePath(QStringLiteral("peaky.wav"));
    QCOMPARE(test::writeToneWav(peaky, spec), std::string());
    const double quietIn = integrated(quiet), loudIn = integrated(loud);

    window.selectCategory(0);
    window.selectProfile(2);  // WAV, keeping the rate and depth
    test::dropOnList(window, {quiet, loud, peaky});
    QCOMPARE(window.jobs().rowCount(), 3);
    const QStringList names = test::inputNames(window);
    const int quietRow = int(names.indexOf("quiet.wav")), loudRow = int(names.indexOf("loud.wav")),
              peakyRow = int(names.indexOf("peaky.wav"));

    // -16 on one row only; the panel shows each row's own choice.
    window.ui().lvFiles->selectRow(peakyRow);
    chooseLoudness(window, 3);
    QCOMPARE(window.jobs().row(quietRow).loudness.preset, 0);
    QCOMPARE(window.jobs().row(peakyRow).loudness.preset, 3);
    window.ui().lvFiles->selectRow(quietRow);
    QCOMPARE(window.ui().loudnessBox->currentIndex(), 0);
    window.ui().lvFiles->selectRow(peakyRow);
    QCOMPARE(window.ui().loudnessBox->currentIndex(), 3);
    window.ApplyToAllJobs();
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(window.jobs().row(row).loudness.preset, 3);
    }
    QVERIFY(flow.iniText().contains("[Loudness]"));
    QVERIFY(flow.iniText().contains("Preset=-16"));

    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));
    QCOMPARE(column(window, joblist::Progress), QStringList({"100%", "100%", "100%"}));
    const QStringList outputs = column(window, joblist::OutputFile);
    for (const int row : {quietRow, loudRow}) {
        const QString output = flow.out.filePath(outputs[row]);
        QVERIFY2(std::abs(integrated(output) + 16) <= 0.3,
                 qPrintable(outputs[row] + QStringLiteral(": %1").arg(integrated(output))));
        QVERIFY2(progressTip(window, row).contains(QStringLiteral("增益")),
                 qPrintable(progressTip(window, row)));
    }
    const media::LoudnessFigures held = measured(flow.out.filePath(outputs[peakyRow]));
    QVERIFY2(held.truePeak <= -1.0 + 0.1, qPrintable(QString::number(held.truePeak)));
    QVERIFY(held.integrated && *held.integrated < -16.5);
    QVERIFY2(progressTip(window, peakyRow).contains(QStringLiteral("真峰值上限")),
             qPrintable(progressTip(window, peakyRow)));
    // The preview of a measured row tells its loudness.
    window.ui().lvFiles->selectRow(quietRow);
    QVERIFY(window.ui().screen->toolTip().contains(QStringLiteral("LUFS")));

    // The list cleared and the files added again: album gain at -23 for the quiet and the loud
    // file, one gain for both, their levels kept to each other; the peaky file left as it is.
    window.btnClearClick();
    test::dropOnList(window, {quiet, loud, peaky});
    QCOMPARE(window.jobs().rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(window.jobs().row(row).loudness.preset, 3);  // as the panel showed last
    }
    const QStringList readded = test::inputNames(window);
    const int quiet2 = int(readded.indexOf("quiet.wav")), loud2 = int(readded.indexOf("loud.wav")),
              peaky2 = int(readded.indexOf("peaky.wav"));
    window.ui().lvFiles->selectRow(peaky2);
    chooseLoudness(window, 0);
    window.ui().lvFiles->selectRow(quiet2);
    chooseLoudness(window, 1);
    clickAlbumGain(window, true);
    window.ui().lvFiles->selectRow(loud2);
    QCOMPARE(window.ui().albumGainBox->isChecked(), false);  // its own choice, not the panel's
    chooseLoudness(window, 1);
    clickAlbumGain(window, true);
    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));
    QCOMPARE(column(window, joblist::Progress), QStringList({"100%", "100%", "100%"}));
    const QStringList second = column(window, joblist::OutputFile);
    const double loudOut = integrated(flow.out.filePath(second[loud2]));
    const double quietOut = integrated(flow.out.filePath(second[quiet2]));
    QVERIFY2(
        std::abs((loudOut - quietOut) - (loudIn - quietIn)) <= 0.1,
        qPrintable(
            QStringLiteral("%1 %2 / %3 %4").arg(loudOut).arg(quietOut).arg(loudIn).arg(quietIn)));
    // The quiet file's blocks fall under the group's relative gate: the group reads as the loud
    // file, which reaches the target, and the quiet one keeps its distance below it.
    QVERIFY2(std::abs(loudOut + 23) <= 0.3, qPrintable(QString::number(loudOut)));
    QVERIFY2(progressTip(window, quiet2).contains(QStringLiteral("这一组")),
             qPrintable(progressTip(window, quiet2)));
    QVERIFY(!progressTip(window, peaky2).contains(QStringLiteral("LUFS")));  // not measured
    QCOMPARE(std::abs(integrated(flow.out.filePath(second[peaky2])) - integrated(peaky)) < 0.05,
             true);

    // The next run starts with the last choice, and a new row takes it.
    flow.window.reset();
    MainWindow& again = flow.start();
    QCOMPARE(again.ui().loudnessBox->currentIndex(), 1);
    QCOMPARE(again.ui().albumGainBox->isChecked(), true);
    test::dropOnList(again, {quiet});
    QCOMPARE(again.jobs().row(0).loudness, (joblist::LoudnessChoice{1, true}));
}

// Add, choose a target, add another, change its format, add a third and rename its output, start,
// stop in the middle, start again: each output has what its row showed last (format, name,
// loudness), and the file of the same name that was in the folder before is untouched.
void LoudnessWindowTest::aSequenceOfEditsConvertsWhatTheRowsShowAndKeepsTheFolder() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith("After_Done=3\nThread_Count=1\n");
    window.show();  // the rename box works in a window on the screen
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    test::ToneSpec spec;
    spec.rate = 44100;
    spec.steps = {{-35, 6}};
    const QString first = flow.in.filePath(QStringLiteral("first.wav"));
    QCOMPARE(test::writeToneWav(first, spec), std::string());
    spec.steps = {{-15, 6}};
    const QString second = flow.in.filePath(QStringLiteral("second.wav"));
    QCOMPARE(test::writeToneWav(second, spec), std::string());
    spec.steps = {{-25, 6}};
    const QString third = flow.in.filePath(QStringLiteral("third.wav"));
    QCOMPARE(test::writeToneWav(third, spec), std::string());
    // A file of the first output's name is in the folder already.
    QFile kept(flow.out.filePath(QStringLiteral("first.wav")));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("not a conversion");
    kept.close();

    window.selectCategory(0);
    window.selectProfile(2);  // WAV, keeping the rate and depth
    test::dropOnList(window, {first});
    window.ui().lvFiles->selectRow(0);
    chooseLoudness(window, 3);  // -16
    test::dropOnList(window, {second});
    window.ui().lvFiles->selectRow(1);
    QCOMPARE(window.ui().loudnessBox->currentIndex(), 3);  // the panel's, taken when added
    chooseLoudness(window, 4);                             // -14
    window.selectCategory(1);
    window.selectProfile(0);  // MP3
    window.ui().lvFiles->selectRow(0);
    QCOMPARE(window.ui().loudnessBox->currentIndex(), 3);
    test::dropOnList(window, {third});
    window.ui().lvFiles->selectRow(2);
    chooseLoudness(window, 0);
    window.StartRename();
    window.ui().edt->setText(QStringLiteral("renamed"));
    QVERIFY(window.CommitRename());

    test::ClickWhileWriting stop;
    stop.place(window, 1, [&] { window.btnStopClick(); });
    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));
    QCOMPARE(column(window, joblist::Progress).at(0), QStringLiteral("100%"));
    stop.place(window, {});
    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));
    QCOMPARE(column(window, joblist::Progress), QStringList({"100%", "100%", "100%"}));

    const QStringList outputs = column(window, joblist::OutputFile);
    QVERIFY2(outputs[0] != QStringLiteral("first.wav"), qPrintable(outputs[0]));
    QVERIFY(outputs[1].endsWith(QStringLiteral(".mp3")));
    QCOMPARE(outputs[2], QStringLiteral("renamed.wav"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("not a conversion"));
    QVERIFY(std::abs(integrated(flow.out.filePath(outputs[0])) + 16) <= 0.3);
    QVERIFY(std::abs(integrated(flow.out.filePath(outputs[1])) + 14) <= 0.5);  // after the encoder
    QVERIFY(std::abs(integrated(flow.out.filePath(outputs[2])) - integrated(third)) <= 0.05);
}

QTEST_MAIN(LoudnessWindowTest)
#include "LoudnessWindowTest.moc"
