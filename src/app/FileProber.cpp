#include "app/FileProber.h"

#include "app/PreparedAlbums.h"
#include "media/input/ProbeCache.h"

#include <algorithm>

namespace talwyn::app {

struct FileProber::Shared {
    std::vector<std::string> files;
    std::unique_ptr<std::atomic<bool>[]> done;
    std::atomic<size_t> next{0};
    std::atomic<bool> cancelled{false};
    std::function<void()> probedOne;
};

FileProber::FileProber(std::vector<std::string> files, std::function<void()> probedOne)
    : shared_(std::make_shared<Shared>()) {
    const size_t count = files.size();
    shared_->files = std::move(files);
    shared_->probedOne = std::move(probedOne);
    shared_->done = std::make_unique<std::atomic<bool>[]>(count);
    // Probing waits on the disk as much as it computes: every core, and at least two.
    const size_t threads =
        std::min<size_t>(count, std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    for (size_t i = 0; i < threads; ++i) {
        workers_.emplace_back(&FileProber::work, shared_);
    }
}

FileProber::~FileProber() {
    cancel();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

bool FileProber::probed(size_t index) const {
    return index < shared_->files.size() && shared_->done[index].load();
}

void FileProber::cancel() {
    shared_->cancelled = true;
}

void FileProber::work(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        const size_t index = shared->next++;
        if (index >= shared->files.size() || shared->cancelled) {
            return;
        }
        if (const std::string& file = shared->files[index]; !file.empty()) {
            // The window finds the probe, or the refusal, in the cache, and the album the file
            // belongs to among the prepared ones.
            if (!media::AlbumReader::isSheet(file)) {
                std::string ignored;
                media::ProbeCache::shared().load(file, {}, ignored, &shared->cancelled);
            }
            PreparedAlbums::shared().prepare(file, &shared->cancelled);
        }
        shared->done[index] = true;
        if (shared->probedOne) {
            shared->probedOne();
        }
    }
}

}  // namespace talwyn::app
