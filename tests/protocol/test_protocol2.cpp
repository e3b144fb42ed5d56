// Protocol 2 with the parts wired as in the player (fake engine, manual clock):
// the handshake, one honest reply per command that asks for one, the codes
// and reasons, the track lists, buffering and stalls, and the state.

#include "../support/harness.h"
#include "../support/test_main.h"
#include "common/texts.h"
#include "engine/player_events.h"
#include "protocol/reports.h"
#include "ui/menu_chip.h"
#include "ui/player_window.h"

#include <QJsonArray>
#include <QKeyEvent>
#include <QSignalSpy>

using namespace velmo;
using velmo::test::Harness;

namespace {

const QByteArray kHello = R"({"command":"hello","protocol":2})";

// The reply lines written since line `from`.
QList<QByteArray> repliesIn(const Harness& h, qsizetype from = 0) {
    QList<QByteArray> found;
    for (qsizetype i = from; i < h.lines.size(); ++i) {
        // Replies are found by a byte prefix, so this relies on the writer putting "type" first
        // with no spaces; a reply serialized with other key order or spacing would not be counted.
        if (h.lines[i].startsWith(R"({"type":"reply")"))
            found.append(h.lines[i]);
    }
    return found;
}

// Three engine entries: a -1 "Disable" entry, track 1 named "fas", and track 2 with an empty name;
// the tests show the -1 entry is neither reported nor choosable, and the empty name is replaced by
// text::kAudio().
QList<TrackDescription> twoAudioTracks() {
    return {{-1, QStringLiteral("Disable"), true},
            {1, QStringLiteral("fas"), true},
            {2, QString(), false}};
}

} // namespace

class Protocol2Test : public QObject {
    Q_OBJECT

private slots:
    void protocol1IgnoresWhatProtocol2Adds();
    void helloSwitchesOnce_data();
    void helloSwitchesOnce();
    void repliesSayWhatHappened_data();
    void repliesSayWhatHappened();
    void idIsEchoedAsGiven_data();
    void idIsEchoedAsGiven();
    void failedStartIsNotOk();
    void closeIsAnsweredBeforeClosed();
    void closedNamesItsReason_data();
    void closedNamesItsReason();
    void tracksFollowTheMenus();
    void chosenAudioTrackAsTheMenuDoes();
    void buffering();
    void stallIsAClockThatStopsWhilePlaying();
    void stateHasWhatARedrawNeeds();
};

// Without a hello that switches to protocol 2, the player behaves as protocol 1: no replies, no
// codes, no reasons, no protocol-2 events.
void Protocol2Test::protocol1IgnoresWhatProtocol2Adds() {
    Harness h;
    h.engine->audioTracks = twoAudioTracks();
    for (const QByteArray& line :
         {QByteArray(R"({"command":"hello","protocol":1})"),
          QByteArray(R"({"command":"hello","protocol":"2"})"), QByteArray(R"({"command":"hello"})"),
          QByteArray(R"({"command":"getState","id":1})"),
          QByteArray(R"({"command":"setFullscreen","fullscreen":true})"),
          QByteArray(R"({"command":"nothing","id":2})")})
        h.send(line);
    // None of these six lines writes anything: hellos asking for 1, for the string "2" or for no
    // protocol do not switch, and protocol-2 commands are dropped silently.
    QCOMPARE(h.lines, QList<QByteArray>{});
    QVERIFY(!h.window().isFullScreen());
    h.send(QByteArray(R"({"command":"load","url":"","id":3})"));
    // The protocol-1 error carries only a message: no code, and the id gets no reply.
    QCOMPARE(h.lines.first(),
             QByteArray(R"({"type":"error","message":")" + text::kErrEmptyUrl().toUtf8() + "\"}"));
    h.clearEvents();
    h.load();
    h.startPlaying();
    // Two seconds let the menus rebuild; under protocol 2 this would write a "tracks" event.
    h.advance(2000); // the menus rebuild: no "tracks"
    h.send(QByteArray(R"({"command":"setAudioTrack","track":2})")); // unknown: nothing chosen
    QVERIFY(!h.player()->calls.contains(QStringLiteral("audio 2")));
    h.event(EngineEvent::Buffering, 20);
    h.send(QByteArray(R"({"command":"close","id":4})"));
    // The closed event is the only line since clearEvents, and it has no reason field, which
    // protocol 2 adds (compare the end of helloSwitchesOnce).
    QCOMPARE(h.lines, QList<QByteArray>{R"({"type":"closed","position":0,"duration":0})"});
}

void Protocol2Test::helloSwitchesOnce_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QList<QByteArray>>("types"); // of the lines written
    QTest::newRow("2") << kHello << QList<QByteArray>{"hello"};
    // Asking for 7 still gets a hello; the test body checks it announces protocol 2.
    QTest::newRow("a later one gets the latest")
        << QByteArray(R"({"command":"hello","protocol":7})") << QList<QByteArray>{"hello"};
    QTest::newRow("with an id: hello, then the reply")
        << QByteArray(R"({"command":"hello","protocol":2,"id":"h"})")
        << QList<QByteArray>{"hello", "reply"};
}

// Every row must write exactly the listed event types, in order, and one hello describing protocol
// 2.
void Protocol2Test::helloSwitchesOnce() {
    QFETCH(QByteArray, line);
    QFETCH(QList<QByteArray>, types);
    Harness h;
    h.send(line);
    QList<QByteArray> got;
    for (const QJsonObject& event : h.events())
        got.append(event.value("type").toString().toUtf8());
    QCOMPARE(got, types);
    const QJsonObject hello = h.events("hello").first();
    // Always 2 here, even for the row that asked for 7.
    QCOMPARE(hello.value("protocol"), QJsonValue(2));
    QVERIFY(!hello.value("version").toString().isEmpty());
    const QJsonArray commands = hello.value("commands").toArray();
    // Only inclusion is checked, so the hello may list more commands or events than these.
    for (const char* name :
         {"load", "close", "hello", "setAudioTrack", "setQuality", "setFullscreen", "getState"})
        QVERIFY2(commands.contains(QLatin1String(name)), name);
    const QJsonArray events = hello.value("events").toArray();
    for (const char* name :
         {"progress", "reply", "tracks", "buffering", "stalled", "resumed", "state"})
        QVERIFY2(events.contains(QLatin1String(name)), name);
    // Protocol 2 from now on, also for a hello that asks for less.
    h.clearEvents();
    // Once switched, a hello asking for less is refused with bad-field and does not switch back,
    // as the close below still names its reason.
    h.send(QByteArray(R"({"command":"hello","protocol":1,"id":1})"));
    QCOMPARE(repliesIn(h).size(), 1);
    QVERIFY(repliesIn(h).first().contains(R"("error":"bad-field")"));
    h.send(QByteArray(R"({"command":"close"})"));
    QCOMPARE(h.events("closed").first().value("reason"), QJsonValue("command"));
}

// Each row: whether a media plays, the command, the reply's error (empty: ok),
// and a player call that must (or, refused, must not) have been made.
void Protocol2Test::repliesSayWhatHappened_data() {
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("call");
    // For an ok row the call must appear; for a refused row the same call must not, so "pause 1"
    // under "unknown" proves "Pause" was not taken as pause.
    QTest::newRow("pause") << true << QByteArray(R"({"command":"pause","id":1})") << ""
                           << "pause 1";
    QTest::newRow("pause, nothing loaded")
        << false << QByteArray(R"({"command":"pause","id":1})") << "no-media"
        << "";
    // Seek positions are seconds; 2 reaches the player as "time 2000", in milliseconds.
    QTest::newRow("seek") << true << QByteArray(R"({"command":"seek","position":2,"id":1})") << ""
                          << "time 2000";
    QTest::newRow("seek to a string")
        << true << QByteArray(R"({"command":"seek","position":"2","id":1})") << "bad-field"
        << "time 2000";
    // A JSON true is not coerced to a number: no "volume 100" call may follow.
    QTest::newRow("a boolean is not a volume")
        << true << QByteArray(R"({"command":"setVolume","volume":true,"id":1})") << "bad-field"
        << "volume 100";
    // Volume is a 0..1 fraction; 0.5 reaches the player as "volume 50".
    QTest::newRow("volume") << true << QByteArray(R"({"command":"setVolume","volume":0.5,"id":1})")
                            << ""
                            << "volume 50";
    QTest::newRow("settings of the wrong type")
        << true
        << QByteArray(
               R"({"command":"load","url":"http://127.0.0.1/b.mp4","settings":{"volume":"x"},"id":1})")
        << "bad-field"
        << "";
    QTest::newRow("unknown") << true << QByteArray(R"({"command":"Pause","id":1})")
                             << "unknown-command"
                             << "pause 1";
    QTest::newRow("no name") << true << QByteArray(R"({"command":5,"id":1})") << "unknown-command"
                             << "";
    // Even an unusable id gets a reply, and the command itself is not carried out.
    QTest::newRow("an id that is neither string nor number")
        << true << QByteArray(R"({"command":"pause","id":null})") << "bad-field"
        << "pause 1";
    // No subtitle tracks are offered in this harness, so index 0 is already past the list, while
    // -1 (next row) turns subtitles off.
    QTest::newRow("subtitle past the list")
        << true << QByteArray(R"({"command":"setSubtitle","index":0,"id":1})") << "no-such-choice"
        << "";
    QTest::newRow("subtitles off")
        << true << QByteArray(R"({"command":"setSubtitle","index":-1,"id":1})") << ""
        << "spu -1";
    QTest::newRow("audio track") << true
                                 << QByteArray(R"({"command":"setAudioTrack","track":2,"id":1})")
                                 << ""
                                 << "audio 2";
    // -1 is the engine's "Disable" entry, yet it is not a choice the protocol accepts.
    QTest::newRow("audio track the engine does not offer")
        << true << QByteArray(R"({"command":"setAudioTrack","track":-1,"id":1})")
        << "no-such-choice"
        << "audio -1";
    QTest::newRow("audio track, nothing loaded")
        << false << QByteArray(R"({"command":"setAudioTrack","track":2,"id":1})") << "no-media"
        << "";
    QTest::newRow("audio track missing")
        << true << QByteArray(R"({"command":"setAudioTrack","id":1})") << "bad-field"
        << "";
    // The load in the test body gives two sources, indexes 0 and 1, so 2 is past the list.
    QTest::newRow("quality past the list")
        << true << QByteArray(R"({"command":"setQuality","index":2,"id":1})") << "no-such-choice"
        << "";
    QTest::newRow("fullscreen not a boolean")
        << true << QByteArray(R"({"command":"setFullscreen","fullscreen":1,"id":1})") << "bad-field"
        << "";
}

// Loads two sources and plays for a second when the row asks, then sends one command and checks
// its single reply and the player calls made after it.
void Protocol2Test::repliesSayWhatHappened() {
    QFETCH(bool, playing);
    QFETCH(QByteArray, line);
    QFETCH(QString, error);
    QFETCH(QString, call);
    Harness h;
    h.engine->audioTracks = twoAudioTracks();
    h.send(kHello);
    if (playing) {
        h.load(
            {{"sources",
              QJsonArray{QJsonObject{{"url", "http://127.0.0.1/media.mp4"}, {"quality", "720p"}},
                         QJsonObject{{"url", "http://127.0.0.1/low.mp4"}, {"quality", "360p"}}}}});
        h.startPlaying();
        h.advance(1000);
    }
    const qsizetype from = h.lines.size();
    // Rows that are not playing never name a call, so the count before is only needed when
    // playing.
    const qsizetype callsBefore = playing ? h.player()->calls.size() : 0;
    h.send(line);
    const QList<QByteArray> got = repliesIn(h, from);
    QCOMPARE(got.size(), 1);
    const QJsonObject reply = QJsonDocument::fromJson(got.first()).object();
    QCOMPARE(reply.value("ok").toBool(), error.isEmpty());
    QCOMPARE(reply.value("error").toString(), error);
    // A detail text appears exactly when there is an error code.
    QCOMPARE(reply.value("detail").toString().isEmpty(), error.isEmpty());
    if (!call.isEmpty()) {
        const QStringList made = h.player()->calls.mid(callsBefore);
        QVERIFY2(made.contains(call) == error.isEmpty(), qPrintable(made.join(", ")));
    }
    // A refused command changed nothing the parent hears of: the reply is all.
    if (!error.isEmpty())
        QCOMPARE(h.lines.mid(from), got);
}

// Ids of each JSON kind must come back byte for byte.
void Protocol2Test::idIsEchoedAsGiven_data() {
    QTest::addColumn<QByteArray>("id");
    QTest::newRow("string") << QByteArray(R"("load-1")");
    QTest::newRow("unicode string") << QByteArray(R"("فیلم")");
    QTest::newRow("integer") << QByteArray("7");
    QTest::newRow("zero") << QByteArray("0");
    QTest::newRow("negative") << QByteArray("-3");
    QTest::newRow("fraction") << QByteArray("1.5");
    // One above 2^53: a double cannot hold it and would turn it into ...992, so this only passes
    // if the id is not round-tripped through a double.
    QTest::newRow("large integer") << QByteArray("9007199254740993");
}

void Protocol2Test::idIsEchoedAsGiven() {
    QFETCH(QByteArray, id);
    Harness h;
    h.send(kHello);
    h.clearEvents();
    h.send(R"({"command":"setRate","rate":1.5,"id":)" + id + "}");
    // The exact bytes fix the key order and show an ok reply carries no error or detail.
    QCOMPARE(repliesIn(h), QList<QByteArray>{R"({"type":"reply","id":)" + id + R"(,"ok":true})"});
    // The command's own event comes first: the reply means it was carried out.
    QCOMPARE(h.events().first().value("type"), QJsonValue("settings"));
    // Without an id there is no reply.
    h.clearEvents();
    h.send(QByteArray(R"({"command":"setRate","rate":1})"));
    QCOMPARE(repliesIn(h), QList<QByteArray>{});
}

void Protocol2Test::failedStartIsNotOk() {
    Harness h;
    h.send(kHello);
    h.clearEvents();
    h.send(QByteArray(R"({"command":"load","url":"","id":1})"));
    // Three lines: the empty track lists, the error event, the reply.
    QCOMPARE(h.lines.size(), 3); // the (empty) track lists, the error, the reply
    const QJsonObject error = h.events("error").first();
    QCOMPARE(error.value("code"), QJsonValue("empty-url"));
    QCOMPARE(error.value("message"), QJsonValue(text::kErrEmptyUrl()));
    // The reply's error code is the same one the error event carries.
    QVERIFY(repliesIn(h).first().contains(R"("ok":false,"error":"empty-url")"));

    // A start that works is ok; its later failure comes as an error event.
    h.clearEvents();
    h.load({{"id", 2}});
    QCOMPARE(repliesIn(h), QList<QByteArray>{R"({"type":"reply","id":2,"ok":true})"});
    h.event(EngineEvent::EncounteredError);
    // A failure after an ok start is an error event only; the reply count stays at one.
    QCOMPARE(h.events("error").first().value("code"), QJsonValue("playback-failed"));
    QCOMPARE(repliesIn(h).size(), 1);
}

void Protocol2Test::closeIsAnsweredBeforeClosed() {
    Harness h;
    h.send(kHello);
    h.clearEvents();
    h.send(QByteArray(R"({"command":"close","id":9})"));
    // Nothing after close is answered, so exactly two lines are expected.
    h.send(QByteArray(R"({"command":"getState","id":10})")); // too late: nobody is answered
    QCOMPARE(h.lines, (QList<QByteArray>{
                          R"({"type":"reply","id":9,"ok":true})",
                          R"({"type":"closed","position":0,"duration":0,"reason":"command"})"}));
}

void Protocol2Test::closedNamesItsReason_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("command") << "command"
                             << "command";
    // Each way of ending maps to one reason: Escape to "key", both the close button and the window
    // manager to "window", the media's end to "ended".
    QTest::newRow("Escape") << "escape"
                            << "key";
    QTest::newRow("close button") << "button"
                                  << "window";
    QTest::newRow("window manager") << "window"
                                    << "window";
    QTest::newRow("end of media") << "end"
                                  << "ended";
}

void Protocol2Test::closedNamesItsReason() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    Harness h;
    h.send(kHello);
    h.load();
    h.startPlaying();
    // Playing at position 10 of 10, so the end-of-media row starts from the end.
    h.playAt(10, 10);
    if (how == "command") {
        h.send(QByteArray(R"({"command":"close"})"));
    } else if (how == "escape") {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
        h.window().handleKey(&key);
    } else if (how == "button") {
        emit h.window().closeRequested();
    } else if (how == "window") {
        h.window().close();
    } else {
        h.event(EngineEvent::EndReached);
        // 1000 ms of the manual clock pass before counting, so a close that follows the end after
        // a delay is also seen.
        h.advance(1000);
    }
    const QList<QJsonObject> closed = h.events("closed");
    // Whichever way it ends, exactly one closed event is written.
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.first().value("reason").toString(), reason);
}

void Protocol2Test::tracksFollowTheMenus() {
    Harness h;
    h.engine->audioTracks = twoAudioTracks();
    h.engine->subtitleTracks = {{-1, QStringLiteral("Disable"), true}, {3, QString(), false}};
    h.send(kHello);
    h.load({{"sources",
             QJsonArray{QJsonObject{{"url", "http://127.0.0.1/media.mp4"}, {"quality", "720p"}},
                        QJsonObject{{"url", "http://127.0.0.1/low.mp4"}}}}});
    // The player reports track 1 chosen, which the "selected" flags must follow.
    h.player()->audioTrack = 1;
    h.startPlaying();
    h.advance(2000);
    const QList<QJsonObject> tracks = h.events("tracks");
    QVERIFY(!tracks.isEmpty());
    const QJsonObject last = tracks.last();
    // The "Disable" entry is left out, and track 2's empty name becomes text::kAudio().
    QCOMPARE(last.value("audio"),
             QJsonValue(QJsonArray{
                 QJsonObject{{"id", 1}, {"name", "fas"}, {"selected", true}},
                 QJsonObject{{"id", 2}, {"name", text::kAudio()}, {"selected", false}}}));
    QCOMPARE(last.value("subtitles"),
             QJsonValue(QJsonArray{
                 QJsonObject{{"id", 3}, {"name", text::kEmbeddedUnnamed()}, {"selected", false}}}));
    // The first source plays, so index 0 is selected; the second source had no quality and is
    // named text::kQuality().
    QCOMPARE(last.value("qualities"),
             QJsonValue(QJsonArray{
                 QJsonObject{{"index", 0}, {"name", "720p"}, {"selected", true}},
                 QJsonObject{{"index", 1}, {"name", text::kQuality()}, {"selected", false}}}));
    // Rebuilt menus that offer the same: no new event.
    const qsizetype count = tracks.size();
    // The menus are rebuilt with the same content, which must not repeat the event.
    h.event(EngineEvent::ESAdded);
    h.advance(1000);
    QCOMPARE(h.events("tracks").size(), count);
    // A choice made in the window is reported too.
    test::chooseMenuItem(h.find<MenuChip>("qualityChip"), QStringLiteral("کیفیت"));
    QCOMPARE(
        h.events("tracks").last().value("qualities").toArray().at(1).toObject().value("selected"),
        QJsonValue(true));
}

void Protocol2Test::chosenAudioTrackAsTheMenuDoes() {
    Harness h;
    h.engine->audioTracks = twoAudioTracks();
    h.send(kHello);
    h.load();
    h.player()->audioTrack = 1;
    h.startPlaying();
    h.advance(2000);
    h.clearEvents();
    QSignalSpy toasts(&h.playback(), &Playback::toast);
    h.send(QByteArray(R"({"command":"setAudioTrack","track":2,"id":"a"})"));
    // The command goes through the same path as the menu: the player switches and one toast names
    // the track by its fallback name.
    QCOMPARE(h.player()->audioTrack, 2);
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.first().first().toString(), text::kAudioTitle().arg(text::kAudio()));
    // The new selection, then the reply.
    QCOMPARE(h.events().size(), 2);
    QCOMPARE(h.events().first().value("audio").toArray().at(1).toObject().value("selected"),
             QJsonValue(true));
    QCOMPARE(h.events().last().value("type"), QJsonValue("reply"));
}

void Protocol2Test::buffering() {
    Harness h;
    h.send(kHello);
    h.load();
    h.clearEvents();
    // Traced: 0 opens with "start"; 5 and 19 are too small a step to report while 12 and 47 are;
    // the first 100 ends it and the repeated 100 writes nothing; 30 opens a new round, which the
    // last 100 ends.
    for (int percent : {0, 5, 12, 19, 47, 100, 100, 30, 100})
        h.event(EngineEvent::Buffering, percent);
    QList<QByteArray> got;
    for (const QJsonObject& e : h.events("buffering"))
        got.append(e.value("stage").toString().toUtf8() + " " +
                   QByteArray::number(e.value("percent").toInt()));
    QCOMPARE(got, (QList<QByteArray>{"start 0", "percent 12", "percent 47", "end 100", "start 30",
                                     "end 100"}));
}

void Protocol2Test::stallIsAClockThatStopsWhilePlaying() {
    Harness h;
    h.send(kHello);
    h.load();
    h.startPlaying();
    // Each tick sets the position, lets half a second of manual clock pass, then runs the progress
    // check.
    auto tick = [&](double position, int ms) {
        h.playAt(position, 60);
        h.advance(ms);
        h.tickProgress();
    };
    tick(1.0, 500);
    tick(1.5, 500);
    // Traced: the position last moved at the second tick; unmoved for 0.5 s, 1 s, then 1.5 s, when
    // the stall is reported with the position it stopped at.
    tick(1.5, 500); // 0.5 s without a move: not yet
    tick(1.5, 500); // 1 s
    QCOMPARE(h.events("stalled").size(), 0);
    tick(1.5, 500); // 1.5 s
    QCOMPARE(h.events("stalled").size(), 1);
    QCOMPARE(h.events("stalled").first().value("position"), QJsonValue(1.5));
    tick(1.5, 500);
    QCOMPARE(h.events("stalled").size(), 1); // once per stall
    // Until the clock of a start has moved, the engine is still filling its
    // first buffer: no stall.
    h.load();
    // A new load ends the open stall with a resumed event.
    QCOMPARE(h.events("resumed").size(), 1); // the new start ends the stall
    h.startPlaying();
    // Three seconds at position 0 after a start are not a stall, since that clock never moved.
    for (int i = 0; i < 6; ++i)
        tick(0, 500);
    QCOMPARE(h.events("stalled").size(), 1);
    h.clearEvents();
    tick(1.0, 500);
    tick(1.5, 500);
    tick(1.5, 500);
    tick(1.5, 500);
    tick(1.5, 500);
    QCOMPARE(h.events("stalled").size(), 1);
    tick(2.0, 500);
    QCOMPARE(h.events("resumed").size(), 1);
    // The resumed event carries the position the clock moved to.
    QCOMPARE(h.events("resumed").first().value("position"), QJsonValue(2.0));
    // A paused clock does not move either, and that is no stall.
    h.send(QByteArray(R"({"command":"pause"})"));
    // Three unmoving seconds while paused add no stall; the count stays at the one from before.
    for (int i = 0; i < 6; ++i)
        tick(2.0, 500);
    QCOMPARE(h.events("stalled").size(), 1);
}

void Protocol2Test::stateHasWhatARedrawNeeds() {
    Harness h;
    h.engine->audioTracks = twoAudioTracks();
    h.send(kHello);
    h.load({{"subtitles", QJsonArray{QJsonObject{{"url", "http://127.0.0.1/a.srt"}}}}});
    h.player()->audioTrack = 2;
    h.startPlaying();
    h.playAt(3, 10);
    h.send(QByteArray(R"({"command":"pause"})"));
    h.send(QByteArray(R"({"command":"setVolume","volume":0.25})"));
    h.clearEvents();
    h.send(QByteArray(R"({"command":"getState","id":1})"));
    // Two lines: the state, then the reply.
    QCOMPARE(h.lines.size(), 2);
    const QJsonObject state = h.events("state").first();
    QCOMPARE(state.value("loaded"), QJsonValue(true));
    QCOMPARE(state.value("position"), QJsonValue(3));
    QCOMPARE(state.value("duration"), QJsonValue(10));
    QCOMPARE(state.value("paused"), QJsonValue(true));
    QCOMPARE(state.value("ended"), QJsonValue(false));
    // An external subtitle was loaded, but none is chosen, so the state says -1.
    QCOMPARE(state.value("subtitle"), QJsonValue(-1));
    QCOMPARE(state.value("error"), QJsonValue(QJsonValue::Null));
    // Settings keep the 0..1 volume as sent, not the player's 0..100 value.
    QCOMPARE(state.value("settings").toObject().value("volume"), QJsonValue(0.25));
    // Track 2 is the second reported entry (index 1), since the "Disable" entry is dropped.
    QCOMPARE(state.value("tracks").toObject().value("audio").toArray().at(1).toObject().value(
                 "selected"),
             QJsonValue(true));
    QCOMPARE(h.events().last().value("type"), QJsonValue("reply"));
}

VELMO_TEST_MAIN(Protocol2Test)
#include "test_protocol2.moc"
