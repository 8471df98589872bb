/*
 * Keeps one process-wide cache of albums, keyed by file path. Probing threads fill it through
 * prepare, and the window empties it through take, which reads the file itself on a miss. The
 * mutex guards only the map, and every read runs outside it, so slow reads on several threads
 * proceed side by side.
 */
#include "app/PreparedAlbums.h"

#include "media/album/CueFileLookup.h"

#include <filesystem>

namespace talwyn::app {
namespace {

// Albums prepared for adds that were cancelled are never taken: beyond this many the oldest
// names go.
constexpr size_t kMostKept = 512;

}  // namespace

// A function-local static is built once, on the first call, even when threads race to it.
PreparedAlbums& PreparedAlbums::shared() {
    static PreparedAlbums albums;
    return albums;
}

std::shared_ptr<const media::Album> PreparedAlbums::read(const std::string& path,
                                                         const std::atomic<bool>* abandon) {
    if (media::AlbumReader::isSheet(path)) {
        return std::make_shared<media::Album>(media::AlbumReader::readSheet(path, {}, abandon));
    }
    if (!media::CueFileLookup::audioName(path)) {
        return std::make_shared<media::Album>();
    }
    const bool lookBeside = folders_.hasSheet(std::filesystem::path(path).parent_path());
    return std::make_shared<media::Album>(
        media::AlbumReader::albumOf(path, {}, abandon, lookBeside));
}

void PreparedAlbums::prepare(const std::string& path, const std::atomic<bool>* abandon) {
    std::shared_ptr<const media::Album> album = read(path, abandon);
    if (abandon && abandon->load()) {
        return;
    }
    const std::lock_guard lock(mutex_);
    // Once the map is full it is emptied as a whole, not one entry at a time, before the new album
    // goes in.
    if (albums_.size() >= kMostKept) {
        albums_.clear();
    }
    albums_[path] = std::move(album);
}

std::shared_ptr<const media::Album> PreparedAlbums::take(const std::string& path) {
    {
        const std::lock_guard lock(mutex_);
        if (const auto it = albums_.find(path); it != albums_.end()) {
            std::shared_ptr<const media::Album> album = std::move(it->second);
            albums_.erase(it);
            return album;
        }
    }
    // This read runs after the lock is released, so a miss does not hold up preparing threads;
    // with no abandon flag it always runs to the end.
    return read(path, nullptr);
}

}  // namespace talwyn::app
