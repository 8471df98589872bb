#pragma once

#include "media/SharedWork.h"
#include "media/loudness/LoudnessAnalysis.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The loudness of a long file measured in fixed segments of its timeline, each by whichever
// worker takes it (the one that asked, and the others the work is offered to), and the figures
// taken from all their blocks as from one reading. The segments are the same however many
// workers help, and so are the figures.

namespace talwyn::media {

class SegmentedLoudness : public SharedWork,
                          public std::enable_shared_from_this<SegmentedLoudness> {
  public:
    static constexpr double kSegmentSeconds = 120;
    static constexpr int kShortestSplit = 5;  // segments: a shorter file is read in one go

    // The segments of the whole file, whose sound at rate is told to be this many samples long,
    // read as `how` says; null when it is read in one go (it is short, or its length is not told).
    static std::shared_ptr<SegmentedLoudness> plan(const std::string& path, int rate,
                                                   int64_t samples, const LoudnessReading& how);
    // Segments of length samples (a multiple of 100 ms).
    SegmentedLoudness(std::string path, int rate, int64_t samples, int64_t length,
                      const LoudnessReading& how);

    bool hasOpenSegment() const override;
    void helpOnce() override;
    // The asking worker measures segments (offering the others when it can), waits for those
    // others took, and returns the figures of them all; one reading of the whole file when a
    // segment could not be measured apart.
    LoudnessOutcome run();

  private:
    enum class State { Waiting, Measuring, Measured };
    struct Segment {
        int64_t first = 0, end = 0;
        State state = State::Waiting;
        LoudnessOutcome outcome;
    };

    bool measureOne();
    bool allMeasured() const;

    const std::string path_;
    const int rate_;
    const LoudnessReading how_;
    const std::thread::id asking_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Segment> segments_;
    std::atomic<int64_t> read_{0};  // samples measured, all segments together
};

}  // namespace talwyn::media
