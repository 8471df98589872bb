/*
 * Drives the main window's adding of files and folders and checks the order of the rows, the
 * single information box that names what was left out, and how the window behaves while an add
 * runs. Adds come from drops, the command line, the folder and several-files commands, and
 * addFolder. Media are made on the fly: one short tone shared by the whole program, an album tree
 * built around it, and folders of numbered copies. Each test starts its own WindowFlow, whose fake
 * dialogs answer the file and folder pickers and record every information box.
 */
#include "joblist/JobColumns.h"
#include "media/TaskOptions.h"
#include "media/input/ProbeCache.h"
#include "support/AlbumTree.h"
#include "support/FileBytes.h"
#include "support/MediaMaker.h"
#include "support/WindowFlow.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

using namespace talwyn;
using app::MainWindow;
using test::column;

namespace {

using Flow = test::WindowFlow;

// A short tone, made once for the whole program.
const QString& tone() {
    // The directory is static, so the tone outlives each test. It is made on the first call, and
    // every later call returns the same path.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("tone.wav"));
        test::MediaSpec sound;
        sound.seconds = 0.3;
        sound.video = false;
        const std::string problem = test::makeMedia(file.toStdString(), sound);
        if (!problem.empty()) {
            // qFatal ends the program, since no test here can run without the tone.
            qFatal("cannot make the test tone: %s", problem.c_str());
        }
        return file;
    }();
    return path;
}

// The album tree as flow.in/Music.
QString albumTree(Flow& flow) {
    // The tree is built inside flow.in, so it goes with the flow. Its sound files are copies of
    // tone(), beside a notes.txt and a .hidden.wav that the tests expect.
    const QString top = flow.in.filePath(QStringLiteral("Music"));
    const std::string problem = test::makeAlbumTree(QFile::encodeName(top).toStdString(),
                                                    QFile::encodeName(tone()).toStdString());
    if (!problem.empty()) {
        qFatal("cannot make the album tree: %s", problem.c_str());
    }
    return top;
}

// The rows' input files, relative to the flow's input folder.
QStringList rows(Flow& flow, MainWindow& window) {
    // Paths relative to flow.in let the expectations be written without the temporary folder's
    // name.
    QStringList paths;
    for (const QString& path : column(window, joblist::InputFile)) {
        paths << QDir(flow.in.path()).relativeFilePath(path);
    }
    return paths;
}

// The order the window gives the tree's sound files when a folder is dropped. A folder's own files
// come before its subfolders, and numbers are compared as numbers, so Album 2 comes before Album
// 10. .hidden.wav is not among them.
const QStringList kTreeInOrder = {
    "Music/Zebra.wav",
    "Music/Album 2/2 x.wav",
    "Music/Album 2/10 x.wav",
    "Music/Album 2/Disc 1/1 x.wav",
    "Music/Album 2/Disc 2/1 x.wav",
    "Music/Album 10/2 x.wav",
    "Music/Album 10/10 x.wav",
};

// Delivers the paths to the file list as a drop, through the shared helper.
void drop(MainWindow& window, const QStringList& paths) {
    test::dropOnList(window, paths);
}

// The lines of the one box the add showed, once the event that started it is over.
QStringList boxLines(Flow& flow) {
    // Posted events are sent first because the box only appears once the triggering event has
    // ended. With any count other than one box, a single line naming the count comes back, which
    // fails every comparison.
    QCoreApplication::sendPostedEvents();
    if (flow.dialogs.informations.size() != 1) {
        return {QStringLiteral("%1 boxes: ").arg(flow.dialogs.informations.size()) +
                flow.dialogs.informations.join(QStringLiteral(" | "))};
    }
    return flow.dialogs.informations[0].split(QLatin1Char('\n'));
}

// The text that follows the path in a refusal line for a file that is not media; the converter's
// own reason comes after it.
const QString kNotMedia = QStringLiteral("：不是可以转换的视频或音频文件（");

}  // namespace

class FolderAddWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void aDroppedTreeComesTopToBottomAndOneBoxNamesWhatWasLeft();
    void theCommandLineTakesFilesAndFoldersInItsOrder();
    void addDirectoryStillTakesTheFoldersOwnFilesOnly();
    void addDirectoryTakesEveryFileItCanAndNamesTheRefusedOnes_data();
    void addDirectoryTakesEveryFileItCanAndNamesTheRefusedOnes();
    void aFullListNamesEveryFileNotTaken();
    void aLongListIsCutAfterTwentyEntries();
    void aLargeAddLetsTheWindowGoOnAndProbesEachFileOnce();
    void closingDuringAnAddStopsItAndThenCloses();
};

// A drop of a file, a folder and another file puts the folder's contents first, and the last row
// ends up selected.
void FolderAddWindowTest::aDroppedTreeComesTopToBottomAndOneBoxNamesWhatWasLeft() {
    Flow flow;
    MainWindow& window = flow.startWith();
    const QString top = albumTree(flow);
    const QString a = flow.copy(tone(), QStringLiteral("a.wav"));
    const QString b = flow.copy(tone(), QStringLiteral("b.wav"));
    drop(window, {a, top, b});
    // The box waits until the drop is over, so the file manager is not held up.
    QVERIFY(flow.dialogs.informations.isEmpty());
    // Plain files keep the order of the several-files command: last to first, after the folders.
    QCOMPARE(rows(flow, window), QStringList(kTreeInOrder) << "b.wav"
                                                           << "a.wav");
    QCOMPARE(window.selectedRow(), window.jobs().rowCount() - 1);

    const QStringList lines = boxLines(flow);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("以下 1 项没有加入列表："));
    QVERIFY2(lines[1].startsWith(top + QStringLiteral("/notes.txt") + kNotMedia),
             qPrintable(lines[1]));
    QVERIFY(lines[1].size() >
            (top + QStringLiteral("/notes.txt") + kNotMedia).size());  // the converter's reason

    // Nothing was skipped: no box at all.
    flow.dialogs.informations.clear();
    drop(window, {flow.copy(tone(), QStringLiteral("c.wav"))});
    QCoreApplication::sendPostedEvents();
    QCOMPARE(rows(flow, window).last(), QStringLiteral("c.wav"));
    QVERIFY(flow.dialogs.informations.isEmpty());
}

void FolderAddWindowTest::theCommandLineTakesFilesAndFoldersInItsOrder() {
    Flow flow;
    MainWindow& window = flow.startWith();
    const QString top = albumTree(flow);
    flow.copy(tone(), QStringLiteral("loose.wav"));
    const QString pipe = flow.in.filePath(QStringLiteral("pipe.wav"));
    // A named pipe with a .wav name, which the add must refuse as not a regular file instead of
    // reading it.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    // Names as a shell passes them: relative to the folder the program was started in.
    const QString before = QDir::currentPath();
    // The current directory belongs to the whole process, so it is put back right after the add.
    QDir::setCurrent(flow.in.path());
    window.addCommandLine({"loose.wav", "missing.wav", "Music", "pipe.wav"});
    test::waitForAdding(window);
    QDir::setCurrent(before);

    // Arguments keep their command-line order: loose.wav first, then the tree; missing.wav and
    // pipe.wav make no rows.
    QCOMPARE(rows(flow, window), QStringList("loose.wav") << kTreeInOrder);
    QCOMPARE(column(window, joblist::InputFile).first(), flow.in.filePath("loose.wav"));
    // The three refusals come in the order met: the missing file, notes.txt from inside the
    // folder, then the pipe.
    const QStringList lines = boxLines(flow);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("以下 3 项没有加入列表："));
    QCOMPARE(lines[1],
             flow.in.filePath(QStringLiteral("missing.wav")) + QStringLiteral("：文件不存在"));
    QVERIFY2(lines[2].startsWith(top + QStringLiteral("/notes.txt") + kNotMedia),
             qPrintable(lines[2]));
    QCOMPARE(lines[3], pipe + QStringLiteral("：不是普通文件（管道、设备等不能转换）"));
}

void FolderAddWindowTest::addDirectoryStillTakesTheFoldersOwnFilesOnly() {
    Flow flow;
    MainWindow& window = flow.startWith();
    const QString top = albumTree(flow);
    flow.dialogs.folderAnswer = top;
    // folderAnswer is what the fake folder picker hands back to AddDirectory.
    window.AddDirectory();
    test::waitForAdding(window);
    // Hidden files too, last to first by name; no subfolder is entered and nothing is told.
    QCOMPARE(rows(flow, window), QStringList({"Music/Zebra.wav", "Music/.hidden.wav"}));
    QCoreApplication::sendPostedEvents();
    QVERIFY(flow.dialogs.informations.isEmpty());

    // A folder that holds only folders has nothing of its own.
    flow.dialogs.folderAnswer = flow.in.path();
    // flow.in holds only the Music folder here, so the command finds nothing and shows its own
    // message instead of the refused-files box.
    window.AddDirectory();
    test::waitForAdding(window);
    QCOMPARE(window.jobs().rowCount(), 2);
    QCOMPARE(flow.dialogs.informations,
             QStringList({QStringLiteral("在该目录没有发现可以用的视频或音频文件！")}));
}

// For each command, one, another, the last or all three of a, b and c are made without sound.
// silent names those clips, and added gives the rows expected, last to first.
void FolderAddWindowTest::addDirectoryTakesEveryFileItCanAndNamesTheRefusedOnes_data() {
    QTest::addColumn<bool>("severalFiles");  // 添加多个文件 rather than 添加整个目录
    QTest::addColumn<QStringList>("silent");
    QTest::addColumn<QStringList>("added");
    for (const bool several : {false, true}) {
        const char* const command = several ? " (several files)" : " (folder)";
        QTest::addRow("the first looked at%s", command)
            << several << QStringList({"c"}) << QStringList({"b", "a"});
        QTest::addRow("the middle one%s", command)
            << several << QStringList({"b"}) << QStringList({"c", "a"});
        QTest::addRow("the last looked at%s", command)
            << several << QStringList({"a"}) << QStringList({"c", "b"});
        QTest::addRow("all of them%s", command)
            << several << QStringList({"a", "b", "c"}) << QStringList();
    }
}

void FolderAddWindowTest::addDirectoryTakesEveryFileItCanAndNamesTheRefusedOnes() {
    QFETCH(bool, severalFiles);
    QFETCH(QStringList, silent);
    QFETCH(QStringList, added);
    Flow flow;
    MainWindow& window = flow.startWith();
    const QString folder = flow.in.filePath(QStringLiteral("clips"));
    QDir().mkpath(folder);
    for (const QString& name : QStringList({"a", "b", "c"})) {
        test::MediaSpec clip;
        clip.seconds = 0.3;
        clip.width = 64;
        clip.height = 48;
        // Only the clips named in silent are made without an audio stream.
        clip.audio = !silent.contains(name);
        QCOMPARE(
            test::makeMedia(QFile::encodeName(folder + "/" + name + ".avi").toStdString(), clip),
            std::string());
    }
    window.selectCategory(1);  // MP3: a clip without sound has nothing to give
    if (severalFiles) {
        flow.dialogs.filesAnswer = {folder + "/a.avi", folder + "/b.avi", folder + "/c.avi"};
        window.AddSeveralFiles();
    } else {
        flow.dialogs.folderAnswer = folder;
        window.AddDirectory();
    }
    test::waitForAdding(window);
    QStringList rowNames;
    for (const QString& path : column(window, joblist::InputFile)) {
        rowNames << QFileInfo(path).completeBaseName();
    }
    QCOMPARE(rowNames, added);

    // One box names each refused file with its reason, in the order they were looked at.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(flow.dialogs.informations.size(), 1);
    const QStringList lines = flow.dialogs.informations.first().split(QLatin1Char('\n'));
    // The box holds one header line plus one line per silent clip.
    QCOMPARE(lines.size(), silent.size() + 1);
    QCOMPARE(lines[0], QStringLiteral("以下 %1 项没有加入列表：").arg(silent.size()));
    for (int i = 0; i < silent.size(); ++i) {
        const QString line = lines[silent.size() - i];
        QVERIFY2(line.startsWith(folder + "/" + silent[i] + ".avi：不能转换为所选的输出格式："),
                 qPrintable(line));
    }
}

void FolderAddWindowTest::aFullListNamesEveryFileNotTaken() {
    Flow flow;
    MainWindow& window = flow.startWith();
    const QString top = albumTree(flow);
    // The other slots are allocated until exactly two are free, so only the first two files of the
    // tree fit.
    while (window.jobSlots().freeCount() > 2) {
        window.jobSlots().allocate(media::TInputOptions{});
    }
    drop(window, {top});
    QCOMPARE(rows(flow, window), kTreeInOrder.mid(0, 2));
    // Not the menu commands' own box about the full list: every file not taken is named.
    QStringList expected = {QStringLiteral("以下 6 项没有加入列表：")};
    for (const QString& file : kTreeInOrder.mid(2)) {
        expected << flow.in.filePath(file) + QStringLiteral("：任务列表已满");
    }
    QStringList lines = boxLines(flow);
    // The notes.txt line sits at position 1, ahead of the full-list lines. It is checked apart
    // because its reason varies, then removed before comparing the rest.
    QVERIFY2(
        lines.size() == 7 && lines[1].startsWith(top + QStringLiteral("/notes.txt") + kNotMedia),
        qPrintable(lines.join('\n')));
    lines.removeAt(1);
    QCOMPARE(lines, expected);
}

void FolderAddWindowTest::aLongListIsCutAfterTwentyEntries() {
    Flow flow;
    MainWindow& window = flow.startWith();
    const QString empty = flow.in.filePath(QStringLiteral("empty"));
    const QString notes = flow.in.filePath(QStringLiteral("notes"));
    QVERIFY(QDir().mkpath(empty) && QDir().mkpath(notes));
    for (int i = 1; i <= 22; ++i) {
        QVERIFY(test::writeBytes(notes + QStringLiteral("/%1.txt").arg(i), "no sound\n"));
    }
    drop(window, {empty, notes});
    QCOMPARE(window.jobs().rowCount(), 0);
    const QStringList lines = boxLines(flow);
    QCOMPARE(lines.size(), 22);
    QCOMPARE(lines[0], QStringLiteral("以下 23 项没有加入列表："));
    QCOMPARE(lines[1], empty + QStringLiteral("：该目录中没有可以添加的文件"));
    QVERIFY2(lines[2].startsWith(notes + QStringLiteral("/1.txt") + kNotMedia),
             qPrintable(lines[2]));
    QVERIFY2(lines[20].startsWith(notes + QStringLiteral("/19.txt") + kNotMedia),
             qPrintable(lines[20]));
    QCOMPARE(lines[21], QStringLiteral("… 还有 3 项未列出"));
}

// A folder of numbered tones, made in the flow's input folder.
QString numberedTones(Flow& flow, int count) {
    // Names are zero-padded to two digits, so 1 becomes 01.wav and name order matches number
    // order.
    const QString folder = flow.in.filePath(QStringLiteral("many"));
    QDir().mkpath(folder);
    for (int i = 1; i <= count; ++i) {
        QFile::copy(tone(), folder + QStringLiteral("/%1.wav").arg(i, 2, 10, QLatin1Char('0')));
    }
    return folder;
}

void FolderAddWindowTest::aLargeAddLetsTheWindowGoOnAndProbesEachFileOnce() {
    Flow flow;
    MainWindow& window = flow.startWith("After_Done=3\nThread_Count=2\n");
    const QString folder = numberedTones(flow, 40);
    // probesRun counts across the whole program, so only the difference from here belongs to this
    // test.
    const int64_t probesBefore = media::ProbeCache::shared().probesRun();

    // What the window looks like while the add goes on: its events keep coming.
    struct {
        bool looked = false, addEnabled = true, startEnabled = true, clearEnabled = true;
        bool barShown = false, dropTaken = true;
    } during;
    // A zero-delay timer fires once the event loop turns during addFolder, so it sees the window
    // mid-add; during.looked proves that the add kept events flowing.
    QTimer::singleShot(0, &window, [&] {
        during.looked = true;
        during.addEnabled = window.ui().addButton->isEnabled();
        during.startEnabled = window.ui().startButton->isEnabled();
        during.clearEnabled = window.ui().clearButton->isEnabled();
        during.barShown = window.ui().addingProgress->isVisibleTo(&window);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(tone())});
        // A drag entering the empty-list picture is checked for refusal while the add runs.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.ui().emptyPicture, &enter);
        during.dropTaken = enter.isAccepted();
    });
    window.addFolder(folder);
    test::waitForAdding(window);
    QVERIFY(during.looked);
    QVERIFY(!during.addEnabled && !during.startEnabled && !during.clearEnabled);
    QVERIFY(during.barShown);
    QVERIFY(!during.dropTaken);

    // Last to first, as ever; then everything is open to the user again.
    QStringList expected;
    for (int i = 40; i >= 1; --i) {
        expected << QStringLiteral("many/%1.wav").arg(i, 2, 10, QLatin1Char('0'));
    }
    QCOMPARE(rows(flow, window), expected);
    QVERIFY(!window.isAdding());
    QVERIFY(window.ui().addButton->isEnabled() && window.ui().startButton->isEnabled());
    QVERIFY(!window.ui().addingProgress->isVisibleTo(&window));

    // The batch and the preview use what the add found; a file changed since is read anew.
    test::MediaSpec longer;
    longer.video = false;
    longer.seconds = 0.6;
    // 07.wav is rewritten as a longer tone after the add probed it.
    QCOMPARE(test::makeMedia(QFile::encodeName(folder + "/07.wav").toStdString(), longer),
             std::string());
    window.btnStartClick();
    QTRY_VERIFY_WITH_TIMEOUT(!window.batchRunning(), 60000);
    window.ui().lvFiles->selectRow(5);
    // 41 probes: one per file during the add, plus one more for 07.wav, which changed since.
    QCOMPARE(media::ProbeCache::shared().probesRun() - probesBefore, 41);
    // Row 33 holds 07.wav, since the rows run from 40 down to 1.
    QCOMPARE(window.jobs().text(33, joblist::Progress), QStringLiteral("100%"));
    // The longer 07.wav gives a larger output than 08.wav, so the batch converted the file as it
    // is now.
    QVERIFY(QFileInfo(flow.out.filePath("07.wav")).size() >
            QFileInfo(flow.out.filePath("08.wav")).size());
}

// Close is requested during the add. The add stops short of all 30 files, the window stays open
// until the add has returned, then it closes, and no box is shown.
void FolderAddWindowTest::closingDuringAnAddStopsItAndThenCloses() {
    Flow flow;
    MainWindow& window = flow.startWith();
    const QString folder = numberedTones(flow, 30);
    window.show();
    // The close is queued with a zero-delay timer, so it arrives from the event loop while
    // addFolder is still running.
    QTimer::singleShot(0, &window, [&] { window.close(); });
    window.addFolder(folder);
    test::waitForAdding(window);
    QVERIFY(window.jobs().rowCount() < 30);
    QVERIFY(window.isVisible());  // not in the middle of the add
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(flow.dialogs.informations.isEmpty());
}

// QTEST_MAIN creates the QApplication and runs each private slot as a test.
QTEST_MAIN(FolderAddWindowTest)
#include "FolderAddWindowTest.moc"
