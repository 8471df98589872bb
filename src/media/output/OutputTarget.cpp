#include "media/output/OutputTarget.h"

#include "media/output/PathRule.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

namespace talwyn::media {
namespace {

constexpr char kSuffix[] = ".part";
// A lock-free hidden file of another machine is taken for abandoned only when it is older than
// this: its owner may have made it a moment ago and not locked it yet.
constexpr int kForeignGraceSeconds = 60;

uint64_t fnv1a(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : bytes) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

// Eight hex digits that name this machine in hidden names.
const std::string& hostTag() {
    static const std::string tag = [] {
        char name[256] = {};
        ::gethostname(name, sizeof name - 1);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", unsigned(fnv1a(name) & 0xffffffffu));
        return std::string(hex);
    }();
    return tag;
}

// What stands at a path. Only "no such file" means the name is free; any other failure to look
// (a name too long, a folder that cannot be searched) leaves it unknown, with the errno.
enum class Spot { Free, Taken, Unknown };

std::string baseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

Spot spotAt(const FolderHandle& folder, const std::string& path, int& error) {
    struct stat status {};
    if (::fstatat(folder.fd(), baseNameOf(path).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        return Spot::Taken;
    }
    error = errno;
    return error == ENOENT ? Spot::Free : Spot::Unknown;
}

bool plainFile(const FolderHandle& folder, const std::string& path) {
    struct stat status {};
    return ::fstatat(folder.fd(), baseNameOf(path).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
}

// Who a hidden name belongs to, as far as the name (or a claim's contents) tells.
struct Owner {
    bool ours = false;      // one of this program's hidden files
    bool thisHost = false;  // made on this machine, so its process can be asked after
    pid_t pid = 0;
};

Owner ownerFromText(const std::string& host, unsigned long pid) {
    return {true, host == hostTag(), pid_t(pid)};
}

Owner ownerOf(const std::string& name) {
    char host[9] = {};
    unsigned long pid = 0, serial = 0;
    int used = 0;
    if (std::sscanf(name.c_str(), ".talwyn-%8[0-9a-f]-%lu-%lu.part%n", host, &pid, &serial,
                    &used) == 3 &&
        size_t(used) == name.size() && std::strlen(host) == 8) {
        return ownerFromText(host, pid);
    }
    used = 0;
    if (std::sscanf(name.c_str(), ".talwyn-%lu-%lu.part%n", &pid, &serial, &used) == 2 &&
        size_t(used) == name.size()) {
        return {true, true, pid_t(pid)};  // the names of earlier versions: this machine's
    }
    char hash[17] = {};
    used = 0;
    if (std::sscanf(name.c_str(), ".talwyn-claim-%16[0-9a-f]%n", hash, &used) == 1 &&
        size_t(used) == name.size() && std::strlen(hash) == 16) {
        return {true, false, 0};  // the owner is written inside
    }
    return {};
}

// A claim file says whose it is: "<host tag> <pid>".
Owner claimOwner(int fd) {
    char text[64] = {};
    const ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
    char host[9] = {};
    unsigned long pid = 0;
    if (length > 0 && std::sscanf(text, "%8[0-9a-f] %lu", host, &pid) == 2) {
        return ownerFromText(host, pid);
    }
    return {true, false, 0};
}

// Removes the hidden file when its owner is gone: nobody holds its lock, and its process is dead
// (this machine) or it has not changed for a while (another machine).
bool removeIfAbandoned(int folder, const std::string& name, Owner owner) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    bool gone = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (owner.pid == 0) {
            owner = claimOwner(fd);
        }
        struct stat status {};
        if (owner.thisHost && owner.pid > 0) {
            gone = owner.pid != ::getpid() && ::kill(owner.pid, 0) != 0 && errno == ESRCH;
        } else if (::fstat(fd, &status) == 0) {
            gone = ::time(nullptr) - status.st_mtime > kForeignGraceSeconds;
        }
        gone = gone && ::unlinkat(folder, name.c_str(), 0) == 0;
    }
    ::close(fd);
    return gone;
}

std::string claimNameOf(const std::string& path) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)fnv1a(baseNameOf(path)));
    return std::string(".talwyn-claim-") + hex;
}

// Renames within the folder without replacing; false with errno EEXIST when the name is taken.
bool renameNoReplace(int folder, const std::string& from, const std::string& to) {
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without it: a hard link fails on a taken name just the same.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
        ::unlinkat(folder, from.c_str(), 0);
        return true;
    }
    return false;
}

}  // namespace

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      folder_(std::move(other.folder_)),
      fd_(std::exchange(other.fd_, -1)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        name_ = std::move(other.name_);
        folder_ = std::move(other.folder_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

HeldFile::~HeldFile() {
    close();
}

bool HeldFile::create(const std::string& path) {
    FolderHandle folder;
    std::string error;
    return folder.open(folderOf(path), {}, error) && create(folder, baseNameOf(path));
}

bool HeldFile::create(const FolderHandle& folder, const std::string& name) {
    close();
    const int fd = ::openat(folder.fd(), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return false;
    }
    ::flock(fd, LOCK_EX);  // a new file: nobody else can hold it yet
    if (!folder_.adopt(folder.fd(), folder.path())) {
        const int why = errno;
        ::unlinkat(folder.fd(), name.c_str(), 0);
        ::close(fd);
        errno = why;
        return false;
    }
    fd_ = fd;
    name_ = name;
    path_ = folder.path() + "/" + name;
    return true;
}

std::string HeldFile::descriptorPath() const {
    const std::string own = "/proc/self/fd/" + std::to_string(fd_);
    struct stat mine {};
    struct stat named {};
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::stat(own.c_str(), &named) == 0 &&
                   mine.st_ino == named.st_ino && mine.st_dev == named.st_dev
               ? own
               : path_;
}

void HeldFile::renamed(const std::string& path) {
    path_ = path;
    name_ = baseNameOf(path);
}

bool HeldFile::write(const std::string& text) {
    return fd_ >= 0 && ::pwrite(fd_, text.data(), text.size(), 0) == ssize_t(text.size());
}

void HeldFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    folder_.close();
}

void HeldFile::remove() {
    if (fd_ >= 0) {
        // While still locked, so nobody takes it for abandoned first; in the folder it was made
        // in, wherever that folder's path leads by now.
        ::unlinkat(folder_.fd(), name_.c_str(), 0);
    }
    close();
}

OutputNames::~OutputNames() {
    for (auto& [key, claim] : claimed_) {
        claim.held.remove();
    }
}

bool OutputNames::claimOnDisk(const FolderHandle& folder, const std::string& path, HeldFile& held) {
    const std::string claimName = claimNameOf(path);
    const std::string owner = hostTag() + " " + std::to_string(::getpid()) + "\n";
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The claim appears whole: made under a name of this process, locked and signed, then
        // linked to the claim's name, which fails when that is taken. A run killed half way
        // leaves a file whose name says whose it was.
        std::string error;
        HeldFile staged = temporaryFileIn(folder, error);
        if (staged.path().empty()) {
            return true;  // a folder that takes no hidden files: the claim is this process's
        }
        staged.write(owner);
        if (::linkat(folder.fd(), staged.name().c_str(), folder.fd(), claimName.c_str(), 0) == 0) {
            ::unlinkat(folder.fd(), staged.name().c_str(), 0);
            staged.renamed(folder.path() + "/" + claimName);
            held = std::move(staged);
            return true;
        }
        const int linkError = errno;
        staged.remove();
        if (linkError != EEXIST) {
            // A file system without hard links: the claim is made in place.
            if (held.create(folder, claimName)) {
                held.write(owner);
                return true;
            }
            if (errno != EEXIST) {
                return true;
            }
        }
        if (!removeIfAbandoned(folder.fd(), claimName, {})) {
            return false;  // another run has the name
        }
    }
    return false;
}

std::string OutputNames::claim(const std::string& wanted, bool replace, const IsInput& isInput,
                               std::string* error, const FolderHandle* held) {
    std::lock_guard lock(mutex_);
    const auto refuse = [&](const std::string& reason) {
        if (error) {
            *error = reason;
        }
        return std::string();
    };
    FolderHandle opened;
    if (!held) {
        std::string why;
        if (!opened.open(folderOf(wanted), {}, why)) {
            return refuse("无法使用输出文件名 " + wanted + ": " + std::strerror(errno));
        }
        held = &opened;
    }
    const FolderHandle& folder = *held;
    const size_t nameMax = longestNameFor(wanted);
    const std::string first = fittedVariant(wanted, 0, nameMax);
    const bool replaceable = replace && !first.empty() && plainFile(folder, first) &&
                             !isInput(first) && !claimed_.count(normalPath(first));
    for (int n = 0; n < kMostVariants; ++n) {
        const std::string chosen = fittedVariant(wanted, n, nameMax);
        if (chosen.empty()) {
            return refuse("输出文件名太长，无法缩短: " + wanted);
        }
        int why = 0;
        const Spot spot = spotAt(folder, chosen, why);
        if (spot == Spot::Unknown) {
            return refuse("无法使用输出文件名 " + chosen + ": " + std::strerror(why));
        }
        const bool replacing = n == 0 && replaceable;
        const bool candidate =
            replacing ||
            (spot == Spot::Free && !claimed_.count(normalPath(chosen)) && !isInput(chosen));
        HeldFile claim;
        if (!candidate || !claimOnDisk(folder, chosen, claim)) {
            continue;
        }
        if (!replacing && spotAt(folder, chosen, why) != Spot::Free) {
            claim.remove();  // another run finished a file of this name meanwhile
            continue;
        }
        claimed_[normalPath(chosen)] = {chosen, std::move(claim)};
        return chosen;
    }
    return refuse("无法为输出文件找到可用的名字: " + wanted + " 及其后 " +
                  std::to_string(kMostVariants - 1) + " 个编号都已被占用");
}

void OutputNames::release(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = claimed_.find(normalPath(path));
    if (it == claimed_.end()) {
        // Its folder moved or swapped for a link since the claim: known by the name it had.
        it = std::find_if(claimed_.begin(), claimed_.end(),
                          [&](const auto& entry) { return entry.second.path == path; });
    }
    if (it != claimed_.end()) {
        it->second.held.remove();
        claimed_.erase(it);
    }
}

HeldFile temporaryFileIn(const std::string& folder, std::string& error) {
    FolderHandle held;
    if (!held.open(folder, {}, error)) {
        return {};
    }
    return temporaryFileIn(held, error);
}

HeldFile temporaryFileIn(const FolderHandle& folder, std::string& error) {
    HeldFile file;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (file.create(folder, baseNameOf(temporaryPathIn(folder.path())))) {
            return file;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    error = std::strerror(errno);
    return file;
}

std::string temporaryPathIn(const std::string& folder) {
    static std::atomic<unsigned long> serial{0};
    return folder + "/.talwyn-" + hostTag() + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(++serial) + kSuffix;
}

bool isTemporaryName(const std::string& fileName) {
    return ownerOf(fileName).ours;
}

int removeStaleTemporaries(const std::string& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const Owner owner = ownerOf(entry->d_name);
        if (owner.ours && removeIfAbandoned(::dirfd(directory), entry->d_name, owner)) {
            ++removed;
        }
    }
    ::closedir(directory);
    return removed;
}

namespace {

std::string commitIn(const FolderHandle& folder, const std::string& temporaryName,
                     const std::string& claimed, bool replace, OutputNames& names,
                     const OutputNames::IsInput& isInput, std::string& error) {
    std::string target = claimed;
    if (replace && !isInput(target)) {
        if (::renameat(folder.fd(), temporaryName.c_str(), folder.fd(),
                       baseNameOf(target).c_str()) == 0) {
            return target;
        }
        error = "无法把输出文件命名为 " + target + ": " + std::strerror(errno);
        return {};
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (renameNoReplace(folder.fd(), temporaryName, baseNameOf(target))) {
            return target;
        }
        if (errno != EEXIST) {
            error = "无法把输出文件命名为 " + target + ": " + std::strerror(errno);
            return {};
        }
        // Someone put a file there while the task ran: it stays, the output takes the next name.
        names.release(target);
        target = names.claim(claimed, false, isInput, &error, &folder);
        if (target.empty()) {
            return {};
        }
    }
    error = "无法为输出文件找到可用的名字: " + claimed;
    return {};
}

}  // namespace

std::string commitOutput(const std::string& temporary, const std::string& claimed, bool replace,
                         OutputNames& names, const OutputNames::IsInput& isInput,
                         std::string& error) {
    FolderHandle folder;
    if (!folder.open(folderOf(temporary), {}, error)) {
        return {};
    }
    return commitIn(folder, baseNameOf(temporary), claimed, replace, names, isInput, error);
}

std::string commitOutput(const HeldFile& temporary, const std::string& claimed, bool replace,
                         OutputNames& names, const OutputNames::IsInput& isInput,
                         std::string& error) {
    FolderHandle folder;
    if (!folder.adopt(temporary.folderFd(), folderOf(temporary.path()))) {
        error = "无法把输出文件命名为 " + claimed + ": " + std::strerror(errno);
        return {};
    }
    return commitIn(folder, temporary.name(), claimed, replace, names, isInput, error);
}

}  // namespace talwyn::media
