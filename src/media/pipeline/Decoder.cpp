/*
 * Wraps one libavcodec decoder. open builds and opens a codec context from the stream's
 * parameters. decode feeds one packet and drains every frame it yields into a callback, counting
 * the packets read and, while counting is on, those that fail.
 */
#include "media/pipeline/Decoder.h"

#include "media/AvError.h"

namespace talwyn::media {

std::unique_ptr<Decoder> Decoder::open(const AVStream& stream, bool video, std::string& error) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) {
        error = std::string("没有可以解码 ") + avcodec_get_name(stream.codecpar->codec_id) +
                " 的解码器";
        return nullptr;
    }
    std::unique_ptr<Decoder> decoder(new Decoder);
    decoder->context_.reset(avcodec_alloc_context3(codec));
    if (!decoder->context_ || !decoder->frame_) {
        error = "内存不足，无法建立解码器";
        return nullptr;
    }
    AVCodecContext& context = *decoder->context_;
    if (const int status = avcodec_parameters_to_context(&context, stream.codecpar); status < 0) {
        error = "无法设置解码器: " + avErrorText(status);
        return nullptr;
    }
    context.pkt_timebase = stream.time_base;
    // Zero lets the library choose the thread count for video; audio decodes on one thread.
    context.thread_count = video ? 0 : 1;
    if (const int status = avcodec_open2(&context, codec, nullptr); status < 0) {
        error = "无法打开解码器: " + avErrorText(status);
        return nullptr;
    }
    return decoder;
}

bool Decoder::decode(const AVPacket* packet, const FrameTaker& take) {
    if (packet) {
        ++packets_;
    }
    // A null packet puts the decoder into draining, so the loop below hands over the frames it
    // still holds until AVERROR_EOF.
    const int sent = avcodec_send_packet(context_.get(), packet);
    // EAGAIN is not counted as damage.
    if (packet && sent < 0 && sent != AVERROR(EAGAIN) && countsDamage_) {
        ++damaged_;
    }
    for (;;) {
        const int status = avcodec_receive_frame(context_.get(), frame_.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            return true;
        }
        if (status < 0) {
            // A damaged frame is skipped and counted; the decoder goes on with the next packet.
            damaged_ += countsDamage_ ? 1 : 0;
            // After invalid data the loop tries for the next frame; any other error ends this
            // packet's frames.
            if (status == AVERROR_INVALIDDATA) {
                continue;
            }
            return true;
        }
        const bool taken = take(*frame_);
        av_frame_unref(frame_.get());
        if (!taken) {
            return false;
        }
    }
}

}  // namespace talwyn::media
