/*
 * Converts one stretch of an audio stream. create opens the decoder and encoder, and push decodes
 * each packet. placeInput drops the decoder's run-in and trims the first frame it uses; the filter
 * chain, built from the first decoded frame, then converts the samples. placeOutput keeps only the
 * output samples in [outputFirst, outputEnd) and passes them on directly or through a FIFO in
 * whole encoder frames. finish drains what is left, while nextPts_ and outputPosition_ carry the
 * input and output positions from one call to the next.
 */
#include "media/pipeline/SegmentPipeline.h"

#include "media/pipeline/AudioChain.h"
#include "media/pipeline/Decoder.h"
#include "media/pipeline/Encoder.h"
#include "media/pipeline/FilterChain.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <numeric>
#include <vector>

namespace talwyn::media {

SegmentPipeline::~SegmentPipeline() = default;

SegmentPipeline::Segment SegmentPipeline::partOf(int64_t first, int64_t end, int inputRate,
                                                 int outputRate, int64_t& seekTo) {
    // One conversion of the whole makes ceil(n * out / in) samples of n: output sample j is the
    // first at or after the time of input sample n. Parts cut there join into the whole.
    const int64_t common = std::gcd(inputRate, outputRate);
    // For 44100 to 48000 Hz the gcd is 300, so inUnit is 147 and outUnit is 160: every 147 input
    // samples make exactly 160 output samples.
    const int64_t inUnit = inputRate / common, outUnit = outputRate / common;
    // Rounds up; for example outputOf(44100) = 44100 * 160 / 147 = 48000.
    const auto outputOf = [&](int64_t n) { return (n * outUnit + inUnit - 1) / inUnit; };
    // The resampler runs in on this much before the part, from a sample on its phase grid, so
    // that the part's first sample has the history it has in one conversion.
    const int64_t span = 256 + resamplerSpan(inputRate, outputRate);
    // Rounded up to whole units of outUnit, so that base stays on the grid where input and output
    // samples line up exactly.
    const int64_t margin = (span + outUnit - 1) / outUnit * outUnit;
    Segment segment;
    segment.alone = true;
    segment.outputFirst = outputOf(first);
    segment.outputEnd = end == Segment::kOpen ? Segment::kOpen : outputOf(end);
    // With first = 441000 at 44100 to 48000 Hz, outputFirst is 480000; a span of 300 gives a
    // margin of 320, base 479680 and inputFirst 2998 * 147 = 440706.
    const int64_t base = segment.outputFirst / outUnit * outUnit - margin;
    if (base > 0) {
        segment.outputBase = base;
        segment.inputFirst = base / outUnit * inUnit;
    } else {
        segment.exactStart = true;  // read from the input's first sample
    }
    // The decoder's own run-in before that.
    seekTo = segment.inputFirst - (inputRate * 3 / 10 + 8192);
    return segment;
}

std::unique_ptr<SegmentPipeline> SegmentPipeline::create(AVStream* input, AVFormatContext& output,
                                                         const AudioPlan& plan, int64_t startTime,
                                                         Segment segment, std::string& error,
                                                         std::vector<std::string>* notes) {
    std::unique_ptr<SegmentPipeline> pipeline(new SegmentPipeline);
    pipeline->input_ = input;
    pipeline->plan_ = plan;
    // startTime is in microseconds; take subtracts this offset, so sample positions count from the
    // input's start.
    pipeline->startOffset_ = av_rescale_q(startTime, AV_TIME_BASE_Q, input->time_base);
    pipeline->decoder_ = Decoder::open(*input, false, error);
    if (!pipeline->decoder_) {
        return nullptr;
    }
    // A segment's decoder starts without what came before: what it cannot decode then is no
    // damage of the file.
    pipeline->decoder_->countDamage(false);
    std::vector<std::string> told;  // the task's own pipeline has told them
    // Notes go to the caller only for a segment converted alone; otherwise they land in told and
    // are discarded.
    pipeline->encoder_ = Encoder::openAudio(plan, output, !segment.alone, error,
                                            segment.alone && notes ? *notes : told);
    if (!pipeline->encoder_) {
        return nullptr;
    }
    if (segment.alone) {
        if (!pipeline->encoder_->addStream(output, error)) {
            return nullptr;
        }
        segment.stream = pipeline->encoder_->stream();
        segment.sink = muxerSink(output);
        // The packets of a segment converted alone are timed from zero at outputFirst.
        pipeline->encodeBase_ = segment.outputFirst;
    } else {
        pipeline->encoder_->useStream(segment.stream);
    }
    // Filtered output starts at the output position of inputFirst, ahead of outputFirst by the
    // margin.
    pipeline->outputPosition_ = segment.outputBase;
    pipeline->encodePosition_ = segment.outputFirst;
    pipeline->queue_.reset(av_audio_fifo_alloc(plan.sampleFormat, plan.channels, 8192));
    if (!pipeline->queue_) {
        error = "内存不足，无法建立音频编码器";
        return nullptr;
    }
    // Moved last, after stream and sink were filled in for a segment converted alone.
    pipeline->segment_ = std::move(segment);
    return pipeline;
}

const AVCodecContext& SegmentPipeline::encoder() const {
    return encoder_->context();
}

int64_t SegmentPipeline::packetsRead() const {
    return decoder_->packetsRead();
}

int64_t SegmentPipeline::packetsDamaged() const {
    return decoder_->packetsDamaged();
}

int64_t SegmentPipeline::packetsWritten() const {
    return encoder_->packetsWritten();
}

int64_t SegmentPipeline::writtenMicroseconds() const {
    return encoder_->writtenMicroseconds();
}

int64_t SegmentPipeline::samplesClipped() const {
    return filters_ ? filters_->samplesClipped() : 0;
}

double SegmentPipeline::peak() const {
    return filters_ ? filters_->peak() : 0;
}

bool SegmentPipeline::push(const AVPacket& packet, std::string& error) {
    return decoder_->decode(&packet, [&](AVFrame& frame) { return take(frame, error); });
}

bool SegmentPipeline::take(AVFrame& decoded, std::string& error) {
    if (!filters_) {
        // Built lazily because the chain needs the first decoded frame's format and layout.
        filters_ = FilterChain::forAudio(decoded, decoder_->context().bits_per_raw_sample, plan_,
                                         *encoder_, error);
        if (!filters_) {
            return false;
        }
    }
    if (decoded.best_effort_timestamp == AV_NOPTS_VALUE) {
        broken_ = true;
        error = "音频帧没有时间戳";
        return false;
    }
    // The frame's time in samples at its own rate, counted from the input's start.
    const int64_t pts = av_rescale_q(decoded.best_effort_timestamp - startOffset_,
                                     input_->time_base, {1, decoded.sample_rate});
    AVFrame* frame = &decoded;
    if (!placeInput(frame, pts, error)) {
        // A frame outside the segment leaves error empty and is skipped without ending the
        // conversion.
        return error.empty();
    }
    return filters_->filter(
        frame, 0, [&](AVFrame& out) { return placeOutput(out, error); }, error);
}

bool SegmentPipeline::encode(AVFrame& frame, std::string& error) {
    if (observer_) {
        // The observer sees every frame in the order it is encoded.
        observer_(frame);
    }
    return encoder_->encode(&frame, segment_.sink, error);
}

bool SegmentPipeline::placeInput(AVFrame*& frame, int64_t pts, std::string& error) {
    const Segment& segment = segment_;
    const int64_t end = pts + frame->nb_samples;
    const int64_t first = std::max(pts, segment.inputFirst);
    if (!fed_) {
        // The decoder begins at a packet before the segment: what it gives before is the
        // decoder's run-in and is not used.
        if (end <= segment.inputFirst) {
            return false;
        }
        // The first frame used must cover inputFirst; starting after it would leave a gap, and
        // exactStart (inputFirst 0) requires the frame to begin exactly there.
        if (pts > segment.inputFirst || (segment.exactStart && pts != segment.inputFirst)) {
            broken_ = true;
            error = "音频时间线不连续";
            return false;
        }
    } else if (pts != nextPts_) {
        broken_ = true;
        error = "音频时间线不连续";
        return false;
    }
    nextPts_ = end;
    // A frame with no samples at or after first.
    if (end <= first) {
        return false;
    }
    fed_ = true;
    // Damage is counted only from the first frame that is used.
    decoder_->countDamage(true);
    if (first == pts) {
        frame->pts = pts;
        return true;
    }
    av_frame_unref(part_.get());
    part_->format = frame->format;
    part_->sample_rate = frame->sample_rate;
    // Example: pts 440000 with 1152 samples and inputFirst 440706 keeps 446 samples starting 706
    // in, timed 440706.
    part_->nb_samples = int(end - first);
    if (av_channel_layout_copy(&part_->ch_layout, &frame->ch_layout) < 0 ||
        av_frame_get_buffer(part_.get(), 0) < 0) {
        error = "内存不足，无法处理音频帧";
        return false;
    }
    av_samples_copy(part_->extended_data, frame->extended_data, 0, int(first - pts),
                    part_->nb_samples, frame->ch_layout.nb_channels, AVSampleFormat(frame->format));
    part_->pts = first;
    frame = part_.get();
    return true;
}

bool SegmentPipeline::placeOutput(AVFrame& frame, std::string& error) {
    const Segment& segment = segment_;
    const int64_t position = outputPosition_;
    outputPosition_ += frame.nb_samples;
    // outputPosition_ advances even past the end, and samples there are clipped away below.
    if (outputPosition_ >= segment.outputEnd) {
        done_ = true;
    }
    const int64_t first = std::max(position, segment.outputFirst);
    const int64_t last = std::min(outputPosition_, segment.outputEnd);
    // An encoder with frame size 0 takes frames of any size, so the queue can be emptied at once.
    const bool anySize = encoder_->frameSize() == 0;
    // Passing the frame straight through is only allowed with an empty queue, or samples would be
    // reordered.
    if (first == position && last == outputPosition_ && av_audio_fifo_size(queue_.get()) == 0) {
        // A frame inside the segment goes to the encoder as it is: the filters give whole
        // encoder frames on the segment's grid.
        frame.pts = encodePosition_ - encodeBase_;
        encodePosition_ += frame.nb_samples;
        return encode(frame, error);
    }
    if (last > first) {
        // Only the frame's share inside the segment is queued.
        const int offset = int(first - position);
        const int count = int(last - first);
        const int channels = frame.ch_layout.nb_channels;
        const AVSampleFormat format = AVSampleFormat(frame.format);
        const int planes = av_sample_fmt_is_planar(format) ? channels : 1;
        // Packed samples share one plane, so the stride covers all channels; for packed stereo s16
        // it is 4 bytes, and an offset of 10 skips 40 bytes.
        const int step = av_get_bytes_per_sample(format) * (planes == 1 ? channels : 1);
        std::vector<void*> data(static_cast<size_t>(planes));
        for (int i = 0; i < planes; ++i) {
            data[size_t(i)] = frame.extended_data[i] + size_t(offset) * size_t(step);
        }
        if (av_audio_fifo_write(queue_.get(), data.data(), count) < count) {
            error = "内存不足，无法处理音频帧";
            return false;
        }
    }
    return encodeQueued(anySize, error);
}

bool SegmentPipeline::encodeQueued(bool all, std::string& error) {
    // Without a fixed frame size, the queue is emptied in pieces of up to 4096 samples.
    const int frameSize = encoder_->frameSize() > 0 ? encoder_->frameSize() : 4096;
    while (av_audio_fifo_size(queue_.get()) >= frameSize ||
           (all && av_audio_fifo_size(queue_.get()) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(queue_.get()));
        av_frame_unref(queued_.get());
        queued_->format = encoder_->context().sample_fmt;
        queued_->sample_rate = encoder_->context().sample_rate;
        queued_->nb_samples = count;
        if (av_channel_layout_copy(&queued_->ch_layout, &encoder_->context().ch_layout) < 0 ||
            av_frame_get_buffer(queued_.get(), 0) < 0) {
            error = "内存不足，无法处理音频帧";
            return false;
        }
        av_audio_fifo_read(queue_.get(), reinterpret_cast<void**>(queued_->extended_data), count);
        queued_->pts = encodePosition_ - encodeBase_;
        encodePosition_ += count;
        const bool encoded = encode(*queued_, error);
        // Releases the buffer so that the next pass allocates a fresh one.
        av_frame_unref(queued_.get());
        if (!encoded) {
            return false;
        }
    }
    return true;
}

bool SegmentPipeline::finish(std::string& error) {
    const Segment& segment = segment_;
    // A segment converted alone that is not done ran out of input before outputEnd and is drained
    // like a whole conversion.
    if (segment.outputEnd == Segment::kOpen || (segment.alone && !done_)) {
        // The last segment ends with the input, drained as a whole conversion is; so does a
        // part whose input ended before it.
        if (!decoder_->decode(nullptr, [&](AVFrame& frame) { return take(frame, error); })) {
            return false;
        }
        if (filters_ &&
            !filters_->filter(
                nullptr, nextPts_, [&](AVFrame& out) { return placeOutput(out, error); }, error)) {
            return false;
        }
    } else if (outputPosition_ < segment.outputEnd) {
        broken_ = true;
        error = "输入文件比预计的短";
        return false;
    }
    // The queue holds only samples inside the segment, so flushing all of it before draining the
    // encoder adds none outside.
    return encodeQueued(true, error) && encoder_->encode(nullptr, segment_.sink, error);
}

}  // namespace talwyn::media
