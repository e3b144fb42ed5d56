#pragma once

// The bound on the end of the process. Once the player has begun to end
// ("closed" written, or the quit key), releasing the libvlc player and
// instance, the window and the toolkit normally take a fraction of a second;
// a release that never returns (an engine thread that cannot be stopped) must
// not keep a closed player running. Armed when the end begins, the deadline
// runs its last step on a thread of its own if the process is still there
// after the delay; destroying the object first (the normal end) cancels it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velmo {

class ExitDeadline {
public:
    // `expire` runs on the deadline's thread; in the player it writes what is
    // queued, removes the temporary files and ends the process.
    ExitDeadline(std::chrono::milliseconds delay, std::function<void()> expire);
    // Cancels a deadline that has not expired; waits for one that is expiring.
    ~ExitDeadline();

    ExitDeadline(const ExitDeadline&) = delete;
    ExitDeadline& operator=(const ExitDeadline&) = delete;

    // Starts the count; later calls change nothing.
    void arm();

private:
    const std::chrono::milliseconds delay_;
    std::function<void()> expire_;
    std::mutex mutex_;
    std::condition_variable cancelled_;
    bool cancel_ = false;
    std::thread thread_;
};

} // namespace velmo
