#include "media/player/Player.h"
#include "preview/PreviewScreen.h"
#include "support/MediaFiles.h"
#include "support/MediaMaker.h"
#include "support/WindowFixture.h"
#include "support/WindowFlow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <array>
#include <functional>

using namespace talwyn;
using app::MainWindow;
using test::MediaFiles;

namespace {

struct Preview : test::WindowFixture {
    QTemporaryDir in;

    MainWindow& startWith(const QByteArray& extra = {}) {
        writeIni("[Options]\nAfter_Done=3\n" + extra);
        MainWindow& window = start();
        window.show();
        return window;
    }
    QString clip(const char* name, double seconds) {
        const QString path = in.filePath(QString::fromUtf8(name));
        test::MediaSpec spec;
        spec.seconds = seconds;
        makeMedia(path.toStdString(), spec);
        return path;
    }
    // A clip whose first picture has one colour (Y, U, V) and the others another.
    QString solidClip(const char* name, std::array<uint8_t, 3> first,
                      std::array<uint8_t, 3> later) {
        const QString path = in.filePath(QString::fromUtf8(name));
        test::MediaSpec spec;
        spec.seconds = 0.8;
        spec.solidYuv = {first, later};
        makeMedia(path.toStdString(), spec);
        return path;
    }
};

// The colour in the middle of a picture, as near as the codec and the scaling keep it.
QString shadeOf(const QImage& picture) {
    if (picture.isNull()) {
        return QStringLiteral("none");
    }
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    const struct {
        const char* name;
        int red, green, blue;
    } known[] = {
        {"red", 255, 0, 0}, {"green", 0, 255, 0}, {"blue", 0, 0, 255}, {"yellow", 255, 255, 0}};
    for (const auto& shade : known) {
        if (qAbs(middle.red() - shade.red) + qAbs(middle.green() - shade.green) +
                qAbs(middle.blue() - shade.blue) <
            120) {
            return QString::fromLatin1(shade.name);
        }
    }
    return QStringLiteral("other");
}

bool showsPicture(MainWindow& window) {
    return !window.ui().screen->picture().isNull();
}

}  // namespace

class PreviewWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void selectingARowOpensItPausedAtTheStart();
    void playMovesTheSliderAndReleasingItSeeks();
    void aClickOnTheTrackOrAnArrowKeySeeks();
    void theEndReturnsToTheStartPaused();
    void stopReopensAndMuteSwapsTheButtons();
    void thePreviewWorksDuringABatch();
    void theKeptPictureIsWhatASnapshotSaves();
    void snapshots_data();
    void snapshots();
    void snapshotSettings();
    void snapshotsKeepTheVideosUprightSize_data();
    void snapshotsKeepTheVideosUprightSize();
};

void PreviewWindowTest::selectingARowOpensItPausedAtTheStart() {
    Preview preview;
    MainWindow& window = preview.startWith();
    QCOMPARE(window.TakeSnapshot(), QString());  // nothing shown yet: nothing saved
    window.addFiles({MediaFiles::get().clip}, false);
    test::waitForAdding(window);
    QTRY_VERIFY(showsPicture(window));
    QVERIFY(window.player().isOpen());
    QVERIFY(window.player().isPaused());
    QCOMPARE(window.ui().slider->value(), 0);
    QCOMPARE(window.ui().slider->maximum(), 200);
    QVERIFY(qAbs(window.previewDuration() - 2000000) < 100000);
    // The picture keeps the clip's shape inside the 200 x 124 screen.
    QCOMPARE(window.ui().screen->picture().size(), QSize(164, 124));
    QTest::qWait(300);
    QCOMPARE(window.ui().slider->value(), 0);  // it stays at the start

    window.ui().lvFiles->clearSelection();
    QTest::mouseClick(window.ui().lvFiles->viewport(), Qt::LeftButton, {}, QPoint(100, 150));
    QTRY_VERIFY(!window.player().isOpen());  // an empty click stops the preview
    QTRY_VERIFY(!showsPicture(window));      // and the screen is repainted empty
}

void PreviewWindowTest::playMovesTheSliderAndReleasingItSeeks() {
    Preview preview;
    MainWindow& window = preview.startWith();
    window.addFiles({preview.clip("ten.avi", 10)}, false);
    test::waitForAdding(window);
    QTRY_VERIFY(showsPicture(window));
    window.PreviewPlay();
    QTest::qWait(1500);
    const int moved = window.ui().slider->value();
    // 1.5 s of 10 is 30 of 200; a loaded machine may lag a little behind.
    QVERIFY2(moved >= 12 && moved <= 40, qPrintable(QString::number(moved)));

    window.PreviewPause();
    QSlider* slider = window.ui().slider;
    window.SliderPressed();
    QCOMPARE(window.sliderState(), QStringLiteral("Down"));
    slider->setValue(50);
    window.SliderReleased();  // 50 of 200 on 10 s: 2.5 s, and it plays on
    QCOMPARE(window.sliderState(), QStringLiteral("UP"));
    QVERIFY(!window.player().isPaused());
    QTRY_VERIFY(slider->value() >= 51);
    QVERIFY(slider->value() < 70);
}

// A click on the track jumps there and plays on, as dragging the handle there would; the arrow
// keys step and the picture follows, paused or playing as it was. Taking the selection away
// stops the player at once.
void PreviewWindowTest::aClickOnTheTrackOrAnArrowKeySeeks() {
    Preview preview;
    MainWindow& window = preview.startWith();
    window.addFiles({preview.clip("ten.avi", 10)}, false);
    test::waitForAdding(window);
    QTRY_VERIFY(showsPicture(window));
    QSlider* slider = window.ui().slider;
    QVERIFY(window.player().isPaused());
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, 9));
    QVERIFY2(slider->value() >= 140 && slider->value() <= 160,
             qPrintable(QString::number(slider->value())));
    QVERIFY(!window.player().isPaused());
    QTRY_VERIFY(slider->value() > 152);  // playing on from 7.5 s, not from the start
    QVERIFY(slider->value() < 190);

    window.PreviewPause();
    QTest::qWait(100);  // the positions reported before the pause have arrived
    slider->setValue(100);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Left);  // one step of 5: 4.75 s, and still paused
    QCOMPARE(slider->value(), 95);
    QTest::qWait(300);
    QVERIFY(window.player().isPaused());
    window.PreviewPlay();
    QTRY_VERIFY(slider->value() > 96);
    QVERIFY2(slider->value() < 120, qPrintable(QString::number(slider->value())));

    window.ui().lvFiles->clearSelection();
    QVERIFY(!window.player().isOpen());
}

void PreviewWindowTest::theEndReturnsToTheStartPaused() {
    Preview preview;
    MainWindow& window = preview.startWith();
    window.addFiles({MediaFiles::get().clip}, false);
    test::waitForAdding(window);
    QTRY_VERIFY(showsPicture(window));
    window.PreviewPlay();
    QTRY_VERIFY_WITH_TIMEOUT(window.ui().mmoLog->toPlainText().contains(QStringLiteral("\nEnd")),
                             10000);
    QTRY_COMPARE(window.ui().slider->value(), 0);
    QVERIFY(window.player().isPaused());
    QVERIFY(showsPicture(window));
}

void PreviewWindowTest::stopReopensAndMuteSwapsTheButtons() {
    Preview preview;
    MainWindow& window = preview.startWith();
    window.addFiles({MediaFiles::get().clip}, false);
    test::waitForAdding(window);
    QTRY_VERIFY(showsPicture(window));
    window.PreviewPlay();
    QTest::qWait(300);
    window.PreviewStop();
    QVERIFY(window.player().isOpen());
    QVERIFY(window.player().isPaused());
    QTRY_COMPARE(window.ui().slider->value(), 0);

    window.ui().muteButton->click();
    QVERIFY(window.player().mute());
    QVERIFY(!window.ui().muteButton->isVisible() && window.ui().unmuteButton->isVisible());
    window.ui().unmuteButton->click();
    QVERIFY(!window.player().mute());
    QVERIFY(window.ui().muteButton->isVisible() && !window.ui().unmuteButton->isVisible());

    window.ui().lvFiles->clearSelection();
    window.player().Stop(true);
    window.PreviewStop();  // without a selected row: nothing
    QVERIFY(!window.player().isOpen());
}

void PreviewWindowTest::thePreviewWorksDuringABatch() {
    Preview preview;
    QTemporaryDir out;
    MainWindow& window =
        preview.startWith("Thread_Count=1\n[OutPath]\nOutPath=" + out.path().toUtf8() + "\n");
    window.selectCategory(14);
    window.addFiles({MediaFiles::get().longTone, preview.clip("six.avi", 6)}, false);
    test::waitForAdding(window);
    window.btnStartClick();
    QTRY_VERIFY(showsPicture(window));  // the selected clip
    window.PreviewPlay();
    QTRY_VERIFY_WITH_TIMEOUT(window.ui().slider->value() > 10, 5000);
    window.btnStopClick();
}

// After each of a user's steps the pane shows what the player keeps, and a snapshot saves that
// same picture: the first picture of the selected file after opening it, stopping it or playing
// it to its end, the picture sought to when paused there, never a picture of a file selected
// before, and nothing at all once no row is selected.
void PreviewWindowTest::theKeptPictureIsWhatASnapshotSaves() {
    Preview preview;
    MainWindow& window = preview.startWith();
    // Y, U and V of red, green, blue and yellow.
    const QString a = preview.solidClip("a.avi", {81, 90, 240}, {145, 54, 34});
    const QString b = preview.solidClip("b.avi", {41, 240, 110}, {210, 16, 146});
    window.addFiles({a, b}, false);
    test::waitForAdding(window);
    const auto seekAndPause = [&window](int value) {
        window.SliderPressed();
        window.ui().slider->setValue(value);
        window.SliderReleased();
        window.PreviewPause();
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* kept;
    };
    const Step steps[] = {
        {"select A", [&] { window.ui().lvFiles->selectRow(0); }, "red"},
        {"play A to its end", [&] { window.PreviewPlay(); }, "red"},
        {"play and stop A",
         [&] {
             window.PreviewPlay();
             window.PreviewStop();
         },
         "red"},
        {"seek into A, paused", [&] { seekAndPause(100); }, "green"},
        {"stop A", [&] { window.PreviewStop(); }, "red"},
        {"select B", [&] { window.ui().lvFiles->selectRow(1); }, "blue"},
        {"seek into B, then stop",
         [&] {
             seekAndPause(120);
             window.PreviewStop();
         },
         "blue"},
        {"seek into B, paused", [&] { seekAndPause(120); }, "yellow"},
        {"select A while B is sought into", [&] { window.ui().lvFiles->selectRow(0); }, "red"},
        {"take the selection away", [&] { window.ui().lvFiles->clearSelection(); }, "none"},
        {"select B again", [&] { window.ui().lvFiles->selectRow(1); }, "blue"},
    };
    for (const Step& step : steps) {
        step.act();
        // The pane answers the player (back to the start at the end) with commands of its own.
        for (int round = 0; round < 3; ++round) {
            window.player().waitUntilIdle();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        const QString shown = shadeOf(window.ui().screen->picture());
        const QString saved = window.TakeSnapshot();
        const QString snapshot = saved.isEmpty() ? QStringLiteral("none") : shadeOf(QImage(saved));
        QVERIFY2(shown == QLatin1String(step.kept) && snapshot == shown,
                 qPrintable(QStringLiteral("%1: %2 shown, %3 saved, %4 expected")
                                .arg(step.what, shown, snapshot, step.kept)));
    }
}

void PreviewWindowTest::snapshots_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("types");  // chosen before each snapshot; empty: as stored
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("first and second")
        << QByteArray() << QStringList{"", ""} << QStringList{"holiday_1.bmp", "holiday_2.bmp"};
    QTest::newRow("another type beside an existing name")
        << QByteArray() << QStringList{"", "JPG", "GIF", "PNG"}
        << QStringList{"holiday_1.bmp", "holiday_1.jpg", "holiday_1.gif", "holiday_1.png"};
    QTest::newRow("lower-case jpg is taken as BMP")
        << QByteArray("[SnapShot]\nPicture=jpg\n") << QStringList{""}
        << QStringList{"holiday_1.bmp"};
}

void PreviewWindowTest::snapshots() {
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, types);
    QFETCH(QStringList, expected);
    Preview preview;
    MainWindow& window = preview.startWith(ini);
    window.addFiles({preview.clip("holiday.avi", 2)}, false);
    test::waitForAdding(window);
    QTRY_VERIFY(showsPicture(window));
    const QSize shown(320, 240);  // the video's own size, not the pane's
    const QString folder = QDir::homePath() + QStringLiteral("/Talwyn视频软件/快照");
    QStringList saved;
    for (const QString& type : types) {
        if (!type.isEmpty()) {
            window.ChooseSnapshotType(QStringList({"BMP", "JPG", "GIF", "PNG"}).indexOf(type));
        }
        const QString path = window.TakeSnapshot();
        QVERIFY(!path.isEmpty());
        QCOMPARE(QFileInfo(path).absolutePath(), folder);
        saved << QFileInfo(path).fileName();
        QImageReader reader(path);
        QCOMPARE(reader.size(), shown);
    }
    QCOMPARE(saved, expected);
    QVERIFY(preview.iniText().contains("Picture="));
}

void PreviewWindowTest::snapshotSettings() {
    Preview preview;
    MainWindow& window = preview.startWith();
    QVERIFY(window.ui().snapshotTypeItems[0]->isChecked());
    window.ChooseSnapshotType(3);
    QVERIFY(window.ui().snapshotTypeItems[3]->isChecked() &&
            !window.ui().snapshotTypeItems[0]->isChecked());
    QVERIFY(preview.iniText().contains("Picture=PNG"));

    window.ChooseSnapshotFolder();  // cancelled
    QCOMPARE(preview.dialogs.folderTitle, QStringLiteral("选择输出目录"));
    QVERIFY(!preview.iniText().contains("Dir="));
    const QString chosen = preview.in.filePath("shots");
    QDir().mkpath(chosen);
    preview.dialogs.folderAnswer = chosen;
    window.ChooseSnapshotFolder();
    QVERIFY(preview.iniText().contains(("Dir=" + chosen).toUtf8()));

    QDir(chosen).removeRecursively();  // a vanished folder is made again
    window.OpenSnapshotFolder();
    QVERIFY(QFileInfo(chosen).isDir());
    QCOMPARE(preview.desktop.opened.last(), QUrl::fromLocalFile(chosen));
}

void PreviewWindowTest::snapshotsKeepTheVideosUprightSize_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("coded");
    QTest::addColumn<int>("turn");  // clockwise, by the file's display matrix
    QTest::addColumn<QSize>("saved");
    QTest::addColumn<QPointF>("mark");  // where the coded picture's top left corner is shown
    QTest::addColumn<QSize>("pixel");   // its shape, width to height
    QTest::newRow("landscape") << QStringLiteral("wide.avi") << QSize(640, 360) << 0
                               << QSize(640, 360) << QPointF(0.1, 0.1) << QSize(1, 1);
    QTest::newRow("portrait") << QStringLiteral("tall.avi") << QSize(720, 1280) << 0
                              << QSize(720, 1280) << QPointF(0.1, 0.1) << QSize(1, 1);
    QTest::newRow("turned a quarter") << QStringLiteral("phone.mov") << QSize(1280, 720) << 90
                                      << QSize(720, 1280) << QPointF(0.9, 0.1) << QSize(1, 1);
    QTest::newRow("turned three quarters") << QStringLiteral("phone2.mov") << QSize(640, 360) << 270
                                           << QSize(360, 640) << QPointF(0.1, 0.9) << QSize(1, 1);
    // Pixels that are not square: the picture as shown, every coded line kept.
    QTest::newRow("wide pixels") << QStringLiteral("pal.avi") << QSize(720, 576) << 0
                                 << QSize(1047, 576) << QPointF(0.1, 0.1) << QSize(16, 11);
    QTest::newRow("narrow pixels") << QStringLiteral("ntsc.avi") << QSize(720, 480) << 0
                                   << QSize(720, 540) << QPointF(0.1, 0.1) << QSize(8, 9);
    QTest::newRow("wide pixels turned") << QStringLiteral("pal.mov") << QSize(720, 576) << 90
                                        << QSize(576, 1047) << QPointF(0.9, 0.1) << QSize(16, 11);
}

void PreviewWindowTest::snapshotsKeepTheVideosUprightSize() {
    QFETCH(QString, name);
    QFETCH(QSize, coded);
    QFETCH(int, turn);
    QFETCH(QSize, saved);
    QFETCH(QPointF, mark);
    QFETCH(QSize, pixel);
    Preview preview;
    MainWindow& window = preview.startWith("[SnapShot]\nPicture=PNG\n");
    const QString path = preview.in.filePath(name);
    test::MediaSpec spec;
    spec.seconds = 0.4;
    spec.width = coded.width();
    spec.height = coded.height();
    spec.cornerMark = true;
    spec.displayTurn = turn;
    spec.pixelWidth = pixel.width();
    spec.pixelHeight = pixel.height();
    QCOMPARE(test::makeMedia(path.toStdString(), spec), std::string());
    window.addFiles({path}, false);
    test::waitForAdding(window);
    QCOMPARE(window.jobs().rowCount(), 1);
    QTRY_VERIFY(showsPicture(window));
    window.player().waitUntilIdle();
    const QSize shown = window.ui().screen->picture().size();
    QVERIFY(shown.width() <= window.ui().screen->width());

    const QString file = window.TakeSnapshot();
    QVERIFY(!file.isEmpty());
    const QImage picture(file);
    QCOMPARE(picture.size(), saved);
    // Upright: the mark where the viewer sees it, and the opposite corner not marked.
    const auto lightness = [&picture](QPointF at) {
        return picture.pixelColor(int(at.x() * picture.width()), int(at.y() * picture.height()))
            .lightness();
    };
    QVERIFY2(lightness(mark) > 180, qPrintable(QString::number(lightness(mark))));
    QVERIFY(lightness(QPointF(1.0 - mark.x(), 1.0 - mark.y())) < 120);
    // The window says where it went.
    QVERIFY(window.ui().mmoLog->toPlainText().contains(QStringLiteral("快照已保存：") + file));
}

QTEST_MAIN(PreviewWindowTest)
#include "PreviewWindowTest.moc"
