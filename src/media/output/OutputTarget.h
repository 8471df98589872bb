#pragma once

#include "media/output/FolderHandle.h"
#include "media/output/OutputName.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

// Where a task's output goes: the name is chosen when the task starts (free on disk, claimed by no
// other task, no input), the file is written under a short hidden name, and it takes its name only
// when complete, never replacing a file that appeared meanwhile.

namespace talwyn::media {

// A hidden file of this program in a folder, made for writing with an exclusive create and
// locked while its owner lives; the lock ends with the process, however it ends.
class HeldFile {
  public:
    HeldFile() = default;
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    ~HeldFile();
    // False with errno when the file exists or cannot be made.
    bool create(const std::string& path);
    // The same, name in the folder held, which this file keeps a descriptor of: removing or
    // renaming it later reaches it there, wherever the folder's path leads by then.
    bool create(const FolderHandle& folder, const std::string& name);
    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    // A name that opens this very file, wherever its folder's path leads by now.
    std::string descriptorPath() const;
    // The folder the file is in; -1 for none.
    int folderFd() const { return folder_.fd(); }
    // The file now goes by this name in its folder (linked or renamed there by its holder).
    void renamed(const std::string& path);
    // Writes the text at the start of the file.
    bool write(const std::string& text);
    // Lets the lock go and the file be, or removes it.
    void close();
    void remove();

  private:
    std::string path_;
    std::string name_;
    FolderHandle folder_;
    int fd_ = -1;
};

// The names the running tasks have claimed. A claim is also a hidden file beside the name,
// made with an exclusive create and locked while the task runs, so that other processes (other
// runs, other machines writing into the same shared folder) never take the same name.
class OutputNames {
  public:
    using IsInput = std::function<bool(const std::string&)>;

    OutputNames() = default;
    OutputNames(const OutputNames&) = delete;
    OutputNames& operator=(const OutputNames&) = delete;
    ~OutputNames();

    // The wanted path, or its "_1", "_2", … variant: the first that no file (or link) stands at,
    // nobody has claimed and no input is. With replace, the wanted path itself when what stands
    // there is a plain file that is no input and nobody has claimed. A name longer than the
    // folder's file system takes is shortened (see fittedVariant). Empty, with the reason in
    // error, when no name can be had: the folder cannot be looked at, or every variant tried is
    // taken.
    // With folder, the wanted name's folder is that one, looked at and claimed in through its
    // descriptor.
    std::string claim(const std::string& wanted, bool replace, const IsInput& isInput,
                      std::string* error = nullptr, const FolderHandle* folder = nullptr);
    void release(const std::string& path);

  private:
    struct Claim {
        std::string path;  // as claimed: its normal path may lead elsewhere by its release
        HeldFile held;
    };
    // Takes the claim file of the path in the folder; false when another owner holds it.
    bool claimOnDisk(const FolderHandle& folder, const std::string& path, HeldFile& held);
    std::mutex mutex_;
    std::map<std::string, Claim> claimed_;  // by normal path
};

// A hidden file in the folder, named for this machine and process, of a fixed short length
// whatever the final name is, made and locked for writing.
HeldFile temporaryFileIn(const std::string& folder, std::string& error);
HeldFile temporaryFileIn(const FolderHandle& folder, std::string& error);
// The name such a file would have (for tests and descriptions).
std::string temporaryPathIn(const std::string& folder);
// Whether a file name is one of this program's hidden files (output or claim).
bool isTemporaryName(const std::string& fileName);
// Removes the hidden files in the folder whose owner is gone (a run that was killed, here or on
// another machine sharing the folder); returns how many.
int removeStaleTemporaries(const std::string& folder);

// Gives the finished temporary file its name. Without replace the name must still be free, else
// the next free variant is claimed. The name used, or empty with error.
std::string commitOutput(const std::string& temporary, const std::string& claimed, bool replace,
                         OutputNames& names, const OutputNames::IsInput& isInput,
                         std::string& error);
// The same for a temporary file held: renamed within its folder through the folder's descriptor.
std::string commitOutput(const HeldFile& temporary, const std::string& claimed, bool replace,
                         OutputNames& names, const OutputNames::IsInput& isInput,
                         std::string& error);

}  // namespace talwyn::media
