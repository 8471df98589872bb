#include "media/album/AlbumReader.h"

#include "media/album/AlbumLayout.h"
#include "media/album/CueFileLookup.h"
#include "media/album/CueSheet.h"
#include "media/album/FlacCueSheet.h"
#include "media/album/SheetText.h"
#include "media/input/ProbeCache.h"
#include "media/output/OutputName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <set>

namespace talwyn::media {
namespace {

namespace fs = std::filesystem;

// More entries than this in a sheet's folder are not looked through for its files.
constexpr size_t kMostFolderNames = 20000;
// Nor more sheets than this for an image's.
constexpr int kMostSheets = 64;

bool endsWithCue(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".cue";
}

// The bytes of a sheet file, or why it cannot be read: only a regular file of a sheet's size.
bool readSheetBytes(const std::string& path, std::string& bytes, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "无法打开 CUE 文件 " + path;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "CUE 文件 " + path + " 不是普通文件";
    } else if (uint64_t(st.st_size) > SheetText::kMaxBytes) {
        error = "CUE 文件太大 (" + std::to_string(st.st_size) + " 字节): " + path;
    } else {
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                error = "读取 CUE 文件出错: " + path;
            }
            if (got <= 0) {
                break;
            }
            done += size_t(got);
        }
        bytes.resize(done);  // a file that shrank meanwhile is read as it is now
    }
    ::close(fd);
    return error.empty();
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
        if (names.size() >= kMostFolderNames) {
            break;
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Where a name stands among those ripping tools and players give an album's cover, the most
// telling first; -1 for any other name.
int coverRank(const std::string& name) {
    static const char* const stems[] = {"cover", "folder", "front"};
    static const char* const extensions[] = {".jpg", ".png", ".jpeg"};
    const std::string lower = lowerCase(name);
    int rank = 0;
    for (const char* stem : stems) {
        for (const char* extension : extensions) {
            if (lower == std::string(stem) + extension) {
                return rank;
            }
            ++rank;
        }
    }
    return -1;
}

// The folder's picture of the album's cover; empty when it has none.
std::string coverBeside(const fs::path& folder) {
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    std::string best;
    int bestRank = -1;
    for (const std::string& name : namesIn(where)) {
        const int rank = coverRank(name);
        std::error_code error;
        // A folder or a pipe of the name is no picture: one of a lesser name may be.
        if (rank >= 0 && (bestRank < 0 || rank < bestRank) &&
            fs::is_regular_file(where / name, error)) {
            best = name;
            bestRank = rank;
        }
    }
    return best.empty() ? std::string() : (folder / best).string();
}

// A sheet read as far as its text and the files its FILE lines mean.
struct LoadedSheet {
    CueSheet sheet;
    std::vector<CueFileChoice> files;
};

bool loadSheet(Album& album, const std::string& bytes, const std::string& encoding,
               const std::string& sheetPath, const std::string& embeddedIn, LoadedSheet& loaded) {
    const SheetTextResult text = SheetText::decode(bytes, encoding);
    album.encoding = text.encoding;
    album.forced = text.forced;
    if (!text.ok()) {
        album.error = text.error;
        return false;
    }
    ParsedCueSheet parsed = CueSheet::parse(text.text);
    if (!parsed.ok()) {
        album.error = "CUE 文件 " + sheetPath + ": " + parsed.error;
        return false;
    }
    loaded.sheet = std::move(parsed.sheet);
    if (!embeddedIn.empty()) {
        // A sheet inside an image speaks of that image, whatever its FILE lines say.
        for (size_t i = 0; i < loaded.sheet.files.size(); ++i) {
            loaded.files.push_back({CueFileMatch::Exact, embeddedIn, {}});
        }
        return true;
    }
    const fs::path sheet(sheetPath);
    const std::vector<std::string> names =
        namesIn(sheet.parent_path().empty() ? "." : sheet.parent_path());
    for (const CueFile& file : loaded.sheet.files) {
        loaded.files.push_back(CueFileLookup::find(sheet.parent_path().string(), names, file.name,
                                                   sheet.stem().string(),
                                                   loaded.sheet.files.size() == 1));
    }
    return true;
}

// A sheet file read as far as its text and the files it names.
bool openSheet(const std::string& sheetPath, const std::string& encoding, Album& album,
               LoadedSheet& loaded) {
    album.sheet = sheetPath;
    std::string bytes;
    return readSheetBytes(sheetPath, bytes, album.error) &&
           loadSheet(album, bytes, encoding, sheetPath, {}, loaded);
}

// Whether the disc's tracks name performers of their own: then the output names carry them.
bool performersDiffer(const CueSheet& sheet) {
    return std::any_of(sheet.tracks.begin(), sheet.tracks.end(), [&](const CueTrack& track) {
        return track.audio() && !track.performer.empty() && track.performer != sheet.performer;
    });
}

TTagList tagsOf(const AlbumTags& t) {
    TTagList tags;
    const auto add = [&tags](const char* key, const std::string& value) {
        if (!value.empty()) {
            tags.emplace_back(key, value);
        }
    };
    add("title", t.title);
    add("artist", t.performer);
    add("album", t.album);
    add("album_artist", t.albumArtist);
    add("composer", t.songwriter);
    add("date", t.date);
    add("genre", t.genre);
    add("comment", t.comment);
    add("isrc", t.isrc);
    // "3/12", or "3" when the total is not known. (Built by appending: GCC 12 at -O3 warns
    // falsely of overlapping copies where a literal is added to a temporary string.)
    const auto ofTotal = [](int number, int total) {
        std::string text = std::to_string(number);
        if (total > 0) {
            text += '/';
            text += std::to_string(total);
        }
        return text;
    };
    if (t.trackNumber > 0) {
        add("track", ofTotal(t.trackNumber, t.trackTotal));
    }
    if (t.discNumber > 0) {
        add("disc", ofTotal(t.discNumber, t.discTotal));
    }
    return tags;
}

// Probes the sheet's files and lays its tracks out over them.
void layOut(Album& album, const LoadedSheet& loaded, const std::atomic<bool>* abandon) {
    std::vector<FileExtent> extents(loaded.files.size());
    std::vector<std::string> fileErrors(loaded.files.size());
    for (size_t i = 0; i < loaded.files.size(); ++i) {
        const CueFileChoice& choice = loaded.files[i];
        if (!choice.note.empty()) {
            album.notes.push_back(choice.note);
        }
        if (!choice.found()) {
            fileErrors[i] = "CUE 中的文件 " + loaded.sheet.files[i].name + " 不存在";
            continue;
        }
        std::string error;
        const auto probed = ProbeCache::shared().load(choice.path, {}, error, abandon);
        if (!probed) {
            fileErrors[i] = "无法读取 " + choice.path + ": " + error;
            continue;
        }
        const TFileStreamInfo& info = probed->info;
        for (const StreamSummary& stream : info.Streams) {
            if (stream.index == info.BestAudio) {
                extents[i].sampleRate = stream.sampleRate;
            }
        }
        if (extents[i].sampleRate <= 0) {
            fileErrors[i] = choice.path + " 中没有声音";
        } else if (info.Duration > 0) {
            extents[i].samples = (info.Duration * extents[i].sampleRate + 500'000) / 1'000'000;
        }
        if (std::none_of(album.images.begin(), album.images.end(),
                         [&](const std::string& image) { return image == choice.path; })) {
            album.images.push_back(choice.path);
        }
    }
    const AlbumLayout layout = AlbumLayout::of(loaded.sheet, extents);
    if (!layout.ok()) {
        album.error = layout.error;
        return;
    }
    const bool withPerformer = performersDiffer(loaded.sheet);
    const std::string cover = coverBeside(fs::path(album.sheet).parent_path());
    for (const AlbumTrack& track : layout.tracks) {
        AlbumTrackJob job;
        job.number = track.number;
        const size_t file = size_t(track.file);
        job.image = loaded.files.at(file).path;
        const int rate = extents.at(file).sampleRate;
        // A track the sheet ends past the end of its file asks for all the sheet says: what the
        // file holds is converted, and the conversion says it is incomplete.
        const int64_t askedEnd = track.endPastFile >= 0 ? track.endPastFile : track.endSample;
        job.range = {track.firstSample, askedEnd < 0 ? TInputRange::kToEnd : askedEnd, rate};
        const int64_t end = track.endSample >= 0 ? track.endSample : extents[file].samples;
        job.duration =
            rate > 0 && end > track.firstSample ? (end - track.firstSample) * 1'000'000 / rate : 0;
        job.samples = end >= track.firstSample ? end - track.firstSample : -1;
        job.tags = tagsOf(track.tags);
        const std::string title = !track.tags.title.empty() ? track.tags.title
                                  : track.number == 0       ? "隐藏音轨"
                                                            : "音轨";
        const std::string who = withPerformer && !track.tags.performer.empty()
                                    ? track.tags.performer + " - "
                                    : std::string();
        job.name = safeFileStem(twoDigits(track.number) + " " + who + title);
        job.label = std::string("[").append(twoDigits(track.number)).append("] ").append(title);
        job.shown =
            std::string(job.image.empty() ? album.sheet : job.image).append(" ").append(job.label);
        job.error = !fileErrors[file].empty() ? fileErrors[file] : track.error;
        job.cover = cover;
        album.tracks.push_back(std::move(job));
    }
}

// The sheet embedded in the image: a CUESHEET tag (Vorbis comment, APEv2 item), which has
// titles, else a FLAC file's CUESHEET block.
std::string embeddedSheet(const std::string& imagePath, const std::atomic<bool>* abandon) {
    std::string error;
    const auto probed = ProbeCache::shared().load(imagePath, {}, error, abandon);
    if (!probed) {
        return {};
    }
    FlacCueSheetDisc disc;
    disc.fileName = fs::path(imagePath).filename().string();
    for (const auto& [key, value] : probed->info.Tags) {
        if (key == "cuesheet") {
            return value;
        }
        if (key == "album") {
            disc.title = value;
        } else if (key == "album_artist" || (key == "artist" && disc.performer.empty())) {
            disc.performer = value;
        }
    }
    for (const StreamSummary& stream : probed->info.Streams) {
        if (stream.index == probed->info.BestAudio) {
            disc.sampleRate = stream.sampleRate;
        }
    }
    return readFlacCueSheet(imagePath, disc);
}

}  // namespace

bool AlbumReader::isSheet(const std::string& path) {
    return endsWithCue(fs::path(path).filename().string());
}

Album AlbumReader::readSheet(const std::string& sheetPath, const std::string& encoding,
                             const std::atomic<bool>* abandon) {
    Album album;
    LoadedSheet loaded;
    if (openSheet(sheetPath, encoding, album, loaded)) {
        layOut(album, loaded, abandon);
    }
    return album;
}

Album AlbumReader::albumOf(const std::string& imagePath, const std::string& encoding,
                           const std::atomic<bool>* abandon, bool lookBeside) {
    const fs::path image(imagePath);
    std::vector<std::string> sheets;
    for (const std::string& name :
         lookBeside ? namesIn(image.parent_path().empty() ? "." : image.parent_path())
                    : std::vector<std::string>()) {
        if (endsWithCue(name)) {
            sheets.push_back(name);
        }
    }
    // The sheet of the image's own stem first.
    const std::string own = image.stem().string();
    std::stable_partition(sheets.begin(), sheets.end(), [&](const std::string& name) {
        return fs::path(name).stem().string() == own;
    });
    int looked = 0;
    for (const std::string& name : sheets) {
        if (++looked > kMostSheets) {
            break;
        }
        Album album;
        LoadedSheet loaded;
        if (!openSheet((image.parent_path() / name).string(), encoding, album, loaded)) {
            continue;  // a sheet that cannot be read names no file of ours
        }
        const bool names =
            std::any_of(loaded.files.begin(), loaded.files.end(), [&](const CueFileChoice& choice) {
                return choice.found() && sameFile(choice.path, imagePath);
            });
        if (names) {
            layOut(album, loaded, abandon);
            return album;
        }
    }
    const std::string embedded = embeddedSheet(imagePath, abandon);
    if (embedded.empty()) {
        return {};
    }
    Album album;
    album.sheet = imagePath;
    LoadedSheet loaded;
    if (loadSheet(album, embedded, encoding, imagePath, imagePath, loaded)) {
        layOut(album, loaded, abandon);
    }
    return album;
}

}  // namespace talwyn::media
