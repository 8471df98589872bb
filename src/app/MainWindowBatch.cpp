// The main window's batch commands: start, stop, pause and resume, which commands each state of
// the batch allows, and what happens when the batch is over. The batch's own work, the tasks'
// progress into their rows included, is the batch controller's.

#include "app/AppPaths.h"
#include "app/BatchController.h"
#include "app/BatchWatcher.h"
#include "app/Desktop.h"
#include "app/Dialogs.h"
#include "app/LivePreviewWindow.h"
#include "app/MainWindow.h"
#include "app/OfficeComboBox.h"
#include "app/StoppedRows.h"
#include "conversion/AfterCompletion.h"
#include "conversion/Batch.h"
#include "conversion/TaskBuilder.h"
#include "joblist/TextFormats.h"
#include "media/Converter.h"
#include "settings/OptionsDialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QTableView>
#include <QToolButton>

#include <utility>

namespace talwyn::app {

namespace {

using conversion::BatchState;

// What each state of the batch lets the user do; before any batch, whether the list has rows.
struct Commands {
    bool startTool, startMenu, stop, pause, resume, add, removeRename, clear, settings;
};

Commands commandsFor(BatchState state, bool rows, bool stoppedByUser) {
    switch (state) {
        case BatchState::Idle:
            return {rows, rows, false, false, false, true, rows, rows, true};
        case BatchState::Running:
            return {false, false, true, true, false, false, false, false, false};
        case BatchState::Paused:
            return {false, false, true, false, true, false, false, false, false};
        case BatchState::Stopped:
            return {true, false, false, false, false, false, false, false, true};
        case BatchState::Finished:
            break;
    }
    return {stoppedByUser, false, false, false, false, false, false, true, true};
}

}  // namespace

media::Converter& MainWindow::converter() {
    return batch_->converter();
}

conversion::Batch& MainWindow::batch() {
    return batch_->batch();
}

bool MainWindow::batchRunning() const {
    return batch_->running();
}

void MainWindow::applyBatchState() {
    Commands c =
        commandsFor(batch_->batch().state(), !jobs_.isEmpty(), batch_->batch().stoppedByUser());
    if (adding_->running()) {
        // Rows are still coming: no second add, and no batch of half the list.
        c.add = c.startTool = c.startMenu = c.clear = false;
    }
    ui_.startButton->setEnabled(c.startTool);
    ui_.startItem->setEnabled(c.startMenu);
    ui_.stopButton->setEnabled(c.stop);
    ui_.stopItem->setEnabled(c.stop);
    ui_.pauseButton->setEnabled(c.pause);
    ui_.pauseItem->setEnabled(c.pause);
    ui_.resumeButton->setEnabled(c.resume);
    ui_.resumeItem->setEnabled(c.resume);
    showPauseButton(batch_->batch().state() != BatchState::Paused);
    ui_.addButton->setEnabled(c.add);
    for (QAction* item : {ui_.addFileItem, ui_.addFilesItem, ui_.addFolderItem}) {
        item->setEnabled(c.add);
    }
    for (QAction* item :
         {ui_.removeItem, ui_.renameItem, ui_.sheetEncodingItem, ui_.applyToAllItem}) {
        item->setEnabled(c.removeRename);
    }
    ui_.removeButton->setEnabled(c.removeRename);
    ui_.renameButton->setEnabled(c.removeRename);
    ui_.clearButton->setEnabled(c.clear);
    ui_.clearItem->setEnabled(c.clear);
    if (c.settings != ui_.profileBox->isEnabledTo(this)) {
        c.settings ? EnableControlsAfterWork() : DisableControlsForWork();
    }
}

void MainWindow::BuildConversionTasks() {
    batch_->buildNow(slots_, fields_.FileOutPutPath, options_->overwriteFile());
}

void MainWindow::btnStartClick() {
    if (batch_->batch().state() == BatchState::Stopped) {
        startAfterStop_ = true;  // once the stopped tasks have wound down
        return;
    }
    if (!batch_->batch().canStart() || jobs_.isEmpty()) {
        return;
    }
    CommitRename();
    static const media::ThreadPriority priorities[] = {
        media::ThreadPriority::tpIdle, media::ThreadPriority::tpLowest,
        media::ThreadPriority::tpLower, media::ThreadPriority::tpNormal};
    batch_->start(conversion::RequestsOfRows(jobs_, slots_, fields_.FileOutPutPath,
                                             options_->overwriteFile()),
                  options_->threadCount(), priorities[options_->threadPriority()]);
}

void MainWindow::btnStopClick() {
    batch_->batch().stop();
}

void MainWindow::btnPauseClick() {
    batch_->batch().pause();
}

void MainWindow::btnResumeClick() {
    batch_->batch().resume();
}

void MainWindow::onBatchEnded(const conversion::BatchSummary& summary) {
    if (batch_->batch().stoppedByUser()) {
        MarkStoppedRows(jobs_);
    }
    // The action runs once, and nothing waits for the user before it.
    runAfterCompletion();
    const QStringList problems = batch_->buildFailures() + summary.problems;
    if (!problems.isEmpty()) {
        dialogs_.warningNotice(this, QStringLiteral("转换结束：成功 %1 个，失败 %2 个\n\n%3")
                                         .arg(summary.converted)
                                         .arg(problems.size())
                                         .arg(problems.join(QLatin1Char('\n'))));
    }
    if (std::exchange(startAfterStop_, false)) {
        btnStartClick();
    }
}

void MainWindow::runAfterCompletion() {
    using conversion::AfterCompletion;
    const conversion::Batch& batch = batch_->batch();
    switch (conversion::AfterCompletionFor(options_->afterDone(), batch.stoppedByUser(),
                                           batch.summary().converted)) {
        case AfterCompletion::OpenFolder:
            OpenOutputFolder();
            break;
        case AfterCompletion::ShutDown:
            ShutDownComputer();
            break;
        case AfterCompletion::PlaySound:
            PlayPromptSound();
            break;
        case AfterCompletion::Nothing:
            break;
    }
}

void MainWindow::ShutDownComputer() {
    if (dialogs_.shutdownCountdown(this, 60)) {
        desktop_.powerOff();
    }
}

void MainWindow::PlayPromptSound() {
    const QString sound = AppPaths::dataFile(QStringLiteral("sounds/ring001.wav"));
    if (QFileInfo::exists(sound)) {
        desktop_.playSound(sound);
    }
}

void MainWindow::SetPreview(bool on) {
    livePreview_ = on;
    batch_->setLivePreview(on);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (adding_->running()) {
        // The add stops after the file it is on; the window closes then.
        closeAfterAdding_ = true;
        adding_->cancel();
        event->ignore();
        return;
    }
    CancelRename();
    stopPreview();
    // No event reaches the window any more while the converter winds down.
    batchWatcher_->release();
    batch_->detachAndStop();
    event->accept();
}

}  // namespace talwyn::app
