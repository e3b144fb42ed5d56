/*
 * Builds each event as one JSON line with JsonLine and passes it to the line writer given at
 * construction. Events of protocol 1 go through write(), which drops empty lines and everything
 * after "closed". What protocol 2 adds goes through writeV2(), which also needs version_ at 2 or
 * more, and some protocol 1 events gain keys once that version is set. The "settings" and "tracks"
 * bodies come from shared helpers, so the "state" event nests exactly the objects those events
 * carry.
 */
#include "protocol/events.h"

#include "protocol/json_line.h"

namespace velmo {

// An empty line is what JsonLine::text() returns when a number was not finite or a nested part
// failed, so such an event is dropped rather than written broken.
void EventWriter::write(const QByteArray& line) {
    if (line.isEmpty() || closed_)
        return;
    write_(line);
}

// writeV2 goes through write(), so the empty-line and after-"closed" checks hold for protocol 2
// events too.
void EventWriter::writeV2(const QByteArray& line) {
    if (version_ >= 2)
        write(line);
}

namespace {

// The line is taken by value, so the "settings" event can start it with "type" while "state"
// starts from an empty line to get a bare nested object.
QByteArray settingsBody(JsonLine line, const SettingsReport& r) {
    // A font name or colour text that was never set is written as its default.
    const SubtitleStyle defaults;
    // isNull, not isEmpty: a value set to an empty string is written as empty, and only one never
    // set falls back.
    auto orDefault = [](const QString& value, const QString& fallback) {
        return value.isNull() ? fallback : value;
    };
    return line.add("volume", r.volume)
        .add("rate", r.rate)
        .add("subtitleEnabled", r.subtitleEnabled)
        .add("subtitleFont", orDefault(r.style.font, defaults.font))
        .add("subtitleSize", r.style.size)
        .add("subtitleColor", orDefault(r.style.color, defaults.color))
        .add("subtitleBackground", orDefault(r.style.background, defaults.background))
        .add("subtitleBackgroundOpacity", r.style.backgroundOpacity)
        .text();
}

// Each entry becomes its own object text; jsonArray gives empty if any of them failed, and addJson
// then fails the whole line. `idKey` names the number's key.
QByteArray trackList(const QList<TrackEntry>& entries, const char* idKey) {
    QList<QByteArray> items;
    for (const TrackEntry& entry : entries) {
        items.append(JsonLine()
                         .add(idKey, double(entry.id))
                         .add("name", entry.name)
                         .add("selected", entry.selected)
                         .text());
    }
    return jsonArray(items);
}

// Returns the JsonLine, not text, so tracks() can start it with "type" and state() can nest it.
JsonLine tracksBody(JsonLine line, const TracksReport& r) {
    return line.addJson("audio", trackList(r.audio, "id"))
        .addJson("subtitles", trackList(r.subtitles, "id"))
        .addJson("qualities", trackList(r.qualities, "index"));
}

} // namespace

void EventWriter::settings(const SettingsReport& r) {
    write(settingsBody(JsonLine().add("type", "settings"), r));
}

void EventWriter::progress(const ProgressReport& r) {
    write(JsonLine()
              .add("type", "progress")
              .add("position", r.position)
              .add("duration", r.duration)
              .add("paused", r.paused)
              .add("volume", r.volume)
              .add("rate", r.rate)
              .text());
}

void EventWriter::ended(double position, double duration) {
    write(
        JsonLine().add("type", "ended").add("position", position).add("duration", duration).text());
}

void EventWriter::error(const QString& message) {
    JsonLine line;
    line.add("type", "error").add("message", message);
    // errorCode gives a null string for a message not in the error table, which is written as "".
    if (version_ >= 2)
        line.add("code", errorCode(message));
    write(line.text());
}

// The check comes first and closed_ is set only after writing, so the closed line itself still
// passes write(). closed_ is set even when that line failed, so nothing is written afterwards.
void EventWriter::closed(double position, double duration, CloseReason reason) {
    if (closed_)
        return;
    JsonLine line;
    line.add("type", "closed").add("position", position).add("duration", duration);
    if (version_ >= 2)
        line.add("reason", closeReasonName(reason));
    write(line.text());
    closed_ = true;
}

// "protocol" is version_, so setVersion(2) must come before this call, or writeV2 drops the line.
void EventWriter::hello(const QString& version, const QStringList& commands) {
    writeV2(JsonLine()
                .add("type", "hello")
                .add("protocol", double(version_))
                .add("version", version)
                .add("commands", commands)
                .add("events", eventTypes())
                .text());
}

void EventWriter::reply(const QJsonValue& id, const std::optional<Refusal>& refusal) {
    JsonLine line;
    line.add("type", "reply").add("id", id).add("ok", !refusal);
    // A refusal adds its code and detail; without one the reply carries only "ok":true.
    if (refusal)
        line.add("error", replyErrorCode(*refusal)).add("detail", refusal->detail);
    writeV2(line.text());
}

void EventWriter::tracks(const TracksReport& report) {
    // lastTracks_ is updated only when the line goes out, so a report seen in protocol 1 or after
    // closing is not remembered, and the first report after "hello" is always written.
    if (version_ < 2 || closed_ || lastTracks_ == report)
        return;
    lastTracks_ = report;
    writeV2(tracksBody(JsonLine().add("type", "tracks"), report).text());
}

void EventWriter::buffering(const BufferingWatch::Change& change) {
    writeV2(JsonLine()
                .add("type", "buffering")
                .add("stage", BufferingWatch::stageName(change.stage))
                .add("percent", double(change.percent))
                .text());
}

void EventWriter::stalled(double position) {
    writeV2(JsonLine().add("type", "stalled").add("position", position).text());
}

void EventWriter::resumed(double position) {
    writeV2(JsonLine().add("type", "resumed").add("position", position).text());
}

void EventWriter::state(const StateReport& s, const SettingsReport& settings) {
    // addJson writes its text as is, so "error" holds JSON null when there is no error and a
    // nested code and message object otherwise.
    QByteArray error = "null";
    if (!s.error.isEmpty())
        error = JsonLine().add("code", errorCode(s.error)).add("message", s.error).text();
    writeV2(JsonLine()
                .add("type", "state")
                .add("loaded", s.loaded)
                .add("live", s.live)
                .add("position", s.position)
                .add("duration", s.duration)
                .add("paused", s.paused)
                .add("ended", s.ended)
                .add("loading", s.loading)
                .add("buffering", s.buffering)
                .add("stalled", s.stalled)
                .add("fullscreen", s.fullscreen)
                .add("subtitle", double(s.subtitle))
                .addJson("error", error)
                .addJson("settings", settingsBody(JsonLine(), settings))
                .addJson("tracks", tracksBody(JsonLine(), s.tracks).text())
                .text());
}

// The list "hello" sends in its "events"; it names every type this file writes.
QStringList EventWriter::eventTypes() {
    return {QStringLiteral("settings"), QStringLiteral("progress"), QStringLiteral("ended"),
            QStringLiteral("error"),    QStringLiteral("closed"),   QStringLiteral("hello"),
            QStringLiteral("reply"),    QStringLiteral("tracks"),   QStringLiteral("buffering"),
            QStringLiteral("stalled"),  QStringLiteral("resumed"),  QStringLiteral("state")};
}

} // namespace velmo
