#pragma once

#include "cli/WorkList.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

// The albums among a run's work. A CUE sheet, named or found in a folder, becomes one item per
// track of the files it names; so does an image with a sheet beside it (or another sheet of its
// folder that names it) or inside it. An image a sheet of the run covers is not converted once
// more as one long file, and a multi-file sheet's files give its tracks once.

namespace talwyn::cli {

struct AlbumChoice {
    std::string encoding;               // the sheets' text encoding; empty: detected
    std::optional<std::set<int>> only;  // the track numbers to convert; none: all
    // An album is converted by the shard of its sheet's path, whichever shard its images fall to.
    Shard shard;
};

// "2,5-7" as track numbers; nothing for any other text.
std::optional<std::set<int>> parseTrackList(const std::string& text);

// Replaces the albums of the work by their tracks; notes gets what the user should know of them
// (a FILE found under another name, the encoding taken).
void expandAlbums(std::vector<WorkItem>& work, const AlbumChoice& choice,
                  std::vector<std::string>& notes);

}  // namespace talwyn::cli
