#pragma once

#include "media/album/AlbumLayout.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// The sample ranges a layout gives one of its files (data tracks included), in the order they
// lie: what the layout test and the fuzz target check to cover each sample once.

namespace talwyn::test {

inline std::vector<std::pair<int64_t, int64_t>> sortedRangesOf(const media::AlbumLayout& layout,
                                                               int file) {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (const media::AlbumTrack& t : layout.tracks) {
        if (t.file == file) {
            ranges.emplace_back(t.firstSample, t.endSample);
        }
    }
    for (const media::DataTrack& t : layout.dataTracks) {
        if (t.file == file) {
            ranges.emplace_back(t.firstSample, t.endSample);
        }
    }
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) {
        // an empty range at the end of a file before the open one there
        const auto end = [](int64_t e) { return e < 0 ? INT64_MAX : e; };
        return a.first != b.first ? a.first < b.first : end(a.second) < end(b.second);
    });
    return ranges;
}

}  // namespace talwyn::test
