#include "conversion/TaskBuilder.h"

#include "conversion/AlbumLoudness.h"
#include "conversion/JobRecord.h"
#include "conversion/RecordCache.h"
#include "joblist/OutputNaming.h"
#include "media/Converter.h"
#include "media/output/OutputName.h"
#include "media/output/PathRule.h"
#include "media/pipeline/OutputPlan.h"

#include <QFile>

#include <filesystem>
#include <map>
#include <set>

namespace talwyn::conversion {

BuiltTasks BuildTasks(const std::vector<TaskRequest>& requests, media::Converter& converter,
                      const BuildHooks& hooks) {
    BuiltTasks built;
    converter.ClearTasks();
    std::set<std::string> inputs, used;
    for (const TaskRequest& request : requests) {
        inputs.insert(media::normalPath(request.input));
    }
    // Outputs are mostly names in a few folders: each folder's path rule is worked out once.
    std::map<std::string, std::string> folders;
    const auto normal = [&](const std::string& path) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            return media::normalPath(path);
        }
        const std::string folder = path.substr(0, slash);
        auto it = folders.find(folder);
        if (it == folders.end()) {
            it = folders.emplace(folder, media::normalPath(folder)).first;
        }
        return it->second + path.substr(slash);
    };
    for (const TaskRequest& request : requests) {
        if (hooks.cancelled && hooks.cancelled()) {
            break;
        }
        const auto fail = [&](std::string message, bool opened) {
            built.failures.push_back({request.id, std::move(message), opened});
            if (hooks.refused) {
                hooks.refused(request, built.failures.back());
            }
        };
        // The name asked for is left to the claim at start (which replaces or varies it); a
        // name chosen instead is one free on disk too, so that the claim keeps it.
        const std::string asked =
            media::fittedVariant(request.output, 0, media::longestNameFor(request.output));
        const auto takenBesidesDisk = [&](const std::string& path) {
            const std::string spelled = normal(path);
            return used.count(spelled) > 0 || inputs.count(spelled) > 0 ||
                   inputs.count(media::normalPath(path)) > 0;
        };
        std::string output =
            media::firstFreeVariant(request.output, false, [&](const std::string& path) {
                return takenBesidesDisk(path) || (path != asked && media::occupied(path));
            });
        // A variant that is taken is not varied again ("x_1_1.wav"): the next free one is made
        // from the name it is a variant of, free on disk too.
        const bool replacing = request.out && request.out->Overwrite;
        if (!request.variantOf.empty() && request.variantOf != request.output &&
            (output != asked || (!replacing && media::occupied(asked)))) {
            output =
                media::firstFreeVariant(request.variantOf, false, [&](const std::string& path) {
                    return takenBesidesDisk(path) || media::occupied(path);
                });
        }
        if (!request.out) {
            fail("无法识别这一行的输出格式设置", false);
            continue;
        }
        media::TInputOptions in = request.in;
        in.FileName = request.input;
        const int task = converter.AddTask(request.input, in);
        if (task < 0) {
            fail(converter.LastErrMsg(), false);
            continue;
        }
        if (hooks.opened) {
            const Verdict verdict = hooks.opened(request, task, converter.TaskStreamInfo(task));
            if (verdict.kind != Verdict::Kind::Build) {
                converter.RemoveTask(task);
                if (verdict.kind == Verdict::Kind::Refuse) {
                    fail(verdict.reason, true);
                }
                continue;
            }
        }
        media::TOutputOptions out = *request.out;
        // Replacing is for the name the file asked for: a name chosen for it instead is taken
        // free, never over a file that happens to have it.
        out.Overwrite = out.Overwrite && output == asked;
        if (!converter.SetOutputFile(task, output, out)) {
            fail(converter.LastErrMsg(), true);
            converter.RemoveTask(task);
            continue;
        }
        // Only a file that is converted holds its name: one refused before it must not push a
        // later file of the same stem to "_1".
        used.insert(normal(output));
        if (output != request.output) {
            built.renamed.push_back({request.id, output});
        }
        built.taskIds.push_back(request.id);
        if (hooks.added) {
            hooks.added(request, task);
        }
    }
    return built;
}

std::string OutputRefusal(const media::TFileStreamInfo& input, const std::string& output,
                          media::TOutputOptions options, const media::TInputRange& part) {
    options.FileName = output;
    const std::filesystem::path folder =
        std::filesystem::path(media::normalPath(output)).parent_path();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return "输出文件夹 " + folder.string() +
               (std::filesystem::exists(folder, error) ? " 不是文件夹" : " 不存在");
    }
    const media::OutputPlan plan = media::makeOutputPlan(options, input);
    return plan.error.empty() ? media::partRefusal(plan, part) : plan.error;
}

std::vector<TaskRequest> RequestsOfRows(const joblist::JobListModel& jobs,
                                        const joblist::JobSlots& jobSlots,
                                        const QString& outputFolder, bool overwrite) {
    std::vector<TaskRequest> requests;
    requests.reserve(size_t(jobs.rowCount()));
    std::vector<std::string> albums;  // a row's album key when it shares its album's gain
    const std::string folder = QFile::encodeName(outputFolder).toStdString() + '/';
    for (int i = 0; i < jobs.rowCount(); ++i) {
        const joblist::JobRow& row = jobs.row(i);
        TaskRequest request;
        request.id = row.id;
        request.input = QFile::encodeName(row.input).toStdString();
        // A row renamed while a batch ran shows the name that batch used: the next start
        // takes the name asked for.
        const QString& asked = row.asked();
        const bool variant =
            row.output == asked || joblist::OutputNaming::isVariant(row.output, asked);
        request.output = folder + QFile::encodeName(variant ? row.output : asked).toStdString();
        request.variantOf = folder + QFile::encodeName(asked).toStdString();
        if (jobSlots.isValid(row.slot)) {
            request.in = jobSlots.input(row.slot);
        }
        // The row's choice alone decides what the task writes.
        if (const std::optional<JobChoice> choice = ChoiceOfRow(row)) {
            request.out = TaskOptions(RecordCache::shared().of(*choice)->record);
            request.out->Overwrite = overwrite;
            request.out->Loudness = LoudnessTarget(row.loudness);
        }
        albums.push_back(row.loudness.album && row.loudness.measured()
                             ? AlbumKey(request.input, QFile::encodeName(row.sheet).toStdString())
                             : std::string());
        requests.push_back(std::move(request));
    }
    ShareAlbumLoudness(requests, albums);
    return requests;
}

int ApplyRenames(joblist::JobListModel& jobs, const BuiltTasks& built) {
    int renamed = 0;
    for (const BuiltTasks::Renamed& rename : built.renamed) {
        const int row = jobs.positionOf(rename.id);
        if (row < 0) {
            continue;
        }
        const size_t slash = rename.output.rfind('/');
        jobs.setText(
            row, joblist::OutputFile,
            QFile::decodeName(QByteArray::fromStdString(
                slash == std::string::npos ? rename.output : rename.output.substr(slash + 1))));
        ++renamed;
    }
    return renamed;
}

BuildResult RowResult(const BuiltTasks& built) {
    BuildResult result;
    result.taskRows = built.taskIds;
    for (const BuiltTasks::Failure& failure : built.failures) {
        result.failures.push_back({failure.id, QString::fromStdString(failure.message)});
    }
    result.renamed = int(built.renamed.size());
    return result;
}

BuildResult BuildConversionTasks(joblist::JobListModel& jobs, const joblist::JobSlots& jobSlots,
                                 media::Converter& converter, const QString& outputFolder,
                                 bool overwrite) {
    const BuiltTasks built =
        BuildTasks(RequestsOfRows(jobs, jobSlots, outputFolder, overwrite), converter);
    ApplyRenames(jobs, built);
    return RowResult(built);
}

}  // namespace talwyn::conversion
