/*
 * Builds the work list. Inputs are the command's arguments, then the entries of a list file, with
 * each folder expanded by ScanMediaFolder. Every candidate passes through one filter that drops
 * items of other shards (by an FNV-1a hash of the name) and, with keepStructure, sets the
 * subfolder its output goes to. Problems are printed to standard error and added to the caller's
 * failure count. wantedOutputOf later turns an item and the output folder into the output path it
 * would like.
 */
#include "cli/WorkList.h"

#include "cli/ShownText.h"
#include "joblist/MediaFolderScan.h"
#include "media/output/OutputName.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace talwyn::cli {
namespace {

namespace fs = std::filesystem;

// Where under the output folder a file goes: its folder relative to the root, when it lies
// under it.
std::optional<fs::path> subfolderUnder(const std::string& file, const std::string& root) {
    // Both paths are made absolute and normalised, then compared lexically without touching the
    // disk. For example, /music/a/b.flac under /music gives a/b.flac and so the subfolder "a",
    // while /other/x.flac gives ../other/x.flac and is refused.
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error).lexically_normal();
    const fs::path base = fs::absolute(root, error).lexically_normal();
    const fs::path relative = absolute.lexically_relative(base);
    if (error || relative.empty() || *relative.begin() == "..") {
        return std::nullopt;
    }
    return relative.parent_path();
}

}  // namespace

std::optional<Shard> parseShard(const std::string& text) {
    // %n records how many bytes were read, so trailing text is refused. "1/4x", "0/0", "4/4" and
    // any count above a million all give nothing.
    unsigned long index = 0, count = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%lu/%lu%n", &index, &count, &used) != 2 ||
        size_t(used) != text.size() || count == 0 || index >= count || count > 1'000'000) {
        return std::nullopt;
    }
    return Shard{unsigned(index), unsigned(count)};
}

uint64_t pathHash(const std::string& path) {
    // The FNV-1a 64-bit offset basis and prime. An empty path hashes to the basis itself.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : path) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

bool inShard(const std::string& path, const Shard& shard) {
    // Each path falls in exactly one of count shards, and the default Shard{0,1} takes everything.
    return pathHash(path) % shard.count == shard.index;
}

std::vector<WorkItem> collectWork(const WorkSources& sources, int& failures) {
    std::vector<std::string> named = sources.arguments;
    if (!sources.listFile.empty()) {
        std::string error;
        // A list that cannot be read is counted as a failure, but the arguments are still worked
        // on.
        if (!readPathList(sources.listFile, sources.nulSeparated, named, error)) {
            std::fprintf(stderr, "talwynwav-cli: %s\n", shownText(error).c_str());
            ++failures;
        }
    }
    // Without a root, found files keep the subfolder taken from the folder that was named.
    const bool underRoot = sources.keepStructure && !sources.root.empty();
    std::vector<WorkItem> work;
    const auto take = [&](WorkItem item) {
        // The shard is chosen from the name exactly as it is spelled, so workers must be given the
        // same spelling to split the same list.
        if (!inShard(item.name, sources.shard)) {
            return;
        }
        if (underRoot) {
            if (const auto subfolder = subfolderUnder(item.name, sources.root)) {
                item.subfolder = *subfolder;
            } else {
                item.problem = "不在 --root " + sources.root + " 之下";
            }
        }
        work.push_back(std::move(item));
    };
    for (const std::string& name : named) {
        std::error_code error;
        // Anything that is not a directory, including a path that does not exist (the error is
        // ignored), goes in as a file named as given.
        if (!fs::is_directory(name, error)) {
            WorkItem item;
            item.name = name;
            take(std::move(item));
            continue;
        }
        // The output folder is passed along so that it is left out when it lies inside a folder
        // being walked.
        const joblist::MediaFolderScan scan = joblist::ScanMediaFolder(name, sources.outputFolder);
        for (const fs::path& folder : scan.leftOut) {
            std::fprintf(stderr, "talwynwav-cli: 跳过输出文件夹 %s\n",
                         shownText(folder.string()).c_str());
        }
        for (const joblist::MediaFolderScan::Unreadable& problem : scan.unreadable) {
            std::fprintf(stderr, "talwynwav-cli: 无法读取目录 %s: %s\n",
                         shownText(problem.folder.string()).c_str(),
                         shownText(problem.reason).c_str());
            ++failures;
        }
        // An empty folder gets a warning but does not count as a failure.
        if (scan.files.empty() && scan.unreadable.empty()) {
            std::fprintf(stderr, "talwynwav-cli: 目录 %s 中没有文件\n", shownText(name).c_str());
        }
        for (const fs::path& file : scan.files) {
            WorkItem item;
            item.name = file.string();
            item.found = true;
            if (sources.keepStructure) {
                // The subfolder is relative to the folder as named. For example, scanning "in" and
                // finding in/a/b.flac gives "a".
                item.subfolder = file.lexically_relative(name).parent_path();
            }
            take(std::move(item));
        }
    }
    return work;
}

std::string wantedOutputOf(const WorkItem& item, const fs::path& folder, const std::string& ext) {
    std::error_code error;
    std::string into = (folder / item.subfolder).lexically_normal().string();
    // An empty subfolder leaves a trailing slash ("out/" for out and ""), which is trimmed here. A
    // lone "/" is kept.
    while (into.size() > 1 && into.back() == '/') {
        into.pop_back();
    }
    // An item with its own stem, an album track, names its output directly. Any other item's name
    // is derived from its absolute input path.
    if (!item.outputStem.empty()) {
        return into + "/" + item.outputStem + ext;
    }
    return media::outputPathFor(fs::absolute(item.name, error).string(), into, ext);
}

}  // namespace talwyn::cli
