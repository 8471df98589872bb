#pragma once

#include "media/player/Player.h"

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

// Brings the preview player's events onto the GUI thread as queued signals.

namespace talwyn::preview {

class PreviewBridge : public QObject {
    Q_OBJECT
  public:
    explicit PreviewBridge(media::Player& player, QObject* parent = nullptr);
    ~PreviewBridge() override;
    // Stops delivering; what is already queued is dropped as well.
    void detach();

  signals:
    void fileOpened(qint64 duration, int frameWidth, int frameHeight);
    void position(qint64 pts);
    void state(int state);  // a media::TPlayState
    void picture();
    void logLine(const QString& line);

  private:
    // The player's thread queues its events here, under our own lock, and wakes the GUI thread
    // once per batch: what crosses threads is guarded by a lock every checker can see, not only
    // by the locking inside Qt's event queue.
    void post(std::function<void()> deliver);
    Q_INVOKABLE void deliverPending();

    media::Player& player_;
    bool attached_ = true;
    std::mutex pendingMutex_;
    std::deque<std::function<void()>> pending_;
};

}  // namespace talwyn::preview
