#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QPoint;
class QWidget;

namespace talwyn::media {
class Player;
}
namespace talwyn::preview {
class PreviewBridge;
class Snapshots;
}  // namespace talwyn::preview
namespace talwyn::settings {
class IniFile;
}

// The preview pane's own work: the player behind the screen, its buttons and slider, and the
// snapshots of what it shows. The window tells it which file to open; it tells the window's log
// what the player says.

namespace talwyn::app {

class Desktop;
class Dialogs;
struct MainWindowUi;

// A part of a file (an album's track), in microseconds; a length of 0 runs to the end.
struct PreviewPart {
    int64_t start = 0;
    int64_t length = 0;
};

class PreviewController : public QObject {
    Q_OBJECT
  public:
    struct Window {
        QWidget* widget;  // the boxes' parent
        const MainWindowUi& ui;
        settings::IniFile& ini;
        Dialogs& dialogs;
        Desktop& desktop;
        std::function<void(const QString&)> log;
    };

    explicit PreviewController(Window window);
    ~PreviewController() override;

    media::Player& player() { return *player_; }
    int64_t duration() const { return duration_; }
    // "Down" while the user holds the slider, "UP" otherwise.
    const QString& sliderState() const { return sliderState_; }

    // Opens the file on the player's thread, paused at the start of the part; a file that
    // cannot be opened is told in the log. The slider, the seeks and the end are the part's.
    void open(const QString& file, PreviewPart part = {});
    void stop();
    void play();
    void pause();
    // Back to the start of the file (of its part), paused.
    void rewind(const QString& file, PreviewPart part = {});
    void mute(bool on);
    void sliderPressed();
    void sliderReleased();

    // Saves the shown picture of the file; the path, or empty when nothing was saved.
    QString takeSnapshot(const QString& file);
    void showSnapshotMenu(const QPoint& where);
    void chooseSnapshotType(int type);
    void openSnapshotFolder();
    void chooseSnapshotFolder();

  private:
    void wire();
    void fileOpened(qint64 duration, int frameWidth, int frameHeight);
    void positionReported(qint64 pts);
    void stateReported(int state);
    void pictureReady();
    void tickSnapshotType();
    // A seek to this time of the part.
    void seekInPart(int64_t offset);

    Window window_;
    std::unique_ptr<media::Player> player_;
    preview::PreviewBridge* bridge_ = nullptr;
    std::unique_ptr<preview::Snapshots> snapshots_;
    int64_t duration_ = 0;  // of the part shown
    PreviewPart part_;
    QString sliderState_ = QStringLiteral("UP");
};

}  // namespace talwyn::app
