#include "catalogue/Catalogue.h"
#include "cli/AlbumWork.h"
#include "cli/CliCommands.h"
#include "cli/CliTestHooks.h"
#include "cli/CommandLineText.h"
#include "cli/ExistingOutput.h"
#include "cli/ProgressPrinter.h"
#include "cli/RunReport.h"
#include "cli/ShownText.h"
#include "cli/WorkList.h"
#include "conversion/AlbumLoudness.h"
#include "conversion/Batch.h"
#include "conversion/JobRecipe.h"
#include "conversion/JobRecord.h"
#include "conversion/TaskBuilder.h"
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
#include <cmath>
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

const char* const kUsage =
    "用法: talwynwav-cli convert --profile CODE [--preset NAME=TEXT]... [--jobs N]\n"
    "                            [--overwrite] [--keep-structure [--root DIR]]\n"
    "                            [--from-list FILE|- [--null]] [--shard K/N]\n"
    "                            [--skip-existing] [--report FILE] [--verbose]\n"
    "                            [--tracks LIST] [--cue-encoding NAME]\n"
    "                            [--loudness LUFS [--true-peak DBTP]] [--replaygain]\n"
    "                            [--album-gain]\n"
    "                            -o DIR [FILE|FOLDER]...\n"
    "\n"
    "像窗口一样转换文件: 每个文件用格式 CODE 的设置 (代码见 talwynwav-cli profiles),\n"
    "输出到文件夹 DIR, 文件名为输入的名称加上格式的扩展名。FOLDER 代表它的整个目录树\n"
    "(以 \".\" 开头的名称除外), 按自然名称顺序。CUE 文件 (或旁边、内嵌有 CUE 的整轨\n"
    "文件) 按音轨转换, 每轨一个文件, 名为 \"NN 标题\", 带有 CUE 中的标签。\n"
    "\n"
    "选项:\n"
    "  --profile CODE        输出格式的代码\n"
    "  --preset NAME=TEXT    替换格式预选的一项: NAME 为 frame_size、video_bitrate、\n"
    "                        frame_rate、audio_bitrate、sample_rate 或 aspect 之一,\n"
    "                        TEXT 为该列表中的一项 (见 talwynwav-cli profiles --json)\n"
    "  --jobs N              同时转换 N 个文件 (1 到 64, 默认 1)\n"
    "  --overwrite           替换已存在的输出文件 (输入文件永不替换)\n"
    "  --keep-structure      文件夹中的文件按其在该文件夹中的位置输出到 DIR 之下\n"
    "  --root DIR            与 --keep-structure 同用: 位置相对于 DIR\n"
    "  --from-list FILE|-    从列表读取输入路径, 一行一个 (- 为标准输入)\n"
    "  --null                列表以 NUL 分隔\n"
    "  --shard K/N           只处理 N 个分片中的第 K 个 (0 <= K < N; 按路径的 FNV-1a 64 散列)\n"
    "  --skip-existing       完整的输出已存在时跳过该输入\n"
    "  --report FILE         每个输入结束时向 FILE 追加一行 JSON\n"
    "  --verbose             显示每个任务的日志和 FFmpeg 库自己的日志\n"
    "  --tracks LIST         只转换专辑的这些音轨, 例如 2,5-7\n"
    "  --cue-encoding NAME   CUE 文件的文字编码 (如 GB18030、BIG5、SHIFT_JIS), 不自动识别\n"
    "  --loudness LUFS       先测量每个文件的响度 (EBU R128), 再以一个固定增益转换到这个\n"
    "                        响度 (-70 到 0, 如 -23、-24、-16、-14); 不压缩、不限幅\n"
    "  --true-peak DBTP      与 --loudness 同用: 增益使输出的真峰值不超过 DBTP\n"
    "                        (-20 到 0, 默认 -1.0); 峰值高的文件因此低于目标响度\n"
    "  --replaygain          测量每个文件的响度, 写入 ReplayGain 2.0 标签 (FLAC、Ogg、MP3;\n"
    "                        Opus 为 R128_TRACK_GAIN), 不改变声音\n"
    "  --album-gain          与 --loudness 或 --replaygain 同用: 同一文件夹的文件 (同一张\n"
    "                        专辑的音轨) 按整体测量, 共用一个增益, 保持彼此的响度关系;\n"
    "                        --replaygain 另写 REPLAYGAIN_ALBUM_GAIN/PEAK\n"
    "  -o, --output DIR      输出文件夹 (不存在时建立)\n"
    "  --                    选项到此为止 (用于以 \"-\" 开头的文件名)\n"
    "  -h, --help            显示本说明并退出\n"
    "\n"
    "退出码: 每个文件都完整转换 (或已存在而跳过) 时为 0, 否则为 1; 命令行错误为 2;\n"
    "Ctrl-C 或 SIGTERM 之后为 130 或 143。\n";

int usage(const std::string& problem) {
    return usageError(problem, "talwynwav-cli convert --help");
}

struct Options {
    int profile = -1;
    std::map<std::string, std::string> presets;
    int jobs = 1;
    bool overwrite = false;
    bool keepStructure = false;
    bool verbose = false;
    bool skipExisting = false;
    bool help = false;
    std::string folder;
    std::vector<std::string> files;
    std::string listFile;
    bool nulSeparated = false;
    std::optional<Shard> shard;
    std::string shardText;
    std::string reportFile;
    std::string root;
    AlbumChoice albums;
    media::TLoudnessTarget loudness;
    bool albumGain = false;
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
    const QCommandLineOption tracks(QStringLiteral("tracks"), {}, QStringLiteral("LIST"));
    const QCommandLineOption cueEncoding(QStringLiteral("cue-encoding"), {},
                                         QStringLiteral("NAME"));
    const QCommandLineOption loudness(QStringLiteral("loudness"), {}, QStringLiteral("LUFS"));
    const QCommandLineOption truePeak(QStringLiteral("true-peak"), {}, QStringLiteral("DBTP"));
    const QCommandLineOption replayGain(QStringLiteral("replaygain"));
    const QCommandLineOption albumGain(QStringLiteral("album-gain"));
    const QCommandLineOption overwrite(QStringLiteral("overwrite"));
    const QCommandLineOption keepStructure(QStringLiteral("keep-structure"));
    const QCommandLineOption skipExisting(QStringLiteral("skip-existing"));
    const QCommandLineOption nul(QStringLiteral("null"));
    const QCommandLineOption verbose(QStringLiteral("verbose"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({profile,       preset,       jobs,       output,    list,
                       report,        root,         shard,      tracks,    cueEncoding,
                       loudness,      truePeak,     replayGain, albumGain, overwrite,
                       keepStructure, skipExisting, nul,        verbose,   help});
    if (!parser.parse(arguments)) {
        return optionErrorText(parser);
    }
    if (parser.isSet(help)) {
        options.help = true;
        return std::nullopt;
    }
    if (parser.isSet(profile)) {
        const std::string text = asBytes(parser.value(profile));
        char* end = nullptr;
        options.profile = int(std::strtol(text.c_str(), &end, 10));
        if (text.empty() || *end || !catalogue::findProfile(options.profile)) {
            return "未知的格式代码 \"" + text + "\" (见 talwynwav-cli profiles)";
        }
    }
    for (const QString& value : parser.values(preset)) {
        const std::string text = asBytes(value);
        const size_t equals = text.find('=');
        if (equals == std::string::npos) {
            return "--preset 需要 NAME=TEXT";
        }
        options.presets[text.substr(0, equals)] = text.substr(equals + 1);
    }
    if (parser.isSet(jobs)) {
        options.jobs = std::atoi(asBytes(parser.value(jobs)).c_str());
        if (options.jobs < 1 || options.jobs > 64) {
            return "--jobs 需要 1 到 64 之间的数";
        }
    }
    if (parser.isSet(shard)) {
        options.shardText = asBytes(parser.value(shard));
        options.shard = parseShard(options.shardText);
        if (!options.shard) {
            return "--shard 需要 K/N, 其中 0 <= K < N, 例如 --shard 0/4";
        }
    }
    if (parser.isSet(tracks)) {
        options.albums.only = parseTrackList(asBytes(parser.value(tracks)));
        if (!options.albums.only) {
            return "--tracks 需要音轨号的列表, 例如 --tracks 2,5-7";
        }
    }
    // A number in its range, written as people write it ("-23", "-1.0"); nothing else.
    const auto decibels = [&](const QCommandLineOption& option, double least, double most,
                              double& value) {
        bool number = false;
        const double read = parser.value(option).trimmed().toDouble(&number);
        if (!number || !std::isfinite(read) || read < least || read > most) {
            return false;
        }
        value = read;
        return true;
    };
    if (parser.isSet(loudness)) {
        options.loudness.on = true;
        if (!decibels(loudness, -70, 0, options.loudness.lufs)) {
            return "--loudness 需要 -70 到 0 之间的 LUFS 值, 例如 --loudness -23";
        }
    }
    if (parser.isSet(truePeak)) {
        if (!options.loudness.on) {
            return "--true-peak 只能与 --loudness 同用";
        }
        if (!decibels(truePeak, -20, 0, options.loudness.ceiling)) {
            return "--true-peak 需要 -20 到 0 之间的 dBTP 值, 例如 --true-peak -1";
        }
    }
    options.loudness.replayGain = parser.isSet(replayGain);
    options.albumGain = parser.isSet(albumGain);
    if (options.albumGain && !options.loudness.measured()) {
        return "--album-gain 只能与 --loudness 或 --replaygain 同用";
    }
    options.albums.encoding = asBytes(parser.value(cueEncoding));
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
        return "缺少 --profile";
    }
    if (options.folder.empty()) {
        return "缺少 -o DIR";
    }
    if (options.files.empty() && options.listFile.empty()) {
        return "没有输入文件";
    }
    if (!options.root.empty() && !options.keepStructure) {
        return "--root 只能与 --keep-structure 同用";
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
            return "未知的预置项 \"" + name + "\"";
        }
        const auto& entries = (row.*(option->cell)).list->entries;
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const char* e) { return text == e; })) {
            std::string offered;
            for (const char* entry : entries) {
                offered += std::string(offered.empty() ? "" : ", ") + "\"" + entry + "\"";
            }
            return "格式 " + std::to_string(options.profile) + " 的 " + name + " 没有 \"" + text +
                   "\" 这一项; 可选: " + offered;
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

// What the report says of each task when it ends.
struct TaskNote {
    std::string name;  // as the report names the input
    int64_t inputDuration = 0;
    double began = -1;
    int track = -1;
};

// Everything one run shares, from the command line to the report.
struct Run {
    Options options;
    fs::path folder;
    conversion::JobRecord record;
    media::TOutputOptions taskOptions;
    ProgressPrinter printer{stdout};
    RunReport report;
    media::Converter converter;
    std::vector<WorkItem> work;  // a request's id is its place here
    std::map<int, TaskNote> notes;
    std::map<quint64, int64_t> inputDurations;  // of the files opened
    int failures = 0, skipped = 0;
    int incompleteSkips = 0;  // outputs kept that are as whole as their cut-short inputs allow
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // A stop signal's number; the batch running, for the signal thread to stop.
    std::atomic<int> caught{0};
    std::mutex batchMutex;
    conversion::Batch* running = nullptr;

    double elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    // The log (the libraries' own lines and each task's notes) is shown with --verbose only;
    // without it the libraries' lines would repeat, in their words, what the tool says of each
    // file that failed.
    void setLogReceiver() {
        if (options.verbose) {
            media::Logger::setReceiver(
                [this](uint32_t, int, const std::string& text) {
                    printer.message("  " + shownText(text));
                },
                4);
        } else {
            media::Logger::setReceiver([](uint32_t, int, const std::string&) {}, 0);
        }
    }
    // A file that is not converted: said, counted when the user wanted it, and reported.
    void refuse(const WorkItem& item, const std::string& reason, bool counts,
                double inputDuration = -1) {
        if (counts) {
            printer.message("跳过  " + shownText(item.name) + ": " + shownText(reason));
            ++failures;
        } else {
            // Covers, notes and playlists lie beside the music; leaving them out is no failure.
            std::fprintf(stderr, "跳过  %s: %s\n", shownText(item.name).c_str(),
                         shownText(reason).c_str());
        }
        RunReport::Entry entry;
        entry.input = item.listed.empty() ? item.name : item.listed;
        entry.track = item.track;
        entry.inputDuration = inputDuration;
        entry.status = "refused";
        entry.error = reason;
        entry.seconds = 0;
        report.write(entry);
    }
};

// The command line, the output folder, the libraries, the settings and the report: nothing when
// the run can go on, else its exit status.
std::optional<int> prepare(Run& run, const std::vector<std::string>& args) {
    if (const auto problem = parse(args, run.options)) {
        return usage(*problem);
    }
    if (run.options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    conversion::PresetTexts presets;
    if (const auto problem = presetTexts(run.options, presets)) {
        return usage(*problem);
    }
    // Names are bytes: a file's name need not be UTF-8 to be converted.
    std::error_code folderError;
    run.folder = fs::absolute(run.options.folder, folderError).lexically_normal();
    if (folderError || (fs::create_directories(run.folder, folderError), folderError)) {
        std::fprintf(stderr, "talwynwav-cli: 无法建立输出文件夹 %s: %s\n",
                     shownText(run.folder.string()).c_str(), folderError.message().c_str());
        return 1;
    }
    run.setLogReceiver();
    if (!run.converter.LoadAVLib(conversion::CatalogueEncoders())) {
        std::fprintf(stderr, "talwynwav-cli: %s\n", shownText(run.converter.LastErrMsg()).c_str());
        return 1;
    }
    CliTestHooks::install(run.converter);
    // Every file gets the same record. A chosen entry the engine cannot use as it stands is said
    // before the start (the profile's own preselections need no word).
    run.record =
        conversion::MakeJobRecord(*conversion::ChoiceWithTexts(run.options.profile, presets));
    const conversion::PresetTexts defaults = conversion::DefaultPresetTexts(run.options.profile);
    for (size_t kind = 0; kind < run.record.presets.size(); ++kind) {
        const conversion::PresetOutcome& preset = run.record.presets[kind];
        if (preset.replaced() && preset.entry != defaults[kind]) {
            run.printer.message("注意  \"" + shownText(preset.entry.toStdString()) +
                                "\" 无法照用，实际使用 " +
                                shownText(preset.effective.toStdString()));
        }
    }
    run.taskOptions = conversion::TaskOptions(run.record);
    run.taskOptions.Overwrite = run.options.overwrite;
    run.taskOptions.FolderRoot = run.folder.string();
    run.taskOptions.Loudness = run.options.loudness;
    if (!run.options.reportFile.empty()) {
        std::string error;
        if (!run.report.open(run.options.reportFile, run.options.shardText, error)) {
            std::fprintf(stderr, "talwynwav-cli: %s\n", shownText(error).c_str());
            return 1;
        }
    }
    return std::nullopt;
}

// With --album-gain: the files of one folder, and the tracks of one album, share one loudness
// group, in their order.
void groupByAlbum(const std::vector<WorkItem>& work,
                  std::vector<conversion::TaskRequest>& requests) {
    std::vector<std::string> keys;
    for (const conversion::TaskRequest& request : requests) {
        const WorkItem& item = work[request.id];
        keys.push_back(conversion::AlbumKey(
            request.input,
            item.track >= 0 ? (item.listed.empty() ? item.name : item.listed) : std::string()));
    }
    conversion::ShareAlbumLoudness(requests, keys);
}

// The files of this run, each asking for its name with the profile's extension in its place
// under the output folder; the ones that cannot be worked on are refused here.
std::vector<conversion::TaskRequest> collect(Run& run) {
    WorkSources sources;
    sources.arguments = run.options.files;
    sources.listFile = run.options.listFile;
    sources.nulSeparated = run.options.nulSeparated;
    sources.keepStructure = run.options.keepStructure;
    sources.root = run.options.root;
    sources.shard = run.options.shard.value_or(Shard{});
    sources.outputFolder = run.folder;
    run.work = collectWork(sources, run.failures);
    std::vector<std::string> notes;
    AlbumChoice albums = run.options.albums;
    albums.shard = sources.shard;
    expandAlbums(run.work, albums, notes);
    for (const std::string& note : notes) {
        run.printer.message(shownText(note));
    }
    std::vector<conversion::TaskRequest> requests;
    const std::string ext = run.record.extension.toStdString();
    for (size_t i = 0; i < run.work.size(); ++i) {
        const WorkItem& item = run.work[i];
        if (!item.problem.empty()) {
            run.refuse(item, item.problem, true);
            continue;
        }
        std::error_code error;
        conversion::TaskRequest request;
        request.id = i;
        request.input = fs::absolute(item.file(), error).string();
        request.output = wantedOutputOf(item, run.folder, ext);
        request.in.Range = item.range;
        request.in.Tags = item.tags;
        if (!item.cover.empty()) {
            request.in.CoverFile = fs::absolute(item.cover, error).string();
        }
        request.out = run.taskOptions;
        requests.push_back(std::move(request));
    }
    if (run.options.albumGain) {
        groupByAlbum(run.work, requests);
    }
    return requests;
}

// A task for each file that can be converted, by the window's task builder. The name really
// used is taken when the task starts (free in the folder, of no other file or run, never an
// input).
void build(Run& run, const std::vector<conversion::TaskRequest>& requests) {
    conversion::BuildHooks hooks;
    hooks.cancelled = [&run] { return run.caught != 0; };
    hooks.opened = [&run](const conversion::TaskRequest& request, int,
                          const media::TFileStreamInfo& info) -> conversion::Verdict {
        const WorkItem& item = run.work[request.id];
        const int64_t duration = item.range.whole() ? info.Duration : item.duration;
        run.inputDurations[request.id] = duration;
        // Before the look for a finished output: that too must not look through a link.
        if (const auto problem = makeSubfolder(run.folder, item.subfolder)) {
            return {conversion::Verdict::Kind::Refuse, *problem};
        }
        if (!run.options.skipExisting) {
            return {};
        }
        std::string done = completeOutputOf(request.output, request.input, duration);
        // An input cut short gives an incomplete output however often it is converted: the one
        // an earlier run made is kept, and the file still counts as not whole.
        const bool incomplete =
            done.empty() && item.range.whole() &&
            !(done = asCompleteAsInputOf(request.output, request.input)).empty();
        if (done.empty()) {
            return {};
        }
        run.printer.message("已有  " + shownText(item.name) + " -> " + shownText(done) +
                            (incomplete ? " (不完整: 输入文件本身不完整)" : ""));
        RunReport::Entry entry;
        entry.input = item.listed.empty() ? item.name : item.listed;
        entry.track = item.track;
        entry.inputDuration = seconds(duration);
        entry.status = "skipped";
        if (incomplete) {
            entry.error = "输入文件本身不完整";
            ++run.failures;
            ++run.incompleteSkips;
        }
        entry.output = done;
        entry.outputDuration = seconds(measuredDuration(done));
        entry.bytes = sizeOf(done);
        run.report.write(entry);
        ++run.skipped;
        return {conversion::Verdict::Kind::Leave, {}};
    };
    hooks.refused = [&run](const conversion::TaskRequest& request,
                           const conversion::BuiltTasks::Failure& failure) {
        const WorkItem& item = run.work[request.id];
        if (failure.opened) {
            run.refuse(item, failure.message, true, seconds(run.inputDurations[request.id]));
            return;
        }
        // A file found in a folder that is no media is left out; one that cannot be read is a
        // file the user wanted and did not get.
        const bool unreadable = ::access(request.input.c_str(), R_OK) != 0;
        run.refuse(item, failure.message, !item.found || unreadable);
    };
    hooks.added = [&run](const conversion::TaskRequest& request, int task) {
        const WorkItem& item = run.work[request.id];
        const int64_t duration = run.inputDurations[request.id];
        run.printer.setName(task, item.name, duration);
        run.notes[task] = {item.listed.empty() ? item.name : item.listed, duration, -1, item.track};
    };
    conversion::BuildTasks(requests, run.converter, hooks);
}

// The report entry of a task that ended, and its line.
void taskEnded(Run& run, const conversion::TaskEnd& end) {
    const int task = int(end.job) - 1;
    using Result = conversion::TaskEnd::Result;
    const TaskNote& note = run.notes[task];
    RunReport::Entry entry;
    entry.input = note.name;
    entry.track = note.track;
    // A container that states no duration (a live or piped recording) is measured by reading
    // it whole; one cut short or not read to its end leaves its duration unknown.
    entry.inputDuration = note.inputDuration > 0            ? seconds(note.inputDuration)
                          : end.result == Result::Converted ? seconds(end.converted)
                                                            : -1;
    entry.status = end.result == Result::Converted ? "converted"
                   : end.result == Result::Stopped ? "stopped"
                                                   : "failed";
    entry.error = end.result == Result::Stopped ? "已停止" : end.message.toStdString();
    if (end.result == Result::Converted || end.result == Result::Incomplete) {
        entry.output = end.outputPath;
        entry.outputDuration = seconds(end.converted);
        entry.bytes = sizeOf(entry.output);
    }
    entry.seconds = note.began >= 0 ? run.elapsed() - note.began : 0;
    entry.loudness = end.loudness.toStdString();
    entry.gainDb = end.gainDb;
    entry.ceilingHeld = end.ceilingHeld;
    run.report.write(entry);
    if (!end.loudness.isEmpty() && end.result != Result::Stopped) {
        run.printer.message("响度  " + shownText(note.name) + ": " + end.loudness.toStdString());
    }
    switch (end.result) {
        case Result::Converted:
            run.printer.finished(task, end.outputPath);
            return;
        case Result::Incomplete:
            run.printer.incomplete(task, end.outputPath,
                                   end.message.toStdString() + " (" +
                                       joblist::SecToDate(end.converted / 1000000).toStdString() +
                                       " / " +
                                       joblist::SecToDate(end.total / 1000000).toStdString() + ")");
            break;
        case Result::Failed:
            run.printer.failed(task, end.message.toStdString());
            break;
        case Result::Stopped:
            run.printer.stopped(task);
            break;
    }
    ++run.failures;
}

// Converts the tasks built, options.jobs at once, on this thread's event loop as in the window;
// the signal thread only asks the batch to stop.
void runBatch(Run& run) {
    int argc = 1;
    char name[] = "talwynwav-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    conversion::Batch batch(run.converter);
    run.setLogReceiver();
    QObject::connect(&batch, &conversion::Batch::progress,
                     [&run](quint64 job, const media::TProgressInfo& info) {
                         TaskNote& note = run.notes[int(job) - 1];
                         if (note.began < 0) {
                             note.began = run.elapsed();
                         }
                         run.printer.progress(info);
                     });
    QObject::connect(&batch, &conversion::Batch::taskEnded,
                     [&run](const conversion::TaskEnd& end) { taskEnded(run, end); });
    QObject::connect(&batch, &conversion::Batch::ended, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    {
        std::lock_guard lock(run.batchMutex);
        run.running = &batch;
    }
    if (!run.caught) {
        std::vector<quint64> jobs;
        for (int task = 0; task < run.converter.TaskCount(); ++task) {
            jobs.push_back(quint64(task) + 1);
        }
        if (batch.start(jobs, run.options.jobs) ||
            batch.state() != conversion::BatchState::Finished) {
            application.exec();
        }
    }
    {
        std::lock_guard lock(run.batchMutex);
        run.running = nullptr;
    }
    batch.detach();
    run.converter.Stop(true);
    // The receiver must not outlive the run it prints through.
    media::Logger::setReceiver([](uint32_t, int, const std::string&) {}, 0);
}

// The report closed: a report that misses records fails the run, whatever became of the files,
// since the workers' reports are what the batch is checked and merged by.
int finish(Run& run, int status) {
    std::string error;
    if (run.report.close(error)) {
        return status;
    }
    std::fprintf(stderr, "talwynwav-cli: %s\n", shownText(error).c_str());
    return status == 0 ? 1 : status;
}

// Waits for a stop signal on a thread of its own, so the workers never see one: it ends the look
// at the files at once (an input that takes long to open does not keep Ctrl-C waiting) and asks
// a running batch to stop. Ends with its owner.
class SignalWaiter {
  public:
    explicit SignalWaiter(Run& run) {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        sigaddset(&signals_, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        thread_ = std::thread([this, &run] {
            int signal = 0;
            sigwait(&signals_, &signal);
            if (signal == SIGUSR1) {
                return;
            }
            run.caught = signal;
            run.converter.AbandonAdding();
            std::lock_guard lock(run.batchMutex);
            if (conversion::Batch* batch = run.running) {
                QMetaObject::invokeMethod(
                    batch, [batch] { batch->stop(); }, Qt::QueuedConnection);
            }
        });
    }
    SignalWaiter(const SignalWaiter&) = delete;
    SignalWaiter& operator=(const SignalWaiter&) = delete;
    ~SignalWaiter() {
        pthread_kill(thread_.native_handle(), SIGUSR1);
        thread_.join();
    }

  private:
    sigset_t signals_;
    std::thread thread_;
};

}  // namespace

int runConvert(const std::vector<std::string>& args) {
    Run run;
    // Before any thread of the run is made, so that none of them takes a stop signal.
    const SignalWaiter waiter(run);
    if (const auto status = prepare(run, args)) {
        return *status;
    }
    build(run, collect(run));
    if (run.caught) {
        return finish(run, 128 + run.caught);
    }
    if (run.converter.TaskCount() == 0) {
        if (run.failures == run.incompleteSkips && (run.skipped > 0 || run.options.shard)) {
            run.printer.message(run.skipped > 0 ? "没有需要转换的文件: 输出都已存在"
                                                : "本分片没有需要转换的文件");
            return finish(run, run.failures == 0 ? 0 : 1);
        }
        std::fprintf(stderr, "talwynwav-cli: 没有可以转换的文件\n");
        return finish(run, 1);
    }
    runBatch(run);
    return finish(run, run.caught ? 128 + run.caught : run.failures == 0 ? 0 : 1);
}

}  // namespace talwyn::cli
