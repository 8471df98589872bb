/*
 * Shares the measuring of a group's members among the calls their tasks make: each call claims a
 * waiting member under the mutex, measures it with the lock released, stores the outcome and wakes
 * the others, until none is waiting. It then waits for the members others are still measuring, and
 * builds the figures once all are done.
 */
#include "media/loudness/LoudnessGroup.h"

#include <algorithm>
#include <chrono>

namespace talwyn::media {

LoudnessGroup::LoudnessGroup(std::vector<Member> members)
    : members_(std::move(members)),
      states_(members_.size(), State::Waiting),
      outcomes_(members_.size()) {}

LoudnessGroup::Figures LoudnessGroup::measure(size_t member, const LoudnessReading& how,
                                              const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    if (member >= members_.size()) {
        return {std::nullopt, "不在这一组中", {}};
    }
    for (;;) {
        if (stop.load()) {
            return {};
        }
        // The asking member comes first while it is still waiting, then the lowest waiting index.
        const auto waiting = states_[member] == State::Waiting
                                 ? states_.begin() + std::ptrdiff_t(member)
                                 : std::find(states_.begin(), states_.end(), State::Waiting);
        if (waiting == states_.end()) {
            if (std::all_of(states_.begin(), states_.end(),
                            [](State s) { return s == State::Measured; })) {
                return result(member);
            }
            // Others measure the rest; they say when they are done. A stop is looked at now
            // and then, as it ends their reading too.
            changed_.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }
        const auto index = size_t(waiting - states_.begin());
        *waiting = State::Measuring;
        lock.unlock();
        // The other members are read from a copy of how, so they share the asker's channels, modes
        // and cancel.
        LoudnessReading reading = how;
        if (index != member) {
            reading.progress = nullptr;  // the asking task's progress is its own file's
        }
        LoudnessOutcome outcome =
            LoudnessAnalysis::measure(members_[index].path, members_[index].range, reading);
        lock.lock();
        // A stop seen after measuring drops the outcome and puts the member back to waiting, so a
        // call that was not stopped can measure it again.
        if (stop.load()) {
            states_[index] = State::Waiting;  // cancelled, not measured
            changed_.notify_all();
            return {};
        }
        // A failed measuring still counts as measured; result skips outcomes without figures.
        outcomes_[index] = std::move(outcome);
        states_[index] = State::Measured;
        changed_.notify_all();
    }
}

LoudnessGroup::Figures LoudnessGroup::result(size_t member) const {
    Figures figures;
    // Runs with the lock held; the raw meter pointers taken here stay valid because outcomes_
    // keeps the shared meters alive.
    figures.own = outcomes_[member];
    std::vector<const LoudnessMeter*> meters;
    LoudnessFigures group;
    bool any = false;
    for (const LoudnessOutcome& outcome : outcomes_) {
        if (!outcome.figures || outcome.meters.empty()) {
            continue;
        }
        for (const auto& meter : outcome.meters) {
            meters.push_back(meter.get());
        }
        // The group's peaks are the highest of any member's, its loudness comes from all members'
        // meters gated together, and no range is set.
        group.truePeak = std::max(group.truePeak, outcome.figures->truePeak);
        group.samplePeak = std::max(group.samplePeak, outcome.figures->samplePeak);
        any = true;
    }
    if (!any) {
        figures.error = figures.own.error.empty() ? "这一组文件都无法测量" : figures.own.error;
        return figures;
    }
    group.integrated = LoudnessMeter::integratedOf(meters);
    figures.group = group;
    return figures;
}

}  // namespace talwyn::media
