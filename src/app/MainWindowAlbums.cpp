// Albums in the list: a CUE sheet, or an image with one, becomes a row per track, and the sheet
// can be read again in another text encoding when the one detected was wrong.

#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "app/SkippedFiles.h"
#include "conversion/JobChoice.h"
#include "conversion/RecordCache.h"
#include "media/album/AlbumReader.h"
#include "media/input/ProbeCache.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>

namespace talwyn::app {
namespace {

// The encodings offered when the detected one was wrong; the first reads the sheet as detected.
const QStringList& sheetEncodings() {
    // Position 0 must stay the entry that reads the sheet as detected, because ChooseSheetEncoding
    // passes an empty encoding for it. Every other entry is passed by name to the album reader.
    static const QStringList encodings = {
        QStringLiteral("自动检测"),     QStringLiteral("UTF-8"),        QStringLiteral("GB18030"),
        QStringLiteral("BIG5"),         QStringLiteral("SHIFT_JIS"),    QStringLiteral("EUC-KR"),
        QStringLiteral("WINDOWS-1251"), QStringLiteral("WINDOWS-1252"), QStringLiteral("UTF-16LE"),
        QStringLiteral("UTF-16BE")};
    return encodings;
}

// Album paths are byte strings. QFile::decodeName is the counterpart of the QFile::encodeName used
// in ChooseSheetEncoding, so a decoded sheet path compares equal to the sheet stored in a row.
QString fromBytes(const std::string& path) {
    return QFile::decodeName(path.c_str());
}

}  // namespace

// Every readable track becomes a row with the panel's current record; tracks left out are logged
// and, when problems is given, named there. Refused means the album could not be read or no track
// got in.
MainWindow::AddOutcome MainWindow::addAlbum(const media::Album& album, QString* why,
                                            SkippedFiles* problems) {
    const QString sheet = fromBytes(album.sheet);
    // runAdding clears sheetsAdded_ when each add begins. Within one add, a sheet and its image
    // (both dropped, say) therefore list the tracks once; the second call returns Added without
    // adding a row.
    if (!sheetsAdded_.insert(sheet).second) {
        return AddOutcome::Added;  // its tracks came with another of its files
    }
    // An empty log line sets each album's notes apart from the previous output.
    appendLog({});
    for (const std::string& note : album.notes) {
        appendLog(sheet + QStringLiteral(": ") + QString::fromStdString(note));
    }
    if (!album.ok()) {
        appendLog(QStringLiteral("***Album cannot be read: ") +
                  QString::fromStdString(album.error));
        if (why) {
            *why = QString::fromStdString(album.error);
        }
        return AddOutcome::Refused;
    }
    // A forced encoding was named by the caller, so no hint about choosing another is logged.
    if (album.encoding != "UTF-8" && !album.forced) {
        appendLog(sheet + QStringLiteral(": 按 ") + QString::fromStdString(album.encoding) +
                  QStringLiteral(" 编码读取 (标题不对时可在音轨上右击，用“CUE 文本编码…”另选)"));
    }
    // The record is taken once, so every track of the album gets the same settings.
    const conversion::JobRecord& record = panelRecord();
    takeSettings(record);
    int added = 0;
    for (const media::AlbumTrackJob& track : album.tracks) {
        const QString name = fromBytes(track.shown);
        const auto leaveOut = [&](const QString& reason) {
            appendLog(QStringLiteral("***Track not added: ") + name + QStringLiteral(": ") +
                      reason);
            if (problems) {
                problems->add(name, reason);
            }
        };
        // With no free slot, no later track can go in either, so the loop stops; the tracks after
        // this one are not named.
        if (slots_.freeCount() == 0) {
            leaveOut(QStringLiteral("任务列表已满"));
            break;
        }
        if (!track.error.empty()) {
            leaveOut(QString::fromStdString(track.error));
            continue;
        }
        std::string probeError;
        // Tracks that share an image file go through the shared probe cache.
        const std::shared_ptr<const media::ProbedFile> probed =
            media::ProbeCache::shared().load(track.image, {}, probeError);
        if (!probed) {
            leaveOut(QString::fromStdString(probeError));
            continue;
        }
        // A negative row means the chosen output format cannot be written from this input; refusal
        // says why.
        const JobListController::Added row = list_.addTrackRow(album, track, *probed, record);
        if (row.row < 0) {
            leaveOut(QStringLiteral("不能转换为所选的输出格式：") + row.refusal);
            continue;
        }
        // After the loop, the working fields name the image of the last track that was added.
        fields_.Video_AddFileName = fromBytes(track.image);
        fields_.T_Movie_PLayer_FileName = fields_.Video_AddFileName;
        ++added;
    }
    appendLog(QStringLiteral("***Album %1: %2 of %3 tracks added")
                  .arg(sheet)
                  .arg(added)
                  .arg(album.tracks.size()));
    // An album of 12 tracks with all 12 left out logs "0 of 12 tracks added" and is refused as a
    // whole.
    if (added == 0) {
        if (why) {
            *why = QStringLiteral("专辑中没有可以加入的音轨");
        }
        return AddOutcome::Refused;
    }
    ui_.lvFiles->setFocus();
    applyBatchState();
    return AddOutcome::Added;
}

// Only a row that came from a sheet gets the menu, and only while applyBatchState leaves the
// encoding item enabled. The row is selected first so that ChooseSheetEncoding acts on it.
void MainWindow::showTrackMenu(const QPoint& where) {
    const QModelIndex index = ui_.lvFiles->indexAt(where);
    if (!index.isValid() || jobs_.row(index.row()).sheet.isEmpty() ||
        !ui_.sheetEncodingItem->isEnabled()) {
        return;
    }
    selectRow(index.row());
    // WA_DeleteOnClose frees the menu once it closes, and popup returns without waiting.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(ui_.sheetEncodingItem);
    menu->popup(ui_.lvFiles->viewport()->mapToGlobal(where));
}

void MainWindow::ChooseSheetEncoding() {
    const int selected = selectedRow();
    if (selected < 0 || jobs_.row(selected).sheet.isEmpty()) {
        dialogs_.information(this, QStringLiteral("请先选中一个 CUE 专辑的音轨！"));
        return;
    }
    const QString sheet = jobs_.row(selected).sheet;
    const QStringList& encodings = sheetEncodings();
    // The encoding the sheet was read in is offered first; uchardet's names may differ in case.
    qsizetype shown = 0;
    // The search starts at 1, so the detect entry is never matched; with no match the dialog
    // starts at 0. A row read as "gb18030" starts at GB18030, position 2.
    for (qsizetype i = 1; i < encodings.size(); ++i) {
        if (encodings[i].compare(jobs_.row(selected).sheetEncoding, Qt::CaseInsensitive) == 0) {
            shown = i;
        }
    }
    const std::optional<int> chosen = dialogs_.chooseItem(
        this, QStringLiteral("CUE 文本编码"),
        QStringLiteral("按哪种编码读取 ") + QFileInfo(sheet).fileName() + QStringLiteral("："),
        encodings, int(shown));
    // A cancelled dialog or an out-of-range position changes nothing.
    if (!chosen || *chosen < 0 || *chosen >= encodings.size()) {
        return;
    }
    const std::string encoding = *chosen == 0 ? std::string() : encodings[*chosen].toStdString();
    const std::string bytes = QFile::encodeName(sheet).toStdString();
    // A sheet inside an image is read from the image again, not from a sheet beside it.
    const media::Album album = media::AlbumReader::isSheet(bytes)
                                   ? media::AlbumReader::readSheet(bytes, encoding)
                                   : media::AlbumReader::albumOf(bytes, encoding, nullptr, false);
    // A sheet that yields no tracks counts as a failed read, and no row changes.
    if (!album.ok() || album.tracks.empty()) {
        dialogs_.information(this, QStringLiteral("无法按 ") + encodings[*chosen] +
                                       QStringLiteral(" 读取 ") + sheet + QStringLiteral("：") +
                                       QString::fromStdString(album.error));
        return;
    }
    const QString folder = ui_.folderEdit->text();
    // Every row of this sheet changes, not just the selected one. Rows are matched by track number
    // and image path, so a row with no matching track keeps its old label and name.
    for (int row = 0; row < jobs_.rowCount(); ++row) {
        const joblist::JobRow& job = jobs_.row(row);
        if (job.sheet != sheet) {
            continue;
        }
        const auto track =
            std::find_if(album.tracks.begin(), album.tracks.end(), [&](const auto& t) {
                return t.number == job.track && fromBytes(t.image) == job.input;
            });
        if (track == album.tracks.end()) {
            continue;
        }
        jobs_.setPart(row, QString::fromStdString(track->label),
                      QString::fromStdString(album.encoding));
        slots_.retag(job.slot, track->tags);
        // A row with no choice keeps its output name; otherwise the extension comes from the
        // choice's cached record.
        const std::optional<conversion::JobChoice> choice = conversion::ChoiceOfRow(job);
        if (!choice) {
            continue;
        }
        const QString wanted = QString::fromStdString(track->name) +
                               conversion::RecordCache::shared().of(*choice)->record.extension;
        // The wanted name is stored as is, and the shown name is the file name of the path that
        // list_.freeOutputPath returns for this row under the output folder.
        jobs_.setOutputName(
            row, wanted,
            QFileInfo(list_.freeOutputPath(folder + QLatin1Char('/') + wanted, row)).fileName());
    }
    // The log names the encoding the reader reports, which for the first entry is the detected
    // one.
    appendLog(sheet + QStringLiteral(": 按 ") + QString::fromStdString(album.encoding) +
              QStringLiteral(" 编码重新读取"));
}

}  // namespace talwyn::app
