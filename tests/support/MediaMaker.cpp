/*
 * Builds test media with the FFmpeg libraries. makeMedia opens an output for the container the
 * path names, then sets up an MPEG-4 video track and a sound track (the codec comes from a name or
 * the extension) and an optional JPEG cover stream. It writes the header and the cover, then
 * generated pictures and tone samples in time order, and finally flushes the encoders and writes
 * the trailer. makePicture encodes one still picture and writes the packet's bytes as the file.
 * Both return an empty string on success, else a message for the first step that failed, stopping
 * there.
 */
#include "support/MediaMaker.h"

#include "media/AvError.h"
#include "media/AvPtr.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

namespace talwyn::test {
namespace {

using namespace talwyn::media;

// encoder owns its codec context; stream belongs to the format context it was added to.
struct Track {
    CodecContextPtr encoder;
    AVStream* stream = nullptr;
};

// Runs setup before the encoder is opened, so every field set there takes effect. The new stream
// copies the encoder's parameters and time base.
std::string openTrack(AVFormatContext* out, Track& track, AVCodecID id,
                      const std::function<void(AVCodecContext*)>& setup) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) {
        return std::string("no encoder ") + avcodec_get_name(id);
    }
    track.encoder.reset(avcodec_alloc_context3(codec));
    setup(track.encoder.get());
    // Set before opening: containers that keep codec headers in their own header need the encoder
    // to put them in extradata.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) {
        track.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (const int status = avcodec_open2(track.encoder.get(), codec, nullptr); status < 0) {
        return "cannot open encoder: " + avErrorText(status);
    }
    track.stream = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(track.stream->codecpar, track.encoder.get());
    track.stream->time_base = track.encoder->time_base;
    return {};
}

// A null frame puts the encoder into draining. The loop then takes every packet it has ready; the
// negative status that ends the loop (more input needed, or end of stream) is not an error.
std::string write(AVFormatContext* out, Track& track, AVFrame* frame) {
    if (const int status = avcodec_send_frame(track.encoder.get(), frame); status < 0) {
        return "encode: " + avErrorText(status);
    }
    PacketPtr packet = makePacket();
    while (avcodec_receive_packet(track.encoder.get(), packet.get()) >= 0) {
        // The muxer may replace the stream's time base when the header is written, so timestamps
        // are converted from the encoder's base to the stream's.
        av_packet_rescale_ts(packet.get(), track.encoder->time_base, track.stream->time_base);
        packet->stream_index = track.stream->index;
        if (const int status = av_interleaved_write_frame(out, packet.get()); status < 0) {
            return "write: " + avErrorText(status);
        }
    }
    return {};
}

// The extension match is case-sensitive, so ".MP3" falls through to PCM. Any depth other than 24
// or 32 gives 16-bit PCM.
AVCodecID audioCodecFor(const std::string& path, const MediaSpec& spec) {
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension == ".mp3") {
        return AV_CODEC_ID_MP3;
    }
    if (extension == ".flac") {
        return AV_CODEC_ID_FLAC;
    }
    if (extension == ".m4a") {
        return AV_CODEC_ID_AAC;
    }
    if (extension == ".ogg") {
        return AV_CODEC_ID_VORBIS;
    }
    if (spec.floatSamples) {
        return AV_CODEC_ID_PCM_F32LE;
    }
    return spec.bits == 24   ? AV_CODEC_ID_PCM_S24LE
           : spec.bits == 32 ? AV_CODEC_ID_PCM_S32LE
                             : AV_CODEC_ID_PCM_S16LE;
}

// The encoder's format nearest to the asked depth.
AVSampleFormat sampleFormatFor(const AVCodec* codec, const MediaSpec& spec) {
    const AVSampleFormat wanted = spec.floatSamples ? AV_SAMPLE_FMT_FLT
                                  : spec.bits > 16  ? AV_SAMPLE_FMT_S32
                                                    : AV_SAMPLE_FMT_S16;
    // Defaults to the encoder's first listed format. A later match replaces it, so the last format
    // whose packed form equals the wanted one wins, planar or not.
    AVSampleFormat chosen = codec->sample_fmts[0];
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (av_get_packed_sample_fmt(*f) == wanted) {
            chosen = *f;
        }
    }
    return chosen;
}

// One sample of a tone that uses every bit of the depth (the low bits are not zero).
void putSample(AVFrame* frame, int channel, int index, double value, int bits) {
    const auto format = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    // Packed samples interleave channels: stereo, index 5, channel 1 goes to slot 11. Planar
    // samples use the channel's plane at the index itself.
    const int slot = planar ? index : index * frame->ch_layout.nb_channels + channel;
    uint8_t* data = frame->extended_data[planar ? channel : 0];
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16:
            reinterpret_cast<int16_t*>(data)[slot] = int16_t(std::lround(value * 32000));
            break;
        case AV_SAMPLE_FMT_S32: {
            // For 24 bits, top is 8388607. The tone is scaled by 0.9 and offset by -3 to 3 from
            // index % 7, so the low bits vary. The shift then puts the 24-bit value in the top
            // bits of the 32-bit word.
            const int64_t top = (int64_t(1) << (bits - 1)) - 1;
            const int64_t sample = std::llround(value * top * 0.9) + (index % 7) - 3;
            reinterpret_cast<int32_t*>(data)[slot] = int32_t(sample << (32 - bits));
            break;
        }
        default:
            // The tiny offset from index % 7 keeps the low mantissa bits from repeating the tone
            // exactly.
            reinterpret_cast<float*>(data)[slot] = float(value * 0.9 + (index % 7) * 1e-7);
            break;
    }
}

// A small JPEG picture as the file's cover, written right after the header.
std::string addCover(AVFormatContext* out, const MediaSpec& spec, PacketPtr& cover, int& index) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    CodecContextPtr encoder(avcodec_alloc_context3(codec));
    encoder->width = spec.coverWidth;
    encoder->height = spec.coverHeight;
    encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
    encoder->time_base = {1, 25};
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0) {
        return "cannot open the JPEG encoder";
    }
    FramePtr picture = makeFrame();
    picture->format = encoder->pix_fmt;
    picture->width = spec.coverWidth;
    picture->height = spec.coverHeight;
    av_frame_get_buffer(picture.get(), 0);
    for (int plane = 0; plane < 3; ++plane) {
        // 4:2:0 chroma has half the rows, rounded up: a height of 5 gives 3 chroma rows.
        const int rows = plane ? (spec.coverHeight + 1) / 2 : spec.coverHeight;
        std::memset(picture->data[plane], plane ? 90 : 200,
                    size_t(picture->linesize[plane]) * rows);
    }
    cover = makePacket();
    if (avcodec_send_frame(encoder.get(), picture.get()) < 0 ||
        avcodec_receive_packet(encoder.get(), cover.get()) < 0) {
        return "cannot encode the cover";
    }
    AVStream* stream = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(stream->codecpar, encoder.get());
    // Marks the stream as an attached picture, so readers treat its one packet as the cover, not
    // as video.
    stream->disposition = AV_DISPOSITION_ATTACHED_PIC;
    stream->time_base = {1, 90000};
    index = stream->index;
    return {};
}

}  // namespace

std::string makePicture(const std::string& path, int width, int height, int shade) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // The path is lowered first, so ".PNG" also counts.
    const bool png = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".png") == 0;
    const AVCodec* codec = avcodec_find_encoder(png ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG);
    CodecContextPtr encoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!encoder) {
        return "no picture encoder";
    }
    encoder->width = width;
    encoder->height = height;
    // PNG gets a single grey plane; JPEG gets three YUV planes, with neutral chroma 128 and luma
    // at the shade.
    encoder->pix_fmt = png ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_YUVJ420P;
    encoder->time_base = {1, 25};
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0) {
        return "cannot open the picture encoder";
    }
    FramePtr picture = makeFrame();
    picture->format = encoder->pix_fmt;
    picture->width = width;
    picture->height = height;
    if (av_frame_get_buffer(picture.get(), 0) < 0) {
        return "cannot make the picture";
    }
    for (int plane = 0; plane < (png ? 1 : 3); ++plane) {
        const int rows = plane ? (height + 1) / 2 : height;
        std::memset(picture->data[plane], plane ? 128 : shade,
                    size_t(picture->linesize[plane]) * rows);
    }
    PacketPtr packet = makePacket();
    // Sending null after the frame drains the encoder, so its one packet can be received even if
    // the encoder holds frames back.
    if (avcodec_send_frame(encoder.get(), picture.get()) < 0 ||
        avcodec_send_frame(encoder.get(), nullptr) < 0 ||
        avcodec_receive_packet(encoder.get(), packet.get()) < 0) {
        return "cannot encode the picture";
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return "cannot write " + path;
    }
    const bool written =
        std::fwrite(packet->data, 1, size_t(packet->size), file) == size_t(packet->size);
    // The file is closed in every case; success needs both the full write and the close.
    return std::fclose(file) == 0 && written ? std::string() : "cannot write " + path;
}

std::string makeMedia(const std::string& path, const MediaSpec& spec) {
    AVFormatContext* raw = nullptr;
    // The muxer is guessed from the file name.
    if (avformat_alloc_output_context2(&raw, nullptr, nullptr, path.c_str()) < 0) {
        return "no muxer for " + path;
    }
    OutputContextPtr out(raw);
    Track video, audio;
    std::string error;
    if (spec.video) {
        error = openTrack(out.get(), video, AV_CODEC_ID_MPEG4, [&](AVCodecContext* c) {
            c->width = spec.width;
            c->height = spec.height;
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->time_base = {1, spec.fps};
            c->framerate = {spec.fps, 1};
            // One keyframe per second of video.
            c->gop_size = spec.fps;
            c->bit_rate = 400000;
            if (spec.pixelWidth != spec.pixelHeight) {
                c->sample_aspect_ratio = {spec.pixelWidth, spec.pixelHeight};
            }
        });
        if (error.empty() && spec.pixelWidth != spec.pixelHeight) {
            // The pixel shape goes both into the encoder (its stream header) and onto the
            // container's stream.
            video.stream->sample_aspect_ratio = {spec.pixelWidth, spec.pixelHeight};
        }
        if (error.empty() && (spec.displayTurn != 0 || spec.displayMirror)) {
            // Added before the header is written, so the muxer can store it.
            auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(
                video.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            // As phones write it: an angle of 90 here is shown turned clockwise (players report
            // it as -90). The flip acts on the shown picture: mirroring the decoded picture
            // before turning it is turning it the other way, then mirroring.
            av_display_rotation_set(matrix,
                                    spec.displayMirror ? -spec.displayTurn : spec.displayTurn);
            // For example, a turn of 90 with mirroring sets a rotation of -90 and then flips
            // horizontally.
            if (spec.displayMirror) {
                av_display_matrix_flip(matrix, 1, 0);
            }
        }
    }
    if (error.empty() && spec.audio) {
        const AVCodec* named = spec.audioCodec.empty()
                                   ? nullptr
                                   : avcodec_find_encoder_by_name(spec.audioCodec.c_str());
        // A named encoder that does not exist fails at once. An empty name leaves the choice to
        // the extension.
        if (!spec.audioCodec.empty() && !named) {
            return "no encoder " + spec.audioCodec;
        }
        const AVCodecID id = named ? named->id : audioCodecFor(path, spec);
        error = openTrack(out.get(), audio, id, [&](AVCodecContext* c) {
            c->sample_rate = spec.sampleRate;
            av_channel_layout_default(&c->ch_layout, spec.channels);
            // avcodec_alloc_context3 has set c->codec, so the encoder's supported formats can be
            // read here.
            c->sample_fmt = sampleFormatFor(c->codec, spec);
            c->time_base = {1, spec.sampleRate};
            if (spec.frameSize > 0) {
                c->frame_size = spec.frameSize;
            }
            if (id == AV_CODEC_ID_FLAC) {
                // FLAC stores 24 bits for any depth above 16.
                c->bits_per_raw_sample = spec.bits > 16 ? 24 : 16;
            }
            if (id == AV_CODEC_ID_MP3) {
                c->bit_rate = 128000;
            }
        });
    }
    PacketPtr cover;
    int coverIndex = -1;
    if (error.empty() && spec.coverWidth > 0) {
        error = addCover(out.get(), spec, cover, coverIndex);
    }
    if (!error.empty()) {
        return error;
    }
    for (const auto& [key, value] : spec.tags) {
        av_dict_set(&out->metadata, key.c_str(), value.c_str(), 0);
    }
    AVDictionary* options = nullptr;
    for (const auto& [key, value] : spec.muxerOptions) {
        av_dict_set(&options, key.c_str(), value.c_str(), 0);
    }
    // The file must be open before the header is written. Options the muxer does not use remain in
    // the dictionary and are freed with it.
    const bool opened = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
                        avformat_write_header(out.get(), &options) >= 0;
    av_dict_free(&options);
    if (!opened) {
        return "cannot write " + path;
    }
    if (cover) {
        cover->stream_index = coverIndex;
        // The cover goes out first, at time 0, as a keyframe, before any picture or sound.
        cover->pts = cover->dts = 0;
        cover->flags |= AV_PKT_FLAG_KEY;
        if (av_interleaved_write_frame(out.get(), cover.get()) < 0) {
            return "cannot write the cover of " + path;
        }
    }

    // For example, 2 s at 25 fps gives 50 pictures, and at 44100 Hz gives 88200 samples.
    const int frames = spec.video ? int(std::lround(spec.seconds * spec.fps)) : 0;
    const int64_t samples = spec.audio ? int64_t(std::llround(spec.seconds * spec.sampleRate)) : 0;
    int frameIndex = 0;
    int64_t sampleIndex = 0;
    FramePtr picture = makeFrame();
    FramePtr sound = makeFrame();
    // Pictures and sound are written in time order so the file interleaves well.
    while (frameIndex < frames || sampleIndex < samples) {
        // A finished stream's time becomes 1e9, so the other one always wins; ties go to the
        // picture. With 25 fps and 1024-sample sound frames: the picture at 0, the sound at 0 and
        // 0.023 s, then the picture at 0.04 s.
        const double pictureTime = frameIndex < frames ? double(frameIndex) / spec.fps : 1e9;
        const double soundTime =
            sampleIndex < samples ? double(sampleIndex) / spec.sampleRate : 1e9;
        if (pictureTime <= soundTime) {
            picture->format = AV_PIX_FMT_YUV420P;
            picture->width = spec.width;
            picture->height = spec.height;
            // The previous round's unref leaves the frame without buffers, so fresh ones are
            // allocated for each picture.
            av_frame_get_buffer(picture.get(), 0);
            if (!spec.solidYuv.empty()) {
                // Pictures past the end of the list reuse its last colour.
                const auto& colour =
                    spec.solidYuv[std::min<size_t>(size_t(frameIndex), spec.solidYuv.size() - 1)];
                for (int plane = 0; plane < 3; ++plane) {
                    const int rows = plane ? spec.height / 2 : spec.height;
                    std::memset(picture->data[plane], colour[size_t(plane)],
                                size_t(picture->linesize[plane]) * rows);
                }
            }
            for (int y = 0; y < spec.height && spec.solidYuv.empty(); ++y) {
                for (int x = 0; x < spec.width; ++x) {
                    // With cornerMark, the top-left quarter of width and height is bright and the
                    // rest dark, with grey chroma. Otherwise a diagonal gradient shifts by 4 per
                    // picture, so consecutive pictures differ.
                    const bool mark = x < spec.width / 4 && y < spec.height / 4;
                    picture->data[0][y * picture->linesize[0] + x] =
                        spec.cornerMark ? (mark ? 235 : 80)
                                        : uint8_t((x + y + frameIndex * 4) % 256);
                }
            }
            for (int y = 0; y < spec.height / 2 && spec.solidYuv.empty(); ++y) {
                for (int x = 0; x < spec.width / 2; ++x) {
                    picture->data[1][y * picture->linesize[1] + x] =
                        spec.cornerMark ? 128 : uint8_t(128 + y % 64);
                    picture->data[2][y * picture->linesize[2] + x] =
                        spec.cornerMark ? 128 : uint8_t(64 + (x + frameIndex) % 128);
                }
            }
            // The time base is 1/fps, so the picture's index is its timestamp.
            picture->pts = frameIndex++;
            error = write(out.get(), video, picture.get());
            av_frame_unref(picture.get());
        } else {
            // Encoders that report no fixed frame size, such as PCM, get 1024 samples per frame.
            // The last frame holds what is left: 88200 samples make 86 full frames and one of 136.
            const int frameSize = audio.encoder->frame_size > 0 ? audio.encoder->frame_size : 1024;
            const int count = int(std::min<int64_t>(frameSize, samples - sampleIndex));
            sound->format = audio.encoder->sample_fmt;
            sound->sample_rate = spec.sampleRate;
            av_channel_layout_default(&sound->ch_layout, spec.channels);
            sound->nb_samples = count;
            av_frame_get_buffer(sound.get(), 0);
            for (int i = 0; i < count; ++i) {
                const double t = double(sampleIndex + i) / spec.sampleRate;
                const double value = 0.25 * std::sin(2 * M_PI * 440 * t);
                for (int c = 0; c < spec.channels; ++c) {
                    putSample(sound.get(), c, i, value, spec.bits);
                }
            }
            // The time base is 1/sampleRate, so the count of samples written so far is the
            // timestamp.
            sound->pts = sampleIndex;
            sampleIndex += count;
            error = write(out.get(), audio, sound.get());
            av_frame_unref(sound.get());
        }
        if (!error.empty()) {
            return error;
        }
    }
    // Flushes each opened encoder with a null frame so buffered packets are written. A track that
    // was never set up has no encoder and is skipped.
    for (Track* track : {&video, &audio}) {
        if (track->encoder && !(error = write(out.get(), *track, nullptr)).empty()) {
            return error;
        }
    }
    // The trailer completes the container, for example any index that is written at the end.
    if (av_write_trailer(out.get()) < 0) {
        return "cannot finish " + path;
    }
    return {};
}

}  // namespace talwyn::test
