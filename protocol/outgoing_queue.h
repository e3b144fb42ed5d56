#pragma once

// The events waiting for the parent to read them, oldest first. The parent may
// stop reading for a while; the queue then grows up to its bound, and beyond
// it only "progress" reports give way, the oldest first: a newer report says
// all an older one said. Every other event ("settings", "ended", "error",
// "closed") stays, the bound notwithstanding. Plain value type, no threads.

#include <QByteArray>

#include <deque>
#include <optional>

namespace velmo {

// True for the line of a "progress" event.
bool isProgressLine(const QByteArray& line);

class OutgoingQueue {
public:
    explicit OutgoingQueue(std::size_t bound) : bound_(bound) {}

    // Appends one line (without its newline). When the queue holds `bound`
    // lines or more, the oldest progress line in it, the new one included,
    // makes room.
    void push(QByteArray line);
    // The oldest line, removed; nothing when the queue is empty.
    std::optional<QByteArray> pop();
    void clear() { lines_.clear(); }

    bool empty() const { return lines_.empty(); }
    std::size_t size() const { return lines_.size(); }
    // Progress lines dropped so far.
    std::size_t dropped() const { return dropped_; }

private:
    struct Line {
        QByteArray text;
        bool progress = false;
    };
    std::size_t bound_;
    std::deque<Line> lines_;
    std::size_t dropped_ = 0;
};

} // namespace velmo
