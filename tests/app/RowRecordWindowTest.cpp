/*
 * Qt Test cases that drive the main window the way a user does and check that every job row is
 * converted with the settings the panel shows for it. Each case builds a fresh WindowFlow, adds
 * files, and clicks rows, categories, profiles and the six preset lists. Seeded random sequences
 * compare the tasks that BuildConversionTasks makes with the record the panel shows. Table-driven
 * reported cases, multi-row edits, stop/start and pause runs, and a source-quality case then run
 * real batches. Each output is probed with media::Probe and libav and compared with that row's
 * record.
 */
#include "app/OfficeComboBox.h"
#include "conversion/JobRecord.h"
#include "conversion/TaskBuilder.h"
#include "media/Converter.h"
#include "media/input/Probe.h"
#include "media/pipeline/OutputPlan.h"
#include "support/FileBytes.h"
#include "support/MediaFiles.h"
#include "support/MediaMaker.h"
#include "support/WindowFlow.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

extern "C" {
#include <libavutil/parseutils.h>
}

#include <functional>
#include <map>
#include <random>

using namespace talwyn;
using namespace talwyn::joblist;
using app::MainWindow;
using Box = app::MainWindowUi::PresetBox;
using test::MediaFiles;

namespace {

// Everything of an output record that decides what a file becomes, in one line.
QString describe(const media::TOutputOptions& o) {
    // Flattens the options into one comparable string, so a mismatch between a built task and a
    // record prints both sides in full. Enums appear as their integer values.
    return QStringLiteral(
               "codec %1/%2 ext %3 size %4 fps %5 aspect %6 ch %7 rate %8 abr %9 vbr %10 "
               "target %11/%12 novideo %13 tag %14")
        .arg(QString::fromStdString(o.VideoCodec), QString::fromStdString(o.AudioCodec),
             QString::fromStdString(o.FileExt), QString::fromStdString(o.FrameSize),
             QString::fromStdString(o.FrameRate), QString::fromStdString(o.FrameAspectRatio))
        .arg(o.AudioChannels)
        .arg(o.AudioSampleRate)
        .arg(o.AudioBitrate)
        .arg(o.VideoBitrate)
        .arg(int(o.TargetType))
        .arg(int(o.NormType))
        .arg(o.DisableVideo)
        .arg(QString::fromStdString(o.VideoTag));
}

// Selects the row as a click does and returns the record the panel then shows. Fails the test
// when a list shows anything but that record.
conversion::JobRecord shownRecord(MainWindow& window, int row, const QString& context) {
    // Selecting the row first is required; the record is made from panelChoice(), which reflects
    // whatever row is selected at this moment.
    window.ui().lvFiles->selectRow(row);
    const conversion::JobRecord record = conversion::MakeJobRecord(window.panelChoice());
    // Checks all six preset lists against the record, on both the entry text and the effective
    // value. A list can show the right entry while applying a different value.
    for (int box = 0; box < 6; ++box) {
        const app::PresetComboBox* list = window.ui().presetBoxes[box];
        if (list->currentText() != record.presets[box].entry ||
            list->effective() != record.presets[box].effective) {
            // Called directly rather than through QFAIL, so a mismatch is recorded and the loop
            // goes on to the other lists. The record is still returned, which lets callers that
            // need to stop check QTest::currentTestFailed().
            QTest::qFail(
                qPrintable(QStringLiteral("list %1 shows \"%2\" / \"%3\" for \"%4\" / \"%5\"; %6")
                               .arg(box)
                               .arg(list->currentText(), list->effective(),
                                    record.presets[box].entry, record.presets[box].effective,
                                    context)),
                __FILE__, __LINE__);
        }
    }
    return record;
}

// Returns the first stream whose video flag matches, or nullptr when the file has none of that
// kind; later streams of the same kind are ignored.
const media::StreamSummary* streamOf(const media::TFileStreamInfo& info, bool video) {
    for (const auto& s : info.Streams) {
        if (s.video == video) {
            return &s;
        }
    }
    return nullptr;
}

// The output of a row, probed; empty description when it cannot be read.
media::TFileStreamInfo probeOutput(test::WindowFlow& flow, MainWindow& window, int row) {
    media::Probe probe;
    // The output column holds only a file name, so it is resolved against the flow's output
    // folder.
    const QString path = flow.out.filePath(window.jobs().text(row, OutputFile));
    if (!probe.LoadFile(path.toStdString())) {
        QTest::qFail(
            qPrintable(path + QStringLiteral(": ") + QString::fromStdString(probe.LastErrMsg())),
            __FILE__, __LINE__);
        // Returns an empty description after recording the failure; streamOf then finds no audio
        // stream and the caller's QVERIFY(audio) stops the check.
        return {};
    }
    return probe.FileStreamInfo();
}

// The file a row wrote is what the panel shows for the row: codecs, rates and size.
void expectOutputAsShown(test::WindowFlow& flow, MainWindow& window, int row) {
    // Shows the row first, which also fails the test if the lists disagree with the record, and
    // only then compares the file against that record.
    const conversion::JobRecord record =
        shownRecord(window, row, QStringLiteral("after the batch"));
    const media::TFileStreamInfo info = probeOutput(flow, window, row);
    const joblist::WorkingFields& f = record.fields;
    // The written name must carry the record's extension, so a row shown as WAV cannot end up as
    // an .mp3 file.
    QVERIFY2(window.jobs().text(row, OutputFile).endsWith(record.extension),
             qPrintable(window.jobs().text(row, OutputFile)));
    const media::StreamSummary* audio = streamOf(info, false);
    QVERIFY(audio);
    // The audio codec is checked only when the row names one and sets no target type. The name is
    // mapped through media::encoderName to a libav encoder, and that encoder's codec id name must
    // match what the probe reports.
    if (!f.Video_AudioCodec.isEmpty() && f.Video_TargetType.isEmpty()) {
        const AVCodec* encoder = avcodec_find_encoder_by_name(
            media::encoderName(f.Video_AudioCodec.toStdString()).c_str());
        QVERIFY(encoder);
        QCOMPARE(audio->codec, std::string(avcodec_get_name(encoder->id)));
    }
    // The exact bit rate is compared only for mp3 output with a positive setting. For example, the
    // "16 kbps" entry is stored as 16000, so the probed stream must report 16000.
    if (info.FormatName == "mp3" && f.Video_AudioBitrate > 0) {  // constant bit rate
        QCOMPARE(audio->bitRate, int64_t(f.Video_AudioBitrate));
    }
    bool numeric = false;
    // Only a numeric sample-rate field is compared. A non-numeric entry such as the source-quality
    // choice is skipped here and checked in its own case.
    const int rate = f.Video_AudioSampleRate.toInt(&numeric);
    if (numeric) {
        QCOMPARE(audio->sampleRate, rate);
    }
    const media::StreamSummary* video = streamOf(info, true);
    // A video stream must exist exactly when the row does not disable video; audio-only outputs
    // return here.
    QCOMPARE(video != nullptr, !f.Video_DisableVideo);
    if (!video) {
        return;
    }
    if (!f.Video_FrameSize.isEmpty()) {
        // Builds "width*height" in the same form as the field. For example, a 352x288 stream gives
        // "352*288".
        QCOMPARE(QStringLiteral("%1*%2").arg(video->width).arg(video->height), f.Video_FrameSize);
    }
    AVRational fps{0, 1};
    // av_parse_video_rate accepts decimal text. For example, "15.00" becomes 15/1, av_q2d gives
    // 15.0, and the probed rate must lie within 0.01 of it. Unparseable text skips the check.
    if (!f.Video_FrameRate.isEmpty() &&
        av_parse_video_rate(&fps, f.Video_FrameRate.toUtf8().constData()) >= 0) {
        QVERIFY2(std::abs(video->frameRate - av_q2d(fps)) < 0.01,
                 qPrintable(QString::number(video->frameRate) + " " + f.Video_FrameRate));
    }
}

int entry(const QComboBox* list, const char* text) {
    // Entries are looked up by visible text, not position, so the cases keep working when the
    // order of a list changes.
    const int position = list->findText(QString::fromUtf8(text));
    // A missing entry fails the test, and findText's -1 is still returned to the caller.
    if (position < 0) {
        QTest::qFail(qPrintable(QStringLiteral("no entry ") + QString::fromUtf8(text)), __FILE__,
                     __LINE__);
    }
    return position;
}

}  // namespace

// One private slot per scenario; QTest runs each slot as its own test, and the _data slot feeds
// the table rows to reportedCasesConvertAsShown.
class RowRecordWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void everyRowBecomesTheTaskThePanelShows();
    void reportedCasesConvertAsShown_data();
    void reportedCasesConvertAsShown();
    void changesReachEverySelectedRowAndNamesStayUnique();
    void aSequenceWithStopAndStartKeepsThePromises();
    void aSequenceWithMovesPausesAndBadInputsKeepsThePromises();
    void keepingTheSourceQualityIsARowChoice();
};

// Seeded sequences of what users do; after each, every row's task is the record the panel
// shows for that row, its columns and slot hold the same, and nothing that showing it does
// changes a row.
void RowRecordWindowTest::everyRowBecomesTheTaskThePanelShows() {
    const MediaFiles& media = MediaFiles::get();
    const QStringList files = {media.tone, media.clip, media.shortClip};
    // Twenty fixed seeds make every failure reproducible; each seed gets its own window and output
    // folder.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        test::WindowFlow flow;
        MainWindow& window = flow.startWith();
        const app::MainWindowUi& ui = window.ui();
        std::mt19937 random(seed);
        // Draws a value in [0, n). The n > 0 guard returns 0 instead of taking a modulo by zero,
        // for example when a list or the profile box is empty.
        const auto pick = [&](int n) { return n > 0 ? int(random() % unsigned(n)) : 0; };
        QStringList done;
        // Forty actions per seed; the list "done" records each action so a failing seed can be
        // read back as a sequence.
        for (int step = 0; step < 40; ++step) {
            const int rows = window.jobs().rowCount();
            // Twelve outcomes, with adding (0 and 1) and preset picks (6 and 7) drawn twice as
            // often as the others.
            switch (pick(12)) {
                case 0:
                case 1:
                    // At most six rows, so later steps act on a small table and repeated files
                    // give duplicate names to keep apart.
                    if (rows < 6) {
                        const QString file = files[pick(files.size())];
                        done << QStringLiteral("add ") + QFileInfo(file).fileName();
                        window.addFiles({file}, false);
                        test::waitForAdding(window);
                    }
                    break;
                case 2:
                    if (rows > 0) {
                        const int row = pick(rows);
                        done << QStringLiteral("click %1").arg(row);
                        ui.lvFiles->selectRow(row);
                    }
                    break;
                case 3:
                    if (rows > 0) {
                        const int row = pick(rows);
                        done << QStringLiteral("ctrl-click %1").arg(row);
                        // Toggle with Rows imitates a ctrl-click: it adds the row to or removes it
                        // from the selection and moves the current index there.
                        ui.lvFiles->selectionModel()->setCurrentIndex(
                            window.jobs().index(row, 0),
                            QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
                    }
                    break;
                case 4: {
                    // Fifteen categories are drawn by index; profiles and list entries are drawn
                    // from each box's current count.
                    const int category = pick(15);
                    done << QStringLiteral("category %1").arg(category);
                    emit ui.categoryBox->activated(category);
                    break;
                }
                case 5: {
                    const int profile = pick(ui.profileBox->count());
                    done << QStringLiteral("profile %1").arg(profile);
                    emit ui.profileBox->activated(profile);
                    break;
                }
                case 6:
                case 7: {
                    const int box = pick(6);
                    QComboBox* list = ui.presetBoxes[box];
                    // Disabled lists are skipped, as a user cannot pick from them.
                    if (list->isEnabled()) {
                        const int position = pick(list->count());
                        done << QStringLiteral("list %1 entry %2").arg(box).arg(position);
                        emit list->activated(position);
                    }
                    break;
                }
                case 8:
                    // Rename needs a selected row; the name uses non-ASCII text and only three
                    // variants, so names collide often.
                    if (window.selectedRow() >= 0) {
                        done << QStringLiteral("rename");
                        window.StartRename();
                        ui.edt->setText(QStringLiteral("名字 %1").arg(pick(3)));
                        window.CommitRename();
                    }
                    break;
                case 9:
                    done << QStringLiteral("move");
                    // pick(2) is 1 half the time, which moves the selection up; otherwise it moves
                    // down.
                    pick(2) ? window.MoveRowUp() : window.MoveRowDown();
                    break;
                case 10:
                    // One time in three the selected rows are removed; otherwise the selection is
                    // cleared.
                    if (pick(3) == 0) {
                        done << QStringLiteral("remove");
                        window.btnRemoveClick();
                    } else {
                        done << QStringLiteral("deselect");
                        ui.lvFiles->clearSelection();
                    }
                    break;
                case 11:
                    done << QStringLiteral("apply to all");
                    window.ApplyToAllJobs();
                    break;
            }
        }
        // For example, "seed 3: click 0, category 7, move" names the exact steps behind a failure.
        const QString context =
            QStringLiteral("seed %1: %2").arg(seed).arg(done.join(QStringLiteral(", ")));

        // What start would build, on a converter of its own, before any row is shown again.
        media::Converter converter;
        // Tasks are built on a converter of their own before any row is shown again. The
        // comparison therefore sees the rows as the sequence left them, not as a later click might
        // rewrite them.
        const conversion::BuildResult built = conversion::BuildConversionTasks(
            window.jobs(), window.jobSlots(), converter, flow.out.path(), false);
        // Every row must yield a task, with no build failures.
        QVERIFY2(built.failures.empty(), qPrintable(context));
        QCOMPARE(int(built.taskRows.size()), window.jobs().rowCount());
        for (int task = 0; task < int(built.taskRows.size()); ++task) {
            // taskRows identifies rows by the job list's own key, and positionOf turns that key
            // into the row's current position for the lookups below.
            const int row = window.jobs().positionOf(built.taskRows[task]);
            const JobRow before = window.jobs().row(row);
            const auto beforeTexts = window.jobs().texts(row);
            // Showing the row may run the panel's update code; the texts captured before and after
            // must match, so displaying a row never rewrites it.
            const conversion::JobRecord record = shownRecord(window, row, context);
            const auto shown = window.jobs().texts(row);
            QCOMPARE(shown, beforeTexts);  // showing a row changes nothing
            // The task's output options and the options derived from the shown record must
            // describe the same file.
            QVERIFY2(
                describe(*converter.TaskOutput(task)) == describe(conversion::TaskOptions(record)),
                qPrintable(describe(*converter.TaskOutput(task)) + QStringLiteral(" | ") +
                           describe(conversion::TaskOptions(record)) + QStringLiteral(" | ") +
                           context));
            // The row holds the choice the panel shows for it, and its columns are that record's.
            QVERIFY2(before.catalogue == record.choice.catalogue &&
                         before.presets == record.choice.presets,
                     qPrintable(context));
            // The setting columns start at VideoCodec, and RecordColumns gives the values that
            // span must hold for this record.
            const joblist::SettingColumns expected = conversion::RecordColumns(record);
            QVERIFY2(std::equal(expected.begin(), expected.end(), shown.begin() + VideoCodec),
                     qPrintable(context));
            QVERIFY2(before.output.endsWith(record.extension), qPrintable(context));
        }
    }
}

// The sequences that once converted files with other settings than the window showed.
using Steps = std::function<void(test::WindowFlow&, MainWindow&)>;
// QFETCH can only carry types registered as metatypes, so the std::function of steps is declared
// here.
Q_DECLARE_METATYPE(Steps)

void RowRecordWindowTest::reportedCasesConvertAsShown_data() {
    QTest::addColumn<Steps>("steps");
    const MediaFiles& media = MediaFiles::get();
    // A category is activated before a profile, since the profile index is read in the category
    // that was just chosen.
    const auto select = [](MainWindow& window, int category, int profile) {
        emit window.ui().categoryBox->activated(category);
        emit window.ui().profileBox->activated(profile);
    };
    // Picks by visible text through entry(), which fails the test when the text is missing from
    // the list.
    const auto pickEntry = [](MainWindow& window, Box box, const char* text) {
        QComboBox* list = window.ui().presetBoxes[box];
        emit list->activated(entry(list, text));
    };

    QTest::newRow("1: a row switched from MP3 to WAV holds PCM")
        << Steps([=](test::WindowFlow& flow, MainWindow& window) {
               select(window, 1, 0);
               window.addFiles({flow.copy(media.tone, QStringLiteral("a.wav"))}, false);
               test::waitForAdding(window);
               select(window, 0, 0);
               // After the category switch the row's name and audio codec column must follow the
               // new choice.
               QCOMPARE(window.jobs().text(0, OutputFile), QStringLiteral("a.wav"));
               QCOMPARE(window.jobs().text(0, AudioCodec), QString());
           });
    QTest::newRow("2: rows switched to AIFF, M4A and MP2 after adding under MP3")
        << Steps([=](test::WindowFlow& flow, MainWindow& window) {
               select(window, 1, 0);
               const QString tone = flow.copy(media.tone, QStringLiteral("a.wav"));
               window.addFiles({tone, tone, tone}, false);
               test::waitForAdding(window);
               // All three rows come from one input and get different profiles in category 3, so
               // each one is converted with its own choice.
               for (const auto& [row, profile] : {std::pair{0, 8}, {1, 4}, {2, 9}}) {
                   window.ui().lvFiles->selectRow(row);
                   select(window, 3, profile);
               }
           });
    QTest::newRow("3: DVD, then a row kept at its own size under 3300")
        << Steps([=](test::WindowFlow& flow, MainWindow& window) {
               test::MediaSpec spec;
               spec.width = 640;
               spec.height = 360;
               spec.seconds = 0.6;
               const QString wide = flow.in.filePath(QStringLiteral("wide.avi"));
               // makeMedia writes a 640x360 clip of 0.6 s; the comparison prints any message it
               // returns.
               QCOMPARE(test::makeMedia(wide.toStdString(), spec), std::string());
               select(window, 4, 11);
               window.addFiles({wide}, false);
               test::waitForAdding(window);
               select(window, 11, 0);
               pickEntry(window, Box::FrameSizeBox, "保持原分辨率");
               // After the entry is picked, the row's FrameSize column is expected to be empty.
               QCOMPARE(window.jobs().text(0, FrameSize), QString());
           });
    QTest::newRow("4: adding a file leaves the selected row's choices alone")
        << Steps([=](test::WindowFlow& flow, MainWindow& window) {
               select(window, 1, 0);
               window.addFiles({flow.copy(media.tone, QStringLiteral("a.wav"))}, false);
               test::waitForAdding(window);
               pickEntry(window, Box::AudioBitrateBox, "16 kbps");
               pickEntry(window, Box::SampleRateBox, "11025");
               // Row A is still selected when B comes; then B gets choices of its own.
               window.addFiles({flow.copy(media.tone, QStringLiteral("b.wav"))}, false);
               test::waitForAdding(window);
               // The new row B is expected to be selected after adding, so the next picks go to B
               // alone. Row A keeps the values it had: 16000 and 11025.
               QCOMPARE(window.selectedRow(), 1);
               pickEntry(window, Box::AudioBitrateBox, "320 kbps");
               pickEntry(window, Box::SampleRateBox, "48000");
               QCOMPARE(window.jobs().text(0, AudioBitrate), QStringLiteral("16000"));
               QCOMPARE(window.jobs().text(0, AudioSampleRate), QStringLiteral("11025"));
           });
    QTest::newRow("5: a frame rate set on row A survives adding B")
        << Steps([=](test::WindowFlow& flow, MainWindow& window) {
               select(window, 12, 4);  // 1004
               window.addFiles({flow.copy(media.shortClip, QStringLiteral("a.avi"))}, false);
               test::waitForAdding(window);
               pickEntry(window, Box::FrameRateBox, "15.00");
               window.addFiles({flow.copy(media.shortClip, QStringLiteral("b.avi"))}, false);
               test::waitForAdding(window);
               // Adding B under the same panel must not overwrite row A's frame rate of 15.00.
               QCOMPARE(window.jobs().text(0, FrameRate), QStringLiteral("15.00"));
           });
    QTest::newRow("6: iPod on row 1, clicks back and forth")
        << Steps([=](test::WindowFlow& flow, MainWindow& window) {
               select(window, 4, 0);
               window.addFiles({flow.copy(media.shortClip, QStringLiteral("a.avi")),
                                flow.copy(media.shortClip, QStringLiteral("b.avi"))},
                               false);
               test::waitForAdding(window);
               window.ui().lvFiles->selectRow(0);
               select(window, 5, 0);
               window.ui().lvFiles->selectRow(1);
               window.ui().lvFiles->selectRow(0);
               // Clicking away and back must restore row 0's own category, 5, in the panel.
               QCOMPARE(window.ui().categoryBox->currentIndex(), 5);
               // The stored preset positions must decode for the row.
               QVERIFY(DecodePresetPositions(window.jobs().text(0, PresetPositionsColumn)));
               // The panel's fields must point at row 0's input file after the clicks.
               QCOMPARE(window.fields().T_Movie_PLayer_FileName, window.jobs().text(0, InputFile));
           });
    QTest::newRow("7: disc standards show their fixed values") << Steps([=](test::WindowFlow& flow,
                                                                            MainWindow& window) {
        const QString clip = flow.copy(media.shortClip, QStringLiteral("a.avi"));
        // For each of three disc profiles, picks are made with no row selected. The size list is
        // expected to be disabled while the bit-rate list still shows a non-empty effective value.
        for (const int disc : {11, 12, 13}) {
            select(window, 4, disc);
            window.ui().lvFiles->clearSelection();
            pickEntry(window, Box::FrameSizeBox, "352*240");
            pickEntry(window, Box::AudioBitrateBox, "64 kbps");
            QVERIFY(!window.ui().presetBoxes[Box::FrameSizeBox]->isEnabled());
            QVERIFY(!window.ui().presetBoxes[Box::AudioBitrateBox]->effective().isEmpty());
            window.addFiles({clip}, false);
            test::waitForAdding(window);
            window.ui().lvFiles->clearSelection();
        }
        // The 352*240 pick does not reach any row; each row holds its profile's fixed size.
        QCOMPARE(test::column(window, FrameSize), QStringList({"720*576", "480*576", "352*288"}));
    });
    QTest::newRow("8: MPEG-1 at 15 fps and WAV at 32 kbps say what they use")
        << Steps([=](test::WindowFlow& flow, MainWindow& window) {
               select(window, 4, 6);
               pickEntry(window, Box::FrameRateBox, "15.00");
               // shownText joins the chosen entry and the rate that is used with an arrow, so the
               // list states both.
               QCOMPARE(window.ui().presetBoxes[Box::FrameRateBox]->shownText(),
                        QStringLiteral("15.00→23.976"));
               window.addFiles({flow.copy(media.shortClip, QStringLiteral("a.avi"))}, false);
               test::waitForAdding(window);
               select(window, 0, 0);
               window.ui().lvFiles->clearSelection();
               window.addFiles({flow.copy(media.tone, QStringLiteral("b.wav"))}, false);
               test::waitForAdding(window);
               window.ui().lvFiles->selectRow(0);
               select(window, 4, 6);
               pickEntry(window, Box::FrameRateBox, "15.00");
               window.ui().lvFiles->selectRow(1);
               // For the WAV row, the bit-rate list is expected to show "无损" and stay disabled.
               QCOMPARE(window.ui().presetBoxes[Box::AudioBitrateBox]->shownText(),
                        QStringLiteral("无损"));
               QVERIFY(!window.ui().presetBoxes[Box::AudioBitrateBox]->isEnabled());
           });
}

void RowRecordWindowTest::reportedCasesConvertAsShown() {
    QFETCH(Steps, steps);
    test::WindowFlow flow;
    // Every row shares these settings; two threads let the rows convert side by side.
    MainWindow& window = flow.startWith("After_Done=3\nThread_Count=2\n");
    steps(flow, window);
    // QCOMPARE inside the steps lambda returns only from the lambda, so its failure is checked
    // here before a batch is started.
    if (QTest::currentTestFailed()) {
        return;
    }
    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));
    for (int row = 0; row < window.jobs().rowCount(); ++row) {
        // Each row must reach "100%" before its file is probed.
        QCOMPARE(window.jobs().text(row, Progress), QStringLiteral("100%"));
        expectOutputAsShown(flow, window, row);
        // Stops at the first failing row, so one mismatch does not bury the report in follow-up
        // failures.
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

void RowRecordWindowTest::changesReachEverySelectedRowAndNamesStayUnique() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith();
    const MediaFiles& media = MediaFiles::get();
    const app::MainWindowUi& ui = window.ui();
    // A subfolder lets two inputs share the name song.wav, which forces the second output name to
    // be kept apart.
    QDir(flow.in.path()).mkpath(QStringLiteral("x"));
    const QString first = flow.copy(media.tone, QStringLiteral("song.wav"));
    const QString second = flow.copy(media.tone, QStringLiteral("x/song.wav"));
    const QString third = flow.copy(media.clip, QStringLiteral("clip.avi"));
    emit ui.categoryBox->activated(0);  // WAV
    window.addFiles({first}, false);
    test::waitForAdding(window);
    emit ui.categoryBox->activated(1);  // MP3, for the selected first row too
    window.ui().lvFiles->clearSelection();
    window.addFiles({second, third}, false);
    test::waitForAdding(window);
    // The duplicate stem gets a "_1" suffix, for example song.wav and x/song.wav becoming song.mp3
    // and song_1.mp3.
    QCOMPARE(test::column(window, OutputFile), QStringList({"song.mp3", "song_1.mp3", "clip.mp3"}));

    // Ctrl+A, then a new profile: every row gets it, and the names stay apart.
    ui.lvFiles->selectAll();
    QCOMPARE(window.selectedRows(), QList<int>({0, 1, 2}));
    emit ui.categoryBox->activated(2);  // WMA
    QCOMPARE(test::column(window, OutputFile), QStringList({"song.wma", "song_1.wma", "clip.wma"}));
    // The slot column is compared as stored text for all three rows.
    QCOMPARE(test::column(window, CatalogueSlotColumn), QStringList({"300", "300", "300"}));

    // Rows of different formats: a preset pick changes that one choice of each, and nothing else.
    ui.lvFiles->selectRow(1);
    emit ui.categoryBox->activated(1);  // row 1 back to MP3, the others stay WMA
    ui.lvFiles->selectAll();
    QComboBox* rate = ui.presetBoxes[Box::SampleRateBox];
    emit rate->activated(entry(rate, "22050"));
    // Only row 1's slot differs; the sample-rate pick reaches rows of both formats.
    QCOMPARE(test::column(window, CatalogueSlotColumn), QStringList({"300", "200", "300"}));
    QCOMPARE(test::column(window, AudioSampleRate), QStringList({"22050", "22050", "22050"}));
    // Row 1's new name is made from its input's stem again: song.mp3 is no other row's now.
    QCOMPARE(test::column(window, OutputFile), QStringList({"song.wma", "song.mp3", "clip.wma"}));

    // Two rows of three: a preset reaches both, the third keeps its own.
    ui.lvFiles->selectRow(0);
    ui.lvFiles->selectionModel()->setCurrentIndex(
        window.jobs().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QComboBox* bitrate = ui.presetBoxes[Box::AudioBitrateBox];
    emit bitrate->activated(entry(bitrate, "64 kbps"));
    // Rows 0 and 2 get 64000; row 1, not selected, keeps its 160000.
    QCOMPARE(test::column(window, AudioBitrate), QStringList({"64000", "160000", "64000"}));

    // The panel's format to every row, selected or not.
    ui.lvFiles->clearSelection();
    emit ui.categoryBox->activated(0);
    // With nothing selected, the category change only sets the panel, and ApplyToAllJobs then
    // copies it to every row.
    window.ApplyToAllJobs();
    QCOMPARE(test::column(window, OutputFile), QStringList({"song.wav", "song_1.wav", "clip.wav"}));
    QCOMPARE(test::column(window, AudioCodec), QStringList({"", "", ""}));
}

// Add, change, add again, rename, start, stop, start: every file as its row showed, the files that
// were in the folder before untouched.
void RowRecordWindowTest::aSequenceWithStopAndStartKeepsThePromises() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith("After_Done=3\nThread_Count=1\nOverwrite_File=1\n");
    const MediaFiles& media = MediaFiles::get();
    const app::MainWindowUi& ui = window.ui();
    // These files sit in the output folder before the batch, under names the rows will want; their
    // bytes must survive both runs.
    const std::map<QString, QByteArray> before = {{QStringLiteral("b.mp3"), "mine"},
                                                  {QStringLiteral("b.wav"), "mine too"}};
    for (const auto& [name, bytes] : before) {
        QVERIFY(test::writeBytes(flow.out.filePath(name), bytes));
    }
    const auto pickEntry = [&](Box box, const char* text) {
        emit ui.presetBoxes[box]->activated(entry(ui.presetBoxes[box], text));
    };

    emit ui.categoryBox->activated(1);  // MP3
    window.addFiles({flow.copy(media.longTone, QStringLiteral("a.wav"))}, false);
    test::waitForAdding(window);
    pickEntry(Box::SampleRateBox, "22050");
    window.addFiles({flow.copy(media.longTone, QStringLiteral("b.wav"))}, false);
    test::waitForAdding(window);  // row 0 selected
    ui.lvFiles->selectRow(1);
    emit ui.categoryBox->activated(0);  // WAV for b
    emit ui.profileBox->activated(1);
    ui.lvFiles->clearSelection();
    emit ui.categoryBox->activated(12);  // MP4 for the clip
    emit ui.profileBox->activated(4);
    pickEntry(Box::FrameRateBox, "15.00");
    window.addFiles({flow.copy(media.clip, QStringLiteral("c.avi"))}, false);
    test::waitForAdding(window);
    ui.lvFiles->selectRow(0);
    window.show();
    window.StartRename();
    ui.edt->setText(QStringLiteral("b"));
    QVERIFY(window.CommitRename());
    // The renamed row 0 is expected as b.mp3, and row 1 from b.wav as b_1.wav.
    QCOMPARE(test::column(window, OutputFile), QStringList({"b.mp3", "b_1.wav", "c.mp4"}));

    window.btnStartClick();
    // Waits until row 0 has started, so the stop lands in the middle of the batch.
    QTRY_VERIFY(!window.jobs().text(0, Progress).isEmpty());
    window.btnStopClick();
    QVERIFY(test::waitForBatchEnd(window));
    QVERIFY(!test::column(window, Progress).contains(QStringLiteral("100%")));
    // After the stop only the two pre-existing files remain; no partial output is left behind.
    QCOMPARE(flow.outputs(), QStringList({"b.mp3", "b.wav"}));  // nothing half-written

    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));
    QCOMPARE(test::column(window, Progress), QStringList({"100%", "100%", "100%"}));
    // On the second start row 0 becomes b_1.mp3, because b.mp3 in the folder is not replaced.
    QCOMPARE(test::column(window, OutputFile), QStringList({"b_1.mp3", "b_1.wav", "c.mp4"}));
    for (const auto& [name, bytes] : before) {
        QCOMPARE(test::readBytes(flow.out.filePath(name)), bytes);
    }
    for (int row = 0; row < 3; ++row) {
        expectOutputAsShown(flow, window, row);
    }
    // After the batch the rows still show their own choices: 22050 on row 0 and 15.00 on row 2.
    QCOMPARE(shownRecord(window, 0, {}).fields.Video_AudioSampleRate, QStringLiteral("22050"));
    QCOMPARE(shownRecord(window, 2, {}).fields.Video_FrameRate, QStringLiteral("15.00"));
}

// Add three (one cut short, one that goes away), select other rows, one preset to two rows, move,
// add again, rename, start, pause, stop while paused, start: every file as its row showed, the
// folder's files untouched, and the two bad inputs saying so in their rows.
void RowRecordWindowTest::aSequenceWithMovesPausesAndBadInputsKeepsThePromises() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith("After_Done=3\nThread_Count=1\n");
    const MediaFiles& media = MediaFiles::get();
    const app::MainWindowUi& ui = window.ui();
    const std::map<QString, QByteArray> before = {{QStringLiteral("a.wma"), "mine"},
                                                  {QStringLiteral("d.wav"), "mine too"}};
    for (const auto& [name, bytes] : before) {
        QVERIFY(test::writeBytes(flow.out.filePath(name), bytes));
    }
    const QString cut = flow.copy(media.longTone, QStringLiteral("cut.wav"));
    // Halving the file cuts the input short, so its row is expected to finish as incomplete.
    QVERIFY(QFile::resize(cut, QFileInfo(cut).size() / 2));
    // This copy is added and then deleted before the start, so its row is expected to fail.
    const QString gone = flow.copy(media.tone, QStringLiteral("gone.wav"));

    emit ui.categoryBox->activated(0);  // WAV
    window.addFiles({flow.copy(media.longTone, QStringLiteral("a.wav")), cut, gone}, false);
    test::waitForAdding(window);
    ui.lvFiles->selectRow(0);
    emit ui.categoryBox->activated(2);  // WMA for a
    ui.lvFiles->selectRow(1);
    emit ui.categoryBox->activated(1);  // MP3 for the cut one
    ui.lvFiles->selectRow(0);
    // Rows 0 and 1 are both selected for the one sample-rate pick, even though they are of
    // different formats.
    ui.lvFiles->selectionModel()->setCurrentIndex(
        window.jobs().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QComboBox* rate = ui.presetBoxes[Box::SampleRateBox];
    emit rate->activated(entry(rate, "22050"));  // both rows offer it
    ui.lvFiles->selectRow(2);
    // With row 2 selected, moving up puts gone.wav second and the cut file third.
    window.MoveRowUp();  // gone.wav second
    ui.lvFiles->clearSelection();
    emit ui.categoryBox->activated(0);
    window.addFiles({flow.copy(media.tone, QStringLiteral("d.wav"))}, false);
    test::waitForAdding(window);  // the new row is selected
    window.show();
    window.StartRename();
    ui.edt->setText(QStringLiteral("renamed"));
    QVERIFY(window.CommitRename());
    // a.wma already exists in the folder, so row 0 is expected as a_1.wma.
    QCOMPARE(test::column(window, OutputFile),
             QStringList({"a_1.wma", "gone.wav", "cut.mp3", "renamed.wav"}));
    // Only the two rows selected for the pick (a and cut, now rows 0 and 2) hold 22050.
    QCOMPARE(test::column(window, AudioSampleRate),
             QStringList({"22050", "48000", "22050", "48000"}));
    QVERIFY(QFile::remove(gone));

    window.btnStartClick();
    QTRY_VERIFY(!window.jobs().text(0, Progress).isEmpty());
    // Pause followed by stop checks that a stop issued while paused still ends the batch.
    window.btnPauseClick();
    window.btnStopClick();
    QVERIFY(test::waitForBatchEnd(window));
    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));

    // Expected outcome per row: done, "失败" for the deleted input, "不完整" for the cut one, and done.
    QCOMPARE(test::column(window, Progress), QStringList({"100%", "失败", "不完整", "100%"}));
    QVERIFY(!window.jobs().row(1).note.isEmpty());
    // Both bad rows carry a non-empty note.
    QVERIFY(!window.jobs().row(2).note.isEmpty());
    for (const auto& [name, bytes] : before) {
        QCOMPARE(test::readBytes(flow.out.filePath(name)), bytes);
    }
    // Only the two complete rows are probed; the others have no full output to compare.
    for (const int row : {0, 3}) {
        expectOutputAsShown(flow, window, row);
    }
    // The cut-short row's file says it is incomplete, and the row names the file written.
    QCOMPARE(window.jobs().text(2, OutputFile), QStringLiteral("cut (不完整).mp3"));
    // The folder holds exactly the two untouched originals and the three files written.
    QCOMPARE(flow.outputs(),
             QStringList({"a.wma", "a_1.wma", "cut (不完整).mp3", "d.wav", "renamed.wav"}));
}

// "保持原始音质" is one row's choice like any other: a hi-res row keeps 96 kHz/24-bit, a row
// added after the panel went back to 48000 is 16-bit, and selecting rows changes neither.
void RowRecordWindowTest::keepingTheSourceQualityIsARowChoice() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith();
    const app::MainWindowUi& ui = window.ui();
    test::MediaSpec spec;
    spec.seconds = 0.5;
    spec.video = false;
    spec.sampleRate = 96000;
    // A 96 kHz, 24-bit audio-only source, so keeping the source quality differs from the 48000
    // default.
    spec.bits = 24;
    const QString hires = flow.in.filePath(QStringLiteral("hires.flac"));
    QCOMPARE(test::makeMedia(hires.toStdString(), spec), std::string());
    emit ui.categoryBox->activated(0);  // WAV
    emit ui.profileBox->activated(0);   // 3000
    window.addFiles({hires}, false);
    test::waitForAdding(window);
    QComboBox* rate = ui.presetBoxes[Box::SampleRateBox];
    emit rate->activated(entry(rate, "保持原始音质"));
    ui.lvFiles->clearSelection();
    // With no row selected, this pick changes only the panel, so the hi-res row keeps its own
    // choice.
    emit rate->activated(entry(rate, "48000"));
    // The same input is added again and takes the panel's 48000.
    window.addFiles({hires}, false);
    test::waitForAdding(window);
    ui.lvFiles->selectRow(0);
    // Clicking each row must show its own choice in the list; the column check below confirms the
    // rows hold those choices.
    QCOMPARE(rate->currentText(), QStringLiteral("保持原始音质"));
    ui.lvFiles->selectRow(1);
    QCOMPARE(rate->currentText(), QStringLiteral("48000"));
    QCOMPARE(test::column(window, AudioSampleRate), QStringList({"保持原始音质", "48000"}));

    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));
    // Per row, the expected sample rate and bits per sample: row 0 keeps 96000/24, and row 1
    // converts to 48000/16.
    const std::pair<int, int> expected[] = {{96000, 24}, {48000, 16}};
    for (int row = 0; row < 2; ++row) {
        const media::TFileStreamInfo info = probeOutput(flow, window, row);
        // Each output must have exactly one stream, the audio, before its fields are compared.
        QCOMPARE(info.Streams.size(), size_t(1));
        QCOMPARE(info.Streams[0].sampleRate, expected[row].first);
        QCOMPARE(info.Streams[0].bitsPerSample, expected[row].second);
    }
}

// QTEST_MAIN provides main() and creates the application object the window needs.
QTEST_MAIN(RowRecordWindowTest)
#include "RowRecordWindowTest.moc"
