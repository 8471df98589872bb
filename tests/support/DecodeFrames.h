#pragma once

#include "media/AvPtr.h"

#include <functional>
#include <string>
#include <vector>

// Decodes a file's best stream of one kind, frame by frame, as a player would.

namespace talwyn::test {

// Calls `each` with every decoded frame until it returns false; false when the file or its
// stream cannot be read.
inline bool decodeFrames(const std::string& path, AVMediaType type,
                         const std::function<bool(const AVFrame&)>& each) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    media::InputContextPtr input(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        return false;
    }
    const int index = av_find_best_stream(raw, type, -1, -1, nullptr, 0);
    if (index < 0) {
        return false;
    }
    const AVStream* stream = raw->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    media::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return false;
    }
    media::PacketPtr packet = media::makePacket();
    media::FramePtr frame = media::makeFrame();
    bool more = true;
    const auto drain = [&] {
        while (more && avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            more = each(*frame);
            av_frame_unref(frame.get());
        }
    };
    while (more && av_read_frame(raw, packet.get()) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(decoder.get(), packet.get());
            drain();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return true;
}

// Every decoded sample of the file's sound as bytes, in order, whatever the layout: what two
// files must share to sound the same, sample for sample.
inline std::string decodedSampleBytes(const std::string& path) {
    std::string bytes;
    decodeFrames(path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame& frame) {
        const auto format = AVSampleFormat(frame.format);
        const int planes = av_sample_fmt_is_planar(format) ? frame.ch_layout.nb_channels : 1;
        const int size = frame.nb_samples * av_get_bytes_per_sample(format) *
                         (planes == 1 ? frame.ch_layout.nb_channels : 1);
        for (int p = 0; p < planes; ++p) {
            bytes.append(reinterpret_cast<const char*>(frame.extended_data[p]), size_t(size));
        }
        return true;
    });
    return bytes;
}

// The decoded sound of the file's first channel as floating-point samples.
inline std::vector<float> decodedFirstChannel(const std::string& path) {
    std::vector<float> sound;
    decodeFrames(path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame& frame) {
        const auto format = AVSampleFormat(frame.format);
        const int step = av_sample_fmt_is_planar(format) ? 1 : frame.ch_layout.nb_channels;
        for (int i = 0; i < frame.nb_samples; ++i) {
            const int at = i * step;
            switch (av_get_packed_sample_fmt(format)) {
                case AV_SAMPLE_FMT_FLT:
                    sound.push_back(reinterpret_cast<const float*>(frame.extended_data[0])[at]);
                    break;
                case AV_SAMPLE_FMT_S16:
                    sound.push_back(reinterpret_cast<const int16_t*>(frame.extended_data[0])[at] /
                                    32768.0f);
                    break;
                case AV_SAMPLE_FMT_S32:
                    sound.push_back(
                        float(reinterpret_cast<const int32_t*>(frame.extended_data[0])[at] /
                              2147483648.0));
                    break;
                default:  // a format the tests do not expect: nothing, so that they fail
                    sound.clear();
                    return false;
            }
        }
        return true;
    });
    return sound;
}

}  // namespace talwyn::test
