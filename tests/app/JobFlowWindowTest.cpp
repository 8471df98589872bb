/*
 * Drives the main window end to end through test::WindowFlow. The flow starts the window from a
 * settings text, sets the answers its file, folder and shutdown dialogs give, and records the
 * messages, opened folders, sounds and power-offs that result. Each test adds real media files and
 * waits for adding to finish. It then checks the job list's columns, slot bookkeeping, button
 * states, log text and the files in the output folder. Batch tests click start and wait for the
 * batch to end before checking results, following the order of calls a user would make.
 */
#include "app/LivePreviewWindow.h"
#include "app/OfficeComboBox.h"
#include "conversion/TaskBuilder.h"
#include "joblist/TextFormats.h"
#include "media/Converter.h"
#include "media/input/Probe.h"
#include "settings/OptionsDialog.h"
#include "support/MediaFiles.h"
#include "support/MediaMaker.h"
#include "support/WindowFlow.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

using namespace talwyn;
using namespace talwyn::joblist;
using app::MainWindow;
using test::MediaFiles;

namespace {

using Flow = test::WindowFlow;
using test::column;
using test::waitForBatchEnd;

// The log panel's full text; tests search it for the "***" messages the window writes.
QString log(MainWindow& window) {
    return window.ui().mmoLog->toPlainText();
}

}  // namespace

class JobFlowWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void singleAddFillsEveryColumn();
    void severalFilesAndFoldersComeLastToFirst();
    void badInputIsRefusedAndGoodInputStillConverts();
    void reselectingARowRestoresItsChoices();
    void removeClearAndMove();
    void renameInPlace();
    void startConvertsEveryRow();
    void threeTasksRunAtOnce();
    void pauseResumeAndStop();
    void aFailingRowShowsOneBoxAndTheBatchFinishes();
    void shutdownAsksAndAStoppedBatchDoesNothing();
    void closingMidBatchLeavesNothingBehind();
    void droppedFilesAndFoldersAreAdded();
    void livePreviewShowsTheEncodedPictures();
};

void JobFlowWindowTest::singleAddFillsEveryColumn() {
    Flow flow;
    MainWindow& window = flow.startWith();
    // The name mixes Chinese characters, a space and parentheses, so the shown path and the
    // derived output name must keep them unchanged.
    const QString clip = flow.copy(MediaFiles::get().clip, QStringLiteral("片段 (1).avi"));
    // The file dialog returns this path when the add button opens it.
    flow.dialogs.fileAnswer = clip;
    window.btnAddClick();
    // Adding finishes after the click returns, and the checks below need the row in place.
    test::waitForAdding(window);

    QCOMPARE(window.jobs().rowCount(), 1);
    const JobRow& row = window.jobs().row(0);
    const auto shown = window.jobs().texts(0);
    // One expected text per column, in column order; the output name keeps the input's base name
    // with the default category's .wav extension.
    const QStringList expected = {clip,
                                  "00:00:02",
                                  SizeText(QFileInfo(clip).size()),
                                  "片段 (1).wav",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "1",
                                  "100",
                                  "000013000005",
                                  "",
                                  "",
                                  "2",
                                  "",
                                  ".wav",
                                  "",
                                  "-1000",
                                  "",
                                  "-1",  // PCM takes no bit rate; the list says so
                                  "48000",
                                  "",
                                  "True",
                                  "",
                                  ""};
    for (int c = 0; c < kJobColumnCount; ++c) {
        QCOMPARE(shown[c], expected[c]);
    }
    // The new row's slot is marked in use and one slot fewer is free: 500 here, against 501 after
    // a clear, as removeClearAndMove shows.
    QCOMPARE(window.jobSlots().marker(row.slot), QStringLiteral("Full"));
    QCOMPARE(window.jobSlots().freeCount(), 500);
    // With a row present the empty-list picture is hidden and the controls that act on rows are
    // enabled.
    QVERIFY(!window.ui().emptyPicture->isVisibleTo(&window));
    QVERIFY(window.ui().startButton->isEnabled() && window.ui().removeButton->isEnabled());
    QVERIFY(window.ui().clearItem->isEnabled() && window.ui().renameButton->isEnabled());
    QCOMPARE(window.selectedRow(), 0);
    QVERIFY(log(window).contains(QStringLiteral("***Can do convert.")));

    // The same file again: a row of its own whose output name does not clash with the first.
    window.btnAddClick();
    test::waitForAdding(window);
    // The same file added again gets a "_1" suffix on its output, so the two rows never write one
    // file.
    QCOMPARE(column(window, OutputFile), QStringList({"片段 (1).wav", "片段 (1)_1.wav"}));
    QCOMPARE(column(window, Sequence), QStringList({"1", "2"}));
}

void JobFlowWindowTest::severalFilesAndFoldersComeLastToFirst() {
    Flow flow;
    MainWindow& window = flow.startWith();
    const MediaFiles& media = MediaFiles::get();
    // The file dialog returns three paths in a, b, c order.
    flow.dialogs.filesAnswer = {flow.copy(media.tone, "a.wav"), flow.copy(media.tone, "b.wav"),
                                flow.copy(media.tone, "c.wav")};
    window.AddSeveralFiles();
    test::waitForAdding(window);
    // Rows appear last to first, so a, b, c become c, b, a, and the selection ends on row 2, which
    // holds a.wav.
    QCOMPARE(test::inputNames(window), QStringList({"c.wav", "b.wav", "a.wav"}));
    QCOMPARE(window.selectedRow(), 2);

    // The folder holds two usable media files, a text file, a subfolder with another tone, and a
    // pipe.
    QTemporaryDir folder;
    QFile::copy(media.tone, folder.filePath("x.wav"));
    QFile::copy(media.clip, folder.filePath("y.avi"));
    QFile text(folder.filePath("notes.txt"));
    text.open(QIODevice::WriteOnly);
    text.write("no sound here\n");
    text.close();
    QDir(folder.path()).mkdir("sub");
    QFile::copy(media.tone, folder.filePath("sub/z.wav"));
    // A pipe among the files: opening it would wait for a writer that never comes.
    QVERIFY(::mkfifo(QFile::encodeName(folder.filePath("m.wav")).constData(), 0600) == 0);
    flow.dialogs.folderAnswer = folder.path();
    window.AddDirectory();
    test::waitForAdding(window);
    // The folder's files come after the existing rows, y.avi before x.wav; sub/z.wav is absent, so
    // subfolders are not searched.
    QCOMPARE(test::inputNames(window), QStringList({"c.wav", "b.wav", "a.wav", "y.avi", "x.wav"}));
    QVERIFY(log(window).contains(QStringLiteral("***Not a regular file, skipped: ") +
                                 folder.filePath("m.wav")));
    QVERIFY(log(window).contains(QStringLiteral("***File load error: ")));  // notes.txt, after it
    // The folder gave usable files, so no information box appears despite the skipped entries.
    QVERIFY(flow.dialogs.informations.isEmpty());

    // A folder with nothing usable is the case that shows the information box, exactly once.
    QTemporaryDir textOnly;
    QFile::copy(folder.filePath("notes.txt"), textOnly.filePath("readme.txt"));
    flow.dialogs.folderAnswer = textOnly.path();
    window.AddDirectory();
    test::waitForAdding(window);
    QCOMPARE(flow.dialogs.informations,
             QStringList({QStringLiteral("在该目录没有发现可以用的视频或音频文件！")}));
}

void JobFlowWindowTest::badInputIsRefusedAndGoodInputStillConverts() {
    Flow flow;
    MainWindow& window = flow.startWith();
    const MediaFiles& media = MediaFiles::get();
    window.selectCategory(1);  // MP3
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(flow.in.filePath(QString::fromUtf8(name)));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    QFile clipFile(media.clip);
    clipFile.open(QIODevice::ReadOnly);
    const QByteArray clipBytes = clipFile.readAll();
    // A fixed byte pattern, the same on every run, that the input probe must refuse.
    QByteArray noise(20000, '\0');
    for (int i = 0; i < noise.size(); ++i) {
        noise[i] = char((i * 7919 + 13) % 251);
    }
    QDir(flow.in.path()).mkdir("folder.avi");
    // Five unreadable inputs: an empty file, plain text, noise, a clip cut to 300 bytes and a bare
    // 16-byte header; each must log one load error.
    const QStringList bad = {
        write("empty.mp3", ""),
        write("text.mp3", QByteArray("only words\n").repeated(100)),
        write("noise.wav", noise),
        write("truncated.avi", clipBytes.left(300)),
        write("header-only.wav", QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16)),
    };
    const QStringList good = {flow.copy(media.tone, "歌曲 一 (live).wav"),
                              flow.copy(media.clip, "視頻 2.avi")};
    const QString doomed = flow.copy(media.tone, "deleted later.wav");
    // A folder is no file: like a file that vanished, it ends the command.
    window.addFiles(QStringList(bad) << good << doomed << flow.in.filePath("folder.avi"), false);
    test::waitForAdding(window);
    QCOMPARE(test::inputNames(window),
             QStringList({"歌曲 一 (live).wav", "視頻 2.avi", "deleted later.wav"}));
    QCOMPARE(log(window).count(QStringLiteral("***File load error: ")), 5);
    QVERIFY(log(window).contains(QStringLiteral("folder.avi")));
    // Deleted after it became a row, so it fails only when the batch reaches it.
    QFile::remove(doomed);

    window.btnStartClick();
    QVERIFY(waitForBatchEnd(window));
    // The third row shows the failure text instead of a percentage.
    QCOMPARE(column(window, Progress), QStringList({"100%", "100%", "失败"}));
    QVERIFY(flow.dialogs.warnings.isEmpty());  // nothing waited on the user during the batch
    // One notice sums up two successes and one failure and names the missing file; the row's
    // tooltip names it as well.
    QCOMPARE(flow.dialogs.warningNotices.size(), 1);
    QVERIFY(flow.dialogs.warningNotices[0].startsWith(
        QStringLiteral("转换结束：成功 2 个，失败 1 个")));
    QVERIFY(flow.dialogs.warningNotices[0].contains(QStringLiteral("deleted later.wav")));
    QVERIFY(window.jobs()
                .data(window.jobs().index(2, Progress), Qt::ToolTipRole)
                .toString()
                .contains(QStringLiteral("deleted later.wav")));
    // Only the two good rows leave outputs; the failed row leaves nothing behind.
    QCOMPARE(flow.outputs(), QStringList({"歌曲 一 (live).mp3", "視頻 2.mp3"}));
    media::Probe probe;
    QVERIFY(probe.LoadFile(flow.out.filePath("視頻 2.mp3").toStdString()));
    // The clip's output starts with an mp3 stream, so its audio was encoded to MP3.
    QCOMPARE(probe.FileStreamInfo().Streams.front().codec, std::string("mp3"));
}

void JobFlowWindowTest::reselectingARowRestoresItsChoices() {
    Flow flow;
    MainWindow& window = flow.startWith();
    const MediaFiles& media = MediaFiles::get();
    // Category 4, profile 11 and a 256 kbps bit rate are the choices row 0 must remember.
    window.selectCategory(4);
    window.selectProfile(11);  // DVD
    auto& boxes = window.ui().presetBoxes;
    window.selectPreset(app::MainWindowUi::AudioBitrateBox,
                        boxes[app::MainWindowUi::AudioBitrateBox]->findText("256 kbps"));
    window.addFiles({media.clip}, false);
    test::waitForAdding(window);
    // With the row still selected, a new category would change that row.
    window.ui().lvFiles->clearSelection();
    window.selectCategory(1);  // MP3 for the next file
    window.addFiles({media.tone}, false);
    test::waitForAdding(window);
    // The category box keeps MP3 after the second add.
    QCOMPARE(window.ui().categoryBox->currentIndex(), 1);

    // Selecting row 0 loads its stored choices back into the boxes.
    window.ui().lvFiles->selectRow(0);
    QCOMPARE(window.ui().categoryBox->currentIndex(), 4);
    QCOMPARE(window.ui().profileBox->currentIndex(), 11);
    // The box keeps the 256 kbps pick, while shownText and the job column give the 448 kbps that
    // the row really uses.
    QCOMPARE(boxes[app::MainWindowUi::AudioBitrateBox]->currentText(), QStringLiteral("256 kbps"));
    // The DVD standard fixes the rate; the locked list shows the one really used.
    QCOMPARE(boxes[app::MainWindowUi::AudioBitrateBox]->shownText(), QStringLiteral("448 kbps"));
    QVERIFY(!boxes[app::MainWindowUi::AudioBitrateBox]->isEnabled());
    QCOMPARE(window.jobs().text(0, AudioBitrate), QStringLiteral("448000"));
    QCOMPARE(window.jobs().text(0, TargetType), QStringLiteral("dvd"));
    QCOMPARE(window.fields().T_Movie_PLayer_FileName, media.clip);

    window.selectCategory(12);  // a profile change renames the selected row's output
    // With row 0 selected, category 12 changes that row's extension to .mp4 and its catalogue slot
    // column to 1300.
    QVERIFY(window.jobs().text(0, OutputFile).endsWith(QStringLiteral(".mp4")));
    QCOMPARE(window.jobs().text(0, CatalogueSlotColumn), QStringLiteral("1300"));
}

void JobFlowWindowTest::removeClearAndMove() {
    Flow flow;
    MainWindow& window = flow.startWith();
    const MediaFiles& media = MediaFiles::get();
    // With no rows and no selection, remove only shows an information box.
    window.btnRemoveClick();
    QCOMPARE(flow.dialogs.informations,
             QStringList({QStringLiteral("请先选择您需要删除的项目！")}));

    window.addFiles({flow.copy(media.tone, "1.wav"), flow.copy(media.tone, "2.wav"),
                     flow.copy(media.tone, "3.wav")},
                    false);
    test::waitForAdding(window);
    window.ui().lvFiles->selectRow(0);
    window.MoveRowUp();  // the first row stays
    QCOMPARE(test::inputNames(window), QStringList({"1.wav", "2.wav", "3.wav"}));
    // Two moves down carry 1.wav to the end, and the selection follows it to row 2.
    window.MoveRowDown();
    window.MoveRowDown();
    QCOMPARE(test::inputNames(window), QStringList({"2.wav", "3.wav", "1.wav"}));
    QCOMPARE(window.selectedRow(), 2);
    window.MoveRowDown();  // the last row stays
    QCOMPARE(column(window, Sequence), QStringList({"2", "3", "1"}));

    // The moved row takes its task number and its slot with it.
    const int slotOfOne = window.jobs().row(2).slot;
    // Removes the selected row 2 (1.wav); the rows left are renumbered 1 and 2.
    window.btnRemoveClick();
    QCOMPARE(test::inputNames(window), QStringList({"2.wav", "3.wav"}));
    QCOMPARE(column(window, Sequence), QStringList({"1", "2"}));
    // The removed row's slot is marked DELETED rather than freed.
    QCOMPARE(window.jobSlots().marker(slotOfOne), QStringLiteral("DELETED"));
    QCOMPARE(window.selectedRow(), 0);
    // A row becomes a task only at start: the removed one is none of the next start's.
    QCOMPARE(int(conversion::RequestsOfRows(window.jobs(), window.jobSlots(),
                                            window.fields().FileOutPutPath, false)
                     .size()),
             2);

    // Two more removes empty the list, which brings back the empty picture and disables start and
    // remove.
    window.btnRemoveClick();
    window.btnRemoveClick();
    QVERIFY(window.ui().emptyPicture->isVisibleTo(&window));
    QVERIFY(!window.ui().startButton->isEnabled() && !window.ui().removeItem->isEnabled());
    QCOMPARE(window.ui().slider->value(), 0);

    window.addFiles({media.tone}, false);
    test::waitForAdding(window);
    // Starting from 501 free, the three removed rows still hold their slots and the new row takes
    // one more: 501 − 3 − 1 = 497.
    QCOMPARE(window.jobSlots().freeCount(), 497);  // removed rows keep their slots until a clear
    window.btnClearClick();
    QCOMPARE(window.jobs().rowCount(), 0);
    // Clear frees every slot, back to 501, and leaves the converter with no tasks.
    QCOMPARE(window.jobSlots().freeCount(), 501);
    QCOMPARE(window.converter().TaskCount(), 0);
    QVERIFY(window.ui().addButton->isEnabled() && !window.ui().clearButton->isEnabled());
}

void JobFlowWindowTest::renameInPlace() {
    Flow flow;
    MainWindow& window = flow.startWith();
    // The test checks the inline editor's visibility, so the window must be shown and exposed.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addFiles({flow.copy(MediaFiles::get().tone, "song.wav")}, false);
    test::waitForAdding(window);
    QLineEdit* edit = window.ui().edt;

    window.StartRename();
    QVERIFY(edit->isVisible());
    // The editor opens on the output's base name, without its extension.
    QCOMPARE(edit->text(), QStringLiteral("song"));
    edit->setText(QStringLiteral("track1"));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(!edit->isVisible());
    QCOMPARE(window.jobs().text(0, OutputFile), QStringLiteral("track1.wav"));
    // The start request's output path is the output folder joined with the new name, in the file
    // system's encoding.
    QCOMPARE(conversion::RequestsOfRows(window.jobs(), window.jobSlots(), flow.out.path(), false)
                 .at(0)
                 .output,
             QFile::encodeName(flow.out.path() + QStringLiteral("/track1.wav")).toStdString());

    const struct {
        const char* text;
        bool taken;
    } attempts[] = {
        {"", false}, {"../escape", false}, {"..", false}, {"a/b", false}, {"好 名字", true}};
    for (const auto& attempt : attempts) {
        window.StartRename();
        edit->setText(QString::fromUtf8(attempt.text));
        // A refused name leaves the editor open; CancelRename then closes it so the next
        // StartRename begins fresh.
        QCOMPARE(window.CommitRename(), attempt.taken);
        QCOMPARE(edit->isVisible(), !attempt.taken);
        window.CancelRename();
    }
    QCOMPARE(window.jobs().text(0, OutputFile), QStringLiteral("好 名字.wav"));

    window.StartRename();
    edit->setText(QStringLiteral("never"));
    // Escape drops the edit and keeps the last committed name.
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(window.jobs().text(0, OutputFile), QStringLiteral("好 名字.wav"));
}

void JobFlowWindowTest::startConvertsEveryRow() {
    Flow flow;
    // With After_Done=0 the end of a batch opens the output folder, as checked below, and
    // Thread_Count=2 lets both rows run together.
    MainWindow& window = flow.startWith("After_Done=0\nThread_Count=2\n");
    const MediaFiles& media = MediaFiles::get();
    window.selectCategory(14);  // H.264
    window.addFiles({media.clip, media.tone}, false);
    test::waitForAdding(window);
    window.btnStartClick();
    // A running batch locks start, category and add, and enables stop.
    QVERIFY(window.batchRunning());
    QVERIFY(!window.ui().startButton->isEnabled() && window.ui().stopButton->isEnabled());
    QVERIFY(!window.ui().categoryBox->isEnabled() && !window.ui().addButton->isEnabled());
    QVERIFY(waitForBatchEnd(window));
    QCOMPARE(column(window, Progress), QStringList({"100%", "100%"}));
    QCOMPARE(column(window, CurrentTime), QStringList({"00:00:02", "00:00:02"}));
    QVERIFY(!window.jobs().text(0, OutputSize).isEmpty());
    // After the batch, clear is enabled while add stays disabled.
    QVERIFY(window.ui().clearButton->isEnabled() && !window.ui().addButton->isEnabled());
    QVERIFY(window.ui().categoryBox->isEnabled());
    QCOMPARE(flow.desktop.opened, QList<QUrl>({QUrl::fromLocalFile(flow.out.path())}));
    // Each output must load in the probe as real media.
    for (const QString& name : flow.outputs()) {
        media::Probe probe;
        QVERIFY2(probe.LoadFile(flow.out.filePath(name).toStdString()), qPrintable(name));
    }
    QCOMPARE(flow.outputs().size(), 2);
}

void JobFlowWindowTest::threeTasksRunAtOnce() {
    Flow flow;
    MainWindow& window = flow.startWith("After_Done=3\nThread_Count=3\n");
    // The thread count the options report comes from the settings text.
    QCOMPARE(window.options().threadCount(), 3);
    test::MediaSpec spec;
    spec.seconds = 8;
    spec.width = 640;
    spec.height = 480;
    const QString clip = flow.in.filePath("slow.avi");
    // An empty result means the 8-second 640×480 clip was written; a longer, larger clip keeps the
    // tasks busy long enough to be seen.
    QCOMPARE(test::makeMedia(clip.toStdString(), spec), std::string());
    window.selectCategory(14);
    window.addFiles({clip, clip, clip, clip}, false);
    test::waitForAdding(window);
    window.btnStartClick();
    window.btnPauseClick();  // hold the batch to look at it
    // Waits up to 20 s until each of the first three rows shows a percentage.
    QTRY_COMPARE_WITH_TIMEOUT(column(window, Progress).mid(0, 3).filter("%").size(), 3, 20000);
    // After a further wait the fourth row is still blank, so only three tasks started.
    QTest::qWait(300);
    QCOMPARE(window.jobs().text(3, Progress), QString());
    window.btnResumeClick();
    QVERIFY(waitForBatchEnd(window));
    QCOMPARE(column(window, Progress), QStringList({"100%", "100%", "100%", "100%"}));
}

void JobFlowWindowTest::pauseResumeAndStop() {
    Flow flow;
    MainWindow& window = flow.startWith("After_Done=0\nThread_Count=1\n");
    const MediaFiles& media = MediaFiles::get();
    window.selectCategory(1);
    window.addFiles({media.longTone, media.longTone}, false);
    test::waitForAdding(window);
    window.show();
    const app::MainWindowUi& ui = window.ui();
    // Records where the pause button sits, to compare with where resume appears.
    const QPoint place = ui.pauseButton->pos();
    window.btnStartClick();
    window.btnPauseClick();
    // While paused, pause is disabled and resume is enabled, both on the tool bar and in the menu.
    QVERIFY(!window.ui().pauseButton->isEnabled() && window.ui().resumeButton->isEnabled());
    QVERIFY(window.ui().resumeItem->isEnabled());
    // "暂停" and "继续" share one place on the tool bar.
    QTRY_VERIFY(ui.resumeButton->isVisible());
    QVERIFY(!ui.pauseButton->isVisible());
    QCOMPARE(ui.resumeButton->pos(), place);
    window.btnResumeClick();
    QVERIFY(window.ui().pauseButton->isEnabled() && !window.ui().resumeButton->isEnabled());
    QTRY_VERIFY(ui.pauseButton->isVisible());
    QVERIFY(!ui.resumeButton->isVisible());
    window.btnPauseClick();
    // Stop is issued while the batch is paused.
    window.btnStopClick();
    QVERIFY(waitForBatchEnd(window));
    QVERIFY(window.ui().startButton->isEnabled());
    QVERIFY(!window.ui().startItem->isEnabled());
    // Stopping leaves no output files in the output folder.
    QVERIFY(flow.outputs().isEmpty());
    QVERIFY(flow.desktop.opened.isEmpty());  // a stopped batch runs no action

    window.btnStartClick();  // a new start after a stop is accepted
    QVERIFY(waitForBatchEnd(window));
    QCOMPARE(column(window, Progress), QStringList({"100%", "100%"}));
    // The completed batch opens the output folder exactly once.
    QCOMPARE(flow.desktop.opened.size(), 1);
}

void JobFlowWindowTest::aFailingRowShowsOneBoxAndTheBatchFinishes() {
    Flow flow;
    // With After_Done=2 the end of a batch plays a sound, counted below only when the sound file
    // exists beside the application.
    MainWindow& window = flow.startWith("After_Done=2\nThread_Count=1\n");
    const MediaFiles& media = MediaFiles::get();
    window.selectCategory(1);
    const QString doomed = flow.copy(media.tone, "gone.wav");
    window.addFiles({media.tone, doomed}, false);
    test::waitForAdding(window);
    // Removed after it became a row, so only the second row fails during the batch.
    QFile::remove(doomed);
    window.btnStartClick();
    QVERIFY(waitForBatchEnd(window));
    // The failure is reported by one notice, not by a warning box that waits for the user.
    QVERIFY(flow.dialogs.warnings.isEmpty());
    QCOMPARE(flow.dialogs.warningNotices.size(), 1);
    QCOMPARE(window.jobs().text(0, Progress), QStringLiteral("100%"));
    QCOMPARE(window.jobs().text(1, Progress), QStringLiteral("失败"));
    QCOMPARE(
        flow.desktop.sounds.size(),
        QFileInfo::exists(QCoreApplication::applicationDirPath() + "/sounds/ring001.wav") ? 1 : 0);
}

void JobFlowWindowTest::shutdownAsksAndAStoppedBatchDoesNothing() {
    Flow flow;
    // With After_Done=1 the end of a batch asks about shutting down.
    MainWindow& window = flow.startWith("After_Done=1\nThread_Count=1\n");
    window.selectCategory(1);
    window.addFiles({MediaFiles::get().tone}, false);
    test::waitForAdding(window);
    window.btnStartClick();
    QVERIFY(waitForBatchEnd(window));
    QCOMPARE(flow.dialogs.shutdownAsked, 1);
    // The default answer accepts, so the machine is powered off once.
    QCOMPARE(flow.desktop.powerOffs, 1);

    flow.dialogs.shutdownAnswer = false;  // cancelled in the countdown
    window.btnClearClick();
    window.addFiles({MediaFiles::get().tone}, false);
    test::waitForAdding(window);
    window.btnStartClick();
    QVERIFY(waitForBatchEnd(window));
    QCOMPARE(flow.dialogs.shutdownAsked, 2);
    // A refused countdown is still asked, but nothing more is powered off.
    QCOMPARE(flow.desktop.powerOffs, 1);

    window.btnClearClick();
    window.addFiles({MediaFiles::get().longTone}, false);
    test::waitForAdding(window);
    window.btnStartClick();
    // A stopped batch does not ask, so the count stays at 2.
    window.btnStopClick();
    QVERIFY(waitForBatchEnd(window));
    QCOMPARE(flow.dialogs.shutdownAsked, 2);
}

void JobFlowWindowTest::closingMidBatchLeavesNothingBehind() {
    Flow flow;
    MainWindow& window = flow.startWith("After_Done=0\nThread_Count=2\n");
    window.selectCategory(1);
    window.addFiles({MediaFiles::get().longTone, MediaFiles::get().longTone}, false);
    test::waitForAdding(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnStartClick();
    window.btnPauseClick();
    // Waits until the paused tasks have written files into the output folder.
    QTRY_VERIFY_WITH_TIMEOUT(!flow.outputs().isEmpty(), 10000);  // hidden files being written
    // close() returns true when the window accepts closing mid-batch; after that the partial
    // outputs must be gone and no folder opened.
    QVERIFY(window.close());
    QVERIFY(flow.outputs().isEmpty());
    QVERIFY(flow.desktop.opened.isEmpty());
}

// Generates the main() that creates the application and runs every private slot of
// JobFlowWindowTest; the moc file supplies the class's meta-object code.
QTEST_MAIN(JobFlowWindowTest)
#include "JobFlowWindowTest.moc"

void JobFlowWindowTest::droppedFilesAndFoldersAreAdded() {
    Flow flow;
    MainWindow& window = flow.startWith();
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir folder;
    QFile::copy(media.tone, folder.filePath("in folder.wav"));
    const QString a = flow.copy(media.tone, "a.wav");
    const QString b = flow.copy(media.tone, "b.wav");
    QMimeData data;
    data.setUrls(
        {QUrl::fromLocalFile(folder.path()), QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QWidget* target = window.ui().emptyPicture;  // what covers the empty list
    // The target must accept a drag of file URLs when it enters.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    test::waitForAdding(window);
    // The folder's file comes first, then the dropped files last to first, b before a.
    QCOMPARE(test::inputNames(window), QStringList({"in folder.wav", "b.wav", "a.wav"}));
}

void JobFlowWindowTest::livePreviewShowsTheEncodedPictures() {
    Flow flow;
    // Show_Preview=1 turns the live preview on, as livePreview() confirms.
    MainWindow& window = flow.startWith("After_Done=3\nThread_Count=1\nShow_Preview=1\n");
    QVERIFY(window.livePreview());
    window.selectCategory(14);
    test::MediaSpec spec;
    spec.seconds = 4;
    const QString clip = flow.in.filePath("p.avi");
    QCOMPARE(test::makeMedia(clip.toStdString(), spec), std::string());
    window.addFiles({clip}, false);
    test::waitForAdding(window);
    window.btnStartClick();
    // The preview window appears as a child of the main window while the clip is encoded.
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<app::LivePreviewWindow*>() != nullptr, 20000);
    QVERIFY(waitForBatchEnd(window));
    // Once the batch ends the preview is hidden, though the window still exists.
    QVERIFY(!window.findChild<app::LivePreviewWindow*>()->isVisible());
}
