/*
 * Checks how BuildConversionTasks turns a JobListModel's rows into tasks on a media::Converter.
 * Each row carries an input, an output name, the catalogue and preset positions of a JobRecord's
 * choice, and an index into JobSlots whose input options its task takes. The result lists the ids
 * of the rows that became tasks, in task order, the rows that failed with a message, and how many
 * outputs were renamed.
 */
#include "conversion/JobRecord.h"
#include "conversion/TaskBuilder.h"
#include "media/Converter.h"
#include "support/MediaFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace talwyn;
using namespace talwyn::joblist;

namespace {

// Copies only the record's choice, not its fields or extension, so every setting a task gets must
// be rebuilt from the catalogue and preset positions. The slot stays at its default for callers to
// set.
JobRow rowWith(const QString& input, const char* output, const conversion::JobRecord& record) {
    JobRow row;
    row.input = input;
    row.output = QString::fromUtf8(output);
    row.catalogue = record.choice.catalogue;
    row.presets = record.choice.presets;
    return row;
}

}  // namespace

// A row's task comes from its choice alone (a row holds no other copy of its settings that could
// go stale); a choice that names no entry fails the row.
TEST(TaskBuilder, TheRowChoiceAloneDecidesTheTask) {
    const auto& media = test::MediaFiles::get();
    QTemporaryDir out;
    JobListModel jobs;
    JobSlots jobSlots;
    const int slot = jobSlots.allocate({});

    const conversion::JobRecord wav =
        conversion::MakeJobRecord(*conversion::DefaultChoiceForCode(3000));
    JobRow row = rowWith(media.tone, "a.wav", wav);
    row.slot = slot;
    jobs.appendRow(row);
    JobRow unreadable = row;
    unreadable.presets.frameSize = -1;  // a list without a selection
    // The copy shares the first row's slot, so only its unreadable frame-size position can make it
    // fail, and the failure names it by its id.
    jobs.appendRow(unreadable);

    media::Converter converter;
    const conversion::BuildResult built =
        conversion::BuildConversionTasks(jobs, jobSlots, converter, out.path(), false);
    ASSERT_EQ(built.taskRows.size(), 1u);
    const auto task = converter.TaskOutput(0);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->AudioCodec, "");  // the WAV container's own PCM
    EXPECT_EQ(task->FrameSize, "");
    EXPECT_EQ(task->FileExt, ".wav");
    EXPECT_EQ(task->AudioSampleRate, 48000);
    ASSERT_EQ(built.failures.size(), 1u);
    EXPECT_EQ(built.failures[0].row, jobs.row(1).id);
}

TEST(TaskBuilder, EachRowItsOwnSlotAndAUniqueOutput) {
    const auto& media = test::MediaFiles::get();
    QTemporaryDir out;
    JobListModel jobs;
    JobSlots jobSlots;
    media::TInputOptions firstSecond;
    // slotB's input options carry a range, unlike slotA's default ones, so the test can tell which
    // slot a task read.
    firstSecond.Range = {0, 44100, 44100};
    const int slotA = jobSlots.allocate({});
    const int slotB = jobSlots.allocate(firstSecond);
    const conversion::JobRecord mp3 =
        conversion::MakeJobRecord(*conversion::DefaultChoiceForCode(2900));
    const auto add = [&](const QString& input, const char* output, int slot) {
        JobRow row = rowWith(input, output, mp3);
        row.slot = slot;
        jobs.appendRow(row);
    };
    add(media.tone, "same.mp3", slotA);
    add(media.tone, "same.mp3", slotB);
    const QString missing = out.filePath("missing.wav");
    // Slot -1 and an input that does not exist: this row must fail with a message while the two
    // others still become tasks.
    add(missing, "lost.mp3", -1);
    // After the move, row 0 is the slotB row. It becomes task 0 with slotB's range and keeps
    // same.mp3, and the row now second is renamed same_1.mp3, giving renamed 1.
    jobs.moveRow(0, 1);  // rows take their slots with them

    media::Converter converter;
    const conversion::BuildResult built =
        conversion::BuildConversionTasks(jobs, jobSlots, converter, out.path(), false);
    ASSERT_EQ(built.taskRows.size(), 2u);
    EXPECT_EQ(built.taskRows[0], jobs.row(0).id);
    EXPECT_EQ(jobs.text(0, OutputFile), QStringLiteral("same.mp3"));
    EXPECT_EQ(jobs.text(1, OutputFile), QStringLiteral("same_1.mp3"));
    EXPECT_EQ(built.renamed, 1);
    ASSERT_EQ(built.failures.size(), 1u);
    EXPECT_EQ(built.failures[0].row, jobs.row(2).id);
    EXPECT_FALSE(built.failures[0].message.isEmpty());
    EXPECT_EQ(converter.TaskCount(), 2);
    EXPECT_EQ(converter.TaskInput(0)->Range, firstSecond.Range);  // the moved row's own slot
    EXPECT_TRUE(converter.TaskInput(1)->Range.whole());
    EXPECT_EQ(converter.TaskOutput(1)->FileName, out.filePath("same_1.mp3").toStdString());
}

// A row refused for its output folder says whether the folder is missing or is something else.
TEST(TaskBuilder, AnOutputFolderThatCannotTakeFilesIsSaidSo) {
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        const char* folder;
        const char* says;
    } cases[] = {{"missing", " 不存在"}, {"plain", " 不是文件夹"}};
    for (const auto& c : cases) {
        const std::string output =
            dir.filePath(QString::fromUtf8(c.folder)).toStdString() + "/a.wav";
        // The output lies inside a folder that is either absent or the plain file made above, and
        // the refusal must contain the matching phrase.
        const std::string refusal = conversion::OutputRefusal({}, output, {});
        EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
    }
}
