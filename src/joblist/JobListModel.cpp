/*
 * A flat table model over rows_, where appendRow gives each row an id that stays fixed through
 * moves and removals. The input, output and progress cells are held on the row. The sequence and
 * the two choice columns are encoded when read. The columns from VideoCodec on come from
 * settings_, given the row's catalogue and presets. Each setter changes one row and emits
 * dataChanged only for the cells, and sometimes only the role, that change.
 */
#include "joblist/JobListModel.h"

namespace talwyn::joblist {

int JobListModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has rows; any valid parent gets none.
    return parent.isValid() ? 0 : int(rows_.size());
}

int JobListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kJobColumnCount;
}

QVariant JobListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kJobColumnCount) {
        return {};
    }
    const JobRow& row = rows_[index.row()];
    // Why the batch failed the row or left it incomplete is longer than its cells: each cell the
    // batch filled tells it under what the cell shows.
    if (role == Qt::ToolTipRole && !(row.note.isEmpty() && row.loudnessFound.isEmpty()) &&
        index.column() >= Progress && index.column() <= OutputSize) {
        QStringList lines;
        const QString shown = text(index.row(), JobColumn(index.column()));
        // The Progress cell's own text is left out of its tip. Other cells list their text, then
        // the note, then the finding, one per line.
        if (index.column() != Progress && !shown.isEmpty()) {
            lines << shown;
        }
        for (const QString& line : {row.note, row.loudnessFound}) {
            if (!line.isEmpty()) {
                lines << line;
            }
        }
        return lines.join(QLatin1Char('\n'));
    }
    // The cell shows only the name; its tip says where the file goes.
    if (role == Qt::ToolTipRole && index.column() == OutputFile && !outputFolder_.isEmpty() &&
        !row.output.isEmpty()) {
        return outputFolder_ + QLatin1Char('/') + row.output;
    }
    if (role == kTrackLabelRole) {
        // The label is given only on the InputFile cell; the other cells get an empty string.
        return index.column() == InputFile ? row.part : QString();
    }
    // A track shows the image it is read from and which track of it it is.
    if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && index.column() == InputFile &&
        !row.part.isEmpty()) {
        return row.input + QLatin1Char(' ') + row.part;
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return text(index.row(), JobColumn(index.column()));
    }
    return {};
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kJobColumnCount) {
        return QString::fromUtf8(kJobColumns[section].caption);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags JobListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // No cell is editable: every change goes through the setters.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void JobListModel::setSettingSource(SettingSource source) {
    settings_ = std::move(source);
    if (!rows_.empty()) {
        // The source decides every setting cell, so a new source repaints all of them in every
        // row.
        emit dataChanged(index(0, VideoCodec), index(rowCount() - 1, kJobColumnCount - 1));
    }
}

void JobListModel::setOutputFolder(const QString& folder) {
    if (outputFolder_ == folder) {
        return;
    }
    outputFolder_ = folder;
    if (!rows_.empty()) {
        // Only the tooltip of the output cells changes; what those cells display stays the same.
        emit dataChanged(index(0, OutputFile), index(rowCount() - 1, OutputFile),
                         {Qt::ToolTipRole});
    }
}

namespace {

// The column's text as the record holds it, or null for the columns derived when read. Row is
// JobRow or const JobRow.
template <typename Row>
auto heldText(Row& row, JobColumn column) -> decltype(&row.input) {
    // Returns a pointer into the row. The template lets text read a const row and setText write
    // through a non-const one.
    switch (column) {
        case InputFile:
            return &row.input;
        case Duration:
            return &row.duration;
        case InputSize:
            return &row.inputSize;
        case OutputFile:
            return &row.output;
        case Progress:
            return &row.progress.percent;
        case Speed:
            return &row.progress.speed;
        case CurrentTime:
            return &row.progress.time;
        case OutputSize:
            return &row.progress.size;
        default:
            return nullptr;
    }
}

}  // namespace

QString JobListModel::text(int position, JobColumn column) const {
    const JobRow& row = rows_.at(position);
    if (const QString* held = heldText(row, column)) {
        return *held;
    }
    switch (column) {
        case Sequence:
            // A sequence of 0 or less shows an empty cell.
            return row.sequence > 0 ? QString::number(row.sequence) : QString();
        case CatalogueSlotColumn:
            return QString::number(EncodeCatalogueSlot(row.catalogue));
        case PresetPositionsColumn:
            return EncodePresetPositions(row.presets);
        default:
            break;
    }
    if (!settings_ || column < VideoCodec || column >= kJobColumnCount) {
        return {};
    }
    // Setting columns are indexed from VideoCodec, so that column reads entry 0. Each call asks
    // the source again.
    return settings_(row.catalogue, row.presets)[column - VideoCodec];
}

std::array<QString, kJobColumnCount> JobListModel::texts(int position) const {
    std::array<QString, kJobColumnCount> all;
    for (int column = 0; column < VideoCodec; ++column) {
        all[column] = text(position, JobColumn(column));
    }
    // A single call to the source fills every setting column, instead of one call per column as
    // text would make.
    if (settings_) {
        const JobRow& row = rows_.at(position);
        const SettingColumns settings = settings_(row.catalogue, row.presets);
        std::copy(settings.begin(), settings.end(), all.begin() + VideoCodec);
    }
    return all;
}

void JobListModel::changed(int position, JobColumn first, JobColumn last) {
    emit dataChanged(index(position, first), index(position, last));
}

void JobListModel::setNote(int position, const QString& note) {
    rows_.at(position).note = note;
    // The note appears only in tooltips, so only that role is signalled for the batch's cells.
    emit dataChanged(index(position, Progress), index(position, OutputSize), {Qt::ToolTipRole});
}

void JobListModel::setLoudnessFound(int position, const QString& found) {
    rows_.at(position).loudnessFound = found;
    emit dataChanged(index(position, Progress), index(position, OutputSize), {Qt::ToolTipRole});
}

void JobListModel::setLoudness(int position, const LoudnessChoice& loudness) {
    JobRow& row = rows_.at(position);
    if (row.loudness == loudness) {
        return;
    }
    row.loudness = loudness;
    // What a batch reported was about the file of the old choice.
    clearProgress(position);
    setLoudnessFound(position, {});
}

void JobListModel::setPart(int position, const QString& part, const QString& sheetEncoding) {
    JobRow& row = rows_.at(position);
    // The encoding is stored without a signal; only a changed part repaints the input cell.
    row.sheetEncoding = sheetEncoding;
    if (row.part != part) {
        row.part = part;
        changed(position, InputFile, InputFile);
    }
}

void JobListModel::setOutputName(int position, const QString& wanted, const QString& shown) {
    // The wanted name is stored silently; the shown name signals only if it differs.
    rows_.at(position).wantedOutput = wanted;
    setText(position, OutputFile, shown);
}

void JobListModel::setText(int position, JobColumn column, const QString& value) {
    QString* cell = heldText(rows_.at(position), column);
    // Derived columns have no held text and are ignored; an unchanged value emits nothing.
    if (!cell || *cell == value) {
        return;
    }
    *cell = value;
    changed(position, column, column);
}

void JobListModel::setChoice(int position, CatalogueIndexes catalogue,
                             const PresetIndexes& presets) {
    JobRow& row = rows_.at(position);
    if (row.catalogue == catalogue && row.presets == presets) {
        return;
    }
    row.catalogue = catalogue;
    row.presets = presets;
    // Repaints from the catalogue slot column through the last column.
    changed(position, CatalogueSlotColumn, JobColumn(kJobColumnCount - 1));
}

void JobListModel::clearProgress(int position) {
    JobProgress& progress = rows_.at(position).progress;
    // Already empty progress emits no signal.
    if (progress.percent.isEmpty() && progress.speed.isEmpty() && progress.time.isEmpty() &&
        progress.size.isEmpty()) {
        return;
    }
    progress = {};
    changed(position, Progress, OutputSize);
}

int JobListModel::appendRow(const JobRow& row) {
    const int position = rowCount();
    beginInsertRows({}, position, position);
    rows_.push_back(row);
    // Any id in the given row is replaced from the counter, which clear does not reset.
    rows_.back().id = nextId_++;
    endInsertRows();
    return position;
}

int JobListModel::positionOf(quint64 id) const {
    // A linear search; -1 when no row has this id.
    for (int i = 0; i < rowCount(); ++i) {
        if (rows_[i].id == id) {
            return i;
        }
    }
    return -1;
}

int JobListModel::removeJob(int position) {
    // A copy is taken before the erase so that its sequence and slot can still be read.
    const JobRow removed = rows_.at(position);
    beginRemoveRows({}, position, position);
    rows_.erase(rows_.begin() + position);
    endRemoveRows();

    // Higher sequence numbers close the gap: removing 2 from 1, 2, 3 turns 3 into 2. The removed
    // slot is returned to the caller.
    if (removed.sequence > 0) {
        for (int i = 0; i < rowCount(); ++i) {
            if (rows_[i].sequence > removed.sequence) {
                --rows_[i].sequence;
                changed(i, Sequence, Sequence);
            }
        }
    }
    return removed.slot;
}

bool JobListModel::moveRow(int from, int to) {
    const int count = rowCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) {
        return false;
    }
    // Qt's move notation names the position before which the row lands.
    const int destination = to > from ? to + 1 : to;
    beginMoveRows({}, from, from, {}, destination);
    JobRow moving = std::move(rows_[from]);
    rows_.erase(rows_.begin() + from);
    rows_.insert(rows_.begin() + to, std::move(moving));
    endMoveRows();
    return true;
}

void JobListModel::clear() {
    // A full reset, with no per-row signals; the id counter keeps counting.
    beginResetModel();
    rows_.clear();
    endResetModel();
}

}  // namespace talwyn::joblist
