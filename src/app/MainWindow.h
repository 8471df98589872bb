#pragma once

#include "app/AddingQueue.h"
#include "app/JobListController.h"
#include "app/MainWindowUi.h"
#include "app/PreviewController.h"
#include "conversion/RecordCache.h"
#include "joblist/JobListModel.h"
#include "joblist/JobSlots.h"
#include "joblist/WorkingFields.h"
#include "settings/IniFile.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QScrollArea;

namespace talwyn::settings {
class OptionsDialog;
}
namespace talwyn::media {
struct Album;
class Converter;
class Player;
struct TProgressInfo;
struct TTerminateInfo;
struct PreviewPicture;
}  // namespace talwyn::media
namespace talwyn::conversion {
class Batch;
struct BatchSummary;
struct BuildResult;
struct BuiltTasks;
struct TaskEnd;
}  // namespace talwyn::conversion
namespace talwyn::preview {
class PreviewBridge;
class Snapshots;
}  // namespace talwyn::preview

namespace talwyn::app {

class AboutWindow;
class BatchController;
class BatchWatcher;
class Desktop;
class WindowStretch;
class Dialogs;
class SkippedFiles;

// The main window: menus, tool bar, job list, output and preset panels, preview pane, and the
// named commands that everything else triggers.
class MainWindow : public QWidget {
    Q_OBJECT
  public:
    struct Services {
        Dialogs& dialogs;
        Desktop& desktop;
        QString optionIniPath;
    };

    // Builds the window and runs the start-up sequence; then creates the About window and the
    // Options dialog, which reads its settings.
    explicit MainWindow(Services services, QWidget* parent = nullptr);
    ~MainWindow() override;

    const MainWindowUi& ui() const { return ui_; }
    joblist::JobListModel& jobs() { return jobs_; }
    joblist::JobSlots& jobSlots() { return slots_; }
    joblist::WorkingFields& fields() { return fields_; }
    settings::IniFile& ini() { return ini_; }
    settings::OptionsDialog& options() { return *options_; }
    AboutWindow& about() { return *about_; }
    int skinIndex() const { return skinIndex_; }
    bool livePreview() const { return livePreview_; }
    // "Down" while the user holds the preview slider, "UP" otherwise.
    const QString& sliderState() const;

    media::Converter& converter();
    // From the start of a batch until its last task has ended.
    bool batchRunning() const;
    // An add command is under way (its rows still coming).
    bool isAdding() const { return adding_->running(); }
    conversion::Batch& batch();
    media::Player& player();
    int64_t previewDuration() const;
    // Adds files as the window's commands do; the last added row is selected. In the given
    // order unless reversed (the dialogs' order).
    void addFiles(const QStringList& paths, bool reversed);
    // Adds the files in that order; whenNoneAdded, when not empty, is said if none was added
    // and none refused.
    void addInTurn(const QStringList& paths, const QString& whenNoneAdded);
    // Adds every file directly in the folder, last to first; says so when none could be added.
    void addFolder(const QString& folder);
    // Adds the files and folders the program was started with, in that order: a folder with its
    // subfolders, in natural order. One box then lists what was not added.
    void addCommandLine(const QStringList& arguments);
    // The files and folders of a later start of the program: added as the command line's are, or,
    // while the list takes none, named in a box; the window comes to the front either way.
    void addFromAnotherStart(const QStringList& arguments);

    // Its fixed size, centred on the screen's free area when that fits it; else as large as fits,
    // with its panels in a scrolled area.
    void fitToScreen(const QRect& available);

    // Runs a command of the command table by name.
    bool runCommand(const char* name);
    void appendLog(const QString& line);

    // Every command as the state of the batch, and whether the list has rows, allow.
    void applyBatchState();

    static QString defaultOutputFolder();

    // Selections made by the program, with the same consequences as the user's.
    void selectCategory(int index);
    void selectProfile(int index);
    void selectPreset(MainWindowUi::PresetBox box, int position);
    // The current one of the selected rows (the one the panel shows), or -1.
    int selectedRow() const;
    // Every selected row, in list order.
    QList<int> selectedRows() const;
    // The profile and preset positions the panel shows.
    conversion::JobChoice panelChoice() const;

  public slots:
    void InitValues();
    void ReadMainSettings();
    void WriteMainSettings();
    void PrepareOpenDialog();
    void ReadSkinSettings();
    void WriteSkinSettings();
    void FillProfileList();
    void ResetProfileSettings();
    void ApplyProfileSettings();
    void FillPresetLists();
    void ConfirmPresetChoices();
    void btnAddClick();
    void AddSeveralFiles();
    void AddDirectory();
    void btnRemoveClick();
    void btnClearClick();
    void BuildConversionTasks();
    void btnStartClick();
    void btnStopClick();
    void btnPauseClick();
    void btnResumeClick();
    void DisableControlsForWork();
    void EnableControlsAfterWork();
    void OpenOutputFolder();
    void ShutDownComputer();
    void PlayPromptSound();
    void OpenPreview();

    // The selectors' change handlers. Each runs every time a selection is made, by the user or
    // by the program, also when it does not change the index.
    void categoryChosen();
    void profileChosen();

    // The preview pane's buttons and slider.
    void PreviewPlay();
    void PreviewPause();
    void PreviewStop();
    void PreviewMute(bool mute);
    void SliderPressed();
    void SliderReleased();
    // Saves the shown picture; the path, or empty when nothing was saved.
    QString TakeSnapshot();
    void OpenSnapshotFolder();
    void ChooseSnapshotFolder();
    void ChooseSnapshotType(int type);
    // Shows the snapshot menu, its type ticked from option.ini.
    void ShowSnapshotMenu(const QPoint& where);

    void MoveRowUp();
    void MoveRowDown();
    void StartRename();
    // Reads the selected track's CUE sheet again in the encoding the user chooses: the titles
    // and output names of every track of that sheet are made again from it.
    void ChooseSheetEncoding();
    // The job list's menu at a place of it: for a track's row, the sheet's encoding.
    void showTrackMenu(const QPoint& where);
    // Takes the edit box's text as the selected row's output name; false when it is not taken.
    bool CommitRename();
    void CancelRename();

    // The panel's profile and preset choices to every row.
    void ApplyToAllJobs();

    void ShowHelp();
    void OpenWebSite();
    void ShowAbout();
    void ShowOptions();
    void ChooseSkin();
    void BrowseOutputFolder();
    // The live preview of the converter; the Options dialog's box switches it.
    void SetPreview(bool on);

  signals:
    // An add command has ended: its rows are in (or it was cut short).
    void addingEnded();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void onSelectionChanged();
    void onBatchEnded(const talwyn::conversion::BatchSummary& summary);

  private:
    void wireCommands();
    void wireJobList();
    void wireCatalogue();
    // The loudness choice: the panel's applies to the selected rows and is kept in option.ini.
    void wireLoudness();
    void loudnessChosen();
    // The row's choice in the panel, and what was measured of its file in the preview's tip.
    void showRowLoudness(int row);
    // The ProfileCode of what the two selectors show.
    int currentProfileCode() const;
    // A preset pick: the panel's record to one selected row, the one entry to several.
    void presetChosen(MainWindowUi::PresetBox box);
    void fillProfileEntries();
    // The preset lists of the choice's profile, set to its positions.
    void fillPresetEntries(const conversion::JobChoice& choice);
    // The selectors and lists as the choice has them; no row changes.
    void showChoice(const conversion::JobChoice& choice);
    // The record of what the panel shows: the working settings, the values really used, and
    // which lists can be chosen from.
    void showPanelRecord();
    // The record of what the panel shows, made once for each choice shown.
    const conversion::JobRecord& panelRecord() const;
    void updatePresetListStates();
    void takeSettings(const conversion::JobRecord& record);
    void applyPanelToSelectedRows();

    using AddStep = AddingQueue::Step;
    // Runs an add command's steps in order while the window goes on (see AddingQueue); false
    // when another add is under way and this one is not begun.
    bool runAdding(std::vector<AddStep> steps, AddingQueue::Then then = {});
    // After an add: the commands it locked, and what was asked while it ran.
    void addingFinished(bool complete, const AddingQueue::Then& then);

    // Refused: a media file the chosen format cannot be written from; the command may go on.
    enum class AddOutcome { Added, Skipped, Refused, EndCommand };
    // Unless the file is added, `why` receives the reason in the user's words. A sheet, or an
    // image with a sheet, adds its album's tracks; the tracks that cannot be added are named in
    // `problems`.
    AddOutcome addOneFile(const QString& path, QString* why = nullptr,
                          SkippedFiles* problems = nullptr);
    AddOutcome addAlbum(const media::Album& album, QString* why, SkippedFiles* problems);
    // The adds that tell the user afterwards what they left out: drops and the command line.
    // A file the converter cannot take is left out and the add goes on.
    void addFileTelling(const QString& path, const std::shared_ptr<SkippedFiles>& skipped,
                        std::vector<AddStep>& steps);
    // The folder's tree, top to bottom in natural order.
    void addTreeTelling(const QString& folder, const std::shared_ptr<SkippedFiles>& skipped,
                        std::vector<AddStep>& steps);
    // Selects the last row, then shows the box once the event that started the add is over.
    void endAddTelling(const SkippedFiles& skipped);
    bool ensureLibraries();
    // Where the add dialogs start: the folder the user last added from ([Paths] in option.ini).
    QString lastInputFolder() const;
    void rememberInputFolder(const QString& folder);
    void selectRow(int row);
    void moveSelectedRow(int step);
    void stopPreview();
    PreviewPart previewPart() const;
    void runAfterCompletion();
    bool handleDrop(QEvent* event);
    void wirePreview();
    bool applySkin(int index);
    void setOutputFolder(const QString& folder);
    void updateEmptyPicture();
    void showPauseButton(bool pause);
    // The selectors and "浏览", which a running batch locks.
    void setWorkControlsEnabled(bool on);
    // Puts everything below the menu bar into a scrolled area, once.
    void makeScrollable();

    Dialogs& dialogs_;
    Desktop& desktop_;
    settings::IniFile ini_;
    MainWindowUi ui_;
    joblist::WorkingFields fields_;
    JobListController list_;
    joblist::JobListModel& jobs_;
    joblist::JobSlots& slots_;
    AboutWindow* about_ = nullptr;
    settings::OptionsDialog* options_ = nullptr;
    int skinIndex_ = -1;
    bool livePreview_ = false;
    // The preset lists the shown profile lets the user choose from.
    std::array<bool, 6> presetUsable_{};
    QString openFilter_;
    BatchController* batch_ = nullptr;
    // The record of the choice the panel shows, kept while it shows it.
    mutable std::shared_ptr<const conversion::RecordCache::Entry> panelRecord_;
    mutable conversion::JobChoice panelChoice_;
    PreviewController* preview_ = nullptr;
    QScrollArea* scroller_ = nullptr;  // only on a screen too small for the window
    WindowStretch* stretch_ = nullptr;
    BatchWatcher* batchWatcher_ = nullptr;
    AddingQueue* adding_ = nullptr;  // the add command under way, if any
    bool closeAfterAdding_ = false;
    bool startAfterStop_ = false;  // "开始" while a stopped batch winds down
    QStringList addAfterwards_;    // files of another start, handed over while adding
    // The sheets whose tracks the add under way has listed: their other files add nothing more.
    std::set<QString> sheetsAdded_;
};

}  // namespace talwyn::app
