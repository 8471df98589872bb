#pragma once

#include "joblist/JobColumns.h"
#include "joblist/LoudnessChoice.h"
#include "joblist/TextFormats.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <functional>
#include <vector>

// The job list: one record per job. The 25 text columns the list shows are read from the record:
// the input's facts and the batch's progress as they were reported, and the job's settings derived
// from its choice when they are read, so no copy of a setting can disagree with the choice.

namespace talwyn::joblist {

// What the last batch reported of a job; cleared when the job's settings change.
struct JobProgress {
    QString percent;  // "转换进度": "42%", "100%", "失败" …
    QString speed;
    QString time;  // "当前时间"
    QString size;  // "转换大小"
};

struct JobRow {
    quint64 id = 0;     // given by the model; tells the job apart whatever its position
    QString input;      // the input file's full path
    QString duration;   // as shown when the file was added
    QString inputSize;  // as shown when the file was added
    QString output;     // the output file's name in the output folder
    // The name the row asks for: the input's stem, or the name the user typed, with the format's
    // extension. "output" is this name or the "_n" variant a batch took instead; every later
    // variant is made from this one, so that suffixes never stack. Empty: output itself.
    QString wantedOutput;
    int sequence = 0;  // "视频序号": the add order, closed up on removal; 0 shows nothing
    CatalogueIndexes catalogue;  // the choice: profile …
    PresetIndexes presets;       // … and a position in each of its six preset lists
    LoudnessChoice loudness;     // … and how its loudness is set
    int slot = -1;               // the input slot given when the file was added; moves with the row
    JobProgress progress;
    QString note;  // why the last batch failed it or left it incomplete: its progress cells' tip
    // What the last batch measured of its loudness and the gain it set; shown in the same tip.
    QString loudnessFound;
    // A track of an album: "[03] 尾声", shown after the image's name; empty for a whole file. The
    // track's samples and tags are in its slot's input record.
    QString part;
    // Where the track comes from: its sheet (the image itself when the sheet is inside it), the
    // text encoding the sheet was read in, and the track's number there.
    QString sheet;
    QString sheetEncoding;
    int track = -1;

    const QString& asked() const { return wantedOutput.isEmpty() ? output : wantedOutput; }
};

// The role of the input cell that gives a track's label alone ("[03] 尾声"), empty for a file.
inline constexpr int kTrackLabelRole = Qt::UserRole + 1;

// The 14 setting columns, "视频编码" (VideoCodec) to "NormType", of one choice.
inline constexpr int kSettingColumnCount = kJobColumnCount - VideoCodec;
using SettingColumns = std::array<QString, kSettingColumnCount>;
using SettingSource = std::function<SettingColumns(CatalogueIndexes, PresetIndexes)>;

class JobListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Where the setting columns come from; without one they are empty.
    void setSettingSource(SettingSource source);

    const JobRow& row(int position) const { return rows_.at(position); }
    QString text(int position, JobColumn column) const;
    // All 25 columns of a row, as the list shows them.
    std::array<QString, kJobColumnCount> texts(int position) const;
    // Sets a column the record holds as text: the input's facts, the output name and the
    // progress columns. The settings are changed by choice only.
    void setText(int position, JobColumn column, const QString& value);
    void setChoice(int position, CatalogueIndexes catalogue, const PresetIndexes& presets);
    // How the row sets its loudness; what a batch reported goes when it changes.
    void setLoudness(int position, const LoudnessChoice& loudness);
    // Forgets what the last batch reported of the row.
    void clearProgress(int position);
    void setNote(int position, const QString& note);
    void setLoudnessFound(int position, const QString& found);
    // A track read again from its sheet: its label and the sheet's encoding.
    void setPart(int position, const QString& part, const QString& sheetEncoding);
    // The name the row asks for (JobRow::wantedOutput) and the name shown, which may be a
    // variant of it.
    void setOutputName(int position, const QString& wanted, const QString& shown);
    // The folder the outputs are written to; the output names' tips give their full paths.
    void setOutputFolder(const QString& folder);

    // Appends a complete row and returns its position.
    int appendRow(const JobRow& row);
    // The position of the row with this id, or -1.
    int positionOf(quint64 id) const;

    // Removes the row and renumbers the rest: every row whose sequence number is above the
    // removed one's moves down by one. Returns the removed row's slot.
    int removeJob(int position);

    // Exchanges the row with its neighbour; the rows take their slots with them.
    bool moveRow(int from, int to);

    void clear();
    bool isEmpty() const { return rows_.empty(); }

  private:
    void changed(int position, JobColumn first, JobColumn last);

    std::vector<JobRow> rows_;
    SettingSource settings_;
    QString outputFolder_;
    quint64 nextId_ = 1;
};

}  // namespace talwyn::joblist
