#pragma once

#include "media/player/AudioOutput.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// The preview player: opens a file paused at its start, plays, pauses, seeks and mutes, and
// keeps the picture it shows last. Decoding and timing run on a thread of its own; the events come
// on that thread through plain callbacks.

namespace talwyn::media {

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

    // audio may be null: the sound is then dropped and the system clock keeps time.
    explicit Player(std::unique_ptr<AudioOutput> audio = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Replaces the receivers; returns when no old one is running.
    void setEvents(Events events);

    // Opens the file, shows its first picture scaled into screenWidth x screenHeight (keeping
    // its shape) and waits there when paused. False with LastErrMsg() when it cannot.
    bool Open(const std::string& fileName, int screenWidth, int screenHeight, bool paused);
    // The same, but the file is opened on the playing thread and Open returns at once: the
    // caller never waits for a slow disk or a large file. onFileOpen tells when it is open;
    // when it cannot be, onLog tells why and LastErrMsg() says the same. Pause, Resume, Seek and
    // Stop act on it meanwhile.
    void OpenInBackground(const std::string& fileName, int screenWidth, int screenHeight,
                          bool paused);
    void Pause();
    void Resume();
    // Ends playback and closes the file: nothing of it is shown, heard or told any more. The
    // thread that played it winds down on its own; with waitForStop, Stop waits for it.
    void Stop(bool waitForStop);
    // The next picture comes from this position (clamped to the file).
    void Seek(int64_t pts);
    void setMute(bool mute);
    bool mute() const { return muted_; }

    bool isOpen() const;
    bool isPaused() const;
    // A copy of the picture shown last.
    PlayerPicture CurrentFrame() const;
    std::string LastErrMsg() const;
    // The description of the open file.
    std::string FileInfoText() const;

  private:
    struct Session;
    struct Opened {
        int64_t duration = 0;
        int frameWidth = 0, frameHeight = 0;
        std::string infoText;
    };
    // Closes what is open and makes the new file's session the player's, starting the sound
    // card on the caller's thread.
    std::shared_ptr<Session> begin(const std::string& fileName, int screenWidth, int screenHeight,
                                   bool paused);
    // Opens the file and its decoders into the session; no state of the player is touched.
    bool prepare(Session& s, const std::string& fileName, Opened& opened, std::string& error);
    // Makes the opened file known and tells it; false when it was closed meanwhile. playing:
    // whether it is to play now.
    bool publish(Session& s, const Opened& opened, bool& playing);
    // The file could not be opened: the session is dropped, if it is still the player's.
    void refuse(const std::shared_ptr<Session>& session, const std::string& error);
    static int interruptOpening(void* session);
    // from: the session whose thread tells it; nothing is told for a closed one.
    void emitState(TPlayState state, const Session* from = nullptr);

    // The playing thread and its steps.
    void run(std::shared_ptr<Session> session);
    // Waits until there is something to do: false when the player is to quit; seek is the
    // position asked for, or -1.
    bool awaitWork(Session& s, int64_t& seek);
    void seekInput(Session& s, int64_t pts);
    // Enough pictures wait to be shown; reading more would only hold memory.
    bool picturesQueued(const Session& s) const;
    // Decodes waiting picture packets until a picture is ready; false when none is.
    bool decodeNextPicture(Session& s);
    // Reads one packet: sound is decoded at once, pictures wait compressed. At the end of the
    // file, drains the sound decoder.
    void readPacket(Session& s);
    // Sends one packet (null: the end of the file) and takes every frame that comes out.
    void decode(Session& s, AVCodecContext* decoder, const AVPacket* packet);
    // Shows the first waiting picture when its time has come; false when it has not.
    bool presentDuePicture(Session& s);
    void takeSound(Session& s, AVFrame* frame, int64_t pts);
    void resample(Session& s, AVFrame* sound);
    // Hands the waiting sound to the card; false when it had no room for all of it.
    bool queueSound(Session& s);
    void reachEnd(Session& s);
    // Waits a moment, or less when a seek or quit comes.
    void rest();
    // Media time now, by the sound card or the system clock; with the mutex held.
    int64_t clockNow(const Session& s) const;
    // A seek or quit is waiting.
    bool interrupted(const Session& s) const;
    // Joins the threads of closed files that have ended (all of them with waitAll).
    void reapRetired(bool waitAll);
    // Waits until the clock reaches pts; false when a seek or quit broke the wait.
    bool waitUntil(const Session& s, int64_t pts);
    void reportPosition(Session& s, int64_t pts, bool force);
    void showPicture(Session& s, const AVFrame* picture);

    std::unique_ptr<AudioOutput> audio_;
    bool audioWorks_ = false;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<Session> session_;
    std::thread thread_;
    std::shared_ptr<Session> threadSession_;  // the one thread_ plays, open or not
    // Threads of closed files, still winding down; each holds its session.
    std::vector<std::pair<std::thread, std::shared_ptr<Session>>> retired_;
    bool paused_ = true;
    int64_t seekTo_ = -1;
    bool muted_ = false;
    PlayerPicture picture_;
    std::string lastError_;

    std::mutex eventsMutex_;
    Events events_;
};

}  // namespace talwyn::media
