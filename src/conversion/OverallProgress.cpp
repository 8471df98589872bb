/*
 * Tracks one batch's progress. start sets the task count and forgets the tasks heard of before.
 * progress and ended record each job's converted and whole playing time by job id, and share and
 * text read them back. A job first heard of through ended still counts once as an ended task.
 */
#include "conversion/OverallProgress.h"

#include <algorithm>
#include <cmath>

namespace talwyn::conversion {

void OverallProgress::start(int tasks) {
    // A negative count is taken as 0, and share then reports 0.
    tasks_ = std::max(0, tasks);
    ended_ = 0;
    known_.clear();
}

void OverallProgress::progress(quint64 job, int64_t converted, int64_t total) {
    // operator[] makes the job's entry on its first report; a report after the job has ended is
    // ignored, so its share cannot drop back.
    Task& task = known_[job];
    if (task.ended) {
        return;
    }
    task.total = std::max<int64_t>(0, total);
    // With a total of 0 (not known), converted is forced to 0 as well.
    task.converted = std::clamp<int64_t>(converted, 0, task.total);
}

void OverallProgress::ended(quint64 job) {
    Task& task = known_[job];
    // A second ended for the same job changes nothing, so ended_ counts each job once.
    if (task.ended) {
        return;
    }
    task.ended = true;
    task.converted = task.total;
    ++ended_;
}

double OverallProgress::share() const {
    if (tasks_ <= 0) {
        return 0;
    }
    // A task of unknown length (or none heard of yet) weighs as much as the average known one;
    // with no length known at all, every task weighs the same.
    double known = 0, done = 0;
    int lengths = 0;
    for (const auto& [job, task] : known_) {
        if (task.total > 0) {
            known += double(task.total);
            ++lengths;
        }
    }
    // Example: tasks_ 4, two jobs of 100 and 300 and one job of unknown length heard of. The
    // average is 200, so whole is 100+300+200, plus 200 for the job not yet heard of, which makes
    // 800.
    const double average = lengths > 0 ? known / lengths : 1.0;
    double whole = 0;
    int heard = 0;
    for (const auto& [job, task] : known_) {
        const double weight = task.total > 0 ? double(task.total) : average;
        whole += weight;
        done += task.ended ? weight : (task.total > 0 ? double(task.converted) : 0.0);
        ++heard;
    }
    // More jobs heard of than start announced leaves this term at zero instead of negative.
    whole += average * std::max(0, tasks_ - heard);
    return whole > 0 ? std::clamp(done / whole, 0.0, 1.0) : 0.0;
}

QString OverallProgress::text(double elapsedSeconds) const {
    const double part = share();
    QString shown =
        QStringLiteral("%1/%2 · %3%").arg(ended_).arg(tasks_).arg(int(std::floor(part * 100)));
    // The time left scales the time spent by what remains per part done: 60 s at 0.25 gives 180 s,
    // shown as "3:00". The bounds on part keep the division away from zero.
    if (part > 0 && part < 1 && elapsedSeconds > 0) {
        shown += QStringLiteral(" · 剩余 ") +
                 LeftText(int64_t(std::llround(elapsedSeconds * (1 - part) / part)));
    }
    return shown;
}

QString LeftText(int64_t seconds) {
    seconds = std::max<int64_t>(0, seconds);
    const int64_t hours = seconds / 3600;
    // Example: 3723 s gives 1 hour, 2 minutes and 3 seconds, shown as "1:02:03".
    const int64_t minutes = seconds / 60 % 60;
    const int64_t secs = seconds % 60;
    if (hours > 0) {
        return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(hours),
                                 static_cast<long long>(minutes), static_cast<long long>(secs));
    }
    return QString::asprintf("%lld:%02lld", static_cast<long long>(minutes),
                             static_cast<long long>(secs));
}

}  // namespace talwyn::conversion
