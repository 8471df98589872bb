/*
 * Builds a libavfilter graph for one stream, from a buffer source to a buffer sink, shaped to what
 * its encoder takes, and runs decoded frames through it. forVideo and forAudio take the source's
 * arguments from the first decoded frame and the filter text from the plan, then build configures
 * the graph. For audio, forAudio also sets up the dithered quantizer and, when resampling, a
 * silent frame for very short sounds. filter adds one frame or the end, then takes every frame the
 * sink gives, trims it at outputEnd_, moves its pts into the encoder's time base and quantizes it
 * when needed before handing it on.
 */
#include "media/pipeline/FilterChain.h"

#include "media/AvError.h"
#include "media/pipeline/AudioChain.h"
#include "media/pipeline/Encoder.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include <fmt/printf.h>

namespace talwyn::media {
namespace {
// The frame length, in samples, asked of the sink for PCM encoders, which take any length.
constexpr unsigned kPcmFrameSamples = 4096;

// Input samples the resampler's filter spans at most, seen from the input.
int64_t filterSpanAtInput(int inputRate, int outputRate) {
    // Taps times the input-to-output rate ratio, rounded up and at least 1. From 96000 to 44100
    // this is 160 * 3 = 480 input samples; upsampling stays at 160.
    return int64_t(kResamplerTaps) * std::max(1, (inputRate + outputRate - 1) / outputRate);
}
}  // namespace

std::unique_ptr<FilterChain> FilterChain::forVideo(const AVFrame& first, AVRational inputTimeBase,
                                                   const VideoPlan& plan, const Encoder& encoder,
                                                   std::string& error) {
    AVRational sar = first.sample_aspect_ratio;
    // A frame with an unknown or invalid sample aspect is taken as having square pixels.
    if (sar.num <= 0 || sar.den <= 0) {
        sar = {1, 1};
    }
    const std::string sourceArgs = fmt::sprintf(
        "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", first.width, first.height,
        first.format, inputTimeBase.num, inputTimeBase.den, sar.num, sar.den);
    // Orientation filters, when there are any, come first, joined to the rest by a comma.
    std::string chain = plan.orientation.filterChain();
    if (!chain.empty()) {
        chain += ',';
    }
    // With a picture size, the picture is scaled to it and centred in the full frame with borders:
    // 1440x1080 in 1920x1080 gets 240 on each side.
    if (plan.pictureWidth > 0) {
        chain += fmt::sprintf("scale=%d:%d:flags=bicubic,pad=%d:%d:(ow-iw)/2:(oh-ih)/2",
                              plan.pictureWidth, plan.pictureHeight, plan.width, plan.height);
    } else {
        chain += fmt::sprintf("scale=%d:%d:flags=bicubic", plan.width, plan.height);
    }
    // fps sets the planned frame rate and format sets the encoder's pixel format. setsar takes the
    // plan's display aspect values, with the denominator kept at 1 or more.
    chain += fmt::sprintf(",fps=%d/%d,format=%s,setsar=%d/%d", plan.frameRate.num,
                          plan.frameRate.den, av_get_pix_fmt_name(plan.pixelFormat),
                          plan.displayAspect.num, std::max(1, plan.displayAspect.den));
    std::unique_ptr<FilterChain> filters(new FilterChain);
    if (!filters->build(sourceArgs, chain, encoder, error)) {
        return nullptr;
    }
    return filters;
}

std::unique_ptr<FilterChain> FilterChain::forAudio(const AVFrame& first, int decoderBits,
                                                   const AudioPlan& plan, const Encoder& encoder,
                                                   std::string& error) {
    char layout[128] = {};
    // A layout that gives only a channel count is described by the default layout for that count,
    // so the source gets a named layout.
    if (first.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        AVChannelLayout native;
        av_channel_layout_default(&native, first.ch_layout.nb_channels);
        av_channel_layout_describe(&native, layout, sizeof layout);
    } else {
        av_channel_layout_describe(&first.ch_layout, layout, sizeof layout);
    }
    // A time base of 1/rate makes each input pts a sample count.
    const std::string sourceArgs = fmt::sprintf(
        "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", first.sample_rate,
        first.sample_rate, av_get_sample_fmt_name(AVSampleFormat(first.format)), layout);
    char outLayout[128] = {};
    av_channel_layout_describe(&encoder.context().ch_layout, outLayout, sizeof outLayout);
    const AudioChain audio = audioChainFor(
        {first.sample_rate, AVSampleFormat(first.format), decoderBits}, plan, outLayout);
    std::unique_ptr<FilterChain> filters(new FilterChain);
    if (audio.dither) {
        // The graph then ends in float, and a quantizer exists only for 16- and 8-bit integer
        // formats.
        if (!DitheredQuantizer::handles(plan.sampleFormat)) {
            error = std::string("不能把声音量化为 ") + av_get_sample_fmt_name(plan.sampleFormat);
            return nullptr;
        }
        filters->quantizer_ = std::make_unique<DitheredQuantizer>(plan.sampleFormat);
        filters->quantized_ = makeFrame();
    }
    if (!filters->build(sourceArgs, audio.filters, encoder, error)) {
        return nullptr;
    }
    // When resampling, both rates are kept, along with a silent frame in the input's format and
    // layout that padShortSound uses once at the end.
    if (first.sample_rate != plan.sampleRate && first.sample_rate > 0 && plan.sampleRate > 0) {
        filters->inputRate_ = first.sample_rate;
        filters->outputRate_ = plan.sampleRate;
        filters->padding_ = makeFrame();
        if (!filters->padding_ ||
            av_channel_layout_copy(&filters->padding_->ch_layout, &first.ch_layout) < 0) {
            error = "内存不足，无法建立处理链";
            return nullptr;
        }
        filters->padding_->format = first.format;
        filters->padding_->sample_rate = first.sample_rate;
    }
    // The sink cuts frames to the encoder's fixed size, so each frame sent has the length the
    // encoder takes.
    if (encoder.frameSize() > 0) {
        av_buffersink_set_frame_size(filters->sink_, unsigned(encoder.frameSize()));
    } else if (Encoder::isPcm(encoder.context().codec_id)) {
        // PCM takes frames of any size: larger ones make fewer packets to allocate and write.
        av_buffersink_set_frame_size(filters->sink_, kPcmFrameSamples);
    }
    return filters;
}

bool FilterChain::build(const std::string& sourceArgs, const std::string& chain,
                        const Encoder& encoder, std::string& error) {
    const bool video = encoder.context().codec_type == AVMEDIA_TYPE_VIDEO;
    encoderTimeBase_ = encoder.context().time_base;
    graph_.reset(avfilter_graph_alloc());
    if (!graph_ || !filtered_) {
        error = "内存不足，无法建立处理链";
        return false;
    }
    graph_->nb_threads = 1;
    const AVFilter* sourceFilter = avfilter_get_by_name(video ? "buffer" : "abuffer");
    const AVFilter* sinkFilter = avfilter_get_by_name(video ? "buffersink" : "abuffersink");
    int status = avfilter_graph_create_filter(&source_, sourceFilter, "in", sourceArgs.c_str(),
                                              nullptr, graph_.get());
    if (status >= 0) {
        status =
            avfilter_graph_create_filter(&sink_, sinkFilter, "out", nullptr, nullptr, graph_.get());
    }
    if (status >= 0) {
        FilterInOutPtr outputs(avfilter_inout_alloc());
        FilterInOutPtr inputs(avfilter_inout_alloc());
        if (!outputs || !inputs) {
            error = "内存不足，无法建立处理链";
            return false;
        }
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        // The chain's open input is joined to the source, labelled in, and its open output to the
        // sink, labelled out. The lists are taken out of the smart pointers for parsing and freed
        // by hand afterwards, whether or not parsing succeeded.
        AVFilterInOut* in = inputs.release();
        AVFilterInOut* out = outputs.release();
        status = avfilter_graph_parse_ptr(graph_.get(), chain.c_str(), &in, &out, nullptr);
        avfilter_inout_free(&in);
        avfilter_inout_free(&out);
    }
    if (status >= 0) {
        status = avfilter_graph_config(graph_.get(), nullptr);
    }
    if (status < 0) {
        error = "无法建立" + std::string(video ? "视频" : "音频") + "处理链 (" + chain +
                "): " + avErrorText(status);
        return false;
    }
    return true;
}

bool FilterChain::padShortSound(int64_t& endPts, std::string& error) {
    // Only a sound this short: a longer one ends as the resampler ends it, which every worker of
    // a split conversion does alike.
    if (!padding_ || samplesIn_ <= 0) {
        return true;
    }
    const int64_t span = filterSpanAtInput(inputRate_, outputRate_);
    // Only sounds shorter than four spans are padded: from 96000 to 44100 that means under 1920
    // input samples.
    if (samplesIn_ >= 4 * span) {
        return true;
    }
    // Two spans plus 64 samples of silence let the resampler's filter reach past the sound's last
    // sample; a span of 480 gives 1024 samples.
    padding_->nb_samples = int(2 * span + 64);
    padding_->pts = endPts;
    if (av_frame_get_buffer(padding_.get(), 0) < 0) {
        error = "内存不足，无法处理声音";
        return false;
    }
    av_samples_set_silence(padding_->extended_data, 0, padding_->nb_samples,
                           padding_->ch_layout.nb_channels, AVSampleFormat(padding_->format));
    // An output sample for every stretch of the output's rate the sound reaches into.
    outputEnd_ = av_rescale_q_rnd(endPts, AVRational{1, inputRate_},
                                  av_buffersink_get_time_base(sink_), AV_ROUND_UP);
    const int added = av_buffersrc_add_frame_flags(source_, padding_.get(), 0);
    // The silent frame is released after one use, so a second end pads nothing.
    padding_.reset();
    if (added < 0) {
        error = "处理帧失败: " + avErrorText(added);
        return false;
    }
    // The end given to the source moves past the silence, so the closing time stamp follows it.
    endPts += 2 * span + 64;
    return true;
}

bool FilterChain::filter(AVFrame* frame, int64_t endPts, const FrameTaker& take,
                         std::string& error) {
    if (frame) {
        samplesIn_ += frame->nb_samples;
    } else if (!padShortSound(endPts, error)) {
        return false;
    }
    // The end comes after the last frame's duration, so a frame rate change keeps it.
    const int added = frame
                          ? av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF)
                          : av_buffersrc_close(source_, endPts, 0);
    if (added < 0) {
        error = "处理帧失败: " + avErrorText(added);
        return false;
    }
    for (;;) {
        const int status = av_buffersink_get_frame(sink_, filtered_.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            return true;
        }
        if (status < 0) {
            error = "处理帧失败: " + avErrorText(status);
            return false;
        }
        // Frames reaching past outputEnd_ are cut to it, and one wholly past it is dropped: pts
        // 1000 with 512 samples and an end of 1200 keeps 200.
        if (outputEnd_ >= 0 && filtered_->pts + filtered_->nb_samples > outputEnd_) {
            filtered_->nb_samples = int(std::max<int64_t>(0, outputEnd_ - filtered_->pts));
            if (filtered_->nb_samples == 0) {
                av_frame_unref(filtered_.get());
                continue;
            }
        }
        filtered_->pts =
            av_rescale_q(filtered_->pts, av_buffersink_get_time_base(sink_), encoderTimeBase_);
        // The picture type is cleared so the encoder chooses frame types itself.
        filtered_->pict_type = AV_PICTURE_TYPE_NONE;
        if (quantizer_) {
            // Audio time stamps count samples: the position that keys each sample's noise.
            const bool converted = quantizer_->convert(*filtered_, *quantized_);
            av_frame_unref(filtered_.get());
            if (!converted) {
                error = "内存不足，无法量化声音";
                return false;
            }
            // The quantized frame replaces the filtered one, so take sees the target format.
            av_frame_move_ref(filtered_.get(), quantized_.get());
        }
        const bool taken = take(*filtered_);
        av_frame_unref(filtered_.get());
        if (!taken) {
            return false;
        }
    }
}

}  // namespace talwyn::media
