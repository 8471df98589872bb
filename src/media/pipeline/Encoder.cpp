/*
 * Builds libavcodec encoders for audio and video from an output plan, gives each a stream in the
 * output file, and pushes frames through them. openAudio or openVideo comes first, then addStream
 * or useStream, so that stream_ is set before encode runs; encode rescales every packet to that
 * stream's time base. Each packet's time stamps are forced to rise before the sink sees it. Counts
 * of packets and frames, and how far the output reaches, are kept for reporting.
 */
#include "media/pipeline/Encoder.h"

#include "media/AvError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <fmt/printf.h>

namespace talwyn::media {
namespace {

// Containers that keep codec headers once, outside the packets, need the encoder to put them in
// extradata.
void addGlobalHeader(AVCodecContext& encoder, const AVFormatContext& output) {
    if (output.oformat->flags & AVFMT_GLOBALHEADER) {
        encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
}

}  // namespace

PacketSink muxerSink(AVFormatContext& output) {
    // The lambda holds a reference to output, which must outlive the sink.
    return [&output](AVPacket& packet, std::string& error) {
        if (const int status = av_interleaved_write_frame(&output, &packet); status < 0) {
            error = "写入输出文件失败: " + avErrorText(status);
            return false;
        }
        return true;
    };
}

std::unique_ptr<Encoder> Encoder::openAudio(const AudioPlan& plan, const AVFormatContext& output,
                                            bool forSegment, std::string& error,
                                            std::vector<std::string>& notes) {
    // The first pass opens with the plan's bit rate. If that fails, the context is built again
    // from scratch and opened at the encoder's own rate, and the refusal goes into notes.
    for (const bool withBitRate : {true, false}) {
        CodecContextPtr encoder(avcodec_alloc_context3(plan.encoder));
        if (!encoder) {
            error = "内存不足，无法建立音频编码器";
            return nullptr;
        }
        encoder->sample_rate = plan.sampleRate;
        av_channel_layout_default(&encoder->ch_layout, plan.channels);
        encoder->sample_fmt = plan.sampleFormat;
        if (plan.bitsPerSample > 0) {
            encoder->bits_per_raw_sample = plan.bitsPerSample;
        }
        // One tick per sample, so audio time stamps count samples.
        encoder->time_base = {1, plan.sampleRate};
        if (withBitRate && plan.bitRate > 0) {
            encoder->bit_rate = plan.bitRate;
        }
        if (forSegment && plan.encoder->id == AV_CODEC_ID_MP3) {
            // A segment's first frame must not borrow bits from frames that are not written.
            av_opt_set_int(encoder->priv_data, "reservoir", 0, 0);
        }
        addGlobalHeader(*encoder, output);
        const int status = avcodec_open2(encoder.get(), plan.encoder, nullptr);
        if (status >= 0) {
            return std::unique_ptr<Encoder>(new Encoder(std::move(encoder)));
        }
        // A failure with no bit rate left to drop is final.
        if (!withBitRate || plan.bitRate <= 0) {
            error = fmt::sprintf("音频编码器 %s 无法以 %d Hz、%d 声道工作: %s", plan.encoder->name,
                                 plan.sampleRate, plan.channels, avErrorText(status).c_str());
            return nullptr;
        }
        notes.push_back(fmt::sprintf("音频编码器 %s 不接受 %lld bit/s 的比特率，改用它自己的设置",
                                     plan.encoder->name, (long long)plan.bitRate));
    }
    return nullptr;
}

std::unique_ptr<Encoder> Encoder::openVideo(const VideoPlan& plan, AVRational sampleAspect,
                                            const AVFormatContext& output, std::string& error) {
    CodecContextPtr encoder(avcodec_alloc_context3(plan.encoder));
    if (!encoder) {
        error = "内存不足，无法建立视频编码器";
        return nullptr;
    }
    encoder->width = plan.width;
    encoder->height = plan.height;
    encoder->pix_fmt = plan.pixelFormat;
    // One tick per frame of the planned rate: 25/1 gives a time base of 1/25.
    encoder->time_base = av_inv_q(plan.frameRate);
    encoder->framerate = plan.frameRate;
    encoder->sample_aspect_ratio = sampleAspect;
    encoder->thread_count = 0;
    if (plan.bitRate > 0) {
        encoder->bit_rate = plan.bitRate;
    } else if (plan.encoder->id != AV_CODEC_ID_H264) {
        // Without a rate the old encoders fall back to 200 kbit/s; a fixed quality looks right.
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        // FF_QP2LAMBDA times 4 asks for a fixed quantizer of 4.
        encoder->global_quality = FF_QP2LAMBDA * 4;
    }
    if (plan.maxRate > 0) {
        encoder->rc_max_rate = plan.maxRate;
    }
    if (plan.minRate > 0) {
        encoder->rc_min_rate = plan.minRate;
    }
    if (plan.bufferSize > 0) {
        encoder->rc_buffer_size = plan.bufferSize;
    }
    if (plan.gopSize > 0) {
        encoder->gop_size = plan.gopSize;
    }
    if (plan.codecTag) {
        encoder->codec_tag = plan.codecTag;
    }
    addGlobalHeader(*encoder, output);
    if (const int status = avcodec_open2(encoder.get(), plan.encoder, nullptr); status < 0) {
        error = fmt::sprintf("视频编码器 %s 无法以 %dx%d、%.3g fps 工作: %s", plan.encoder->name,
                             plan.width, plan.height, av_q2d(plan.frameRate),
                             avErrorText(status).c_str());
        return nullptr;
    }
    return std::unique_ptr<Encoder>(new Encoder(std::move(encoder)));
}

bool Encoder::addStream(AVFormatContext& output, std::string& error) {
    stream_ = avformat_new_stream(&output, nullptr);
    if (!stream_) {
        error = "内存不足，无法在输出文件中建立媒体流";
        return false;
    }
    if (const int status = avcodec_parameters_from_context(stream_->codecpar, context_.get());
        status < 0) {
        error = "无法设置输出媒体流: " + avErrorText(status);
        return false;
    }
    // This is only a starting value: the muxer may change the stream's time base when it writes
    // the header, so encode rescales into stream_->time_base for each packet.
    stream_->time_base = context_->time_base;
    return true;
}

int Encoder::frameSize() const {
    // Encoders that take frames of any length report 0, which the filter chain reads as no fixed
    // frame size.
    if (context_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) {
        return 0;
    }
    return context_->frame_size;
}

bool Encoder::encode(AVFrame* frame, const PacketSink& sink, std::string& error) {
    int status = avcodec_send_frame(context_.get(), frame);
    // AVERROR_EOF here means the end was already sent; this is no error, and the loop still drains
    // what is left.
    if (status < 0 && status != AVERROR_EOF) {
        error = "编码失败: " + avErrorText(status);
        return false;
    }
    if (frame && context_->codec_type == AVMEDIA_TYPE_VIDEO) {
        ++frames_;
    }
    for (;;) {
        status = avcodec_receive_packet(context_.get(), packet_.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            return true;
        }
        if (status < 0) {
            error = "编码失败: " + avErrorText(status);
            return false;
        }
        av_packet_rescale_ts(packet_.get(), context_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        if (packet_->dts != AV_NOPTS_VALUE) {
            // A dts not above the last one is moved one tick past it, so dts 10 after 10 becomes
            // 11. pts is then raised to at least dts.
            if (lastDts_ != AV_NOPTS_VALUE && packet_->dts <= lastDts_) {
                packet_->dts = lastDts_ + 1;  // the muxer takes rising time stamps only
            }
            if (packet_->pts != AV_NOPTS_VALUE && packet_->pts < packet_->dts) {
                packet_->pts = packet_->dts;
            }
            lastDts_ = packet_->dts;
        }
        ++packets_;
        // A packet without a pts counts as reaching 0, which leaves written_ unchanged.
        const int64_t end = packet_->pts != AV_NOPTS_VALUE ? packet_->pts + packet_->duration : 0;
        written_ = std::max(written_, av_rescale_q(end, stream_->time_base, AV_TIME_BASE_Q));
        // Negative durations add nothing.
        content_ += av_rescale_q(std::max<int64_t>(0, packet_->duration), stream_->time_base,
                                 AV_TIME_BASE_Q);
        const bool taken = sink(*packet_, error);
        // The sink sees the packet only during the call; its data is released here afterwards,
        // whether or not the sink took it.
        av_packet_unref(packet_.get());
        if (!taken) {
            return false;
        }
    }
}

}  // namespace talwyn::media
