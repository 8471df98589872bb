/*
 * Keeps kCount input records in IO1, each beside its marker. allocate fills the first free slot
 * and marks it in use. markDeleted changes only the marker, so a removed row's slot is not reused
 * until InitValues marks every slot free again.
 */
#include "joblist/JobSlots.h"

#include <algorithm>

namespace talwyn::joblist {

JobSlots::JobSlots() : IO1(kCount), markers_(kCount) {
    InitValues();
}

void JobSlots::InitValues() {
    std::fill(markers_.begin(), markers_.end(), kFree);
}

int JobSlots::allocate(const media::TInputOptions& input) {
    const auto it = std::find(markers_.begin(), markers_.end(), kFree);
    if (it == markers_.end()) {
        return -1;
    }
    const auto slot = int(it - markers_.begin());
    IO1[slot] = input;
    *it = kFull;
    return slot;
}

void JobSlots::retag(int slot, const media::TTagList& tags) {
    // Slots out of range, such as the -1 of a failed allocate, are ignored here and in
    // markDeleted.
    if (isValid(slot)) {
        IO1[slot].Tags = tags;
    }
}

void JobSlots::markDeleted(int slot) {
    if (isValid(slot)) {
        markers_[slot] = kDeleted;
    }
}

int JobSlots::freeCount() const {
    return int(std::count(markers_.begin(), markers_.end(), kFree));
}

}  // namespace talwyn::joblist
