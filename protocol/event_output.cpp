#include "protocol/event_output.h"

#include <QMetaObject>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>

namespace velmo {

struct EventOutput::State {
    State(int fd, std::size_t bound) : fd(fd), queue(bound) {}
    ~State() {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    void wake() const {
        const std::uint64_t one = 1;
        (void)!::write(wakeFd, &one, sizeof one);
    }
    void run();
    // Waits for a line or for the end; false when the pipe hung up meanwhile.
    bool waitIdle() const;
    // Writes the whole line; false when the pipe is broken.
    bool writeAll(const QByteArray& bytes) const;
    void fail();

    const int fd;
    int wakeFd = -1;
    std::mutex mutex;
    OutgoingQueue queue;
    EventOutput* owner = nullptr; // cleared when the object goes
    bool stopping = false;        // no more lines: write what is queued, then end
    bool abandoned = false;       // end at once
    bool gone = false;
    std::thread writer;
    std::mutex joining; // finish() may be called from two threads at the end
};

EventOutput::EventOutput(int fd, std::size_t bound, QObject* parent)
    : QObject(parent), state_(std::make_shared<State>(fd, bound)) {
    if (fd < 0 || ::fcntl(fd, F_GETFD) < 0)
        return; // nothing to write to: lines are dropped, nobody "went"
    state_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wakeFd < 0)
        return;
    state_->owner = this;
    state_->writer = std::thread([state = state_] { state->run(); });
}

EventOutput::~EventOutput() {
    {
        std::lock_guard lock(state_->mutex);
        state_->owner = nullptr;
        state_->stopping = true;
        state_->abandoned = true;
    }
    if (state_->writer.joinable()) {
        state_->wake();
        // A writer stuck in a full pipe cannot be woken: it keeps the state
        // alive and ends with the process, or when the pipe moves.
        state_->writer.detach();
    }
}

void EventOutput::write(const QByteArray& line) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->gone || state_->stopping || !state_->writer.joinable())
            return;
        // A copy of its own: the writer thread never shares the caller's data.
        state_->queue.push(QByteArray(line.constData(), line.size()));
    }
    state_->wake();
}

void EventOutput::finish() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    std::lock_guard joining(state_->joining);
    if (state_->writer.joinable()) {
        state_->wake();
        state_->writer.join();
    }
}

bool EventOutput::readerHasGone() const {
    std::lock_guard lock(state_->mutex);
    return state_->gone;
}

std::size_t EventOutput::queued() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
}

void EventOutput::State::fail() {
    std::lock_guard lock(mutex);
    if (gone)
        return;
    gone = true;
    queue.clear();
    // Posted while the owner is known to exist; a posted call dies with it.
    if (owner != nullptr) {
        QMetaObject::invokeMethod(owner, "announceGone", Qt::QueuedConnection);
    }
}

void EventOutput::State::run() {
    // A write into a pipe nobody reads fails with EPIPE here; the signal that
    // comes with it stays blocked in this thread, whatever the process does
    // with SIGPIPE.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    for (;;) {
        std::optional<QByteArray> line;
        {
            std::lock_guard lock(mutex);
            if (gone || abandoned)
                return;
            line = queue.pop();
            if (!line && stopping)
                return;
        }
        if (!line) {
            if (!waitIdle()) {
                fail();
                return;
            }
            continue;
        }
        line->append('\n');
        if (!writeAll(*line)) {
            fail();
            return;
        }
    }
}

bool EventOutput::State::waitIdle() const {
    // Asking for no event of the pipe still reports its errors and hang-ups:
    // a parent that closed its end is noticed before anything is written.
    pollfd fds[2] = {{fd, 0, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return true; // nothing to learn from poll; the next write tells
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)!::read(wakeFd, &count, sizeof count);
        }
        return true;
    }
}

bool EventOutput::State::writeAll(const QByteArray& bytes) const {
    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written > 0) {
            data += written;
            left -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN) {
            // The parent handed over a non-blocking pipe: wait until it takes more.
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, -1) < 0 && errno != EINTR)
                return false;
            if (out.revents & (POLLERR | POLLHUP | POLLNVAL))
                return false;
            continue;
        }
        return false; // EPIPE and every other failure: nobody reads any more
    }
    return true;
}

} // namespace velmo
