/*
 * Hands out one shared, read-only record and its setting columns for each choice. Entries are
 * keyed by the encoded catalogue slot and the six preset positions; only the lookup and the insert
 * hold the mutex.
 */
#include "conversion/RecordCache.h"

namespace talwyn::conversion {

RecordCache& RecordCache::shared() {
    static RecordCache cache;
    return cache;
}

std::shared_ptr<const RecordCache::Entry> RecordCache::of(const JobChoice& choice) {
    const Key key{joblist::EncodeCatalogueSlot(choice.catalogue), choice.presets.asArray()};
    {
        const std::lock_guard lock(mutex_);
        if (const auto it = entries_.find(key); it != entries_.end()) {
            return it->second;
        }
    }
    // Made outside the lock: two threads may both make one, and either result is the same.
    auto entry = std::make_shared<Entry>();
    entry->record = MakeJobRecord(choice);
    entry->columns = RecordColumns(entry->record);
    const std::lock_guard lock(mutex_);
    // At the limit the whole map is dropped, not trimmed; entries already handed out live on
    // through their shared pointers.
    if (entries_.size() >= kMostEntries) {
        entries_.clear();
    }
    // If another thread inserted first, emplace keeps that entry and returns it, so all callers
    // share one.
    return entries_.emplace(key, std::move(entry)).first->second;
}

joblist::SettingSource CachedSettingColumns() {
    return [](joblist::CatalogueIndexes catalogue, joblist::PresetIndexes presets) {
        return RecordCache::shared().of(JobChoice{catalogue, presets})->columns;
    };
}

}  // namespace talwyn::conversion
