#include "media/input/CoverPicture.h"

#include "media/AvError.h"
#include "media/AvPtr.h"
#include "media/input/InputFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>

namespace talwyn::media {
namespace {

// The kind of picture the bytes begin as; none for anything else, whatever the file's name says.
AVCodecID pictureCodec(const uint8_t* bytes, int size) {
    static const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
        return AV_CODEC_ID_MJPEG;
    }
    if (size >= int(sizeof png) && std::memcmp(bytes, png, sizeof png) == 0) {
        return AV_CODEC_ID_PNG;
    }
    return AV_CODEC_ID_NONE;
}

// The whole file as one packet, read through the context that checked it.
PacketPtr wholeFile(AVFormatContext& input, std::string& why) {
    const int64_t size = avio_size(input.pb);
    if (size <= 0) {
        why = "文件是空的";
        return nullptr;
    }
    if (size > CoverPicture::kMostBytes) {
        why = "文件太大 (" + std::to_string(size) + " 字节)";
        return nullptr;
    }
    PacketPtr packet = makePacket();
    if (!packet || av_new_packet(packet.get(), int(size)) < 0) {
        why = "内存不足";
        return nullptr;
    }
    if (avio_seek(input.pb, 0, SEEK_SET) != 0) {
        why = "无法读取";
        return nullptr;
    }
    // A file that shrank meanwhile is refused: the picture would be cut.
    if (const int got = avio_read(input.pb, packet->data, packet->size); got != packet->size) {
        why = got < 0 ? avErrorText(got) : "文件在读取时变短了";
        return nullptr;
    }
    return packet;
}

// Decodes the picture: bytes that only begin like one are no picture. Sets its size.
bool decodes(const AVPacket& picture, AVCodecParameters& parameters, std::string& why) {
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    CodecContextPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!decoder) {
        why = "无法解码";
        return false;
    }
    decoder->thread_count = 1;
    decoder->max_pixels = CoverPicture::kMostPixels;
    FramePtr frame = makeFrame();
    int status = frame ? avcodec_open2(decoder.get(), codec, nullptr) : AVERROR(ENOMEM);
    if (status >= 0) {
        status = avcodec_send_packet(decoder.get(), &picture);
    }
    if (status >= 0) {
        status = avcodec_send_packet(decoder.get(), nullptr);  // a picture is all it holds
    }
    if (status >= 0) {
        status = avcodec_receive_frame(decoder.get(), frame.get());
    }
    if (status < 0 || frame->width <= 0 || frame->height <= 0 ||
        (frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags != 0) {
        why = "不是可以解码的图片" + (status < 0 ? ": " + avErrorText(status) : std::string());
        return false;
    }
    parameters.width = frame->width;
    parameters.height = frame->height;
    return true;
}

}  // namespace

void CoverPicture::HolderDeleter::operator()(AVFormatContext* holder) const {
    avformat_free_context(holder);
}

std::optional<CoverPicture> CoverPicture::load(const std::string& path,
                                               const AVIOInterruptCB* interrupt, std::string& why) {
    std::string error;
    // Opened as any input is (a regular file, never a device, pipe or playlist), its header
    // alone: the bytes are checked here, not by what a demuxer makes of them.
    InputContextPtr input = openInputFile(path, {}, interrupt, error, StreamInfo::Skip);
    if (!input) {
        why = "封面图片不能使用: " + error;
        return std::nullopt;
    }
    PacketPtr packet = wholeFile(*input, error);
    input.reset();
    if (!packet) {
        why = "封面图片 \"" + path + "\" 不能使用: " + error;
        return std::nullopt;
    }
    CoverPicture cover;
    cover.holder_.reset(avformat_alloc_context());
    AVStream* stream = cover.holder_ ? avformat_new_stream(cover.holder_.get(), nullptr) : nullptr;
    if (!stream) {
        why = "内存不足，封面图片 \"" + path + "\" 未使用";
        return std::nullopt;
    }
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = pictureCodec(packet->data, packet->size);
    if (stream->codecpar->codec_id == AV_CODEC_ID_NONE) {
        why = "封面图片 \"" + path + "\" 不能使用: 不是 JPEG 或 PNG 图片";
        return std::nullopt;
    }
    if (!decodes(*packet, *stream->codecpar, error)) {
        why = "封面图片 \"" + path + "\" 不能使用: " + error;
        return std::nullopt;
    }
    packet->stream_index = stream->index;
    packet->flags |= AV_PKT_FLAG_KEY;
    av_packet_move_ref(&stream->attached_pic, packet.get());
    stream->disposition = AV_DISPOSITION_ATTACHED_PIC;
    return cover;
}

const AVStream& CoverPicture::stream() const {
    return *holder_->streams[0];
}

}  // namespace talwyn::media
