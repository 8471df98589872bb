/*
 * Runs a batch on the converter and turns its events, arriving through the bridge, into signals
 * that carry each task's job id. jobs_ maps task indexes to job ids, and jobOf gives 0 for an
 * unknown index. The state goes Idle to Running, Running and Paused back and forth, Stopped on a
 * user stop, then Finished when the converter's batch-end event arrives. startBuilding builds the
 * tasks on a thread of its own and then starts the converter. startMutex_ keeps that start apart
 * from pause and stop on the calling thread.
 */
#include "conversion/Batch.h"

#include "conversion/ConverterBridge.h"
#include "media/Converter.h"

namespace talwyn::conversion {

Batch::Batch(media::Converter& converter, QObject* parent)
    : QObject(parent), converter_(converter), bridge_(new ConverterBridge(converter, this)) {
    qRegisterMetaType<TaskEnd>();
    qRegisterMetaType<BatchSummary>();
    connect(bridge_, &ConverterBridge::progress, this, [this](const media::TProgressInfo& info) {
        // Progress for a task with no known job is dropped, while preview pictures are passed on
        // even with job 0.
        if (const quint64 job = jobOf(info.TaskIndex)) {
            emit progress(job, info);
        }
    });
    connect(bridge_, &ConverterBridge::terminated, this, &Batch::onTerminated);
    connect(bridge_, &ConverterBridge::previewPicture, this,
            [this](const media::PreviewPicture& picture) {
                emit previewPicture(jobOf(picture.TaskIndex), picture);
            });
    connect(bridge_, &ConverterBridge::logLine, this, &Batch::logLine);
}

Batch::~Batch() {
    detach();
}

void Batch::detach() {
    // The builder is joined first, with its stop flag set so the build can end early, before the
    // bridge stops passing events.
    joinBuilder();
    bridge_->detach();
}

void Batch::joinBuilder() {
    if (!builder_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(startMutex_);
        buildStopped_ = true;
    }
    builder_.join();
}

bool Batch::canStart() const {
    // A batch that finished by itself must be reset before another can start, while one the user
    // stopped may start again at once.
    return state_ == BatchState::Idle || (state_ == BatchState::Finished && stoppedByUser_);
}

quint64 Batch::jobOf(int taskIndex) const {
    return taskIndex >= 0 && taskIndex < int(jobs_.size()) ? jobs_[size_t(taskIndex)] : 0;
}

void Batch::setState(BatchState state) {
    if (state_ != state) {
        state_ = state;
        emit stateChanged(state);
    }
}

bool Batch::start(std::vector<quint64> jobs, int threadCount) {
    if (!canStart()) {
        return false;
    }
    jobs_ = std::move(jobs);
    summary_ = {};
    stoppedByUser_ = false;
    setState(BatchState::Running);
    if (!converter_.Start(std::max(1, threadCount))) {
        // Goes from Running to Finished straight away and emits ended with an empty summary.
        onTerminated(media::batchEnd());  // nothing to run: over before it began
        return false;
    }
    return true;
}

bool Batch::startBuilding(Build build, int threadCount) {
    if (!canStart()) {
        return false;
    }
    if (builder_.joinable()) {
        // A builder can only be left joinable here after its batch ended, so this join returns
        // promptly.
        builder_.join();  // it ended with the last batch
    }
    jobs_.clear();
    summary_ = {};
    stoppedByUser_ = false;
    buildStopped_ = false;
    pausedEarly_ = false;
    setState(BatchState::Running);
    builder_ = std::thread([this, build = std::move(build), threadCount] {
        const auto stopped = [this] {
            std::lock_guard lock(startMutex_);
            return buildStopped_;
        };
        // build polls stopped to give up early once stop or detach sets the flag.
        BuiltTasks built = build(stopped);
        std::vector<quint64> jobs = built.taskIds;
        // Queued before the converter starts: the jobs are known before its first event.
        bridge_->post([this, jobs = std::move(jobs), built = std::move(built)]() mutable {
            jobs_ = std::move(jobs);
            emit tasksBuilt(built);
        });
        std::string reason;
        {
            // Holding the lock across the check and the start means a stop cannot slip in between
            // and leave a started converter running.
            std::lock_guard lock(startMutex_);
            if (buildStopped_) {
                reason = "已停止";
            } else if (!converter_.Start(std::max(1, threadCount))) {
                reason = converter_.LastErrMsg();
            } else if (pausedEarly_) {
                // A pause made while the tasks were still being built takes effect as soon as the
                // converter starts.
                converter_.Pause();
            }
        }
        if (!reason.empty()) {
            // Nothing runs: the batch is over before it began.
            bridge_->post([this, reason = QString::fromStdString(reason)] {
                // A stop by the user is its own reason, so notStarted is only emitted when the
                // batch failed by itself.
                if (!stoppedByUser_) {
                    emit notStarted(reason);
                }
                onTerminated(media::batchEnd());
            });
        }
    });
    return true;
}

void Batch::pause() {
    if (state_ == BatchState::Running) {
        {
            std::lock_guard lock(startMutex_);
            // Recorded so that a pause during building still holds once the builder starts the
            // converter.
            pausedEarly_ = true;
            converter_.Pause();
        }
        setState(BatchState::Paused);
    }
}

void Batch::resume() {
    if (state_ == BatchState::Paused) {
        {
            std::lock_guard lock(startMutex_);
            pausedEarly_ = false;
            converter_.Resume();
        }
        setState(BatchState::Running);
    }
}

void Batch::stop() {
    if (state_ != BatchState::Running && state_ != BatchState::Paused) {
        return;
    }
    stoppedByUser_ = true;
    setState(BatchState::Stopped);
    // The workers wind down on their own threads; their ends and the batch's end come as events.
    // A batch still being built never starts.
    std::lock_guard lock(startMutex_);
    buildStopped_ = true;
    // The state stays Stopped until the converter's batch-end event moves it to Finished.
    converter_.Stop(false);
}

void Batch::reset() {
    // Only a batch that is over, or has not begun, can be cleared. A running one keeps its jobs
    // and summary.
    if (state_ == BatchState::Finished || state_ == BatchState::Idle) {
        jobs_.clear();
        summary_ = {};
        stoppedByUser_ = false;
        setState(BatchState::Idle);
    }
}

void Batch::onTerminated(const media::TTerminateInfo& info) {
    // A negative index marks the end of the whole batch. That end counts only once the batch has
    // run, so a repeat after Finished emits nothing.
    if (info.TaskIndex < 0) {
        if (state_ == BatchState::Running || state_ == BatchState::Paused ||
            state_ == BatchState::Stopped) {
            setState(BatchState::Finished);
            emit ended(summary_);
        }
        return;
    }
    TaskEnd end;
    end.job = jobOf(info.TaskIndex);
    end.message = QString::fromStdString(info.ExceptionMsg);
    end.outputFile = QString::fromStdString(info.OutputFile);
    end.outputPath = info.OutputFile;
    end.kind = info.Kind;
    end.converted = info.ConvertedDuration;
    end.total = info.TotalDuration;
    end.loudness = QString::fromStdString(info.Loudness);
    end.gainDb = info.GainDb;
    end.ceilingHeld = info.CeilingHeld;
    // An exception outranks finishing, and finishing incomplete outranks finishing whole. A task
    // that ended with none of these is counted as stopped.
    if (info.Exception) {
        end.result = TaskEnd::Result::Failed;
        ++summary_.failed;
        summary_.problems << end.message;
    } else if (info.Finished && info.Incomplete) {
        end.result = TaskEnd::Result::Incomplete;
        ++summary_.incomplete;
        summary_.problems << end.message;
    } else if (info.Finished) {
        end.result = TaskEnd::Result::Converted;
        ++summary_.converted;
    } else {
        end.result = TaskEnd::Result::Stopped;
        ++summary_.stopped;
    }
    emit taskEnded(end);
}

}  // namespace talwyn::conversion
