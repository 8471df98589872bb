#include "catalogue/Catalogue.h"
#include "cli/CliCommands.h"
#include "cli/CommandLineText.h"
#include "cli/ExistingOutput.h"
#include "cli/ProgressPrinter.h"
#include "cli/RunReport.h"
#include "cli/ShownText.h"
#include "cli/WorkList.h"
#include "conversion/Batch.h"
#include "conversion/JobRecipe.h"
#include "conversion/JobRecord.h"
#include "joblist/TextFormats.h"
#include "media/Converter.h"
#include "media/Logger.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace talwyn::cli {
namespace {

namespace fs = std::filesystem;
using joblist::PresetKind;

struct PresetOption {
    const char* name;
    PresetKind kind;
    const catalogue::PresetCell catalogue::PresetRow::*cell;
};

const PresetOption kPresetOptions[] = {
    {"frame_size", PresetKind::FrameSize, &catalogue::PresetRow::frameSize},
    {"video_bitrate", PresetKind::VideoBitrate, &catalogue::PresetRow::videoBitrate},
    {"frame_rate", PresetKind::FrameRate, &catalogue::PresetRow::frameRate},
    {"audio_bitrate", PresetKind::AudioBitrate, &catalogue::PresetRow::audioBitrate},
    {"sample_rate", PresetKind::SampleRate, &catalogue::PresetRow::sampleRate},
    {"aspect", PresetKind::Aspect, &catalogue::PresetRow::aspect},
};

int usage(const std::string& problem) {
    std::fprintf(stderr,
                 "talwynwav-cli: %s\n"
                 "Usage: talwynwav-cli convert --profile CODE [--preset NAME=TEXT]... [--jobs N]\n"
                 "                             [--overwrite] [--keep-structure [--root DIR]]\n"
                 "                             [--from-list FILE|- [--null]] [--shard K/N]\n"
                 "                             [--skip-existing] [--report FILE] [--verbose]\n"
                 "                             -o DIR [FILE|FOLDER]...\n"
                 "NAME is one of frame_size, video_bitrate, frame_rate, audio_bitrate,\n"
                 "sample_rate, aspect; TEXT is an entry of that list (see profiles --json).\n"
                 "A FOLDER gives the files of its whole tree, hidden ones left out; with\n"
                 "--keep-structure each output goes to the input's subfolder under DIR\n"
                 "(relative to --root DIR when given). --from-list reads paths one a line\n"
                 "(NUL-separated with --null; - is standard input). --shard K/N (0 <= K < N)\n"
                 "keeps the inputs of shard K of N. --skip-existing leaves out inputs whose\n"
                 "complete output exists. --report appends a JSON line per input.\n",
                 shownText(problem).c_str());
    return 2;
}

struct Options {
    int profile = -1;
    std::map<std::string, std::string> presets;
    int jobs = 1;
    bool overwrite = false;
    bool keepStructure = false;
    bool verbose = false;
    bool skipExisting = false;
    std::string folder;
    std::vector<std::string> files;
    std::string listFile;
    bool nulSeparated = false;
    std::optional<Shard> shard;
    std::string shardText;
    std::string reportFile;
    std::string root;
};

std::optional<std::string> parse(const std::vector<std::string>& args, Options& options) {
    const QStringList arguments = QStringList{QStringLiteral("convert")} + asTexts(args);
    const QCommandLineOption profile(QStringLiteral("profile"), {}, QStringLiteral("CODE"));
    const QCommandLineOption preset(QStringLiteral("preset"), {}, QStringLiteral("NAME=TEXT"));
    const QCommandLineOption jobs(QStringLiteral("jobs"), {}, QStringLiteral("N"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, {},
                                    QStringLiteral("DIR"));
    const QCommandLineOption list(QStringLiteral("from-list"), {}, QStringLiteral("FILE"));
    const QCommandLineOption report(QStringLiteral("report"), {}, QStringLiteral("FILE"));
    const QCommandLineOption root(QStringLiteral("root"), {}, QStringLiteral("DIR"));
    const QCommandLineOption shard(QStringLiteral("shard"), {}, QStringLiteral("K/N"));
    const QCommandLineOption overwrite(QStringLiteral("overwrite"));
    const QCommandLineOption keepStructure(QStringLiteral("keep-structure"));
    const QCommandLineOption skipExisting(QStringLiteral("skip-existing"));
    const QCommandLineOption nul(QStringLiteral("null"));
    const QCommandLineOption verbose(QStringLiteral("verbose"));
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({profile, preset, jobs, output, list, report, root, shard, overwrite,
                       keepStructure, skipExisting, nul, verbose});
    if (!parser.parse(arguments)) {
        return asBytes(parser.errorText());
    }
    if (parser.isSet(profile)) {
        const std::string text = asBytes(parser.value(profile));
        char* end = nullptr;
        options.profile = int(std::strtol(text.c_str(), &end, 10));
        if (text.empty() || *end || !catalogue::findProfile(options.profile)) {
            return "unknown profile code \"" + text + "\" (see talwynwav-cli profiles)";
        }
    }
    for (const QString& value : parser.values(preset)) {
        const std::string text = asBytes(value);
        const size_t equals = text.find('=');
        if (equals == std::string::npos) {
            return "--preset needs NAME=TEXT";
        }
        options.presets[text.substr(0, equals)] = text.substr(equals + 1);
    }
    if (parser.isSet(jobs)) {
        options.jobs = std::atoi(asBytes(parser.value(jobs)).c_str());
        if (options.jobs < 1 || options.jobs > 64) {
            return "--jobs needs a number from 1 to 64";
        }
    }
    if (parser.isSet(shard)) {
        options.shardText = asBytes(parser.value(shard));
        options.shard = parseShard(options.shardText);
        if (!options.shard) {
            return "--shard needs K/N with 0 <= K < N, e.g. --shard 0/4";
        }
    }
    options.folder = asBytes(parser.value(output));
    options.listFile = asBytes(parser.value(list));
    options.reportFile = asBytes(parser.value(report));
    options.root = asBytes(parser.value(root));
    options.overwrite = parser.isSet(overwrite);
    options.keepStructure = parser.isSet(keepStructure);
    options.skipExisting = parser.isSet(skipExisting);
    options.nulSeparated = parser.isSet(nul);
    options.verbose = parser.isSet(verbose);
    options.files = asByteStrings(parser.positionalArguments());
    if (options.profile < 0) {
        return "--profile is missing";
    }
    if (options.folder.empty()) {
        return "-o DIR is missing";
    }
    if (options.files.empty() && options.listFile.empty()) {
        return "no input files";
    }
    if (!options.root.empty() && !options.keepStructure) {
        return "--root goes with --keep-structure";
    }
    return std::nullopt;
}

// The six preset texts: the profile's preselections, replaced by what was asked for.
std::optional<std::string> presetTexts(const Options& options, conversion::PresetTexts& texts) {
    const catalogue::PresetRow& row = catalogue::findProfile(options.profile)->presets;
    texts = conversion::DefaultPresetTexts(options.profile);
    for (const auto& [name, text] : options.presets) {
        const auto* option = std::find_if(std::begin(kPresetOptions), std::end(kPresetOptions),
                                          [&](const PresetOption& o) { return name == o.name; });
        if (option == std::end(kPresetOptions)) {
            return "unknown preset \"" + name + "\"";
        }
        const auto& entries = (row.*(option->cell)).list->entries;
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const char* e) { return text == e; })) {
            std::string offered;
            for (const char* entry : entries) {
                offered += std::string(offered.empty() ? "" : ", ") + "\"" + entry + "\"";
            }
            return "profile " + std::to_string(options.profile) + " offers no " + name + " \"" +
                   text + "\"; it offers " + offered;
        }
        texts[size_t(option->kind)] = QString::fromStdString(text);
    }
    return std::nullopt;
}

double seconds(int64_t microseconds) {
    return microseconds >= 0 ? microseconds / 1e6 : -1;
}

int64_t sizeOf(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? -1 : int64_t(size);
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_;
};

// Makes the subfolder of the output folder where missing, entering one real folder at a time:
// a link planted in the tree would take the output (and, with --overwrite, the file it replaces)
// out of it. The output folder itself may be a link, as users make them; what lies below it is
// the run's own. Nothing when the subfolder is there, otherwise why it is not.
std::optional<std::string> makeSubfolder(const fs::path& folder, const fs::path& subfolder) {
    Descriptor at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0) {
        return "无法打开输出文件夹 " + folder.string() + ": " + std::strerror(errno);
    }
    fs::path walked = folder;
    for (const fs::path& part : subfolder) {
        if (part.empty() || part == ".") {
            continue;
        }
        walked /= part;
        if (part == ".." || part.has_root_path()) {
            return "输出子文件夹 " + walked.string() + " 不在输出文件夹之内";
        }
        if (::mkdirat(at.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
            return "无法建立输出文件夹 " + walked.string() + ": " + std::strerror(errno);
        }
        const int next =
            ::openat(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int why = errno;
            struct stat status {};
            if (::fstatat(at.get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode)) {
                return "输出子文件夹 " + walked.string() + " 是链接，不是真正的文件夹";
            }
            if (why == ENOTDIR) {
                return "输出子文件夹 " + walked.string() + " 不是文件夹";
            }
            return "无法进入输出文件夹 " + walked.string() + ": " + std::strerror(why);
        }
        at.reset(next);
    }
    return std::nullopt;
}

}  // namespace

int runConvert(const std::vector<std::string>& args) {
    Options options;
    if (const auto problem = parse(args, options)) {
        return usage(*problem);
    }
    conversion::PresetTexts presets;
    if (const auto problem = presetTexts(options, presets)) {
        return usage(*problem);
    }
    // Names are bytes: a file's name need not be UTF-8 to be converted.
    std::error_code folderError;
    const fs::path folder = fs::absolute(options.folder, folderError).lexically_normal();
    if (folderError || (fs::create_directories(folder, folderError), folderError)) {
        std::fprintf(stderr, "talwynwav-cli: cannot create the output folder %s: %s\n",
                     shownText(folder.string()).c_str(), folderError.message().c_str());
        return 1;
    }

    // Signals are taken by one thread of their own, so the workers never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ProgressPrinter printer(stdout);
    media::Logger::setReceiver(
        [&printer](uint32_t, int, const std::string& text) {
            printer.message("  " + shownText(text));
        },
        options.verbose ? 4 : 3);
    media::Converter converter;
    if (!converter.LoadAVLib(conversion::CatalogueEncoders())) {
        std::fprintf(stderr, "talwynwav-cli: %s\n", shownText(converter.LastErrMsg()).c_str());
        return 1;
    }

    // Every file gets the same record. A chosen entry the engine cannot use as it stands is said
    // before the start (the profile's own preselections need no word).
    const conversion::JobRecord record =
        conversion::MakeJobRecord(*conversion::ChoiceWithTexts(options.profile, presets));
    const conversion::PresetTexts defaults = conversion::DefaultPresetTexts(options.profile);
    for (size_t kind = 0; kind < record.presets.size(); ++kind) {
        const conversion::PresetOutcome& preset = record.presets[kind];
        if (preset.replaced() && preset.entry != defaults[kind]) {
            printer.message("注意  \"" + shownText(preset.entry.toStdString()) +
                            "\" 无法照用，实际使用 " + shownText(preset.effective.toStdString()));
        }
    }
    media::TOutputOptions taskOptions = conversion::TaskOptions(record);
    taskOptions.Overwrite = options.overwrite;
    RunReport report;
    if (!options.reportFile.empty()) {
        std::string error;
        if (!report.open(options.reportFile, options.shardText, error)) {
            std::fprintf(stderr, "talwynwav-cli: %s\n", shownText(error).c_str());
            return 1;
        }
    }
    // A report that misses records fails the run, whatever became of the files: the workers'
    // reports are what the batch is checked and merged by.
    const auto ending = [&report](int status) {
        std::string error;
        if (report.close(error)) {
            return status;
        }
        std::fprintf(stderr, "talwynwav-cli: %s\n", shownText(error).c_str());
        return status == 0 ? 1 : status;
    };
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    int failures = 0, skipped = 0;
    // What the report says of each task when it ends.
    struct TaskNote {
        std::string name;
        int64_t inputDuration = 0;
        double began = -1;
    };
    std::map<int, TaskNote> notes;

    // From here a stop signal also ends the look at the files: an input that takes long to open
    // does not keep Ctrl-C waiting.
    std::atomic<int> caught{0};
    std::mutex batchMutex;
    conversion::Batch* running = nullptr;
    std::thread signalWaiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        if (signal == SIGUSR1) {
            return;
        }
        caught = signal;
        converter.AbandonAdding();
        std::lock_guard lock(batchMutex);
        if (running) {
            QMetaObject::invokeMethod(
                running, [running] { running->stop(); }, Qt::QueuedConnection);
        }
    });
    struct WaiterEnd {
        std::thread& waiter;
        ~WaiterEnd() {
            pthread_kill(waiter.native_handle(), SIGUSR1);
            waiter.join();
        }
    } waiterEnd{signalWaiter};

    WorkSources sources;
    sources.arguments = options.files;
    sources.listFile = options.listFile;
    sources.nulSeparated = options.nulSeparated;
    sources.keepStructure = options.keepStructure;
    sources.root = options.root;
    sources.shard = options.shard.value_or(Shard{});
    const std::vector<WorkItem> work = collectWork(sources, failures);
    // Each output is named after its input; the name really used is taken when the task starts
    // (free in the folder, of no other file or run, never an input).
    for (const WorkItem& item : work) {
        if (caught) {
            break;
        }
        RunReport::Entry entry;
        entry.input = item.name;
        const auto refuse = [&](const std::string& reason, bool counts) {
            if (counts) {
                printer.message("跳过  " + shownText(item.name) + ": " + shownText(reason));
                ++failures;
            } else {
                // Covers, notes and playlists lie beside the music; leaving them out is no
                // failure.
                std::fprintf(stderr, "跳过  %s: %s\n", shownText(item.name).c_str(),
                             shownText(reason).c_str());
            }
            entry.status = "refused";
            entry.error = reason;
            entry.seconds = 0;
            report.write(entry);
        };
        if (!item.problem.empty()) {
            refuse(item.problem, true);
            continue;
        }
        const fs::path path = fs::absolute(item.name, folderError);
        const std::string output = wantedOutputOf(item, folder, record.extension.toStdString());
        const int task = converter.AddTask(path.string());
        if (task < 0) {
            // A file found in a folder that is no media is left out; one that cannot be read is
            // a file the user wanted and did not get.
            const bool unreadable = ::access(path.c_str(), R_OK) != 0;
            refuse(converter.LastErrMsg(), !item.found || unreadable);
            continue;
        }
        const int64_t inputDuration = converter.TaskStreamInfo(task).Duration;
        entry.inputDuration = seconds(inputDuration);
        // Before the look for a finished output: that too must not look through a link.
        if (const auto problem = makeSubfolder(folder, item.subfolder)) {
            converter.RemoveTask(task);
            refuse(*problem, true);
            continue;
        }
        if (options.skipExisting) {
            if (const std::string done = completeOutputOf(output, inputDuration); !done.empty()) {
                converter.RemoveTask(task);
                printer.message("已有  " + shownText(item.name) + " -> " + shownText(done));
                entry.status = "skipped";
                entry.output = done;
                entry.outputDuration = seconds(measuredDuration(done));
                entry.bytes = sizeOf(done);
                report.write(entry);
                ++skipped;
                continue;
            }
        }
        if (!converter.SetOutputFile(task, output, taskOptions)) {
            const std::string reason = converter.LastErrMsg();
            converter.RemoveTask(task);
            refuse(reason, true);
            continue;
        }
        printer.setName(task, item.name, inputDuration);
        notes[task] = {item.name, inputDuration, -1};
    }
    if (caught) {
        return ending(128 + caught);
    }
    if (converter.TaskCount() == 0) {
        if (failures == 0 && (skipped > 0 || options.shard)) {
            printer.message(skipped > 0 ? "没有需要转换的文件: 输出都已存在"
                                        : "本分片没有需要转换的文件");
            return ending(0);
        }
        std::fprintf(stderr, "talwynwav-cli: 没有可以转换的文件\n");
        return ending(1);
    }

    // The batch runs on this thread's event loop, as in the window; the signal thread only asks
    // it to stop.
    int argc = 1;
    char name[] = "talwynwav-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    conversion::Batch batch(converter);
    media::Logger::setReceiver(
        [&printer](uint32_t, int, const std::string& text) {
            printer.message("  " + shownText(text));
        },
        options.verbose ? 4 : 3);
    QObject::connect(&batch, &conversion::Batch::progress,
                     [&](quint64 job, const media::TProgressInfo& info) {
                         TaskNote& note = notes[int(job) - 1];
                         if (note.began < 0) {
                             note.began = elapsed();
                         }
                         printer.progress(info);
                     });
    QObject::connect(&batch, &conversion::Batch::taskEnded, [&](const conversion::TaskEnd& end) {
        const int task = int(end.job) - 1;
        using Result = conversion::TaskEnd::Result;
        const TaskNote& note = notes[task];
        RunReport::Entry entry;
        entry.input = note.name;
        entry.inputDuration = seconds(note.inputDuration);
        entry.status = end.result == Result::Converted ? "converted" : "failed";
        entry.error = end.result == Result::Stopped ? "已停止" : end.message.toStdString();
        if (end.result == Result::Converted || end.result == Result::Incomplete) {
            entry.output = end.outputPath;
            entry.outputDuration = seconds(end.converted);
            entry.bytes = sizeOf(entry.output);
        }
        entry.seconds = note.began >= 0 ? elapsed() - note.began : 0;
        report.write(entry);
        switch (end.result) {
            case Result::Converted:
                printer.finished(task, end.outputPath);
                return;
            case Result::Incomplete:
                printer.incomplete(task, end.outputPath,
                                   end.message.toStdString() + " (" +
                                       joblist::SecToDate(end.converted / 1000000).toStdString() +
                                       " / " +
                                       joblist::SecToDate(end.total / 1000000).toStdString() + ")");
                break;
            case Result::Failed:
                printer.failed(task, end.message.toStdString());
                break;
            case Result::Stopped:
                printer.failed(task, "已停止");
                break;
        }
        ++failures;
    });
    QObject::connect(&batch, &conversion::Batch::ended, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    struct Running {
        std::mutex& mutex;
        conversion::Batch*& batch;
        Running(std::mutex& m, conversion::Batch*& b, conversion::Batch& now) : mutex(m), batch(b) {
            std::lock_guard lock(mutex);
            batch = &now;
        }
        ~Running() {
            std::lock_guard lock(mutex);
            batch = nullptr;
        }
    } runningNow(batchMutex, running, batch);
    if (caught) {
        return ending(128 + caught);
    }
    std::vector<quint64> jobs;
    for (int task = 0; task < converter.TaskCount(); ++task) {
        jobs.push_back(quint64(task) + 1);
    }
    if (batch.start(jobs, options.jobs) || batch.state() != conversion::BatchState::Finished) {
        application.exec();
    }
    batch.detach();
    converter.Stop(true);
    media::Logger::setReceiver({});
    return ending(caught ? 128 + caught : failures == 0 ? 0 : 1);
}

}  // namespace talwyn::cli
