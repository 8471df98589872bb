/*
 * Builds the main window and ties its parts together. The constructor sets up the UI, the adding
 * queue, the batch controller and its watcher, and wires the job list, preview, catalogue,
 * loudness and commands. It then reads the stored folder and skin from the ini file. The job list
 * controller reaches the window through log, overwrite and extension callbacks, and jobs_ and
 * slots_ refer into it, so list_ must be built before them. Menu actions and tool buttons are
 * connected to the same slots. The event filter moves focus off the folder field, drives the
 * rename box and passes drops to handleDrop.
 */
#include "app/MainWindow.h"

#include "app/AboutWindow.h"
#include "app/AppPaths.h"
#include "app/BatchController.h"
#include "app/BatchWatcher.h"
#include "app/ColumnStretch.h"
#include "app/CommandTable.h"
#include "app/Desktop.h"
#include "app/Dialogs.h"
#include "app/FittedTextDelegate.h"
#include "app/Glyphs.h"
#include "app/LogWindow.h"
#include "app/MainWindowGrowth.h"
#include "app/OfficeComboBox.h"
#include "app/OpenOnDesktop.h"
#include "app/PathCellDelegate.h"
#include "app/PreviewController.h"
#include "app/ProductInfo.h"
#include "app/ProgressDelegate.h"
#include "app/WebSite.h"
#include "conversion/Batch.h"
#include "media/Converter.h"
#include "media/player/Player.h"
#include "preview/PreviewBridge.h"
#include "preview/Snapshots.h"
#include "settings/OptionsDialog.h"
#include "settings/SkinCatalog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

namespace talwyn::app {
namespace {

// Section and key names in the ini file for the output folder and the skin index.
const QString kOutPathSection = QStringLiteral("OutPath");
const QString kOutPathKey = QStringLiteral("OutPath");
const QString kSkinSection = QStringLiteral("Skin");
const QString kSkinKey = QStringLiteral("SetSkin");

}  // namespace

// The overwrite callback reads options_ only when it exists; the Options dialog is created last,
// so until then the answer is no.
MainWindow::MainWindow(Services services, QWidget* parent)
    : QWidget(parent),
      dialogs_(services.dialogs),
      desktop_(services.desktop),
      ini_(services.optionIniPath),
      list_(ui_, fields_,
            {[this](const QString& line) { appendLog(line); },
             [this] { return options_ && options_->overwriteFile(); },
             [this] { return panelRecord().extension; }}),
      jobs_(list_.jobs()),
      slots_(list_.jobSlots()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kProductName);
    setWindowIcon(Glyphs::applicationIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);

    // The UI is set up before anything below touches its widgets.
    ui_.setup(this);
    adding_ = new AddingQueue(
        ui_.addingProgress,
        [this](bool complete, const AddingQueue::Then& then) { addingFinished(complete, then); },
        this);
    stretch_ = stretchMainWindow(this, ui_);
    // Sized to the screen's available area when a screen is known; without one the fixed design
    // size is used.
    if (const QScreen* desk = screen()) {
        fitToScreen(desk->availableGeometry());
    } else {
        setMinimumSize(MainWindowUi::kWidth, MainWindowUi::kHeight);
        resize(minimumSize());
    }
    // From here on the ini file's log lines go to the log and its save failures to a notice.
    ini_.setLogger([this](const QString& line) { appendLog(line); });
    ini_.setFailureReporter([this](const QString& reason) {
        dialogs_.notice(
            this,
            QStringLiteral("无法保存设置文件 %1（%2）。\n本次修改的设置只在程序运行期间有效。")
                .arg(ini_.path(), reason));
    });
    // The batch controller gets the window, the list model and the log.
    batch_ = new BatchController({this, jobs_, [this](const QString& line) { appendLog(line); }});
    connect(batch_, &BatchController::ended, this, &MainWindow::onBatchEnded);
    conversion::Batch* batch = &batch_->batch();
    // Batch state changes, log lines and reasons a batch did not start all reach the window.
    connect(batch, &conversion::Batch::stateChanged, this, &MainWindow::applyBatchState);
    connect(batch, &conversion::Batch::logLine, this, &MainWindow::appendLog);
    connect(batch, &conversion::Batch::notStarted, this, &MainWindow::appendLog);
    // The watcher listens to the same batch the controller runs.
    batchWatcher_ = new BatchWatcher(batch_->batch(), desktop_, this);
    wireJobList();
    wirePreview();
    wireCatalogue();
    wireLoudness();
    wireCommands();
    // A start skin is applied before settings are read, so the window has a look even when the ini
    // file gives none.
    applySkin(settings::SkinCatalog::kStartSkin);

    // Settings are read after the wiring, since ReadMainSettings sets the folder on the field and
    // on the model wired above.
    InitValues();
    ReadMainSettings();
    PrepareOpenDialog();
    ReadSkinSettings();
    FillProfileList();

    about_ = new AboutWindow(desktop_, dialogs_, this);
    // Made last; the overwrite callback checks whether it exists yet.
    options_ = new settings::OptionsDialog(
        ini_, [this](bool on) { SetPreview(on); }, this);
}

MainWindow::~MainWindow() {
    // Hidden while whole: hiding the children later, in QWidget's destructor, would call this
    // window's handlers on what is left of it.
    hide();
    adding_->abandon();  // its probes post to this window no more
    // The bridges are children and would outlive the engines they listen to.
    delete batch_;
    batch_ = nullptr;
    delete preview_;
    preview_ = nullptr;
}

void MainWindow::wireJobList() {
    // The setting source is given before the view takes the model.
    jobs_.setSettingSource(conversion::CachedSettingColumns());
    ui_.lvFiles->setModel(&jobs_);
    for (int column = 0; column < joblist::kJobColumnCount; ++column) {
        const int width = joblist::kJobColumns[column].width;
        ui_.lvFiles->setColumnWidth(column, width);
        // A width of 0 in the column table hides the column.
        ui_.lvFiles->setColumnHidden(column, width == 0);
    }
    // The list's own scroll bar is replaced by the one below it.
    QScrollBar* own = ui_.lvFiles->horizontalScrollBar();
    // The range and page step are copied again each time the list's own bar changes them.
    connect(own, &QScrollBar::rangeChanged, ui_.listScroll, [this, own](int low, int high) {
        ui_.listScroll->setRange(low, high);
        ui_.listScroll->setPageStep(own->pageStep());
    });
    // The value is passed both ways; QScrollBar emits valueChanged only on a real change, so the
    // pair does not loop.
    connect(own, &QScrollBar::valueChanged, ui_.listScroll, &QScrollBar::setValue);
    connect(ui_.listScroll, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    // Copied once now, since rangeChanged reports only later changes.
    ui_.listScroll->setRange(own->minimum(), own->maximum());
    ui_.listScroll->setPageStep(own->pageStep());

    ui_.lvFiles->setItemDelegateForColumn(joblist::Progress, new ProgressDelegate(ui_.lvFiles));
    for (const joblist::JobColumn sizes : {joblist::InputSize, joblist::OutputSize}) {
        ui_.lvFiles->setItemDelegateForColumn(sizes, new FittedTextDelegate(ui_.lvFiles));
    }
    for (const joblist::JobColumn paths : {joblist::InputFile, joblist::OutputFile}) {
        ui_.lvFiles->setItemDelegateForColumn(paths, new PathCellDelegate(ui_.lvFiles));
    }
    new ColumnStretch(ui_.lvFiles, {joblist::InputFile, joblist::OutputFile});
    connect(ui_.lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::onSelectionChanged);
    connect(ui_.lvFiles, &QAbstractItemView::doubleClicked, this, &MainWindow::StartRename);
    // The rename box is watched for focus loss, Return, Enter and Escape.
    ui_.edt->installEventFilter(this);
    // Drops are accepted on the list and on the picture shown while it is empty.
    for (QWidget* target : {static_cast<QWidget*>(ui_.lvFiles->viewport()),
                            static_cast<QWidget*>(ui_.emptyPicture)}) {
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }
    // The empty picture is updated on every insert, removal and reset.
    connect(&jobs_, &QAbstractItemModel::rowsInserted, this, &MainWindow::updateEmptyPicture);
    connect(&jobs_, &QAbstractItemModel::rowsRemoved, this, &MainWindow::updateEmptyPicture);
    connect(&jobs_, &QAbstractItemModel::modelReset, this, &MainWindow::updateEmptyPicture);
    // Focus given to the folder field is sent back to the list; see eventFilter.
    ui_.folderEdit->installEventFilter(this);
}

void MainWindow::wireCommands() {
    connect(ui_.addFileItem, &QAction::triggered, this, &MainWindow::btnAddClick);
    connect(ui_.addFilesItem, &QAction::triggered, this, &MainWindow::AddSeveralFiles);
    connect(ui_.addFolderItem, &QAction::triggered, this, &MainWindow::AddDirectory);
    connect(ui_.exitItem, &QAction::triggered, this, &QWidget::close);
    connect(ui_.moveUpItem, &QAction::triggered, this, &MainWindow::MoveRowUp);
    connect(ui_.moveDownItem, &QAction::triggered, this, &MainWindow::MoveRowDown);
    connect(ui_.moveUpButton, &QToolButton::clicked, this, &MainWindow::MoveRowUp);
    connect(ui_.moveDownButton, &QToolButton::clicked, this, &MainWindow::MoveRowDown);
    // Renaming from the menu or button warns when nothing is selected; a double click calls
    // StartRename directly.
    const auto rename = [this] {
        if (selectedRow() < 0) {
            dialogs_.information(this, QStringLiteral("请先选中您需要重命名的项目！"));
            return;
        }
        StartRename();
    };
    connect(ui_.renameItem, &QAction::triggered, this, rename);
    connect(ui_.renameButton, &QToolButton::clicked, this, rename);
    connect(ui_.sheetEncodingItem, &QAction::triggered, this, &MainWindow::ChooseSheetEncoding);
    ui_.lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_.lvFiles, &QWidget::customContextMenuRequested, this, &MainWindow::showTrackMenu);
    connect(ui_.removeItem, &QAction::triggered, this, &MainWindow::btnRemoveClick);
    connect(ui_.clearItem, &QAction::triggered, this, &MainWindow::btnClearClick);
    connect(ui_.startItem, &QAction::triggered, this, &MainWindow::btnStartClick);
    connect(ui_.stopItem, &QAction::triggered, this, &MainWindow::btnStopClick);
    connect(ui_.pauseItem, &QAction::triggered, this, &MainWindow::btnPauseClick);
    connect(ui_.resumeItem, &QAction::triggered, this, &MainWindow::btnResumeClick);
    connect(ui_.optionsItem, &QAction::triggered, this, &MainWindow::ShowOptions);
    connect(ui_.skinItem, &QAction::triggered, this, &MainWindow::ChooseSkin);
    connect(ui_.helpItem, &QAction::triggered, this, &MainWindow::ShowHelp);
    // The log window is made here, and making it takes the log pane out of the main window.
    connect(ui_.logItem, &QAction::triggered, new LogWindow(ui_.mmoLog, this), &LogWindow::showUp);
    connect(ui_.webSiteItem, &QAction::triggered, this, &MainWindow::OpenWebSite);
    connect(ui_.aboutItem, &QAction::triggered, this, &MainWindow::ShowAbout);

    connect(ui_.removeButton, &QToolButton::clicked, this, &MainWindow::btnRemoveClick);
    connect(ui_.clearButton, &QToolButton::clicked, this, &MainWindow::btnClearClick);
    connect(ui_.startButton, &QToolButton::clicked, this, &MainWindow::btnStartClick);
    connect(ui_.stopButton, &QToolButton::clicked, this, &MainWindow::btnStopClick);
    connect(ui_.pauseButton, &QToolButton::clicked, this, &MainWindow::btnPauseClick);
    connect(ui_.resumeButton, &QToolButton::clicked, this, &MainWindow::btnResumeClick);
    connect(ui_.optionsButton, &QToolButton::clicked, this, &MainWindow::ShowOptions);
    connect(ui_.skinButton, &QToolButton::clicked, this, &MainWindow::ChooseSkin);

    connect(ui_.browseButton, &QPushButton::clicked, this, &MainWindow::BrowseOutputFolder);
    connect(ui_.openButton, &QPushButton::clicked, this, &MainWindow::OpenOutputFolder);
    connect(ui_.siteLink, &QLabel::linkActivated, this, &MainWindow::OpenWebSite);
}

bool MainWindow::runCommand(const char* name) {
    return app::runCommand(this, name);
}

// Every log line from the list, the ini file and the batch ends up in this pane, which the log
// window shows.
void MainWindow::appendLog(const QString& line) {
    ui_.mmoLog->appendPlainText(line);
}

QString MainWindow::defaultOutputFolder() {
    return QDir::homePath() + QStringLiteral("/Talwyn视频软件/输出");
}

void MainWindow::updateEmptyPicture() {
    ui_.emptyPicture->setVisible(jobs_.isEmpty());
}

// The folder is kept in three places: the working fields, the edit field and the model.
void MainWindow::setOutputFolder(const QString& folder) {
    fields_.FileOutPutPath = folder;
    ui_.folderEdit->setText(folder);
    jobs_.setOutputFolder(folder);
}

bool MainWindow::applySkin(int index) {
    if (!settings::SkinCatalog::isValid(index)) {
        return false;
    }
    QApplication::setPalette(settings::SkinCatalog::palette(index));
    // Palette and style sheet are both set for the whole application.
    qApp->setStyleSheet(settings::SkinCatalog::styleSheet(index));
    // skinIndex_ changes only when the index is valid.
    skinIndex_ = index;
    return true;
}

void MainWindow::setWorkControlsEnabled(bool on) {
    ui_.categoryBox->setEnabled(on);
    ui_.profileBox->setEnabled(on);
    ui_.loudnessBox->setEnabled(on);
    ui_.albumGainBox->setEnabled(on);
    // Preset list states are worked out by updatePresetListStates rather than set from on.
    updatePresetListStates();
    ui_.browseButton->setEnabled(on);
}

void MainWindow::showPauseButton(bool pause) {
    ui_.pauseSpot->setVisible(pause);
    ui_.resumeSpot->setVisible(!pause);
}

// --- Commands -----------------------------------------------------------------------------

void MainWindow::InitValues() {
    slots_.InitValues();
}

void MainWindow::ReadMainSettings() {
    if (ini_.exists()) {
        // A stored folder that is gone is made again; a relative or foreign path is not used.
        const auto stored = ini_.value(kOutPathSection, kOutPathKey);
        // A stored folder is used only when it is absolute and exists or can be made; cleanPath
        // removes doubled slashes and dot parts.
        if (stored && QDir::isAbsolutePath(*stored) && QDir().mkpath(*stored)) {
            setOutputFolder(QDir::cleanPath(*stored));
            return;
        }
    }
    // Otherwise the default folder is made, stored and used, even when making it failed, which is
    // logged.
    const QString folder = defaultOutputFolder();
    if (!QDir().mkpath(folder)) {
        appendLog(QStringLiteral("Cannot create the output folder %1").arg(folder));
    }
    ini_.write(kOutPathSection, kOutPathKey, folder);
    setOutputFolder(folder);
}

void MainWindow::WriteMainSettings() {
    // Only a folder that exists is written.
    if (QFileInfo(fields_.FileOutPutPath).isDir()) {
        ini_.write(kOutPathSection, kOutPathKey, fields_.FileOutPutPath);
    }
}

void MainWindow::ReadSkinSettings() {
    // With no ini file, 0 is stored but the skin already shown is kept.
    if (!ini_.exists()) {
        ini_.write(kSkinSection, kSkinKey, QStringLiteral("0"));
        return;
    }
    if (const auto stored = ini_.value(kSkinSection, kSkinKey)) {
        bool number = false;
        const int index = stored->toInt(&number);
        if (number) {
            // An index outside the list leaves the skin shown, and the file, as they are.
            applySkin(index);
            return;
        }
        appendLog(QStringLiteral("option.ini: SetSkin \"%1\" is not a number; skin 0 is used")
                      .arg(*stored));
    }
    // A missing key or a value that is not a number is replaced by 0, which is stored and shown.
    ini_.write(kSkinSection, kSkinKey, QStringLiteral("0"));
    applySkin(0);
}

void MainWindow::WriteSkinSettings() {
    ini_.write(kSkinSection, kSkinKey, QString::number(skinIndex_));
}

void MainWindow::DisableControlsForWork() {
    setWorkControlsEnabled(false);
    // repaint draws at once rather than waiting for the event loop.
    ui_.categoryBox->repaint();
}

void MainWindow::EnableControlsAfterWork() {
    setWorkControlsEnabled(true);
}

void MainWindow::OpenOutputFolder() {
    OpenOnDesktop(desktop_, dialogs_, this, QUrl::fromLocalFile(ui_.folderEdit->text()),
                  QStringLiteral("输出目录"));
    // Focus returns to the list after the folder is opened.
    ui_.lvFiles->setFocus();
}

// --- Other operations ---------------------------------------------------------------------

void MainWindow::ShowHelp() {
    OpenOnDesktop(desktop_, dialogs_, this, QUrl::fromLocalFile(AppPaths::dataFile(kHelpFile)),
                  QStringLiteral("帮助文件"));
}

void MainWindow::OpenWebSite() {
    OpenOnDesktop(desktop_, dialogs_, this, WebSite::url(), QStringLiteral("官方网站"));
}

void MainWindow::ShowAbout() {
    dialogs_.runModal(*about_);
}

void MainWindow::ShowOptions() {
    options_->rememberState();
    dialogs_.runModal(*options_);
}

void MainWindow::ChooseSkin() {
    if (const auto chosen =
            dialogs_.chooseSkin(this, settings::SkinCatalog::displayNames(), skinIndex_)) {
        applySkin(*chosen);
    }
    // Written even when the choice is cancelled; it stores whichever skin is current.
    WriteSkinSettings();
}

void MainWindow::BrowseOutputFolder() {
    const auto folder =
        dialogs_.chooseFolder(this, QStringLiteral("选择输出目录"), fields_.FileOutPutPath);
    // A cancelled dialog or a path that is no folder changes nothing.
    if (!folder || !QFileInfo(*folder).isDir()) {
        return;
    }
    setOutputFolder(*folder);
    WriteMainSettings();
    ui_.lvFiles->setFocus();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The folder field never keeps focus: the event is eaten and the list focused.
    if (watched == ui_.folderEdit && event->type() == QEvent::FocusIn) {
        ui_.lvFiles->setFocus();
        return true;
    }
    if (watched == ui_.edt) {
        // Losing focus commits the rename, as Return does.
        if (event->type() == QEvent::FocusOut) {
            CommitRename();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Return and Enter are eaten so the list does not also act on them.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                CommitRename();
                return true;
            }
            if (key == Qt::Key_Escape) {
                CancelRename();
                return true;
            }
        }
    }
    // Drops on the list or the empty picture go to handleDrop, which returns true when it took the
    // event.
    if ((watched == ui_.lvFiles->viewport() || watched == ui_.emptyPicture) && handleDrop(event)) {
        return true;
    }
    // A click that leaves no row selected stops the preview; the event still goes on.
    if (watched == ui_.lvFiles->viewport() && event->type() == QEvent::MouseButtonRelease &&
        selectedRow() < 0) {
        stopPreview();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace talwyn::app
