#pragma once

// What protocol 2 adds to the channel, as values: the versions, the answer to
// a command, why the window closed, the track lists, what the parent needs to
// redraw, and the two watches (buffering, a clock that stops) whose changes
// become events. Widget-free and engine-free; the root fills them in.

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace velmo {

// Until the parent says hello a channel speaks protocol 1, exactly as it
// always did; "hello" with a higher number switches to the highest known.
inline constexpr int kProtocolFirst = 1;
inline constexpr int kProtocolLatest = 2;

// Why a command was not carried out (protocol 2's "reply" with "ok":false).
enum class ReplyError {
    UnknownCommand, // no such command, or "command" is not a string
    BadField,       // a field of the wrong type, or a required one missing
    NoMedia,        // nothing loaded that the command could act on
    NoSuchChoice,   // a track, quality or subtitle the current media does not have
    Failed,         // carried out, and the start failed (the "error" event says how)
};

struct Refusal {
    Refusal(ReplyError error, QString detail, QString failureCode = {})
        : error(error), detail(std::move(detail)), failureCode(std::move(failureCode)) {}

    ReplyError error = ReplyError::UnknownCommand;
    QString detail; // English, for the parent's logs
    // With Failed: the code of the "error" event that came with it.
    QString failureCode;
};

// The reply code of `refusal` as written ("unknown-command", ...).
QString replyErrorCode(const Refusal& refusal);

// The machine-readable code of an "error" event's message (one per message of
// the error table); empty for a text that is not one of them.
QString errorCode(const QString& message);
// An English sentence for an error code, for a reply's "detail".
QString errorDetail(const QString& code);

// What a command may act on, asked just before it is dispatched.
struct CommandTargets {
    bool player = false;     // a media player exists: transport acts
    qsizetype sources = 0;   // of the last "load"
    qsizetype subtitles = 0; // external tracks of the last "load"
    QList<int> audioTracks;  // the ids the audio menu offers
};

enum class CloseReason {
    Command,    // the "close" command
    Window,     // the close button, the menu's close item, the window manager
    Key,        // Escape
    Ended,      // the media was played to its end
    Desktop,    // the desktop's media controls asked to quit
    ParentGone, // the parent went away (its end of the channel hung up)
};
QString closeReasonName(CloseReason reason);

struct TrackEntry {
    int id = 0;
    QString name;
    bool selected = false;
    bool operator==(const TrackEntry&) const = default;
};

// The choices the window's menus offer for the current media.
struct TracksReport {
    QList<TrackEntry> audio;     // the engine's audio tracks, by id
    QList<TrackEntry> subtitles; // the engine's embedded subtitle tracks, by id
    QList<TrackEntry> qualities; // the load's sources, id = place in "sources"
    bool operator==(const TracksReport&) const = default;
};

// Everything a parent needs to redraw its own controls ("getState").
struct StateReport {
    bool loaded = false;
    bool live = false;
    double position = 0;
    double duration = 0;
    bool paused = false;
    bool ended = false;
    bool loading = false;
    bool buffering = false;
    bool stalled = false;
    bool fullscreen = false;
    qint64 subtitle = -1; // the external track shown, by its place; -1: none
    QString error;        // the message on screen; empty: none
    TracksReport tracks;
};

// Buffering as the engine reports it (percent of its cache), turned into the
// "buffering" events: "start" at the first report below 100, "percent" when it
// crossed another tenth, "end" when it is full again.
class BufferingWatch {
public:
    enum class Stage { Start, Percent, End };
    struct Change {
        Stage stage;
        int percent;
    };
    std::optional<Change> report(int percent);
    bool active() const { return active_; }
    static QString stageName(Stage stage);

private:
    bool active_ = false;
    int lastStep_ = 0;
};

// A clock that stops while playing. Fed the position at each report with
// whether the media is meant to be playing; answers when a stall begins (the
// position has not moved for more than kStallSeconds) and when it ends (the
// position moves again, or playing stops: paused, ended, failed, replaced).
// Until the clock of a start has moved once the engine is still filling its
// first buffer (reported as "buffering"), which is no stall.
class StallWatch {
public:
    static constexpr double kStallSeconds = 1.0;
    enum class Change { Stalled, Resumed };
    std::optional<Change> sample(double now, double position, bool playing);
    // A new start of a URL: its clock has not moved yet.
    std::optional<Change> restart();
    bool stalled() const { return stalled_; }

private:
    bool has_ = false;
    bool moved_ = false;
    bool stalled_ = false;
    double lastPosition_ = 0;
    double lastMove_ = 0;
};

} // namespace velmo
