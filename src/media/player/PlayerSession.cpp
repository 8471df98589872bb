/*
 * Holds the player thread's hold on one open file: its input, the chosen video and audio streams,
 * their decoders and what has been decoded of them. open() reads the file, takes the stream
 * description from a given probe or makes one, opens the decoders and works out the picture size
 * that fits the screen. readPacket() keeps video packets compressed in videoPackets_ but decodes
 * sound at once into interleaved 16-bit samples; decodeNextPicture() turns queued packets into
 * pictures_ on demand, and takePicture() scales and turns the first one. seek() empties every
 * queue and sets discardBefore_, which decode() checks on each frame.
 */
#include "media/player/PlayerSession.h"

#include "media/AvError.h"
#include "media/Logger.h"
#include "media/input/InputFile.h"
#include "media/input/Probe.h"
#include "media/input/ProbeCache.h"
#include "media/player/Player.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace talwyn::media {
namespace {

// Null when the codec has no decoder or its context cannot be set up or opened. pkt_timebase is
// the stream's, which is the base decode() rescales from.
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

}  // namespace

void PlayerSession::SwrDeleter::operator()(SwrContext* context) const {
    swr_free(&context);
}

// Screen sizes below 2 become 2, so fitPicture always aims at a non-empty area.
PlayerSession::PlayerSession(int screenWidth, int screenHeight, std::function<bool()> giveUp)
    : giveUp_(std::move(giveUp)),
      screenWidth_(std::max(2, screenWidth)),
      screenHeight_(std::max(2, screenHeight)) {}

// Closing a decoder waits for its own threads; this runs on the player's thread, which no caller
// waits for.
PlayerSession::~PlayerSession() = default;

// Called by the input while it blocks; a nonzero answer makes the read give up, and giveUp_
// decides that.
int PlayerSession::interruptOpening(void* session) {
    return static_cast<const PlayerSession*>(session)->giveUp_() ? 1 : 0;
}

bool PlayerSession::open(const std::string& fileName, std::shared_ptr<const ProbedFile> probed,
                         std::string& error) {
    // The input keeps answering to this while it is read, so a stop also ends a slow read.
    const AVIOInterruptCB interrupt{&PlayerSession::interruptOpening, this};
    input_ = openInputFile(fileName, {}, &interrupt, error);
    if (!input_) {
        return false;
    }
    AVFormatContext* raw = input_.get();
    // A file the program has probed already is not described again, unless it changed so much
    // since that its streams are not there any more.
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
    infoText_ = probed->infoText;
    duration_ = info.Duration;
    // Subtracted from every decoded timestamp so positions start at 0; seek() adds it back.
    start_ = raw->start_time != AV_NOPTS_VALUE ? raw->start_time : 0;
    if (info.BestVideo >= 0) {
        video_ = info.BestVideo;
        videoDecoder_ = openDecoder(raw->streams[info.BestVideo]);
    }
    if (info.BestAudio >= 0) {
        audio_ = info.BestAudio;
        audioDecoder_ = openDecoder(raw->streams[info.BestAudio]);
    }
    if (videoDecoder_) {
        fitPicture(*raw->streams[info.BestVideo]);
    }
    return true;
}

// Example: 1920x1080 with square samples into 640x480 gives shape 1.78, height 360 and width 640.
// If turned a quarter, shape 0.5625 and height 1138 is too tall, so height is 480 and width 270.
// Both sides are then rounded down to even numbers.
void PlayerSession::fitPicture(const AVStream& stream) {
    int frameWidth = videoDecoder_->width;
    int frameHeight = videoDecoder_->height;
    const AVRational sar = videoDecoder_->sample_aspect_ratio;
    sampleAspect_ = sar.num > 0 && sar.den > 0 ? sar : AVRational{1, 1};
    double shape = double(frameWidth) * av_q2d(sampleAspect_) / std::max(1, frameHeight);
    orientation_ = orientationOf(stream);
    if (orientation_.swapsSides()) {
        shape = 1.0 / shape;
        std::swap(frameWidth, frameHeight);
    }
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
    int width = screenWidth_;
    int height = int(width / shape + 0.5);
    if (height > screenHeight_) {
        height = screenHeight_;
        width = int(height * shape + 0.5);
    }
    pictureWidth_ = std::max(2, width & ~1);
    pictureHeight_ = std::max(2, height & ~1);
}

// Stream -1 takes pts in AV_TIME_BASE units. The backward seek lands on a key frame at or before
// the target, and discardBefore_ hides the frames in between.
void PlayerSession::seek(int64_t pts) {
    if (const int status = av_seek_frame(input_.get(), -1, pts + start_, AVSEEK_FLAG_BACKWARD);
        status < 0) {
        // The picture goes on from where it was; the slider follows it.
        Logger::log(
            4, "预览无法跳到 " + std::to_string(pts / 1000000) + " 秒: " + avErrorText(status));
    }
    // Flushed so nothing decoded before the jump comes out after it.
    for (AVCodecContext* decoder : {videoDecoder_.get(), audioDecoder_.get()}) {
        if (decoder) {
            avcodec_flush_buffers(decoder);
        }
    }
    discardBefore_ = pts;
    pictures_.clear();
    videoPackets_.clear();
    dropSound();
    // Stays -1 until sound from the new position is decoded.
    soundTime_ = -1;
    inputEnded_ = false;
}

// True when 600 packets wait, or the waiting video spans at least 1.5 s by dts. At 30 frames a
// second that is about 45 packets. With fewer than 2 packets it is always false.
bool PlayerSession::picturesQueued() const {
    // Enough to let the sound run well ahead of the picture; the pictures wait compressed.
    constexpr size_t kMostPackets = 600;
    constexpr int64_t kAhead = 1500000;
    if (videoPackets_.size() < 2) {
        return false;
    }
    const AVRational base = input_->streams[video_]->time_base;
    const int64_t first = videoPackets_.front()->dts;
    const int64_t last = videoPackets_.back()->dts;
    return videoPackets_.size() >= kMostPackets ||
           (first != AV_NOPTS_VALUE && last != AV_NOPTS_VALUE &&
            av_rescale_q(last - first, base, AV_TIME_BASE_Q) >= kAhead);
}

// Feeds queued packets one at a time until a picture comes out. Once the input has ended and the
// queue is empty, it sends one null packet to drain the decoder. interrupted() is checked after
// each step, so a pending command can stop it with no picture.
bool PlayerSession::decodeNextPicture(const std::function<bool()>& interrupted) {
    while (pictures_.empty() && videoDecoder_) {
        if (!videoPackets_.empty()) {
            decode(videoDecoder_.get(), videoPackets_.front().get());
            videoPackets_.pop_front();
        } else if (inputEnded_ && !videoDrained_) {
            decode(videoDecoder_.get(), nullptr);
            videoDrained_ = true;
        } else {
            break;
        }
        if (interrupted()) {
            break;
        }
    }
    return !pictures_.empty();
}

// Video stays compressed so sound can be decoded far ahead of the picture.
void PlayerSession::readPacket() {
    if (av_read_frame(input_.get(), packet_.get()) >= 0) {
        const int index = packet_->stream_index;
        if (index == video_ && videoDecoder_) {
            videoPackets_.emplace_back(av_packet_alloc());
            av_packet_move_ref(videoPackets_.back().get(), packet_.get());
        } else if (index == audio_ && audioDecoder_) {
            decode(audioDecoder_.get(), packet_.get());
        }
        // Releases whatever the packet still holds, so packet_ can be read into again.
        av_packet_unref(packet_.get());
        return;
    }
    // The end of the file: the sound decoder gives what it still holds; the picture decoder
    // does when its packets are through.
    if (audioDecoder_) {
        // The sound decoder is drained at once; videoDrained_ is reset so decodeNextPicture drains
        // the picture decoder when its packets run out.
        decode(audioDecoder_.get(), nullptr);
    }
    inputEnded_ = true;
    videoDrained_ = false;
}

// Failures of avcodec_send_packet are ignored; the loop takes whatever frames the decoder gives.
void PlayerSession::decode(AVCodecContext* decoder, const AVPacket* packet) {
    const bool picture = decoder == videoDecoder_.get();
    const AVStream* stream = input_->streams[picture ? video_ : audio_];
    avcodec_send_packet(decoder, packet);
    AVFrame* frame = frame_.get();
    // Every frame is taken: one left in the decoder would make it refuse the next packet.
    while (avcodec_receive_frame(decoder, frame) >= 0) {
        const int64_t stamp = frame->best_effort_timestamp;
        // A frame without a timestamp gets -1, and is kept like any other frame before the start.
        const int64_t pts = stamp == AV_NOPTS_VALUE
                                ? -1
                                : av_rescale_q(stamp, stream->time_base, AV_TIME_BASE_Q) - start_;
        // Decoding forward from the key frame before a seek point shows nothing before it.
        if (pts < 0 || pts >= discardBefore_) {
            if (picture) {
                // Cloned because frame_ is emptied and reused for the next frame.
                pictures_.push_back({FramePtr(av_frame_clone(frame)), pts});
            } else {
                if (soundForCard_) {
                    resample(frame);
                }
                // The time of the latest sound decoded, whether or not it was resampled for the
                // card.
                soundTime_ = pts;
            }
        }
        av_frame_unref(frame);
    }
}

// Needs a picture in pictures_. The scaler is made from the first picture's size and format and is
// reused for the rest.
PlayerPicture PlayerSession::takePicture() {
    FramePtr picture = std::move(pictures_.front().frame);
    pictures_.pop_front();
    // Scaled as decoded, then turned upright.
    const bool swap = orientation_.swapsSides();
    PlayerPicture shown;
    // Scaled at the size the picture has before turning. With a quarter turn it is scaled to
    // 480x270, then turned upright to 270x480.
    shown.width = swap ? pictureHeight_ : pictureWidth_;
    shown.height = swap ? pictureWidth_ : pictureHeight_;
    if (!scaler_) {
        scaler_.reset(sws_getContext(picture->width, picture->height,
                                     AVPixelFormat(picture->format), shown.width, shown.height,
                                     AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    }
    shown.rgb32.resize(size_t(shown.width) * shown.height * 4);
    uint8_t* planes[4] = {shown.rgb32.data(), nullptr, nullptr, nullptr};
    int strides[4] = {shown.width * 4, 0, 0, 0};
    if (scaler_) {
        sws_scale(scaler_.get(), picture->data, picture->linesize, 0, picture->height, planes,
                  strides);
    }
    shown.rgb32 = uprightPixels(shown.rgb32, shown.width, shown.height, orientation_);
    // The decoded picture is kept as it came, for a copy at full size.
    shownSource_ = std::move(picture);
    return shown;
}

// Converts to interleaved 16-bit samples at kOutputRate with kOutputChannels. If the resampler
// cannot be set up, this frame's sound is dropped, and the next frame tries again.
void PlayerSession::resample(AVFrame* sound) {
    if (!resampler_) {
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
        resampler_.reset(raw);
    }
    const int capacity = swr_get_out_samples(resampler_.get(), sound->nb_samples);
    const size_t held = samples_.size();
    // Grows by the largest count the conversion may give, then is cut back to the count it made.
    samples_.resize(held + size_t(std::max(0, capacity)) * kOutputChannels);
    uint8_t* out = reinterpret_cast<uint8_t*>(samples_.data() + held);
    const int made =
        swr_convert(resampler_.get(), &out, capacity,
                    const_cast<const uint8_t**>(sound->extended_data), sound->nb_samples);
    samples_.resize(held + size_t(std::max(0, made)) * kOutputChannels);
}

// Returns the frames not yet taken, starting at the first of them, with the channels interleaved.
const int16_t* PlayerSession::waitingSound(size_t& frames) const {
    frames = samples_.size() / kOutputChannels - samplesTaken_;
    return samples_.data() + samplesTaken_ * kOutputChannels;
}

// Once every frame is taken the buffer is emptied, so samples_ does not keep growing while sound
// plays.
void PlayerSession::soundTaken(size_t frames) {
    samplesTaken_ += frames;
    if (samplesTaken_ * kOutputChannels >= samples_.size()) {
        dropSound();
    }
}

void PlayerSession::dropSound() {
    samples_.clear();
    samplesTaken_ = 0;
}

}  // namespace talwyn::media
