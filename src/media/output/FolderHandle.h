#pragma once

#include <string>

// An output folder held open: what is made, claimed, renamed or removed in it goes through this
// descriptor, so that the folder being moved away or swapped for a link while a task runs cannot
// send a file (or a removal) anywhere else.

namespace talwyn::media {

class FolderHandle {
  public:
    FolderHandle() = default;
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle();

    // Opens the folder. Below root (a folder the user named, whose own path may go through
    // links as users make them) every step is entered as a real folder, never through a link;
    // a folder not below root is opened as named. False with the reason in error.
    bool open(const std::string& folder, const std::string& root, std::string& error);
    // The same folder, given another descriptor of it (the one to use here is a copy).
    bool adopt(int folderFd, const std::string& folder);
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Whether the folder's path still leads to the folder held (it was not moved away or
    // replaced since it was opened).
    bool stillAtItsPath() const;
    void close();

  private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace talwyn::media
