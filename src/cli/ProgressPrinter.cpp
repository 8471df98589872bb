/*
 * Prints conversion progress for tasks keyed by index, in a mode chosen at construction. On a
 * terminal it redraws a block of running rows plus a summary line in place, using ANSI cursor-up
 * and erase codes; on any other stream it prints a line only when a task enters a new quarter.
 * Each public entry takes mutex_, so reports from several threads do not interleave, and a row is
 * made the first time its task is mentioned. The clock starts at the first progress report and
 * drives the remaining-time estimate.
 */
#include "cli/ProgressPrinter.h"

#include "cli/ShownText.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace talwyn::cli {

// Terminal mode follows whether the stream is a tty. The clock reads steady_clock in seconds.
ProgressPrinter::ProgressPrinter(std::FILE* out)
    : ProgressPrinter(out, isatty(fileno(out)), [] {
          return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
      }) {}

ProgressPrinter::ProgressPrinter(std::FILE* out, bool terminal, Clock clock)
    : out_(out), terminal_(terminal), clock_(std::move(clock)) {}

void ProgressPrinter::setName(int task, const std::string& name, int64_t duration) {
    std::lock_guard lock(mutex_);
    rows_[task].name = name;
    rows_[task].duration = std::max<int64_t>(0, duration);
}

// Called with the lock held. An ended row counts its whole duration, a running one its converted
// time capped at its duration. The estimate scales the time spent by what is left: 40% after 60 s
// gives 60×0.6/0.4 = 90 s, shown as 00:01:30. It appears only between 1% and 100%, and only after
// more than a second.
std::string ProgressPrinter::summary() const {
    int ended = 0;
    int64_t total = 0, done = 0;
    for (const auto& [task, row] : rows_) {
        ended += row.ended ? 1 : 0;
        total += row.duration;
        done += row.ended ? row.duration : std::min(row.done, row.duration);
    }
    const double share = total > 0 ? double(done) / double(total) : 0.0;
    std::string line = "总进度 " + std::to_string(ended) + "/" + std::to_string(rows_.size()) +
                       " 个文件  " + std::to_string(int(share * 100)) + "%";
    const double spent = started_ >= 0 ? clock_() - started_ : 0;
    if (share > 0.01 && share < 1 && spent > 1) {
        const auto left = int64_t(spent * (1 - share) / share + 0.5);
        char text[32];
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", (long long)(left / 3600),
                      (long long)(left / 60 % 60), (long long)(left % 60));
        line += std::string("  剩余约 ") + text;
    }
    return line;
}

void ProgressPrinter::clearBlock() {
    for (int i = 0; i < drawnLines_; ++i) {
        // Each drawn line is erased by moving up one line and clearing it; drawnLines_ counts how
        // many lines to undo.
        std::fputs("\x1b[1A\x1b[2K", out_);
    }
    drawnLines_ = 0;
}

void ProgressPrinter::redraw() {
    clearBlock();
    for (const auto& [task, row] : rows_) {
        if (row.running) {
            std::fprintf(out_, "  %3d%%  %s%s\n", std::max(0, row.percent),
                         row.analysing ? "分析 " : "", shownText(row.name).c_str());
            ++drawnLines_;
        }
    }
    if (started_ >= 0) {
        std::fprintf(out_, "%s\n", summary().c_str());
        ++drawnLines_;
    }
    std::fflush(out_);
}

void ProgressPrinter::progress(const media::TProgressInfo& info) {
    std::lock_guard lock(mutex_);
    Row& row = rows_[info.TaskIndex];
    const int ofPass =
        info.TotalDuration > 0
            ? int(std::min<int64_t>(100, info.CurrentDuration * 100 / info.TotalDuration))
            : 0;
    // A task of several passes (measure, then convert) counts its passes in one percentage.
    const int passes = std::max(1, info.PassCount);
    // Pass 0 of 2 at 50% gives 25, and pass 1 at 50% gives 75. Pass is clamped to the known
    // passes.
    const int percent = (std::clamp(info.Pass, 0, passes - 1) * 100 + ofPass) / passes;
    row.running = true;
    row.analysing = info.Pass < passes - 1;
    // The time converted counts the conversion's pass only.
    row.done = row.analysing ? 0 : info.CurrentDuration;
    if (started_ < 0) {
        started_ = clock_();
    }
    if (terminal_) {
        row.percent = percent;
        redraw();
    } else if (percent / 25 > row.percent / 25 && percent < 100) {
        row.percent = percent;
        std::fprintf(out_, "%3d%%  %s%s\n", percent, row.analysing ? "分析 " : "",
                     shownText(row.name).c_str());
        std::fflush(out_);
    }
}

void ProgressPrinter::finished(int task, const std::string& outputPath) {
    ended(task, "完成  " + rowName(task) + " -> " + shownText(outputPath));
}

void ProgressPrinter::failed(int task, const std::string& reason) {
    ended(task, "失败  " + rowName(task) + ": " + shownText(reason));
}

void ProgressPrinter::stopped(int task) {
    ended(task, "已停止  " + rowName(task));
}

void ProgressPrinter::incomplete(int task, const std::string& outputPath,
                                 const std::string& reason) {
    ended(task,
          "不完整  " + rowName(task) + " -> " + shownText(outputPath) + ": " + shownText(reason));
}

// Takes the lock itself, so it is called before ended and never with the lock held.
std::string ProgressPrinter::rowName(int task) {
    std::lock_guard lock(mutex_);
    return shownText(rows_[task].name);
}

void ProgressPrinter::ended(int task, const std::string& line) {
    {
        std::lock_guard lock(mutex_);
        rows_[task].running = false;
        rows_[task].ended = true;
    }
    message(line);
}

void ProgressPrinter::message(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (terminal_) {
        // The block is erased, the line is printed where the block stood, and the block is drawn
        // again below it, so messages scroll upward while progress stays at the bottom.
        clearBlock();
    }
    std::fprintf(out_, "%s\n", line.c_str());
    if (terminal_) {
        redraw();
    }
    std::fflush(out_);
}

}  // namespace talwyn::cli
