#pragma once

// What the fuzz targets share: the fuzzer's bytes as a file of their own, since the readers under
// test read files by name, as the program does.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace talwyn::fuzz {

// An anonymous file in memory, its path under /proc/self/fd; nothing reaches the disk and nothing
// is left behind by a crash.
class MemoryFile {
  public:
    MemoryFile() : fd_(::memfd_create("talwyn-fuzz", MFD_CLOEXEC)) {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // The file holds exactly these bytes, then zeros up to totalSize (cheap: the zeros are a
    // hole) when that is larger.
    void fill(const uint8_t* data, size_t size, off_t totalSize = 0) const {
        if (::ftruncate(fd_, 0) != 0 ||
            (size > 0 && ::pwrite(fd_, data, size, 0) != ssize_t(size)) ||
            (totalSize > off_t(size) && ::ftruncate(fd_, totalSize) != 0)) {
            std::perror("memfd fill");
            std::abort();
        }
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

// A property of the reader under test; one that does not hold ends the run as a crash does,
// saying which, so that libFuzzer keeps the input as a finding.
class Property {
  public:
    explicit Property(const char* target) : target_(target) {}
    void operator()(bool holds, const std::string& what) const {
        if (!holds) {
            std::fprintf(stderr, "%s: %s\n", target_, what.c_str());
            std::abort();
        }
    }

  private:
    const char* target_;
};

// A folder of this process's own on a memory file system, removed at exit.
std::string scratchFolder();

// Writes the bytes to path (replacing it), zeros after them up to totalSize.
void writeFile(const std::string& path, const uint8_t* data, size_t size, off_t totalSize = 0);

}  // namespace talwyn::fuzz
