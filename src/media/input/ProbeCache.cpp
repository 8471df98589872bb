/*
 * Keeps one probe result per pair of path and requested format in a process-wide map guarded by a
 * mutex, so repeat requests for an unchanged file skip opening and decoding it. Both find and load
 * first stamp the file with stat, and accept a kept entry only when every part of the stamp
 * matches. load otherwise probes outside the lock and stores the outcome, refusals included,
 * unless the probe gave up.
 */
#include "media/input/ProbeCache.h"

#include <sys/stat.h>

namespace talwyn::media {
namespace {

// Beyond this many files the oldest knowledge is dropped all at once; a list holds far fewer.
constexpr size_t kMostEntries = 20000;

}  // namespace

ProbeCache& ProbeCache::shared() {
    static ProbeCache cache;
    return cache;
}

bool ProbeCache::stampOf(const std::string& fileName, Stamp& stamp) {
    struct stat status {};
    // Only regular files get a stamp, so anything else is never found and never kept. The inode
    // and device catch a file replaced by another one of the same size and times.
    if (::stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    stamp.size = status.st_size;
    stamp.modified = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.changed = int64_t(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    stamp.inode = status.st_ino;
    stamp.device = status.st_dev;
    return true;
}

bool ProbeCache::lookUp(const std::string& fileName, const std::string& formatName, Entry& entry) {
    Stamp stamp;
    if (!stampOf(fileName, stamp)) {
        return false;
    }
    // The stat is done before locking, so a slow disk never keeps other threads waiting on the
    // mutex.
    std::lock_guard lock(mutex_);
    const auto found = entries_.find({fileName, formatName});
    if (found == entries_.end() || !(found->second.stamp == stamp)) {
        return false;
    }
    entry = found->second;
    return true;
}

std::shared_ptr<const ProbedFile> ProbeCache::find(const std::string& fileName,
                                                   const std::string& formatName) {
    Entry entry;
    return lookUp(fileName, formatName, entry) ? entry.probed : nullptr;
}

std::shared_ptr<const ProbedFile> ProbeCache::load(const std::string& fileName,
                                                   const std::string& formatName,
                                                   std::string& error,
                                                   const std::atomic<bool>* abandon) {
    if (Entry known; lookUp(fileName, formatName, known)) {
        error = known.error;
        return known.probed;
    }
    // The stamp is taken before the probe: a file that changes while it is read is read again
    // next time.
    Stamp stamp;
    const bool stamped = stampOf(fileName, stamp);
    Probe probe;
    // Counted for every probe actually run, including ones that give up or are not kept.
    ++probesRun_;
    std::shared_ptr<const ProbedFile> probed;
    if (probe.LoadFile(fileName, formatName, abandon)) {
        probed = std::make_shared<const ProbedFile>(
            ProbedFile{probe.FileStreamInfo(), probe.FileInfoText(), probe.FileSize()});
    } else {
        error = probe.LastErrMsg();
    }
    // A result without a stamp could never be checked later, and a give-up says nothing about the
    // file, so neither is kept. On reaching 20 000 entries the whole map is cleared, with no
    // tracking of age.
    if (stamped && !probe.GaveUp()) {
        std::lock_guard lock(mutex_);
        if (entries_.size() >= kMostEntries) {
            entries_.clear();
        }
        // A refusal stores its error and a null probe; an accepted file stores no error.
        entries_[{fileName, formatName}] = {stamp, probed, probed ? std::string() : error};
    }
    return probed;
}

}  // namespace talwyn::media
