#pragma once

#include "media/AvPtr.h"
#include "media/input/Orientation.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SwrContext;

// One file open in the preview player: its input, its decoders and what was read and decoded of
// it but not shown or heard yet. Only the player's thread uses it, from opening to closing.

namespace talwyn::media {

struct ProbedFile;
struct PlayerPicture;

class PlayerSession {
  public:
    static constexpr int kOutputRate = 44100;
    static constexpr int kOutputChannels = 2;

    // giveUp: a newer command makes the opening (or any blocking read) pointless.
    PlayerSession(int screenWidth, int screenHeight, std::function<bool()> giveUp);
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    // Opens the file and its decoders; probed is what the program knew of it, if anything.
    // False with error when it cannot.
    bool open(const std::string& fileName, std::shared_ptr<const ProbedFile> probed,
              std::string& error);
    int64_t duration() const { return duration_; }
    const std::string& infoText() const { return infoText_; }
    // Of the upright pictures, as decoded.
    int frameWidth() const { return frameWidth_; }
    int frameHeight() const { return frameHeight_; }
    bool hasVideo() const { return videoDecoder_ != nullptr; }
    bool hasSound() const { return audioDecoder_ != nullptr; }
    // Whether the sound is made ready for the card; else only its time is kept.
    void setSoundForCard(bool forCard) { soundForCard_ = forCard; }

    // The next picture and sound come from this position; what was read before is dropped.
    void seek(int64_t pts);
    // Reads one packet: sound is decoded at once, pictures wait compressed. At the end of the
    // file, drains the sound decoder.
    void readPacket();
    bool inputEnded() const { return inputEnded_; }
    // Enough pictures wait to be shown; reading more would only hold memory.
    bool picturesQueued() const;
    // Decodes waiting picture packets until a picture is ready; false when none is. Stops
    // between packets when interrupted says so.
    bool decodeNextPicture(const std::function<bool()>& interrupted);
    bool hasPicture() const { return !pictures_.empty(); }
    int64_t nextPictureTime() const { return pictures_.front().pts; }
    // The next picture, scaled into the screen and turned upright; it leaves the queue.
    PlayerPicture takePicture();
    // The decoded picture the last takePicture came from, as the decoder gave it; once.
    FramePtr takeShownSource() { return std::move(shownSource_); }
    const Orientation& orientation() const { return orientation_; }
    // The shape of the decoded pictures' pixels, as the pane shows them.
    AVRational sampleAspect() const { return sampleAspect_; }
    // Nothing more is to be read, decoded or shown.
    bool endReached() const { return inputEnded_ && pictures_.empty() && videoPackets_.empty(); }

    // Sound made ready for the card and not taken by it yet, as interleaved 16-bit frames.
    const int16_t* waitingSound(size_t& frames) const;
    void soundTaken(size_t frames);
    void dropSound();
    // The time of the latest sound decoded since the last call, or -1.
    int64_t takeSoundTime() { return std::exchange(soundTime_, -1); }

  private:
    struct QueuedPicture {
        FramePtr frame;
        int64_t pts;
    };
    struct SwrDeleter {
        void operator()(SwrContext* context) const;
    };
    static int interruptOpening(void* session);
    // Sends one packet (null: the end of the file) and takes every frame that comes out.
    void decode(AVCodecContext* decoder, const AVPacket* packet);
    void resample(AVFrame* sound);
    // The picture fits the screen and keeps its shape.
    void fitPicture(const AVStream& stream);

    std::function<bool()> giveUp_;
    InputContextPtr input_;
    int video_ = -1, audio_ = -1;
    CodecContextPtr videoDecoder_, audioDecoder_;
    SwsPtr scaler_;
    std::unique_ptr<SwrContext, SwrDeleter> resampler_;
    int screenWidth_, screenHeight_;
    int pictureWidth_ = 0, pictureHeight_ = 0;  // shown, upright
    int frameWidth_ = 0, frameHeight_ = 0;
    AVRational sampleAspect_{1, 1};  // of the decoded pictures
    Orientation orientation_;        // of the decoded pictures
    int64_t duration_ = 0;
    int64_t start_ = 0;  // the input's first time stamp, microseconds
    std::string infoText_;
    bool soundForCard_ = false;

    PacketPtr packet_ = makePacket();
    FramePtr frame_ = makeFrame();
    int64_t discardBefore_ = 0;
    std::deque<PacketPtr> videoPackets_;  // read, not yet decoded
    bool videoDrained_ = false;           // the end was sent to the picture decoder
    std::deque<QueuedPicture> pictures_;  // decoded, waiting for their time
    FramePtr shownSource_;
    std::vector<int16_t> samples_;  // sound for the card, of which samplesTaken_ frames went
    size_t samplesTaken_ = 0;
    int64_t soundTime_ = -1;
    bool inputEnded_ = false;
};

}  // namespace talwyn::media
