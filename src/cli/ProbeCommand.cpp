/*
 * Implements the probe command. parse turns the arguments into ProbeOptions, and runProbe then
 * takes each file in order, either as a CUE sheet read through AlbumReader or as a media file
 * loaded through the shared ProbeCache and searched for a sheet. When loudness is asked for,
 * measureLoudness groups the whole file and its tracks by image, so each image gets one
 * measureParts call. Each file ends as one JSON line built through jsonLine, or as a text block.
 * The exit status becomes 1 once any file is refused, has an unusable sheet, or fails a loudness
 * measure.
 */
#include "cli/CliCommands.h"

#include "cli/CommandLineText.h"
#include "cli/RunReport.h"
#include "cli/ShownText.h"
#include "media/Logger.h"
#include "media/album/AlbumReader.h"
#include "media/input/ProbeCache.h"
#include "media/loudness/LoudnessAnalysis.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

namespace talwyn::cli {
namespace {

const char* const kUsage =
    "用法: talwynwav-cli probe [--json] [--verbose] [--loudness] [--cue-encoding NAME] [--] "
    "FILE...\n"
    "\n"
    "描述每个文件: 容器、时长、比特率、每个流 (视频的旋转, 音频的采样位数)、封面和标签;\n"
    "CUE 文件和带有 CUE 的整轨文件还列出音轨 (JSON 中为 \"tracks\", 位置以采样计)。\n"
    "有文件被拒绝 (不是音频或视频, 或无法读取) 时退出码为 1, 命令行错误为 2。\n"
    "\n"
    "选项:\n"
    "  --json            每个文件输出一行 JSON 对象 (JSON Lines, UTF-8), 按文件的顺序;\n"
    "                    被拒绝的文件给出 {\"file\": …, \"error\": …}\n"
    "  --loudness        还测量响度 (整段的 LUFS)、响度范围 (LU)、真峰值 (dBTP) 和采样峰值\n"
    "                    (dBFS), 整轨文件的每条音轨也测; 要解码整个文件。JSON 中为\n"
    "                    \"loudness\": {\"integrated\", \"range\", \"true_peak\", "
    "\"sample_peak\"},\n"
    "                    全是静音时 integrated 为 null, 无法测量时为 {\"error\": …};\n"
    "                    有文件无法测量时退出码为 1\n"
    "  --verbose         在标准错误上显示 FFmpeg 库自己的日志\n"
    "  --cue-encoding NAME  CUE 文件的文字编码 (如 GB18030), 不自动识别\n"
    "  --                选项到此为止 (用于以 \"-\" 开头的文件名)\n"
    "  -h, --help        显示本说明并退出\n";

// Filled by parse. When help is set, runProbe prints the usage and returns before it looks at any
// file.
struct ProbeOptions {
    bool json = false;
    bool verbose = false;
    bool loudness = false;
    bool help = false;
    std::string cueEncoding;
    std::vector<std::string> files;
};

// Returns the error text, or nullopt on success. A leading "probe" is put first because
// QCommandLineParser takes the first entry as the program name. Single-dash words such as -json
// are read as long options. Files are required only when --help is not given.
std::optional<std::string> parse(const std::vector<std::string>& args, ProbeOptions& options) {
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption verbose(QStringLiteral("verbose"));
    const QCommandLineOption loudness(QStringLiteral("loudness"));
    const QCommandLineOption cueEncoding(QStringLiteral("cue-encoding"), {},
                                         QStringLiteral("NAME"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({json, verbose, loudness, cueEncoding, help});
    if (!parser.parse(QStringList{QStringLiteral("probe")} + asTexts(args))) {
        return optionErrorText(parser);
    }
    options.json = parser.isSet(json);
    options.verbose = parser.isSet(verbose);
    options.loudness = parser.isSet(loudness);
    options.help = parser.isSet(help);
    options.cueEncoding = asBytes(parser.value(cueEncoding));
    options.files = asByteStrings(parser.positionalArguments());
    if (!options.help && options.files.empty()) {
        return "probe 至少需要一个文件";
    }
    return std::nullopt;
}

// The probe's description with the file's name, its first line, shown safely. The name is taken
// off by its length, not at a line's end: a name may hold a newline too.
std::string described(const media::ProbedFile& probe, const std::string& file) {
    const std::string text = probe.infoText;
    const std::string head = "文件: " + file + "\n";
    if (text.compare(0, head.size(), head) != 0) {
        // Not the layout expected: each line on its own, at the price of a newline in the name.
        std::string shown;
        for (size_t start = 0; start < text.size();) {
            // find gives npos when no newline follows, and min turns that into the text's size, so
            // a last line without a newline is kept and gets no newline added.
            const size_t end = std::min(text.find('\n', start), text.size());
            shown += shownText(std::string_view(text).substr(start, end - start));
            shown += end < text.size() ? "\n" : "";
            start = end + 1;
        }
        return shown;
    }
    // Only the name goes through shownText; the rest of the description is kept as it came.
    return "文件: " + shownText(file) + "\n" + text.substr(head.size());
}

// Zero or less stands for unknown and becomes null in the JSON; a duration of 0 gives null rather
// than 0.
QJsonValue positive(double value) {
    return value > 0 ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

QJsonValue positive(int64_t value) {
    return value > 0 ? QJsonValue(qint64(value)) : QJsonValue(QJsonValue::Null);
}

// Built from the byte count, so a NUL byte inside the text does not cut it short.
QString utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A stream whose video flag is false is described as audio. The codec tag is null when it is
// empty. bits_per_sample and sample_format are both null when the bit depth is zero or less.
QJsonObject streamObject(const media::StreamSummary& s) {
    QJsonObject stream{{"index", s.index},
                       {"type", s.video ? "video" : "audio"},
                       {"codec", utf8(s.codec)},
                       {"codec_tag", s.codecTag.empty() ? QJsonValue() : utf8(s.codecTag)},
                       {"bit_rate", positive(s.bitRate)}};
    if (s.video) {
        stream.insert("width", s.width);
        stream.insert("height", s.height);
        stream.insert("frame_rate", positive(s.frameRate));
        // As the picture is turned to be seen: the display matrix's clockwise turn and flip.
        stream.insert("rotation", s.orientation.clockwiseDegrees());
        stream.insert("mirrored", s.orientation.mirrored);
        stream.insert("display_width", s.uprightWidth());
        stream.insert("display_height", s.uprightHeight());
    } else {
        stream.insert("sample_rate", s.sampleRate);
        stream.insert("channels", s.channels);
        stream.insert("bits_per_sample", s.bitsPerSample > 0 ? QJsonValue(s.bitsPerSample)
                                                             : QJsonValue(QJsonValue::Null));
        stream.insert("sample_format", s.bitsPerSample <= 0 ? QJsonValue(QJsonValue::Null)
                                       : s.floatSamples     ? QJsonValue("float")
                                                            : QJsonValue("integer"));
    }
    return stream;
}

// What the text description says, as one object: the container under "format" (its tags
// there, as keys are unique per file), each stream under "streams", and the cover.
QJsonObject describedObject(const media::ProbedFile& probe, const std::string& file) {
    const media::TFileStreamInfo& info = probe.info;
    QJsonObject tags;
    for (const auto& [key, value] : info.Tags) {
        tags.insert(utf8(key), utf8(value));
    }
    const QJsonObject format{{"name", utf8(info.FormatName)},
                             {"long_name", utf8(info.FormatLongName)},
                             {"duration", positive(info.Duration / 1e6)},
                             {"start_time", info.StartTime / 1e6},
                             {"bit_rate", positive(info.BitRate)},
                             {"size", qint64(probe.fileSize)},
                             {"tags", tags}};
    QJsonArray streams;
    for (const media::StreamSummary& s : info.Streams) {
        streams.append(streamObject(s));
    }
    QJsonValue cover(QJsonValue::Null);
    // A negative cover index means there is no cover, and "cover" stays null.
    if (info.Cover.index >= 0) {
        cover = QJsonObject{{"stream", info.Cover.index},
                            {"codec", utf8(info.Cover.codec)},
                            {"width", info.Cover.width},
                            {"height", info.Cover.height},
                            {"bytes", qint64(info.Cover.bytes)}};
    }
    QJsonObject object;
    insertFileName(object, QStringLiteral("file"), file);
    object.insert("format", format);
    object.insert("streams", streams);
    object.insert("cover", cover);
    return object;
}

// What was measured of a file or a track; none when it was not asked for.
using Loudness = std::optional<media::LoudnessOutcome>;

// Figures kept to a hundredth: finer says nothing a listener or a gain could use.
QJsonValue hundredths(double value) {
    // Rounds to two decimals: -14.236 gives -14.24.
    return std::round(value * 100) / 100;
}

QJsonObject loudnessObject(const media::LoudnessOutcome& outcome) {
    // An outcome without figures carries only its error and gives {"error": …}.
    if (!outcome.figures) {
        return {{"error", utf8(outcome.error)}};
    }
    const media::LoudnessFigures& figures = *outcome.figures;
    return {{"integrated",
             figures.integrated ? hundredths(*figures.integrated) : QJsonValue(QJsonValue::Null)},
            {"range", hundredths(figures.range)},
            {"true_peak", hundredths(figures.truePeak)},
            {"sample_peak", hundredths(figures.samplePeak)}};
}

std::string loudnessText(const media::LoudnessOutcome& outcome) {
    if (!outcome.figures) {
        return shownText(outcome.error);
    }
    const media::LoudnessFigures& figures = *outcome.figures;
    if (!figures.integrated) {
        return "响度: 静音";
    }
    // snprintf stops at 160 bytes, cutting the line short if the figures ever need more.
    char text[160];
    std::snprintf(text, sizeof text,
                  "响度: %.1f LUFS, 响度范围 %.1f LU, 真峰值 %.1f dBTP, 采样峰值 %.1f dBFS",
                  *figures.integrated, figures.range, figures.truePeak, figures.samplePeak);
    return text;
}

// The file itself (when it is not a sheet) and each usable track of its album, each image read
// once for all that lie in it. The file's own outcome comes first, then one a track (none for a
// track that cannot be converted: its error says why).
struct AlbumLoudness {
    // Empty when the file was not measured: a sheet, or a run without --loudness.
    Loudness file;
    // One slot for each album track, by position; a slot stays empty for a track that was not
    // measured.
    std::vector<Loudness> tracks;

    bool allMeasured() const {
        // A missing outcome counts as measured; only an outcome without figures fails the check.
        const auto measured = [](const Loudness& one) { return !one || one->figures; };
        return measured(file) && std::all_of(tracks.begin(), tracks.end(), measured);
    }
};

// Works through a map from image file to track positions, so each image is decoded by one
// measureParts call. When mediaFile is true, the whole file is passed first as a default range,
// followed by the ranges of its usable tracks. The outcomes are then handed out in the same order
// the ranges were pushed.
AlbumLoudness measureLoudness(const std::string& file, bool mediaFile, const media::Album& album) {
    AlbumLoudness measured;
    measured.tracks.resize(album.tracks.size());
    std::map<std::string, std::vector<size_t>> byImage;
    if (mediaFile) {
        // Makes the file's entry even when no track lies in it, so the whole file is still
        // measured.
        byImage[file];
    }
    for (size_t i = 0; i < album.tracks.size(); ++i) {
        // Nothing is measured for the tracks of an unusable album or for tracks with an error;
        // their slots stay empty.
        if (album.ok() && album.tracks[i].error.empty()) {
            byImage[album.tracks[i].image].push_back(i);
        }
    }
    for (const auto& [image, tracks] : byImage) {
        // A sheet (mediaFile false) never gets a whole-file measure, even if a track's image has
        // the sheet's own name.
        const bool whole = mediaFile && image == file;
        std::vector<media::TInputRange> ranges;
        if (whole) {
            ranges.emplace_back();
        }
        for (const size_t i : tracks) {
            ranges.push_back(album.tracks[i].range);
        }
        std::vector<media::LoudnessOutcome> outcomes =
            media::LoudnessAnalysis::measureParts(image, ranges);
        // next walks the outcomes in the order the ranges were pushed: the whole file first, then
        // each track of this image.
        auto next = outcomes.begin();
        if (whole) {
            measured.file = std::move(*next++);
        }
        for (const size_t i : tracks) {
            measured.tracks[i] = std::move(*next++);
        }
    }
    return measured;
}

// Gives one object for each album track, in order. The loudness vector is indexed by track
// position: at is taken from tracks.size() before the append, so it matches the current track. tag
// returns the first tag of that name, or an empty string.
QJsonArray trackArray(const media::Album& album, const std::vector<Loudness>& loudness = {}) {
    QJsonArray tracks;
    for (const media::AlbumTrackJob& track : album.tracks) {
        const auto tag = [&track](const char* key) {
            for (const auto& [name, value] : track.tags) {
                if (name == key) {
                    return utf8(value);
                }
            }
            return QString();
        };
        QJsonObject object{
            {"number", track.number},
            {"title", tag("title")},
            {"performer", tag("artist")},
            {"start", qint64(track.range.First)},
            // A last track runs to the end of its file: as long as the file holds it.
            {"length", !track.range.toEnd()
                           ? QJsonValue(qint64(track.range.End - track.range.First))
                       : track.samples >= 0 ? QJsonValue(qint64(track.samples))
                                            : QJsonValue(QJsonValue::Null)},
            {"sample_rate", track.range.SampleRate}};
        insertFileName(object, QStringLiteral("file"), track.image);
        if (!track.error.empty()) {
            object.insert("error", utf8(track.error));
        }
        if (const size_t at = size_t(tracks.size()); at < loudness.size() && loudness[at]) {
            object.insert("loudness", loudnessObject(*loudness[at]));
        }
        tracks.append(object);
    }
    return tracks;
}

// An album's sheet and tracks as lines: one a track, its place in its file and its length.
std::string albumText(const media::Album& album, const std::vector<Loudness>& loudness = {}) {
    std::string text = "CUE: " + shownText(album.sheet) +
                       (album.encoding.empty() ? "" : " (" + album.encoding + ")") + "\n";
    for (const std::string& note : album.notes) {
        text += "  " + shownText(note) + "\n";
    }
    if (!album.ok()) {
        return text + "  无法使用: " + shownText(album.error) + "\n";
    }
    // Turns a sample count at a rate into mm:ss.hh: 6615000 samples at 44100 give 15000
    // hundredths, shown as 02:30.00. Minutes are not wrapped at the hour, and a rate of zero shows
    // 00:00.00.
    const auto clock = [](int64_t samples, int rate) {
        char shown[32];
        const int64_t hundredths = rate > 0 ? samples * 100 / rate : 0;
        std::snprintf(shown, sizeof shown, "%02lld:%02lld.%02lld", (long long)(hundredths / 6000),
                      (long long)(hundredths / 100 % 60), (long long)(hundredths % 100));
        return std::string(shown);
    };
    for (size_t at = 0; at < album.tracks.size(); ++at) {
        const media::AlbumTrackJob& track = album.tracks[at];
        text +=
            "  " + shownText(track.label) + "  " +
            clock(track.range.First, track.range.SampleRate) + "  " +
            (track.duration > 0 ? clock(track.duration / 10'000, 100) : std::string("--:--.--")) +
            "  " + shownText(std::filesystem::path(track.image).filename().string());
        text += track.error.empty() ? "\n" : "  (" + shownText(track.error) + ")\n";
        if (at < loudness.size() && loudness[at]) {
            text += "    " + loudnessText(*loudness[at]) + "\n";
        }
    }
    return text;
}

// One compact line of UTF-8 JSON. Qt escapes the C0 controls; DEL and the C1 controls
// (U+0080..U+009F, CSI among them) it leaves raw, and a terminal may obey them, so they are
// escaped too. They can only stand inside strings, where "\u00NN" means the same character.
std::string jsonLine(const QJsonObject& object) {
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::string line;
    line.reserve(size_t(json.size()) + 1);
    char escaped[8];
    for (qsizetype at = 0; at < json.size(); ++at) {
        const auto c = uchar(json[at]);
        // next is 0 past the end, which fails the range test, so a lone 0xC2 as the last byte is
        // copied as it is.
        const auto next = at + 1 < json.size() ? uchar(json[at + 1]) : 0;
        if (c == 0x7f) {
            line += "\\u007f";
        } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(next));
            line += escaped;
            ++at;
        } else {
            line += char(c);
        }
    }
    return line + "\n";
}

}  // namespace

// Options are parsed and help is handled first. The logger receiver is set before any file is
// opened, so the library lines of every file follow --verbose.
int runProbe(const std::vector<std::string>& args) {
    ProbeOptions options;
    if (const auto problem = parse(args, options)) {
        return usageError(*problem, "talwynwav-cli probe --help");
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The libraries' own lines ("[mp3 @ 0x…] …") are for whoever asked for them: a refusal is
    // told in the tool's words, and JSON on standard output must stay JSON.
    if (options.verbose) {
        // Each library line goes through shownText to standard error, indented. Without --verbose,
        // a receiver that drops every line is set instead.
        media::Logger::setReceiver(
            [](uint32_t, int, const std::string& text) {
                std::fprintf(stderr, "  %s\n", shownText(text).c_str());
            },
            4);
    } else {
        media::Logger::setReceiver([](uint32_t, int, const std::string&) {}, 0);
    }
    int status = 0;
    for (const std::string& file : options.files) {
        // A sheet gets no format object, and its loudness is measured per track only, since
        // mediaFile is passed as false.
        if (media::AlbumReader::isSheet(file)) {
            const media::Album album = media::AlbumReader::readSheet(file, options.cueEncoding);
            const AlbumLoudness loudness =
                options.loudness ? measureLoudness(file, false, album) : AlbumLoudness();
            if (options.json) {
                QJsonObject object;
                insertFileName(object, QStringLiteral("file"), file);
                object.insert("encoding", utf8(album.encoding));
                if (!album.ok()) {
                    object.insert("error", utf8(album.error));
                }
                object.insert("tracks", trackArray(album, loudness.tracks));
                std::fputs(jsonLine(object).c_str(), stdout);
                // Flushed after each line, so a reader sees each file's object as soon as it is
                // done.
                std::fflush(stdout);
            } else {
                std::fputs((albumText(album, loudness.tracks) + "\n").c_str(), stdout);
            }
            // Once the status is 1 it stays so; a good file never sets it back to 0.
            status = album.ok() && loudness.allMeasured() ? status : 1;
            continue;
        }
        // Through the program's probe cache: the look for a sheet inside the file takes this
        // probe instead of making its own.
        std::string error;
        const auto probed = media::ProbeCache::shared().load(file, {}, error);
        const bool loaded = probed != nullptr;
        const media::Album album =
            loaded ? media::AlbumReader::albumOf(file, options.cueEncoding) : media::Album();
        const AlbumLoudness loudness =
            loaded && options.loudness ? measureLoudness(file, true, album) : AlbumLoudness();
        if (options.json) {
            QJsonObject refusal;
            if (!loaded) {
                insertFileName(refusal, QStringLiteral("file"), file);
                refusal.insert("error", utf8(error));
            }
            // A refused file still gives one JSON line with its name and error, which keeps one
            // line for each file, in order.
            QJsonObject object = loaded ? describedObject(*probed, file) : refusal;
            if (loudness.file) {
                object.insert("loudness", loudnessObject(*loudness.file));
            }
            // Tracks are added only when the file holds a usable sheet that has tracks.
            if (album.ok() && !album.tracks.empty()) {
                insertFileName(object, QStringLiteral("cue_sheet"), album.sheet);
                object.insert("tracks", trackArray(album, loudness.tracks));
            }
            std::fputs(jsonLine(object).c_str(), stdout);
            std::fflush(stdout);
        } else if (loaded) {
            std::fputs(
                (described(*probed, file) +
                 (loudness.file ? loudnessText(*loudness.file) + "\n" : "") +
                 (album.tracks.empty() && album.ok() ? "" : albumText(album, loudness.tracks)) +
                 "\n")
                    .c_str(),
                stdout);
        } else {
            // In text mode a refusal goes to standard error, so standard output holds only
            // descriptions.
            std::fprintf(stderr, "talwynwav-cli: %s\n", shownText(error).c_str());
        }
        status = loaded && loudness.allMeasured() ? status : 1;
    }
    return status;
}

}  // namespace talwyn::cli
