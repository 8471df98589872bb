// The main window's job list: adding files, removing, clearing, moving and renaming rows, and
// what selecting a row does.

#include "app/BatchController.h"
#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "app/OfficeComboBox.h"
#include "app/OpenFilter.h"
#include "app/PreparedAlbums.h"
#include "app/SkippedFiles.h"
#include "catalogue/Catalogue.h"
#include "conversion/Batch.h"
#include "conversion/JobRecipe.h"
#include "conversion/JobRecord.h"
#include "conversion/TaskBuilder.h"
#include "joblist/MediaFolderScan.h"
#include "joblist/OutputNaming.h"
#include "joblist/TextFormats.h"
#include "media/Converter.h"
#include "media/input/InputFile.h"
#include "media/input/ProbeCache.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QSlider>
#include <QTableView>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace talwyn::app {
namespace {

using joblist::JobColumn;

// Decodes a filesystem path with Qt's file-name decoding, the inverse of the QFile::encodeName
// used to build the scan's path. Non-ASCII names therefore come back unchanged.
QString fromPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

const QString kPathsSection = QStringLiteral("Paths");
const QString kLastInputFolderKey = QStringLiteral("LastInputFolder");

}  // namespace

void MainWindow::PrepareOpenDialog() {
    openFilter_ = QtOpenFilter();
}

// Returns empty when nothing is stored or the stored value is not absolute, and the dialog then
// picks its own start. Otherwise it climbs to the nearest existing folder: /a/b/c with c removed
// gives /a/b. If even the root is missing, absolutePath returns the same path and the result is
// empty.
QString MainWindow::lastInputFolder() const {
    const auto stored = ini_.value(kPathsSection, kLastInputFolderKey);
    if (!stored || !QDir::isAbsolutePath(*stored)) {
        return {};
    }
    // A folder removed since starts the dialog in what is left of its path.
    QString folder = QDir::cleanPath(*stored);
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder) {
            return {};
        }
        folder = parent;
    }
    return folder;
}

// Stores the folder cleaned and absolute, and writes only when it differs from the stored value,
// so repeated picks of one folder leave the file untouched.
void MainWindow::rememberInputFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (ini_.value(kPathsSection, kLastInputFolderKey) != clean) {
        ini_.write(kPathsSection, kLastInputFolderKey, clean);
    }
}

bool MainWindow::ensureLibraries() {
    return batch_->ensureLibraries();
}

// The folder is remembered even when the picked path is no file. The add runs as one step. The
// shared flag and SkippedFiles outlive this method so the end callback can read them. On
// completion the new row is selected, and an album's left-out tracks are named in one box.
void MainWindow::btnAddClick() {
    ResetProfileSettings();
    if (!ensureLibraries()) {
        return;
    }
    const auto file =
        dialogs_.openFile(this, QStringLiteral("打开文件"), openFilter_, lastInputFolder());
    if (!file) {
        return;
    }
    rememberInputFolder(QFileInfo(*file).absolutePath());
    if (!QFileInfo(*file).isFile()) {
        return;
    }
    const auto added = std::make_shared<bool>(false);
    const auto problems = std::make_shared<SkippedFiles>();  // an album's tracks left out
    runAdding({{*file,
                [this, added, problems, file = *file] {
                    *added = addOneFile(file, nullptr, problems.get()) == AddOutcome::Added;
                    // One file only: the step never asks to stop.
                    return true;
                }}},
              [this, added, problems](bool complete) {
                  if (complete && *added) {
                      selectRow(jobs_.rowCount() - 1);
                  }
                  if (complete && !problems->isEmpty()) {
                      dialogs_.information(this, problems->message());
                  }
              });
}

// The dialog's files are added last first, and the first file's folder is remembered.
void MainWindow::AddSeveralFiles() {
    ResetProfileSettings();
    if (!ensureLibraries()) {
        return;
    }
    const QStringList files =
        dialogs_.openFiles(this, QStringLiteral("打开文件"), openFilter_, lastInputFolder());
    if (files.isEmpty()) {
        return;
    }
    rememberInputFolder(QFileInfo(files.constFirst()).absolutePath());
    addFiles(files, true);
}

void MainWindow::AddDirectory() {
    ResetProfileSettings();
    if (!ensureLibraries()) {
        return;
    }
    const auto folder = dialogs_.chooseFolder(this, QStringLiteral("选择目录"), lastInputFolder());
    if (!folder || folder->isEmpty() || !QFileInfo(*folder).isDir()) {
        return;
    }
    rememberInputFolder(*folder);
    addFolder(*folder);
}

// With reversed set, [a, b, c] is added as c, b, a.
void MainWindow::addFiles(const QStringList& paths, bool reversed) {
    QStringList ordered;
    for (int i = 0; i < paths.size(); ++i) {
        ordered << paths[reversed ? paths.size() - 1 - i : i];
    }
    addInTurn(ordered, {});
}

// Turns each path into one add step. A path that is no regular file is passed over silently, and
// refused ones are kept for the end. On completion the last row is selected. One box then names
// the refused files; when none were refused and no row was added, it shows whenNoneAdded, if that
// is given.
void MainWindow::addInTurn(const QStringList& paths, const QString& whenNoneAdded) {
    if (!ensureLibraries()) {
        return;
    }
    const int before = jobs_.rowCount();
    // A file the chosen format cannot be made from ends nothing: the other files are still
    // added, and the refused ones are named in one box at the end. Files that are no media at
    // all are only logged, as a folder holds many such.
    const auto refused = std::make_shared<SkippedFiles>();
    std::vector<AddStep> steps;
    for (const QString& path : paths) {
        steps.push_back({path, [this, path, refused] {
                             if (!list_.isRegularFile(path)) {
                                 return true;
                             }
                             QString why;
                             const AddOutcome outcome = addOneFile(path, &why, refused.get());
                             if (outcome == AddOutcome::Refused) {
                                 refused->add(path, why);
                             }
                             // Only EndCommand, which addOneFile returns when the list is full,
                             // gives false here.
                             return outcome != AddOutcome::EndCommand;
                         }});
    }
    runAdding(std::move(steps), [this, before, refused, whenNoneAdded](bool complete) {
        if (!complete) {
            return;
        }
        if (!jobs_.isEmpty()) {
            selectRow(jobs_.rowCount() - 1);
        }
        if (!refused->isEmpty()) {
            dialogs_.information(this, refused->message());
        } else if (jobs_.rowCount() <= before && !whenNoneAdded.isEmpty()) {
            dialogs_.information(this, whenNoneAdded);
        }
    });
}

// Folders become one step per media file found in them, other arguments are made absolute, and an
// empty argument is passed on as it is. Every failure lands in one SkippedFiles, told once the
// whole add completes.
void MainWindow::addCommandLine(const QStringList& arguments) {
    if (arguments.isEmpty() || !ensureLibraries()) {
        return;
    }
    const auto skipped = std::make_shared<SkippedFiles>();
    std::vector<AddStep> steps;
    for (const QString& argument : arguments) {
        const QFileInfo info(argument);
        if (info.isDir()) {
            addTreeTelling(info.absoluteFilePath(), skipped, steps);
        } else {
            addFileTelling(argument.isEmpty() ? argument : info.absoluteFilePath(), skipped, steps);
        }
    }
    runAdding(std::move(steps), [this, skipped](bool complete) {
        if (complete) {
            endAddTelling(*skipped);
        }
    });
}

// Each unreadable folder is logged and named with the system's reason. A folder that yields
// neither files nor errors is named once as having nothing to add. Paths cross between Qt and
// std::filesystem through the platform file-name encoding.
void MainWindow::addTreeTelling(const QString& folder, const std::shared_ptr<SkippedFiles>& skipped,
                                std::vector<AddStep>& steps) {
    const joblist::MediaFolderScan scan =
        joblist::ScanMediaFolder(std::filesystem::path(QFile::encodeName(folder).toStdString()));
    for (const joblist::MediaFolderScan::Unreadable& problem : scan.unreadable) {
        appendLog(QStringLiteral("***Folder cannot be read: ") + fromPath(problem.folder));
        skipped->add(fromPath(problem.folder),
                     QStringLiteral("无法读取该目录：") + QString::fromLocal8Bit(problem.reason));
    }
    if (scan.files.empty() && scan.unreadable.empty()) {
        skipped->add(folder, QStringLiteral("该目录中没有可以添加的文件"));
    }
    for (const std::filesystem::path& file : scan.files) {
        addFileTelling(fromPath(file), skipped, steps);
    }
}

// Unlike the steps of addInTurn, every failure is named, non-regular files too. The step always
// returns true, so a full list does not end the add.
void MainWindow::addFileTelling(const QString& path, const std::shared_ptr<SkippedFiles>& skipped,
                                std::vector<AddStep>& steps) {
    steps.push_back({path, [this, path, skipped] {
                         // Once the list is full, every file still to come is named, so the user
                         // knows where to go on after clearing it.
                         if (slots_.freeCount() == 0) {
                             skipped->add(path, QStringLiteral("任务列表已满"));
                             return true;
                         }
                         QString why;
                         if (!list_.isRegularFile(path, &why) ||
                             addOneFile(path, &why, skipped.get()) != AddOutcome::Added) {
                             skipped->add(path, why);
                         }
                         return true;
                     }});
}

// Selects the last row whenever the list has any, even if this add added nothing.
void MainWindow::endAddTelling(const SkippedFiles& skipped) {
    if (!jobs_.isEmpty()) {
        selectRow(jobs_.rowCount() - 1);
    }
    if (skipped.isEmpty()) {
        return;
    }
    // A box opened inside the drop would keep the file manager waiting until it is closed.
    QMetaObject::invokeMethod(
        this, [this, text = skipped.message()] { dialogs_.information(this, text); },
        Qt::QueuedConnection);
}

// Reads only the folder's own entries, hidden and system files included, sorted by name, and
// passes them in reverse. So a.mp4, b.mp4 is added as b.mp4 then a.mp4. Subfolders are not
// entered.
void MainWindow::addFolder(const QString& folder) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QStringList paths;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        paths << it->filePath();
    }
    addInTurn(paths, QStringLiteral("在该目录没有发现可以用的视频或音频文件！"));
}

// A full list shows its box on every call. An album prepared ahead is taken out of PreparedAlbums
// and goes to addAlbum when it has tracks or failed. A plain file is loaded from the probe cache;
// once probed, it sets the input fields, takes the panel's record and becomes a row unless addRow
// refuses it.
MainWindow::AddOutcome MainWindow::addOneFile(const QString& path, QString* why,
                                              SkippedFiles* problems) {
    if (slots_.freeCount() == 0) {
        dialogs_.information(this, QStringLiteral("任务列表已满，请先清空列表！"));
        if (why) {
            *why = QStringLiteral("任务列表已满");
        }
        return AddOutcome::EndCommand;
    }
    // The add's workers read the album ahead, when the file is a sheet or an image with one.
    if (const std::shared_ptr<const media::Album> album =
            PreparedAlbums::shared().take(QFile::encodeName(path).toStdString());
        !album->tracks.empty() || !album->ok()) {
        return addAlbum(*album, why, problems);
    }
    // The add's workers probed the file ahead: it is found in the cache.
    std::string probeError;
    const std::shared_ptr<const media::ProbedFile> probed =
        media::ProbeCache::shared().load(QFile::encodeName(path).toStdString(), {}, probeError);
    if (!probed) {
        const QString error = QString::fromStdString(probeError);
        appendLog({});
        appendLog(QStringLiteral("***File load error: ") + error);
        appendLog({});
        if (why) {
            // Whether the file cannot be read at all, or is read and is no media it knows.
            const int readable = ::access(QFile::encodeName(path).constData(), R_OK);
            *why = readable != 0
                       ? QStringLiteral("无法读取：") + QString::fromLocal8Bit(std::strerror(errno))
                       : QStringLiteral("不是可以转换的视频或音频文件（") + error +
                             QStringLiteral("）");
        }
        return AddOutcome::Skipped;
    }
    fields_.Video_AddFileName = path;
    appendLog({});
    appendLog(QString::fromStdString(probed->infoText));
    fields_.T_Movie_PLayer_FileName = path;

    // The new row takes what the panel shows; no other row changes.
    const conversion::JobRecord& record = panelRecord();
    takeSettings(record);
    // A negative row means addRow refused the file; the refusal text goes to the log and to why.
    if (const JobListController::Added added = list_.addRow(path, *probed, record); added.row < 0) {
        appendLog({});
        appendLog(QStringLiteral("***Cannot do convert, error: ") + added.refusal);
        appendLog({});
        if (why) {
            *why = QStringLiteral("不能转换为所选的输出格式：") + added.refusal;
        }
        return AddOutcome::Refused;
    }
    ui_.lvFiles->setFocus();
    applyBatchState();
    appendLog({});
    appendLog(QStringLiteral("***Can do convert."));
    appendLog({});
    return AddOutcome::Added;
}

// Indexes outside the list are ignored.
void MainWindow::selectRow(int row) {
    if (row < 0 || row >= jobs_.rowCount()) {
        return;
    }
    // Selecting the row already selected changes nothing, but its choices are restored anyway.
    if (list_.selectRow(row)) {
        onSelectionChanged();
    }
}

// With a row selected, the panel shows its choice and loudness, the slider rewinds and the preview
// opens the row's input file. A row whose format cannot be read changes only the log.
void MainWindow::onSelectionChanged() {
    const int row = selectedRow();
    if (row < 0) {
        stopPreview();  // nothing selected: nothing plays
        return;
    }
    // The panel shows the row's own record; showing it changes no row.
    const std::optional<conversion::JobChoice> choice = conversion::ChoiceOfRow(jobs_.row(row));
    if (!choice) {
        appendLog(QStringLiteral("The format of row %1 cannot be read").arg(row + 1));
        return;
    }
    showChoice(*choice);
    showRowLoudness(row);
    ui_.slider->setValue(0);
    fields_.T_Movie_PLayer_FileName = jobs_.text(row, joblist::InputFile);
    OpenPreview();
}

// When nothing was removed, a box asks for a selection first. Otherwise the first remaining row is
// selected, which shows its choice and preview; an emptied list stops the preview instead.
void MainWindow::btnRemoveClick() {
    if (!list_.removeSelected()) {
        dialogs_.information(this, QStringLiteral("请先选择您需要删除的项目！"));
        return;
    }
    applyBatchState();
    ui_.lvFiles->setFocus();
    if (!jobs_.isEmpty()) {
        selectRow(0);
        return;
    }
    stopPreview();
    ui_.slider->setValue(0);
}

// A rename in progress is cancelled before the rows are cleared.
void MainWindow::btnClearClick() {
    CancelRename();
    jobs_.clear();
    batch_->clear();
    applyBatchState();
    InitValues();
    stopPreview();
    ui_.slider->setValue(0);
}

void MainWindow::MoveRowUp() {
    moveSelectedRow(-1);
}

void MainWindow::MoveRowDown() {
    moveSelectedRow(1);
}

// A non-negative result is selected again; a negative one leaves the selection as it is.
void MainWindow::moveSelectedRow(int step) {
    if (const int row = list_.moveSelected(step); row >= 0) {
        selectRow(row);
    }
}

void MainWindow::StartRename() {
    list_.startRename();
}

bool MainWindow::CommitRename() {
    return list_.commitRename();
}

void MainWindow::CancelRename() {
    list_.cancelRename();
}

// Drag enter and move are accepted only for URLs while the add button is enabled. During an add, a
// drop is consumed and nothing is added. Otherwise URLs that are not local files are named, and
// the rest are split into folders and files.
bool MainWindow::handleDrop(QEvent* event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData()->hasUrls() && ui_.addButton->isEnabled()) {
            drag->acceptProposedAction();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::Drop) {
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    if (adding_->running()) {
        return true;  // not taken while an add is under way
    }
    QStringList files;
    QStringList folders;
    const auto skipped = std::make_shared<SkippedFiles>();
    for (const QUrl& url : drop->mimeData()->urls()) {
        if (!url.isLocalFile()) {
            skipped->add(url.toDisplayString(), QStringLiteral("不是本机上的文件"));
            continue;
        }
        const QString path = url.toLocalFile();
        (QFileInfo(path).isDir() ? folders : files) << path;
    }
    drop->acceptProposedAction();
    ResetProfileSettings();
    if (!ensureLibraries()) {
        return true;
    }
    // Folders first, each top to bottom; then the plain files last to first, as the several
    // files of the open dialog are added.
    std::vector<AddStep> steps;
    // Example: dropping x.mp4, y.mp4 and folder D adds D's files first, then y.mp4, then x.mp4.
    for (const QString& folder : folders) {
        addTreeTelling(folder, skipped, steps);
    }
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        addFileTelling(*it, skipped, steps);
    }
    runAdding(std::move(steps), [this, skipped](bool complete) {
        if (complete) {
            endAddTelling(*skipped);
        }
    });
    // Every drop is reported handled, also when the libraries are missing.
    return true;
}

}  // namespace talwyn::app
