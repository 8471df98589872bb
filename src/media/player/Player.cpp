/*
 * Runs the preview player. Caller-side methods change the shared state under mutex_ and queue
 * PlayerCommands. One thread, started in the constructor, takes those commands in order, owns the
 * PlayerSession and Playback, and between waits steps through reading, presenting pictures and
 * feeding the sound card. Each open or stop moves epoch_ on, and the thread checks current(epoch)
 * before it touches shared state, the card or the listeners, so work for a superseded file is
 * dropped. Listener calls run under eventsMutex_, and the last shown picture is kept for
 * CurrentFrame and FullSizeFrame.
 */
#include "media/player/Player.h"

#include "media/input/ProbeCache.h"
#include "media/player/PlayerSession.h"

#include <algorithm>

extern "C" {
#include <libswscale/swscale.h>
}

namespace talwyn::media {

using Clock = PlaybackClock::Clock;

namespace {

// Logged, and kept as the last error, when a file has sound but the card could not be started.
const char* const kNoSoundDevice = "没有可用的声音设备，预览只显示画面";

PlayerCommand openCommand(const std::string& fileName, int screenWidth, int screenHeight,
                          bool paused) {
    PlayerCommand command(PlayerCommand::Kind::Open);
    command.fileName = fileName;
    command.screenWidth = screenWidth;
    command.screenHeight = screenHeight;
    command.paused = paused;
    return command;
}

}  // namespace

Player::Player(std::unique_ptr<AudioOutput> audio) : audio_(std::move(audio)) {
    thread_ = std::thread([this] { run(); });
}

Player::~Player() {
    // Listeners are cleared first, so nothing is told during teardown. Stop(false) does not wait;
    // Quit comes after it in the queue, so run closes the session and returns before join.
    setEvents({});
    Stop(false);
    queue_.push(PlayerCommand(PlayerCommand::Kind::Quit));
    thread_.join();
}

void Player::setEvents(Events events) {
    std::lock_guard lock(eventsMutex_);
    events_ = std::move(events);
}

// ---- The caller's side: each call changes what holds from now on and queues the command.

bool Player::Open(const std::string& fileName, int screenWidth, int screenHeight, bool paused) {
    PlayerCommand command = openCommand(fileName, screenWidth, screenHeight, paused);
    // Open blocks until the thread's open() sets the promise. On failure the card that requestOpen
    // started is stopped again.
    command.done = std::make_shared<std::promise<bool>>();
    std::future<bool> opened = command.done->get_future();
    requestOpen(std::move(command));
    if (opened.get()) {
        return true;
    }
    if (audio_) {
        audio_->stop();
    }
    return false;
}

void Player::OpenInBackground(const std::string& fileName, int screenWidth, int screenHeight,
                              bool paused) {
    requestOpen(openCommand(fileName, screenWidth, screenHeight, paused));
}

void Player::requestOpen(PlayerCommand command) {
    // A file whose probe found no sound does without the card; one not probed yet may have some.
    command.probed = ProbeCache::shared().find(command.fileName);
    // The card is used unless the probe found no audio stream (BestAudio < 0); a file not probed
    // yet is assumed to have sound.
    const bool sound = audio_ && (!command.probed || command.probed->info.BestAudio >= 0);
    {
        std::lock_guard lock(mutex_);
        // An open file is stopped first, with closesFile set so psStop is told. The Stop and the
        // Open are pushed under one lock, so they keep this order.
        if (open_) {
            PlayerCommand stop(PlayerCommand::Kind::Stop);
            stop.closesFile = true;
            queue_.push(std::move(stop));
        }
        // The command carries the new epoch, so the thread can tell this file's events from those
        // of a later one.
        command.epoch = ++epoch_;
        open_ = true;
        paused_ = command.paused;
        infoText_.clear();
        if (audio_) {
            // The card is restarted for each file at the session's output format. audioWorks_ is
            // false when no sound is expected or start fails; the mute setting is applied again.
            audio_->stop();
            audioWorks_ =
                sound && audio_->start(PlayerSession::kOutputRate, PlayerSession::kOutputChannels);
            audio_->setMuted(muted_);
        }
        queue_.push(std::move(command));
    }
    // Called after mutex_ is released, because forgetClosedPicture takes eventsMutex_ before
    // mutex_.
    forgetClosedPicture();
}

void Player::forgetClosedPicture() {
    // A receiver still being told of the closed file's picture finds it in CurrentFrame().
    std::lock_guard told(eventsMutex_);
    // Since eventsMutex_ is taken first, the picture is not cleared while a listener is inside a
    // callback. Only a picture from an older epoch is dropped.
    std::lock_guard lock(mutex_);
    if (pictureEpoch_ != epoch_) {
        picture_ = {};
        pictureSource_.reset();
    }
}

void Player::Pause() {
    std::lock_guard lock(mutex_);
    // Nothing is queued when the player is closed or already paused. The card pauses at once on
    // the caller's thread; the clock pauses when the thread carries out the command.
    if (!open_ || paused_) {
        return;
    }
    paused_ = true;
    if (audioWorks_) {
        audio_->setPaused(true);
    }
    queue_.push(PlayerCommand(PlayerCommand::Kind::Pause));
}

void Player::Resume() {
    std::lock_guard lock(mutex_);
    if (!open_ || !paused_) {
        return;
    }
    paused_ = false;
    if (audioWorks_) {
        audio_->setPaused(false);
    }
    queue_.push(PlayerCommand(PlayerCommand::Kind::Resume));
}

void Player::Stop(bool waitForStop) {
    PlayerCommand command(PlayerCommand::Kind::Stop);
    std::future<bool> stopped;
    if (waitForStop) {
        command.done = std::make_shared<std::promise<bool>>();
        stopped = command.done->get_future();
    }
    {
        std::lock_guard lock(mutex_);
        // From here on the thread shows, plays and tells nothing of the file it has open.
        ++epoch_;
        // closesFile records whether a file was open, so psStop is told only then; the exchange
        // also marks the player closed.
        command.closesFile = std::exchange(open_, false);
        paused_ = true;
        infoText_.clear();
        queue_.push(std::move(command));
    }
    forgetClosedPicture();
    if (audio_) {
        audio_->stop();
    }
    // The future is set in carryOut after the session has been closed.
    if (waitForStop) {
        stopped.wait();
    }
}

void Player::Seek(int64_t pts) {
    std::lock_guard lock(mutex_);
    if (!open_) {
        return;
    }
    PlayerCommand command(PlayerCommand::Kind::Seek);
    // A negative time becomes 0; the thread also clamps it to the file's duration.
    command.pts = std::max<int64_t>(0, pts);
    queue_.push(std::move(command));
}

void Player::setMute(bool mute) {
    std::lock_guard lock(mutex_);
    muted_ = mute;
    if (audio_) {
        audio_->setMuted(mute);
    }
}

bool Player::mute() const {
    std::lock_guard lock(mutex_);
    return muted_;
}

bool Player::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

bool Player::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

PlayerPicture Player::CurrentFrame() const {
    std::lock_guard lock(mutex_);
    return picture_;
}

PlayerPicture Player::FullSizeFrame() const {
    FramePtr source;
    Orientation orientation;
    AVRational sampleAspect{1, 1};
    {
        std::lock_guard lock(mutex_);
        if (!pictureSource_ || picture_.width <= 0) {
            return {};
        }
        // A new reference to the same pixels: converting them holds no lock.
        source.reset(av_frame_clone(pictureSource_.get()));
        orientation = pictureOrientation_;
        sampleAspect = pictureSampleAspect_;
    }
    if (!source) {
        return {};
    }
    // The picture as the pane shows it: pixels that are not square are made so by widening the
    // picture (or heightening it, for narrow ones), so that every coded line and column stays.
    PlayerPicture full;
    full.width = source->width;
    full.height = source->height;
    // A sample aspect above 1 widens the picture, e.g. 720x576 at 16:15 gives 768 wide. Below 1 it
    // heightens it, e.g. 720x480 at 8:9 gives 540 high. Either side is capped at 16384.
    const int cmp = av_cmp_q(sampleAspect, AVRational{1, 1});
    if (cmp > 0) {
        full.width = int(std::min<int64_t>(
            16384, av_rescale(source->width, sampleAspect.num, sampleAspect.den)));
    } else if (cmp < 0) {
        full.height = int(std::min<int64_t>(
            16384, av_rescale(source->height, sampleAspect.den, sampleAspect.num)));
    }
    const SwsPtr scaler(sws_getContext(source->width, source->height, AVPixelFormat(source->format),
                                       full.width, full.height, AV_PIX_FMT_RGB32, SWS_BILINEAR,
                                       nullptr, nullptr, nullptr));
    if (!scaler) {
        return {};
    }
    // Packed RGB32, 4 bytes a pixel with a stride of width × 4, then turned upright by the saved
    // orientation.
    full.rgb32.resize(size_t(full.width) * full.height * 4);
    uint8_t* planes[4] = {full.rgb32.data(), nullptr, nullptr, nullptr};
    int strides[4] = {full.width * 4, 0, 0, 0};
    sws_scale(scaler.get(), source->data, source->linesize, 0, source->height, planes, strides);
    full.rgb32 = uprightPixels(full.rgb32, full.width, full.height, orientation);
    return full;
}

std::string Player::LastErrMsg() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::string Player::FileInfoText() const {
    std::lock_guard lock(mutex_);
    return infoText_;
}

void Player::waitUntilIdle() {
    queue_.waitUntilIdle();
}

// The call runs under eventsMutex_ and only for the current epoch, so setEvents cannot swap the
// listeners during a call.
void Player::tell(uint64_t epoch, const std::function<void(const Events&)>& call) {
    std::lock_guard lock(eventsMutex_);
    if (current(epoch)) {
        call(events_);
    }
}

// No epoch check: this is used only while carrying out commands, which come in the order they were
// given.
void Player::tellState(TPlayState state) {
    std::lock_guard lock(eventsMutex_);
    if (events_.onState) {
        events_.onState(state);
    }
}

// ---- The player's thread: commands first, in order, then one step of playing, then a wait
// for the next command or the next moment of the presentation clock.

void Player::run() {
    for (;;) {
        // All queued commands are carried out before a step of playing. Quit closes the session
        // and returns, leaving anything queued after it.
        while (std::optional<PlayerCommand> command = queue_.take()) {
            if (command->kind == PlayerCommand::Kind::Quit) {
                close();
                return;
            }
            carryOut(*command);
        }
        // Idle waits for a command, Until waits for a command or a time, and Again loops at once.
        const Next next = session_ ? step() : Next{Next::Idle, {}};
        if (next.kind == Next::Idle) {
            queue_.waitForCommand();
        } else if (next.kind == Next::Until) {
            queue_.waitForCommandUntil(next.until);
        }
    }
}

void Player::carryOut(PlayerCommand& command) {
    switch (command.kind) {
        case PlayerCommand::Kind::Open:
            close();
            open(command);
            break;
        case PlayerCommand::Kind::Stop:
            close();
            if (command.closesFile) {
                tellState(TPlayState::psStop);
            }
            break;
        case PlayerCommand::Kind::Pause:
            if (session_) {
                // The clock changes only with a session, but the state is told either way.
                playback_.clock.pause();
            }
            tellState(TPlayState::psPause);
            break;
        case PlayerCommand::Kind::Resume:
            if (session_) {
                playback_.clock.resume();
            }
            tellState(TPlayState::psResume);
            break;
        case PlayerCommand::Kind::Seek:
            // Seeks given one after another make one: the last.
            if (session_) {
                // The target is stored and step performs it, clamped to [0, duration]; a negative
                // duration gives 0.
                playback_.seekTo =
                    std::clamp<int64_t>(command.pts, 0, std::max<int64_t>(0, session_->duration()));
            }
            break;
        case PlayerCommand::Kind::Quit:
            break;
    }
    // An Open's promise is set inside open(), with whether the file opened.
    if (command.done && command.kind != PlayerCommand::Kind::Open) {
        command.done->set_value(true);
    }
}

void Player::open(PlayerCommand& command) {
    const uint64_t epoch = command.epoch;
    // The session is given a check that turns true once a newer open or stop has moved the epoch
    // on.
    auto session = std::make_unique<PlayerSession>(command.screenWidth, command.screenHeight,
                                                   [this, epoch] { return !current(epoch); });
    std::string error;
    if (!session->open(command.fileName, std::move(command.probed), error)) {
        {
            std::lock_guard lock(mutex_);
            // open_ and lastError_ are changed only if no newer open or stop has come since.
            if (current(epoch)) {
                open_ = false;
                lastError_ = error;
            }
        }
        tell(epoch, [&](const Events& events) {
            if (events.onLog) {
                events.onLog(error);
            }
        });
        if (command.done) {
            command.done->set_value(false);
        }
        return;
    }
    bool byCard = false;
    bool noSound = false;
    {
        std::lock_guard lock(mutex_);
        if (current(epoch)) {
            infoText_ = session->infoText();
            // byCard: the card started and the file has sound. noSound: there is a card and the
            // file has sound, but the card failed.
            byCard = audioWorks_ && session->hasSound();
            noSound = audio_ && session->hasSound() && !byCard;
            if (noSound) {
                lastError_ = kNoSoundDevice;
            }
        }
    }
    session->setSoundForCard(byCard);
    playback_ = Playback();
    playback_.epoch = epoch;
    playback_.clock = PlaybackClock(byCard);
    // With video, the first picture shown sets the clock.
    playback_.showNext = session->hasVideo();
    // The clock starts now, whatever time the opening took.
    playback_.clock.set(0);
    if (!command.paused) {
        playback_.clock.resume();
    }
    // session_ is set before the listeners are told, because onFileOpen reads the duration and the
    // frame size from it.
    session_ = std::move(session);
    tell(epoch, [&](const Events& events) {
        if (events.onLog && noSound) {
            events.onLog(kNoSoundDevice);
        }
        if (events.onFileOpen) {
            events.onFileOpen(session_->duration(), session_->frameWidth(),
                              session_->frameHeight());
        }
        if (events.onState && !command.paused) {
            events.onState(TPlayState::psPlay);
        }
    });
    if (command.done) {
        command.done->set_value(true);
    }
}

void Player::close() {
    session_.reset();
    playback_ = Playback();
}

Player::Next Player::step() {
    PlayerSession& s = *session_;
    Playback& p = playback_;
    // A pending seek comes before anything else; Again lets commands be checked before the next
    // step.
    if (p.seekTo >= 0) {
        seek();
        return {Next::Again, {}};
    }
    const bool playing = p.clock.running();
    // Nothing to do at the end, or while paused with no first picture still to show.
    if (p.atEnd || (!playing && !p.showNext)) {
        return {Next::Idle, {}};
    }
    // pacedTime is 0 or more only for sound without a card (see takeSoundTime). The step waits
    // until the clock reaches it, then reports the position.
    if (p.pacedTime >= 0) {
        // Sound alone and no card: the clock paces the reading, and the slider with it.
        const int64_t now = clockNow();
        if (now < p.pacedTime) {
            return {Next::Until, PlaybackClock::when(p.pacedTime, now)};
        }
        reportPosition(std::exchange(p.pacedTime, -1), false);
    }
    // Decoding may stop early when a command arrives. Once a picture is shown, the step starts
    // over.
    if (s.decodeNextPicture([this] { return queue_.pending(); }) && presentDuePicture()) {
        return {Next::Again, {}};
    }
    if (queue_.pending()) {
        return {Next::Again, {}};
    }
    // false means the card left sound untaken. While playing, the thread waits until there is room
    // for it or the next picture is due, whichever comes first.
    const bool soundWaits = !queueSound();
    if (soundWaits && playing) {
        // The card is full; it takes more as it plays.
        const int64_t now = clockNow();
        Clock::time_point until = soundRoomTime(now);
        if (s.hasPicture()) {
            until = std::min(until, PlaybackClock::when(s.nextPictureTime(), now));
        }
        return {Next::Until, until};
    }
    // One packet is read at a time, and only while no decoded pictures wait to be shown.
    if (!s.inputEnded() && !s.picturesQueued()) {
        s.readPacket();
        takeSoundTime();
        return {Next::Again, {}};
    }
    if (s.endReached()) {
        reachEnd();
        return {Next::Again, {}};
    }
    if (playing && s.hasPicture()) {
        // The next picture's time has not come.
        return {Next::Until, PlaybackClock::when(s.nextPictureTime(), clockNow())};
    }
    // Paused with a picture waiting, or nothing left to do.
    return {Next::Idle, {}};
}

void Player::seek() {
    Playback& p = playback_;
    const int64_t pts = std::exchange(p.seekTo, -1);
    // The card is cleared so its played count starts again from the new base. Sound alone reports
    // the position at once, since no picture will.
    p.clock.set(pts);
    p.showNext = session_->hasVideo();
    p.atEnd = false;
    p.pacedTime = -1;
    if (p.clock.byCard()) {
        std::lock_guard lock(mutex_);
        if (current(p.epoch)) {
            // The card is touched only for the current epoch, under mutex_, since the caller's
            // side may already have restarted it for a newer file.
            audio_->clear();
        }
    }
    session_->seek(pts);
    if (!session_->hasVideo()) {
        reportPosition(pts, true);
    }
}

bool Player::presentDuePicture() {
    PlayerSession& s = *session_;
    Playback& p = playback_;
    if (!s.hasPicture()) {
        return false;
    }
    const int64_t pts = s.nextPictureTime();
    // The first picture after opening or a seek is shown at once, even while paused. Later ones
    // wait until the clock runs and reaches their time.
    const bool first = p.showNext;
    if (first) {
        // The first picture after opening or a seek sets the clock.
        p.clock.set(std::max<int64_t>(0, pts));
        p.showNext = false;
    } else if (!p.clock.running() || clockNow() < pts) {
        return false;
    }
    PlayerPicture shown = s.takePicture();
    {
        std::lock_guard lock(mutex_);
        if (!current(p.epoch)) {
            // The file has been superseded: the picture is taken and dropped, and true keeps the
            // loop going.
            return true;
        }
        picture_ = std::move(shown);
        pictureSource_ = s.takeShownSource();
        pictureOrientation_ = s.orientation();
        pictureSampleAspect_ = s.sampleAspect();
        pictureEpoch_ = p.epoch;
    }
    tell(p.epoch, [](const Events& events) {
        if (events.onPicture) {
            events.onPicture();
        }
    });
    // The position is told at once for the first picture; otherwise it is throttled.
    reportPosition(std::max<int64_t>(0, pts), first);
    return true;
}

bool Player::queueSound() {
    size_t frames = 0;
    const int16_t* samples = session_->waitingSound(frames);
    if (frames == 0) {
        return true;
    }
    std::lock_guard lock(mutex_);
    if (!current(playback_.epoch)) {
        session_->dropSound();  // closed: nothing more is heard
        return true;
    }
    // write may take fewer frames when the buffer is full. The session is told how many went and
    // asked again what is left; true only when all of it went.
    session_->soundTaken(audio_->write(samples, frames));
    session_->waitingSound(frames);
    return frames == 0;
}

Clock::time_point Player::soundRoomTime(int64_t now) {
    // The card has room for the rest once it has played as much.
    size_t frames = 0;
    session_->waitingSound(frames);
    // E.g. 4800 frames waiting at 48000 a second give room 100,000 µs from now.
    return PlaybackClock::when(now + int64_t(frames) * 1000000 / PlayerSession::kOutputRate, now);
}

void Player::takeSoundTime() {
    const int64_t pts = session_->takeSoundTime();
    // A negative time means there is none; with video, the pictures report the position. With a
    // card the position is told at once; otherwise step waits for the clock to reach pacedTime.
    if (pts < 0 || session_->hasVideo()) {
        return;
    }
    if (playback_.clock.byCard()) {
        reportPosition(pts, false);
    } else {
        playback_.pacedTime = pts;
    }
}

void Player::reachEnd() {
    Playback& p = playback_;
    p.atEnd = true;
    p.showNext = false;
    // When the end comes while paused, only the flags change and nothing is told.
    if (!p.clock.running()) {
        return;
    }
    const int64_t duration = session_->duration();
    p.clock.set(duration);
    p.clock.pause();
    {
        std::lock_guard lock(mutex_);
        if (current(p.epoch)) {
            // paused_ is set so that isPaused reports it and a later Resume is not ignored.
            paused_ = true;
        }
    }
    reportPosition(duration, true);
    tell(p.epoch, [](const Events& events) {
        if (events.onState) {
            events.onState(TPlayState::psEnd);
        }
    });
}

int64_t Player::clockNow() {
    int64_t played = 0;
    if (playback_.clock.byCard()) {
        // The card's count is read only for the current epoch; otherwise 0 is used.
        std::lock_guard lock(mutex_);
        if (current(playback_.epoch)) {
            played = audio_->playedMicroseconds();
        }
    }
    return playback_.clock.now(played);
}

void Player::reportPosition(int64_t pts, bool force) {
    const Clock::time_point now = Clock::now();
    // Unless forced, the position is told at most once every 200 ms.
    if (!force && now - playback_.lastPosition < std::chrono::milliseconds(200)) {
        return;
    }
    playback_.lastPosition = now;
    tell(playback_.epoch, [pts](const Events& events) {
        if (events.onPosition) {
            events.onPosition(pts);
        }
    });
}

}  // namespace talwyn::media
