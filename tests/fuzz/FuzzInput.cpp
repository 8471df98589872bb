/*
 * Gives fuzz targets places for files: scratchFolder makes one folder per process on its first
 * call, under /dev/shm when writable, else /tmp, and removes it at exit. writeFile replaces a file
 * with the given bytes and zero padding; both abort on failure.
 */
#include "FuzzInput.h"

#include <sys/stat.h>

#include <filesystem>

namespace talwyn::fuzz {

std::string scratchFolder() {
    static const std::string folder = [] {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string path = std::string(base) + "/talwyn-fuzz-" + std::to_string(::getpid());
        std::filesystem::remove_all(path);
        if (::mkdir(path.c_str(), 0700) != 0) {
            std::perror("mkdir scratch folder");
            std::abort();
        }
        // atexit takes a function without captures, so the path is kept in a static the handler
        // can name.
        static const std::string removed = path;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        return path;
    }();
    return folder;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size, off_t totalSize) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && (size == 0 || ::write(fd, data, size) == ssize_t(size)) &&
                         (totalSize <= off_t(size) || ::ftruncate(fd, totalSize) == 0);
    if (fd >= 0) {
        ::close(fd);
    }
    if (!written) {
        std::perror("write fuzz file");
        std::abort();
    }
}

}  // namespace talwyn::fuzz
