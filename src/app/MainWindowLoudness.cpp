// The main window's loudness choice: how the selected rows set their loudness (not at all, to a
// target, or by ReplayGain tags) and whether an album shares one gain. New rows take what the
// panel shows, as they take its format; option.ini keeps it from one run to the next.

#include "app/MainWindow.h"
#include "preview/PreviewScreen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTableView>

namespace talwyn::app {
namespace {

const QString kLoudnessSection = QStringLiteral("Loudness");
const QString kPresetKey = QStringLiteral("Preset");
const QString kAlbumKey = QStringLiteral("AlbumGain");

}  // namespace

void MainWindow::wireLoudness() {
    joblist::LoudnessChoice stored;
    if (const auto text = ini_.value(kLoudnessSection, kPresetKey)) {
        if (const std::optional<int> preset = joblist::LoudnessPresetOf(*text)) {
            stored.preset = *preset;
        } else {
            appendLog(QStringLiteral("option.ini: [Loudness] Preset=%1 is no choice of the list; "
                                     "the level is not changed")
                          .arg(*text));
        }
    }
    if (const auto album = ini_.value(kLoudnessSection, kAlbumKey)) {
        stored.album = album->trimmed() == QLatin1String("1");
    }
    ui_.showLoudness(stored);
    // "activated" and "clicked" come from the user only: showing a row's choice applies nothing.
    connect(ui_.loudnessBox, &QComboBox::activated, this, &MainWindow::loudnessChosen);
    connect(ui_.albumGainBox, &QCheckBox::clicked, this, &MainWindow::loudnessChosen);
    // The preview tells what the last batch measured of the file it shows.
    connect(&jobs_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                const int row = selectedRow();
                if (row >= first.row() && row <= last.row()) {
                    showRowLoudness(row);
                }
            });
}

void MainWindow::showRowLoudness(int row) {
    ui_.showLoudness(jobs_.row(row).loudness);
    const QString& found = jobs_.row(row).loudnessFound;
    ui_.screen->setToolTip(found.isEmpty() ? QString() : QStringLiteral("响度: ") + found);
}

void MainWindow::loudnessChosen() {
    const joblist::LoudnessChoice chosen = ui_.loudnessChoice();
    ini_.write(kLoudnessSection, kPresetKey, joblist::StoredLoudness(chosen));
    ini_.write(kLoudnessSection, kAlbumKey,
               chosen.album ? QStringLiteral("1") : QStringLiteral("0"));
    for (const int row : selectedRows()) {
        jobs_.setLoudness(row, chosen);
    }
    ui_.lvFiles->setFocus();
}

}  // namespace talwyn::app
