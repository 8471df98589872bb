// The main window's preview commands: the pane's own work is the preview controller's; the
// window says which file it shows and keeps the list's focus.

#include "app/MainWindow.h"
#include "app/PreviewController.h"

#include <QTableView>
#include <QToolButton>

namespace talwyn::app {

// Gives the controller the window, its widgets, settings, dialogs and desktop, and a callback that
// sends its log lines to appendLog. Every method below dereferences preview_, so this must run
// before any of them.
void MainWindow::wirePreview() {
    preview_ = new PreviewController(
        {this, ui_, ini_, dialogs_, desktop_, [this](const QString& line) { appendLog(line); }});
    connect(ui_.playButton, &QToolButton::clicked, this, &MainWindow::PreviewPlay);
    connect(ui_.pausePreviewButton, &QToolButton::clicked, this, &MainWindow::PreviewPause);
    connect(ui_.stopPreviewButton, &QToolButton::clicked, this, &MainWindow::PreviewStop);
    // The lambda drops the file name that TakeSnapshot returns.
    connect(ui_.snapshotButton, &QToolButton::clicked, this, [this] { TakeSnapshot(); });
}

media::Player& MainWindow::player() {
    return preview_->player();
}

int64_t MainWindow::previewDuration() const {
    return preview_->duration();
}

const QString& MainWindow::sliderState() const {
    return preview_->sliderState();
}

PreviewPart MainWindow::previewPart() const {
    // The selected row's part of the file the preview shows, when that row is a track.
    const int row = selectedRow();
    // Returns the empty part in three cases: nothing is selected, the selected row's input is not
    // the file the preview shows, or the row's slot is invalid.
    if (row < 0 || jobs_.row(row).input != fields_.T_Movie_PLayer_FileName ||
        !slots_.isValid(jobs_.row(row).slot)) {
        return {};
    }
    const media::TInputRange& range = slots_.input(jobs_.row(row).slot).Range;
    // A range covering the whole file also yields the empty part.
    if (range.whole()) {
        return {};
    }
    // Turns a sample count into microseconds at the range's rate: at 44100 Hz, 441000 samples give
    // 10,000,000.
    const auto microseconds = [&](int64_t samples) {
        return int64_t(double(samples) * 1e6 / range.SampleRate);
    };
    // The result is the start offset and the length, and a range that runs to the end gets length
    // 0. For example, First 441000 and End 882000 at 44100 Hz give {10000000, 10000000}.
    return {microseconds(range.First), range.toEnd() ? 0 : microseconds(range.End - range.First)};
}

void MainWindow::OpenPreview() {
    preview_->open(fields_.T_Movie_PLayer_FileName, previewPart());
}

void MainWindow::stopPreview() {
    preview_->stop();
}

void MainWindow::PreviewPlay() {
    preview_->play();
    // Gives the focus back to the list after a button click, so its keys keep working.
    ui_.lvFiles->setFocus();
}

void MainWindow::PreviewPause() {
    preview_->pause();
    ui_.lvFiles->setFocus();
}

void MainWindow::PreviewStop() {
    // Without a selected row, stop does nothing, not even a rewind.
    if (selectedRow() < 0) {
        return;
    }
    // Rewinds to the start of the same part that OpenPreview shows.
    preview_->rewind(fields_.T_Movie_PLayer_FileName, previewPart());
    ui_.lvFiles->setFocus();
}

void MainWindow::PreviewMute(bool mute) {
    preview_->mute(mute);
}

void MainWindow::SliderPressed() {
    preview_->sliderPressed();
}

void MainWindow::SliderReleased() {
    preview_->sliderReleased();
}

QString MainWindow::TakeSnapshot() {
    return preview_->takeSnapshot(fields_.T_Movie_PLayer_FileName);
}

void MainWindow::ShowSnapshotMenu(const QPoint& where) {
    preview_->showSnapshotMenu(where);
}

void MainWindow::ChooseSnapshotType(int type) {
    preview_->chooseSnapshotType(type);
}

void MainWindow::OpenSnapshotFolder() {
    preview_->openSnapshotFolder();
}

void MainWindow::ChooseSnapshotFolder() {
    preview_->chooseSnapshotFolder();
}

}  // namespace talwyn::app
