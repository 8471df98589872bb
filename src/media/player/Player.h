#pragma once

#include "media/AvPtr.h"
#include "media/input/Orientation.h"
#include "media/player/AudioOutput.h"
#include "media/player/CommandQueue.h"
#include "media/player/PlaybackClock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The preview player: opens a file paused at its start, plays, pauses, seeks and mutes, and
// keeps the picture it shows last. One thread of its own, for the player's whole life, takes
// the commands in the order they were given, decodes and keeps time; the events come on that
// thread through plain callbacks.

namespace talwyn::media {

class PlayerSession;

enum class TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };

struct PlayerPicture {
    int width = 0, height = 0;  // 0: nothing shown
    std::vector<uint8_t> rgb32;
};

class Player {
  public:
    struct Events {
        std::function<void(int64_t duration, int frameWidth, int frameHeight)> onFileOpen;
        std::function<void(int64_t pts)> onPosition;
        std::function<void(TPlayState state)> onState;
        std::function<void()> onPicture;  // a new picture is in CurrentFrame()
        std::function<void(const std::string&)> onLog;
    };

    // audio may be null: the sound is then dropped and the system clock keeps time. The sound
    // card is started, paused and stopped on the caller's thread, where it is to live.
    explicit Player(std::unique_ptr<AudioOutput> audio = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Replaces the receivers; returns when no old one is running.
    void setEvents(Events events);

    // Opens the file, shows its first picture scaled into screenWidth x screenHeight (keeping
    // its shape) and waits there when paused. False with LastErrMsg() when it cannot. Returns
    // when the player's thread has opened it.
    bool Open(const std::string& fileName, int screenWidth, int screenHeight, bool paused);
    // The same, but Open returns at once: the caller never waits for a slow disk or a large
    // file. onFileOpen tells when it is open; when it cannot be, onLog tells why and
    // LastErrMsg() says the same. Pause, Resume, Seek and Stop act on it meanwhile.
    void OpenInBackground(const std::string& fileName, int screenWidth, int screenHeight,
                          bool paused);
    void Pause();
    void Resume();
    // Ends playback and closes the file: once Stop returns nothing of it is shown, heard or told
    // any more, and no picture is kept. The player's thread lets go of the file as soon as it
    // comes to it; with waitForStop, Stop waits for that.
    void Stop(bool waitForStop);
    // The next picture comes from this position (clamped to the file).
    void Seek(int64_t pts);
    void setMute(bool mute);
    bool mute() const;

    // As the commands given so far leave it.
    bool isOpen() const;
    bool isPaused() const;
    // A copy of the picture shown last of the open file.
    PlayerPicture CurrentFrame() const;
    // The same picture at the video's own size, upright, instead of the screen's: what a
    // snapshot keeps. Nothing when CurrentFrame() has nothing.
    PlayerPicture FullSizeFrame() const;
    std::string LastErrMsg() const;
    // The description of the open file.
    std::string FileInfoText() const;

    // Returns when the player has carried out every command given so far and has nothing to do
    // until the next one: paused with its picture shown, at the end of the file, closed, or
    // refused. A file that plays settles at its end.
    void waitUntilIdle();

  private:
    // The thread's own view of the open file beside the session.
    struct Playback {
        uint64_t epoch = 0;  // the Open it came from
        PlaybackClock clock;
        bool showNext = false;  // show the next picture even while paused
        bool atEnd = false;
        int64_t seekTo = -1;
        int64_t pacedTime = -1;  // sound alone, without a card: reported when the clock is there
        PlaybackClock::Clock::time_point lastPosition{};
    };
    // What the thread does next when no command waits.
    struct Next {
        enum Kind { Again, Idle, Until } kind;
        PlaybackClock::Clock::time_point until{};
    };

    // The caller's side: state changes that hold from now on, then the command.
    void requestOpen(PlayerCommand command);
    // Once no event of a closed file is being told any more, its picture is gone too.
    void forgetClosedPicture();

    // The player's thread.
    void run();
    void carryOut(PlayerCommand& command);
    void open(PlayerCommand& command);
    // Lets go of the open file, its decoders and everything decoded of it.
    void close();
    Next step();
    void seek();
    // Shows the first waiting picture when its time has come; false when it has not.
    bool presentDuePicture();
    // Hands the waiting sound to the card; false when it had no room for all of it.
    bool queueSound();
    // When the card will have room for the sound still waiting.
    PlaybackClock::Clock::time_point soundRoomTime(int64_t now);
    void takeSoundTime();
    void reachEnd();
    int64_t clockNow();
    void reportPosition(int64_t pts, bool force);
    // Tells the receivers, unless a newer Open or a Stop has been given since epoch's Open.
    void tell(uint64_t epoch, const std::function<void(const Events&)>& call);
    // The answer to a command: told whatever file is open.
    void tellState(TPlayState state);
    bool current(uint64_t epoch) const { return epoch_.load() == epoch; }

    std::unique_ptr<AudioOutput> audio_;
    CommandQueue queue_;

    // Shared with the callers, guarded by mutex_; so are the thread's calls to the sound card,
    // which is stopped and started on the caller's thread.
    mutable std::mutex mutex_;
    // Counts the Opens and Stops given; written under mutex_, read anywhere.
    std::atomic<uint64_t> epoch_{0};
    bool open_ = false;
    bool paused_ = true;
    bool muted_ = false;
    bool audioWorks_ = false;
    PlayerPicture picture_;   // shown last
    FramePtr pictureSource_;  // picture_ as decoded, before scaling and turning
    Orientation pictureOrientation_;
    AVRational pictureSampleAspect_{1, 1};
    uint64_t pictureEpoch_ = 0;  // of the file picture_ belongs to
    std::string infoText_;
    std::string lastError_;

    std::mutex eventsMutex_;  // held while a receiver runs
    Events events_;

    // The thread's own.
    std::unique_ptr<PlayerSession> session_;
    Playback playback_;

    std::thread thread_;
};

}  // namespace talwyn::media
