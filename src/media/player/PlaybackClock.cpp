/*
 * Media time is a base plus either the steady clock's elapsed time or what the card reports as
 * played. set moves the base; pause folds the elapsed wall time into the base; resume restarts the
 * wall count.
 */
#include "media/player/PlaybackClock.h"

#include <algorithm>

namespace talwyn::media {
namespace {

int64_t microsecondsSince(PlaybackClock::Clock::time_point then) {
    return std::chrono::duration_cast<std::chrono::microseconds>(PlaybackClock::Clock::now() - then)
        .count();
}

}  // namespace

void PlaybackClock::set(int64_t media) {
    mediaBase_ = media;
    wallBase_ = Clock::now();
}

void PlaybackClock::pause() {
    // A card-driven clock adds nothing here, because the card's own count stops while it is
    // paused.
    if (running_ && !byCard_) {
        mediaBase_ += microsecondsSince(wallBase_);
    }
    running_ = false;
}

void PlaybackClock::resume() {
    if (!running_) {
        wallBase_ = Clock::now();
    }
    running_ = true;
}

int64_t PlaybackClock::now(int64_t cardPlayed) const {
    if (byCard_) {
        return mediaBase_ + cardPlayed;  // a paused card does not count
    }
    return running_ ? mediaBase_ + microsecondsSince(wallBase_) : mediaBase_;
}

PlaybackClock::Clock::time_point PlaybackClock::when(int64_t media, int64_t now) {
    // E.g. media 5,000,000 and now 4,800,000 give 200 ms from now; a time already passed gives the
    // present.
    return Clock::now() + std::chrono::microseconds(std::max<int64_t>(0, media - now));
}

}  // namespace talwyn::media
