#pragma once

#include "conversion/JobRecord.h"
#include "joblist/JobListModel.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

// The records of the choices in use, each made once. Making a record plans the output to learn
// what the engine will really use; a list of hundreds of rows shares a handful of choices, and
// the list reads a row's settings each time it draws them.

namespace talwyn::conversion {

class RecordCache {
  public:
    struct Entry {
        JobRecord record;
        joblist::SettingColumns columns;
    };

    // One cache for the process; any thread may use it.
    static RecordCache& shared();

    std::shared_ptr<const Entry> of(const JobChoice& choice);

  private:
    using Key = std::pair<int, std::array<int, 6>>;
    // Choices are few, but nothing bounds how many a long session may try.
    static constexpr size_t kMostEntries = 1024;

    std::mutex mutex_;
    std::map<Key, std::shared_ptr<const Entry>> entries_;
};

// The job list's setting columns, read from the shared cache.
joblist::SettingSource CachedSettingColumns();

}  // namespace talwyn::conversion
