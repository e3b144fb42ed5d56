/*
 * Holds event lines oldest first, each with a progress flag worked out once at push, so making
 * room never parses a line again.
 */
#include "protocol/outgoing_queue.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace velmo {

bool isProgressLine(const QByteArray& line) {
    // Cheap test first: most lines are not progress reports.
    if (!line.contains("\"progress\""))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(line);
    return document.isObject() &&
           document.object().value(QLatin1String("type")) == QLatin1String("progress");
}

void OutgoingQueue::push(QByteArray line) {
    const bool progress = isProgressLine(line);
    // Example with bound 2 holding [settings, progress]: pushing an error removes the progress
    // line; pushing another error after that appends past the bound.
    if (lines_.size() >= bound_) {
        auto oldest = std::find_if(lines_.begin(), lines_.end(),
                                   [](const Line& queued) { return queued.progress; });
        if (oldest != lines_.end()) {
            lines_.erase(oldest);
            ++dropped_;
        } else if (progress) {
            ++dropped_; // nothing older to give way: the new report does
            return;
        }
    }
    lines_.push_back({std::move(line), progress});
}

std::optional<QByteArray> OutgoingQueue::pop() {
    if (lines_.empty())
        return std::nullopt;
    QByteArray line = std::move(lines_.front().text);
    lines_.pop_front();
    return line;
}

} // namespace velmo
