#pragma once

#include <functional>
#include <utility>

// Work of one task that other workers may take parts of: a long file's conversion split along its
// timeline, or the measuring of its loudness. The task's own worker does parts too, and waits for
// the parts others took.

namespace talwyn::media {

class SharedWork {
  public:
    virtual ~SharedWork() = default;

    // Called, without the work's lock held, on any thread, whenever a part may have opened up for
    // another worker or the work has ended. Set before the work is offered.
    void setListener(std::function<void()> listener) { listener_ = std::move(listener); }
    // Whether a part is still waiting for a worker.
    virtual bool hasOpenSegment() const = 0;
    // Another worker does one waiting part, if any.
    virtual void helpOnce() = 0;

  protected:
    void tellListener() const {
        if (listener_) {
            listener_();
        }
    }

  private:
    std::function<void()> listener_;
};

}  // namespace talwyn::media
