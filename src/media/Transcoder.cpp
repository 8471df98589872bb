#include "media/Transcoder.h"

#include "media/AvError.h"
#include "media/AvPtr.h"
#include "media/Logger.h"
#include "media/TaskControl.h"
#include "media/input/CoverArt.h"
#include "media/input/DeclaredSize.h"
#include "media/input/FileTags.h"
#include "media/input/InputFile.h"
#include "media/output/PathRule.h"
#include "media/pipeline/OutputPlan.h"
#include "media/pipeline/SegmentedAudio.h"
#include "media/pipeline/StreamPipeline.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <fmt/printf.h>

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

std::string shortfall(const DeclaredSize& declared, const InputHistory& history,
                      const Reading& read) {
    if (!read.error.empty()) {
        return "读取输入文件出错: " + read.error;
    }
    // A frame lost at the end is 4096 samples or more; the resampler's rounding a few.
    if (declared.declaredSamples > 0 &&
        fallsShort(read.converted, declared.declaredSamples * 1'000'000 / declared.sampleRate,
                   30'000, 500)) {
        return "输入文件提前结束: 文件声明 " + std::to_string(declared.declaredSamples) +
               " 个采样，只读出 " + clockText(read.converted);
    }
    if (declared.cut()) {
        return "输入文件提前结束: 文件只有 " + std::to_string(declared.fileSize) +
               " 字节，格式声明的数据到第 " + std::to_string(declared.dataEnd) + " 字节";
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
    // One broken packet (a torn last sample, say) is skipped as players do; more, and at least
    // one in a hundred, is damage worth telling.
    if (read.damaged > 1 && read.damaged * 100 >= std::max<int64_t>(1, read.packets)) {
        return "输入文件有 " + std::to_string(read.damaged) + " 个损坏的数据包被跳过";
    }
    return {};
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
    bool retry = false;
    TranscodeResult result = attempt(true, retry);
    return retry ? attempt(false, retry) : result;
}

TranscodeResult Transcoder::attempt(bool maySplit, bool& retry) {
    TranscodeResult result;
    // Whatever goes wrong once the user has stopped is the stop's doing: the libraries' calls
    // under way fail as they are interrupted.
    const auto stopped = [&] {
        result.failed = false;
        result.kind = ErrorKind::None;
        result.message = "转换已停止";
        return result;
    };
    const auto fail = [&](ErrorKind kind, const std::string& message) {
        if (control_.stopRequested()) {
            return stopped();
        }
        result.failed = true;
        result.kind = kind;
        result.message = message;
        return result;
    };
    const auto reach = [&](TaskStage stage) {
        if (callbacks_.stage) {
            callbacks_.stage(stage);
        }
    };
    const InputHistory history = historyOf(input_);
    const std::string task = "任务 " + std::to_string(taskIndex_ + 1) + ": ";
    if (history.changed) {
        Logger::log(4, task + "输入文件在添加后已改变，按现在的内容转换");
    }
    const std::string& inputPath = input_.FileName;
    const std::string& finalPath = output_.FileName;

    const AVIOInterruptCB interrupt{&TaskControl::interruptCallback, &control_};
    std::string openError;
    InputContextPtr in = openInputFile(inputPath, input_.FileFormat, &interrupt, openError);
    if (!in) {
        return fail(ErrorKind::InputUnreadable, openError);
    }
    reach(TaskStage::Opened);

    OutputPlan plan = makeOutputPlan(output_, info_);
    if (!plan.error.empty()) {
        return fail(ErrorKind::Settings, plan.error);
    }

    // The name is taken now, when the task starts: free on disk, of no other task or run, no
    // input.
    std::string claimError;
    result.outputFile = names_.claim(finalPath, output_.Overwrite, isInput_, &claimError);
    if (result.outputFile.empty()) {
        return fail(ErrorKind::OutputUnwritable, claimError);
    }
    const std::string claimed = result.outputFile;
    if (fs::path(claimed).filename().string().size() <
        fs::path(finalPath).filename().string().size()) {
        Logger::log(4, task + "输出文件名超出文件系统的长度限制，已缩短为 " +
                           fs::path(claimed).filename().string());
    }
    const std::string folder = fs::path(claimed).parent_path().string();
    std::string temporaryError;
    HeldFile temporaryFile = temporaryFileIn(folder, temporaryError);
    const std::string temporary = temporaryFile.path();
    struct Cleanup {
        OutputNames& names;
        std::string named;  // the claim held: the name the output has, or would have
        HeldFile& temporary;
        bool keep = false;
        ~Cleanup() {
            names.release(named);
            if (keep) {
                temporary.close();
            } else {
                temporary.remove();
            }
        }
    } cleanup{names_, result.outputFile, temporaryFile};
    if (temporary.empty()) {
        return fail(ErrorKind::OutputUnwritable,
                    "无法写入输出文件夹 " + folder + ": " + temporaryError);
    }

    OutputContextPtr out;
    {
        AVFormatContext* raw = nullptr;
        if (const int status =
                avformat_alloc_output_context2(&raw, plan.muxer, nullptr, temporary.c_str());
            status < 0) {
            return fail(ErrorKind::Settings, "无法建立输出文件: " + avErrorText(status));
        }
        out.reset(raw);
        out->interrupt_callback = interrupt;
    }

    const int64_t startTime = in->start_time != AV_NOPTS_VALUE ? in->start_time : 0;
    std::vector<std::unique_ptr<StreamPipeline>> pipelines;
    std::string error;
    if (plan.video) {
        auto pipeline = StreamPipeline::createVideo(in->streams[info_.BestVideo], out.get(),
                                                    *plan.video, startTime, error);
        if (!pipeline) {
            return fail(ErrorKind::Settings, error);
        }
        pipelines.push_back(std::move(pipeline));
    }
    if (plan.audio) {
        auto pipeline = StreamPipeline::createAudio(in->streams[info_.BestAudio], out.get(),
                                                    *plan.audio, startTime, error, plan.notes);
        if (!pipeline) {
            return fail(ErrorKind::Settings, error);
        }
        pipelines.push_back(std::move(pipeline));
    }
    AVStream* audioOutput = plan.audio ? pipelines.back()->outputStream() : nullptr;
    writeTags(fileTags(*in, info_.BestAudio), *out, audioOutput);
    std::optional<CoverArt> cover;
    if (const AVStream* picture = coverStream(*in); picture && audioOutput && !plan.video) {
        std::string note;
        cover.emplace(*picture, *out, *audioOutput, note);
        if (!note.empty()) {
            plan.notes.push_back(note);
        }
    }
    for (const std::string& note : plan.notes) {
        Logger::log(4, "任务 " + std::to_string(taskIndex_ + 1) + ": " + note);
    }

    if (!(out->oformat->flags & AVFMT_NOFILE)) {
        if (const int status =
                avio_open2(&out->pb, temporary.c_str(), AVIO_FLAG_WRITE, &interrupt, nullptr);
            status < 0) {
            return fail(ErrorKind::OutputUnwritable,
                        "无法写入输出文件夹 " + fs::path(finalPath).parent_path().string() + ": " +
                            avErrorText(status));
        }
    }
    AVDictionary* muxerOptions = nullptr;
    if (std::string(out->oformat->name) == "aiff") {
        av_dict_set(&muxerOptions, "write_id3v2", "1", 0);  // its own chunks hold four tags only
    }
    if (std::string(out->oformat->name) == "wav") {
        av_dict_set(&muxerOptions, "rf64", "auto", 0);  // past 4 GiB the header becomes RF64
    }
    if (plan.packetSize > 0) {
        av_dict_set_int(&muxerOptions, "packetsize", plan.packetSize, 0);
    }
    if (plan.muxRate > 0) {
        av_dict_set_int(&muxerOptions, "muxrate", plan.muxRate, 0);
    }
    if (plan.muxPreload >= 0) {
        av_dict_set_int(&muxerOptions, "preload", int64_t(plan.muxPreload * AV_TIME_BASE), 0);
    }
    reach(TaskStage::Header);
    const int headerStatus = avformat_write_header(out.get(), &muxerOptions);
    av_dict_free(&muxerOptions);
    if (headerStatus < 0) {
        return fail(ErrorKind::OutputUnwritable,
                    "无法写入输出文件头: " + avErrorText(headerStatus));
    }
    if (cover && !cover->write(error)) {
        return fail(ErrorKind::OutputUnwritable, error);
    }

    // A long audio conversion is split across the workers that would otherwise be idle.
    std::shared_ptr<SegmentedAudio> split;
    const int splitWorkers = maySplit && plan.audio && !plan.video && callbacks_.splitWorkers
                                 ? callbacks_.splitWorkers()
                                 : 1;
    if (splitWorkers > 1) {
        std::string why;
        split = SegmentedAudio::plan(input_, *in, info_.BestAudio, *plan.audio,
                                     pipelines.back()->encoder(), *out, *audioOutput, control_,
                                     {splitWorkers, callbacks_.segmentSeconds, task}, why);
        if (!split && !why.empty()) {
            Logger::log(5, task + why);
        }
        if (!split && control_.stopRequested()) {
            return stopped();
        }
    }

    // Decode, convert and write until the input ends, the user stops, or something fails.
    StreamPipeline* videoPipeline = plan.video ? pipelines.front().get() : nullptr;
    const auto started = Clock::now();
    auto lastProgress = started;
    auto lastPreview = started - kPreviewInterval;
    if (videoPipeline && callbacks_.preview) {
        videoPipeline->setFrameObserver([&](const AVFrame& frame) {
            const auto now = Clock::now();
            if (now - lastPreview >= kPreviewInterval && callbacks_.wantsPreview &&
                callbacks_.wantsPreview()) {
                lastPreview = now;
                callbacks_.preview(previewOf(frame, taskIndex_));
            }
        });
    }
    bool splitRunning = false;  // the other workers write into the output meanwhile
    const auto report = [&] {
        TProgressInfo info;
        info.TaskIndex = taskIndex_;
        for (const auto& pipeline : pipelines) {
            info.CurrentDuration = std::max(info.CurrentDuration, pipeline->writtenMicroseconds());
        }
        if (split) {
            info.CurrentDuration = split->writtenMicroseconds();
        }
        // Muxers that go back to fill in their header leave the position short of the end.
        info.CurrentSize = splitRunning ? split->bytesWritten()
                           : out->pb    ? std::max(avio_tell(out->pb), avio_size(out->pb))
                                        : 0;
        info.TotalDuration = info_.Duration;
        info.OutputFile = result.outputFile;
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (videoPipeline) {
            info.FrameNumber = int32_t(videoPipeline->framesEncoded());
            info.FPS = seconds > 0 ? int32_t(videoPipeline->framesEncoded() / seconds) : 0;
        }
        info.BitRate = info.CurrentDuration > 0
                           ? float(info.CurrentSize * 8.0 / (info.CurrentDuration / 1e6) / 1000.0)
                           : 0.0f;
        if (callbacks_.progress) {
            callbacks_.progress(info);
        }
    };

    report();  // the task has begun
    PacketPtr packet = makePacket();
    bool interrupted = false;
    int64_t packetBytes = 0;
    std::string readError;
    if (split) {
        splitRunning = true;
        callbacks_.offer(split, true);
        const SegmentedAudio::Outcome outcome = split->run(
            [&] {
                reach(TaskStage::Packet);
                if (Clock::now() - lastProgress >= kProgressInterval) {
                    lastProgress = Clock::now();
                    report();
                }
            },
            error);
        callbacks_.offer(split, false);
        splitRunning = false;
        switch (outcome) {
            case SegmentedAudio::Outcome::Done:
                break;
            case SegmentedAudio::Outcome::Stopped:
                return stopped();
            case SegmentedAudio::Outcome::Broken:
                Logger::log(4, task + error + "，改为整段转换");
                retry = true;
                return result;
            case SegmentedAudio::Outcome::Failed:
                return fail(ErrorKind::Conversion, error);
        }
    }
    while (!split) {
        if (!control_.waitWhilePaused()) {
            interrupted = true;
            break;
        }
        const int status = av_read_frame(in.get(), packet.get());
        if (status < 0) {
            interrupted = control_.stopRequested();
            if (!interrupted && status != AVERROR_EOF) {
                readError = avErrorText(status);  // as far as a damaged file can be read
            }
            break;
        }
        reach(TaskStage::Packet);
        packetBytes += packet->size;
        for (const auto& pipeline : pipelines) {
            if (pipeline->inputIndex() == packet->stream_index && !pipeline->push(*packet, error)) {
                av_packet_unref(packet.get());
                return fail(ErrorKind::Conversion, error);
            }
        }
        av_packet_unref(packet.get());
        if (Clock::now() - lastProgress >= kProgressInterval) {
            lastProgress = Clock::now();
            report();
        }
    }
    if (interrupted) {
        return stopped();
    }
    for (const auto& pipeline : pipelines) {
        if (!split && !pipeline->finish(error)) {
            return fail(ErrorKind::Conversion, error);
        }
    }
    reach(TaskStage::Trailer);
    if (const int status = av_write_trailer(out.get()); status < 0) {
        return fail(ErrorKind::OutputUnwritable, "无法完成输出文件: " + avErrorText(status));
    }
    report();
    Reading reading;
    reading.error = readError;
    reading.packetBytes = split ? -1 : packetBytes;
    reading.durationEstimated = in->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    reading.total = info_.Duration;
    int64_t written = 0;
    for (const auto& pipeline : pipelines) {
        reading.packets += pipeline->packetsRead();
        reading.damaged += pipeline->packetsDamaged();
        written += pipeline->packetsWritten();
        result.converted = std::max(result.converted, pipeline->writtenMicroseconds());
    }
    if (split) {
        reading.packets = split->packetsRead();
        reading.damaged = split->packetsDamaged();
        written = split->packetsWritten();
        result.converted = split->writtenMicroseconds();
    }
    reading.converted = result.converted;
    int64_t clipped = split ? split->samplesClipped() : 0;
    double peak = split ? split->peak() : 0;
    for (const auto& pipeline : pipelines) {
        clipped += pipeline->samplesClipped();
        peak = std::max(peak, pipeline->peak());
    }
    if (clipped > 0) {
        Logger::log(4, task + "有 " + std::to_string(clipped) + " 个采样超出满幅而被削平 (峰值 " +
                           fmt::sprintf("%+.1f", 20 * std::log10(peak)) + " dBFS)");
    }
    result.total =
        history.changed && history.recordedDuration > 0 ? history.recordedDuration : info_.Duration;
    if (written == 0) {
        return fail(ErrorKind::InputDamaged,
                    readError.empty() ? "输入文件中没有可以转换的内容"
                                      : "输入文件已损坏，没有可以转换的内容: " + readError);
    }
    if (out->pb && !(out->oformat->flags & AVFMT_NOFILE)) {
        if (const int status = avio_closep(&out->pb); status < 0) {
            return fail(ErrorKind::OutputUnwritable, "无法写完输出文件: " + avErrorText(status));
        }
    }
    // A container whose header cannot tell its size is a broken file, however well it was written.
    if (const std::string problem = headerProblemOf(temporary); !problem.empty()) {
        return fail(ErrorKind::OutputUnwritable, problem);
    }
    reach(TaskStage::Commit);
    if (control_.stopRequested()) {
        return stopped();  // the user stopped before the file took its name: it is not kept
    }
    std::string commitError;
    const std::string named =
        commitOutput(temporary, claimed, output_.Overwrite, names_, isInput_, commitError);
    if (named.empty()) {
        return fail(ErrorKind::OutputUnwritable, commitError);
    }
    result.outputFile = named;
    cleanup.named = named;
    result.message = shortfall(declaredSizeOf(inputPath), history, reading);
    result.incomplete = !result.message.empty();
    result.kind = result.incomplete ? ErrorKind::InputIncomplete : ErrorKind::None;
    cleanup.keep = true;
    result.finished = true;
    reach(TaskStage::Committed);
    return result;
}

}  // namespace talwyn::media
