/*
 * Runs a batch of conversion tasks on worker threads. AddTask probes each input through ProbeCache
 * and SetOutputFile checks the output's folder and settings; both, like the other list edits, are
 * guarded by mutex_. Start launches the workers, which take tasks in order through next_ and run a
 * Transcoder for each. Idle workers help any task that offers a split. The last worker to exit
 * clears working_ and reports the batch's end. Events reach the owner under eventsMutex_, so
 * setEvents never swaps them in the middle of a call.
 */
#include "media/Converter.h"

#include "media/SharedWork.h"
#include "media/Transcoder.h"
#include "media/input/ProbeCache.h"
#include "media/output/PathRule.h"
#include "media/pipeline/OutputPlan.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

namespace talwyn::media {
namespace {

namespace fs = std::filesystem;

void applyPriority(ThreadPriority priority) {
    switch (priority) {
        case ThreadPriority::tpIdle: {
            sched_param parameters{};
            pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters);
            break;
        }
        case ThreadPriority::tpLowest:
            // On Linux, setpriority given a thread id changes the nice value of that thread alone,
            // so only this worker is lowered.
            setpriority(PRIO_PROCESS, id_t(gettid()), 19);
            break;
        case ThreadPriority::tpLower:
            setpriority(PRIO_PROCESS, id_t(gettid()), 10);
            break;
        case ThreadPriority::tpNormal:
            break;
    }
}

}  // namespace

Converter::Converter() = default;

Converter::~Converter() {
    // The events are emptied before the workers are stopped and joined, so a worker finishing late
    // reports nothing to an owner being destroyed.
    setEvents({});
    Stop(true);
}

void Converter::setEvents(Events events) {
    std::lock_guard lock(eventsMutex_);
    events_ = std::move(events);
}

bool Converter::LoadAVLib(const std::vector<std::string>& requiredEncoders) {
    const struct {
        const char* name;
        unsigned runtime, built;
    } libraries[] = {
        {"libavcodec", avcodec_version() >> 16, LIBAVCODEC_VERSION_MAJOR},
        {"libavformat", avformat_version() >> 16, LIBAVFORMAT_VERSION_MAJOR},
        {"libavfilter", avfilter_version() >> 16, LIBAVFILTER_VERSION_MAJOR},
        {"libavutil", avutil_version() >> 16, LIBAVUTIL_VERSION_MAJOR},
        {"libswscale", swscale_version() >> 16, LIBSWSCALE_VERSION_MAJOR},
        {"libswresample", swresample_version() >> 16, LIBSWRESAMPLE_VERSION_MAJOR},
    };
    for (const auto& library : libraries) {
        if (library.runtime != library.built) {
            setError(std::string(library.name) + " 的版本 (" + std::to_string(library.runtime) +
                     ") 与程序编译时的版本 (" + std::to_string(library.built) + ") 不同");
            return false;
        }
    }
    std::string missing;
    for (const std::string& name : requiredEncoders) {
        if (!avcodec_find_encoder_by_name(name.c_str())) {
            // Every missing encoder is collected, joined by ", ", so one message names them all.
            missing += (missing.empty() ? "" : ", ") + name;
        }
    }
    if (!missing.empty()) {
        setError("FFmpeg 库中缺少编码器: " + missing + " (请安装 libavcodec-extra)");
        return false;
    }
    loaded_ = true;
    return true;
}

void Converter::setError(std::string text) {
    std::lock_guard lock(mutex_);
    lastError_ = std::move(text);
}

std::string Converter::LastErrMsg() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

int Converter::AddTask(const std::string& fileName, TInputOptions options) {
    std::string error;
    const auto probed =
        ProbeCache::shared().load(fileName, options.FileFormat, error, &abandonAdding_);
    if (!probed) {
        setError(error);
        return -1;
    }
    options.FileName = fileName;
    std::lock_guard lock(mutex_);
    tasks_.push_back(
        {std::move(options), probed->info, probed->infoText, probed->fileSize, {}, {}});
    // The new task's position, which later calls take as taskIndex.
    return int(tasks_.size()) - 1;
}

bool Converter::SetOutputFile(int taskIndex, const std::string& fileName, TOutputOptions options) {
    std::unique_lock lock(mutex_);
    if (!validIndex(taskIndex)) {
        lastError_ = "没有编号为 " + std::to_string(taskIndex) + " 的任务";
        return false;
    }
    options.FileName = fileName;
    // An output that names an input, or a taken name, gets a name of its own when its task
    // starts; here only the folder and the settings are checked.
    const std::string output = normalPath(fileName);
    std::error_code error;
    if (!fs::is_directory(fs::path(output).parent_path(), error)) {
        lastError_ = "输出文件夹 " + fs::path(output).parent_path().string() + " 不存在";
        return false;
    }
    // The settings are checked against the probed streams. Only an accepted output replaces the
    // task's earlier one.
    const OutputPlan plan = makeOutputPlan(options, tasks_[taskIndex].info);
    if (!plan.error.empty()) {
        lastError_ = plan.error;
        return false;
    }
    tasks_[taskIndex].output = std::move(options);
    return true;
}

bool Converter::RemoveTask(int taskIndex) {
    std::lock_guard lock(mutex_);
    // Refused while working: workers address tasks_ by the positions next_ hands out.
    if (working_ || !validIndex(taskIndex)) {
        lastError_ = working_ ? "Cannot RemoveTask while working." : "没有这个任务";
        return false;
    }
    tasks_.erase(tasks_.begin() + taskIndex);
    return true;
}

bool Converter::ClearTasks() {
    std::lock_guard lock(mutex_);
    if (working_) {
        lastError_ = "Cannot ClearTasks while working.";
        return false;
    }
    tasks_.clear();
    return true;
}

bool Converter::Exchange(int first, int second) {
    std::lock_guard lock(mutex_);
    if (working_ || !validIndex(first) || !validIndex(second)) {
        lastError_ = working_ ? "Cannot Exchange while working." : "没有这个任务";
        return false;
    }
    std::swap(tasks_[first], tasks_[second]);
    return true;
}

int Converter::TaskCount() const {
    std::lock_guard lock(mutex_);
    return int(tasks_.size());
}

std::string Converter::TaskInfoText(int taskIndex) const {
    std::lock_guard lock(mutex_);
    return validIndex(taskIndex) ? tasks_[taskIndex].infoText : std::string();
}

TFileStreamInfo Converter::TaskStreamInfo(int taskIndex) const {
    std::lock_guard lock(mutex_);
    return validIndex(taskIndex) ? tasks_[taskIndex].info : TFileStreamInfo();
}

int64_t Converter::TaskFileSize(int taskIndex) const {
    std::lock_guard lock(mutex_);
    return validIndex(taskIndex) ? tasks_[taskIndex].fileSize : 0;
}

std::optional<TInputOptions> Converter::TaskInput(int taskIndex) const {
    std::lock_guard lock(mutex_);
    return validIndex(taskIndex) ? std::optional(tasks_[taskIndex].input) : std::nullopt;
}

std::optional<TOutputOptions> Converter::TaskOutput(int taskIndex) const {
    std::lock_guard lock(mutex_);
    return validIndex(taskIndex) ? tasks_[taskIndex].output : std::nullopt;
}

bool Converter::Working() const {
    return working_;
}

bool Converter::Start(int threadCount) {
    if (working_) {
        setError("Cannot Start while working.");
        return false;
    }
    // Joined before mutex_ is taken, because ending workers take mutex_ themselves.
    joinWorkers();  // the threads of the last batch have all but ended
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) {
        lastError_ = "没有可以转换的任务";
        return false;
    }
    // Names are chosen when each task starts; what a killed run left in the folders goes now.
    std::set<std::string> folders;
    for (int i = 0; i < int(tasks_.size()); ++i) {
        Task& task = tasks_[i];
        task.refusal.clear();
        if (!task.output) {
            // A task without output is not dropped; it is reported as a settings failure when its
            // turn comes, and the rest of the batch still runs.
            task.refusal = "任务 " + std::to_string(i + 1) + " 没有输出文件";
            continue;
        }
        folders.insert(fs::path(normalPath(task.output->FileName)).parent_path().string());
    }
    for (const std::string& folder : folders) {
        // The set holds each folder once, so a folder shared by many outputs is cleaned once.
        removeStaleTemporaries(folder);
    }
    inputs_.clear();
    for (const Task& task : tasks_) {
        // The paths of all inputs in the batch, so no output name chosen later lands on any of
        // them.
        inputs_.push_back(task.input.FileName);
    }
    // Clears the last batch's stop.
    control_.reset();
    next_ = 0;
    busy_ = 0;
    splits_.clear();
    // Workers beyond the tasks help split the last ones.
    const int count = std::max(1, threadCount);
    threadCount_ = count;
    // The count the last exiting worker brings to zero.
    running_ = count;
    working_ = true;
    for (int i = 0; i < count; ++i) {
        workers_.emplace_back(&Converter::worker, this);
    }
    return true;
}

void Converter::worker() {
    applyPriority(priority_);
    for (;;) {
        int index = -1;
        Task task;
        std::shared_ptr<SharedWork> split;
        {
            std::unique_lock lock(mutex_);
            // A worker without a task of its own waits while another might still split one; a
            // split announces each part that opens up.
            workChanged_.wait(lock, [this] {
                // A worker wakes for a stop, for a task left to take, when no task is running (so
                // none can offer a split any more), or when a split has an open part.
                return control_.stopRequested() || next_ < tasks_.size() || busy_ == 0 ||
                       splitWanting();
            });
            if (control_.stopRequested()) {
                break;
            }
            if (next_ < tasks_.size()) {
                index = int(next_++);
                // The task is copied under the lock; runTask then works without holding it.
                task = tasks_[index];
                ++busy_;
            } else if (!(split = splitWanting())) {
                // No task is left, none is running and no split is open, so this worker exits.
                break;
            }
        }
        if (split) {
            split->helpOnce();
            continue;
        }
        runTask(index, task);
        {
            std::lock_guard lock(mutex_);
            --busy_;
        }
        // Waiters check again; when busy_ has dropped to 0 with nothing open, they exit too.
        workChanged_.notify_all();
    }
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        last = --running_ == 0;
    }
    workChanged_.notify_all();
    if (last) {
        // working_ is cleared before the end is reported, so the handler can start another batch;
        // Start's joinWorkers then detaches this thread.
        working_ = false;
        emitTerminate(batchEnd());
    }
}

std::shared_ptr<SharedWork> Converter::splitWanting() const {
    for (const auto& split : splits_) {
        // The first split offered that still has an open part; called with mutex_ held.
        if (split->hasOpenSegment()) {
            return split;
        }
    }
    return nullptr;
}

void Converter::runTask(int index, const Task& task) {
    TTerminateInfo end;
    end.TaskIndex = index;
    if (!task.refusal.empty()) {
        end.Exception = true;
        end.Kind = ErrorKind::Settings;
        end.ExceptionMsg = task.refusal;
        emitTerminate(end);
        return;
    }
    Transcoder::Callbacks callbacks;
    callbacks.progress = [this](const TProgressInfo& info) {
        std::lock_guard lock(eventsMutex_);
        if (events_.onProgress) {
            events_.onProgress(info);
        }
    };
    callbacks.wantsPreview = [this] { return preview_.load(); };
    callbacks.preview = [this](const PreviewPicture& picture) {
        std::lock_guard lock(eventsMutex_);
        if (events_.onPreview) {
            events_.onPreview(picture);
        }
    };
    callbacks.splitWorkers = [this] {
        std::lock_guard lock(mutex_);
        // A task may be shared only when fewer tasks remain than threads: with 4 threads, 10 tasks
        // and next_ at 8, 2 remain, so it gets 4; otherwise 1.
        return tasks_.size() - next_ < size_t(threadCount_) ? threadCount_ : 1;
    };
    callbacks.offer = [this](const std::shared_ptr<SharedWork>& split, bool offered) {
        if (offered) {
            // Taking the lock orders the split's change before a waiting worker's next look.
            split->setListener([this] {
                { std::lock_guard lock(mutex_); }
                workChanged_.notify_all();
            });
        }
        {
            std::lock_guard lock(mutex_);
            if (offered) {
                splits_.push_back(split);
            } else {
                // A withdrawn split leaves the list so idle workers stop looking at it.
                std::erase(splits_, split);
            }
        }
        workChanged_.notify_all();
    };
    callbacks.segmentSeconds = segmentSeconds_;
    if (const auto hook = [this] {
            std::lock_guard lock(mutex_);
            // The hook is copied under the lock so setStageHook can replace it during a batch.
            return stageHook_;
        }()) {
        callbacks.stage = [hook, index](TaskStage stage) { hook(index, stage); };
    }
    const auto isInput = [this](const std::string& path) {
        // An output is treated as an input when it is the same file as any input of the batch,
        // whatever path spells it.
        return std::any_of(inputs_.begin(), inputs_.end(),
                           [&](const std::string& input) { return sameFile(input, path); });
    };
    Transcoder transcoder(index, task.input, *task.output, task.info, control_, callbacks, names_,
                          isInput);
    const TranscodeResult result = transcoder.run();
    end.Finished = result.finished;
    end.Exception = result.failed;
    end.Incomplete = result.incomplete;
    end.ConvertedDuration = result.converted;
    end.TotalDuration = result.total;
    end.OutputFile = result.outputFile;
    end.Kind = result.kind;
    end.Loudness = result.loudness;
    end.GainDb = result.gainDb;
    end.CeilingHeld = result.ceilingHeld;
    if (result.failed) {
        // The message is prefixed with the input's name; a task that is neither failed nor
        // incomplete carries none.
        end.ExceptionMsg = "转换 " + task.input.FileName + " 失败: " + result.message;
    } else if (result.incomplete) {
        end.ExceptionMsg = "转换 " + task.input.FileName + " 不完整: " + result.message;
    }
    emitTerminate(end);
}

void Converter::emitTerminate(const TTerminateInfo& info) {
    std::lock_guard lock(eventsMutex_);
    if (events_.onTerminate) {
        events_.onTerminate(info);
    }
}

void Converter::Stop(bool waitFor) {
    {
        std::lock_guard lock(mutex_);
        // No worker takes another task after this, even before the running ones notice the stop.
        next_ = tasks_.size();
    }
    control_.stop();
    {
        // Taking the lock orders the stop before a waiting worker's next check, so the notify
        // cannot be lost.
        std::lock_guard lock(mutex_);  // a waiting worker sees the stop
    }
    workChanged_.notify_all();
    if (waitFor) {
        joinWorkers();
    }
}

void Converter::joinWorkers() {
    for (std::thread& worker : workers_) {
        if (worker.get_id() == std::this_thread::get_id()) {
            // A thread cannot join itself, so a worker that stops or restarts the batch from its
            // own event is detached instead.
            worker.detach();  // asked from one of the workers' own events
        } else if (worker.joinable()) {
            worker.join();
        }
    }
    workers_.clear();
}

void Converter::setStageHook(std::function<void(int, TaskStage)> hook) {
    std::lock_guard lock(mutex_);
    stageHook_ = std::move(hook);
}

void Converter::Pause() {
    // Pausing and resuming act through control_, which each running Transcoder was given.
    control_.pause();
}

void Converter::Resume() {
    control_.resume();
}

}  // namespace talwyn::media
