#include "media/pipeline/SegmentedAudio.h"

#include "media/pipeline/AudioChain.h"

#include "media/AvError.h"
#include "media/Logger.h"
#include "media/TaskControl.h"
#include "media/input/InputFile.h"
#include "media/pipeline/Encoder.h"
#include "media/pipeline/FlacFrames.h"
#include "media/pipeline/SegmentPipeline.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/md5.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <numeric>

namespace talwyn::media {
namespace {

using Part = SegmentPipeline::Segment;

// Decoders whose output, some packets after any starting point, is the same sample for sample
// as when decoding from the start.
bool decoderJoins(AVCodecID id) {
    return Encoder::isPcm(id) || id == AV_CODEC_ID_FLAC || id == AV_CODEC_ID_MP3 ||
           id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_VORBIS;
}

// Encoders whose frames stand on their own once the encoder has run in on the audio before.
bool encoderJoins(AVCodecID id) {
    return Encoder::isPcm(id) || id == AV_CODEC_ID_FLAC || id == AV_CODEC_ID_MP3 ||
           id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_AC3 || id == AV_CODEC_ID_AAC ||
           id == AV_CODEC_ID_WMAV2 || id == AV_CODEC_ID_WMAV1;
}

int64_t roundUp(int64_t value, int64_t unit) {
    return (value + unit - 1) / unit * unit;
}

constexpr int64_t kSegmentBytes = 4 << 20;  // of output per segment, held until its turn
// How often the parts' progress wakes the task's worker to report it, in nanoseconds.
constexpr int64_t kProgressNotice = 250'000'000;

}  // namespace

SegmentedAudio::~SegmentedAudio() = default;

std::shared_ptr<SegmentedAudio> SegmentedAudio::plan(
    const TInputOptions& input, AVFormatContext& in, int streamIndex, const AudioPlan& audio,
    const AVCodecContext& encoder, AVFormatContext& out, AVStream& stream, TaskControl& control,
    Settings settings, std::string& why) {
    if (settings.workers < 2) {
        return nullptr;
    }
    const AVStream* source = in.streams[streamIndex];
    const AVCodecID decoderId = source->codecpar->codec_id;
    const AVCodecID encoderId = encoder.codec_id;
    if (!decoderJoins(decoderId) || !encoderJoins(encoderId)) {
        why = std::string("不分段: ") + avcodec_get_name(decoderId) + " → " +
              avcodec_get_name(encoderId);
        return nullptr;
    }
    std::shared_ptr<SegmentedAudio> job(new SegmentedAudio);
    job->input_ = input;
    job->origin_ = originOf(in);
    job->streamIndex_ = streamIndex;
    job->audio_ = audio;
    job->out_ = &out;
    job->stream_ = &stream;
    job->control_ = &control;
    job->settings_ = settings;
    job->startTime_ = in.start_time != AV_NOPTS_VALUE ? in.start_time : 0;
    job->inputRate_ = source->codecpar->sample_rate;
    job->timeBase_ = source->time_base;
    job->startPts_ = av_rescale_q(job->startTime_, AV_TIME_BASE_Q, job->timeBase_);
    job->parameters_.reset(avcodec_parameters_alloc());
    if (!job->parameters_ ||
        avcodec_parameters_copy(job->parameters_.get(), source->codecpar) < 0) {
        return nullptr;
    }
    job->flac_ = encoderId == AV_CODEC_ID_FLAC;
    const bool lossless = job->flac_ || Encoder::isPcm(encoderId);
    job->frameSize_ =
        (encoder.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? 0 : encoder.frame_size;
    job->delay_ = lossless ? 0 : encoder.initial_padding;
    if (job->inputRate_ <= 0 || (!lossless && job->frameSize_ <= 0)) {
        why = "不分段: 采样率或帧长未知";
        return nullptr;
    }
    if (job->flac_ && !job->startChecksum(encoder, why)) {
        return nullptr;
    }
    const bool planned = Encoder::isPcm(decoderId) ? job->layOutByHeader(*source, why)
                                                   : job->layOutByTimeline(in, why);
    return planned ? job : nullptr;
}

bool SegmentedAudio::startChecksum(const AVCodecContext& encoder, std::string& why) {
    const bool sixteen = encoder.sample_fmt == AV_SAMPLE_FMT_S16;
    const bool twentyFour =
        encoder.sample_fmt == AV_SAMPLE_FMT_S32 && encoder.bits_per_raw_sample == 24;
    if ((!sixteen && !twentyFour) || encoder.extradata_size < 34) {
        why = "不分段: FLAC 样本格式";
        return false;
    }
    encoderInfo_.assign(encoder.extradata, encoder.extradata + 34);
    md5_.reset(av_md5_alloc());
    if (!md5_) {
        return false;
    }
    av_md5_init(md5_.get());
    return true;
}

// PCM seeks to the sample: the header's length lays out every segment at once.
bool SegmentedAudio::layOutByHeader(const AVStream& source, std::string& why) {
    if (source.duration <= 0 || source.duration == AV_NOPTS_VALUE) {
        why = "不分段: 长度未知";
        return false;
    }
    firstPosition_ = 0;
    int64_t end = 0;
    if (__builtin_add_overflow(source.start_time != AV_NOPTS_VALUE ? source.start_time : startPts_,
                               source.duration, &end)) {
        why = "不分段: 文件声明的长度不可信";
        return false;
    }
    const int64_t inputSamples = samplesTo(end);
    std::lock_guard lock(mutex_);
    if (!chooseLayout(inputSamples, why) || !layOut(inputSamples, why)) {
        return false;
    }
    tellLayout();
    return true;
}

bool SegmentedAudio::layOutByTimeline(AVFormatContext& in, std::string& why) {
    const AVCodecID decoderId = parameters_->codec_id;
    // Read through a context of its own: the task's stays where it is, should the conversion
    // not be split after all.
    std::string error;
    scanInput_ = openInputFile(input_.FileName, input_.FileFormat, &in.interrupt_callback, error);
    AVFormatContext* scan = scanInput_.get();
    if (!scan || streamIndex_ >= int(scan->nb_streams) ||
        scan->streams[streamIndex_]->codecpar->codec_id != decoderId) {
        why = "不分段: 无法读取输入文件";
        return false;
    }
    byTimeline_ = true;
    // The first packets tell where the sound begins.
    if (!scanTimeline(*scan, 2, why)) {
        return false;
    }
    if (timeline_.size() < 2) {
        why = "不分段: 太短";
        return false;
    }
    if (decoderId == AV_CODEC_ID_VORBIS) {
        // A Vorbis decoder's first packet only primes it: the sound begins with the second.
        firstPosition_ = samplesTo(timeline_.at(1).pts);
    }
    // The segments are cut by the length the input tells; the first converts while a worker
    // reads the timeline on, and the others are laid out by the length it finds.
    const int64_t told = in.duration != AV_NOPTS_VALUE && in.duration > 0
                             ? av_rescale(in.duration, inputRate_, AV_TIME_BASE)
                             : 0;
    if (told <= 0) {
        if (!scanTimeline(*scan, SIZE_MAX, why)) {
            return false;
        }
        scanInput_.reset();
    }
    std::lock_guard lock(mutex_);
    if (!chooseLayout(told > 0 ? told : scannedSamples(), why)) {
        return false;
    }
    if (told > 0) {
        segments_.push_back({boundsOf(0, INT64_MAX), Segment::State::Waiting, {}});
        scan_ = Scan::Waiting;
        toldCount_ = told * audio_.sampleRate / inputRate_ / layout_.length;
    } else if (!layOut(scannedSamples(), why)) {
        return false;
    } else {
        tellLayout();
    }
    return true;
}

int64_t SegmentedAudio::samplesTo(int64_t pts) const {
    int64_t since = 0;
    if (__builtin_sub_overflow(pts, startPts_, &since)) {
        since = pts > 0 ? INT64_MAX : INT64_MIN;  // a damaged time stamp: far out either way
    }
    return av_rescale_q(since, timeBase_, {1, inputRate_});
}

int64_t SegmentedAudio::scannedSamples() const {
    const TimelinePacket& last = timeline_.back();
    return samplesTo(last.pts + last.duration) - firstPosition_;
}

void SegmentedAudio::tellLayout() const {
    Logger::log(5,
                settings_.logPrefix + "分成 " + std::to_string(segments_.size()) + " 段同时转换");
}

void SegmentedAudio::finishScan() {
    std::string why;
    bool scanned = false;
    try {
        scanned = scanTimeline(*scanInput_, SIZE_MAX, why);
    } catch (const std::bad_alloc&) {
        why = "内存不足";
    }
    scanInput_.reset();
    {
        std::lock_guard lock(mutex_);
        --running_;
        scan_ = Scan::Done;
        if (scanned && layOut(scannedSamples(), why)) {
            tellLayout();
        } else if (outcome_ == Outcome::Done) {
            // The first segment may be converted already: the task starts over whole.
            outcome_ = control_->stopRequested() ? Outcome::Stopped : Outcome::Broken;
            error_ = why;
            abort_ = true;
        }
    }
    announce();
}

bool SegmentedAudio::scanTimeline(AVFormatContext& in, size_t until, std::string& why) {
    for (unsigned i = 0; i < in.nb_streams; ++i) {
        in.streams[i]->discard = int(i) == streamIndex_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    PacketPtr packet = makePacket();
    // Segments read the timeline as it grows: it is added to in batches, under the lock.
    std::vector<TimelinePacket> batch;
    const auto publish = [&] {
        {
            std::lock_guard lock(mutex_);
            for (const TimelinePacket& entry : batch) {
                timeline_.append(entry);
            }
            batch.clear();
        }
        announce();
    };
    bool ended = false;
    while (timeline_.size() + batch.size() < until) {
        if (control_->stopRequested() || abort_) {
            why = "已停止";
            return false;
        }
        const int status = av_read_frame(&in, packet.get());
        if (status == AVERROR_EOF) {
            ended = true;
            break;
        }
        if (status < 0) {
            why = "不分段: " + avErrorText(status);
            return false;
        }
        if (packet->stream_index == streamIndex_) {
            const TimelinePacket* last = !batch.empty()       ? &batch.back()
                                         : !timeline_.empty() ? &timeline_.back()
                                                              : nullptr;
            const bool samePlace = last && packet->pos == last->pos;
            const TimelinePacket entry{packet->pos, samePlace ? last->order + 1 : 0, packet->pts,
                                       packet->duration};
            const bool follows =
                !last || (entry.pts == last->pts + last->duration && entry.pos >= last->pos);
            if (entry.pos < 0 || entry.pts == AV_NOPTS_VALUE || entry.duration <= 0 || !follows) {
                av_packet_unref(packet.get());
                why = "不分段: 输入的时间戳不连续";
                return false;
            }
            if (!last) {
                size_t size = 0;
                const uint8_t* skip =
                    av_packet_get_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
                const int64_t skipped =
                    skip && size >= 4
                        ? int64_t(skip[0] | skip[1] << 8 | skip[2] << 16 | uint32_t(skip[3]) << 24)
                        : 0;
                firstPosition_ = samplesTo(entry.pts) + skipped;
            }
            batch.push_back(entry);
            size_t size = 0;
            const uint8_t* skip =
                av_packet_get_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
            lastSkip_.assign(skip, skip ? skip + size : skip);
            if (batch.size() >= 256) {
                publish();
            }
        }
        av_packet_unref(packet.get());
    }
    publish();
    if (timeline_.size() < 2 && ended) {
        why = "不分段: 太短";
        return false;
    }
    return true;
}

bool SegmentedAudio::chooseLayout(int64_t inputSamples, std::string& why) {
    // A damaged container can state any length; beyond this many samples (over a year at 44.1
    // kHz) it is not believed, and the sums below could not hold it.
    constexpr int64_t kMostSamples = int64_t(1) << 40;
    if (inputSamples <= 0 || inputSamples > kMostSamples) {
        why = "不分段: 文件声明的长度不可信";
        return false;
    }
    Layout& l = layout_;
    const int64_t inRate = inputRate_, outRate = audio_.sampleRate;
    const int64_t common = std::gcd(inRate, outRate);
    l.inUnit = inRate / common;
    l.outUnit = outRate / common;
    const int64_t frame = std::max(1, frameSize_);
    const int64_t unit = std::lcm(l.outUnit, frame);
    const int64_t outputSamples = inputSamples * outRate / inRate;
    const bool lossless = delay_ == 0 && (flac_ || frameSize_ == 0 || frame == 1);
    const int bytesPerSample = std::max(1, av_get_bytes_per_sample(audio_.sampleFormat));
    const double bytesPerSecond = audio_.bitRate > 0
                                      ? audio_.bitRate / 8.0
                                      : double(outRate) * audio_.channels * bytesPerSample;
    double seconds = settings_.segmentSeconds;
    if (seconds <= 0) {
        seconds = std::clamp(kSegmentBytes / bytesPerSecond, 10.0, 600.0);
        seconds = std::max(10.0, std::min(seconds, double(outputSamples) / double(outRate) /
                                                       (2.0 * settings_.workers)));
    }
    l.length = std::max(unit, int64_t(seconds * double(outRate)) / unit * unit);
    // The encoder's run-in before a segment and the audio it looks ahead at after one.
    l.runIn = lossless ? 0 : roundUp(delay_ + 4 * frame, frame);
    l.tail = lossless ? 0 : roundUp(delay_ + 2 * frame, frame);
    // Where the parts are long enough, the resampler's margin is a whole number of encoder
    // frames too, so that the frames it gives fall on the encoder's grid and go to the encoder
    // as they are; else they are cut to the grid.
    // The margin covers the resampler's whole filter, so a part's first kept sample has the
    // same history as in one conversion.
    const int64_t guard = 256 + resamplerSpan(int(inRate), int(outRate));
    const int64_t onGrid = roundUp(l.runIn + guard, unit);
    l.marginOut = 2 * onGrid <= l.length ? onGrid : roundUp(l.runIn + guard, l.outUnit);
    l.margin = l.marginOut / l.outUnit * l.inUnit;
    l.preroll = inRate * 3 / 10 + 8192;
    if (outputSamples / l.length < 2 || l.marginOut + l.runIn >= l.length) {
        why = "不分段: 太短";
        return false;
    }
    return true;
}

SegmentedAudio::Bounds SegmentedAudio::boundsOf(int64_t k, int64_t count) const {
    const Layout& l = layout_;
    const bool last = k == count - 1;
    const int64_t from = k * l.length, to = (k + 1) * l.length;
    const int64_t fromIn = from / l.outUnit * l.inUnit;
    Bounds b;
    b.inputFirst = k == 0 ? firstPosition_ : firstPosition_ + fromIn - l.margin;
    b.outputBase = k == 0 ? 0 : from - l.marginOut;
    b.outputFirst = k == 0 ? 0 : from - l.runIn;
    b.outputEnd = last ? Part::kOpen : to + l.tail;
    b.keepFrom = k == 0 ? INT64_MIN : from - delay_;
    b.keepTo = last ? INT64_MAX : to - delay_;
    b.seekTo = k == 0 ? INT64_MIN : b.inputFirst - l.preroll;
    return b;
}

bool SegmentedAudio::layOut(int64_t inputSamples, std::string& why) {
    const int64_t count = inputSamples * audio_.sampleRate / inputRate_ / layout_.length;
    // The segments made while the timeline was read are none of them the last.
    if (count < 2 || count <= int64_t(segments_.size())) {
        why = "输入文件比预计的短";
        return false;
    }
    // A first segment already made stays as it is: it ends where the second begins.
    for (int64_t k = int64_t(segments_.size()); k < count; ++k) {
        segments_.push_back({boundsOf(k, count), Segment::State::Waiting, {}});
    }
    return true;
}

int SegmentedAudio::openSegment() const {
    if (abort_ || outcome_ != Outcome::Done) {
        return -1;
    }
    // Segments converted ahead wait in memory for their turn; so many and no more.
    const size_t ahead = nextWrite_ + size_t(settings_.workers) + 1;
    for (size_t i = nextWrite_; i < segments_.size(); ++i) {
        if (segments_[i].state == Segment::State::Waiting) {
            return i < ahead ? int(i) : -1;
        }
    }
    if (scan_ == Scan::Waiting) {
        return kScan;
    }
    // While the timeline is read, a segment is made once it has passed the segment's end with
    // room to spare; the last two wait for its end, which tells how many there are.
    const int64_t next = int64_t(segments_.size());
    if (scan_ == Scan::Running && segments_.size() < ahead && next + 2 < toldCount_) {
        const int64_t needed = boundsOf(next + 1, INT64_MAX).inputFirst + 2 * layout_.margin +
                               layout_.preroll + inputRate_;
        if (scannedSamples() + firstPosition_ >= needed) {
            return int(next);
        }
    }
    return -1;
}

bool SegmentedAudio::hasOpenSegment() const {
    std::lock_guard lock(mutex_);
    return openSegment() != -1;
}

int SegmentedAudio::take() {
    const int index = openSegment();
    if (index == kScan) {
        scan_ = Scan::Running;
        ++running_;
    } else if (index >= 0) {
        if (size_t(index) == segments_.size()) {
            segments_.push_back({boundsOf(index, INT64_MAX), Segment::State::Waiting, {}});
        }
        segments_[size_t(index)].state = Segment::State::Running;
        ++running_;
    }
    return index;
}

void SegmentedAudio::announce() {
    changed_.notify_all();
    tellListener();
}

void SegmentedAudio::noticeProgress() {
    const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    int64_t last = lastNotice_.load();
    if (now - last >= kProgressNotice && lastNotice_.compare_exchange_strong(last, now)) {
        changed_.notify_all();
    }
}

void SegmentedAudio::helpOnce() {
    const int index = [this] {
        std::lock_guard lock(mutex_);
        return take();
    }();
    if (index == kScan) {
        finishScan();
    } else if (index >= 0) {
        convert(index);
    }
}

bool SegmentedAudio::seekTo(AVFormatContext& in, int64_t position, int64_t& firstPos) {
    const int64_t time = av_rescale_q(position, {1, inputRate_}, timeBase_) + startPts_;
    firstPos = -1;
    if (!byTimeline_) {
        return av_seek_frame(&in, streamIndex_, time, AVSEEK_FLAG_BACKWARD) >= 0;
    }
    std::unique_lock lock(mutex_);
    const size_t at = timeline_.firstAfterTime(time);
    // A few packets more, for decoders that carry data over from packet to packet.
    const TimelinePacket from = timeline_.at(at - std::min<size_t>(at, 4));
    lock.unlock();
    firstPos = from.pos;
    if (in.iformat->flags & AVFMT_NO_BYTE_SEEK) {
        return av_seek_frame(&in, streamIndex_, from.pts, AVSEEK_FLAG_BACKWARD) >= 0;
    }
    return av_seek_frame(&in, -1, from.pos, AVSEEK_FLAG_BYTE) >= 0;
}

// The packet as the timeline knows it: its time and, for the last, what is cut from its end.
// After a jump the demuxer can only guess the time, and guess wrong.
bool SegmentedAudio::placePacket(AVPacket& packet, int order) const {
    std::lock_guard lock(mutex_);
    const size_t index = timeline_.firstFrom(packet.pos) + size_t(order);
    if (index >= timeline_.size()) {
        return false;
    }
    const TimelinePacket at = timeline_.at(index);
    if (at.pos != packet.pos || at.order != order) {
        return false;
    }
    packet.pts = packet.dts = at.pts;
    packet.duration = at.duration;
    const bool last = scan_ == Scan::Done && index + 1 == timeline_.size();
    size_t size = 0;
    uint8_t* skip = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!skip && last && !lastSkip_.empty()) {
        skip = av_packet_new_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, lastSkip_.size());
        size = skip ? lastSkip_.size() : 0;
    }
    if (skip) {
        std::memset(skip, 0, size);
        if (last && size == lastSkip_.size()) {
            std::memcpy(skip, lastSkip_.data(), size);
        }
    }
    return true;
}

InputContextPtr SegmentedAudio::openSegmentInput(std::string& error) const {
    const AVIOInterruptCB interrupt{&TaskControl::interruptCallback, control_};
    InputContextPtr in = reopenInputFile(input_.FileName, origin_, &interrupt, error);
    if (!in) {
        return nullptr;
    }
    // The stream is described as the task's own context found it, without looking again.
    if (streamIndex_ >= int(in->nb_streams) ||
        in->streams[streamIndex_]->codecpar->codec_id != parameters_->codec_id ||
        avcodec_parameters_copy(in->streams[streamIndex_]->codecpar, parameters_.get()) < 0) {
        error = "无法读取输入文件 " + input_.FileName;
        return nullptr;
    }
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        in->streams[i]->discard = int(i) == streamIndex_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    return in;
}

bool SegmentedAudio::keep(AVPacket& packet, const Bounds& b, Converted& result,
                          std::string& error) {
    const AVRational outputBase{1, audio_.sampleRate};
    const int64_t time = av_rescale_q(packet.pts, stream_->time_base, outputBase);
    if (time < b.keepFrom || time >= b.keepTo || (flac_ && packet.size == 0)) {
        return true;  // the run-in, what the next segment writes, or the encoder's summary
    }
    samplesDone_ += av_rescale_q(packet.duration, stream_->time_base, outputBase);
    noticeProgress();
    PacketPtr kept = makePacket();
    if (!kept) {
        error = "内存不足";
        return false;
    }
    if (flac_) {
        // The frame takes its number in the whole stream.
        const std::vector<uint8_t> frame =
            renumberedFlacFrame(packet.data, packet.size, uint64_t(time / frameSize_));
        if (frame.empty() || av_new_packet(kept.get(), int(frame.size())) < 0) {
            error = frame.empty() ? "FLAC 帧无法合并" : "内存不足";
            return false;
        }
        std::memcpy(kept->data, frame.data(), frame.size());
        av_packet_copy_props(kept.get(), &packet);
    } else {
        av_packet_move_ref(kept.get(), &packet);
    }
    result.packets.push_back(std::move(kept));
    return true;
}

void SegmentedAudio::keepChecksummed(SegmentPipeline& pipeline, const Bounds& b,
                                     Converted& result) const {
    const bool sixteen = audio_.sampleFormat == AV_SAMPLE_FMT_S16;
    if (b.outputEnd != Part::kOpen) {
        result.samples.reserve(size_t(b.outputEnd - b.outputFirst) * size_t(audio_.channels) *
                               (sixteen ? 2 : 3));
    }
    pipeline.setFrameObserver([&result, sixteen](const AVFrame& frame) {
        // What the FLAC checksum covers: the samples, little-endian, in whole bytes.
        const size_t count = size_t(frame.nb_samples) * size_t(frame.ch_layout.nb_channels);
        if (sixteen) {
            result.samples.insert(result.samples.end(), frame.data[0], frame.data[0] + count * 2);
            return;
        }
        const auto* samples = reinterpret_cast<const int32_t*>(frame.data[0]);
        for (size_t i = 0; i < count; ++i) {
            const int32_t value = samples[i] >> 8;
            result.samples.push_back(uint8_t(value));
            result.samples.push_back(uint8_t(value >> 8));
            result.samples.push_back(uint8_t(value >> 16));
        }
    });
}

SegmentedAudio::Outcome SegmentedAudio::convertSegment(int index, const std::function<void()>* tick,
                                                       Converted& result, std::string& error) {
    const Bounds b = [&] {
        std::lock_guard lock(mutex_);
        return segments_[size_t(index)].bounds;
    }();
    // What cannot be read here is left to a whole conversion, which takes what it can.
    InputContextPtr in = openSegmentInput(error);
    if (!in) {
        return control_->stopRequested() ? Outcome::Stopped : Outcome::Broken;
    }
    Part segment;
    segment.inputFirst = b.inputFirst;
    segment.exactStart = index == 0;
    segment.outputBase = b.outputBase;
    segment.outputFirst = b.outputFirst;
    segment.outputEnd = b.outputEnd;
    segment.stream = stream_;
    segment.sink = [&](AVPacket& packet, std::string& failure) {
        return keep(packet, b, result, failure);
    };
    auto pipeline = SegmentPipeline::create(in->streams[streamIndex_], *out_, audio_, startTime_,
                                            std::move(segment), error);
    if (!pipeline) {
        return Outcome::Failed;
    }
    if (flac_) {
        keepChecksummed(*pipeline, b, result);
    }
    int64_t firstPos = -1;
    if (index > 0 && !seekTo(*in, b.seekTo, firstPos)) {
        error = "无法在输入文件中定位";
        return Outcome::Broken;
    }
    const Outcome outcome =
        pump(*in, *pipeline, index > 0 && byTimeline_ ? firstPos : -1, tick, error);
    if (outcome != Outcome::Done) {
        return outcome;
    }
    packetsDamaged_ += pipeline->packetsDamaged();
    // A part's run-in is quantized by it and by the part before: a clipped sample there is
    // counted twice, which a count meant to tell clipping from none can bear.
    samplesClipped_ += pipeline->samplesClipped();
    const auto peak = int64_t(pipeline->peak() * 1e6);
    for (int64_t seen = peakMillionths_.load();
         peak > seen && !peakMillionths_.compare_exchange_weak(seen, peak);) {
    }
    return Outcome::Done;
}

SegmentedAudio::Outcome SegmentedAudio::pump(AVFormatContext& in, SegmentPipeline& pipeline,
                                             int64_t firstPos, const std::function<void()>* tick,
                                             std::string& error) {
    const bool placed = firstPos >= 0;
    const auto outcomeOf = [&] {
        if (control_->stopRequested()) {
            return Outcome::Stopped;
        }
        return pipeline.timelineBroken() ? Outcome::Broken : Outcome::Failed;
    };
    PacketPtr packet = makePacket();
    bool started = false;
    int64_t lastPos = -1;
    int order = 0;
    for (;;) {
        if (abort_ || !control_->waitWhilePaused()) {
            return Outcome::Stopped;
        }
        const int status = av_read_frame(&in, packet.get());
        if (status == AVERROR_EOF) {
            break;
        }
        if (status < 0) {
            if (control_->stopRequested()) {
                return Outcome::Stopped;
            }
            error = "读取输入文件出错: " + avErrorText(status);
            return Outcome::Broken;
        }
        if (packet->stream_index == streamIndex_) {
            order = packet->pos == lastPos ? order + 1 : 0;
            lastPos = packet->pos;
        }
        if (packet->stream_index != streamIndex_ ||
            (placed && (packet->pos < firstPos || !placePacket(*packet, order)))) {
            const bool lost = placed && started && packet->stream_index == streamIndex_;
            av_packet_unref(packet.get());
            if (lost) {
                error = "音频时间线不连续";
                return Outcome::Broken;
            }
            continue;
        }
        started = true;
        ++packetsRead_;
        const bool pushed = pipeline.push(*packet, error);
        av_packet_unref(packet.get());
        if (!pushed) {
            return outcomeOf();
        }
        if (tick) {
            (*tick)();
        }
        if (pipeline.inputDone()) {
            break;
        }
    }
    return pipeline.finish(error) ? Outcome::Done : outcomeOf();
}

void SegmentedAudio::convert(int index, const std::function<void()>* tick) {
    Converted result;
    std::string error;
    Outcome outcome = Outcome::Stopped;
    try {
        outcome = convertSegment(index, tick, result, error);
    } catch (const std::bad_alloc&) {
        outcome = Outcome::Failed;
        error = "内存不足";
    }
    bool writer = false;
    {
        std::lock_guard lock(mutex_);
        Segment& segment = segments_[size_t(index)];
        --running_;
        if (outcome != Outcome::Done) {
            // A user's stop goes before all; else the first part's trouble is the task's. A
            // part given up because another failed tells nothing.
            if (control_->stopRequested()) {
                outcome_ = Outcome::Stopped;
            } else if (outcome_ == Outcome::Done && outcome != Outcome::Stopped) {
                outcome_ = outcome;
                error_ = error;
            }
            abort_ = true;
        } else {
            segment.state = Segment::State::Converted;
            segment.done = std::move(result);
            // One worker at a time writes; the others go on converting meanwhile.
            writer = !std::exchange(writing_, true);
        }
    }
    announce();
    if (writer) {
        writeDue();
    }
}

void SegmentedAudio::writeDue() {
    for (;;) {
        Converted due;
        const bool found = [&] {
            std::lock_guard lock(mutex_);
            if (outcome_ != Outcome::Done || nextWrite_ == segments_.size() ||
                segments_[nextWrite_].state != Segment::State::Converted) {
                writing_ = false;
                return false;
            }
            due = std::move(segments_[nextWrite_].done);
            return true;
        }();
        if (!found) {
            announce();
            return;
        }
        std::string error;
        const bool written = writeSegment(due, error);
        {
            std::lock_guard lock(mutex_);
            if (written) {
                segments_[nextWrite_].state = Segment::State::Written;
                ++nextWrite_;
                if (out_->pb) {
                    bytes_ = std::max(avio_tell(out_->pb), avio_size(out_->pb));
                }
            } else if (outcome_ == Outcome::Done) {
                outcome_ = Outcome::Failed;
                error_ = error;
                abort_ = true;
            }
        }
        announce();
    }
}

bool SegmentedAudio::writeSegment(Converted& due, std::string& error) {
    if (md5_) {
        av_md5_update(md5_.get(), due.samples.data(), due.samples.size());
    }
    for (PacketPtr& packet : due.packets) {
        if (!writePacket(*packet, error)) {
            return false;
        }
    }
    const bool lastSegment = [&] {
        std::lock_guard lock(mutex_);
        return scan_ == Scan::Done && nextWrite_ + 1 == segments_.size();
    }();
    if (!lastSegment || !flac_) {
        return true;
    }
    // The stream description for the whole, which the muxer puts in the file's header.
    uint8_t sum[16] = {};
    av_md5_final(md5_.get(), sum);
    const std::vector<uint8_t> info =
        joinedFlacStreamInfo(encoderInfo_.data(), int(encoderInfo_.size()),
                             smallestFrame_ == UINT32_MAX ? 0 : smallestFrame_, largestFrame_,
                             uint64_t(samplesWritten_), sum);
    PacketPtr summary = makePacket();
    uint8_t* data =
        summary ? av_packet_new_side_data(summary.get(), AV_PKT_DATA_NEW_EXTRADATA, info.size())
                : nullptr;
    if (!data) {
        error = "内存不足";
        return false;
    }
    std::memcpy(data, info.data(), info.size());
    summary->pts = summary->dts =
        av_rescale_q(samplesWritten_, {1, audio_.sampleRate}, stream_->time_base);
    summary->stream_index = stream_->index;
    if (const int status = av_write_frame(out_, summary.get()); status < 0) {
        error = "写入输出文件失败: " + avErrorText(status);
        return false;
    }
    return true;
}

bool SegmentedAudio::writePacket(AVPacket& packet, std::string& error) {
    packet.stream_index = stream_->index;
    if (flac_) {
        smallestFrame_ = std::min(smallestFrame_, uint32_t(packet.size));
        largestFrame_ = std::max(largestFrame_, uint32_t(packet.size));
        samplesWritten_ +=
            av_rescale_q(packet.duration, stream_->time_base, {1, audio_.sampleRate});
    }
    ++packetsWritten_;
    if (const int status = av_write_frame(out_, &packet); status < 0) {
        error = "写入输出文件失败: " + avErrorText(status);
        return false;
    }
    return true;
}

SegmentedAudio::Outcome SegmentedAudio::run(const std::function<void()>& tick, std::string& error) {
    for (;;) {
        int index = -1;
        {
            std::unique_lock lock(mutex_);
            index = take();
            if (index == -1) {
                // The output is the task's again once nobody converts into it or writes it.
                const bool done = allWritten();
                if (!writing_ && (done || (outcome_ != Outcome::Done && running_ == 0))) {
                    error = error_;
                    return done && outcome_ == Outcome::Done ? Outcome::Done : outcome_;
                }
                // Taken and waited for under one lock: no change between the two goes unseen.
                changed_.wait(lock);
            }
        }
        if (index == kScan) {
            finishScan();
        } else if (index >= 0) {
            convert(index, &tick);
        }
        tick();
    }
}

int64_t SegmentedAudio::writtenMicroseconds() const {
    return av_rescale(samplesDone_.load(), AV_TIME_BASE, audio_.sampleRate);
}

}  // namespace talwyn::media
