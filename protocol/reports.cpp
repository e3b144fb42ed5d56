/*
 * Maps error messages and refusals to the protocol's code strings and close reasons to names. Two
 * small watchers turn a stream of buffering percentages and of position samples into the few
 * changes worth an event; each keeps its own state between calls.
 */
#include "protocol/reports.h"

#include "common/texts.h"

#include <array>
#include <utility>

namespace velmo {

namespace {

struct ErrorRow {
    // A function, so the message text is fetched at each lookup.
    QString (*message)();
    const char* code;
    const char* detail;
};

// One row per message of the error table.
const std::array<ErrorRow, 7> kErrors = {{
    {text::kErrNoEngine, "engine-missing", "no libvlc plug-in folder was found"},
    {text::kErrEngineInit, "engine-init-failed", "libvlc could not be started"},
    {text::kErrEmptyUrl, "empty-url", "the URL to play is empty"},
    {text::kErrNoMedia, "media-failed", "no media could be made from the URL"},
    {text::kErrNoPlayer, "player-failed", "no media player could be made"},
    {text::kErrPlayRefused, "play-refused", "the engine refused to start playing"},
    {text::kErrPlayback, "playback-failed",
     "the engine failed while playing, or the input ended short of the media's end"},
}};

} // namespace

QString errorCode(const QString& message) {
    // Matches the whole message text; one not in the table gives a null string.
    for (const ErrorRow& row : kErrors) {
        if (row.message() == message)
            return QString::fromLatin1(row.code);
    }
    return {};
}

// The reverse lookup, keyed by code; an unknown code gives a null string.
QString errorDetail(const QString& code) {
    for (const ErrorRow& row : kErrors) {
        if (code == QLatin1String(row.code))
            return QString::fromLatin1(row.detail);
    }
    return {};
}

QString replyErrorCode(const Refusal& refusal) {
    switch (refusal.error) {
    case ReplyError::UnknownCommand:
        return QStringLiteral("unknown-command");
    case ReplyError::BadField:
        return QStringLiteral("bad-field");
    case ReplyError::NoMedia:
        return QStringLiteral("no-media");
    case ReplyError::NoSuchChoice:
        return QStringLiteral("no-such-choice");
    case ReplyError::Failed:
        // A failure carries its own code, taken from what went wrong.
        return refusal.failureCode;
    }
    return {};
}

QString closeReasonName(CloseReason reason) {
    switch (reason) {
    case CloseReason::Command:
        return QStringLiteral("command");
    case CloseReason::Window:
        return QStringLiteral("window");
    case CloseReason::Key:
        return QStringLiteral("key");
    case CloseReason::Ended:
        return QStringLiteral("ended");
    case CloseReason::Desktop:
        return QStringLiteral("desktop");
    case CloseReason::ParentGone:
        return QStringLiteral("parent-gone");
    }
    return {};
}

// Reports Start at the first value below 100, then Percent only when the tens digit changes, then
// End once at 100 or more. Example: 5 gives Start 5, 8 nothing (same step 0), 23 Percent 23, 100
// End 100, a second 100 nothing.
std::optional<BufferingWatch::Change> BufferingWatch::report(int percent) {
    if (percent >= 100) {
        if (!active_)
            return std::nullopt;
        active_ = false;
        return Change{Stage::End, 100};
    }
    // A negative percentage reads as 0.
    const int clamped = percent < 0 ? 0 : percent;
    const int step = clamped / 10;
    if (!active_) {
        active_ = true;
        lastStep_ = step;
        return Change{Stage::Start, clamped};
    }
    if (step == lastStep_)
        return std::nullopt;
    lastStep_ = step;
    return Change{Stage::Percent, clamped};
}

QString BufferingWatch::stageName(Stage stage) {
    switch (stage) {
    case Stage::Start:
        return QStringLiteral("start");
    case Stage::Percent:
        return QStringLiteral("percent");
    case Stage::End:
        return QStringLiteral("end");
    }
    return {};
}

// The position must have moved once since the watch was last restarted (moved_) before a stall can
// be reported, so media that never started playing never reads as stalled. A stall is reported
// once, when the position has stood still for more than kStallSeconds while playing.
std::optional<StallWatch::Change> StallWatch::sample(double now, double position, bool playing) {
    if (!playing) {
        // Pausing drops the baseline, so the next playing sample starts a fresh one and the paused
        // time never counts toward a stall.
        has_ = false;
        // std::exchange returns the old flag and clears it, so Resumed comes exactly once for each
        // open stall.
        return std::exchange(stalled_, false) ? std::optional(Change::Resumed) : std::nullopt;
    }
    if (!has_ || position != lastPosition_) {
        // The first sample after a reset only sets the baseline; moved_ becomes true at the first
        // change after it.
        moved_ = moved_ || has_;
        has_ = true;
        lastPosition_ = position;
        lastMove_ = now;
        return std::exchange(stalled_, false) ? std::optional(Change::Resumed) : std::nullopt;
    }
    if (moved_ && !stalled_ && now - lastMove_ > kStallSeconds) {
        stalled_ = true;
        return Change::Stalled;
    }
    return std::nullopt;
}

std::optional<StallWatch::Change> StallWatch::restart() {
    has_ = false;
    // Clearing moved_ too means new media must move before it can stall again.
    moved_ = false;
    return std::exchange(stalled_, false) ? std::optional(Change::Resumed) : std::nullopt;
}

} // namespace velmo
