/*
 * Drives the preview pane. The window hands it a file and an optional part to open, and the player
 * reports back through the bridge's signals, whose handlers move the slider, swap the screen's
 * picture, write to the log and end the part. Offsets are microseconds from the part's start and
 * become player times only in seekInPart. duration_ is known only once fileOpened has run.
 */
#include "app/PreviewController.h"

#include "app/Desktop.h"
#include "app/Dialogs.h"
#include "app/MainWindowUi.h"
#include "app/OpenOnDesktop.h"
#include "app/TrackClickFilter.h"
#include "media/player/Player.h"
#include "preview/PreviewBridge.h"
#include "preview/PreviewScreen.h"
#include "preview/QtAudioOutput.h"
#include "preview/Snapshots.h"
#include "settings/IniFile.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QSlider>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace talwyn::app {
namespace {

// Indexed by the player's state value, so six names cover states 0 to 5, which stateReported
// checks before indexing.
const char* const kStateNames[] = {"Play", "Pause", "Resume", "Step", "Stop", "End"};
// Indexed like ui.snapshotTypeItems; the loops and chooseSnapshotType rely on both holding four
// entries.
const char* const kSnapshotTypes[] = {"BMP", "JPG", "GIF", "PNG"};

}  // namespace

PreviewController::PreviewController(Window window)
    : QObject(window.widget), window_(std::move(window)) {
    // The player must exist before the bridge, which is handed a reference to it.
    player_ = std::make_unique<media::Player>(std::make_unique<preview::QtAudioOutput>());
    bridge_ = new preview::PreviewBridge(*player_, this);
    snapshots_ = std::make_unique<preview::Snapshots>(window_.ini);
    wire();
}

PreviewController::~PreviewController() {
    // The bridge is a child and would outlive the player it listens to.
    delete bridge_;
    bridge_ = nullptr;
    player_.reset();
}

void PreviewController::wire() {
    const MainWindowUi& ui = window_.ui;
    connect(bridge_, &preview::PreviewBridge::fileOpened, this, &PreviewController::fileOpened);
    connect(bridge_, &preview::PreviewBridge::position, this, &PreviewController::positionReported);
    connect(bridge_, &preview::PreviewBridge::state, this, &PreviewController::stateReported);
    connect(bridge_, &preview::PreviewBridge::picture, this, &PreviewController::pictureReady);
    connect(bridge_, &preview::PreviewBridge::logLine, this, window_.log);

    connect(ui.muteButton, &QToolButton::clicked, this, [this] { mute(true); });
    connect(ui.unmuteButton, &QToolButton::clicked, this, [this] { mute(false); });
    connect(ui.slider, &QSlider::sliderPressed, this, &PreviewController::sliderPressed);
    connect(ui.slider, &QSlider::sliderReleased, this, &PreviewController::sliderReleased);
    // A click on the track is a press and release of the handle at that place.
    new TrackClickFilter(ui.slider, [this, slider = ui.slider](int value) {
        sliderPressed();
        // The value is set between the press and the release so that sliderReleased seeks to the
        // clicked place.
        slider->setValue(value);
        sliderReleased();
    });
    // The arrow and page keys move the handle; the picture follows, playing on if it played.
    connect(ui.slider, &QSlider::actionTriggered, this, [this, slider = ui.slider](int action) {
        if (action == QAbstractSlider::SliderMove || slider->isSliderDown()) {
            return;  // a drag: its release seeks
        }
        // Where the key put the handle, taken now: a position the player reports meanwhile
        // moves the handle too.
        const int maximum = std::max(1, slider->maximum());
        // With a maximum of 400 and a part of 120 s, a handle at 100 seeks 30 s into the part; the
        // floor of 1 avoids a division by zero when the slider has no width.
        seekInPart(duration_ * slider->sliderPosition() / maximum);
    });
    connect(ui.snapshotSettingsButton, &QToolButton::pressed, this,
            [this] { showSnapshotMenu(QCursor::pos()); });
    connect(ui.openSnapshotFolderItem, &QAction::triggered, this,
            &PreviewController::openSnapshotFolder);
    connect(ui.chooseSnapshotFolderItem, &QAction::triggered, this,
            &PreviewController::chooseSnapshotFolder);
    for (int type = 0; type < 4; ++type) {
        connect(ui.snapshotTypeItems[type], &QAction::triggered, this,
                [this, type] { chooseSnapshotType(type); });
    }
}

void PreviewController::open(const QString& file, PreviewPart part) {
    if (file.isEmpty()) {
        return;
    }
    const MainWindowUi& ui = window_.ui;
    part_ = part;
    player_->OpenInBackground(file.toStdString(), ui.screen->width(), ui.screen->height(), true);
    // A part that starts at the file's start needs no seek.
    if (part_.start > 0) {
        player_->Seek(part_.start);
    }
}

void PreviewController::seekInPart(int64_t offset) {
    // Offsets are clamped into the part: with a start of 10 s and a duration_ of 30 s, -5 s seeks
    // to 10 s and 40 s seeks to 40 s. Before fileOpened, duration_ is 0 and every offset lands on
    // the part's start.
    player_->Seek(part_.start + std::clamp<int64_t>(offset, 0, std::max<int64_t>(0, duration_)));
}

void PreviewController::stop() {
    player_->Stop(false);
}

void PreviewController::fileOpened(qint64 duration, int frameWidth, int frameHeight) {
    window_.log(QString::fromStdString(player_->FileInfoText()));
    window_.log(QString::asprintf("duration: %f, frame size: %dx%d", duration / 1e6, frameWidth,
                                  frameHeight));
    // A 180 s file with a part starting at 60 s gives 120 s, or 30 s when the part's length is 30
    // s; a start past the file's end gives 0.
    const int64_t rest = std::max<int64_t>(0, duration - part_.start);
    duration_ = part_.length > 0 ? std::min(part_.length, rest) : rest;
    QSlider* slider = window_.ui.slider;
    slider->setSingleStep(5);
    // There is one slider step per pixel of its width, and the position restarts at 0 for each
    // file.
    slider->setMaximum(slider->width());
    slider->setValue(0);
}

void PreviewController::positionReported(qint64 pts) {
    const int64_t offset = pts - part_.start;
    // Only a part with a length is ended here, since a whole file ends through psEnd; the paused
    // check keeps reports that arrive after the pause from seeking again.
    if (part_.length > 0 && duration_ > 0 && offset >= duration_ && !player_->isPaused()) {
        // The part's end is its end: back to its start, waiting there.
        player_->Pause();
        seekInPart(0);
        return;
    }
    // The handle follows the player only while it is not held, and reports from before the part's
    // start are ignored. With a maximum of 400, a duration_ of 120 s and an offset of 30 s, the
    // value is 100; the product is taken in 64 bits.
    if (sliderState_ == QLatin1String("UP") && offset >= 0 && duration_ > 0) {
        QSlider* slider = window_.ui.slider;
        slider->setValue(int(int64_t(slider->maximum()) * std::min(offset, duration_) / duration_));
    }
}

void PreviewController::stateReported(int state) {
    if (state < 0 || state > 5) {
        return;
    }
    window_.log(QString::fromLatin1(kStateNames[state]));
    switch (media::TPlayState(state)) {
        case media::TPlayState::psStop:
            // A stop blanks the screen at once rather than at the next paint.
            window_.ui.screen->setPicture({});
            window_.ui.screen->repaint();
            break;
        case media::TPlayState::psEnd:
            // At the end the preview goes back to the start and waits there.
            seekInPart(0);
            player_->Pause();
            break;
        default:
            break;
    }
}

void PreviewController::pictureReady() {
    const media::PlayerPicture picture = player_->CurrentFrame();
    // A frame of no width means there is no picture yet, so the screen keeps what it shows.
    if (picture.width <= 0) {
        return;
    }
    // The QImage only wraps the frame's buffer, so it is copied before the local frame goes away.
    window_.ui.screen->setPicture(QImage(picture.rgb32.data(), picture.width, picture.height,
                                         picture.width * 4, QImage::Format_RGB32)
                                      .copy());
}

void PreviewController::play() {
    player_->Resume();
}

void PreviewController::pause() {
    player_->Pause();
}

void PreviewController::rewind(const QString& file, PreviewPart part) {
    player_->Stop(false);
    open(file, part);
}

void PreviewController::mute(bool on) {
    player_->setMute(on);
    window_.ui.muteButton->setVisible(!on);
    window_.ui.unmuteButton->setVisible(on);
}

void PreviewController::sliderPressed() {
    sliderState_ = QStringLiteral("Down");
    player_->Pause();
}

void PreviewController::sliderReleased() {
    // Every release resumes playing, whatever the state was before the press, and only then lets
    // reported positions move the handle again.
    player_->Pause();
    QSlider* slider = window_.ui.slider;
    const int maximum = std::max(1, slider->maximum());
    seekInPart(duration_ * slider->value() / maximum);
    player_->Resume();
    sliderState_ = QStringLiteral("UP");
}

void PreviewController::tickSnapshotType() {
    const QString type = snapshots_->type();
    // A stored type that matches none of the four leaves every item unticked.
    for (int i = 0; i < 4; ++i) {
        window_.ui.snapshotTypeItems[i]->setChecked(type == QLatin1String(kSnapshotTypes[i]));
    }
}

QString PreviewController::takeSnapshot(const QString& file) {
    const media::PlayerPicture shown = player_->FullSizeFrame();
    tickSnapshotType();
    // With no frame yet, an empty QImage goes to save, whose result and error alone decide what is
    // logged and returned.
    const QImage picture = shown.width > 0 ? QImage(shown.rgb32.data(), shown.width, shown.height,
                                                    shown.width * 4, QImage::Format_RGB32)
                                                 .copy()
                                           : QImage();
    QString error;
    const QString saved = snapshots_->save(picture, file, &error);
    if (!error.isEmpty()) {
        window_.log(error);
    }
    if (!saved.isEmpty()) {
        window_.log(QStringLiteral("快照已保存：") + saved);
    }
    return saved;
}

void PreviewController::showSnapshotMenu(const QPoint& where) {
    tickSnapshotType();
    window_.ui.snapshotMenu->popup(where);
}

void PreviewController::chooseSnapshotType(int type) {
    snapshots_->setType(QString::fromLatin1(kSnapshotTypes[type]));
    window_.ui.snapshotTypeItems[type]->setChecked(true);
}

void PreviewController::openSnapshotFolder() {
    OpenOnDesktop(window_.desktop, window_.dialogs, window_.widget,
                  QUrl::fromLocalFile(snapshots_->folder()), QStringLiteral("快照目录"));
}

void PreviewController::chooseSnapshotFolder() {
    const auto chosen =
        window_.dialogs.chooseFolder(window_.widget, QStringLiteral("选择输出目录"), {});
    // A cancel, or a path that is not an existing folder, leaves the snapshot folder as it was.
    if (chosen && QFileInfo(*chosen).isDir()) {
        snapshots_->setFolder(*chosen);
    }
}

}  // namespace talwyn::app
