/*
 * Drives media::Converter end to end on real media files and checks what each run leaves behind.
 * Each test builds a converter and attaches a ConverterRun that records progress reports, per-task
 * ends and final callbacks. It adds tasks through addMp3Tasks, then calls Start with the number of
 * tasks that may run at once. Calling Pause before Start holds every task at its beginning, so a
 * test can inspect the folder and the reports mid-run before calling Resume or Stop. Outputs go
 * into QTemporaryDir folders and are compared by name through filesIn.
 */
#include "conversion/JobRecipe.h"
#include "conversion/JobRecord.h"
#include "media/Converter.h"
#include "support/ConverterRun.h"
#include "support/FileBytes.h"
#include "support/MediaFiles.h"
#include "support/MediaMaker.h"

#include <gtest/gtest.h>

#include <set>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <thread>

using namespace talwyn;
using test::ConverterRun;
using test::MediaFiles;

namespace {

// Code handed to conversion::DefaultChoiceForCode to pick the preset these tests use for their
// .mp3 outputs.
constexpr int kMp3 = 2900;

// Turns the default choice for kMp3 into task options by way of a job record. The result of
// DefaultChoiceForCode is dereferenced directly, so this relies on that code having a default
// choice.
media::TOutputOptions mp3Record() {
    return conversion::TaskOptions(
        conversion::MakeJobRecord(*conversion::DefaultChoiceForCode(kMp3)));
}

// Adds one task per input, each writing "<n>.mp3" into the folder.
void addMp3Tasks(media::Converter& converter, const QStringList& inputs, const QString& folder) {
    // A failed ASSERT here returns only from this helper, so the calling test goes on with fewer
    // tasks; its later checks on ends and files are what then fail.
    for (const QString& input : inputs) {
        // The task id becomes the file name, so ids 0, 1 and 2 from a fresh converter give 0.mp3,
        // 1.mp3 and 2.mp3, which the tests compare against.
        const int task = converter.AddTask(input.toStdString());
        ASSERT_GE(task, 0) << converter.LastErrMsg();
        ASSERT_TRUE(converter.SetOutputFile(
            task, (folder + QStringLiteral("/%1.mp3").arg(task)).toStdString(), mp3Record()))
            << converter.LastErrMsg();
    }
}

// Hidden files are listed so the dot-prefixed working files show up, and sorting by name makes the
// list comparable with a fixed QStringList.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

TEST(Converter, RunsAtMostTheChosenNumberAtOnce) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir out;
    media::Converter converter;
    ConverterRun run(converter);
    addMp3Tasks(converter, {media.longTone, media.longTone, media.longTone, media.longTone},
                out.path());
    // Held at their start, the first two tasks are under way together and the others wait.
    converter.Pause();
    // Start(2) allows two tasks at once; with all four held at their start, exactly two can be
    // seen begun.
    ASSERT_TRUE(converter.Start(2));
    ASSERT_TRUE(run.waitForProgress(0));
    ASSERT_TRUE(run.waitForProgress(1));
    // The wait gives a third task time to start if it could. An empty progress list for task 2
    // afterwards shows it is still queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(run.progress(2).empty());
    converter.Resume();
    ASSERT_TRUE(run.waitForEnd());
    // Two is expected both as the limit given to Start and as ConverterRun's maxActive, and the
    // final callback comes once for the whole batch of four.
    EXPECT_EQ(run.maxActive(), 2);
    EXPECT_EQ(run.finals(), 1);
    const auto ends = run.ends();
    ASSERT_EQ(ends.size(), 4u);
    for (const auto& [task, end] : ends) {
        EXPECT_TRUE(end.Finished) << task << end.ExceptionMsg;
    }
    EXPECT_EQ(filesIn(out.path()), QStringList({"0.mp3", "1.mp3", "2.mp3", "3.mp3"}));
    // Progress tells the truth: the last report of a task is its whole length and its file size.
    const auto last = run.progress(0).back();
    // Durations are in microseconds, so dividing by 1e6 gives seconds of the 30-second long tone.
    // The written duration is allowed a wider margin than the source's total.
    EXPECT_NEAR(last.CurrentDuration / 1e6, 30.0, 0.2);
    EXPECT_NEAR(double(last.TotalDuration) / 1e6, 30.0, 0.1);
    EXPECT_EQ(last.CurrentSize, QFileInfo(out.filePath("0.mp3")).size());
    // The tone has no picture, so the reported frame rate is 0.
    EXPECT_EQ(last.FPS, 0);
}

TEST(Converter, PauseHaltsAndResumeContinues) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir out;
    media::Converter converter;
    ConverterRun run(converter);
    addMp3Tasks(converter, {media.longTone}, out.path());
    converter.Pause();
    ASSERT_TRUE(converter.Start(1));
    ASSERT_TRUE(run.waitForProgress(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // While held, exactly one report has arrived, at duration 0, and the half-second wait shows
    // that no further report follows.
    EXPECT_EQ(run.progress(0).size(), 1u);
    EXPECT_EQ(run.progress(0).back().CurrentDuration, 0);
    EXPECT_EQ(run.finals(), 0);
    // Keeping only names that start with a digit leaves out the hidden working files, so this
    // counts finished outputs, none of which may exist while paused.
    EXPECT_EQ(filesIn(out.path()).filter(".mp3").filter(QRegularExpression("^[0-9]")).size(), 0);
    converter.Resume();
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_TRUE(run.ends().at(0).Finished);
    EXPECT_NEAR(run.progress(0).back().CurrentDuration / 1e6, 30.0, 0.2);
}

TEST(Converter, StopLeavesNothingAndANewStartWorks) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir out;
    media::Converter converter;
    ConverterRun run(converter);
    addMp3Tasks(converter, {media.longTone, media.longTone, media.longTone}, out.path());
    converter.Pause();  // holds the first task after it has begun its file
    ASSERT_TRUE(converter.Start(1));
    ASSERT_TRUE(run.waitForProgress(0));
    // The hidden file being written and the claim on its name.
    EXPECT_EQ(filesIn(out.path()).filter(QRegularExpression("^\\.talwyn-")).size(), 2);
    // Two files in total means that no output exists yet under its final name.
    EXPECT_EQ(filesIn(out.path()).size(), 2);
    // Stopping removes both the working file and the name claim, and Working is already false when
    // Stop returns.
    converter.Stop(true);
    EXPECT_FALSE(converter.Working());
    EXPECT_TRUE(filesIn(out.path()).isEmpty()) << filesIn(out.path()).join(' ').toStdString();
    const auto ends = run.ends();
    ASSERT_EQ(ends.size(), 1u);  // the waiting tasks never started
    EXPECT_FALSE(ends.at(0).Finished);
    EXPECT_FALSE(ends.at(0).Exception);
    // Even a stopped batch gets its one final callback.
    EXPECT_EQ(run.finals(), 1);

    // ClearTasks lets the same converter take a fresh batch. The new task gets id 0 again, so its
    // output is 0.mp3 in the same folder, which is now empty.
    ASSERT_TRUE(converter.ClearTasks());
    ConverterRun again(converter);
    addMp3Tasks(converter, {media.tone}, out.path());
    ASSERT_TRUE(converter.Start(1));
    ASSERT_TRUE(again.waitForEnd());
    EXPECT_TRUE(again.ends().at(0).Finished);
    EXPECT_EQ(filesIn(out.path()), QStringList({"0.mp3"}));
}

TEST(Converter, AFailingTaskIsReportedAndTheRestFinish) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir out;
    QTemporaryDir in;
    // A non-ASCII name checks that the failing path comes through whole in the error message.
    const QString doomed = in.filePath(QStringLiteral("被删除.wav"));
    ASSERT_TRUE(QFile::copy(media.tone, doomed));
    media::Converter converter;
    ConverterRun run(converter);
    addMp3Tasks(converter, {media.tone, doomed, media.tone}, out.path());
    ASSERT_TRUE(QFile::remove(doomed));  // gone after it was added
    // AddTask accepted the file while it existed, so its absence only shows when the task runs.
    // With two tasks at once, tasks 0 and 2 must still finish.
    ASSERT_TRUE(converter.Start(2));
    ASSERT_TRUE(run.waitForEnd());
    const auto ends = run.ends();
    EXPECT_TRUE(ends.at(0).Finished);
    EXPECT_TRUE(ends.at(1).Exception);
    EXPECT_FALSE(ends.at(1).Finished);
    EXPECT_NE(ends.at(1).ExceptionMsg.find("被删除.wav"), std::string::npos)
        << ends.at(1).ExceptionMsg;
    EXPECT_TRUE(ends.at(2).Finished);
    EXPECT_EQ(run.finals(), 1);
    EXPECT_EQ(filesIn(out.path()), QStringList({"0.mp3", "2.mp3"}));
}

// Each task's end says why, in a kind that code can tell apart.
TEST(Converter, EachEndSaysWhy) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir in;
    QTemporaryDir out;
    // Writes bytes under the input folder and returns the full path, so a file can be made and
    // later remade with other contents.
    const auto make = [&](const char* name, const QByteArray& bytes) {
        EXPECT_TRUE(test::writeBytes(in.filePath(name), bytes));
        return in.filePath(name);
    };
    const auto bytesOf = &test::readBytes;
    test::MediaSpec ten;
    ten.seconds = 10;
    ten.width = 176;
    ten.height = 144;
    const QString mkv = in.filePath("ten.mkv");
    // Makes a 10-second 176 by 144 clip; below, half of its bytes are kept to give a file that
    // breaks off partway.
    ASSERT_EQ(test::makeMedia(mkv.toStdString(), ten), "");
    const QByteArray tone = bytesOf(media.tone);
    const QStringList inputs = {media.tone, make("gone.wav", tone), make("hollow.wav", tone),
                                make("half.mkv", bytesOf(mkv).left(bytesOf(mkv).size() / 2))};
    media::Converter converter;
    ConverterRun run(converter);
    addMp3Tasks(converter, inputs, out.path());
    // After they were added: one input vanishes, one keeps only its header.
    QFile::remove(inputs[1]);
    // Rewrites hollow.wav to end eight bytes past the start of its "data" marker, keeping the
    // header and nothing after it.
    make("hollow.wav", tone.left(tone.indexOf("data") + 8));
    ASSERT_TRUE(converter.Start(2));
    ASSERT_TRUE(run.waitForEnd());
    const auto ends = run.ends();
    // For each task: whether it finished, whether it raised an exception, whether its output is
    // short, and the kind of error. A truncated input counts as finished yet incomplete, while a
    // vanished or hollow input fails outright.
    const struct {
        bool finished, exception, incomplete;
        media::ErrorKind kind;
    } expected[] = {
        {true, false, false, media::ErrorKind::None},
        {false, true, false, media::ErrorKind::InputUnreadable},
        {false, true, false, media::ErrorKind::InputDamaged},
        {true, false, true, media::ErrorKind::InputIncomplete},
    };
    for (int task = 0; task < 4; ++task) {
        SCOPED_TRACE(inputs[task].toStdString() + ": " + ends.at(task).ExceptionMsg);
        EXPECT_EQ(ends.at(task).Finished, expected[task].finished);
        EXPECT_EQ(ends.at(task).Exception, expected[task].exception);
        EXPECT_EQ(ends.at(task).Incomplete, expected[task].incomplete);
        EXPECT_EQ(ends.at(task).Kind, expected[task].kind);
    }
    // Half the bytes of the clip must yield less than three quarters of its length, which is under
    // 7.5 of its 10 seconds.
    EXPECT_LT(ends.at(3).ConvertedDuration, ends.at(3).TotalDuration * 3 / 4);
    // Nothing of the failed ones is left; the incomplete one keeps what could be read, under a
    // name that says so.
    EXPECT_EQ(filesIn(out.path()), QStringList({"0.mp3", "3 (不完整).mp3"}));

    // The folder gone before the start: nothing can be written there.
    media::Converter late;
    ConverterRun lateRun(late);
    QTemporaryDir doomed;
    // The folder still exists when the output is set, since SetOutputFile refuses a missing
    // folder, and it is removed only afterwards. Start still succeeds, and the failure shows in
    // the task's end.
    addMp3Tasks(late, {media.tone}, doomed.path());
    ASSERT_TRUE(doomed.remove());
    ASSERT_TRUE(late.Start(1));
    ASSERT_TRUE(lateRun.waitForEnd());
    EXPECT_EQ(lateRun.ends().at(0).Kind, media::ErrorKind::OutputUnwritable);
}

TEST(Converter, NoOutputEverReplacesAnInputOrAnotherOutput) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("song.wav"));
    ASSERT_TRUE(QFile::copy(media.tone, input));
    // Keeps the input's bytes so the end of the test can show that no run touched it.
    const QByteArray original = [&] {
        QFile file(input);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    {
        // An output naming its own input gets a name of its own, even when replacing is chosen.
        media::Converter own;
        ConverterRun ownRun(own);
        ASSERT_EQ(own.AddTask(input.toStdString()), 0);
        media::TOutputOptions wav = conversion::TaskOptions(
            conversion::MakeJobRecord(*conversion::DefaultChoiceForCode(3000)));
        wav.Overwrite = true;
        ASSERT_TRUE(own.SetOutputFile(0, input.toStdString(), wav));
        ASSERT_TRUE(own.Start(1));
        ASSERT_TRUE(ownRun.waitForEnd());
        // The suffix _1 goes before the extension, so song.wav becomes song_1.wav.
        EXPECT_EQ(ownRun.ends().at(0).OutputFile, dir.filePath("song_1.wav").toStdString());
    }
    media::Converter converter;
    ConverterRun run(converter);
    const int first = converter.AddTask(input.toStdString());
    ASSERT_GE(first, 0);

    // Two tasks naming the same output, and a user's file of that name: each task takes a name
    // of its own when it starts, and says which.
    const QString shared = dir.filePath(QStringLiteral("same.mp3"));
    QFile users(shared);
    ASSERT_TRUE(users.open(QIODevice::WriteOnly));
    users.write("the user's own");
    users.close();
    ASSERT_TRUE(converter.SetOutputFile(first, shared.toStdString(), mp3Record()));
    const int second = converter.AddTask(media.tone.toStdString());
    ASSERT_TRUE(converter.SetOutputFile(second, shared.toStdString(), mp3Record()));
    ASSERT_TRUE(converter.Start(2));
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_TRUE(run.ends().at(first).Finished);
    EXPECT_TRUE(run.ends().at(second).Finished);
    // A set is compared because which task claims _1 and which claims _2 depends on which starts
    // first under Start(2).
    const std::set<std::string> named = {run.ends().at(first).OutputFile,
                                         run.ends().at(second).OutputFile};
    EXPECT_EQ(named, (std::set<std::string>{dir.filePath("same_1.mp3").toStdString(),
                                            dir.filePath("same_2.mp3").toStdString()}));
    // The user's file keeps its bytes although two outputs asked for its name.
    ASSERT_TRUE(users.open(QIODevice::ReadOnly));
    EXPECT_EQ(users.readAll(), QByteArray("the user's own"));

    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original);
}

TEST(Converter, RefusesSettingsThatCannotWork) {
    const MediaFiles& media = MediaFiles::get();
    QTemporaryDir dir;
    media::Converter converter;
    // AddTask refuses an input that is not there, returning -1 and leaving a message.
    EXPECT_EQ(converter.AddTask(dir.filePath("missing.avi").toStdString()), -1);
    EXPECT_FALSE(converter.LastErrMsg().empty());

    const int task = converter.AddTask(media.tone.toStdString());
    media::TOutputOptions bad = mp3Record();
    bad.AudioCodec = "no-such-encoder";
    // An unknown audio codec is refused at SetOutputFile with the codec named in the message, and
    // a folder that does not exist is refused in the same way.
    EXPECT_FALSE(converter.SetOutputFile(task, dir.filePath("a.mp3").toStdString(), bad));
    EXPECT_NE(converter.LastErrMsg().find("no-such-encoder"), std::string::npos);
    EXPECT_FALSE(
        converter.SetOutputFile(task, dir.filePath("nowhere/a.mp3").toStdString(), mp3Record()));

    // A silent clip cannot become an audio-only file.
    const QString silent = dir.filePath("silent.avi");
    test::MediaSpec spec;
    // With audio turned off the clip holds only pictures, so an audio-only preset has nothing to
    // encode.
    spec.audio = false;
    ASSERT_EQ(test::makeMedia(silent.toStdString(), spec), "");
    const int picture = converter.AddTask(silent.toStdString());
    ASSERT_GE(picture, 0) << converter.LastErrMsg();
    EXPECT_FALSE(
        converter.SetOutputFile(picture, dir.filePath("b.mp3").toStdString(), mp3Record()));
    EXPECT_FALSE(converter.LastErrMsg().empty());

    // LoadAVLib returns true for the two encoder names here and false for an unknown one.
    EXPECT_TRUE(converter.LoadAVLib({"libmp3lame", "aac"}));
    EXPECT_FALSE(converter.LoadAVLib({"no-such-encoder"}));
}
