/*
 * Caches, per folder path, whether any entry's name is taken as a sheet. forget empties the cache
 * so the next calls list folders again.
 */
#include "media/album/SheetFolders.h"

#include "media/album/AlbumReader.h"

namespace talwyn::media {

namespace fs = std::filesystem;

bool SheetFolders::hasSheet(const fs::path& folder) {
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    {
        const std::lock_guard lock(mutex_);
        if (const auto known = folders_.find(where); known != folders_.end()) {
            return known->second;
        }
    }
    // Listing happens outside the lock, so two threads may list the same new folder and the later
    // store wins. An unreadable folder counts as having no sheet.
    bool any = false;
    std::error_code error;
    for (fs::directory_iterator it(where, error), end; !error && it != end && !any;
         it.increment(error)) {
        any = AlbumReader::isSheet(it->path().filename().string());
    }
    const std::lock_guard lock(mutex_);
    return folders_[where] = any;
}

void SheetFolders::forget() {
    const std::lock_guard lock(mutex_);
    folders_.clear();
}

}  // namespace talwyn::media
