#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// What the preview player's thread is told to do, and the queue that brings it there in order.

namespace talwyn::media {

struct ProbedFile;

struct PlayerCommand {
    enum class Kind { Open, Pause, Resume, Seek, Stop, Quit };
    explicit PlayerCommand(Kind what) : kind(what) {}

    Kind kind;
    // Open: the file, the screen its pictures fit, whether it waits paused, what the program
    // knew of it, and the epoch that tells its pictures and events from those of other files.
    std::string fileName;
    int screenWidth = 0, screenHeight = 0;
    bool paused = true;
    std::shared_ptr<const ProbedFile> probed;
    uint64_t epoch = 0;
    int64_t pts = 0;          // Seek
    bool closesFile = false;  // Stop: a file was open, so its closing is told
    // Kept when the command has been carried out (Open: whether the file opened); for a caller
    // that waits.
    std::shared_ptr<std::promise<bool>> done;
};

class CommandQueue {
  public:
    using Clock = std::chrono::steady_clock;

    // Wakes the thread, wherever it waits.
    void push(PlayerCommand command);
    std::optional<PlayerCommand> take();
    bool pending() const;
    // The thread has nothing to do until it is told something.
    void waitForCommand();
    // The thread has nothing to do until a time of the presentation clock.
    void waitForCommandUntil(Clock::time_point until);
    // Returns once every command pushed so far has been taken and the thread waits in
    // waitForCommand.
    void waitUntilIdle();

  private:
    mutable std::mutex mutex_;
    std::condition_variable commandCame_;
    std::condition_variable becameIdle_;
    std::deque<PlayerCommand> commands_;
    bool idle_ = false;
};

}  // namespace talwyn::media
