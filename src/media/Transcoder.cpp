#include "media/Transcoder.h"

#include "media/AvError.h"
#include "media/AvPtr.h"
#include "media/Logger.h"
#include "media/TaskControl.h"
#include "media/input/CoverArt.h"
#include "media/input/CoverPicture.h"
#include "media/input/DeclaredSize.h"
#include "media/input/FileTags.h"
#include "media/input/InputFile.h"
#include "media/loudness/LoudnessAnalysis.h"
#include "media/loudness/LoudnessGroup.h"
#include "media/output/OutputName.h"
#include "media/output/PathRule.h"
#include "media/pipeline/Encoder.h"
#include "media/pipeline/OutputPlan.h"
#include "media/pipeline/SegmentedAudio.h"
#include "media/pipeline/StreamPipeline.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <fmt/printf.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

namespace talwyn::media {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kProgressInterval = std::chrono::milliseconds(250);
constexpr auto kPreviewInterval = std::chrono::milliseconds(100);

// The input as it was when it was added, and as it is now.
struct InputHistory {
    bool changed = false;
    int64_t recordedDuration = -1;
};

InputHistory historyOf(const TInputOptions& input) {
    InputHistory history;
    history.recordedDuration = input.RecordedDuration;
    const FileStamp now = fileStampOf(input.FileName);
    if (input.RecordedSize >= 0 && now.size >= 0) {
        history.changed = now.size != input.RecordedSize ||
                          (input.RecordedModified >= 0 && now.modified != input.RecordedModified);
    }
    return history;
}

std::string clockText(int64_t microseconds) {
    const int64_t seconds = microseconds / 1'000'000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", (long long)(seconds / 3600),
                  (long long)(seconds / 60 % 60), (long long)(seconds % 60));
    return text;
}

// What was read of the input.
struct Reading {
    std::string error;               // the read error that ended it
    int64_t converted = 0;           // microseconds
    int64_t total = 0;               // microseconds the container states
    bool durationEstimated = false;  // from the bit rate only
    int64_t packets = 0, damaged = 0;
    int64_t packetBytes = -1;  // of every packet read; -1 when not counted
    int64_t written = 0;       // packets
    int64_t samples = -1;      // of sound decoded, at the input's rate; -1 when not counted
};

// Whether the input ended early or lost enough to damage that the output is not the whole of it.
// Evidence is what the data shows: a read error, fewer bytes than the container declares, damaged
// packets, or a file that changed since it was added and became shorter. A duration in a header
// alone is none: writers get it wrong, and a file read to its end without an error is whole. It
// counts only beside data that gave nothing: most of the file's bytes skipped as unreadable.
// Whether what was converted falls short of what was expected by more than the tolerance (a
// second, or a twentieth of the whole, whichever is more).
bool fallsShort(int64_t converted, int64_t expected, int64_t least = 1'000'000,
                int64_t share = 20) {
    return expected > 0 && converted + std::max(least, expected / share) < expected;
}

// One broken packet (a torn last sample, say) is skipped as players do; more, and at least one
// in a hundred, is damage worth telling.
std::string damageOf(const Reading& read) {
    if (read.damaged > 1 && read.damaged * 100 >= std::max<int64_t>(1, read.packets)) {
        return "输入文件有 " + std::to_string(read.damaged) + " 个损坏的数据包被跳过";
    }
    return {};
}

// Containers whose time stamps after a seek say exactly which samples follow.
bool seeksExactly(AVCodecID id) {
    return Encoder::isPcm(id) || id == AV_CODEC_ID_FLAC || id == AV_CODEC_ID_APE ||
           id == AV_CODEC_ID_WAVPACK || id == AV_CODEC_ID_TTA || id == AV_CODEC_ID_TAK ||
           id == AV_CODEC_ID_ALAC;
}

// part: the task converts a part of the input (its whole: the output reached the part's end).
std::string shortfall(const DeclaredSize& declared, const InputHistory& history,
                      const Reading& read, const TInputRange& part, bool partWhole) {
    if (!read.error.empty()) {
        return "读取输入文件出错: " + read.error;
    }
    if (!part.whole() && !part.toEnd()) {
        // Only the part counts: the rest of the file is neither read nor needed.
        if (!partWhole) {
            return "输入文件提前结束: 这一段到第 " + std::to_string(part.End) +
                   " 个采样，文件只读出 " + std::to_string(read.samples) + " 个";
        }
        return damageOf(read);
    }
    // Samples counted as decoded are exact: a last frame lost, however short, is missing. Where
    // only the output's time is known (a split conversion), the resampler's rounding is allowed.
    const bool fewerSamples =
        declared.declaredSamples <= 0 || declared.sampleRate <= 0 ? false
        : read.samples >= 0
            ? read.samples < declared.declaredSamples
            : fallsShort(read.converted, declared.declaredSamples * 1'000'000 / declared.sampleRate,
                         30'000, 500);
    if (fewerSamples) {
        return "输入文件提前结束: 文件声明 " + std::to_string(declared.declaredSamples) +
               " 个采样，只读出 " +
               (read.samples >= 0 ? std::to_string(read.samples) + " 个"
                                  : clockText(read.converted));
    }
    if (declared.unended) {
        return "输入文件提前结束: 文件中的数据流没有结束标记";
    }
    if (declared.cut()) {
        return "输入文件提前结束: 文件只有 " + std::to_string(declared.fileSize) +
               " 字节，格式声明的数据到第 " + std::to_string(declared.dataEnd) + " 字节";
    }
    if (!part.whole()) {
        return damageOf(read);  // what a part converts is not the file's whole length
    }
    if (history.changed && fallsShort(read.converted, history.recordedDuration)) {
        return "输入文件在添加后已改变，比添加时短 (添加时 " + clockText(history.recordedDuration) +
               ")";
    }
    const int64_t content = declared.zeroTail >= 0 ? declared.zeroTail : declared.fileSize;
    const bool mostlyUnread =
        read.packetBytes >= 0 && content > 0 && read.packetBytes * 4 < content * 3;
    if (mostlyUnread && !read.durationEstimated && fallsShort(read.converted, read.total)) {
        return "输入文件提前结束: 只读出 " + std::to_string(read.packetBytes) +
               " 字节的数据，文件有 " + std::to_string(content) + " 字节";
    }
    return damageOf(read);
}

// Microseconds of the task's part of an input of this duration (all of it when whole).
int64_t partMicroseconds(const TInputRange& part, int64_t duration) {
    if (part.whole()) {
        return duration;
    }
    const int64_t from = av_rescale(part.First, AV_TIME_BASE, part.SampleRate);
    return part.toEnd() ? std::max<int64_t>(0, duration - from)
                        : av_rescale(part.End - part.First, AV_TIME_BASE, part.SampleRate);
}

// A small RGB copy of a picture for the live preview.
PreviewPicture previewOf(const AVFrame& frame, int taskIndex) {
    PreviewPicture picture;
    picture.TaskIndex = taskIndex;
    const double scale = std::min(1.0, std::min(320.0 / frame.width, 240.0 / frame.height));
    picture.width = std::max(2, int(frame.width * scale));
    picture.height = std::max(2, int(frame.height * scale));
    SwsPtr scaler(sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format),
                                 picture.width, picture.height, AV_PIX_FMT_RGB32, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr));
    if (!scaler) {
        return {};
    }
    picture.rgb32.resize(size_t(picture.width) * picture.height * 4);
    uint8_t* planes[4] = {picture.rgb32.data(), nullptr, nullptr, nullptr};
    int strides[4] = {picture.width * 4, 0, 0, 0};
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    return picture;
}

}  // namespace

Transcoder::Transcoder(int taskIndex, TInputOptions input, TOutputOptions output,
                       TFileStreamInfo info, TaskControl& control, Callbacks callbacks,
                       OutputNames& names, OutputNames::IsInput isInput)
    : taskIndex_(taskIndex),
      input_(std::move(input)),
      output_(std::move(output)),
      info_(std::move(info)),
      control_(control),
      callbacks_(std::move(callbacks)),
      names_(names),
      isInput_(std::move(isInput)) {}

TranscodeResult Transcoder::run() {
    TranscodeResult found;
    if (output_.Loudness.measured()) {
        passCount_ = 2;
        measureLoudness(found);
    }
    bool retry = false;
    TranscodeResult result = attempt(false, retry);
    if (retry) {
        result = attempt(true, retry);
    }
    result.loudness = found.loudness;
    result.gainDb = found.gainDb;
    result.ceilingHeld = found.ceilingHeld;
    return result;
}

void Transcoder::measureLoudness(TranscodeResult& found) {
    const TLoudnessTarget target = output_.Loudness;
    const OutputPlan plan = makeOutputPlan(output_, info_);
    int rate = 0;
    for (const StreamSummary& stream : info_.Streams) {
        if (stream.index == info_.BestAudio) {
            rate = stream.sampleRate;
        }
    }
    if (!plan.audio || rate <= 0) {
        return;  // the conversion says what is wrong
    }
    // Measured in the channels the output gets, mixed as the conversion mixes them.
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, plan.audio->channels);
    const TInputRange& part = input_.Range;
    const int64_t first = part.whole() ? 0 : part.First;
    TProgressInfo progress;
    progress.TaskIndex = taskIndex_;
    progress.Pass = 0;
    progress.PassCount = passCount_;
    progress.TotalDuration = partMicroseconds(part, info_.Duration);
    auto last = Clock::now() - kProgressInterval;
    LoudnessReading how;
    how.cancel = &control_.stopFlag();
    how.modes = LoudnessMeter::Integrated | LoudnessMeter::TruePeak;
    how.layout = &layout;
    how.pause = [this] { control_.waitWhilePaused(); };
    how.segmentSeconds = callbacks_.segmentSeconds;
    // A long file is measured in segments: the workers without a task of their own take some.
    if (callbacks_.offer && callbacks_.splitWorkers && input_.Range.whole() &&
        callbacks_.splitWorkers() > 1) {
        how.share = callbacks_.offer;
    }
    how.progress = [&](int64_t samples) {
        if (callbacks_.progress && Clock::now() - last >= kProgressInterval) {
            last = Clock::now();
            progress.CurrentDuration = std::max<int64_t>(0, samples - first) * 1'000'000 / rate;
            callbacks_.progress(progress);
        }
    };
    // Alone, or with the group whose one gain this file shares.
    LoudnessOutcome outcome;
    std::optional<LoudnessFigures> album;
    std::string albumError;
    if (input_.Loudness) {
        LoudnessGroup::Figures figures =
            input_.Loudness->measure(input_.LoudnessMember, how, control_.stopFlag());
        outcome = std::move(figures.own);
        album = figures.group;
        albumError = figures.error;
    } else {
        outcome = LoudnessAnalysis::measure(input_.FileName, part, how);
    }
    const std::string prefix = "任务 " + std::to_string(taskIndex_ + 1) + ": ";
    if (control_.stopRequested()) {
        return;
    }
    // What the gain is taken from: the group's sound as one, else the file's own.
    const bool grouped = input_.Loudness != nullptr;
    const std::optional<LoudnessFigures> basis = grouped ? album : outcome.figures;
    if (!basis) {
        found.loudness =
            (grouped ? "无法测量这一组的响度: " + albumError : outcome.error) + "，未调整响度";
    } else if (!basis->integrated) {
        found.loudness = grouped ? "这一组都是静音，未调整响度" : "静音，未调整响度";
    } else {
        double gain = 0;
        if (target.on) {
            gain = target.lufs - *basis->integrated;
            if (basis->truePeak + gain > target.ceiling) {
                gain = target.ceiling - basis->truePeak;
                found.ceilingHeld = true;
            }
            found.gainDb = gain;
            output_.AudioGainDb += gain;
        }
        if (outcome.figures && outcome.figures->integrated) {
            found.loudness = fmt::sprintf("响度 %.1f LUFS，真峰值 %.1f dBTP",
                                          *outcome.figures->integrated, outcome.figures->truePeak);
        } else {
            found.loudness = outcome.figures ? "静音" : outcome.error;
        }
        if (grouped) {
            found.loudness += fmt::sprintf("；这一组 %.1f LUFS，真峰值 %.1f dBTP",
                                           *basis->integrated, basis->truePeak);
        }
        if (target.on) {
            found.loudness +=
                fmt::sprintf("，增益 %+.2f dB", gain) +
                (found.ceilingHeld
                     ? fmt::sprintf("（真峰值上限 %.1f dBTP 所限，低于目标 %.1f LUFS）",
                                    target.ceiling, target.lufs)
                     : std::string());
        }
        if (target.replayGain) {
            // What players are told is of the output as written: with the gain above.
            replayGainTags(outcome.figures, grouped ? &*basis : nullptr, gain, plan,
                           found.loudness);
        }
    }
    Logger::log(4, prefix + found.loudness);
}

void Transcoder::replayGainTags(const std::optional<LoudnessFigures>& track,
                                const LoudnessFigures* album, double gain, const OutputPlan& plan,
                                std::string& note) {
    // ReplayGain 2.0 counts from -18 LUFS; Opus's own R128 gains from -23, in 1/256 dB.
    const std::string muxer = plan.muxer ? plan.muxer->name : "";
    const bool opus =
        plan.audio && plan.audio->encoder && plan.audio->encoder->id == AV_CODEC_ID_OPUS;
    const bool comments = muxer == "flac" || muxer == "ogg" || muxer == "oga" || muxer == "mp3";
    std::string unsaid;
    const auto tag = [&](const char* which, const LoudnessFigures& figures) {
        if (!figures.integrated) {
            return;
        }
        const double lufs = *figures.integrated + gain;
        const double replayGain = -18.0 - lufs;
        const double peak = std::pow(10.0, (figures.truePeak + gain) / 20.0);
        const std::string upper = which;
        if (opus) {
            const long r128 = std::lround(std::clamp((-23.0 - lufs) * 256.0, -32768.0, 32767.0));
            addedTags_.emplace_back("R128_" + upper + "_GAIN", std::to_string(r128));
            note += fmt::sprintf("，R128_%s_GAIN %ld", upper, r128);
        } else if (comments) {
            addedTags_.emplace_back("REPLAYGAIN_" + upper + "_GAIN",
                                    fmt::sprintf("%.2f dB", replayGain));
            addedTags_.emplace_back("REPLAYGAIN_" + upper + "_PEAK", fmt::sprintf("%.6f", peak));
            note +=
                fmt::sprintf("，REPLAYGAIN_%s_GAIN %.2f dB，峰值 %.6f", upper, replayGain, peak);
        } else {
            unsaid += fmt::sprintf("%sREPLAYGAIN_%s_GAIN %.2f dB，REPLAYGAIN_%s_PEAK %.6f",
                                   unsaid.empty() ? "" : "，", upper, replayGain, upper, peak);
        }
    };
    if (track) {
        tag("TRACK", *track);
    }
    if (album) {
        tag("ALBUM", *album);
    }
    if (!unsaid.empty()) {
        note += "（此格式不能保存 ReplayGain 标签: " + unsaid + "）";
    }
}

// One go at a task: its input, its output session, the pipelines between them and the pump that
// drives them, each step a function of its own.
class Transcoder::Attempt {
  public:
    Attempt(Transcoder& task, bool plain)
        : t_(task),
          plain_(plain),
          logPrefix_("任务 " + std::to_string(task.taskIndex_ + 1) + ": "),
          session_(task.control_, task.names_, task.isInput_, task.callbacks_.stage, logPrefix_),
          interrupt_{&TaskControl::interruptCallback, &task.control_} {}

    TranscodeResult run(bool& retry) {
        history_ = historyOf(t_.input_);
        if (history_.changed) {
            Logger::log(4, logPrefix_ + "输入文件在添加后已改变，按现在的内容转换");
        }
        if (open() && build() && session_.writeHeader(muxerSettings_) && writeCover() &&
            planSplit() && pump(retry) && conclude()) {
            session_.reach(TaskStage::Committed);
        }
        return session_.result();
    }

  private:
    bool open();
    bool build();
    // The input's own cover, else the picture the task names for it; nullptr when neither.
    const AVStream* chooseCover();
    bool writeCover();
    bool planSplit();
    bool pump(bool& retry);
    bool pumpSplit(bool& retry);
    bool pumpWhole(bool& retry);
    // A part of the input is read from a little before it where the container can place it.
    bool seekToPart(bool& retry);
    // Why the task's part of the input cannot be converted; empty when it can.
    std::string partRefusal() const;
    // Of the input, or of its part, microseconds.
    int64_t totalMicroseconds() const;
    bool conclude();
    Reading reading() const;
    void logClipping() const;
    void report();
    void reportNowAndThen() {
        if (Clock::now() - lastProgress_ >= kProgressInterval) {
            lastProgress_ = Clock::now();
            report();
        }
    }

    Transcoder& t_;
    const bool plain_;
    StreamPipeline* audio_ = nullptr;
    bool seeked_ = false;
    const std::string logPrefix_;
    OutputSession session_;
    const AVIOInterruptCB interrupt_;
    InputHistory history_;
    InputContextPtr in_;
    OutputPlan plan_;
    MuxerSettings muxerSettings_;
    std::vector<std::unique_ptr<StreamPipeline>> pipelines_;
    StreamPipeline* video_ = nullptr;
    AVStream* audioOutput_ = nullptr;
    std::optional<CoverPicture> coverFile_;  // before cover_, which writes from it
    std::optional<CoverArt> cover_;
    std::shared_ptr<SegmentedAudio> split_;
    bool splitRunning_ = false;  // the other workers write into the output meanwhile
    Clock::time_point started_, lastProgress_, lastPreview_;
    int64_t packetBytes_ = 0;
    std::string readError_;
};

bool Transcoder::Attempt::open() {
    std::string error;
    in_ = openInputFile(t_.input_.FileName, t_.input_.FileFormat, &interrupt_, error);
    if (!in_) {
        return session_.fail(ErrorKind::InputUnreadable, error);
    }
    session_.reach(TaskStage::Opened);
    plan_ = makeOutputPlan(t_.output_, t_.info_);
    if (!plan_.error.empty()) {
        return session_.fail(ErrorKind::Settings, plan_.error);
    }
    if (const std::string refusal = partRefusal(); !refusal.empty()) {
        return session_.fail(ErrorKind::Settings, refusal);
    }
    muxerSettings_ = {plan_.packetSize, plan_.muxRate, plan_.muxPreload};
    return session_.create(t_.output_.FileName, t_.output_.Overwrite, plan_.muxer, interrupt_,
                           t_.output_.FolderRoot);
}

bool Transcoder::Attempt::build() {
    AVFormatContext& out = session_.context();
    const int64_t startTime = in_->start_time != AV_NOPTS_VALUE ? in_->start_time : 0;
    std::string error;
    if (plan_.video) {
        auto pipeline = StreamPipeline::createVideo(in_->streams[t_.info_.BestVideo], &out,
                                                    *plan_.video, startTime, error);
        if (!pipeline) {
            return session_.fail(ErrorKind::Settings, error);
        }
        video_ = pipeline.get();
        pipelines_.push_back(std::move(pipeline));
    }
    if (plan_.audio) {
        AVStream* sound = in_->streams[t_.info_.BestAudio];
        const TInputRange& part = t_.input_.Range;
        auto pipeline = part.whole()
                            ? StreamPipeline::createAudio(sound, &out, *plan_.audio, startTime,
                                                          error, plan_.notes)
                            : StreamPipeline::createAudioPart(sound, &out, *plan_.audio, startTime,
                                                              part, error, plan_.notes);
        if (!pipeline) {
            return session_.fail(ErrorKind::Settings, error);
        }
        audio_ = pipeline.get();
        audioOutput_ = pipeline->outputStream();
        pipelines_.push_back(std::move(pipeline));
    }
    TTagList tags = t_.input_.Tags ? *t_.input_.Tags : fileTags(*in_, t_.info_.BestAudio);
    // Gains the file carried describe its level: not the output's once that changes, nor beside
    // the ones measured for it.
    if (!t_.addedTags_.empty() || (plan_.audio && plan_.audio->volume != 1.0)) {
        std::erase_if(tags, [](const auto& tag) {
            const std::string& key = tag.first;
            return strncasecmp(key.c_str(), "replaygain_", 11) == 0 ||
                   strncasecmp(key.c_str(), "r128_", 5) == 0;
        });
    }
    tags.insert(tags.end(), t_.addedTags_.begin(), t_.addedTags_.end());
    writeTags(tags, out, audioOutput_);
    if (const AVStream* picture = chooseCover(); picture && audioOutput_ && !plan_.video) {
        std::string note;
        cover_.emplace(*picture, out, *audioOutput_, note);
        if (!note.empty()) {
            plan_.notes.push_back(note);
        }
    }
    for (const std::string& note : plan_.notes) {
        Logger::log(4, logPrefix_ + note);
    }
    return true;
}

const AVStream* Transcoder::Attempt::chooseCover() {
    if (const AVStream* own = coverStream(*in_)) {
        return own;
    }
    const std::string& file = t_.input_.CoverFile;
    if (file.empty() || !audioOutput_ || plan_.video) {
        return nullptr;
    }
    // A picture that cannot be used costs the output its cover, never the task.
    std::string why;
    coverFile_ = CoverPicture::load(file, &interrupt_, why);
    if (!coverFile_) {
        plan_.notes.push_back(why);
        return nullptr;
    }
    return &coverFile_->stream();
}

bool Transcoder::Attempt::writeCover() {
    std::string error;
    return !cover_ || cover_->write(error) || session_.fail(ErrorKind::OutputUnwritable, error);
}

// A long audio conversion is split across the workers that would otherwise be idle.
bool Transcoder::Attempt::planSplit() {
    const Callbacks& callbacks = t_.callbacks_;
    const int workers =
        !plain_ && t_.input_.Range.whole() && plan_.audio && !plan_.video && callbacks.splitWorkers
            ? callbacks.splitWorkers()
            : 1;
    if (workers <= 1) {
        return true;
    }
    std::string why;
    split_ =
        SegmentedAudio::plan(t_.input_, *in_, t_.info_.BestAudio, *plan_.audio,
                             pipelines_.back()->encoder(), session_.context(), *audioOutput_,
                             t_.control_, {workers, callbacks.segmentSeconds, logPrefix_}, why);
    if (!split_ && !why.empty()) {
        Logger::log(5, logPrefix_ + why);
    }
    return split_ || !t_.control_.stopRequested() || session_.stopped();
}

void Transcoder::Attempt::report() {
    TProgressInfo info;
    info.TaskIndex = t_.taskIndex_;
    for (const auto& pipeline : pipelines_) {
        info.CurrentDuration = std::max(info.CurrentDuration, pipeline->writtenMicroseconds());
    }
    if (split_) {
        info.CurrentDuration = split_->writtenMicroseconds();
    }
    info.CurrentSize = splitRunning_ ? split_->bytesWritten() : session_.bytesWritten();
    info.TotalDuration = totalMicroseconds();
    info.OutputFile = session_.result().outputFile;
    info.Pass = t_.passCount_ - 1;
    info.PassCount = t_.passCount_;
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    if (video_) {
        info.FrameNumber = int32_t(video_->framesEncoded());
        info.FPS = seconds > 0 ? int32_t(video_->framesEncoded() / seconds) : 0;
    }
    info.BitRate = info.CurrentDuration > 0
                       ? float(info.CurrentSize * 8.0 / (info.CurrentDuration / 1e6) / 1000.0)
                       : 0.0f;
    if (t_.callbacks_.progress) {
        t_.callbacks_.progress(info);
    }
}

// Decode, convert and write until the input ends, the user stops, or something fails.
bool Transcoder::Attempt::pump(bool& retry) {
    started_ = lastProgress_ = Clock::now();
    lastPreview_ = started_ - kPreviewInterval;
    const Callbacks& callbacks = t_.callbacks_;
    if (video_ && callbacks.preview) {
        video_->setFrameObserver([this, &callbacks](const AVFrame& frame) {
            const auto now = Clock::now();
            if (now - lastPreview_ >= kPreviewInterval && callbacks.wantsPreview &&
                callbacks.wantsPreview()) {
                lastPreview_ = now;
                callbacks.preview(previewOf(frame, t_.taskIndex_));
            }
        });
    }
    report();  // the task has begun
    if (!(split_ ? pumpSplit(retry) : pumpWhole(retry))) {
        return false;
    }
    if (!session_.writeTrailer()) {
        return false;
    }
    report();
    return true;
}

bool Transcoder::Attempt::pumpSplit(bool& retry) {
    std::string error;
    splitRunning_ = true;
    t_.callbacks_.offer(split_, true);
    const SegmentedAudio::Outcome outcome = split_->run(
        [this] {
            session_.reach(TaskStage::Packet);
            reportNowAndThen();
        },
        error);
    t_.callbacks_.offer(split_, false);
    splitRunning_ = false;
    switch (outcome) {
        case SegmentedAudio::Outcome::Done:
            return true;
        case SegmentedAudio::Outcome::Stopped:
            return session_.stopped();
        case SegmentedAudio::Outcome::Broken:
            Logger::log(4, logPrefix_ + error + "，改为整段转换");
            retry = true;
            return false;
        case SegmentedAudio::Outcome::Failed:
            break;
    }
    return session_.fail(ErrorKind::Conversion, error);
}

std::string Transcoder::Attempt::partRefusal() const {
    const TInputRange& part = t_.input_.Range;
    if (part.whole()) {
        return {};
    }
    if (std::string refusal = media::partRefusal(plan_, part); !refusal.empty()) {
        return refusal;
    }
    if (t_.info_.BestAudio < 0) {
        return "文件中没有声音，无法转换其中的一段";
    }
    const int rate = in_->streams[t_.info_.BestAudio]->codecpar->sample_rate;
    if (rate != part.SampleRate) {
        return fmt::sprintf("这一段按 %d Hz 的采样计，文件的声音却是 %d Hz", part.SampleRate, rate);
    }
    if (part.First < 0 || part.End <= part.First) {
        return "这一段的起止位置无效 (第 " + std::to_string(part.First) + " 到第 " +
               std::to_string(part.End) + " 个采样)";
    }
    return {};
}

int64_t Transcoder::Attempt::totalMicroseconds() const {
    return partMicroseconds(t_.input_.Range, t_.info_.Duration);
}

bool Transcoder::Attempt::seekToPart(bool& retry) {
    if (plain_ || !audio_ || audio_->partStart() <= 0) {
        return true;
    }
    const AVStream* sound = in_->streams[t_.info_.BestAudio];
    if (!seeksExactly(sound->codecpar->codec_id)) {
        return true;  // read from the start, the samples before the part dropped
    }
    const int64_t start = in_->start_time != AV_NOPTS_VALUE ? in_->start_time : 0;
    const int64_t time =
        av_rescale_q(start, AV_TIME_BASE_Q, sound->time_base) +
        av_rescale_q(audio_->partStart(), {1, sound->codecpar->sample_rate}, sound->time_base);
    if (av_seek_frame(in_.get(), t_.info_.BestAudio, time, AVSEEK_FLAG_BACKWARD) < 0) {
        Logger::log(5, logPrefix_ + "无法在输入文件中定位，从头读取");
        retry = true;
        return false;
    }
    seeked_ = true;
    return true;
}

bool Transcoder::Attempt::pumpWhole(bool& retry) {
    PacketPtr packet = makePacket();
    std::string error;
    if (!seekToPart(retry)) {
        return false;
    }
    for (;;) {
        if (!t_.control_.waitWhilePaused()) {
            return session_.stopped();
        }
        const int status = av_read_frame(in_.get(), packet.get());
        if (status < 0) {
            if (t_.control_.stopRequested()) {
                return session_.stopped();
            }
            if (status != AVERROR_EOF) {
                readError_ = avErrorText(status);  // as far as a damaged file can be read
            }
            break;
        }
        session_.reach(TaskStage::Packet);
        packetBytes_ += packet->size;
        for (const auto& pipeline : pipelines_) {
            if (pipeline->inputIndex() == packet->stream_index && !pipeline->push(*packet, error)) {
                av_packet_unref(packet.get());
                if (seeked_ && pipeline->partMisplaced()) {
                    // The container's time stamps after the seek were not the samples': the
                    // part is read again from the start.
                    Logger::log(5, logPrefix_ + error + "，从头读取");
                    retry = true;
                    return false;
                }
                return session_.fail(ErrorKind::Conversion, error);
            }
        }
        av_packet_unref(packet.get());
        reportNowAndThen();
        if (audio_ && audio_->inputDone()) {
            break;  // the part has all it needs: the rest of the file is not read
        }
    }
    for (const auto& pipeline : pipelines_) {
        if (!pipeline->finish(error)) {
            return session_.fail(ErrorKind::Conversion, error);
        }
    }
    return true;
}

Reading Transcoder::Attempt::reading() const {
    Reading read;
    read.error = readError_;
    read.durationEstimated = in_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    read.total = t_.info_.Duration;
    if (split_) {
        read.packetBytes = -1;
        read.packets = split_->packetsRead();
        read.damaged = split_->packetsDamaged();
        read.written = split_->packetsWritten();
        read.converted = split_->writtenMicroseconds();
        return read;
    }
    read.packetBytes = packetBytes_;
    for (const auto& pipeline : pipelines_) {
        read.packets += pipeline->packetsRead();
        read.damaged += pipeline->packetsDamaged();
        read.written += pipeline->packetsWritten();
        read.converted = std::max(read.converted, pipeline->writtenMicroseconds());
        if (!pipeline->isVideo() && pipeline->inputIndex() == t_.info_.BestAudio) {
            read.samples = pipeline->samplesDecoded();
        }
    }
    return read;
}

void Transcoder::Attempt::logClipping() const {
    int64_t clipped = split_ ? split_->samplesClipped() : 0;
    double peak = split_ ? split_->peak() : 0;
    for (const auto& pipeline : pipelines_) {
        clipped += pipeline->samplesClipped();
        peak = std::max(peak, pipeline->peak());
    }
    if (clipped > 0) {
        Logger::log(4, logPrefix_ + "有 " + std::to_string(clipped) +
                           " 个采样超出满幅而被削平 (峰值 " +
                           fmt::sprintf("%+.1f", 20 * std::log10(peak)) + " dBFS)");
    }
}

bool Transcoder::Attempt::conclude() {
    const Reading read = reading();
    logClipping();
    TranscodeResult& result = session_.result();
    result.converted = read.converted;
    const TInputRange& part = t_.input_.Range;
    result.total = history_.changed && history_.recordedDuration > 0 && part.whole()
                       ? history_.recordedDuration
                       : totalMicroseconds();
    if (read.written == 0 && !part.whole() && read.samples >= 0 && read.samples <= part.First) {
        return session_.fail(ErrorKind::InputDamaged, "输入文件中没有这一段: 这一段从第 " +
                                                          std::to_string(part.First) +
                                                          " 个采样开始，文件在此之前已结束");
    }
    if (read.written == 0) {
        return session_.fail(ErrorKind::InputDamaged,
                             readError_.empty()
                                 ? "输入文件中没有可以转换的内容"
                                 : "输入文件已损坏，没有可以转换的内容: " + readError_);
    }
    // Known before the file takes its name: an incomplete file's name says so, so that it is
    // never taken for a whole one in the folder.
    // Of the file read, whatever its name leads to by now.
    const InputOrigin origin = originOf(*in_);
    const std::string shortBy = shortfall(
        origin.descriptor ? declaredSizeOf(*origin.descriptor) : declaredSizeOf(t_.input_.FileName),
        history_, read, part, !audio_ || audio_->partWhole());
    if (!session_.close() ||
        !session_.commit(outcomeName(session_.wanted(), t_.input_.FileName, !shortBy.empty()))) {
        return false;
    }
    result.message = shortBy;
    result.incomplete = !result.message.empty();
    result.kind = result.incomplete ? ErrorKind::InputIncomplete : ErrorKind::None;
    result.finished = true;
    return true;
}

TranscodeResult Transcoder::attempt(bool maySplit, bool& retry) {
    return Attempt(*this, maySplit).run(retry);
}

}  // namespace talwyn::media
