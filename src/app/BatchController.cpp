/*
 * Owns a converter and the batch that drives it, and turns what the batch signals into text in the
 * job list's rows. `start` clears each row's earlier progress, note and loudness, then hands the
 * batch a closure that builds the tasks on the batch's side. The built tasks return through
 * `tasksBuilt`, which applies renames and marks the rows that could not become tasks. Progress
 * reports, task ends and preview pictures are matched to rows by job id through `positionOf`; a
 * report whose row is gone is dropped. The live preview window is made on the first picture and
 * hidden when the batch ends.
 */
#include "app/BatchController.h"

#include "app/LivePreviewWindow.h"
#include "conversion/Batch.h"
#include "conversion/JobRecipe.h"
#include "joblist/JobListModel.h"
#include "joblist/TextFormats.h"
#include "media/Converter.h"

#include <QFileInfo>
#include <QImage>

namespace talwyn::app {
namespace {

using conversion::BatchState;

// Integer division drops the fraction, so 2,500,000 microseconds is passed on as 2 seconds.
QString durationText(int64_t microseconds) {
    return joblist::SecToDate(microseconds / 1000000);
}

}  // namespace

// The converter is made before the batch, which is given a reference to it; the batch is a Qt
// child of this controller, and its signals are connected once here.
BatchController::BatchController(Window window)
    : QObject(window.widget), window_(std::move(window)) {
    converter_ = std::make_unique<media::Converter>();
    batch_ = new conversion::Batch(*converter_, this);
    connect(batch_, &conversion::Batch::progress, this, &BatchController::progressReported);
    connect(batch_, &conversion::Batch::taskEnded, this, &BatchController::taskEnded);
    connect(batch_, &conversion::Batch::ended, this, &BatchController::batchEnded);
    connect(batch_, &conversion::Batch::previewPicture, this, &BatchController::previewPicture);
    connect(batch_, &conversion::Batch::tasksBuilt, this, &BatchController::tasksBuilt);
}

BatchController::~BatchController() {
    // The batch is a child and would outlive the converter it listens to.
    delete batch_;
    batch_ = nullptr;
    converter_.reset();
}

// Idle and Finished return false; a paused or stopped batch still counts as running.
bool BatchController::running() const {
    const BatchState state = batch_->state();
    return state == BatchState::Running || state == BatchState::Paused ||
           state == BatchState::Stopped;
}

bool BatchController::ensureLibraries() {
    // The libraries are loaded at most once, with the catalogue's encoders; after that the first
    // test returns true without loading again.
    if (converter_->AVLibLoaded() || converter_->LoadAVLib(conversion::CatalogueEncoders())) {
        return true;
    }
    window_.log(QString::fromStdString(converter_->LastErrMsg()));
    return false;
}

void BatchController::start(std::vector<conversion::TaskRequest> requests, int threadCount,
                            media::ThreadPriority priority) {
    // The priority is set before the library check, so it is kept even when this call returns
    // early.
    converter_->setThreadPriority(priority);
    if (!ensureLibraries()) {
        return;
    }
    // Every row starts afresh: what an earlier batch said of it is no longer true.
    joblist::JobListModel& jobs = window_.jobs;
    for (int row = 0; row < jobs.rowCount(); ++row) {
        jobs.clearProgress(row);
        jobs.setNote(row, {});
        jobs.setLoudnessFound(row, {});
    }
    // The tasks are made where the batch runs: opening the files, and joining the threads of
    // the last batch, keep the window from no event.
    buildFailures_.clear();
    // The requests move into a shared const vector, so copies of the closure share them without
    // copying; the converter is captured by reference, which holds because the batch is deleted
    // before the converter in the destructor.
    const auto shared =
        std::make_shared<const std::vector<conversion::TaskRequest>>(std::move(requests));
    media::Converter& converter = *converter_;
    batch_->startBuilding(
        [shared, &converter](const std::function<bool()>& stopped) {
            conversion::BuildHooks hooks;
            // The batch's stop test becomes the build's cancel hook, so stopping while the tasks
            // are being built ends the build.
            hooks.cancelled = stopped;
            return conversion::BuildTasks(*shared, converter, hooks);
        },
        std::max(1, threadCount));
}

void BatchController::buildNow(const joblist::JobSlots& jobSlots, const QString& outputFolder,
                               bool overwrite) {
    // The build runs on the caller's thread, and its failures go through the same marking as a
    // batch's.
    showBuildResult(conversion::BuildConversionTasks(window_.jobs, jobSlots, *converter_,
                                                     outputFolder, overwrite));
}

void BatchController::clear() {
    // The converter's tasks are dropped before the batch is reset.
    converter_->ClearTasks();
    batch_->reset();
}

void BatchController::setLivePreview(bool on) {
    livePreview_ = on;
    // Both the converter and the flag here are set; `previewPicture` checks the flag again, so a
    // picture already on its way is ignored once preview is off.
    converter_->SetPreview(on);
    if (!on && livePreviewWindow_) {
        livePreviewWindow_->hide();
    }
}

void BatchController::detachAndStop() {
    // Detaching comes before Stop, so the window is cut off before the converter starts winding
    // down.
    batch_->detach();
    converter_->Stop(true);
}

void BatchController::tasksBuilt(const conversion::BuiltTasks& built) {
    // Renames reach the rows first, so the failure messages below read the rows' current input
    // names.
    conversion::ApplyRenames(window_.jobs, built);
    showBuildResult(conversion::RowResult(built));
}

void BatchController::showBuildResult(const conversion::BuildResult& built) {
    joblist::JobListModel& jobs = window_.jobs;
    // Only this build's failures are kept; a row that no longer exists is skipped and left out of
    // the list.
    buildFailures_.clear();
    for (const auto& failure : built.failures) {
        const int row = jobs.positionOf(failure.row);
        if (row < 0) {
            continue;
        }
        const QString message = QStringLiteral("无法转换 %1: %2")
                                    .arg(jobs.text(row, joblist::InputFile), failure.message);
        jobs.setText(row, joblist::Progress, QStringLiteral("失败"));
        jobs.setNote(row, message);
        buildFailures_ << message;
    }
}

void BatchController::progressReported(quint64 job, const media::TProgressInfo& info) {
    joblist::JobListModel& jobs = window_.jobs;
    const int row = jobs.positionOf(job);
    if (row < 0) {
        return;
    }
    // "100%" waits until the file is complete under its name.
    const QString percent = info.TotalDuration > 0
                                ? QString::number(std::min<int64_t>(
                                      99, info.CurrentDuration * 100 / info.TotalDuration)) +
                                      QLatin1Char('%')
                                : QStringLiteral("N/A");
    // With two passes, pass 0 is the analysis and shows e.g. "分析 40%", returning before speed,
    // time, size and output name are touched; pass 1 shows the plain percentage.
    if (info.Pass < info.PassCount - 1) {
        // The file is measured before it is converted: its loudness pass shows as such, and
        // what it read is no time converted.
        jobs.setText(row, joblist::Progress, QStringLiteral("分析 ") + percent);
        return;
    }
    jobs.setText(row, joblist::Progress, percent);
    // A report without a frame rate leaves the last speed shown.
    if (info.FPS > 0) {
        jobs.setText(row, joblist::Speed, QString::number(info.FPS));
    }
    jobs.setText(row, joblist::CurrentTime, durationText(info.CurrentDuration));
    jobs.setText(row, joblist::OutputSize, joblist::SizeText(info.CurrentSize));
    // Only the file name is shown, not its folder.
    if (!info.OutputFile.empty()) {
        jobs.setText(row, joblist::OutputFile,
                     QFileInfo(QString::fromStdString(info.OutputFile)).fileName());
    }
}

void BatchController::taskEnded(const conversion::TaskEnd& end) {
    joblist::JobListModel& jobs = window_.jobs;
    const int row = jobs.positionOf(end.job);
    if (row < 0) {
        return;
    }
    using Result = conversion::TaskEnd::Result;
    // A failed task's output name is not shown, since no file is kept under it.
    if (!end.outputFile.isEmpty() && end.result != Result::Failed) {
        jobs.setText(row, joblist::OutputFile, QFileInfo(end.outputFile).fileName());
    }
    // Loudness measured by a stopped task is not recorded.
    if (!end.loudness.isEmpty() && end.result != Result::Stopped) {
        jobs.setLoudnessFound(row, end.loudness);
    }
    switch (end.result) {
        case Result::Converted:
            jobs.setText(row, joblist::Progress, QStringLiteral("100%"));
            // The last progress came before the end: a complete file shows all of its time.
            if (end.total > 0) {
                jobs.setText(row, joblist::CurrentTime, durationText(end.total));
            }
            break;
        case Result::Incomplete:
            jobs.setText(row, joblist::Progress, QStringLiteral("不完整"));
            // The time column shows how far the conversion got next to the whole, as two durations
            // joined by " / ".
            jobs.setText(
                row, joblist::CurrentTime,
                durationText(end.converted) + QStringLiteral(" / ") + durationText(end.total));
            jobs.setNote(row, end.message);
            break;
        case Result::Failed:
            jobs.setText(row, joblist::Progress, QStringLiteral("失败"));
            jobs.setNote(row, end.message);
            break;
        case Result::Stopped:
            break;  // it keeps what it showed when the user stopped
    }
    // Every non-empty message is logged whatever the result, a stopped task's included.
    if (!end.message.isEmpty()) {
        window_.log(end.message);
    }
}

void BatchController::batchEnded(const conversion::BatchSummary& summary) {
    // The preview is hidden before the window hears of the end.
    if (livePreviewWindow_) {
        livePreviewWindow_->hide();
    }
    emit ended(summary);
}

void BatchController::previewPicture(quint64 job, const media::PreviewPicture& picture) {
    // A picture is dropped when preview is off, no batch is running, or it has no width.
    if (!livePreview_ || !running() || picture.width <= 0) {
        return;
    }
    if (!livePreviewWindow_) {
        // The window is made once, parented to the main window, and then kept and reused.
        livePreviewWindow_ = new LivePreviewWindow(window_.widget);
    }
    // The image wraps the picture's bytes without copying, four bytes per pixel (640 pixels wide
    // gives 2560-byte lines); `copy()` gives the window pixels of its own that outlive this call.
    const QImage image(picture.rgb32.data(), picture.width, picture.height, picture.width * 4,
                       QImage::Format_RGB32);
    const int row = window_.jobs.positionOf(job);
    static_cast<LivePreviewWindow*>(livePreviewWindow_)
        ->showPicture(image.copy(),
                      row >= 0 ? QFileInfo(window_.jobs.text(row, joblist::InputFile)).fileName()
                               : QString());
}

}  // namespace talwyn::app
