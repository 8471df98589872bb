#pragma once

#include "conversion/JobRecord.h"
#include "joblist/JobListModel.h"
#include "joblist/JobSlots.h"
#include "joblist/WorkingFields.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace talwyn::media {
struct Album;
struct AlbumTrackJob;
struct ProbedFile;
}  // namespace talwyn::media

// The job list's own work: its rows and slots, which rows are selected, moving and removing
// them, renaming a row's output in place, and the output names every row gets (free of files on
// disk, of every input and of the other rows' outputs). What it needs of the window comes as
// the list's widgets and a few calls.

namespace talwyn::app {

struct MainWindowUi;

class JobListController {
  public:
    struct Window {
        std::function<void(const QString&)> log;
        // Whether a name that exists may be replaced (the Options dialog's choice).
        std::function<bool()> overwrite;
        // The extension of a row whose choice cannot be read: the panel's.
        std::function<QString()> panelExtension;
    };

    JobListController(const MainWindowUi& ui, joblist::WorkingFields& fields, Window window);

    joblist::JobListModel& jobs() { return jobs_; }
    joblist::JobSlots& jobSlots() { return slots_; }

    // The current one of the selected rows, or -1; every selected row in list order.
    int selectedRow() const;
    QList<int> selectedRows() const;
    // Selects the row alone, whatever modifier is held; true when it was selected already.
    bool selectRow(int row);

    // A row for the probed file under the record, its output named in the folder; empty with
    // the reason when the record's format cannot be written from it.
    struct Added {
        int row = -1;
        QString refusal;
    };
    Added addRow(const QString& path, const media::ProbedFile& probed,
                 const conversion::JobRecord& record);
    // The same for a track of an album: a part of its image, named and tagged as the sheet says.
    Added addTrackRow(const media::Album& album, const media::AlbumTrackJob& track,
                      const media::ProbedFile& probed, const conversion::JobRecord& record);
    // A plain file (links followed); anything else is logged and skipped, with the reason in the
    // user's words.
    bool isRegularFile(const QString& path, QString* why = nullptr) const;

    // Removes the selected rows; false when none is selected.
    bool removeSelected();
    // The selected row one place up or down; its new position, or -1 when it cannot move.
    int moveSelected(int step);

    void startRename();
    // Takes the edit box's text as the selected row's output name; false when it is not taken.
    bool commitRename();
    void cancelRename();

    // The row takes the record's choice (what the last batch said of it goes when that changes)
    // and its output name the record's extension.
    void applyRecord(int row, const conversion::JobRecord& record);
    // The wanted path, or the first free "_1", "_2", … variant: free of existing files (unless
    // overwriting), of every input and of the outputs of the rows other than ownRow.
    QString freeOutputPath(const QString& wanted, int ownRow) const;

  private:
    struct Track {
        const media::Album& album;
        const media::AlbumTrackJob& job;
    };
    Added appendRow(const QString& path, const media::ProbedFile& probed,
                    const conversion::JobRecord& record, const Track* track);
    // The path rule's spelling of a path, worked out once per path of the run.
    const std::string& normalPath(const QString& path) const;

    const MainWindowUi& ui_;
    joblist::WorkingFields& fields_;
    Window window_;
    joblist::JobListModel jobs_;
    joblist::JobSlots slots_;
    mutable std::map<QString, std::string> normalPaths_;
};

}  // namespace talwyn::app
