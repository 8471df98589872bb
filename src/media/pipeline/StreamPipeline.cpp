/*
 * Builds and runs the conversion chain of one stream. A whole audio or video stream gets a
 * decoder, an encoder and a filter chain that is made from the first decoded frame, and the
 * encoder's packets go to the output file through the muxer sink. An audio part instead hands all
 * of this to a SegmentPipeline, and most accessors, push and finish forward to it when part_ is
 * set. Packets enter through push. Each decoded frame goes through take, which places it on a
 * timeline that starts at zero and only goes forward, then through the filters into encode and the
 * sink. finish is called after the last push and drains the decoder, the filters and the encoder
 * in that order.
 */
#include "media/pipeline/StreamPipeline.h"

#include "media/pipeline/Decoder.h"
#include "media/pipeline/Encoder.h"
#include "media/pipeline/FilterChain.h"
#include "media/pipeline/SegmentPipeline.h"

namespace talwyn::media {

StreamPipeline::~StreamPipeline() = default;

std::unique_ptr<StreamPipeline> StreamPipeline::createAudio(AVStream* input,
                                                            AVFormatContext* output,
                                                            const AudioPlan& plan,
                                                            int64_t startTime, std::string& error,
                                                            std::vector<std::string>& notes) {
    std::unique_ptr<StreamPipeline> pipeline(new StreamPipeline);
    pipeline->input_ = input;
    pipeline->audioPlan_ = plan;
    // The input's start is converted from microseconds into the stream's time base, so take can
    // subtract it and the output starts at zero; e.g. a start of 1,000,000 µs with a time base of
    // 1/44100 gives 44100.
    pipeline->startOffset_ = av_rescale_q(startTime, AV_TIME_BASE_Q, input->time_base);
    pipeline->decoder_ = Decoder::open(*input, false, error);
    if (!pipeline->decoder_) {
        return nullptr;
    }
    pipeline->encoder_ = Encoder::openAudio(plan, *output, false, error, notes);
    // The stream is added to the output only once the encoder has opened; either failure returns
    // null, with error set by the call that failed.
    if (!pipeline->encoder_ || !pipeline->encoder_->addStream(*output, error)) {
        return nullptr;
    }
    pipeline->sink_ = muxerSink(*output);
    return pipeline;
}

std::unique_ptr<StreamPipeline> StreamPipeline::createAudioPart(
    AVStream* input, AVFormatContext* output, const AudioPlan& plan, int64_t startTime,
    const TInputRange& range, std::string& error, std::vector<std::string>& notes) {
    std::unique_ptr<StreamPipeline> pipeline(new StreamPipeline);
    pipeline->input_ = input;
    pipeline->audioPlan_ = plan;
    int64_t seekTo = 0;
    // An open range ends at kOpen, so the segment runs on to the input's end.
    const int64_t end = range.toEnd() ? SegmentPipeline::Segment::kOpen : range.End;
    // seekTo is filled in by partOf with the input position that reading has to start before, in
    // samples at the input's rate.
    SegmentPipeline::Segment segment = SegmentPipeline::partOf(
        range.First, end, input->codecpar->sample_rate, plan.sampleRate, seekTo);
    // A negative position means the start of the input, which partStart() reports as 0.
    pipeline->partStart_ = std::max<int64_t>(0, seekTo);
    pipeline->part_ =
        SegmentPipeline::create(input, *output, plan, startTime, std::move(segment), error, &notes);
    // On failure the half-built pipeline is dropped, and the error left by SegmentPipeline::create
    // is what the caller sees.
    return pipeline->part_ ? std::move(pipeline) : nullptr;
}

std::unique_ptr<StreamPipeline> StreamPipeline::createVideo(AVStream* input,
                                                            AVFormatContext* output,
                                                            const VideoPlan& plan,
                                                            int64_t startTime, std::string& error) {
    std::unique_ptr<StreamPipeline> pipeline(new StreamPipeline);
    pipeline->video_ = true;
    pipeline->input_ = input;
    pipeline->videoPlan_ = plan;
    pipeline->startOffset_ = av_rescale_q(startTime, AV_TIME_BASE_Q, input->time_base);
    // One frame's length in the stream's time base, at least 1; e.g. 25 fps with a time base of
    // 1/90000 gives 3600. If neither rate is valid, frameDuration_ stays 1.
    AVRational rate = input->avg_frame_rate.num > 0 ? input->avg_frame_rate : input->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        pipeline->frameDuration_ =
            std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), input->time_base));
    }
    pipeline->decoder_ = Decoder::open(*input, true, error);
    if (!pipeline->decoder_) {
        return nullptr;
    }
    // The picture keeps its shape unless an aspect is asked for.
    AVRational aspect = plan.displayAspect;
    // The source's display aspect is its sample aspect times width/height; e.g. square pixels at
    // 1920x1080 give 16:9. A rotation that swaps the sides turns this into 9:16.
    if (aspect.num <= 0) {
        const AVCodecParameters* source = input->codecpar;
        AVRational sourceSar = source->sample_aspect_ratio;
        if (sourceSar.num <= 0 || sourceSar.den <= 0) {
            sourceSar = {1, 1};
        }
        aspect = av_mul_q(sourceSar, AVRational{source->width, source->height});
        if (plan.orientation.swapsSides()) {
            aspect = av_inv_q(aspect);
        }
    }
    // The sample aspect is the display aspect divided by the output's width/height; e.g. 16:9
    // shown at 1440x1080 gives 16/9 × 1080/1440 = 4:3. av_reduce keeps the numerator and
    // denominator within 255.
    AVRational sar = av_mul_q(aspect, AVRational{plan.height, plan.width});
    av_reduce(&sar.num, &sar.den, sar.num, sar.den, 255);
    pipeline->videoPlan_.displayAspect = sar;  // from here on: the sample aspect to write

    pipeline->encoder_ = Encoder::openVideo(plan, sar, *output, error);
    if (!pipeline->encoder_ || !pipeline->encoder_->addStream(*output, error)) {
        return nullptr;
    }
    AVStream* stream = pipeline->encoder_->stream();
    // The sample aspect and the frame rate are set on the stream after addStream has made it.
    stream->sample_aspect_ratio = sar;
    stream->avg_frame_rate = plan.frameRate;
    pipeline->sink_ = muxerSink(*output);
    return pipeline;
}

const AVCodecContext& StreamPipeline::encoder() const {
    return part_ ? part_->encoder() : encoder_->context();
}

AVStream* StreamPipeline::outputStream() const {
    return part_ ? part_->outputStream() : encoder_->stream();
}

int64_t StreamPipeline::writtenMicroseconds() const {
    return part_ ? part_->writtenMicroseconds() : encoder_->writtenMicroseconds();
}

int64_t StreamPipeline::packetsRead() const {
    return part_ ? part_->packetsRead() : decoder_->packetsRead();
}

int64_t StreamPipeline::packetsDamaged() const {
    return part_ ? part_->packetsDamaged() : decoder_->packetsDamaged();
}

int64_t StreamPipeline::samplesClipped() const {
    // Before the first frame is decoded there is no filter chain, so 0 is reported.
    return part_ ? part_->samplesClipped() : filters_ ? filters_->samplesClipped() : 0;
}

double StreamPipeline::peak() const {
    return part_ ? part_->peak() : filters_ ? filters_->peak() : 0;
}

int64_t StreamPipeline::packetsWritten() const {
    return part_ ? part_->packetsWritten() : encoder_->packetsWritten();
}

int64_t StreamPipeline::samplesDecoded() const {
    // For a part this is where its decoding ended, counted from the input's start; otherwise it is
    // the sum that take keeps.
    return part_ ? part_->decodedEnd() : samplesDecoded_;
}

bool StreamPipeline::inputDone() const {
    // A whole stream never reports its input done, and partWhole always holds for it.
    return part_ && part_->inputDone();
}

bool StreamPipeline::partMisplaced() const {
    return part_ && part_->timelineBroken();
}

bool StreamPipeline::partWhole() const {
    return !part_ || part_->reachedEnd();
}

int64_t StreamPipeline::framesEncoded() const {
    // A part has no encoder_ of its own, so it reports 0.
    return encoder_ ? encoder_->framesEncoded() : 0;
}

bool StreamPipeline::push(const AVPacket& packet, std::string& error) {
    if (part_) {
        return part_->push(packet, error);
    }
    // Every frame the decoder yields goes through take, which shares this call's error string.
    return decoder_->decode(&packet, [&](AVFrame& frame) { return take(frame, error); });
}

bool StreamPipeline::take(AVFrame& frame, std::string& error) {
    // The chain is built from the first decoded frame, so its input matches the format the decoder
    // actually gives; audio also passes the decoder's bits_per_raw_sample.
    if (!filters_) {
        filters_ =
            video_ ? FilterChain::forVideo(frame, input_->time_base, videoPlan_, *encoder_, error)
                   : FilterChain::forAudio(frame, decoder_->context().bits_per_raw_sample,
                                           audioPlan_, *encoder_, error);
        if (!filters_) {
            return false;
        }
    }
    int64_t pts = frame.best_effort_timestamp;
    // Time stamps only go forward: where they jump back (files joined end to end), the frames
    // follow on from the last.
    if (video_) {
        // A missing stamp takes nextPts_; a stamp at or before the last one also moves on to
        // nextPts_. E.g. frames at 0 and 3600, then a jump back to 0, give 7200. nextPts_ then
        // moves on by the frame's packet duration, or frameDuration_, and by at least 1.
        pts = pts == AV_NOPTS_VALUE ? nextPts_ : pts - startOffset_;
        if (anyPts_ && pts <= lastPts_) {
            pts = nextPts_;
        }
        nextPts_ = pts + std::max<int64_t>(
                             1, frame.pkt_duration > 0 ? frame.pkt_duration : frameDuration_);
    } else {
        // samplesDecoded_ counts at the input's rate. The stamp is converted into samples at the
        // frame's rate; e.g. 500 in a 1/1000 time base at 48000 Hz gives 24000. A frame that would
        // overlap the one before is moved to follow it: after 1024 samples at 0, a frame stamped
        // 1000 is set to 1024.
        samplesDecoded_ += frame.nb_samples;
        // Audio time stamps count samples.
        pts = pts == AV_NOPTS_VALUE
                  ? nextPts_
                  : av_rescale_q(pts - startOffset_, input_->time_base, {1, frame.sample_rate});
        if (anyPts_ && pts < nextPts_) {
            pts = nextPts_;
        }
        nextPts_ = pts + frame.nb_samples;
    }
    anyPts_ = true;
    lastPts_ = pts;
    frame.pts = pts;
    // New frames are filtered with 0 here; in finish the same call passes no frame and nextPts_,
    // where the timeline ends.
    return filters_->filter(
        &frame, 0, [&](AVFrame& out) { return encode(out, error); }, error);
}

bool StreamPipeline::encode(AVFrame& frame, std::string& error) {
    // The observer sees each filtered frame just before it is encoded, so it sees what goes into
    // the encoder.
    if (observer_) {
        observer_(frame);
    }
    return encoder_->encode(&frame, sink_, error);
}

bool StreamPipeline::finish(std::string& error) {
    if (part_) {
        return part_->finish(error);
    }
    // The decoder is drained first, since a null packet can still yield frames through take. The
    // filters are flushed next, then the encoder, because each stage can still give out what the
    // one before released. If no frame was ever decoded, filters_ is null and only the encoder is
    // drained.
    if (!decoder_->decode(nullptr, [&](AVFrame& frame) { return take(frame, error); })) {
        return false;
    }
    if (filters_ &&
        !filters_->filter(
            nullptr, nextPts_, [&](AVFrame& out) { return encode(out, error); }, error)) {
        return false;
    }
    return encoder_->encode(nullptr, sink_, error);
}

}  // namespace talwyn::media
