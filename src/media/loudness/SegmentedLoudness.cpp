/*
 * Splits a long file's timeline into segments on the 100 ms grid, lets any number of threads claim
 * and measure them, and merges their meters into one set of figures. plan decides whether to split
 * at all. measureOne claims a Waiting segment under mutex_, reads it outside the lock and stores
 * its outcome; run calls it on the asking thread, and helpOnce calls it on others. run then waits
 * until every segment is Measured and combines them.
 */
#include "media/loudness/SegmentedLoudness.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace talwyn::media {

std::shared_ptr<SegmentedLoudness> SegmentedLoudness::plan(const std::string& path, int rate,
                                                           int64_t samples,
                                                           const LoudnessReading& how) {
    // On the 100-ms grid the gating blocks start on: a segment's blocks are the whole reading's.
    const double seconds = how.segmentSeconds > 0 ? how.segmentSeconds : kSegmentSeconds;
    // The length is rounded to whole tenths of a second and multiplied by rate before dividing, so
    // a rate that is a multiple of 10 gives an exact count: 120 s at 44100 Hz is 1200 × 44100 / 10
    // = 5,292,000 samples.
    const int64_t length = std::llround(seconds * 10) * rate / 10;
    // A file told shorter than kShortestSplit segments is read in one go: with 120 s segments, 540
    // s < 600 s is not split. A length of 0 or below is not split either.
    if (rate <= 0 || length <= 0 || samples < kShortestSplit * length) {
        return nullptr;
    }
    return std::make_shared<SegmentedLoudness>(path, rate, samples, length, how);
}

SegmentedLoudness::SegmentedLoudness(std::string path, int rate, int64_t samples, int64_t length,
                                     const LoudnessReading& how)
    : path_(std::move(path)), rate_(rate), how_(how) {
    // Whole segments from the start, the last running on to wherever the file really ends (its
    // told length may be an estimate).
    const int64_t count = std::max<int64_t>(1, samples / length);
    // count is rounded down, so the remainder joins the last segment: 650 s in 120 s segments
    // gives 5, the last running from 480 s to the end.
    for (int64_t k = 0; k < count; ++k) {
        Segment segment;
        segment.first = k * length;
        segment.end = k + 1 < count ? (k + 1) * length : TInputRange::kToEnd;
        segments_.push_back(std::move(segment));
    }
}

bool SegmentedLoudness::hasOpenSegment() const {
    std::lock_guard lock(mutex_);
    return std::any_of(segments_.begin(), segments_.end(),
                       [](const Segment& segment) { return segment.state == State::Waiting; });
}

void SegmentedLoudness::helpOnce() {
    measureOne();
}

bool SegmentedLoudness::allMeasured() const {
    return std::all_of(segments_.begin(), segments_.end(),
                       [](const Segment& segment) { return segment.state == State::Measured; });
}

bool SegmentedLoudness::measureOne() {
    size_t k = 0;
    int64_t first = 0, end = 0;
    {
        std::lock_guard lock(mutex_);
        // The first Waiting segment is claimed under the lock, so no two workers take the same
        // one; Measuring keeps it from being claimed again while it is read outside the lock.
        while (k < segments_.size() && segments_[k].state != State::Waiting) {
            ++k;
        }
        if (k == segments_.size()) {
            return false;
        }
        segments_[k].state = State::Measuring;
        first = segments_[k].first;
        end = segments_[k].end;
    }
    // The segment's reading gets no share callback. Its position is clipped to [first, end), and
    // only the growth since the last call goes into read_, so read_ sums all segments. Only the
    // creating thread forwards that total to how_.progress.
    LoudnessReading how = how_;
    how.share = nullptr;
    int64_t counted = 0;
    const bool asking = std::this_thread::get_id() == asking_;
    how.progress = [&](int64_t position) {
        const int64_t done = std::max<int64_t>(0, std::min(position, end) - first);
        read_ += done - counted;
        counted = done;
        if (asking && how_.progress) {
            how_.progress(read_.load());
        }
    };
    LoudnessOutcome outcome = LoudnessAnalysis::measureSegment(path_, first, end, rate_, how);
    {
        std::lock_guard lock(mutex_);
        segments_[k].outcome = std::move(outcome);
        segments_[k].state = State::Measured;
    }
    // Wakes run's wait so it checks allMeasured again.
    changed_.notify_all();
    tellListener();
    return true;
}

LoudnessOutcome SegmentedLoudness::run() {
    if (how_.share) {
        how_.share(shared_from_this(), true);
    }
    while (measureOne()) {
    }
    {
        std::unique_lock lock(mutex_);
        while (!allMeasured()) {
            // The wait times out every 100 ms, so progress is reported even while no segment
            // finishes. The lock is released around the callback so other workers can store their
            // outcomes meanwhile.
            changed_.wait_for(lock, std::chrono::milliseconds(100));
            if (how_.progress) {
                lock.unlock();
                how_.progress(read_.load());
                lock.lock();
            }
        }
    }
    if (how_.share) {
        how_.share(shared_from_this(), false);
    }
    std::vector<const LoudnessMeter*> meters;
    LoudnessOutcome whole;
    for (const Segment& segment : segments_) {
        const LoudnessOutcome& part = segment.outcome;
        if (!part.figures || part.meters.empty()) {
            if (how_.cancel && how_.cancel->load()) {
                return part;  // stopped: says so
            }
            // A segment that cannot be read apart (its time stamps missing, the file shorter
            // than it told): the file is read in one go, which says what is wrong, if anything.
            return LoudnessAnalysis::measureSegment(path_, 0, TInputRange::kToEnd, rate_, how_);
        }
        // meters holds only raw pointers, and whole keeps the shared meters alive for them.
        // figuresOf then takes the blocks of every segment as one programme.
        for (const auto& meter : part.meters) {
            meters.push_back(meter.get());
            whole.meters.push_back(meter);
        }
    }
    whole.figures = LoudnessMeter::figuresOf(meters);
    return whole;
}

}  // namespace talwyn::media
