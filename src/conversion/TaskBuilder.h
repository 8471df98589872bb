#pragma once

#include "joblist/JobListModel.h"
#include "joblist/JobSlots.h"
#include "media/TaskOptions.h"
#include "media/input/Probe.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talwyn::media {
class Converter;
}

// The one task builder of the window and the command-line tool: what each file asks for becomes
// a converter task, in order. It touches no widget and no row, so the window runs it on a
// thread of its own while its events go on; what it decided comes back as a result.

namespace talwyn::conversion {

// One file to convert. Names are bytes, as the file system has them.
struct TaskRequest {
    quint64 id = 0;      // the row (window) or the file's place in the run (command line)
    std::string input;   // the input's path
    std::string output;  // the output path wanted
    // The path the output is a variant of ("x.wav" for "x_1.wav"), in the same folder: when
    // the output is taken, the next free variant is made from this one, not from the output.
    // Empty: the output itself.
    std::string variantOf;
    media::TInputOptions in;
    // The settings; none when the row's choice cannot be read.
    std::optional<media::TOutputOptions> out;
};

struct BuiltTasks {
    std::vector<quint64> taskIds;  // task index -> request id
    struct Failure {
        quint64 id;
        std::string message;
        bool opened;  // the input was opened: the settings, not the file, were refused
    };
    std::vector<Failure> failures;  // requests that did not become tasks
    struct Renamed {
        quint64 id;
        std::string output;
    };
    std::vector<Renamed> renamed;  // outputs made unique
};

// What a caller decides about a file once it has been opened, before it gets its output.
struct Verdict {
    enum class Kind { Build, Refuse, Leave } kind = Kind::Build;
    std::string reason;  // for Refuse
};

struct BuildHooks {
    // After the input was opened; Leave drops it without a failure (the caller has said why).
    std::function<Verdict(const TaskRequest&, int task, const media::TFileStreamInfo&)> opened;
    // Each failure as it happens, in order.
    std::function<void(const TaskRequest&, const BuiltTasks::Failure&)> refused;
    // A request that became a task.
    std::function<void(const TaskRequest&, int task)> added;
    // Checked before each file: true ends the building (the rest is not built).
    std::function<bool()> cancelled;
};

// Replaces the converter's tasks by those of the requests. Output names are made unique against
// each other and against every input first: the later file gets the first "_1", "_2", … that
// is also free on disk, since only the name asked for may replace a file. The name itself is
// taken when the task starts. A request that cannot become a task is reported and the others
// are still built.
BuiltTasks BuildTasks(const std::vector<TaskRequest>& requests, media::Converter& converter,
                      const BuildHooks& hooks = {});

// Why the settings cannot write this file to the output, as the converter would refuse its task
// (the folder is missing, or the output plan does not work for what the file holds); empty when
// they can; a part of the input (an album's track) is refused where only the whole can be
// written. What adding a file checks, without making a task.
std::string OutputRefusal(const media::TFileStreamInfo& input, const std::string& output,
                          media::TOutputOptions options, const media::TInputRange& part = {});

// The window's side, on the GUI thread. What the rows ask for: their inputs, the outputs their
// "输出文件" names in the folder, each with the settings record of the row's own choice (its slot
// gives the input record only). With overwrite, a task may replace an existing file of its name
// that is no input.
std::vector<TaskRequest> RequestsOfRows(const joblist::JobListModel& jobs,
                                        const joblist::JobSlots& jobSlots,
                                        const QString& outputFolder, bool overwrite);
// The outputs made unique become the rows' "输出文件"; how many.
int ApplyRenames(joblist::JobListModel& jobs, const BuiltTasks& built);

struct BuildResult {
    std::vector<quint64> taskRows;  // task index -> row id
    struct Failure {
        quint64 row;
        QString message;
    };
    std::vector<Failure> failures;  // rows that could not become tasks
    int renamed = 0;                // rows whose output name was made unique
};

// The three in one go: what start builds, for callers that may wait.
BuildResult BuildConversionTasks(joblist::JobListModel& jobs, const joblist::JobSlots& jobSlots,
                                 media::Converter& converter, const QString& outputFolder,
                                 bool overwrite);
// The result in the rows' terms.
BuildResult RowResult(const BuiltTasks& built);

}  // namespace talwyn::conversion
