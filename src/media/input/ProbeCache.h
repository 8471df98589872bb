#pragma once

#include "media/input/Probe.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

// What the probe found in each file, kept so that a file is opened and decoded once: when it is
// added, when its task starts and when the preview opens it. An entry holds while the file is as
// it was (same size, modification and change times, same inode); a file that changed is probed
// again. Safe to use from any thread.

namespace talwyn::media {

struct ProbedFile {
    TFileStreamInfo info;
    std::string infoText;
    int64_t fileSize = 0;
};

class ProbeCache {
  public:
    // The one every part of the program shares.
    static ProbeCache& shared();

    // The file's probe, from the cache when the file has not changed, otherwise probed now and
    // kept. Null with error set when the file is refused (a refusal is kept too: a file that is
    // mended, or whose permissions change, has changed).
    // A probe abandoned (see Probe::LoadFile) or out of time is not kept.
    std::shared_ptr<const ProbedFile> load(const std::string& fileName,
                                           const std::string& formatName, std::string& error,
                                           const std::atomic<bool>* abandon = nullptr);
    // The kept probe of an unchanged file, without probing; null when there is none or the file
    // was refused.
    std::shared_ptr<const ProbedFile> find(const std::string& fileName,
                                           const std::string& formatName = {});
    // How many files were really probed since the program started.
    int64_t probesRun() const { return probesRun_; }

  private:
    struct Stamp {
        int64_t size = -1, modified = 0, changed = 0;
        uint64_t inode = 0, device = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp stamp;
        std::shared_ptr<const ProbedFile> probed;  // null: refused
        std::string error;
    };
    // The entry of an unchanged file, copied; false when there is none.
    bool lookUp(const std::string& fileName, const std::string& formatName, Entry& entry);
    using Key = std::pair<std::string, std::string>;  // path, format asked for
    static bool stampOf(const std::string& fileName, Stamp& stamp);

    std::mutex mutex_;
    std::map<Key, Entry> entries_;
    std::atomic<int64_t> probesRun_{0};
};

}  // namespace talwyn::media
