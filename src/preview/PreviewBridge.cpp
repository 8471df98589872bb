/*
 * Carries the player's callbacks over to the GUI thread. Each callback runs on the player's thread
 * and wraps its arguments in a closure for post to queue. deliverPending later runs those closures
 * on the GUI thread, where they emit the signals.
 */
#include "preview/PreviewBridge.h"

#include <QMetaObject>

namespace talwyn::preview {

PreviewBridge::PreviewBridge(media::Player& player, QObject* parent)
    : QObject(parent), player_(player) {
    player_.setEvents({
        [this](int64_t duration, int width, int height) {
            post([this, duration, width, height] { emit fileOpened(duration, width, height); });
        },
        [this](int64_t pts) { post([this, pts] { emit position(pts); }); },
        [this](media::TPlayState s) { post([this, s] { emit state(int(s)); }); },
        [this] { post([this] { emit picture(); }); },
        [this](const std::string& text) {
            const QString line = QString::fromStdString(text);
            post([this, line] { emit logLine(line); });
        },
    });
}

PreviewBridge::~PreviewBridge() {
    detach();
}

void PreviewBridge::post(std::function<void()> deliver) {
    bool wake = false;
    {
        std::lock_guard lock(pendingMutex_);
        // Only an event that finds the queue empty asks for a wake-up; later events join the batch
        // that this one call will take.
        wake = pending_.empty();
        pending_.push_back(std::move(deliver));
    }
    if (wake) {
        QMetaObject::invokeMethod(this, "deliverPending", Qt::QueuedConnection);
    }
}

void PreviewBridge::deliverPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(pendingMutex_);
        batch.swap(pending_);
    }
    for (const auto& deliver : batch) {
        // Checked before each closure, so a detach done by one signal's receiver stops the rest of
        // the batch.
        if (!attached_) {
            return;
        }
        deliver();
    }
}

void PreviewBridge::detach() {
    if (attached_) {
        attached_ = false;
        player_.setEvents({});
        std::lock_guard lock(pendingMutex_);
        pending_.clear();
    }
}

}  // namespace talwyn::preview
