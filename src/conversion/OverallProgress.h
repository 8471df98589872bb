#pragma once

#include <QString>

#include <cstdint>
#include <map>

// How far a whole batch has come: the tasks ended of all, the share of the batch's playing time
// converted, and an estimate of the time left from the time spent so far.

namespace talwyn::conversion {

class OverallProgress {
  public:
    // A new batch of this many tasks.
    void start(int tasks);
    // A task's converted and whole playing time so far (microseconds); 0 total: not known.
    void progress(quint64 job, int64_t converted, int64_t total);
    // The task is over, whatever became of it: all of its time counts as done.
    void ended(quint64 job);

    int tasks() const { return tasks_; }
    int endedTasks() const { return ended_; }
    // Of the playing time of the tasks heard of, tasks not yet heard of counting as the average;
    // 0 … 1.
    double share() const;
    // "3/10 · 42% · 剩余 1:23" after `elapsedSeconds` of work; the time left only once there is
    // something to estimate it from.
    QString text(double elapsedSeconds) const;

  private:
    struct Task {
        int64_t converted = 0, total = 0;
        bool ended = false;
    };
    int tasks_ = 0;
    int ended_ = 0;
    std::map<quint64, Task> known_;
};

// "1:23", "12:05", "1:02:03": minutes and seconds, hours when there are any.
QString LeftText(int64_t seconds);

}  // namespace talwyn::conversion
