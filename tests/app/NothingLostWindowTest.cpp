/*
 * Runs the main window through batches in which a user's file could be overwritten or a task could
 * fail. It then checks that the listed files keep their bytes, each row shows the expected
 * progress and output name, outputs probe as media, and failures are reported in a single notice
 * at the end. Each data row pairs a settings text with a Case that prepares the window through
 * WindowFlow and returns what to check; the test starts the window, runs the case, clicks start
 * and waits for the batch to end. whenRowStarts lets a case act once a task has begun. A second
 * test uses the converter's stage hook to stop a two-thread batch at a fixed point and then starts
 * it again.
 */
#include "joblist/TextFormats.h"
#include "media/Converter.h"
#include "media/input/Probe.h"
#include "support/FileBytes.h"
#include "support/MediaFiles.h"
#include "support/MediaMaker.h"
#include "support/WindowFlow.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

using namespace talwyn;
using namespace talwyn::joblist;
using app::MainWindow;
using test::MediaFiles;

namespace {

// What a case leaves to check: the user's files that must stay as they were, and what the rows
// must say when the batch is over.
struct Expected {
    // Maps each path to the exact bytes it must hold after the batch, read back one by one at the
    // end; an empty map checks nothing.
    std::map<QString, QByteArray> untouched;
    // The Progress column's text for every row in order, compared whole; its counts of 失败 and 不完整
    // also give the failure count expected in the end notice.
    QStringList progress;
    QStringList outputs;  // empty: not checked
    // Only rows 0 to converted-1 are probed, so a case that probes every row sets it to the row
    // count.
    int converted = 0;    // files that must exist under the rows' names, probed
};

using Case = std::function<Expected(test::WindowFlow&, MainWindow&)>;

// Calls back once when the row first reports progress: its task has begun.
void whenRowStarts(MainWindow& window, int row, std::function<void()> act) {
    // The connection lives on the heap so that the lambda can hold it and disconnect itself from
    // inside the slot.
    auto* connection = new QMetaObject::Connection;
    *connection = QObject::connect(
        &window.jobs(), &QAbstractItemModel::dataChanged,
        [&window, row, act, connection](const QModelIndex& from, const QModelIndex&) {
            // Only the first row and column of the changed range are compared, and an empty
            // progress text is skipped, so the call waits for a real report.
            if (from.row() == row && from.column() == Progress &&
                !window.jobs().text(row, Progress).isEmpty()) {
                // The connection is cut before act runs, so model changes that act causes cannot
                // call it a second time.
                QObject::disconnect(*connection);
                delete connection;
                act();
            }
        });
}

}  // namespace

// QTest data columns can hold a Case only once it is a declared metatype.
Q_DECLARE_METATYPE(Case)

class NothingLostWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void userFilesStayAndFailuresSaySo_data();
    void userFilesStayAndFailuresSaySo();
    void aSplitTaskStoppedAndStartedAgain();
};

void NothingLostWindowTest::userFilesStayAndFailuresSaySo_data() {
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<Case>("steps");
    const MediaFiles& media = MediaFiles::get();
    // Shared by most rows; the link row differs only in Overwrite_File=0, and the shut-down row in
    // After_Done=1 and two threads.
    const QByteArray keep = "After_Done=3\nThread_Count=1\nOverwrite_File=1\n";

    QTest::newRow("the output folder switched to one that holds the name")
        << keep << Case([&media](test::WindowFlow& flow, MainWindow& window) {
               window.addFiles({flow.copy(media.tone, QStringLiteral("song.wav"))}, false);
               test::waitForAdding(window);
               const QString other = flow.in.filePath(QStringLiteral("other"));
               QDir().mkpath(other);
               test::writeBytes(other + QStringLiteral("/song.wav"), "mine");
               flow.dialogs.folderAnswer = other;
               // The fake dialogs answer with folderAnswer, so the folder switches after the row
               // exists; the existing song.wav there must keep "mine" while the row becomes
               // song_1.wav.
               window.BrowseOutputFolder();
               return Expected{
                   {{other + QStringLiteral("/song.wav"), "mine"}}, {"100%"}, {"song_1.wav"}, 1};
           });
    QTest::newRow("a row renamed to a name that exists")
        << keep << Case([&media](test::WindowFlow& flow, MainWindow& window) {
               test::writeBytes(flow.out.filePath(QStringLiteral("mine.wav")), "mine");
               window.show();  // the rename box works in a shown window
               window.addFiles({flow.copy(media.tone, QStringLiteral("song.wav"))}, false);
               test::waitForAdding(window);
               window.StartRename();
               window.ui().edt->setText(QStringLiteral("mine"));
               // The typed name is already taken in the output folder, so the row ends as
               // mine_1.wav and the old file keeps its bytes.
               window.CommitRename();
               return Expected{{{flow.out.filePath(QStringLiteral("mine.wav")), "mine"}},
                               {"100%"},
                               {"mine_1.wav"},
                               1};
           });
    QTest::newRow("a file made after the row was added")
        << keep << Case([&media](test::WindowFlow& flow, MainWindow& window) {
               window.addFiles({flow.copy(media.tone, QStringLiteral("song.wav"))}, false);
               test::waitForAdding(window);
               // Written after adding, so the name is taken only by the time the batch starts; the
               // output must still move to song_1.wav.
               test::writeBytes(flow.out.filePath(QStringLiteral("song.wav")), "late");
               return Expected{{{flow.out.filePath(QStringLiteral("song.wav")), "late"}},
                               {"100%"},
                               {"song_1.wav"},
                               1};
           });
    QTest::newRow("a file made while its task runs")
        << keep << Case([&media](test::WindowFlow& flow, MainWindow& window) {
               window.selectCategory(1);  // MP3
               window.addFiles({flow.copy(media.longTone, QStringLiteral("long.wav"))}, false);
               test::waitForAdding(window);
               const QString name = flow.out.filePath(QStringLiteral("long.mp3"));
               // The long tone keeps the task running, so the file appears after the task has
               // begun but before its output is written.
               whenRowStarts(window, 0, [name] { test::writeBytes(name, "at the last moment"); });
               return Expected{{{name, "at the last moment"}}, {"100%"}, {"long_1.mp3"}, 1};
           });
    QTest::newRow("an output folder that is the input's folder by a link, overwriting")
        << QByteArray("After_Done=3\nThread_Count=1\nOverwrite_File=0\n")
        << Case([&media](test::WindowFlow& flow, MainWindow& window) {
               const QString input = flow.copy(media.tone, QStringLiteral("song.wav"));
               const QString alias = flow.out.filePath(QStringLiteral("alias"));
               // The alias is a link to the input folder; with Overwrite_File=0 the input itself
               // must keep the tone's bytes, and the output goes to song_1.wav.
               QFile::link(flow.in.path(), alias);
               flow.dialogs.folderAnswer = alias;
               window.BrowseOutputFolder();
               window.addFiles({input}, false);
               test::waitForAdding(window);
               return Expected{{{input, test::readBytes(media.tone)}}, {"100%"}, {"song_1.wav"}, 1};
           });
    QTest::newRow("the output folder deleted during a task")
        << keep << Case([&media](test::WindowFlow& flow, MainWindow& window) {
               window.selectCategory(1);
               window.addFiles({flow.copy(media.longTone, QStringLiteral("a.wav")),
                                flow.copy(media.longTone, QStringLiteral("b.wav"))},
                               false);
               test::waitForAdding(window);
               const QString folder = flow.out.path();
               // The whole output folder goes when the first task starts, so both rows must fail,
               // no names are checked and nothing is probed.
               whenRowStarts(window, 0, [folder] { QDir(folder).removeRecursively(); });
               return Expected{{}, {"失败", "失败"}, {}, 0};
           });
    QTest::newRow("inputs cut short or damaged")
        << keep << Case([&media](test::WindowFlow& flow, MainWindow& window) {
               test::MediaSpec spec;
               spec.seconds = 10;
               spec.width = 176;
               spec.height = 144;
               // A container that states its duration (Matroska), cut in half; and an AVI whose
               // data turns to noise after 64 KiB.
               const QString clip = flow.in.filePath(QStringLiteral("ten.mkv"));
               const QString avi = flow.in.filePath(QStringLiteral("ten.avi"));
               // QCOMPARE returns from the function it is in, so it needs a function returning
               // void; this lambda gives it one inside a case that returns Expected.
               [&] {
                   QCOMPARE(test::makeMedia(clip.toStdString(), spec), std::string());
                   QCOMPARE(test::makeMedia(avi.toStdString(), spec), std::string());
               }();
               const QByteArray whole = test::readBytes(clip);
               const QString half = flow.in.filePath(QStringLiteral("half.mkv"));
               // The first half of the bytes; for example, 1000 bytes leave 500.
               test::writeBytes(half, whole.left(whole.size() / 2));
               QByteArray spoiled = test::readBytes(avi);
               // Every byte from 65536 on is replaced by a repeating pattern of values 0 to 250,
               // so only the start of the file stays as it was made.
               for (qsizetype i = 64 * 1024; i < spoiled.size(); ++i) {
                   spoiled[i] = char((i * 7919) % 251);
               }
               const QString garbage = flow.in.filePath(QStringLiteral("garbage.avi"));
               test::writeBytes(garbage, spoiled);
               window.selectCategory(1);  // MP3
               window.addFiles({half, garbage, flow.copy(media.tone, QStringLiteral("whole.wav"))},
                               false);
               test::waitForAdding(window);
               // Both damaged inputs must keep their bytes, and all three rows are probed, so even
               // the incomplete outputs must open as media.
               return Expected{{{half, whole.left(whole.size() / 2)}, {garbage, spoiled}},
                               {"不完整", "不完整", "100%"},
                               {},
                               3};
           });
    QTest::newRow("inputs cut inside a sample or shortened after they were added")
        << keep << Case([&media](test::WindowFlow& flow, MainWindow& window) {
               const QByteArray tone = test::readBytes(media.tone);
               const QString cut = flow.in.filePath(QStringLiteral("cut.wav"));
               // One byte more than half of the tone.
               test::writeBytes(cut, tone.left(tone.size() / 2 + 1));
               const QString shortened = flow.copy(media.longTone, QStringLiteral("long.wav"));
               window.addFiles({cut, shortened}, false);
               test::waitForAdding(window);
               // The input is replaced by the short tone after it was added, so it is shorter than
               // when its row was made.
               test::writeBytes(shortened, tone);
               return Expected{{}, {"不完整", "不完整"}, {}, 2};
           });
    QTest::newRow("names longer than the file system takes")
        << keep << Case([&media](test::WindowFlow& flow, MainWindow& window) {
               // 251 letters plus ".wav" make 255 characters; the second row's name keeps 249 so
               // that 249 plus "_1.wav" is again 255.
               const QString stem(251, QLatin1Char('a'));
               const QString input = flow.copy(media.tone, stem + QStringLiteral(".wav"));
               // The same input added twice gives two rows that want the same name.
               window.addFiles({input, input}, false);
               test::waitForAdding(window);
               return Expected{{},
                               {"100%", "100%"},
                               {stem + QStringLiteral(".wav"),
                                QString(249, QLatin1Char('a')) + QStringLiteral("_1.wav")},
                               2};
           });
    QTest::newRow("every task failing, with shut-down chosen")
        << QByteArray("After_Done=1\nThread_Count=2\nOverwrite_File=1\n")
        << Case([&media](test::WindowFlow& flow, MainWindow& window) {
               const QStringList doomed = {flow.copy(media.tone, QStringLiteral("a.wav")),
                                           flow.copy(media.tone, QStringLiteral("b.wav"))};
               window.addFiles(doomed, false);
               test::waitForAdding(window);
               for (const QString& file : doomed) {
                   // The inputs vanish after adding, so every task fails; with no row at 100%,
                   // shut-down must not be asked for even with After_Done=1.
                   QFile::remove(file);
               }
               return Expected{{}, {"失败", "失败"}, {}, 0};
           });
}

void NothingLostWindowTest::userFilesStayAndFailuresSaySo() {
    QFETCH(QByteArray, options);
    QFETCH(Case, steps);
    test::WindowFlow flow;
    MainWindow& window = flow.startWith(options);
    // The case runs before start, so any hook it placed with whenRowStarts is live for the whole
    // batch.
    const Expected expected = steps(flow, window);
    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));

    for (const auto& [path, bytes] : expected.untouched) {
        QCOMPARE(test::readBytes(path), bytes);
    }
    QCOMPARE(test::column(window, Progress), expected.progress);
    if (!expected.outputs.isEmpty()) {
        QCOMPARE(test::column(window, OutputFile), expected.outputs);
    }
    // The folder is read from the window because a case may have switched it.
    const QString folder = window.ui().folderEdit->text();
    for (int row = 0; row < expected.converted; ++row) {
        media::Probe probe;
        const QString output = folder + QLatin1Char('/') + window.jobs().text(row, OutputFile);
        QVERIFY2(probe.LoadFile(output.toStdString()), qPrintable(output));
    }
    for (int row = 0; row < window.jobs().rowCount(); ++row) {
        const QString shown = window.jobs().text(row, Progress);
        const QString tip =
            window.jobs().data(window.jobs().index(row, Progress), Qt::ToolTipRole).toString();
        if (shown == QStringLiteral("失败") || shown == QStringLiteral("不完整")) {
            QVERIFY2(tip != shown && !tip.isEmpty(), qPrintable(tip));  // the reason, in full
        }
        if (shown == QStringLiteral("不完整")) {
            // An incomplete row must show its time with " / " between two values.
            QVERIFY(window.jobs().text(row, CurrentTime).contains(QStringLiteral(" / ")));
        }
    }
    // Nothing waited on the user; failures are told once, at the end.
    QVERIFY(flow.dialogs.warnings.isEmpty());
    QVERIFY(flow.dialogs.informations.isEmpty());
    const int failed = int(expected.progress.count(QStringLiteral("失败")) +
                           expected.progress.count(QStringLiteral("不完整")));
    // Exactly one warning notice when any row failed or was incomplete, and none otherwise.
    QCOMPARE(flow.dialogs.warningNotices.size(), failed > 0 ? 1 : 0);
    if (failed > 0) {
        // For example, in the damaged-inputs row three rows with two incomplete give 成功 1 个，失败 2
        // 个.
        QVERIFY(flow.dialogs.warningNotices[0].startsWith(
            QStringLiteral("转换结束：成功 %1 个，失败 %2 个")
                .arg(expected.progress.size() - failed)
                .arg(failed)));
    }
    const bool anyConverted = expected.progress.contains(QStringLiteral("100%"));
    // Shut-down is asked for once only when After_Done=1 and some row reached 100%, and the
    // power-off count must equal the number of times it was asked for.
    QCOMPARE(flow.dialogs.shutdownAsked, anyConverted && options.contains("After_Done=1") ? 1 : 0);
    QCOMPARE(flow.desktop.powerOffs, flow.dialogs.shutdownAsked);
    // Nothing half-written is left anywhere the batch wrote.
    for (const QString& place : {folder, flow.out.path()}) {
        // Hidden files are listed too, so a hidden leftover .part file is caught as well.
        for (const QString& name : QDir(place).entryList(QDir::Files | QDir::Hidden)) {
            QVERIFY2(!name.endsWith(QStringLiteral(".part")), qPrintable(name));
        }
    }
}

// The .moc include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(NothingLostWindowTest)
#include "NothingLostWindowTest.moc"

// A user's sequence on two threads: rows given different choices by selecting and changing
// them, a rename, and last a file long enough to be split across both workers once the others are
// done; a start stopped in the middle of that split task, then a second start. The stop leaves
// nothing of the stopped task and keeps what was finished; the second start writes beside the
// first's files; every output is what its row showed, and the file that was in the folder before
// stays as it was.
void NothingLostWindowTest::aSplitTaskStoppedAndStartedAgain() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith("After_Done=3\nThread_Count=2\nOverwrite_File=1\n");
    const MediaFiles& media = MediaFiles::get();
    test::MediaSpec spec;
    spec.video = false;
    spec.seconds = 60;
    const QString concert = flow.in.filePath(QStringLiteral("concert.mp3"));
    // makeMedia returns an empty string when it succeeds, so any text here is its error.
    QCOMPARE(test::makeMedia(concert.toStdString(), spec), std::string());
    const QString mine = flow.out.filePath(QStringLiteral("concert.mp3"));
    // This file takes concert.mp3 in the output folder, so the concert's row is named
    // concert_1.mp3 and this file must keep "mine" through both starts.
    test::writeBytes(mine, "mine");
    window.show();  // the rename box works in a shown window

    window.selectCategory(1);  // MP3
    window.addFiles({flow.copy(media.tone, QStringLiteral("song.wav"))}, false);
    test::waitForAdding(window);
    window.addFiles({flow.copy(media.tone, QStringLiteral("third.wav"))}, false);
    test::waitForAdding(window);
    window.ui().lvFiles->selectRow(0);
    window.selectCategory(0);  // the song becomes a WAV, at the list's second rate
    window.selectPreset(app::MainWindowUi::SampleRateBox, 1);
    window.ui().lvFiles->selectRow(1);
    window.addFiles({concert}, false);
    test::waitForAdding(window);  // with the choice the panel shows: the second row's
    window.ui().lvFiles->selectRow(1);
    window.StartRename();
    window.ui().edt->setText(QStringLiteral("renamed"));
    // Row 1 is third.wav, which is now renamed.mp3.
    QVERIFY(window.CommitRename());
    QCOMPARE(test::column(window, OutputFile),
             QStringList({"song.wav", "renamed.mp3", "concert_1.mp3"}));
    QCOMPARE(test::column(window, FileExt), QStringList({".wav", ".mp3", ".mp3"}));
    const QStringList rates = test::column(window, AudioSampleRate);
    // Rows 1 and 2 share one rate and row 0 has another; these values are checked against the
    // probed outputs at the end.
    QCOMPARE(rates[1], rates[2]);
    QVERIFY(rates[0] != rates[1]);

    // The user stops once the long task is under way and the other two are done. The moment is
    // placed through the converter's own hook, so no timing decides which rows finish: the long
    // task's worker waits there for the other two to be written and for the stop to be clicked.
    std::mutex mutex;
    // Shared between the worker that runs the hook and the GUI thread: written counts the commits
    // of tasks 0 and 1, and clicked is set after the stop.
    std::condition_variable changed;
    int written = 0;
    bool clicked = false;
    window.converter().setStageHook([&](int task, media::TaskStage stage) {
        std::unique_lock lock(mutex);
        // Commits of the two short tasks wake the waiting worker.
        if (stage == media::TaskStage::Committed && task < 2) {
            ++written;
            changed.notify_all();
        } else if (stage == media::TaskStage::Packet && task == 2 && !clicked) {
            // The wait releases the mutex, and the two-minute limit keeps a missing commit from
            // hanging the test.
            changed.wait_for(lock, std::chrono::minutes(2), [&] { return written == 2; });
            // The stop must run on the GUI thread, so it is queued to the window; the lambda locks
            // the mutex itself, which works because the worker's wait has released it.
            QMetaObject::invokeMethod(
                &window,
                [&] {
                    window.btnStopClick();
                    std::lock_guard clickedLock(mutex);
                    clicked = true;
                    changed.notify_all();
                },
                Qt::QueuedConnection);
            // The worker stays inside its packet until the stop has been clicked, so the task
            // cannot finish first.
            changed.wait_for(lock, std::chrono::minutes(2), [&] { return clicked; });
        }
    });
    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));
    const QStringList stopped = test::column(window, Progress);
    QCOMPARE(stopped.mid(0, 2), QStringList({"100%", "100%"}));
    QVERIFY2(stopped[2] != QStringLiteral("100%"), qPrintable(stopped[2]));  // not told as done
    // Only the two finished outputs and the user's file exist: the stopped task left no
    // concert_1.mp3 or part of it.
    QCOMPARE(flow.outputs(), QStringList({"concert.mp3", "renamed.mp3", "song.wav"}));
    // Kept to prove that the second start writes new files instead of replacing these.
    const QByteArray song = test::readBytes(flow.out.filePath(QStringLiteral("song.wav")));
    const QByteArray renamed = test::readBytes(flow.out.filePath(QStringLiteral("renamed.mp3")));

    // Cleared so that the second batch is not held at task 2's first packet.
    window.converter().setStageHook({});
    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));
    QCOMPARE(test::column(window, Progress), QStringList({"100%", "100%", "100%"}));
    // The first two rows take _1 beside their earlier outputs, while concert_1.mp3 keeps its name
    // because the stop left nothing under it.
    QCOMPARE(test::column(window, OutputFile),
             QStringList({"song_1.wav", "renamed_1.mp3", "concert_1.mp3"}));
    QCOMPARE(test::readBytes(mine), QByteArray("mine"));
    QCOMPARE(test::readBytes(flow.out.filePath(QStringLiteral("song.wav"))), song);
    QCOMPARE(test::readBytes(flow.out.filePath(QStringLiteral("renamed.mp3"))), renamed);
    // The expected codec for each row: row 0 was switched to WAV, the others are MP3.
    const char* const codecs[] = {"pcm_s16le", "mp3", "mp3"};
    // The tones last 2 s and the concert 60 s.
    const qint64 seconds[] = {2, 2, 60};
    for (int row = 0; row < 3; ++row) {
        const QString output = flow.out.filePath(window.jobs().text(row, OutputFile));
        media::Probe probe;
        QVERIFY2(probe.LoadFile(output.toStdString()), qPrintable(output));
        const media::TFileStreamInfo& info = probe.FileStreamInfo();
        QCOMPARE(info.Streams.size(), size_t(1));
        QCOMPARE(info.Streams[0].codec, std::string(codecs[row]));
        QCOMPARE(QString::number(info.Streams[0].sampleRate), rates[row]);
        // Duration divided by one million gives whole seconds when rounded.
        QCOMPARE(qRound64(info.Duration / 1e6), seconds[row]);
    }
}
