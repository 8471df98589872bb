#pragma once

#include "conversion/TaskBuilder.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace talwyn::media {
class Converter;
enum class ThreadPriority;
struct TProgressInfo;
struct PreviewPicture;
}  // namespace talwyn::media
namespace talwyn::conversion {
class Batch;
struct BatchSummary;
struct TaskEnd;
}  // namespace talwyn::conversion
namespace talwyn::joblist {
class JobListModel;
class JobSlots;
}  // namespace talwyn::joblist

// A batch's own work: the converter and the batch that drives it, the tasks built where the
// batch runs, and what the tasks report, brought into their rows ("转换进度", speed, time, size,
// the output name used, the reason of a failure). The live preview of the converter shows what
// is being encoded. The window decides when to start and what the end means.

namespace talwyn::app {

class BatchController : public QObject {
    Q_OBJECT
  public:
    struct Window {
        QWidget* widget;  // the live preview's parent
        joblist::JobListModel& jobs;
        std::function<void(const QString&)> log;
    };

    explicit BatchController(Window window);
    ~BatchController() override;

    media::Converter& converter() { return *converter_; }
    conversion::Batch& batch() { return *batch_; }
    // From the start of a batch until its last task has ended.
    bool running() const;
    // The FFmpeg libraries are ready; false (with the reason logged) when they cannot be.
    bool ensureLibraries();

    // Builds the requests' tasks on the batch's own thread and runs them; every row starts
    // afresh. What they became comes back before the first task's progress.
    void start(std::vector<conversion::TaskRequest> requests, int threadCount,
               media::ThreadPriority priority);
    // Builds the rows' tasks here and now, for a caller that may wait.
    void buildNow(const joblist::JobSlots& jobSlots, const QString& outputFolder, bool overwrite);
    // No task and no batch any more: the list was cleared.
    void clear();
    // The live preview of what is being encoded; off hides it.
    void setLivePreview(bool on);
    // The window closes: nothing reaches it any more while the converter winds down.
    void detachAndStop();

    // The rows of the last batch that could not become tasks, in the user's words.
    const QStringList& buildFailures() const { return buildFailures_; }

  signals:
    // The batch is over; the rows show how each task ended.
    void ended(const talwyn::conversion::BatchSummary& summary);

  private:
    void tasksBuilt(const conversion::BuiltTasks& built);
    // The rows that could not become tasks are marked failed and kept for the batch's end.
    void showBuildResult(const conversion::BuildResult& built);
    void progressReported(quint64 job, const media::TProgressInfo& info);
    void taskEnded(const conversion::TaskEnd& end);
    void batchEnded(const conversion::BatchSummary& summary);
    void previewPicture(quint64 job, const media::PreviewPicture& picture);

    Window window_;
    std::unique_ptr<media::Converter> converter_;
    conversion::Batch* batch_ = nullptr;
    QStringList buildFailures_;
    bool livePreview_ = false;
    QWidget* livePreviewWindow_ = nullptr;
};

}  // namespace talwyn::app
