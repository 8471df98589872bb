// An album in the window: a dropped CUE sheet becomes one row per track, read in the sheet's own
// encoding (or the one the user picks), previewed and converted as the rows show it.

#include "joblist/JobColumns.h"
#include "joblist/JobListModel.h"
#include "media/input/ProbeCache.h"
#include "media/player/Player.h"
#include "support/AlbumSheet.h"
#include "support/ClickWhileWriting.h"
#include "support/CoverBytes.h"
#include "support/DecodeFrames.h"
#include "support/FileBytes.h"
#include "support/MediaMaker.h"
#include "support/NoiseWav.h"
#include "support/WindowFlow.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QSlider>
#include <QTableView>
#include <QTest>

using namespace talwyn;
using app::MainWindow;
using test::column;

namespace {

void drop(MainWindow& window, const QString& path) {
    test::dropOnList(window, {path});
}

// The input cells as the list shows them.
QStringList shownInputs(MainWindow& window) {
    QStringList texts;
    for (int row = 0; row < window.jobs().rowCount(); ++row) {
        texts << window.jobs().index(row, joblist::InputFile).data().toString();
    }
    return texts;
}

QString tagOf(const QString& file, const std::string& key) {
    std::string error;
    const auto probed =
        media::ProbeCache::shared().load(QFile::encodeName(file).toStdString(), {}, error);
    if (!probed) {
        return QStringLiteral("(unreadable: %1)").arg(QString::fromStdString(error));
    }
    for (const auto& [name, value] : probed->info.Tags) {
        if (name == key) {
            return QString::fromStdString(value);
        }
    }
    return {};
}

void select(MainWindow& window, int row, int category, int profile) {
    window.ui().lvFiles->selectRow(row);
    window.selectCategory(category);
    window.selectProfile(profile);
}

}  // namespace

class AlbumWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void aDroppedSheetsTracksAreConvertedAsTheirRowsShow();
    void aTracksPreviewIsTheTrack();
    void aFolderOfAnImageAndItsSheetGivesTheTracksOnly();
};

// Drop, read the sheet in a wrong encoding and back, change a track's format, apply it to all,
// start, stop, change again, start: every track is converted with what its row showed last,
// and the tracks' samples joined are the image's; the MP3 carries the picture beside the sheet
// as its cover.
void AlbumWindowTest::aDroppedSheetsTracksAreConvertedAsTheirRowsShow() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith("After_Done=3\nThread_Count=1\n");
    const QString image = flow.in.filePath(QStringLiteral("CDImage.wav"));
    QCOMPARE(test::writeNoiseWav(image, test::kAlbumImageFrames, 44100, 16, 3), std::string());
    const QString sheet = flow.in.filePath(QStringLiteral("Album.cue"));
    QVERIFY(test::writeBytes(sheet, test::encoded(test::threeTrackSheet("CDImage.wav"), "GBK")));
    const QString cover = flow.in.filePath(QStringLiteral("Folder.jpg"));
    QCOMPARE(test::makePicture(QFile::encodeName(cover).toStdString(), 40, 30), std::string());
    select(window, -1, 0, 2);  // WAV, keeping the rate and depth

    drop(window, sheet);
    QCOMPARE(shownInputs(window), QStringList({image + QStringLiteral(" [01] 序曲"),
                                               image + QStringLiteral(" [02] 尾声/终"),
                                               image + QStringLiteral(" [03] Third")}));
    QCOMPARE(column(window, joblist::InputFile), QStringList({image, image, image}));
    const QStringList wavs = {QStringLiteral("01 序曲.wav"), QStringLiteral("02 尾声_终.wav"),
                              QStringLiteral("03 Third.wav")};
    QCOMPARE(column(window, joblist::OutputFile), wavs);
    QCOMPARE(column(window, joblist::Duration),
             QStringList({"00:00:01", "00:00:01", "00:00:00"}));  // 1.4 s, 1.27 s, 0.53 s

    // Read as Big5 the titles are others, and so are the names; read as detected, as before.
    window.ui().lvFiles->selectRow(2);
    flow.dialogs.itemAnswer = 3;  // BIG5
    window.ChooseSheetEncoding();
    QCOMPARE(flow.dialogs.itemsOffered.first(), QStringLiteral("GB18030"));  // as it was read
    const QStringList misread = shownInputs(window);
    QVERIFY(misread[0] != image + QStringLiteral(" [01] 序曲"));
    QVERIFY(misread[2] == image + QStringLiteral(" [03] Third"));  // ASCII reads the same
    QVERIFY(column(window, joblist::OutputFile)[0] != wavs[0]);
    flow.dialogs.itemAnswer = 0;  // detected
    window.ChooseSheetEncoding();
    QCOMPARE(flow.dialogs.itemsOffered.first(), QStringLiteral("BIG5"));
    QCOMPARE(shownInputs(window)[1], image + QStringLiteral(" [02] 尾声/终"));
    QCOMPARE(column(window, joblist::OutputFile), wavs);

    // MP3 for the second track, then for all; a stop in the second task.
    select(window, 1, 1, 0);
    window.ApplyToAllJobs();
    QCOMPARE(column(window, joblist::OutputFile),
             QStringList({QStringLiteral("01 序曲.mp3"), QStringLiteral("02 尾声_终.mp3"),
                          QStringLiteral("03 Third.mp3")}));
    test::ClickWhileWriting stop;
    stop.place(window, 1, [&] { window.btnStopClick(); });
    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));
    QCOMPARE(column(window, joblist::Progress), QStringList({"100%", "已停止", "已停止"}));

    // Back to WAV for all, and the whole list again.
    select(window, 0, 0, 2);
    window.ApplyToAllJobs();
    QCOMPARE(column(window, joblist::OutputFile), wavs);
    stop.place(window, {});
    window.btnStartClick();
    QVERIFY(test::waitForBatchEnd(window));
    QCOMPARE(column(window, joblist::Progress), QStringList({"100%", "100%", "100%"}));
    for (const QString& name : wavs) {
        QVERIFY2(flow.outputs().contains(name), qPrintable(flow.outputs().join(", ")));
    }
    QVERIFY(flow.outputs().contains(QStringLiteral("01 序曲.mp3")));  // the first batch's
    std::string joined;
    for (const QString& name : wavs) {
        joined +=
            test::decodedSampleBytes(QFile::encodeName(flow.out.filePath(name)).toStdString());
    }
    const std::string whole = test::decodedSampleBytes(QFile::encodeName(image).toStdString());
    QCOMPARE(joined.size(), whole.size());
    QVERIFY(joined == whole);
    QCOMPARE(tagOf(flow.out.filePath(wavs[1]), "title"), QStringLiteral("尾声/终"));
    QCOMPARE(tagOf(flow.out.filePath(wavs[1]), "album"), QStringLiteral("测试专辑"));
    QCOMPARE(tagOf(flow.out.filePath(QStringLiteral("01 序曲.mp3")), "title"),
             QStringLiteral("序曲"));
    const std::string mp3Cover = test::coverBytes(
        QFile::encodeName(flow.out.filePath(QStringLiteral("01 序曲.mp3"))).toStdString());
    QVERIFY(mp3Cover == test::readBytes(cover).toStdString());
}

// The preview of a track shows the track: its length on the slider, and playing stops at its
// end, back at its start, though the image goes on.
void AlbumWindowTest::aTracksPreviewIsTheTrack() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith();
    const QString image = flow.in.filePath(QStringLiteral("CDImage.wav"));
    QCOMPARE(test::writeNoiseWav(image, test::kAlbumImageFrames, 44100, 16, 5), std::string());
    const QString sheet = flow.in.filePath(QStringLiteral("CDImage.cue"));
    QVERIFY(test::writeBytes(sheet, test::threeTrackSheet("CDImage.wav")));
    // The image is named, not its sheet: its tracks come all the same.
    drop(window, image);
    QCOMPARE(window.jobs().rowCount(), 3);

    window.ui().lvFiles->selectRow(1);  // 61,740 to 117,600: 1.267 s
    QTRY_VERIFY(qAbs(window.previewDuration() - 1266667) < 2000);
    window.PreviewPlay();
    QTRY_VERIFY_WITH_TIMEOUT(window.ui().slider->value() > 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(window.player().isPaused(), 10000);
    QTRY_COMPARE(window.ui().slider->value(), 0);
}

// The folder's sheet and image are one album: its tracks, once, and never the image as a whole
// file besides; a sheet that cannot be read is named in the box with its reason.
void AlbumWindowTest::aFolderOfAnImageAndItsSheetGivesTheTracksOnly() {
    test::WindowFlow flow;
    MainWindow& window = flow.startWith();
    QDir(flow.in.path()).mkdir(QStringLiteral("disc"));
    const QString folder = flow.in.filePath(QStringLiteral("disc"));
    QCOMPARE(test::writeNoiseWav(folder + "/CDImage.wav", test::kAlbumImageFrames, 44100, 16, 7),
             std::string());
    QVERIFY(test::writeBytes(folder + "/CDImage.cue", test::threeTrackSheet("CDImage.wav")));
    QVERIFY(test::writeBytes(folder + "/broken.cue", std::string("\x01\x02 not a sheet")));
    drop(window, folder);
    QCOMPARE(column(window, joblist::OutputFile),
             QStringList({QStringLiteral("01 序曲.wav"), QStringLiteral("02 尾声_终.wav"),
                          QStringLiteral("03 Third.wav")}));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(flow.dialogs.informations.size(), 1);
    QVERIFY2(flow.dialogs.informations[0].contains(folder + QStringLiteral("/broken.cue：")),
             qPrintable(flow.dialogs.informations[0]));
}

QTEST_MAIN(AlbumWindowTest)
#include "AlbumWindowTest.moc"
