/*
 * Checks whether a path names a media file worth converting, and describes it. LoadFile refuses
 * folders, files that are not regular and empty files. It then opens the file with a bounded,
 * interruptible open and refuses still-picture and text demuxers. Next, Describe fills the summary
 * from the opened context, and the first frames of the chosen stream are decoded to prove the
 * header true. Describe can also be called alone on a context opened elsewhere. FileInfoText only
 * formats what the last call left in info_, so it is read after LoadFile or Describe returned
 * true.
 */
#include "media/input/Probe.h"

#include "media/input/InputFile.h"

#include "media/AvError.h"
#include "media/AvPtr.h"
#include "media/input/CoverArt.h"
#include "media/input/DeclaredSize.h"
#include "media/input/FileTags.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>

namespace talwyn::media {
namespace {

// The sample rates sound is recorded at, with room on both sides.
constexpr int kLowestRate = 1000, kHighestRate = 3'000'000;

// Demuxers that read pictures or text, not audio or video.
bool isStillOrTextFormat(const std::string& name) {
    // A demuxer is refused by its exact name or by a "_pipe" ending; the size test above 5 keeps
    // the bare name "_pipe" from matching and keeps compare's offset inside the string.
    static const std::set<std::string> refused = {"tty", "image2", "image2pipe"};
    return refused.count(name) ||
           (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0);
}

// A stream counts only when it is not an attached cover picture. It also needs what a decoder
// needs: a video size above zero (ANSI art excluded), or an audio rate and channel count above
// zero. Subtitle, data and every other stream type never count.
bool isUsable(const AVStream* stream) {
    const AVCodecParameters* p = stream->codecpar;
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
        return false;  // cover art
    }
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
        return p->codec_id != AV_CODEC_ID_ANSI && p->width > 0 && p->height > 0;
    }
    if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
        return p->sample_rate > 0 && p->ch_layout.nb_channels > 0;
    }
    return false;
}

enum class Decoding {
    Frames,   // the first packets give a frame
    Nothing,  // the file ends without a packet of the stream
    Broken,   // packets that give no frame, or a read that fails
};

// What the stream's first packets decode to.
Decoding decodes(AVFormatContext* context, int streamIndex) {
    const AVStream* stream = context->streams[streamIndex];
    // Without a decoder for the codec nothing can be proved, so the stream is Broken rather than
    // empty.
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        return Decoding::Broken;
    }
    CodecContextPtr codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return Decoding::Broken;
    }
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    bool anyPacket = false;
    // The for-increment runs on continue as well, so packets of other streams use up the 500 reads
    // too. A file whose first 500 packets hold none of this stream ends as Broken.
    for (int read = 0; read < 500; ++read) {
        const int status = av_read_frame(context, packet.get());
        if (status < 0) {
            // A null packet puts the decoder into draining, so a frame held back by a delaying
            // decoder can still come out in this same pass.
            avcodec_send_packet(codec.get(), nullptr);  // drain what is buffered
        } else if (packet->stream_index != streamIndex) {
            av_packet_unref(packet.get());
            continue;
        } else {
            anyPacket = true;
            avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
        }
        // One receive per packet: a decoder that needs several packets before its first frame
        // simply loops again, and the first frame it returns ends the check.
        if (avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
            return Decoding::Frames;
        }
        if (status < 0) {
            // After draining, the verdict is final. A clean end of file with no packet of the
            // stream is Nothing; any other read error, or packets that gave no frame even after
            // the drain, is Broken.
            return status == AVERROR_EOF && !anyPacket ? Decoding::Nothing : Decoding::Broken;
        }
    }
    return Decoding::Broken;
}

// The depth of the samples the decoder gives: the stored bits of a 24-bit source, not the 32 it
// is decoded into.
int bitsPerSample(const AVCodecParameters& p) {
    // Stored bits come first (24 for 24-bit FLAC decoded into 32-bit samples). Next comes the
    // codec's fixed width, which PCM codecs have. Only then does the decoded format's byte width
    // times 8 decide.
    if (p.bits_per_raw_sample > 0) {
        return p.bits_per_raw_sample;
    }
    if (const int coded = av_get_bits_per_sample(p.codec_id); coded > 0) {
        return coded;
    }
    return av_get_bytes_per_sample(AVSampleFormat(p.format)) * 8;
}

bool isFloat(int format) {
    // Planar and packed alike: the packed form of FLTP is FLT, and that of DBLP is DBL.
    const AVSampleFormat packed = av_get_packed_sample_fmt(AVSampleFormat(format));
    return packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL;
}

// A tag's value on one line of a description, long texts (lyrics) cut short.
std::string oneLine(std::string value) {
    std::replace(value.begin(), value.end(), '\n', ' ');
    std::replace(value.begin(), value.end(), '\r', ' ');
    constexpr size_t kLongest = 160;
    if (value.size() > kLongest) {
        size_t cut = kLongest;
        // Steps back over UTF-8 continuation bytes (10xxxxxx). For example, a three-byte character
        // at bytes 159 to 161 gives a cut of 159, so the whole character is dropped rather than
        // split.
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) {
            --cut;  // not inside a character
        }
        value = value.substr(0, cut) + "…";
    }
    return value;
}

std::string timeText(int64_t microseconds) {
    // Hours are not wrapped, and the last field is centiseconds: 3 723 450 000 µs prints as
    // 01:02:03.45.
    const int64_t seconds = microseconds / 1000000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", (long long)(seconds / 3600),
                  (long long)(seconds / 60 % 60), (long long)(seconds % 60),
                  (long long)(microseconds / 10000 % 100));
    return text;
}

// The open's interrupt callback, nonzero once the flag is set. It reads its opaque
// unconditionally, so LoadFile installs it only when a flag was given.
int abandoned(void* flag) {
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

}  // namespace

bool Probe::LoadFile(const std::string& fileName, const std::string& formatName,
                     const std::atomic<bool>* abandon) {
    // Every earlier result is cleared first, so a failed call never leaves the previous file's
    // description, size or reason behind.
    fileName_ = fileName;
    info_ = {};
    fileSize_ = 0;
    lastError_.clear();
    gaveUp_ = false;

    std::error_code error;
    const std::filesystem::path path(fileName);
    // The error_code overloads keep filesystem failures from throwing. A path that cannot be
    // looked at falls through to notARegularFile, which states the reason.
    if (std::filesystem::is_directory(path, error)) {
        lastError_ = "\"" + fileName + "\" 是一个文件夹，不是音频或视频文件";
        return false;
    }
    if (std::string why = notARegularFile(fileName); !why.empty()) {
        lastError_ = std::move(why);
        return false;
    }
    // On failure, file_size with an error_code returns uintmax_t(-1), which becomes -1 here and
    // passes; only exactly 0 bytes is refused.
    fileSize_ = int64_t(std::filesystem::file_size(path, error));
    if (fileSize_ == 0) {
        lastError_ = "文件 \"" + fileName + "\" 是空的 (0 字节)";
        return false;
    }

    // The const_cast only fits the callback's void* opaque; abandoned loads the flag and never
    // stores to it.
    const AVIOInterruptCB interrupt{&abandoned, const_cast<std::atomic<bool>*>(abandon)};
    const auto started = std::chrono::steady_clock::now();
    InputContextPtr context =
        openInputFile(fileName, formatName, abandon ? &interrupt : nullptr, lastError_);
    if (!context) {
        // A failed open is a give-up, not a verdict on the file, when the flag was set or the open
        // used up its whole limit, timed from just before the call. ProbeCache then keeps no
        // refusal.
        gaveUp_ = (abandon && abandon->load()) ||
                  std::chrono::steady_clock::now() - started >= openingLimit();
        return false;
    }
    const std::string demuxer = context->iformat->name;
    // Checked after the open because the demuxer is only known once probing has chosen it.
    if (isStillOrTextFormat(demuxer)) {
        lastError_ = "\"" + fileName + "\" 是图片或文本文件 (" + demuxer + ")，不是音频或视频文件";
        return false;
    }

    if (!Describe(context.get(), fileName)) {
        return false;
    }
    // A header can promise streams that the data does not hold: decode the first frames.
    const int check = info_.BestVideo >= 0 ? info_.BestVideo : info_.BestAudio;
    // Video is checked in preference to audio. Describe returned true only with at least one
    // stream kept, so check is a valid index.
    Decoding found = decodes(context.get(), check);
    if (found == Decoding::Frames) {
        return true;
    }
    // Damaged pictures with sound that plays: the file is its sound (read afresh from the start).
    if (check == info_.BestVideo && info_.BestAudio >= 0) {
        std::string ignored;
        // decodes has already read the first context past its start, so the sound is checked on a
        // fresh open from the beginning. That open's error text is discarded because the later
        // messages decide what is said.
        InputContextPtr again =
            openInputFile(fileName, formatName, abandon ? &interrupt : nullptr, ignored);
        const Decoding sound = again ? decodes(again.get(), info_.BestAudio) : Decoding::Broken;
        if (sound == Decoding::Frames) {
            // Video summaries go, so later users see an audio-only file; BestAudio stays as
            // Describe chose it.
            std::erase_if(info_.Streams, [](const StreamSummary& s) { return s.video; });
            info_.BestVideo = -1;
            return true;
        }
        // If the video saw no packet at all, the sound's verdict stands; a video that was broken
        // stays Broken whatever the sound gave.
        found = found == Decoding::Nothing ? sound : Decoding::Broken;
    }
    // Tested only here because an interrupted read shows up as a failing read, i.e. Broken; the
    // flag turns that into a cancel and a give-up instead of damage.
    if (abandon && abandon->load()) {
        gaveUp_ = true;
        lastError_ = "打开文件 \"" + fileName + "\" 时已取消";
        return false;
    }
    // No packet at all is a file written with nothing in it (a recording stopped at once), unless
    // its header promised some: a length, or data the file does not reach.
    if (found == Decoding::Nothing && info_.Duration <= 0) {
        const DeclaredSize declared = declaredSizeOf(fileName);
        if (!declared.cut() && !declared.unended && declared.declaredSamples <= 0) {
            lastError_ =
                "文件 \"" + fileName + "\" 中没有可以转换的内容 (其中的音频或视频长度为 0)";
            return false;
        }
    }
    lastError_ = "文件 \"" + fileName + "\" 已损坏或不完整，无法解码其中的音频或视频";
    return false;
}

bool Probe::Describe(AVFormatContext* context, const std::string& fileName) {
    fileName_ = fileName;
    info_ = {};
    std::error_code error;
    // Describe resets its own fields, so under LoadFile the size is read a second time; lastError_
    // and gaveUp_ are left as they were.
    fileSize_ = int64_t(std::filesystem::file_size(fileName, error));
    const std::string demuxer = context->iformat->name;
    info_.FormatName = demuxer;
    info_.FormatLongName = context->iformat->long_name ? context->iformat->long_name : demuxer;
    info_.Duration = context->duration > 0 ? context->duration : 0;
    info_.StartTime = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    info_.BitRate = context->bit_rate;

    // The library's favourites only steer the choice among kept streams. The first kept stream of
    // a kind is held until the favourite itself is met, so a favourite that was skipped leaves the
    // first kept one chosen.
    const int bestVideo = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int bestAudio = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    int implausibleRate = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (!isUsable(stream) || !avcodec_find_decoder(stream->codecpar->codec_id)) {
            continue;
        }
        const AVCodecParameters* p = stream->codecpar;
        // A damaged header's rate (1 Hz, say) would have the resampler make days of sound from
        // seconds of it.
        if (p->codec_type == AVMEDIA_TYPE_AUDIO &&
            (p->sample_rate < kLowestRate || p->sample_rate > kHighestRate)) {
            implausibleRate = p->sample_rate;
            continue;
        }
        StreamSummary summary;
        summary.index = int(i);
        summary.video = p->codec_type == AVMEDIA_TYPE_VIDEO;
        summary.codec = avcodec_get_name(p->codec_id);
        // The tag is read low byte first. The loop's tag test does not change inside the loop, so
        // a nonzero tag always gives four characters, each unprintable byte shown as a dot.
        for (int shift = 0; shift < 32 && p->codec_tag; shift += 8) {
            const char c = char((p->codec_tag >> shift) & 0xff);
            summary.codecTag += (c >= 32 && c < 127) ? c : '.';
        }
        summary.width = p->width;
        summary.height = p->height;
        const AVRational rate =
            av_guess_frame_rate(context, const_cast<AVStream*>(stream), nullptr);
        // 0 when the guessed rate is unknown or not positive.
        summary.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        summary.orientation = orientationOf(*stream);
        summary.sampleRate = p->sample_rate;
        summary.channels = p->ch_layout.nb_channels;
        // Depth and float are filled only for sound; a video summary keeps 0 and false.
        if (!summary.video) {
            summary.bitsPerSample = bitsPerSample(*p);
            summary.floatSamples = isFloat(p->format);
        }
        summary.bitRate = p->bit_rate;
        info_.Streams.push_back(summary);
        if (summary.video && (info_.BestVideo < 0 || int(i) == bestVideo)) {
            info_.BestVideo = int(i);
        }
        if (!summary.video && (info_.BestAudio < 0 || int(i) == bestAudio)) {
            info_.BestAudio = int(i);
        }
    }
    if (info_.Streams.empty()) {
        // The rate is named only when a stream passed every other test and was dropped for its
        // rate alone.
        lastError_ = implausibleRate
                         ? "文件 \"" + fileName + "\" 的采样率 " + std::to_string(implausibleRate) +
                               " Hz 不是真实的声音，文件已损坏"
                         : "文件 \"" + fileName + "\" 中没有可以解码的音频或视频";
        return false;
    }
    if ((demuxer == "wav" || demuxer == "aiff") && info_.BestAudio >= 0) {
        // Sizes never filled in give the placeholder's length (hours for seconds of sound, from
        // a frame count in the header): the bytes the sound has tell it.
        const DeclaredSize declared = declaredSizeOf(fileName);
        const int64_t bitRate = context->streams[info_.BestAudio]->codecpar->bit_rate;
        if (declared.lengthUnknown && declared.dataStart >= 0 &&
            declared.fileSize >= declared.dataStart && bitRate > 0) {
            // Data bytes times 8 bits, scaled to microseconds by the stream's bit rate, with every
            // byte from dataStart to the file's end counted. For example, 1 764 000 bytes at 1 411
            // 200 bit/s gives 10 000 000 µs, ten seconds.
            info_.Duration = av_rescale(declared.fileSize - declared.dataStart, 8'000'000, bitRate);
        }
    }
    // Tags are read with the chosen sound stream's index, which is -1 in a file with no sound.
    info_.Tags = fileTags(*context, info_.BestAudio);
    if (const AVStream* cover = coverStream(*context)) {
        info_.Cover.index = cover->index;
        info_.Cover.codec = avcodec_get_name(cover->codecpar->codec_id);
        info_.Cover.width = cover->codecpar->width;
        info_.Cover.height = cover->codecpar->height;
        info_.Cover.bytes = cover->attached_pic.size;
    }
    return true;
}

std::string Probe::FileInfoText() const {
    std::ostringstream text;
    text << "文件: " << fileName_ << "\n";
    text << "格式: " << info_.FormatLongName << " (" << info_.FormatName << ")\n";
    // Bit rates are truncated to whole kb/s: 127 999 bit/s prints as 127.
    text << "时长: " << (info_.Duration > 0 ? timeText(info_.Duration) : std::string("N/A"))
         << ", 比特率: "
         << (info_.BitRate > 0 ? std::to_string(info_.BitRate / 1000) + " kb/s" : "N/A")
         << ", 大小: " << fileSize_ << " 字节\n";
    for (const StreamSummary& s : info_.Streams) {
        text << "流 #" << s.index << ": ";
        if (s.video) {
            char rate[32];
            // Three significant digits, so 29.97 prints as 30 and 23.976 as 24.
            std::snprintf(rate, sizeof rate, "%.3g", s.frameRate);
            text << "视频 " << s.codec << ", " << s.width << "x" << s.height << ", " << rate
                 << " fps";
            if (!s.orientation.upright()) {
                // Shown only when the picture is turned; the size in brackets is the upright one,
                // width and height swapped for odd quarter turns.
                text << ", 显示时" << s.orientation.text() << " (" << s.uprightWidth() << "x"
                     << s.uprightHeight() << ")";
            }
        } else {
            text << "音频 " << s.codec << ", " << s.sampleRate << " Hz, " << s.channels << " 声道";
            if (s.bitsPerSample > 0) {
                text << ", " << s.bitsPerSample << " 位" << (s.floatSamples ? "浮点" : "");
            }
        }
        if (s.bitRate > 0) {
            text << ", " << s.bitRate / 1000 << " kb/s";
        }
        text << "\n";
    }
    if (info_.Cover.index >= 0) {
        text << "封面: 流 #" << info_.Cover.index << ", " << info_.Cover.codec << ", "
             << info_.Cover.width << "x" << info_.Cover.height << ", " << info_.Cover.bytes
             << " 字节\n";
    }
    // Tags print in the order fileTags gave them, each folded to one line and cut at 160 bytes by
    // oneLine.
    for (const auto& [key, value] : info_.Tags) {
        text << "标签 " << key << ": " << oneLine(value) << "\n";
    }
    return text.str();
}

}  // namespace talwyn::media
