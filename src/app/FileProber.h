#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Probes files on worker threads, in the order given, ahead of the window that adds them one by
// one: the window then finds each probe in the shared probe cache and never waits on a file.

namespace talwyn::app {

class FileProber {
  public:
    // An empty name is a place with nothing to probe. probedOne is called on a worker thread
    // each time a file has been probed.
    FileProber(std::vector<std::string> files, std::function<void()> probedOne);
    // Cancels and waits for the probes under way (each worker finishes the file it is on).
    ~FileProber();
    FileProber(const FileProber&) = delete;
    FileProber& operator=(const FileProber&) = delete;

    // Whether the file at this place has been probed (or needs no probe).
    bool probed(size_t index) const;
    // No file not yet begun is probed any more.
    void cancel();

  private:
    struct Shared;
    static void work(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> workers_;
};

}  // namespace talwyn::app
