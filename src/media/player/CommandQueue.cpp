/*
 * Passes player commands through a mutex-guarded deque, in order. push wakes the thread that waits
 * for a command. waitForCommand marks the thread idle when it finds nothing queued and wakes
 * anyone in waitUntilIdle; each push clears that mark.
 */
#include "media/player/CommandQueue.h"

namespace talwyn::media {

void CommandQueue::push(PlayerCommand command) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
        // Whoever waits for the thread to settle waits for this one too.
        idle_ = false;
    }
    // The waiting thread is notified after the lock is released.
    commandCame_.notify_one();
}

std::optional<PlayerCommand> CommandQueue::take() {
    std::lock_guard lock(mutex_);
    if (commands_.empty()) {
        return std::nullopt;
    }
    PlayerCommand command = std::move(commands_.front());
    commands_.pop_front();
    return command;
}

bool CommandQueue::pending() const {
    std::lock_guard lock(mutex_);
    return !commands_.empty();
}

void CommandQueue::waitForCommand() {
    std::unique_lock lock(mutex_);
    if (commands_.empty()) {
        idle_ = true;
        becameIdle_.notify_all();
        commandCame_.wait(lock, [this] { return !commands_.empty(); });
    }
    idle_ = false;
}

void CommandQueue::waitForCommandUntil(Clock::time_point until) {
    std::unique_lock lock(mutex_);
    // This timed wait leaves idle_ unset, so waitUntilIdle keeps waiting while the thread waits
    // for a clock time.
    commandCame_.wait_until(lock, until, [this] { return !commands_.empty(); });
}

void CommandQueue::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    becameIdle_.wait(lock, [this] { return idle_ && commands_.empty(); });
}

}  // namespace talwyn::media
