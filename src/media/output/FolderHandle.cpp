/*
 * Holds one directory descriptor per handle. It is opened either by walking down from root one
 * component at a time without following links, or by duplicating a caller's descriptor. The path
 * is kept only to check later, by device and inode, that it still names the same folder. A move
 * leaves -1 behind, so only one handle closes the descriptor.
 */
#include "media/output/FolderHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace talwyn::media {

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

FolderHandle::~FolderHandle() {
    close();
}

bool FolderHandle::open(const std::string& folder, const std::string& root, std::string& error) {
    namespace fs = std::filesystem;
    close();
    const fs::path below = root.empty() ? fs::path()
                                        : fs::path(folder).lexically_normal().lexically_relative(
                                              fs::path(root).lexically_normal());
    // The walk happens only when folder lies strictly below root by their lexical paths: root /a
    // and folder /a/b/c give b/c. An empty root, the root itself (.), or a path starting with ..
    // opens folder as named.
    const bool walk = !below.empty() && *below.begin() != ".." && below != ".";
    int at = ::open(walk ? root.c_str() : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) {
        error = "无法打开输出文件夹 " + (walk ? root : folder) + ": " + std::strerror(errno);
        return false;
    }
    fs::path walked = root;
    for (const fs::path& part : walk ? below : fs::path()) {
        walked /= part;
        const int next =
            ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is saved before close can change it. ELOOP comes from O_NOFOLLOW meeting a link,
        // and ENOTDIR from a step that is a file.
        const int why = errno;
        ::close(at);
        if (next < 0) {
            error = why == ELOOP || why == ENOTDIR
                        ? "输出子文件夹 " + walked.string() + " 不是真正的文件夹 (是链接或文件)"
                        : "无法进入输出文件夹 " + walked.string() + ": " + std::strerror(why);
            return false;
        }
        at = next;
    }
    fd_ = at;
    path_ = folder;
    return true;
}

bool FolderHandle::adopt(int folderFd, const std::string& folder) {
    close();
    // If the duplication fails, fd_ stays -1 and false is returned, while path_ is still set.
    fd_ = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    path_ = folder;
    return fd_ >= 0;
}

bool FolderHandle::stillAtItsPath() const {
    struct stat held {};
    struct stat named {};
    return fd_ >= 0 && ::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void FolderHandle::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace talwyn::media
