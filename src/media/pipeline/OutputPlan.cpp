/*
 * Turns the user's output options and a summary of the input's streams into an OutputPlan: a
 * muxer, plus an audio plan and a video plan fitted to what the chosen encoder and container
 * accept. For the VCD, SVCD and DVD targets, fixed standard settings replace the user's codec
 * choices. makeOutputPlan picks the muxer, decides between PAL and NTSC, then plans audio and then
 * video. Each step appends what it had to change to plan.notes and puts a refusal in plan.error,
 * and a set error ends planning. partRefusal then says whether a part of the input can be
 * converted under the finished plan.
 */
#include "media/pipeline/OutputPlan.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace talwyn::media {
namespace {

// One disc standard's values. planAudio takes the codec, sample rate and audio bit rate,
// planFrameSize and frameRateFor take the size and rate, planVideoRates takes the video rates,
// buffer and GOP, and makeOutputPlan takes the last three for the muxer.
struct TargetSettings {
    const char* muxer;
    AVCodecID video, audio;
    int width, height;
    AVRational rate;
    int64_t videoBitRate, maxRate, minRate;
    int bufferSize, gop;
    int sampleRate;
    int64_t audioBitRate;
    int packetSize, muxRate;
    double preload;
};

// The standard settings of the disc formats, for PAL and for NTSC.
TargetSettings targetSettings(TOptionTargetType target, bool ntsc) {
    // NTSC gets 30000/1001 and a GOP of 18; PAL gets 25 and a GOP of 15. Only the size, rate and
    // GOP change with the norm.
    const AVRational rate = ntsc ? AVRational{30000, 1001} : AVRational{25, 1};
    const int gop = ntsc ? 18 : 15;
    switch (target) {
        case TOptionTargetType::ttVCD:
            return {"vcd",
                    AV_CODEC_ID_MPEG1VIDEO,
                    AV_CODEC_ID_MP2,
                    352,
                    ntsc ? 240 : 288,
                    rate,
                    1150000,
                    1150000,
                    1150000,
                    40 * 1024 * 8,
                    gop,
                    44100,
                    224000,
                    2324,
                    2 * 75 * 2352,
                    0.44};
        case TOptionTargetType::ttSVCD:
            return {"svcd",
                    AV_CODEC_ID_MPEG2VIDEO,
                    AV_CODEC_ID_MP2,
                    480,
                    ntsc ? 480 : 576,
                    rate,
                    2040000,
                    2516000,
                    0,
                    224 * 1024 * 8,
                    gop,
                    44100,
                    224000,
                    2324,
                    0,
                    -1};
        // Reached for ttDVD and also for ttIgnore; makeOutputPlan builds these settings for every
        // target but uses them only when a disc target is set.
        default:
            return {"dvd",
                    AV_CODEC_ID_MPEG2VIDEO,
                    AV_CODEC_ID_AC3,
                    720,
                    ntsc ? 480 : 576,
                    rate,
                    6000000,
                    9000000,
                    0,
                    224 * 1024 * 8,
                    gop,
                    48000,
                    448000,
                    2048,
                    10080 * 1000,
                    -1};
    }
}

std::string lower(std::string text) {
    // The cast to unsigned char keeps std::tolower away from negative char values, which it does
    // not accept.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Returns the first value with the smallest distance, so ties go to the earlier entry; the vector
// must not be empty. E.g. {11025, 22050, 44100} with 32000: distances 20975, 9950 and 12100 give
// 22050.
template <typename T>
T nearest(const std::vector<T>& values, T wanted) {
    return *std::min_element(values.begin(), values.end(), [wanted](T a, T b) {
        return std::llabs(int64_t(a) - int64_t(wanted)) < std::llabs(int64_t(b) - int64_t(wanted));
    });
}

// The sample rates the encoder, and for some containers the muxer, accept; empty: any.
std::vector<int> allowedSampleRates(const AVCodec* encoder, const AVOutputFormat* muxer) {
    // The encoder's list ends at a 0 entry.
    std::vector<int> rates;
    if (encoder->supported_samplerates) {
        for (const int* rate = encoder->supported_samplerates; *rate; ++rate) {
            rates.push_back(*rate);
        }
    }
    const std::string name = muxer->name;
    // FLV and SWF take MP3 at three rates only, narrowed to those the encoder also lists. If none
    // of the three are listed, rates ends up empty and the MP3 list below applies.
    if ((name == "flv" || name == "swf") && encoder->id == AV_CODEC_ID_MP3) {
        std::vector<int> flash = {11025, 22050, 44100};
        if (!rates.empty()) {
            std::erase_if(flash, [&](int r) {
                return std::find(rates.begin(), rates.end(), r) == rates.end();
            });
        }
        rates = flash;
    }
    if (encoder->id == AV_CODEC_ID_MP3 && rates.empty()) {
        rates = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    }
    return rates;
}

// AC-3, MP2 and MP3 tables are in kbps and scaled to bit/s below; the AMR-NB modes are already in
// bit/s. Any other codec keeps the wanted rate. E.g. AC-3 with 200000 gives 192000, and MP2 at
// 22050 Hz with 224000 gives 160000, its highest.
int64_t fitAudioBitRate(AVCodecID codec, int sampleRate, int64_t wanted) {
    std::vector<int64_t> allowed;
    if (codec == AV_CODEC_ID_AC3) {
        allowed = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                   192, 224, 256, 320, 384, 448, 512, 576, 640};
    } else if (codec == AV_CODEC_ID_MP2) {
        // MP2 below 32 kHz uses the lower-rate table.
        allowed = sampleRate >= 32000 ? std::vector<int64_t>{32,  48,  56,  64,  80,  96,  112,
                                                             128, 160, 192, 224, 256, 320, 384}
                                      : std::vector<int64_t>{8,  16, 24, 32,  40,  48,  56,
                                                             64, 80, 96, 112, 128, 144, 160};
    } else if (codec == AV_CODEC_ID_MP3) {
        // The rates of MPEG-1, MPEG-2 and MPEG-2.5 Layer III, by sample rate.
        allowed = sampleRate >= 32000   ? std::vector<int64_t>{32,  40,  48,  56,  64,  80,  96,
                                                               112, 128, 160, 192, 224, 256, 320}
                  : sampleRate >= 16000 ? std::vector<int64_t>{8,  16, 24, 32,  40,  48,  56,
                                                               64, 80, 96, 112, 128, 144, 160}
                                        : std::vector<int64_t>{8, 16, 24, 32, 40, 48, 56, 64};
    } else if (codec == AV_CODEC_ID_AMR_NB) {
        return nearest<int64_t>({4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200}, wanted);
    } else {
        return wanted;
    }
    for (int64_t& rate : allowed) {
        rate *= 1000;
    }
    return nearest(allowed, wanted);
}

bool isLossless(const AVCodec* encoder) {
    // A codec flagged both lossless and lossy counts as lossy.
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(encoder->id);
    return descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS) &&
           !(descriptor->props & AV_CODEC_PROP_LOSSY);
}

// A linear search by stream index; null when no stream has it, e.g. when the best-stream index
// names none.
const StreamSummary* streamOf(const TFileStreamInfo& input, int index) {
    for (const StreamSummary& s : input.Streams) {
        if (s.index == index) {
            return &s;
        }
    }
    return nullptr;
}

// The encoder by its name, or the container's own for that kind of stream; nothing (with an
// error when a name was given or the container refuses it) when there is none to use.
const AVCodec* chooseEncoder(const std::string& name, AVCodecID fallback,
                             const AVOutputFormat* muxer, const char* kind, OutputPlan& plan) {
    const AVCodec* encoder = nullptr;
    // A given name wins over the fallback. An unknown name sets the error and returns null, and
    // makeOutputPlan stops on that error.
    if (!name.empty()) {
        encoder = avcodec_find_encoder_by_name(encoderName(name).c_str());
        if (!encoder) {
            plan.error = std::string("找不到") + kind + "编码器 \"" + name + "\"";
        }
    } else if (fallback != AV_CODEC_ID_NONE) {
        encoder = avcodec_find_encoder(fallback);
    }
    // avformat_query_codec gives 1 for yes, 0 for no, and a negative number when the muxer cannot
    // tell. Only a definite 0 refuses here.
    if (encoder && avformat_query_codec(muxer, encoder->id, FF_COMPLIANCE_NORMAL) == 0) {
        plan.error =
            std::string("输出格式 ") + muxer->name + " 不支持" + kind + "编码 " + encoder->name;
        return nullptr;
    }
    return encoder;
}

// PCM of the source's depth in the byte order of the chosen PCM codec; FLAC at 24 bits for
// anything deeper than 16 (it stores no floating point).
void keepSourceDepth(const StreamSummary& source, const AVOutputFormat* muxer, AudioPlan& audio,
                     OutputPlan& plan) {
    // An unknown depth counts as 16 bits.
    const int bits = source.bitsPerSample > 0 ? source.bitsPerSample : 16;
    // FLAC at 16 bits or fewer, with integer samples, keeps the format planAudio chose. Deeper or
    // floating-point sources get 24 significant bits in 32-bit integers, with a note only when
    // something above 24 bits or float is lost.
    if (audio.encoder->id == AV_CODEC_ID_FLAC) {
        if (bits > 16 || source.floatSamples) {
            audio.sampleFormat = AV_SAMPLE_FMT_S32;
            audio.bitsPerSample = 24;
            if (bits > 24 || source.floatSamples) {
                plan.notes.push_back("FLAC 最多保存 24 位，源文件的 " + std::to_string(bits) +
                                     " 位" + (source.floatSamples ? "浮点" : "") +
                                     "采样以 24 位保存");
            }
        }
        return;
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(audio.encoder->id);
    const std::string name = descriptor ? descriptor->name : "";
    // A prefix test: rfind from position 0 matches only at the start.
    if (name.rfind("pcm_", 0) != 0) {
        return;  // a lossy codec has no depth to keep
    }
    // Any PCM name not ending in "be", such as pcm_u8 or pcm_mulaw, is treated as little-endian.
    const bool bigEndian = name.size() > 2 && name.compare(name.size() - 2, 2, "be") == 0;
    // E.g. a 24-bit integer source with pcm_s16be chosen asks for pcm_s24be; a float source asks
    // for pcm_f32le or pcm_f32be.
    std::string wanted = source.floatSamples ? "pcm_f32"
                         : bits > 24         ? "pcm_s32"
                         : bits > 16         ? "pcm_s24"
                                             : "pcm_s16";
    wanted += bigEndian ? "be" : "le";
    const AVCodec* encoder = avcodec_find_encoder_by_name(wanted.c_str());
    // The new encoder replaces the old one only when the muxer does not refuse it, and its first
    // listed sample format is used. When the replacement and the 24-bit fallback are both refused,
    // the encoder and format stay as planned.
    if (encoder && avformat_query_codec(muxer, encoder->id, FF_COMPLIANCE_NORMAL) != 0) {
        audio.encoder = encoder;
        audio.sampleFormat = encoder->sample_fmts[0];
    } else if (source.floatSamples) {
        // A container without floating point keeps the most of it as 24-bit integers.
        const AVCodec* deep = avcodec_find_encoder_by_name(bigEndian ? "pcm_s24be" : "pcm_s24le");
        if (deep && avformat_query_codec(muxer, deep->id, FF_COMPLIANCE_NORMAL) != 0) {
            audio.encoder = deep;
            audio.sampleFormat = deep->sample_fmts[0];
        }
    }
}

std::optional<AudioPlan> planAudio(const TOutputOptions& o, const TFileStreamInfo& input,
                                   const AVOutputFormat* muxer, const TargetSettings* target,
                                   OutputPlan& plan) {
    const StreamSummary* source = streamOf(input, input.BestAudio);
    // No audio in the input, or audio turned off, gives no audio plan and no error.
    if (!source || o.DisableAudio) {
        return std::nullopt;
    }
    const AVCodec* encoder =
        chooseEncoder(target ? std::string() : o.AudioCodec,
                      target ? target->audio : muxer->audio_codec, muxer, "音频", plan);
    // A null encoder may come with an error set in chooseEncoder, which makeOutputPlan checks
    // after this returns.
    if (!encoder) {
        return std::nullopt;
    }
    AudioPlan audio;
    audio.encoder = encoder;

    // The target's rate comes first, then the user's positive rate, then the source's. E.g. MP3 in
    // FLV from a 48000 Hz source fits to 44100, with a note.
    int rate = target ? target->sampleRate
                      : (o.AudioSampleRate > 0 ? o.AudioSampleRate : source->sampleRate);
    if (const auto allowed = allowedSampleRates(encoder, muxer); !allowed.empty()) {
        const int fitted = nearest(allowed, rate);
        if (fitted != rate) {
            plan.notes.push_back("输出格式不支持采样率 " + std::to_string(rate) + " Hz，改用 " +
                                 std::to_string(fitted) + " Hz");
        }
        rate = fitted;
    }
    audio.sampleRate = rate;

    // Without a user choice, the source is mixed down to at most two channels.
    int channels = o.AudioChannels > 0 ? o.AudioChannels : std::min(source->channels, 2);
    if (encoder->ch_layouts) {
        int best = 0;
        // The layout list ends at an entry with 0 channels. A strictly smaller distance is needed
        // to replace the best, so ties keep the earlier layout. E.g. 2 wanted from layouts of 1
        // and 6 channels gives 1.
        for (const AVChannelLayout* layout = encoder->ch_layouts; layout->nb_channels; ++layout) {
            if (best == 0 || std::abs(layout->nb_channels - channels) < std::abs(best - channels)) {
                best = layout->nb_channels;
            }
        }
        if (best != channels) {
            plan.notes.push_back("输出格式不支持 " + std::to_string(channels) + " 声道，改用 " +
                                 std::to_string(best) + " 声道");
        }
        channels = best;
    }
    // These three codecs are also capped at stereo, after the layout fitting and with no note.
    if (encoder->id == AV_CODEC_ID_MP2 || encoder->id == AV_CODEC_ID_WMAV2 ||
        encoder->id == AV_CODEC_ID_MP3) {
        channels = std::min(channels, 2);
    }
    audio.channels = channels;

    // An encoder that lists no formats is assumed to take interleaved 16-bit samples.
    audio.sampleFormat = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (encoder->sample_fmts) {
        AVSampleFormat sixteen = AV_SAMPLE_FMT_NONE, floating = AV_SAMPLE_FMT_NONE;
        // Keeps the first 16-bit format (packed or planar) and the first single-precision float
        // format the encoder lists; double-precision formats are not considered.
        for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
            if (sixteen == AV_SAMPLE_FMT_NONE &&
                (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P)) {
                sixteen = *f;
            }
            if (floating == AV_SAMPLE_FMT_NONE &&
                (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT)) {
                floating = *f;
            }
        }
        // A lossy encoder that takes floats gets them: rounding to 16 bits first (and the dither
        // that rounding needs) would only add noise and work before it. Lossless ones keep the
        // 16 bits their profiles store.
        if (!isLossless(encoder) && floating != AV_SAMPLE_FMT_NONE) {
            audio.sampleFormat = floating;
        } else if (sixteen != AV_SAMPLE_FMT_NONE) {
            audio.sampleFormat = sixteen;  // enough for every source this program meets
        } else if (floating != AV_SAMPLE_FMT_NONE) {
            audio.sampleFormat = floating;
        }
    }

    if (o.KeepSourceQuality) {
        // keepSourceDepth may swap in another PCM encoder, so losslessness is worked out again
        // from audio.encoder, not from encoder.
        keepSourceDepth(*source, muxer, audio, plan);
    }
    audio.lossless = isLossless(audio.encoder);
    const int64_t wanted = target ? target->audioBitRate : o.AudioBitrate;
    // Lossless output gets no bit rate. The fitting uses the first chosen encoder's id and the
    // fitted sample rate.
    if (wanted > 0 && !audio.lossless) {
        audio.bitRate = fitAudioBitRate(encoder->id, rate, wanted);
        if (audio.bitRate != wanted) {
            // The new rate is printed with at most six characters, e.g. 192000 gives "192.00" and
            // 12200 gives "12.200".
            plan.notes.push_back("输出格式不支持音频比特率 " + std::to_string(wanted / 1000) +
                                 " kbps，改用 " +
                                 std::to_string(audio.bitRate / 1000.0).substr(0, 6) + " kbps");
        }
    }
    // The volume is in 256ths: 256 leaves it alone, 128 gives 0.5 and 512 gives 2.0.
    if (o.AudioVolume > 0 && o.AudioVolume != 256) {
        audio.volume = o.AudioVolume / 256.0;
    }
    if (o.AudioGainDb != 0) {
        // The gain in dB multiplies the volume, e.g. +6 dB by about 1.995, so volume 128 with +6
        // dB gives about 1.0.
        audio.volume *= std::pow(10.0, o.AudioGainDb / 20.0);
    }
    return audio;
}

// Accepts only the "W*H" form; "640x480" has no '*' and fails. atoi reads leading digits, so
// "640*480p" gives 640 and 480. The result is true only when both are positive.
bool parseSize(const std::string& text, int& width, int& height) {
    const auto star = text.find('*');
    if (star == std::string::npos) {
        return false;
    }
    width = std::atoi(text.substr(0, star).c_str());
    height = std::atoi(text.substr(star + 1).c_str());
    return width > 0 && height > 0;
}

// What of the picture's shape the frame size chose, for the aspect to follow.
struct PictureShape {
    int sourceWidth = 0, sourceHeight = 0;  // upright
    bool portrait = false;
    bool fixedFrame = false;  // a standard or the encoder fixes the frame size
};

PictureShape planFrameSize(const TOutputOptions& o, const StreamSummary& source,
                           const TargetSettings* target, const AVCodec* encoder, VideoPlan& video,
                           OutputPlan& plan) {
    // The upright source size is the default; a disc target replaces it with the standard's size,
    // and otherwise a "W*H" option does.
    const int sourceWidth = source.uprightWidth(), sourceHeight = source.uprightHeight();
    int width = sourceWidth, height = sourceHeight;
    if (target) {
        width = target->width;
        height = target->height;
    } else if (!o.FrameSize.empty() && !parseSize(o.FrameSize, width, height)) {
        plan.notes.push_back("无法识别画面大小 \"" + o.FrameSize + "\"，保持原画面大小");
    }
    // The area decides. E.g. 320x240 (76800) is nearest to 352x288 (101376); ties go to the
    // smaller size.
    if (encoder->id == AV_CODEC_ID_H263) {
        // H.263 knows five picture sizes only.
        static const std::pair<int, int> sizes[] = {
            {128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
        const auto best =
            *std::min_element(std::begin(sizes), std::end(sizes), [&](auto a, auto b) {
                return std::abs(a.first * a.second - width * height) <
                       std::abs(b.first * b.second - width * height);
            });
        if (best.first != width || best.second != height) {
            plan.notes.push_back("H.263 不支持画面大小 " + std::to_string(width) + "x" +
                                 std::to_string(height) + "，改用 " + std::to_string(best.first) +
                                 "x" + std::to_string(best.second));
        }
        width = best.first;
        height = best.second;
    }
    // A chosen size names the long side first. A portrait picture gets it the other way round
    // ("320*240" gives 240x320), unless a standard fixes the frame: then it is centred on black.
    // A fixed frame (shown at 4:3 unless an aspect is asked for, whatever its pixels) takes a
    // portrait picture between bars; so does any frame whose aspect would make it landscape.
    PictureShape shape;
    shape.sourceWidth = sourceWidth;
    shape.sourceHeight = sourceHeight;
    // The frame counts as fixed for any disc target and for H.263, and turning is then never
    // applied.
    shape.fixedFrame = target || encoder->id == AV_CODEC_ID_H263;
    shape.portrait = sourceHeight > sourceWidth;
    // Only a landscape size asked for a portrait source turns. A portrait source with no size
    // asked keeps its own, already portrait, size. E.g. 1080x1920 with "320*240" gives 240x320.
    const bool turnedFrame = shape.portrait && !shape.fixedFrame && width > height;
    if (turnedFrame) {
        std::swap(width, height);
        plan.notes.push_back("竖屏画面: 画面大小 " + std::to_string(height) + "*" +
                             std::to_string(width) + " 按竖向 " + std::to_string(width) + "x" +
                             std::to_string(height) + " 输出");
    }
    // RealVideo 1 and 2 need multiples of 16; others need even sizes. Sizes round down but never
    // below the alignment: 250 becomes 240, and 7 becomes 16.
    const int align = (encoder->id == AV_CODEC_ID_RV10 || encoder->id == AV_CODEC_ID_RV20) ? 16 : 2;
    video.width = std::max(align, width / align * align);
    video.height = std::max(align, height / align * align);

    return shape;
}

AVRational frameRateFor(const TOutputOptions& o, const StreamSummary& source,
                        const TargetSettings* target, const AVCodec* encoder, OutputPlan& plan) {
    AVRational rate{0, 1};
    if (target) {
        rate = target->rate;
    } else if (!o.FrameRate.empty() && av_parse_video_rate(&rate, o.FrameRate.c_str()) < 0) {
        plan.notes.push_back("无法识别帧率 \"" + o.FrameRate + "\"，保持原帧率");
        rate = {0, 1};
    }
    if (rate.num <= 0 || rate.den <= 0) {
        // The source's rate is turned into a fraction with terms up to 100000, e.g. 29.97 gives
        // 2997/100; a source without a rate gets 25.
        rate = source.frameRate > 0 ? av_d2q(source.frameRate, 100000) : AVRational{25, 1};
    }
    // MPEG-1 and MPEG-2 list a few rates beyond the standard that they then refuse.
    static const AVRational mpegRates[] = {{24000, 1001}, {24, 1}, {25, 1},
                                           {30000, 1001}, {30, 1}, {50, 1},
                                           {60000, 1001}, {60, 1}, {0, 0}};
    // av_find_nearest_q_idx needs a list ending at {0, 0}, as both the MPEG list above and the
    // encoder's own list do. An encoder with no list keeps any rate. E.g. 2997/100 fits to
    // 30000/1001 and a note is added.
    const bool mpeg =
        encoder->id == AV_CODEC_ID_MPEG1VIDEO || encoder->id == AV_CODEC_ID_MPEG2VIDEO;
    const AVRational* allowedRates = mpeg ? mpegRates : encoder->supported_framerates;
    if (allowedRates) {
        const AVRational fitted = allowedRates[av_find_nearest_q_idx(rate, allowedRates)];
        if (av_cmp_q(fitted, rate) != 0) {
            plan.notes.push_back("视频编码器 " + std::string(encoder->name) + " 不支持帧率 " +
                                 std::to_string(av_q2d(rate)).substr(0, 6) + "，改用 " +
                                 std::to_string(av_q2d(fitted)).substr(0, 6));
        }
        rate = fitted;
    }
    if (encoder->id == AV_CODEC_ID_MPEG4 || encoder->id == AV_CODEC_ID_H263 ||
        encoder->id == AV_CODEC_ID_FLV1) {
        // Keeps the numerator and denominator at 65535 or below; 30000/1001 is already within that
        // and stays as it is.
        rate = av_d2q(av_q2d(rate), 65535);  // these store the time base in 16 bits
    }
    return rate;
}

void planAspect(const TOutputOptions& o, const PictureShape& shape, VideoPlan& video,
                OutputPlan& plan) {
    // An aspect that does not parse, or has a zero or negative term, is ignored with no note.
    if (!o.FrameAspectRatio.empty()) {
        AVRational aspect{0, 1};
        if (av_parse_ratio(&aspect, o.FrameAspectRatio.c_str(), 1000, 0, nullptr) >= 0 &&
            aspect.num > 0 && aspect.den > 0) {
            // "4:3" or "16:9" names the long side first, as the sizes do.
            video.displayAspect =
                shape.portrait && !shape.fixedFrame && av_cmp_q(aspect, {1, 1}) > 0
                    ? av_inv_q(aspect)
                    : aspect;
        }
    }
    // A non-positive numerator means no aspect was set, so the frame is shown at 4:3.
    if (shape.portrait && shape.fixedFrame) {
        // The frame is shown at its standard shape; the picture keeps its own inside it.
        if (video.displayAspect.num <= 0) {
            video.displayAspect = {4, 3};
        }
        const double pictureShape = double(shape.sourceWidth) / shape.sourceHeight;
        const double frameShape = av_q2d(video.displayAspect);
        // The picture's width is the share of the frame width that keeps its own shape, rounded,
        // made even and clamped to [2, frame width]. E.g. PAL DVD 720x576 at 4:3 with a 1080x1920
        // source: 720 × 0.5625 / 1.333 ≈ 303.75 gives 304, and the height stays 576.
        video.pictureWidth =
            std::clamp(int(video.width * pictureShape / frameShape + 0.5) & ~1, 2, video.width);
        video.pictureHeight = video.height;
        plan.notes.push_back("竖屏画面: 该格式的画面大小固定为 " + std::to_string(video.width) +
                             "x" + std::to_string(video.height) + "，画面居中，两侧为黑边");
    }
}

AVPixelFormat pixelFormatFor(const AVCodec* encoder) {
    // The encoder's first listed format is used unless YUV420P appears anywhere in the list; with
    // no list, YUV420P is used.
    AVPixelFormat format = encoder->pix_fmts ? encoder->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    if (encoder->pix_fmts) {
        for (const AVPixelFormat* f = encoder->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
            if (*f == AV_PIX_FMT_YUV420P) {
                format = *f;
            }
        }
    }
    return format;
}

void planVideoRates(const TOutputOptions& o, const TargetSettings* target, const AVCodec* encoder,
                    VideoPlan& video) {
    // A disc target sets all five values and ignores the user's bit rate.
    if (target) {
        video.bitRate = target->videoBitRate;
        video.maxRate = target->maxRate;
        video.minRate = target->minRate;
        video.bufferSize = target->bufferSize;
        video.gopSize = target->gop;
    } else if (o.VideoBitrate > 0) {
        video.bitRate = o.VideoBitrate;
    }
    // A positive GOP option overrides even the target's.
    if (o.GroupPictureSize > 0) {
        video.gopSize = o.GroupPictureSize;
    }
    // Only an exactly four-character tag counts, and never for H.264. MKTAG puts the first
    // character in the lowest byte.
    if (o.VideoTag.size() == 4 && encoder->id != AV_CODEC_ID_H264) {
        video.codecTag = MKTAG(o.VideoTag[0], o.VideoTag[1], o.VideoTag[2], o.VideoTag[3]);
    }
}

std::optional<VideoPlan> planVideo(const TOutputOptions& o, const TFileStreamInfo& input,
                                   const AVOutputFormat* muxer, const TargetSettings* target,
                                   bool ntsc, OutputPlan& plan) {
    const StreamSummary* source = streamOf(input, input.BestVideo);
    // Same pattern as planAudio: no video or video turned off gives no plan and no error, and a
    // null encoder may come with an error set.
    if (!source || o.DisableVideo) {
        return std::nullopt;
    }
    const AVCodec* encoder =
        chooseEncoder(target ? std::string() : o.VideoCodec,
                      target ? target->video : muxer->video_codec, muxer, "视频", plan);
    if (!encoder) {
        return std::nullopt;
    }
    VideoPlan video;
    video.encoder = encoder;
    // Sizes are those of the upright picture: a phone's portrait clip stays portrait.
    video.orientation = source->orientation;
    // The frame size comes first because planAspect reads both the shape it returns and
    // video.width and video.height.
    const PictureShape shape = planFrameSize(o, *source, target, encoder, video, plan);
    video.frameRate = frameRateFor(o, *source, target, encoder, plan);
    (void)ntsc;
    planAspect(o, shape, video, plan);
    video.pixelFormat = pixelFormatFor(encoder);
    planVideoRates(o, target, encoder, video);
    return video;
}

}  // namespace

std::string encoderName(const std::string& catalogueName) {
    // Maps "libfaac" to "aac"; every other name is passed through as it is.
    return catalogueName == "libfaac" ? "aac" : catalogueName;
}

const AVOutputFormat* muxerFor(const std::string& extension, const std::string& formatName,
                               TOptionTargetType target) {
    // An explicit format name wins over the disc target and the extension. av_guess_format returns
    // null for a name it does not know, and makeOutputPlan turns that into an error.
    if (!formatName.empty()) {
        return av_guess_format(formatName.c_str(), nullptr, nullptr);
    }
    switch (target) {
        case TOptionTargetType::ttVCD:
            return av_guess_format("vcd", nullptr, nullptr);
        case TOptionTargetType::ttSVCD:
            return av_guess_format("svcd", nullptr, nullptr);
        case TOptionTargetType::ttDVD:
            return av_guess_format("dvd", nullptr, nullptr);
        case TOptionTargetType::ttIgnore:
            break;
    }
    static const std::map<std::string, const char*> byExtension = {
        {".wav", "wav"},   {".mp3", "mp3"},  {".wma", "asf"},   {".wmv", "asf"},
        {".asf", "asf"},   {".aac", "adts"}, {".m4a", "ipod"},  {".ogg", "ogg"},
        {".ra", "rm"},     {".rm", "rm"},    {".ac3", "ac3"},   {".aiff", "aiff"},
        {".aif", "aiff"},  {".mp2", "mp2"},  {".flac", "flac"}, {".amr", "amr"},
        {".flv", "flv"},   {".swf", "swf"},  {".avi", "avi"},   {".mkv", "matroska"},
        {".mov", "mov"},   {".mp4", "mp4"},  {".3gp", "3gp"},   {".mpg", "mpeg"},
        {".mpeg", "mpeg"}, {".m4v", "mp4"},
    };
    // Extensions carry their dot and are matched lower-case, so ".MP4" finds "mp4".
    const std::string ext = lower(extension);
    if (const auto it = byExtension.find(ext); it != byExtension.end()) {
        return av_guess_format(it->second, nullptr, nullptr);
    }
    // Any other extension is left to libavformat's own match on a file name built from it.
    return av_guess_format(nullptr, ("output" + ext).c_str(), nullptr);
}

OutputPlan makeOutputPlan(const TOutputOptions& o, const TFileStreamInfo& input) {
    OutputPlan plan;
    // An explicit extension option wins over the output file name's; std::filesystem gives ".mkv"
    // for "clip.mkv" and an empty string when there is none.
    const std::string extension =
        !o.FileExt.empty() ? o.FileExt : std::filesystem::path(o.FileName).extension().string();
    plan.muxer = muxerFor(extension, o.FileFormat, o.TargetType);
    if (!plan.muxer) {
        plan.error =
            "不支持的输出格式 \"" + (o.FileFormat.empty() ? extension : o.FileFormat) + "\"";
        return plan;
    }
    const bool disc = o.TargetType != TOptionTargetType::ttIgnore;
    bool ntsc = o.NormType == TOptionNormType::ntNTSC;
    // In auto mode NTSC is chosen when the best video's rate is within 0.1 of 29.97, so 30 fps
    // counts too while 25 does not. With no video the norm is PAL.
    if (o.NormType == TOptionNormType::ntAuto) {
        const StreamSummary* video = streamOf(input, input.BestVideo);
        ntsc = video && std::abs(video->frameRate - 29.97) < 0.1;
    }
    const TargetSettings settings = targetSettings(o.TargetType, ntsc);
    // target stays null unless a disc target is set; that null is what tells the planners to use
    // the user's options instead.
    const TargetSettings* target = disc ? &settings : nullptr;

    // Audio is planned before video, and an error from either ends planning with the plan as it
    // stands.
    plan.audio = planAudio(o, input, plan.muxer, target, plan);
    if (!plan.error.empty()) {
        return plan;
    }
    plan.video = planVideo(o, input, plan.muxer, target, ntsc, plan);
    if (!plan.error.empty()) {
        return plan;
    }
    if (!plan.audio && !plan.video) {
        // The message depends on whether the output can only hold sound: either the muxer has no
        // default video codec or video was turned off.
        const bool audioOnlyOutput = plan.muxer->video_codec == AV_CODEC_ID_NONE || o.DisableVideo;
        plan.error = audioOnlyOutput ? "输入文件中没有音频，无法转换为只有声音的格式"
                                     : "输入文件中没有可以转换的音频或视频";
        return plan;
    }
    // The target's muxer settings come first, and positive user values then override each one.
    if (target) {
        plan.packetSize = target->packetSize;
        plan.muxRate = target->muxRate;
        plan.muxPreload = target->preload;
    }
    if (o.PacketSize > 0) {
        plan.packetSize = o.PacketSize;
    }
    if (o.MuxRate > 0) {
        plan.muxRate = o.MuxRate;
    }
    return plan;
}

std::string partRefusal(const OutputPlan& plan, const TInputRange& range) {
    // An empty string means the conversion is allowed. The whole input is always allowed; a part
    // is allowed only for a plan with audio and no video.
    if (range.whole()) {
        return {};
    }
    if (plan.video) {
        return "只能转换整个视频，不能只转换其中的一段";
    }
    if (!plan.audio) {
        return "文件中没有声音，无法转换其中的一段";
    }
    return {};
}

}  // namespace talwyn::media
