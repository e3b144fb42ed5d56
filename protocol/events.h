#pragma once

// Every event the player writes is built here and nowhere else: this is the
// event table of PROTOCOL.md in code. Each event is one compact JSON line;
// "closed" is the last word, after which nothing more is written.

#include "playback/playback_state.h"
#include "protocol/reports.h"
#include "subtitles/style.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>

namespace velmo {

// The eight settings a "settings" event carries.
struct SettingsReport {
    float volume = 1.0f;
    float rate = 1.0f;
    bool subtitleEnabled = true;
    SubtitleStyle style;
};

class EventWriter {
public:
    // Gets each line without its newline.
    using LineWriter = std::function<void(const QByteArray&)>;

    explicit EventWriter(LineWriter write) : write_(std::move(write)) {}

    // The protocol this channel speaks: 1 until the parent's "hello". The
    // events of protocol 1 are written exactly as they always were; what
    // protocol 2 adds (keys and events) is written only once it is spoken.
    int version() const { return version_; }
    void setVersion(int version) { version_ = version; }

    void settings(const SettingsReport& report);
    void progress(const ProgressReport& report);
    void ended(double position, double duration);
    // Protocol 2 adds the message's "code".
    void error(const QString& message);
    // Written once; every event asked for afterwards is dropped. Protocol 2
    // adds the reason.
    void closed(double position, double duration, CloseReason reason);

    // Protocol 2 only; in protocol 1 nothing is written.
    void hello(const QString& version, const QStringList& commands);
    // `id` as the command gave it; no refusal: "ok":true.
    void reply(const QJsonValue& id, const std::optional<Refusal>& refusal);
    // Written only when it differs from the last one written.
    void tracks(const TracksReport& report);
    void buffering(const BufferingWatch::Change& change);
    void stalled(double position);
    void resumed(double position);
    void state(const StateReport& state, const SettingsReport& settings);

    // Every event type protocol 2 may write, for "hello".
    static QStringList eventTypes();

    bool closedWritten() const { return closed_; }

private:
    // An empty line (a number JSON cannot write) is dropped.
    void write(const QByteArray& line);
    // Only once protocol 2 is spoken.
    void writeV2(const QByteArray& line);

    LineWriter write_;
    bool closed_ = false;
    int version_ = kProtocolFirst;
    std::optional<TracksReport> lastTracks_;
};

} // namespace velmo
