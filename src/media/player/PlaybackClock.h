#pragma once

#include <chrono>
#include <cstdint>

// The preview's media time, in microseconds: counted by the sound card while it plays the file's
// sound, else by the steady clock. It stands still while paused.

namespace talwyn::media {

class PlaybackClock {
  public:
    using Clock = std::chrono::steady_clock;

    explicit PlaybackClock(bool byCard = false) : byCard_(byCard) {}

    bool byCard() const { return byCard_; }
    bool running() const { return running_; }
    // The media time is this now; a card's count starts again where it was cleared.
    void set(int64_t media);
    void pause();
    void resume();
    // cardPlayed: what the card has played since it was started or cleared (ignored when the
    // steady clock keeps time).
    int64_t now(int64_t cardPlayed) const;
    // When the media time reaches media, at the pace it runs from now.
    static Clock::time_point when(int64_t media, int64_t now);

  private:
    bool byCard_;
    bool running_ = false;
    int64_t mediaBase_ = 0;  // the media time at wallBase_
    Clock::time_point wallBase_ = Clock::now();
};

}  // namespace talwyn::media
