#pragma once

#include "media/TaskOptions.h"
#include "media/loudness/LoudnessAnalysis.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Files whose loudness is set together, as an album's is: one gain for all of them, from their
// sound taken as one programme, so that their levels stay as they were to each other. Each
// member's task asks the group for its figures; the members are measured by the tasks' own
// workers, and a worker that would wait for a member no one has begun measures it itself, so
// that a group larger than the number of workers never waits on itself.

namespace talwyn::media {

class LoudnessGroup {
  public:
    struct Member {
        std::string path;
        TInputRange range;
    };
    struct Figures {
        // Of every member that could be measured, taken as one; none with why not.
        std::optional<LoudnessFigures> group;
        std::string error;
        LoudnessOutcome own;  // the asking member's own
    };

    explicit LoudnessGroup(std::vector<Member> members);

    // Measures what is left of the group, the asking member first, and returns once every
    // member is measured (or stop is set: then with nothing). how reads the asking member (its
    // progress too); the others are read in the same channels.
    Figures measure(size_t member, const LoudnessReading& how, const std::atomic<bool>& stop);

  private:
    enum class State { Waiting, Measuring, Measured };

    Figures result(size_t member) const;

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::vector<Member> members_;
    std::vector<State> states_;
    std::vector<LoudnessOutcome> outcomes_;
};

}  // namespace talwyn::media
