#pragma once

// The control channel's way out: event lines written to the parent's pipe
// (standard output) without ever holding up the GUI thread. Lines are queued
// in memory, in order, and a writer thread of this object's own hands them to
// the pipe as fast as the parent reads; a parent that stops reading for a
// while costs memory (bounded, see OutgoingQueue), not a frozen window.
//
// When a write fails (the parent closed its end, or died) or the pipe reports
// a hang-up while nothing is being written, `readerGone` is emitted once on the
// object's thread and everything later is dropped: nobody reads any more.

#include "protocol/outgoing_queue.h"

#include <QByteArray>
#include <QObject>

#include <memory>

namespace velmo {

class EventOutput : public QObject {
    Q_OBJECT

public:
    // About eight minutes of progress reports.
    static constexpr std::size_t kDefaultBound = 1000;

    // Writes to `fd`, which keeps its blocking mode (the parent may share the
    // open pipe). A descriptor that is not open takes every line and writes
    // none.
    explicit EventOutput(int fd, std::size_t bound = kDefaultBound, QObject* parent = nullptr);
    // Stops the writer without waiting for the queue; finish() first to wait.
    ~EventOutput() override;

    // One event line, without its newline; from the GUI thread.
    void write(const QByteArray& line);
    // Waits until every line queued so far has been written, or the reader
    // has gone; nothing is written afterwards. For the end of the process;
    // callable from any thread, and more than once.
    void finish();

    bool readerHasGone() const;
    // Lines waiting, for tests.
    std::size_t queued() const;

signals:
    void readerGone();

private:
    // Called on the object's thread, posted by the writer.
    Q_INVOKABLE void announceGone() { emit readerGone(); }

    // Shared with the writer thread, which may outlive this object when it is
    // stuck in a pipe nobody reads.
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace velmo
