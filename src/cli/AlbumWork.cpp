/*
 * Turns CUE albums in a run's work list into one work item per track. expandAlbums makes two
 * passes. The first reads every listed sheet and records the device and inode of each image it
 * names. The second walks the list in order, replaces each sheet by its tracks, drops the images a
 * sheet covers and asks whether a lone audio file has an album of its own. sheetsDone holds each
 * sheet path once, so a sheet reached twice, directly or through several of its images, adds its
 * tracks once.
 */
#include "cli/AlbumWork.h"

#include "media/album/AlbumReader.h"
#include "media/album/CueFileLookup.h"
#include "media/album/SheetFolders.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <utility>

namespace talwyn::cli {
namespace {

namespace fs = std::filesystem;

using FileId = std::pair<dev_t, ino_t>;

// Device and inode, so one file reached under two names (a link, another relative path) matches. A
// file stat cannot reach gives nothing and matches no other.
std::optional<FileId> idOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileId{status.st_dev, status.st_ino};
}

// The items of an album's tracks, in the place of the item that brought it.
void addTracks(const WorkItem& from, const media::Album& album, const AlbumChoice& choice,
               std::vector<WorkItem>& work, std::vector<std::string>& notes) {
    const std::string sheet = album.sheet;
    for (const std::string& note : album.notes) {
        notes.push_back(sheet + ": " + note);
    }
    // The encoding taken is noted unless it is UTF-8 or was forced.
    if (!album.encoding.empty() && album.encoding != "UTF-8" && !album.forced) {
        notes.push_back(sheet + ": 按 " + album.encoding + " 编码读取 (可用 --cue-encoding 指定)");
    }
    // A failed album gives back the bringing item with the album's error, under the name the user
    // gave.
    if (!album.ok()) {
        WorkItem failed = from;
        failed.problem = album.error;
        work.push_back(std::move(failed));
        return;
    }
    size_t added = 0;
    for (const media::AlbumTrackJob& track : album.tracks) {
        // With a track list, numbers not in it are skipped; without one, every track is taken.
        if (choice.only && !choice.only->count(track.number)) {
            continue;
        }
        WorkItem item = from;
        item.name = track.shown;
        item.listed = from.name;
        item.track = track.number;
        item.path = track.image;
        item.range = track.range;
        item.tags = track.tags;
        item.cover = track.cover;
        item.outputStem = track.name;
        item.duration = track.duration;
        item.problem = track.error;
        item.found = false;  // a track is wanted, wherever its sheet was found
        work.push_back(std::move(item));
        ++added;
    }
    // Only a track list that matched nothing gives a failed item; an album with no tracks and no
    // list adds nothing.
    if (added == 0 && choice.only) {
        WorkItem failed = from;
        failed.problem = "--tracks 所列的音轨在这张专辑中都没有";
        work.push_back(std::move(failed));
    }
}

}  // namespace

std::optional<std::set<int>> parseTrackList(const std::string& text) {
    std::set<int> numbers;
    size_t at = 0;
    // "<=" so the part after the last comma is read too. "2,5-7" gives {2,5,6,7}, while "", "2,",
    // "5-", "-5" and "7-5" all give nothing, since an empty number reads as -1.
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        const size_t dash = part.find('-');
        const auto number = [](const std::string& digits) -> int {
            // One or two digits only, so numbers run from 0 to 99, and "5-6-7" fails on "6-7".
            if (digits.empty() || digits.size() > 2 ||
                digits.find_first_not_of("0123456789") != std::string::npos) {
                return -1;
            }
            return std::stoi(digits);
        };
        const int first = number(part.substr(0, dash));
        const int last = dash == std::string::npos ? first : number(part.substr(dash + 1));
        if (first < 0 || last < first) {
            return std::nullopt;
        }
        for (int n = first; n <= last; ++n) {
            numbers.insert(n);
        }
        // At the end comma equals the size, so at goes past it and the loop stops.
        at = comma + 1;
    }
    return numbers;
}

void expandAlbums(std::vector<WorkItem>& work, const AlbumChoice& choice,
                  std::vector<std::string>& notes) {
    // The sheets first: the files they read are theirs wherever the files come in the list.
    std::map<size_t, media::Album> sheets;
    std::map<FileId, bool> covered;  // image -> its tracks are listed already
    for (size_t i = 0; i < work.size(); ++i) {
        // Only items without a problem whose name is a sheet are read here.
        if (work[i].problem.empty() && media::AlbumReader::isSheet(work[i].name)) {
            media::Album album = media::AlbumReader::readSheet(work[i].name, choice.encoding);
            for (const std::string& image : album.images) {
                if (const auto id = idOf(image)) {
                    // emplace keeps the first entry for an image that two sheets name.
                    covered.emplace(*id, false);
                }
            }
            sheets.emplace(i, std::move(album));
        }
    }
    std::vector<WorkItem> expanded;
    media::SheetFolders folders;
    std::set<std::string> sheetsDone;
    for (size_t i = 0; i < work.size(); ++i) {
        WorkItem& item = work[i];
        if (const auto sheet = sheets.find(i); sheet != sheets.end()) {
            // The same sheet listed twice gives its tracks once; the later copy is dropped.
            if (sheetsDone.insert(sheet->second.sheet).second) {
                addTracks(item, sheet->second, choice, expanded, notes);
            }
            continue;
        }
        // Items that already carry a problem get no id and pass through unchanged.
        const auto id = item.problem.empty() ? idOf(item.name) : std::nullopt;
        // An image that a sheet of the run names is left to that sheet, wherever it stands in the
        // list.
        if (id && covered.count(*id)) {
            continue;  // its sheet's tracks are its conversion
        }
        if (id && media::CueFileLookup::audioName(item.name)) {
            const fs::path folder = fs::path(item.name).parent_path();
            const media::Album album = media::AlbumReader::albumOf(
                item.name, choice.encoding, nullptr, folders.hasSheet(folder));
            // An album that has no tracks and no error means the file is a plain one, and it stays
            // a single item.
            if (!album.tracks.empty() || !album.ok()) {
                // The album is this run's when the file is its own sheet or the sheet's path falls
                // in the run's shard; otherwise it is dropped here and left to the shard that
                // holds its sheet.
                const bool ours = album.sheet == item.name || inShard(album.sheet, choice.shard);
                if (ours && sheetsDone.insert(album.sheet).second) {
                    for (const std::string& image : album.images) {
                        if (const auto imageId = idOf(image)) {
                            // Its images are marked, so later entries for the same images are
                            // skipped.
                            covered.emplace(*imageId, true);
                        }
                    }
                    addTracks(item, album, choice, expanded, notes);
                }
                continue;
            }
        }
        expanded.push_back(std::move(item));
    }
    // The expanded list replaces work, whose moved-from items are not read again.
    work = std::move(expanded);
}

}  // namespace talwyn::cli
