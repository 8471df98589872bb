#pragma once

#include "cli/PathList.h"
#include "media/TaskOptions.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What one run of talwynwav-cli convert works on: the files named, those of the folders named and
// those of a list, less those of other shards. Names are bytes, as given.

namespace talwyn::cli {

// One of count workers that share a work list without talking to each other: index from 0.
struct Shard {
    unsigned index = 0, count = 1;
};

// "K/N" with 0 <= K < N; nothing for any other text.
std::optional<Shard> parseShard(const std::string& text);
// FNV-1a of the path's bytes: the same on every machine and in every run.
uint64_t pathHash(const std::string& path);
bool inShard(const std::string& path, const Shard& shard);

struct WorkItem {
    std::string name;                 // as given, or the folder as given and the rest
    std::filesystem::path subfolder;  // where under the output folder its output goes
    bool found = false;               // found in a folder rather than named
    std::string problem;              // set when the item cannot be worked on
    // A track of an album: name is the image's and the track's ("CDImage.flac [03] 尾声"),
    // path the file read, range its part there, tags and outputStem its output's, cover the
    // picture for an image without one (empty: none), duration its length in microseconds (0:
    // unknown).
    std::string path;
    media::TInputRange range;
    std::optional<media::TTagList> tags;
    std::string cover;
    std::string outputStem;
    int64_t duration = 0;
    // What brought the track, as given (the sheet, the image or the folder's file), and its
    // number: what a report names, so that it matches the list it was given.
    std::string listed;
    int track = -1;

    // The file read.
    const std::string& file() const { return path.empty() ? name : path; }
};

struct WorkSources {
    std::vector<std::string> arguments;  // files and folders
    std::string listFile;                // "-" for standard input; empty: none
    bool nulSeparated = false;
    bool keepStructure = false;
    std::string root;  // for keepStructure: the tree the inputs' folders are mirrored from
    Shard shard;
    // The run's output folder: not walked when it lies inside a folder named.
    std::filesystem::path outputFolder;
};

// Where the item's output is wanted: its name with the extension ext, in its subfolder of the
// output folder (the name really used is taken when its task starts).
std::string wantedOutputOf(const WorkItem& item, const std::filesystem::path& folder,
                           const std::string& ext);

// The work of this shard, in the order given; folders that cannot be read are counted as
// failures with a line on standard error.
std::vector<WorkItem> collectWork(const WorkSources& sources, int& failures);

}  // namespace talwyn::cli
