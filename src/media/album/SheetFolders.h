#pragma once

#include <filesystem>
#include <map>
#include <mutex>

// Whether a folder holds a CUE sheet, looked up once per folder: a folder of a thousand files is
// listed once, not once per file, when each file asks whether a sheet may speak of it. Safe to
// ask from several threads.

namespace talwyn::media {

class SheetFolders {
  public:
    bool hasSheet(const std::filesystem::path& folder);
    void forget();

  private:
    std::mutex mutex_;
    std::map<std::filesystem::path, bool> folders_;
};

}  // namespace talwyn::media
