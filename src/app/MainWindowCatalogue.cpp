// The main window's output format: the category and profile selectors, the six preset lists, and
// how a choice made there becomes the settings record of the selected rows.

#include "app/Glyphs.h"
#include "app/MainWindow.h"
#include "app/OfficeComboBox.h"
#include "app/PresetComboBox.h"
#include "catalogue/Catalogue.h"
#include "conversion/JobRecord.h"
#include "joblist/OutputNaming.h"
#include "joblist/ProfileApplication.h"
#include "media/output/PathRule.h"
#include "settings/OptionsDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>
#include <set>

namespace talwyn::app {
namespace {

using Box = MainWindowUi::PresetBox;
using joblist::PresetKind;

// The boxes are in the order of the preset kinds.
PresetKind kindOf(int box) {
    return PresetKind(box);
}

}  // namespace

// Fills the category selector from catalogue::kCategories, then connects both selectors and the
// six preset lists to their select handlers. Each preset lambda captures its box index by value,
// so every pick reports the list it came from.
void MainWindow::wireCatalogue() {
    for (const catalogue::CategoryInfo& category : catalogue::kCategories) {
        ui_.categoryBox->addEntry(Glyphs::categoryIcon(category.icon), {},
                                  QString::fromUtf8(category.caption));
    }
    ui_.categoryBox->setCurrentIndex(0);
    // "activated" comes with every pick, also of the entry already selected.
    connect(ui_.categoryBox, &QComboBox::activated, this, &MainWindow::selectCategory);
    connect(ui_.profileBox, &QComboBox::activated, this, &MainWindow::selectProfile);
    for (int box = 0; box < int(ui_.presetBoxes.size()); ++box) {
        connect(ui_.presetBoxes[box], &QComboBox::activated, this,
                [this, box](int position) { selectPreset(Box(box), position); });
    }
    connect(ui_.applyToAllItem, &QAction::triggered, this, &MainWindow::ApplyToAllJobs);
}

// Joins the category's group and the profile's position into one number, so group 3 with profile 5
// gives 305. The numbers stay distinct only while a group's profile positions stay below 100.
int MainWindow::currentProfileCode() const {
    return catalogue::groupOf(ui_.categoryBox->currentIndex()) * 100 +
           ui_.profileBox->currentIndex();
}

// Built from the widgets' current indexes, so it always describes what the panel shows. An emptied
// list gives -1, as an empty QComboBox does.
conversion::JobChoice MainWindow::panelChoice() const {
    conversion::JobChoice choice{{ui_.categoryBox->currentIndex(), ui_.profileBox->currentIndex()},
                                 {}};
    for (int box = 0; box < int(ui_.presetBoxes.size()); ++box) {
        conversion::SetPresetPosition(choice, kindOf(box), ui_.presetBoxes[box]->currentIndex());
    }
    return choice;
}

QList<int> MainWindow::selectedRows() const {
    return list_.selectedRows();
}

int MainWindow::selectedRow() const {
    return list_.selectedRow();
}

void MainWindow::selectCategory(int index) {
    ui_.categoryBox->setCurrentIndex(index);
    categoryChosen();
}

void MainWindow::selectProfile(int index) {
    ui_.profileBox->setCurrentIndex(index);
    profileChosen();
}

void MainWindow::selectPreset(Box box, int position) {
    ui_.presetBoxes[box]->setCurrentIndex(position);
    presetChosen(box);
}

void MainWindow::categoryChosen() {
    FillProfileList();
}

// Clears and refills the profile list for the current category without selecting an entry. The
// icon alternates with the entry's position: 0, 1, 0, 1.
void MainWindow::fillProfileEntries() {
    ui_.profileBox->clear();
    int position = 0;
    for (const catalogue::ProfileRecord& profile :
         catalogue::profilesOf(ui_.categoryBox->currentIndex())) {
        ui_.profileBox->addEntry(Glyphs::profileIcon(position++ % 2),
                                 QString::fromUtf8(profile.title),
                                 QString::fromUtf8(profile.caption));
    }
    ui_.profileBox->update();
}

// Selecting profile 0 runs profileChosen. A new category therefore refills the preset lists and
// rewrites the selected rows with its first profile's record.
void MainWindow::FillProfileList() {
    fillProfileEntries();
    selectProfile(0);
}

void MainWindow::profileChosen() {
    FillPresetLists();
    applyPanelToSelectedRows();
}

// When DefaultChoice gives nothing for the shown pair, all six lists are emptied and the record is
// still shown, now for a choice read from empty lists.
void MainWindow::FillPresetLists() {
    if (const auto choice = conversion::DefaultChoice(
            {ui_.categoryBox->currentIndex(), ui_.profileBox->currentIndex()})) {
        fillPresetEntries(*choice);
        return;
    }
    for (QComboBox* list : ui_.presetBoxes) {
        list->clear();
    }
    showPanelRecord();
}

// The selected position comes from the built record's choice, so the lists show whatever
// MakeJobRecord settled on. Indexes set from code emit no activated signal, so refilling runs no
// selectPreset.
void MainWindow::fillPresetEntries(const conversion::JobChoice& choice) {
    const conversion::JobRecord record = conversion::MakeJobRecord(choice);
    for (int box = 0; box < int(ui_.presetBoxes.size()); ++box) {
        QComboBox* list = ui_.presetBoxes[box];
        list->clear();
        for (const char* entry : conversion::PresetEntries(choice, kindOf(box))) {
            list->addItem(QString::fromUtf8(entry));
        }
        list->setCurrentIndex(conversion::PresetPosition(record.choice, kindOf(box)));
    }
    showPanelRecord();
}

// Sets the indexes directly instead of through the select handlers. Neither profileChosen nor
// presetChosen runs, so showing a row's choice applies nothing to any row.
void MainWindow::showChoice(const conversion::JobChoice& choice) {
    if (panelChoice() == choice) {
        return;  // shown already: selecting rows of one format refills nothing
    }
    ui_.categoryBox->setCurrentIndex(choice.catalogue.category);
    fillProfileEntries();
    ui_.profileBox->setCurrentIndex(choice.catalogue.profile);
    fillPresetEntries(choice);
}

// Asks the shared cache only when the shown choice differs from the mutable panelChoice_. The
// reference points into the entry that panelRecord_ holds, so use it before the panel's choice
// changes.
const conversion::JobRecord& MainWindow::panelRecord() const {
    const conversion::JobChoice shown = panelChoice();
    if (!panelRecord_ || !(panelChoice_ == shown)) {
        panelRecord_ = conversion::RecordCache::shared().of(shown);
        panelChoice_ = shown;
    }
    return panelRecord_->record;
}

// Copies the record into fields_ and sets each list's usable flag. A list is usable unless the
// record's choice locks it, or unless the profile is audio only and the list is neither the audio
// bitrate nor the sample rate list.
void MainWindow::showPanelRecord() {
    const conversion::JobRecord& record = panelRecord();
    takeSettings(record);
    fields_.All_Trant_Number = currentProfileCode() + 100;
    const std::array<bool, 6> locked = conversion::FixedPresetLists(record.choice);
    const catalogue::ProfileRecord* profile = catalogue::findProfile(currentProfileCode());
    const bool audioOnly = profile && catalogue::isAudioOnly(profile->presets);
    for (int box = 0; box < int(ui_.presetBoxes.size()); ++box) {
        // With an audio-only profile this disables frame size, frame rate, video bitrate and
        // aspect.
        const bool video = box != Box::AudioBitrateBox && box != Box::SampleRateBox;
        presetUsable_[box] = !locked[box] && !(audioOnly && video);
        ui_.presetBoxes[box]->setEffective(record.presets[box].effective, locked[box]);
    }
    updatePresetListStates();
}

void MainWindow::updatePresetListStates() {
    // A batch locks the selectors, and the lists with them; the lists the profile locks stay
    // locked after it.
    const bool unlocked = ui_.profileBox->isEnabledTo(this);
    // A list is enabled only while the selectors are and its flag from showPanelRecord is set.
    for (int box = 0; box < int(ui_.presetBoxes.size()); ++box) {
        ui_.presetBoxes[box]->setEnabled(unlocked && presetUsable_[box]);
    }
}

// The record's fields replace fields_, except the five copied below, which keep the values fields_
// already holds.
void MainWindow::takeSettings(const conversion::JobRecord& record) {
    joblist::WorkingFields settings = record.fields;
    settings.FileOutPutPath = fields_.FileOutPutPath;
    settings.Video_AddFileName = fields_.Video_AddFileName;
    settings.Video_OutPutFileName = fields_.Video_OutPutFileName;
    settings.All_Trant_Number = fields_.All_Trant_Number;
    settings.T_Movie_PLayer_FileName = fields_.T_Movie_PLayer_FileName;
    fields_ = settings;
}

// The panel record is refreshed first, so fields_ and the list states follow the pick. Example:
// one frame size is picked with three rows selected. A row whose own list lacks that text is
// logged by its 1-based number and left unchanged; the others take a record from the cache for
// their own adjusted choice.
void MainWindow::presetChosen(Box box) {
    showPanelRecord();
    const QList<int> rows = selectedRows();
    if (rows.size() < 2) {
        applyPanelToSelectedRows();
        return;
    }
    // Several rows: each keeps its own format and other choices and takes this one entry, when
    // its list offers it.
    const QString text = ui_.presetBoxes[box]->currentText();
    for (const int row : rows) {
        std::optional<conversion::JobChoice> choice = conversion::ChoiceOfRow(jobs_.row(row));
        if (!choice) {
            continue;
        }
        const int position = conversion::EntryPosition(*choice, kindOf(box), text);
        if (position < 0) {
            appendLog(QStringLiteral("Row %1 offers no \"%2\"; it keeps its own choice")
                          .arg(row + 1)
                          .arg(text));
            continue;
        }
        conversion::SetPresetPosition(*choice, kindOf(box), position);
        list_.applyRecord(row, conversion::RecordCache::shared().of(*choice)->record);
    }
    ui_.lvFiles->setFocus();
}

void MainWindow::applyPanelToSelectedRows() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    const conversion::JobRecord& record = panelRecord();
    for (const int row : rows) {
        list_.applyRecord(row, record);
    }
    ui_.lvFiles->setFocus();
}

// Unlike applyPanelToSelectedRows, this also gives every row the panel's loudness choice.
void MainWindow::ApplyToAllJobs() {
    const conversion::JobRecord& record = panelRecord();
    const joblist::LoudnessChoice loudness = ui_.loudnessChoice();
    for (int row = 0; row < jobs_.rowCount(); ++row) {
        list_.applyRecord(row, record);
        jobs_.setLoudness(row, loudness);
    }
}

void MainWindow::ResetProfileSettings() {
    joblist::ResetProfileSettings(fields_);
}

// Applies the profile code to fields_. It then builds an output path from the input name, the
// folder field and the profile's extension, and stores the free path that list_ returns, passing
// -1 as the row.
void MainWindow::ApplyProfileSettings() {
    const int code = currentProfileCode();
    joblist::ApplyProfile(fields_, code);
    fields_.Video_OutPutFileName = list_.freeOutputPath(
        joblist::OutputNaming::outputPath(fields_.Video_AddFileName, ui_.folderEdit->text(),
                                          joblist::ProfileExtension(code)),
        -1);
}

// A text that ApplyPresetText cannot use leaves that setting as it was and is logged.
void MainWindow::ConfirmPresetChoices() {
    for (const Box box : {Box::FrameSizeBox, Box::FrameRateBox, Box::VideoBitrateBox,
                          Box::SampleRateBox, Box::AudioBitrateBox, Box::AspectBox}) {
        const QString text = ui_.presetBoxes[box]->currentText();
        if (!joblist::ApplyPresetText(fields_, kindOf(box), text)) {
            appendLog(
                QStringLiteral("Preset \"%1\" holds no value; the setting is kept").arg(text));
        }
    }
}

}  // namespace talwyn::app
