/*
 * Measures the loudness of a file's best audio stream, whole or in sample ranges, decoding it once
 * and giving each frame to one meter per range. readParts opens the file interruptibly and
 * discards every other stream. A whole-file request goes to SegmentedLoudness when that has a
 * plan; otherwise readParts drives the read-and-decode loop itself. Feeding tracks the sample
 * position, creates the meters on the first frame and converts frames to 32-bit float when needed.
 * The LoudnessReading overload of measure keeps up to 64 successful results in a static map keyed
 * by the file's stamp and the reading.
 */
#include "media/loudness/LoudnessAnalysis.h"

#include "media/loudness/SegmentedLoudness.h"

#include "media/AvError.h"
#include "media/AvPtr.h"
#include "media/input/InputFile.h"
#include "media/pipeline/Decoder.h"

extern "C" {
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <map>
#include <mutex>

namespace talwyn::media {
namespace {

const std::string kCannot = "无法测量响度: ";

struct ResamplerDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerDeleter>;

// The opaque is null when no cancel flag was given, so it is checked before being read.
int cancelled(void* opaque) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(opaque);
    return cancel && cancel->load() ? 1 : 0;
}

// A part covers samples [first, end) at the stream's rate. A part with a non-empty error gets no
// meter, and a meter that fails while adding is dropped.
struct PartMeter {
    int64_t first = 0, end = TInputRange::kToEnd;
    std::unique_ptr<LoudnessMeter> meter;
    std::string error;  // the part is not measured
};

// The decoded sound, given to the meters of the parts it falls in.
class Feeding {
  public:
    Feeding(std::vector<PartMeter>& parts, unsigned modes, const AVChannelLayout* layout)
        : parts_(parts), modes_(modes), layout_(layout) {}

    // After a seek: the first frame is placed by its time stamp (start: the stream's first).
    void placeByTime(int64_t start, AVRational timeBase, int rate) {
        // Without placing, the first frame is sample 0. After a seek, the first frame's pts minus
        // the start, rescaled to samples, gives its position: pts 96 000 in 1/48000 units with
        // start 0 at 48 000 Hz is sample 96 000.
        placing_ = true;
        start_ = start;
        timeBase_ = timeBase;
        rate_ = rate;
    }

    bool take(const AVFrame& decoded, std::string& error) {
        // Only the first frame is placed; every later frame follows on by counting samples.
        if (!first_ && placing_) {
            if (decoded.pts == AV_NOPTS_VALUE) {
                error = "声音没有时间戳，无法分段测量";
                return false;
            }
            position_ = av_rescale_q(decoded.pts - start_, timeBase_, {1, rate_});
        }
        // Meters are created on the first frame because only then are the rate and channels
        // certain. how.layout, when given, is the layout measured in place of the decoded one.
        if (!first_) {
            first_ = makeFrame();
            if (!first_ || av_frame_copy_props(first_.get(), &decoded) < 0 ||
                av_channel_layout_copy(&first_->ch_layout, &decoded.ch_layout) < 0) {
                error = "内存不足";
                return false;
            }
            first_->format = decoded.format;
            first_->sample_rate = decoded.sample_rate;
            for (PartMeter& part : parts_) {
                if (part.error.empty()) {
                    part.meter = LoudnessMeter::create(layout_ ? *layout_ : decoded.ch_layout,
                                                       decoded.sample_rate, modes_, part.error);
                }
            }
        } else if (decoded.format != first_->format || decoded.sample_rate != first_->sample_rate ||
                   av_channel_layout_compare(&decoded.ch_layout, &first_->ch_layout) != 0) {
            // Samples would no longer count the same, nor the channels weigh the same.
            error = "声音的采样格式、采样率或声道在文件中途改变";
            return false;
        }
        const AVFrame* frame = &decoded;
        // Float frames, planar or packed, pass as they are when no other layout is asked for; all
        // other frames are converted.
        if ((decoded.format != AV_SAMPLE_FMT_FLT && decoded.format != AV_SAMPLE_FMT_FLTP) ||
            (layout_ && av_channel_layout_compare(layout_, &decoded.ch_layout) != 0)) {
            frame = asFloat(decoded, error);
            if (!frame) {
                return false;
            }
        }
        // Each part gets the slice of the frame it overlaps. With a frame of samples 1000 to 2024
        // and a part from 1500 to 1800, the meter gets offset 500 and 300 samples. The position
        // advances whether or not any part wants the frame.
        const int64_t from = position_, to = position_ + frame->nb_samples;
        position_ = to;
        for (PartMeter& part : parts_) {
            const int64_t first = std::max(from, part.first), last = std::min(to, part.end);
            if (!part.meter || last <= first) {
                continue;
            }
            if (!part.meter->add(*frame, int(first - from), int(last - first), part.error)) {
                part.meter.reset();
            }
        }
        return true;
    }

    // Every part has had all of its samples: the rest of the file is not needed.
    bool done() const {
        // False before any frame, so an empty start never ends the read. A part without a meter,
        // refused or failed, never holds the read open.
        return first_ && std::all_of(parts_.begin(), parts_.end(), [this](const PartMeter& part) {
                   return !part.meter || position_ >= part.end;
               });
    }
    int64_t position() const { return position_; }

  private:
    // The meter takes 32-bit floating point; other formats are converted, sample for sample,
    // and other channels mixed into the ones measured.
    const AVFrame* asFloat(const AVFrame& decoded, std::string& error) {
        // The converter is built from the first frame that needs it and then reused. take has
        // already refused frames whose format, rate or channels differ from the first, so its
        // settings stay valid.
        if (!converted_) {
            converted_ = makeFrame();
            SwrContext* raw = nullptr;
            if (!converted_ ||
                swr_alloc_set_opts2(
                    &raw, const_cast<AVChannelLayout*>(layout_ ? layout_ : &decoded.ch_layout),
                    AV_SAMPLE_FMT_FLT, decoded.sample_rate,
                    const_cast<AVChannelLayout*>(&decoded.ch_layout),
                    AVSampleFormat(decoded.format), decoded.sample_rate, 0, nullptr) < 0) {
                swr_free(&raw);
                error = "内存不足，无法转换采样格式";
                return nullptr;
            }
            resampler_.reset(raw);
            if (const int status = swr_init(raw); status < 0) {
                error = "无法转换采样格式: " + avErrorText(status);
                return nullptr;
            }
        }
        // A fresh buffer each frame, sized to this frame's sample count and to the measured
        // layout.
        av_frame_unref(converted_.get());
        converted_->format = AV_SAMPLE_FMT_FLT;
        converted_->sample_rate = decoded.sample_rate;
        converted_->nb_samples = decoded.nb_samples;
        if (av_channel_layout_copy(&converted_->ch_layout, layout_ ? layout_ : &decoded.ch_layout) <
                0 ||
            av_frame_get_buffer(converted_.get(), 0) < 0) {
            error = "内存不足，无法转换采样格式";
            return nullptr;
        }
        // At one rate the converter holds nothing back: every sample comes out at once.
        const int made =
            swr_convert(resampler_.get(), converted_->extended_data, converted_->nb_samples,
                        const_cast<const uint8_t**>(decoded.extended_data), decoded.nb_samples);
        // A short count is refused rather than measured, since the parts' positions count decoded
        // samples.
        if (made != decoded.nb_samples) {
            error = "无法转换采样格式" + (made < 0 ? ": " + avErrorText(made) : std::string());
            return nullptr;
        }
        return converted_.get();
    }

    std::vector<PartMeter>& parts_;
    const unsigned modes_;
    const AVChannelLayout* const layout_;
    FramePtr first_;  // the first frame's format, rate and channels, without its samples
    FramePtr converted_;
    ResamplerPtr resampler_;
    int64_t position_ = 0;  // samples decoded so far
    bool placing_ = false;
    int64_t start_ = 0;
    AVRational timeBase_{1, 1};
    int rate_ = 1;
};

// One broken packet (a torn last one, say) is skipped as players do; more, and at least one in
// a hundred, would skew the figures.
bool damaged(const Decoder& decoder) {
    // Two or more damaged packets fail the measurement only when they are at least 1% of those
    // read: 2 of 150 (1.3%) fails, while 2 of 500 (0.4%) is measured.
    return decoder.packetsDamaged() > 1 &&
           decoder.packetsDamaged() * 100 >= std::max<int64_t>(1, decoder.packetsRead());
}

std::vector<LoudnessOutcome> readParts(const std::string& path,
                                       const std::vector<TInputRange>& ranges,
                                       const LoudnessReading& how, int64_t seekFrom);

}  // namespace

LoudnessOutcome LoudnessAnalysis::measure(const std::string& path, const TInputRange& range,
                                          const std::atomic<bool>* cancel, unsigned modes) {
    // readParts always returns one outcome per range, so front() exists for this single range.
    return measureParts(path, {range}, cancel, modes).front();
}

std::vector<LoudnessOutcome> LoudnessAnalysis::measureParts(const std::string& path,
                                                            const std::vector<TInputRange>& ranges,
                                                            const std::atomic<bool>* cancel,
                                                            unsigned modes) {
    LoudnessReading how;
    how.cancel = cancel;
    how.modes = modes;
    return measureParts(path, ranges, how);
}

LoudnessOutcome LoudnessAnalysis::measure(const std::string& path, const TInputRange& range,
                                          const LoudnessReading& how) {
    // The file as it is now, and the reading: another layout or mode is another measurement.
    const FileStamp stamp = fileStampOf(path);
    char layout[128] = "";
    if (how.layout) {
        av_channel_layout_describe(how.layout, layout, sizeof layout);
    }
    // The size and modification time, the range, the layout's text (empty without one), the modes
    // and the segment length together make the key, so any change to these is another measurement.
    const std::string key = path + '\n' + std::to_string(stamp.size) + ' ' +
                            std::to_string(stamp.modified) + ' ' + std::to_string(range.First) +
                            ' ' + std::to_string(range.End) + ' ' +
                            std::to_string(range.SampleRate) + ' ' + layout + ' ' +
                            std::to_string(how.modes) + ' ' + std::to_string(how.segmentSeconds);
    static std::mutex mutex;
    static std::map<std::string, LoudnessOutcome> remembered;
    // A file that cannot be stamped (size -1) is neither looked up nor kept.
    if (stamp.size >= 0) {
        const std::lock_guard lock(mutex);
        if (const auto known = remembered.find(key); known != remembered.end()) {
            return known->second;
        }
    }
    LoudnessOutcome outcome = measureParts(path, {range}, how).front();
    // Kept only with figures, and only when the modification time after measuring equals the one
    // before, so a file written meanwhile is measured again next time.
    if (outcome.figures && stamp.size >= 0 && fileStampOf(path).modified == stamp.modified) {
        const std::lock_guard lock(mutex);
        // A meter keeps its blocks (a few hundred kB an hour of sound): a bounded number.
        constexpr size_t kMostRemembered = 64;
        if (remembered.size() >= kMostRemembered) {
            // The map's first entry, the one with the smallest key, is dropped; this is not the
            // oldest one.
            remembered.erase(remembered.begin());
        }
        remembered.emplace(key, outcome);
    }
    return outcome;
}

std::vector<LoudnessOutcome> LoudnessAnalysis::measureParts(const std::string& path,
                                                            const std::vector<TInputRange>& ranges,
                                                            const LoudnessReading& how) {
    // A seek point of 0 reads from the file's start.
    return readParts(path, ranges, how, 0);
}

LoudnessOutcome LoudnessAnalysis::measureSegment(const std::string& path, int64_t first,
                                                 int64_t end, int rate,
                                                 const LoudnessReading& how) {
    // The segment's first sample doubles as the seek point; a segment starting at 0 is read from
    // the start with no seek.
    return readParts(path, {TInputRange{first, end, rate}}, how, first).front();
}

namespace {

// The parts' samples, read from the file's start, or when seekFrom is above 0 from a little
// before it.
std::vector<LoudnessOutcome> readParts(const std::string& path,
                                       const std::vector<TInputRange>& ranges,
                                       const LoudnessReading& how, int64_t seekFrom) {
    const std::atomic<bool>* cancel = how.cancel;
    std::vector<LoudnessOutcome> outcomes(ranges.size());
    // Every outcome gets the same reason after the common prefix, and the whole vector is returned
    // as the result.
    const auto failAll = [&outcomes](const std::string& why) {
        for (LoudnessOutcome& outcome : outcomes) {
            outcome.figures.reset();
            outcome.error = kCannot + why;
        }
        return outcomes;
    };
    const std::string stopped = "测量已取消";
    // A cancel set before the call ends it without opening the file.
    if (cancel && cancel->load()) {
        return failAll(stopped);
    }
    const AVIOInterruptCB interrupt{&cancelled,
                                    const_cast<void*>(static_cast<const void*>(cancel))};
    std::string error;
    const InputContextPtr input = openInputFile(path, {}, &interrupt, error);
    if (!input) {
        // A failed open after the flag was set reports the cancel, not the library's error.
        return failAll(cancel && cancel->load() ? stopped : error);
    }
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        return failAll(index == AVERROR_DECODER_NOT_FOUND ? "没有可以解码文件中声音的解码器"
                                                          : "文件中没有声音");
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        // Every other stream is discarded so the demuxer does not pass its packets on.
        input->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    const AVStream& stream = *input->streams[index];
    const int rate = stream.codecpar->sample_rate;
    // Only a single whole-file range can be segmented. The length hint is the stream's duration in
    // samples, else the container's microseconds rescaled (180 s at 44 100 Hz gives 7 938 000),
    // else 0. max(1, rate) keeps a zero rate out of the divisor.
    if (ranges.size() == 1 && ranges.front().whole()) {
        // A long file is measured in segments, by as many workers as are free.
        const int64_t told =
            stream.duration > 0 && stream.duration != AV_NOPTS_VALUE
                ? av_rescale_q(stream.duration, stream.time_base, {1, std::max(1, rate)})
            : input->duration > 0 ? av_rescale(input->duration, std::max(1, rate), AV_TIME_BASE)
                                  : 0;
        // When plan gives nothing, the file is read in one pass below.
        if (const auto segmented = SegmentedLoudness::plan(path, rate, told, how)) {
            return {segmented->run()};
        }
    }
    std::vector<PartMeter> parts(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        const TInputRange& range = ranges[i];
        // A whole range keeps the defaults 0 to kToEnd.
        if (range.whole()) {
            continue;
        }
        parts[i].first = range.First;
        parts[i].end = range.End;
        // A bad range gets an error and no meter, but the read still goes on for the other ranges.
        if (range.SampleRate != rate) {
            parts[i].error = "这一段按 " + std::to_string(range.SampleRate) +
                             " Hz 的采样计，文件的声音却是 " + std::to_string(rate) + " Hz";
        } else if (range.First < 0 || range.End <= range.First) {
            parts[i].error = "这一段的起止位置无效 (第 " + std::to_string(range.First) + " 到第 " +
                             std::to_string(range.End) + " 个采样)";
        }
    }
    const std::unique_ptr<Decoder> decoder = Decoder::open(stream, false, error);
    if (!decoder) {
        return failAll(error);
    }
    Feeding feeding(parts, how.modes, how.layout);
    if (seekFrom > 0) {
        // A second before the segment: decoders that carry data from packet to packet have
        // settled by its start.
        const int64_t start = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
        // One second of samples before the segment, floored at 0: 480 000 at 48 000 Hz seeks to
        // sample 432 000, rescaled to the time base and offset by the stream's start. BACKWARD
        // lands at or before that time.
        const int64_t time = start + av_rescale_q(std::max<int64_t>(0, seekFrom - rate), {1, rate},
                                                  stream.time_base);
        if (av_seek_frame(input.get(), index, time, AVSEEK_FLAG_BACKWARD) < 0) {
            return failAll("无法在文件中定位");
        }
        feeding.placeByTime(start, stream.time_base, rate);
    }
    const auto take = [&](AVFrame& frame) { return feeding.take(frame, error); };
    const PacketPtr packet = makePacket();
    if (!packet) {
        return failAll("内存不足");
    }
    std::string readError;
    bool ended = false;
    // Ends at the end of the file or once every metered part's end has been passed.
    while (!ended && !feeding.done()) {
        if (cancel && cancel->load()) {
            return failAll(stopped);
        }
        const int status = av_read_frame(input.get(), packet.get());
        if (status < 0) {
            if (cancel && cancel->load()) {
                return failAll(stopped);
            }
            // A read error other than end of file is treated as the end. What was decoded stays,
            // and readError later fails only the parts that needed more.
            if (status != AVERROR_EOF) {
                readError = avErrorText(status);  // as far as a damaged file can be read
            }
            ended = true;
        }
        // A packet of the chosen stream is decoded; at the end, a null packet drains the decoder.
        // status >= 0 is required too, since the packet holds no read data after a failure.
        const bool decoded = packet->stream_index == index && status >= 0
                                 ? decoder->decode(packet.get(), take)
                             : ended ? decoder->decode(nullptr, take)
                                     : true;
        av_packet_unref(packet.get());
        if (!decoded) {
            return failAll(error);
        }
        // Pause and progress are called once per packet read, after its frames have been taken.
        if (how.pause) {
            how.pause();
        }
        if (how.progress) {
            how.progress(feeding.position());
        }
    }
    if (damaged(*decoder)) {
        return failAll("文件已损坏: " + std::to_string(decoder->packetsDamaged()) +
                       " 个数据包无法解码");
    }
    // Errors are checked in order: a read error for parts that needed samples beyond the stop,
    // then no samples at all, then a part starting at or past the last sample, then a bounded part
    // cut short. For example, a part from 0 to 96 000 in a file that gave 50 000 samples ended
    // early.
    const int64_t samples = feeding.position();
    for (size_t i = 0; i < parts.size(); ++i) {
        PartMeter& part = parts[i];
        LoudnessOutcome& outcome = outcomes[i];
        if (part.error.empty() && samples < part.end && !readError.empty()) {
            part.error = "读取文件出错: " + readError;
        } else if (part.error.empty() && samples == 0) {
            part.error = "文件中没有可以解码的声音";
        } else if (part.error.empty() && samples <= part.first) {
            part.error = "文件中没有这一段: 这一段从第 " + std::to_string(part.first) +
                         " 个采样开始，文件只有 " + std::to_string(samples) + " 个";
        } else if (part.error.empty() && part.end != TInputRange::kToEnd && samples < part.end) {
            part.error = "文件提前结束: 这一段到第 " + std::to_string(part.end) +
                         " 个采样，文件只读出 " + std::to_string(samples) + " 个";
        }
        // A part with no error and no meter still fails, with a generic reason.
        if (!part.error.empty() || !part.meter) {
            outcome.error = kCannot + (part.error.empty() ? "内部错误" : part.error);
            continue;
        }
        outcome.figures = part.meter->figures();
        // The meter moves into the outcome along with its figures, so the outcome owns it after
        // the read.
        outcome.meters.push_back(std::move(part.meter));
    }
    return outcomes;
}

}  // namespace

}  // namespace talwyn::media
