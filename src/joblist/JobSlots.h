#pragma once

#include "media/TaskOptions.h"

#include <QString>

#include <vector>

// The pool of 501 input slots. Each job keeps the input record made when its file was added (what
// the file was then) in one slot; the slot's marker tells whether it is free, in use or belongs to
// a removed row. Slots are made free again only all at once, when the list is cleared. What a job
// writes is not kept here: it follows from the row's choice.

namespace talwyn::joblist {

class JobSlots {
  public:
    static constexpr int kCount = 501;
    static inline const QString kFree = QStringLiteral("kong");
    static inline const QString kFull = QStringLiteral("Full");
    static inline const QString kDeleted = QStringLiteral("DELETED");

    JobSlots();

    // Marks every slot free.
    void InitValues();

    // Stores the record in the first free slot and returns its index, or -1 when none is free.
    int allocate(const media::TInputOptions& input);
    void markDeleted(int slot);

    QString marker(int slot) const { return markers_.at(slot); }
    int freeCount() const;
    bool isValid(int slot) const { return slot >= 0 && slot < kCount; }

    const media::TInputOptions& input(int slot) const { return IO1.at(slot); }
    // What an album's track is told it is, once its sheet has been read again.
    void retag(int slot, const media::TTagList& tags);

  private:
    std::vector<media::TInputOptions> IO1;
    std::vector<QString> markers_;
};

}  // namespace talwyn::joblist
