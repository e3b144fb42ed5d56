/*
 * arm() starts one thread that waits delay_ on the condition variable and runs expire_ unless
 * cancel_ is set first. The destructor sets it, wakes the wait and joins, so expire_ never runs
 * after the object is gone.
 */
#include "app/exit_deadline.h"

namespace velmo {

ExitDeadline::ExitDeadline(std::chrono::milliseconds delay, std::function<void()> expire)
    : delay_(delay), expire_(std::move(expire)) {}

ExitDeadline::~ExitDeadline() {
    {
        std::lock_guard lock(mutex_);
        cancel_ = true;
    }
    cancelled_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ExitDeadline::arm() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable() || cancel_)
        return;
    thread_ = std::thread([this] {
        {
            std::unique_lock lock(mutex_);
            if (cancelled_.wait_for(lock, delay_, [this] { return cancel_; }))
                return;
        }
        expire_();
    });
}

} // namespace velmo
