/*
 * Keeps the job list's rows and slots in step with the table view. Each row comes from a probed
 * file or an album track and gets an output name from freeOutputPath. It also gets a slot holding
 * the input's recorded size, time, duration and, for a track, its range. Selecting, moving,
 * removing and renaming in place all go through the view's selection model and jobs_.
 * freeOutputPath collects every input and every other row's output, in the spelling cached by
 * normalPath, and passes them to OutputNaming as taken names. The window supplies logging, the
 * overwrite choice and the panel's extension as callbacks.
 */
#include "app/JobListController.h"

#include "app/MainWindowUi.h"
#include "conversion/JobChoice.h"
#include "conversion/RecordCache.h"
#include "conversion/TaskBuilder.h"
#include "joblist/OutputNaming.h"
#include "joblist/TextFormats.h"
#include "media/album/AlbumReader.h"
#include "media/input/InputFile.h"
#include "media/input/Probe.h"
#include "media/input/ProbeCache.h"
#include "media/output/PathRule.h"

#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QToolTip>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace talwyn::app {

JobListController::JobListController(const MainWindowUi& ui, joblist::WorkingFields& fields,
                                     Window window)
    : ui_(ui), fields_(fields), window_(std::move(window)) {}

QList<int> JobListController::selectedRows() const {
    QList<int> rows;
    // The selection model gives rows in selection order, so they are sorted; removeSelected
    // depends on the ascending order.
    for (const QModelIndex& index : ui_.lvFiles->selectionModel()->selectedRows()) {
        rows << index.row();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int JobListController::selectedRow() const {
    const QItemSelectionModel* selection = ui_.lvFiles->selectionModel();
    const QModelIndex current = selection->currentIndex();
    // The current index counts only while its row is still selected; otherwise the lowest selected
    // row is used.
    if (current.isValid() && selection->isRowSelected(current.row(), {})) {
        return current.row();
    }
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

bool JobListController::selectRow(int row) {
    // Taken before the selection is changed, so the caller learns whether anything changed.
    const bool alreadySelected = selectedRow() == row;
    // The row alone, whatever modifier is held: Ctrl+Down would otherwise add it to the selection.
    ui_.lvFiles->selectionModel()->setCurrentIndex(
        jobs_.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui_.lvFiles->setFocus();
    return alreadySelected;
}

JobListController::Added JobListController::addRow(const QString& path,
                                                   const media::ProbedFile& probed,
                                                   const conversion::JobRecord& record) {
    // No track: the output is named from the input path.
    return appendRow(path, probed, record, nullptr);
}

JobListController::Added JobListController::addTrackRow(const media::Album& album,
                                                        const media::AlbumTrackJob& track,
                                                        const media::ProbedFile& probed,
                                                        const conversion::JobRecord& record) {
    const Track of{album, track};
    // The row's input is the album's image file, its name decoded from the platform's file-name
    // bytes.
    return appendRow(QFile::decodeName(track.image.c_str()), probed, record, &of);
}

JobListController::Added JobListController::appendRow(const QString& path,
                                                      const media::ProbedFile& probed,
                                                      const conversion::JobRecord& record,
                                                      const Track* track) {
    const QString folder = ui_.folderEdit->text();
    // A track is named from its job's name straight in the folder; a plain file gets
    // OutputNaming's name for its path. For example, folder /out, name "01 Intro" and extension
    // .mp3 give /out/01 Intro.mp3.
    const QString wanted =
        track
            ? folder + QLatin1Char('/') + QString::fromStdString(track->job.name) + record.extension
            : joblist::OutputNaming::outputPath(path, folder, record.extension);
    // -1 as own row: the new row has no output yet, so every existing row's output is reserved.
    fields_.Video_OutPutFileName = freeOutputPath(wanted, -1);
    // A refusal returns before any row or slot is made, though fields_.Video_OutPutFileName keeps
    // the name just found.
    if (const std::string refusal = conversion::OutputRefusal(
            probed.info, QFile::encodeName(fields_.Video_OutPutFileName).toStdString(),
            conversion::TaskOptions(record), track ? track->job.range : media::TInputRange{});
        !refusal.empty()) {
        return {-1, QString::fromStdString(refusal)};
    }

    const media::TFileStreamInfo& info = probed.info;
    const int64_t duration = track ? track->job.duration : info.Duration;
    joblist::JobRow row;
    row.input = path;
    // Durations are in microseconds: 95000000 becomes 95 seconds for SecToDate; zero or less shows
    // N/A.
    row.duration = duration > 0 ? joblist::SecToDate(duration / 1000000) : QStringLiteral("N/A");
    row.inputSize = joblist::SizeText(probed.fileSize);
    row.output = QFileInfo(fields_.Video_OutPutFileName).fileName();
    // The name as asked for, before freeOutputPath may have added a variant.
    row.wantedOutput = QFileInfo(wanted).fileName();
    row.sequence = jobs_.rowCount() + 1;  // the add order
    row.catalogue = record.choice.catalogue;
    row.presets = record.choice.presets;
    row.loudness = ui_.loudnessChoice();

    media::TInputOptions input;
    input.FileName = QFile::encodeName(path).toStdString();
    // What the file is now: a file changed before its task starts is told apart.
    input.RecordedSize = probed.fileSize;
    input.RecordedModified = media::fileStampOf(input.FileName).modified;
    input.RecordedDuration = info.Duration;
    if (track) {
        row.part = QString::fromStdString(track->job.label);
        row.sheet = QFile::decodeName(track->album.sheet.c_str());
        row.sheetEncoding = QString::fromStdString(track->album.encoding);
        row.track = track->job.number;
        // Only a track narrows the input to its range and carries the sheet's tags and cover.
        input.Range = track->job.range;
        input.Tags = track->job.tags;
        input.CoverFile = track->job.cover;
    }
    // The slot is filled before the row is appended, and the row keeps which slot is its own.
    row.slot = slots_.allocate(input);
    return {jobs_.appendRow(row), {}};
}

bool JobListController::isRegularFile(const QString& path, QString* why) const {
    // A pipe, socket or device would block or never end when opened; it is no media file.
    struct stat status {};
    // stat follows links, so a link to a regular file passes.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        // errno is saved at once, before the log call can change it.
        const int error = errno;
        window_.log(QStringLiteral("***File not found: ") + path);
        if (why) {
            *why =
                error == ENOENT || error == ENOTDIR
                    ? QStringLiteral("文件不存在")
                    : QStringLiteral("无法读取：") + QString::fromLocal8Bit(std::strerror(error));
        }
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        window_.log(QStringLiteral("***Not a regular file, skipped: ") + path);
        if (why) {
            *why = QStringLiteral("不是普通文件（管道、设备等不能转换）");
        }
        return false;
    }
    return true;
}

bool JobListController::removeSelected() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        return false;
    }
    // Removed from the last row upward, so removing one row never shifts the indices still to
    // come.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        // Each removed job's slot is marked deleted rather than freed here.
        slots_.markDeleted(jobs_.removeJob(*it));
    }
    return true;
}

int JobListController::moveSelected(int step) {
    const int row = selectedRow();
    // moveRow refuses a move past either end, such as step -1 on row 0.
    if (row < 0 || !jobs_.moveRow(row, row + step)) {
        return -1;
    }
    return row + step;
}

void JobListController::startRename() {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    QTableView* list = ui_.lvFiles;
    // The edit box is laid over the output cell, as wide as its column.
    const QRect cell = list->visualRect(jobs_.index(row, joblist::OutputFile));
    ui_.edt->setGeometry(cell.left(), cell.top(), list->columnWidth(joblist::OutputFile),
                         cell.height());
    const QString name = jobs_.text(row, joblist::OutputFile);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the base name is edited: "song.mp3" shows "song", and the extension is added back on
    // commit.
    ui_.edt->setText(dot < 0 ? name : name.left(dot));
    ui_.edt->show();
    ui_.edt->selectAll();
    ui_.edt->setFocus();
}

bool JobListController::commitRename() {
    // With no rename under way, there is nothing to take and the call succeeds.
    if (!ui_.edt->isVisible()) {
        return true;
    }
    const QString text = ui_.edt->text();
    const int row = selectedRow();
    // An empty name or no selected row keeps the box open and returns false.
    if (text.isEmpty() || row < 0) {
        return false;
    }
    // A slash would put the output under another folder, and "." and ".." name folders; the
    // tooltip is shown under the box.
    if (text.contains(QLatin1Char('/')) || text == QLatin1String(".") ||
        text == QLatin1String("..")) {
        QToolTip::showText(ui_.edt->mapToGlobal(QPoint(0, ui_.edt->height())),
                           QStringLiteral("文件名不能包含“/”，也不能是“.”或“..”"), ui_.edt);
        return false;
    }
    const auto choice = conversion::ChoiceOfRow(jobs_.row(row));
    // A row whose choice can be read takes its record's extension from the shared cache; otherwise
    // the panel's extension is used.
    const QString extension = choice
                                  ? conversion::RecordCache::shared().of(*choice)->record.extension
                                  : window_.panelExtension();
    // Also while a batch runs: its built tasks keep their names, the next start takes this one.
    jobs_.setOutputName(row, text + extension, text + extension);
    ui_.edt->hide();
    ui_.lvFiles->setFocus();
    return true;
}

void JobListController::cancelRename() {
    if (ui_.edt->isVisible()) {
        ui_.edt->hide();
        ui_.lvFiles->setFocus();
    }
}

void JobListController::applyRecord(int row, const conversion::JobRecord& record) {
    const joblist::JobRow& current = jobs_.row(row);
    // Progress is cleared only when the catalogue or presets differ; a record with the same choice
    // keeps it.
    if (!(current.catalogue == record.choice.catalogue &&
          current.presets == record.choice.presets)) {
        // What a batch reported was about the file of the old settings.
        jobs_.clearProgress(row);
        jobs_.setChoice(row, record.choice.catalogue, record.choice.presets);
    }
    // The new name comes from what the row asks for, not from a variant an earlier batch took:
    // "x_1.wav" becomes "x.mp3" when that is free.
    const QString name = current.asked();
    const QString renamed = joblist::OutputNaming::withExtension(name, record.extension);
    // When the extension is already right nothing is renamed, and the current output, even a
    // variant, stays.
    if (renamed != name) {
        const QString folder = ui_.folderEdit->text();
        jobs_.setOutputName(
            row, renamed,
            QFileInfo(freeOutputPath(folder + QLatin1Char('/') + renamed, row)).fileName());
    }
}

const std::string& JobListController::normalPath(const QString& path) const {
    // Each path is normalised once for the controller's lifetime; the map is mutable so const
    // methods can fill it.
    auto it = normalPaths_.find(path);
    if (it == normalPaths_.end()) {
        it = normalPaths_.emplace(path, media::normalPath(path.toStdString())).first;
    }
    return it->second;
}

QString JobListController::freeOutputPath(const QString& wanted, int ownRow) const {
    // A name is taken by a file on disk, by another row's output, or by any input; the last two
    // are never overwritten, whatever the overwrite choice says. Outputs are names in the one
    // output folder, so only the folder needs the path rule's work.
    const std::string folder = normalPath(ui_.folderEdit->text()) + '/';
    // Only the folder part goes through normalPath; the file name is appended as it is.
    const auto normal = [&](const QString& path) {
        const QFileInfo info(path);
        return normalPath(info.absolutePath()) + '/' + info.fileName().toStdString();
    };
    std::set<std::string> reserved;
    // A non-empty fields_.Video_AddFileName is reserved as well.
    if (!fields_.Video_AddFileName.isEmpty()) {
        reserved.insert(normalPath(fields_.Video_AddFileName));
    }
    for (int row = 0; row < jobs_.rowCount(); ++row) {
        // Every input is reserved, the own row's included.
        reserved.insert(normalPath(jobs_.text(row, joblist::InputFile)));
        if (row != ownRow) {
            // Other outputs are joined to the normalised folder as plain text, the same form
            // normal() gives a path in that folder.
            reserved.insert(folder + jobs_.text(row, joblist::OutputFile).toStdString());
        }
    }
    const auto isReserved = [&](const QString& path) {
        // Both spellings are tried: only the folder normalised, and the whole path normalised.
        return reserved.count(normal(path)) > 0 || reserved.count(normalPath(path)) > 0;
    };
    // Overwrite applies only to a name that is not reserved; a reserved wanted path always gets a
    // variant.
    const bool overwrite = window_.overwrite() && !isReserved(wanted);
    // A candidate counts as taken when it exists on disk or is reserved.
    return joblist::OutputNaming::uniquePath(wanted, overwrite, [&](const QString& path) {
        return joblist::OutputNaming::occupied(path) || isReserved(path);
    });
}

}  // namespace talwyn::app
