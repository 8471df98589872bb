/*
 * Groups tasks for album gain. AlbumKey ties each file to its album, and ShareAlbumLoudness gives
 * every request with the same key one shared LoudnessGroup and its index in it.
 */
#include "conversion/AlbumLoudness.h"

#include "media/loudness/LoudnessGroup.h"

#include <filesystem>
#include <map>
#include <memory>

namespace talwyn::conversion {

std::string AlbumKey(const std::string& input, const std::string& sheet) {
    // The prefixes keep a sheet's path from ever matching a folder's key.
    return sheet.empty() ? "folder\n" + std::filesystem::path(input).parent_path().string()
                         : "album\n" + sheet;
}

void ShareAlbumLoudness(std::vector<TaskRequest>& requests, const std::vector<std::string>& keys) {
    std::map<std::string, std::vector<size_t>> groups;
    std::vector<std::string> order;
    // Stops at the shorter of the two vectors. order keeps the first appearance of each key, so
    // groups are built in request order rather than the map's key order.
    for (size_t r = 0; r < requests.size() && r < keys.size(); ++r) {
        if (keys[r].empty()) {
            continue;
        }
        auto [at, added] = groups.try_emplace(keys[r]);
        if (added) {
            order.push_back(keys[r]);
        }
        at->second.push_back(r);
    }
    for (const std::string& key : order) {
        const std::vector<size_t>& members = groups[key];
        std::vector<media::LoudnessGroup::Member> files;
        for (const size_t r : members) {
            files.push_back({requests[r].input, requests[r].in.Range});
        }
        const auto group = std::make_shared<media::LoudnessGroup>(std::move(files));
        // Members are numbered in request order. For example, keys A, "", A put requests 0 and 2
        // in one group as members 0 and 1, and request 1 is left alone.
        for (size_t m = 0; m < members.size(); ++m) {
            requests[members[m]].in.Loudness = group;
            requests[members[m]].in.LoudnessMember = m;
        }
    }
}

}  // namespace talwyn::conversion
