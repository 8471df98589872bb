#include "media/player/Player.h"

#include "media/AvError.h"
#include "media/AvPtr.h"
#include "media/Logger.h"
#include "media/input/InputFile.h"
#include "media/input/Orientation.h"
#include "media/input/Probe.h"
#include "media/input/ProbeCache.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <utility>

namespace talwyn::media {

using Clock = std::chrono::steady_clock;

namespace {

struct SwrDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

CodecContextPtr openDecoder(const AVStream* stream) {
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        return nullptr;
    }
    CodecContextPtr context(avcodec_alloc_context3(decoder));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) {
        return nullptr;
    }
    context->pkt_timebase = stream->time_base;
    context->thread_count = 2;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) {
        return nullptr;
    }
    return context;
}

constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;

}  // namespace

struct QueuedPicture {
    FramePtr frame;
    int64_t pts;
};

// Everything that belongs to one open file.
struct Player::Session {
    InputContextPtr input;
    int video = -1, audio = -1;
    CodecContextPtr videoDecoder, audioDecoder;
    SwsPtr scaler;
    SwrPtr resampler;
    int screenWidth = 0, screenHeight = 0;
    int pictureWidth = 0, pictureHeight = 0;  // shown, upright
    Orientation orientation;                  // of the decoded pictures
    int64_t duration = 0;
    std::shared_ptr<const ProbedFile> probed;  // what the program knew of the file, if anything
    bool opened = false;  // duration and infoText are known; guarded by the player's mutex
    int64_t start = 0;    // the input's first time stamp, microseconds
    std::string infoText;
    // The clock, guarded by the player's mutex: media time at wallBase, running or not.
    int64_t mediaBase = 0;
    Clock::time_point wallBase = Clock::now();
    bool running = false;
    bool audioClock = false;  // the sound card keeps time
    int64_t discardBefore = 0;
    bool showNext = true;  // show the next picture even while paused
    bool atEnd = false;
    // The playing thread's own.
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    std::deque<PacketPtr> videoPackets;  // read, not yet decoded
    bool videoDrained = false;           // the end was sent to the picture decoder
    std::deque<QueuedPicture> pictures;  // decoded, waiting for their time
    std::vector<int16_t> samples;        // sound for the card, of which samplesQueued frames went
    size_t samplesQueued = 0;
    bool inputEnded = false;
    // Closed: the thread ends as soon as it looks, and shows, plays and tells nothing meanwhile.
    std::atomic<bool> quit{false};
    std::atomic<bool> finished{false};

    // The playing thread lets go of the file and its decoders itself as it ends: closing a
    // decoder waits for its own threads, which is no wait for whoever closed the file.
    void release() {
        videoDecoder.reset();
        audioDecoder.reset();
        scaler.reset();
        resampler.reset();
        videoPackets.clear();
        pictures.clear();
        input.reset();
        finished = true;
    }
    Clock::time_point lastPosition = Clock::now() - std::chrono::seconds(1);
};

Player::Player(std::unique_ptr<AudioOutput> audio) : audio_(std::move(audio)) {}

Player::~Player() {
    setEvents({});
    Stop(true);
    reapRetired(true);
}

void Player::reapRetired(bool waitAll) {
    for (auto it = retired_.begin(); it != retired_.end();) {
        if (waitAll || it->second->finished) {
            it->first.join();
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

void Player::setEvents(Events events) {
    std::lock_guard lock(eventsMutex_);
    events_ = std::move(events);
}

void Player::emitState(TPlayState state, const Session* from) {
    std::lock_guard lock(eventsMutex_);
    if (events_.onState && !(from && from->quit)) {
        events_.onState(state);
    }
}

std::shared_ptr<Player::Session> Player::begin(const std::string& fileName, int screenWidth,
                                               int screenHeight, bool paused) {
    Stop(false);
    auto session = std::make_shared<Session>();
    session->screenWidth = std::max(2, screenWidth);
    session->screenHeight = std::max(2, screenHeight);
    // The sound card is started here, on the caller's thread, where it is to live. A file whose
    // probe found no sound does without; one not probed yet may have some.
    session->probed = ProbeCache::shared().find(fileName);
    const bool sound = audio_ && (!session->probed || session->probed->info.BestAudio >= 0);
    std::lock_guard lock(mutex_);
    audioWorks_ = sound && audio_->start(kOutputRate, kOutputChannels);
    if (audio_) {
        audio_->setMuted(muted_);
    }
    paused_ = paused;
    seekTo_ = -1;
    picture_ = {};
    session->running = !paused;
    session_ = session;
    return session;
}

int Player::interruptOpening(void* session) {
    return static_cast<const Session*>(session)->quit ? 1 : 0;
}

bool Player::prepare(Session& s, const std::string& fileName, Opened& opened, std::string& error) {
    const AVIOInterruptCB interrupt{&Player::interruptOpening, &s};
    s.input = openInputFile(fileName, {}, &interrupt, error);
    if (!s.input) {
        return false;
    }
    AVFormatContext* raw = s.input.get();
    // A file the program has probed already is not described again, unless it changed so much
    // since that its streams are not there any more.
    std::shared_ptr<const ProbedFile> probed = std::move(s.probed);
    if (probed &&
        std::max(probed->info.BestVideo, probed->info.BestAudio) >= int(raw->nb_streams)) {
        probed.reset();
    }
    if (!probed) {
        Probe probe;
        if (!probe.Describe(raw, fileName)) {
            error = probe.LastErrMsg();
            return false;
        }
        probed = std::make_shared<const ProbedFile>(
            ProbedFile{probe.FileStreamInfo(), probe.FileInfoText(), probe.FileSize()});
    }
    const TFileStreamInfo& info = probed->info;
    opened.infoText = probed->infoText;
    opened.duration = info.Duration;
    s.start = raw->start_time != AV_NOPTS_VALUE ? raw->start_time : 0;
    if (info.BestVideo >= 0) {
        s.video = info.BestVideo;
        s.videoDecoder = openDecoder(raw->streams[info.BestVideo]);
    }
    if (info.BestAudio >= 0) {
        s.audio = info.BestAudio;
        s.audioDecoder = openDecoder(raw->streams[info.BestAudio]);
    }
    if (s.videoDecoder) {
        int frameWidth = s.videoDecoder->width;
        int frameHeight = s.videoDecoder->height;
        AVRational sar = s.videoDecoder->sample_aspect_ratio;
        double shape = double(frameWidth) * (sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0) /
                       std::max(1, frameHeight);
        s.orientation = orientationOf(*raw->streams[info.BestVideo]);
        if (s.orientation.swapsSides()) {
            shape = 1.0 / shape;
            std::swap(frameWidth, frameHeight);
        }
        opened.frameWidth = frameWidth;
        opened.frameHeight = frameHeight;
        // The picture fits the screen and keeps its shape.
        int width = s.screenWidth;
        int height = int(width / shape + 0.5);
        if (height > s.screenHeight) {
            height = s.screenHeight;
            width = int(height * shape + 0.5);
        }
        s.pictureWidth = std::max(2, width & ~1);
        s.pictureHeight = std::max(2, height & ~1);
    }
    return true;
}

bool Player::publish(Session& s, const Opened& opened, bool& playing) {
    bool noSound = false;
    {
        std::lock_guard lock(mutex_);
        if (s.quit) {
            return false;
        }
        s.infoText = opened.infoText;
        s.duration = opened.duration;
        s.opened = true;
        s.audioClock = audioWorks_ && s.audioDecoder;
        noSound = audio_ && s.audioDecoder && !s.audioClock;
        if (noSound) {
            lastError_ = "没有可用的声音设备，预览只显示画面";
        }
        if (seekTo_ >= 0) {
            seekTo_ = std::clamp<int64_t>(seekTo_, 0, std::max<int64_t>(0, s.duration));
        }
        // The clock starts now, whatever time the opening took.
        s.mediaBase = 0;
        s.wallBase = Clock::now();
        playing = !paused_;
    }
    std::lock_guard lock(eventsMutex_);
    if (s.quit) {
        return false;
    }
    if (events_.onLog && noSound) {
        events_.onLog("没有可用的声音设备，预览只显示画面");
    }
    if (events_.onFileOpen) {
        events_.onFileOpen(opened.duration, opened.frameWidth, opened.frameHeight);
    }
    return true;
}

void Player::refuse(const std::shared_ptr<Session>& session, const std::string& error) {
    std::lock_guard lock(mutex_);
    if (session_ == session) {
        session_.reset();
        lastError_ = error;
    }
}

bool Player::Open(const std::string& fileName, int screenWidth, int screenHeight, bool paused) {
    std::shared_ptr<Session> session = begin(fileName, screenWidth, screenHeight, paused);
    Opened opened;
    std::string error;
    if (!prepare(*session, fileName, opened, error)) {
        refuse(session, error);
        if (audio_) {
            audio_->stop();
        }
        return false;
    }
    bool playing = false;
    publish(*session, opened, playing);
    threadSession_ = session;
    thread_ = std::thread([this, session] {
        run(session);
        session->release();
    });
    if (playing) {
        emitState(TPlayState::psPlay);
    }
    return true;
}

void Player::OpenInBackground(const std::string& fileName, int screenWidth, int screenHeight,
                              bool paused) {
    std::shared_ptr<Session> session = begin(fileName, screenWidth, screenHeight, paused);
    threadSession_ = session;
    thread_ = std::thread([this, session, fileName] {
        Opened opened;
        std::string error;
        bool playing = false;
        if (!prepare(*session, fileName, opened, error)) {
            refuse(session, error);
            std::lock_guard lock(eventsMutex_);
            if (events_.onLog && !session->quit) {
                events_.onLog(error);
            }
        } else if (publish(*session, opened, playing)) {
            if (playing) {
                emitState(TPlayState::psPlay, session.get());
            }
            run(session);
        }
        session->release();
    });
}

void Player::Pause() {
    {
        std::lock_guard lock(mutex_);
        if (!session_ || paused_) {
            return;
        }
        Session& s = *session_;
        if (!s.audioClock) {
            s.mediaBase +=
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - s.wallBase)
                    .count();
        }
        s.running = false;
        paused_ = true;
        if (audioWorks_) {
            audio_->setPaused(true);
        }
    }
    changed_.notify_all();
    emitState(TPlayState::psPause);
}

void Player::Resume() {
    {
        std::lock_guard lock(mutex_);
        if (!session_ || !paused_) {
            return;
        }
        Session& s = *session_;
        s.wallBase = Clock::now();
        s.running = true;
        paused_ = false;
        if (audioWorks_) {
            audio_->setPaused(false);
        }
    }
    changed_.notify_all();
    emitState(TPlayState::psResume);
}

void Player::Stop(bool waitForStop) {
    std::shared_ptr<Session> closed;
    {
        std::lock_guard lock(mutex_);
        closed = std::move(session_);
        if (threadSession_) {
            // Under the lock: the thread's next sound or picture sees it. A file that could not
            // be opened is no longer the player's, but its thread may still be ending.
            threadSession_->quit = true;
        }
        picture_ = {};
        paused_ = true;
    }
    changed_.notify_all();
    {
        std::lock_guard lock(eventsMutex_);  // an event of the closed file being told has ended
    }
    if (thread_.joinable()) {
        retired_.emplace_back(std::move(thread_), std::move(threadSession_));
    }
    reapRetired(waitForStop);
    if (audio_) {
        audio_->stop();
    }
    if (closed) {
        emitState(TPlayState::psStop);
    }
}

void Player::Seek(int64_t pts) {
    {
        std::lock_guard lock(mutex_);
        if (!session_) {
            return;
        }
        // While the file is being opened its length is not known yet; the opening clamps it.
        seekTo_ = session_->opened
                      ? std::clamp<int64_t>(pts, 0, std::max<int64_t>(0, session_->duration))
                      : std::max<int64_t>(0, pts);
    }
    changed_.notify_all();
}

void Player::setMute(bool mute) {
    std::lock_guard lock(mutex_);
    muted_ = mute;
    if (audio_) {
        audio_->setMuted(mute);
    }
}

bool Player::isOpen() const {
    std::lock_guard lock(mutex_);
    return session_ != nullptr;
}

bool Player::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

PlayerPicture Player::CurrentFrame() const {
    std::lock_guard lock(mutex_);
    return picture_;
}

std::string Player::LastErrMsg() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::string Player::FileInfoText() const {
    std::lock_guard lock(mutex_);
    return session_ ? session_->infoText : std::string();
}

// The playing thread. Sound is decoded ahead of the pictures and queued for the sound card, so
// the card never runs dry; decoded pictures wait in a short queue until the clock reaches them.
void Player::run(std::shared_ptr<Session> session) {
    Session& s = *session;
    int64_t seek = -1;
    while (awaitWork(s, seek)) {
        if (seek >= 0) {
            seekInput(s, seek);
        }
        if (decodeNextPicture(s) && presentDuePicture(s)) {
            continue;
        }
        if (!queueSound(s)) {
            rest();  // the card is full; it takes more as it plays
            continue;
        }
        if (!s.inputEnded && !picturesQueued(s)) {
            readPacket(s);
            continue;
        }
        if (s.inputEnded && s.pictures.empty() && s.videoPackets.empty()) {
            reachEnd(s);
            continue;
        }
        rest();  // the next picture's time has not come
    }
}

bool Player::awaitWork(Session& s, int64_t& seek) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (s.quit) {
            return false;
        }
        if (seekTo_ >= 0) {
            seek = std::exchange(seekTo_, -1);
            s.mediaBase = seek;
            s.wallBase = Clock::now();
            s.discardBefore = seek;
            s.showNext = true;
            s.atEnd = false;
            if (s.audioClock) {
                audio_->clear();
            }
            return true;
        }
        if (!s.atEnd && (!paused_ || s.showNext)) {
            seek = -1;
            return true;
        }
        changed_.wait(lock);
    }
}

void Player::seekInput(Session& s, int64_t pts) {
    if (const int status = av_seek_frame(s.input.get(), -1, pts + s.start, AVSEEK_FLAG_BACKWARD);
        status < 0) {
        // The picture goes on from where it was; the slider follows it.
        Logger::log(
            4, "预览无法跳到 " + std::to_string(pts / 1000000) + " 秒: " + avErrorText(status));
    }
    for (AVCodecContext* decoder : {s.videoDecoder.get(), s.audioDecoder.get()}) {
        if (decoder) {
            avcodec_flush_buffers(decoder);
        }
    }
    s.pictures.clear();
    s.videoPackets.clear();
    s.samples.clear();
    s.samplesQueued = 0;
    s.inputEnded = false;
    if (!s.videoDecoder) {
        reportPosition(s, pts, true);
    }
}

bool Player::picturesQueued(const Session& s) const {
    // Enough to let the sound run well ahead of the picture; the pictures wait compressed.
    constexpr size_t kMostPackets = 600;
    constexpr int64_t kAhead = 1500000;
    if (s.videoPackets.size() < 2) {
        return false;
    }
    const AVRational base = s.input->streams[s.video]->time_base;
    const int64_t first = s.videoPackets.front()->dts;
    const int64_t last = s.videoPackets.back()->dts;
    return s.videoPackets.size() >= kMostPackets ||
           (first != AV_NOPTS_VALUE && last != AV_NOPTS_VALUE &&
            av_rescale_q(last - first, base, AV_TIME_BASE_Q) >= kAhead);
}

bool Player::decodeNextPicture(Session& s) {
    while (s.pictures.empty() && s.videoDecoder) {
        if (!s.videoPackets.empty()) {
            decode(s, s.videoDecoder.get(), s.videoPackets.front().get());
            s.videoPackets.pop_front();
        } else if (s.inputEnded && !s.videoDrained) {
            decode(s, s.videoDecoder.get(), nullptr);
            s.videoDrained = true;
        } else {
            break;
        }
        if (interrupted(s)) {
            break;
        }
    }
    return !s.pictures.empty();
}

void Player::readPacket(Session& s) {
    if (av_read_frame(s.input.get(), s.packet.get()) >= 0) {
        const int index = s.packet->stream_index;
        if (index == s.video && s.videoDecoder) {
            s.videoPackets.emplace_back(av_packet_alloc());
            av_packet_move_ref(s.videoPackets.back().get(), s.packet.get());
        } else if (index == s.audio && s.audioDecoder) {
            decode(s, s.audioDecoder.get(), s.packet.get());
        }
        av_packet_unref(s.packet.get());
        return;
    }
    // The end of the file: the sound decoder gives what it still holds; the picture decoder
    // does when its packets are through.
    if (s.audioDecoder) {
        decode(s, s.audioDecoder.get(), nullptr);
    }
    s.inputEnded = true;
    s.videoDrained = false;
}

void Player::decode(Session& s, AVCodecContext* decoder, const AVPacket* packet) {
    const bool picture = decoder == s.videoDecoder.get();
    const AVStream* stream = s.input->streams[picture ? s.video : s.audio];
    avcodec_send_packet(decoder, packet);
    AVFrame* frame = s.frame.get();
    while (avcodec_receive_frame(decoder, frame) >= 0) {
        const int64_t stamp = frame->best_effort_timestamp;
        const int64_t pts = stamp == AV_NOPTS_VALUE
                                ? -1
                                : av_rescale_q(stamp, stream->time_base, AV_TIME_BASE_Q) - s.start;
        // Decoding forward from the key frame before a seek point shows nothing before it.
        if (pts < 0 || pts >= s.discardBefore) {
            if (picture) {
                s.pictures.push_back({FramePtr(av_frame_clone(frame)), pts});
            } else {
                takeSound(s, frame, pts);
            }
        }
        av_frame_unref(frame);
        if (interrupted(s)) {
            break;
        }
    }
}

bool Player::presentDuePicture(Session& s) {
    if (s.pictures.empty()) {
        return false;
    }
    const QueuedPicture& next = s.pictures.front();
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = std::exchange(s.showNext, false);
        if (first) {
            // The first picture after opening or a seek sets the clock.
            s.mediaBase = std::max<int64_t>(0, next.pts);
            s.wallBase = Clock::now();
        } else if (paused_ || clockNow(s) < next.pts) {
            return false;
        }
    }
    if (next.frame) {
        showPicture(s, next.frame.get());
    }
    reportPosition(s, std::max<int64_t>(0, next.pts), first);
    s.pictures.pop_front();
    return true;
}

void Player::takeSound(Session& s, AVFrame* frame, int64_t pts) {
    if (!s.audioClock) {
        if (!s.videoDecoder && waitUntil(s, pts)) {
            // Sound alone and no device: the system clock paces the slider.
            reportPosition(s, pts, false);
        }
        return;
    }
    resample(s, frame);
    if (!s.videoDecoder) {
        reportPosition(s, pts, false);
    }
}

void Player::reachEnd(Session& s) {
    bool reachedEnd = false;
    {
        std::lock_guard lock(mutex_);
        if (seekTo_ >= 0 || s.quit) {
            return;
        }
        s.atEnd = true;
        s.showNext = false;
        reachedEnd = !paused_;
        if (reachedEnd) {
            s.mediaBase = s.duration;
            s.running = false;
            paused_ = true;
        }
    }
    if (reachedEnd) {
        reportPosition(s, s.duration, true);
        emitState(TPlayState::psEnd, &s);
    }
}

void Player::rest() {
    std::unique_lock lock(mutex_);
    if (seekTo_ < 0) {
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
}

int64_t Player::clockNow(const Session& s) const {
    if (s.audioClock) {
        return s.mediaBase + audio_->playedMicroseconds();
    }
    if (!s.running) {
        return s.mediaBase;
    }
    return s.mediaBase +
           std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - s.wallBase).count();
}

bool Player::interrupted(const Session& s) const {
    std::lock_guard lock(mutex_);
    return s.quit || seekTo_ >= 0;
}

bool Player::waitUntil(const Session& s, int64_t pts) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (s.quit || seekTo_ >= 0) {
            return false;
        }
        if (!paused_ && clockNow(s) >= pts) {
            return true;
        }
        changed_.wait_for(lock, std::chrono::milliseconds(paused_ ? 100 : 5));
    }
}

void Player::reportPosition(Session& s, int64_t pts, bool force) {
    if (!force && Clock::now() - s.lastPosition < std::chrono::milliseconds(200)) {
        return;
    }
    s.lastPosition = Clock::now();
    std::lock_guard lock(eventsMutex_);
    if (events_.onPosition && !s.quit) {
        events_.onPosition(pts);
    }
}

void Player::showPicture(Session& s, const AVFrame* picture) {
    // Scaled as decoded, then turned upright.
    const bool swap = s.orientation.swapsSides();
    PlayerPicture shown;
    shown.width = swap ? s.pictureHeight : s.pictureWidth;
    shown.height = swap ? s.pictureWidth : s.pictureHeight;
    if (!s.scaler) {
        s.scaler.reset(sws_getContext(picture->width, picture->height,
                                      AVPixelFormat(picture->format), shown.width, shown.height,
                                      AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    }
    shown.rgb32.resize(size_t(shown.width) * shown.height * 4);
    uint8_t* planes[4] = {shown.rgb32.data(), nullptr, nullptr, nullptr};
    int strides[4] = {shown.width * 4, 0, 0, 0};
    if (s.scaler) {
        sws_scale(s.scaler.get(), picture->data, picture->linesize, 0, picture->height, planes,
                  strides);
    }
    shown.rgb32 = uprightPixels(shown.rgb32, shown.width, shown.height, s.orientation);
    {
        std::lock_guard lock(mutex_);
        if (s.quit) {
            return;
        }
        picture_ = std::move(shown);
    }
    std::lock_guard lock(eventsMutex_);
    if (events_.onPicture && !s.quit) {
        events_.onPicture();
    }
}

void Player::resample(Session& s, AVFrame* sound) {
    if (!s.resampler) {
        AVChannelLayout out;
        av_channel_layout_default(&out, kOutputChannels);
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, kOutputRate, &sound->ch_layout,
                                AVSampleFormat(sound->format), sound->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(raw) < 0) {
            swr_free(&raw);
            return;
        }
        s.resampler.reset(raw);
    }
    const int capacity = swr_get_out_samples(s.resampler.get(), sound->nb_samples);
    const size_t held = s.samples.size();
    s.samples.resize(held + size_t(std::max(0, capacity)) * kOutputChannels);
    uint8_t* out = reinterpret_cast<uint8_t*>(s.samples.data() + held);
    const int made =
        swr_convert(s.resampler.get(), &out, capacity,
                    const_cast<const uint8_t**>(sound->extended_data), sound->nb_samples);
    s.samples.resize(held + size_t(std::max(0, made)) * kOutputChannels);
}

bool Player::queueSound(Session& s) {
    if (s.samples.empty()) {
        return true;
    }
    const size_t frames = s.samples.size() / kOutputChannels;
    std::lock_guard lock(mutex_);
    if (s.quit) {
        return true;  // closed: nothing more is heard
    }
    s.samplesQueued += audio_->write(s.samples.data() + s.samplesQueued * kOutputChannels,
                                     frames - s.samplesQueued);
    if (s.samplesQueued < frames) {
        return false;
    }
    s.samples.clear();
    s.samplesQueued = 0;
    return true;
}

}  // namespace talwyn::media
