// What belongs to one media stays with it: a delayed step of a media that has
// been replaced has nothing to act on, and an end of input that is not the end
// of the media is not reported as "ended".

#include "../support/harness.h"
#include "../support/test_main.h"
#include "common/texts.h"

#include <QLabel>

using namespace velmo;
using velmo::test::Harness;

class MediaSessionsTest : public QObject {
    Q_OBJECT

private slots:
    void reseekDiesWithItsMedia();
    void closeAfterTheEnd();
    void closeAfterTheEndGivesWayToANewStart_data();
    void closeAfterTheEndGivesWayToANewStart();
    void endOfWhatNeverPlayed();
    void endShortOfTheDuration();
    void restartsThatGetFurtherGoOn();
    void endWithoutADurationIsTheEnd_data();
    void endWithoutADurationIsTheEnd();
    void startThatPlaysNothing_data();
    void startThatPlaysNothing();
    void eachStartHasItsOwnDeadline();
    void clockThatStandsStillShowsTheBusyIndicator();
    void frozenStartIsMadeOnceMore_data();
    void frozenStartIsMadeOnceMore();
};

void MediaSessionsTest::reseekDiesWithItsMedia() {
    Harness h;
    h.load({{"url", "http://h/a"}, {"startTime", 8}});
    const auto a = h.player();
    h.advance(500);
    h.load({{"url", "http://h/b"}});
    const auto b = h.player();
    h.advance(2000);
    QVERIFY(b->calls.filter("time").isEmpty()); // B starts at its own beginning
    QVERIFY(a->calls.filter("time").isEmpty()); // and A is gone before its step
    QCOMPARE(h.playback().state().position, 0.0);
}

void MediaSessionsTest::closeAfterTheEnd() {
    Harness h;
    h.load();
    h.startPlaying();
    h.playAt(29.6, 30);
    h.event(EngineEvent::EndReached);
    QCOMPARE(h.events("ended").size(), 1);
    h.advance(699);
    QVERIFY(h.events("closed").isEmpty());
    h.advance(1);
    QCOMPARE(h.events("closed").size(), 1);
}

// A parent that loads the next episode on "ended", or a viewer who plays again,
// keeps the window.
void MediaSessionsTest::closeAfterTheEndGivesWayToANewStart_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("plays"); // the URL playing afterwards
    QTest::newRow("load") << QByteArray(R"({"command":"load","url":"http://h/next"})")
                          << "http://h/next";
    QTest::newRow("toggle") << QByteArray(R"({"command":"toggle"})") << "http://h/episode";
    QTest::newRow("seek") << QByteArray(R"({"command":"seek","position":12})")
                          << "http://h/episode";
}

void MediaSessionsTest::closeAfterTheEndGivesWayToANewStart() {
    QFETCH(QByteArray, command);
    QFETCH(QString, plays);
    Harness h;
    h.load({{"url", "http://h/episode"}});
    h.startPlaying();
    h.playAt(29.6, 30);
    h.event(EngineEvent::EndReached);
    h.advance(100);
    h.send(command);
    h.advance(2000);
    QVERIFY(h.events("closed").isEmpty());
    QCOMPARE(h.terminateCalls, 0);
    QCOMPARE(h.player()->url, plays);
    QCOMPARE(h.engine->players.size(), 2);
    QVERIFY(!h.playback().state().ended);
}

void MediaSessionsTest::endOfWhatNeverPlayed() {
    Harness h;
    h.load({{"url", "http://h/unplayable.mp4"}});
    h.event(EngineEvent::Playing);
    h.playAt(0, 10); // a length from the index, and not a moment played
    // The engine's end: played again from where it was, twice.
    for (int restart = 1; restart <= 2; ++restart) {
        h.event(EngineEvent::EndReached);
        QCOMPARE(h.engine->players.size(), 1 + restart);
        QCOMPARE(h.player()->url, QStringLiteral("http://h/unplayable.mp4"));
        QVERIFY(h.player()->options.filter("start-time").isEmpty());
        QVERIFY(h.events("error").isEmpty());
        h.event(EngineEvent::Playing);
        h.playAt(0, 10);
    }
    // It does not get further: a failure, not an end.
    h.event(EngineEvent::EndReached);
    QCOMPARE(h.engine->players.size(), 3);
    QVERIFY(h.events("ended").isEmpty());
    QCOMPARE(h.events("error").size(), 1);
    QCOMPARE(h.lastEvent("error").value("message").toString(), text::kErrPlayback());
    QVERIFY(!h.find<QLabel>("errorLabel")->isHidden());
    h.advance(3000);
    QVERIFY(h.events("closed").isEmpty()); // the window stays, as for every failure
}

void MediaSessionsTest::endShortOfTheDuration() {
    Harness h;
    h.load({{"url", "http://h/clip"}});
    h.startPlaying();
    h.playAt(0.5, 10);
    h.playAt(4); // the connection dies for good at 40 %
    h.clearEvents();
    h.event(EngineEvent::EndReached);
    // Resumed from where it stopped, in a new player.
    QCOMPARE(h.engine->players.size(), 2);
    QVERIFY(h.player()->options.contains(":start-time=4"));
    h.advance(900);
    QCOMPARE(h.player()->calls.filter("time"), QStringList{"time 4000"});
    QVERIFY(h.events("ended").isEmpty());
    h.startPlaying();
    h.playAt(4.1, 10);
    h.event(EngineEvent::EndReached); // no further
    QCOMPARE(h.engine->players.size(), 3);
    h.startPlaying();
    h.playAt(4.2, 10);
    h.event(EngineEvent::EndReached);
    QCOMPARE(h.engine->players.size(), 3);
    QVERIFY(h.events("ended").isEmpty());
    QCOMPARE(h.events("error").size(), 1);
}

void MediaSessionsTest::restartsThatGetFurtherGoOn() {
    Harness h;
    h.load();
    h.startPlaying();
    h.playAt(0.5, 30);
    for (double stop : {5.0, 10.0, 15.0, 20.0}) {
        h.playAt(stop);
        h.event(EngineEvent::EndReached);
        h.startPlaying();
        h.playAt(stop + 0.5, 30);
    }
    QCOMPARE(h.engine->players.size(), 5);
    QVERIFY(h.events("error").isEmpty());
    // And the real end, a second short of the length at most, is the end.
    h.playAt(29.2);
    h.event(EngineEvent::EndReached);
    QCOMPARE(h.engine->players.size(), 5);
    QCOMPARE(h.events("ended").size(), 1);
    QCOMPARE(h.lastEvent("ended").value("position").toDouble(), 30.0);
}

void MediaSessionsTest::endWithoutADurationIsTheEnd_data() {
    QTest::addColumn<bool>("live");
    QTest::addColumn<double>("duration"); // -1: never reported
    QTest::newRow("no length ever known") << false << -1.0;
    QTest::newRow("live with a length") << true << 3600.0;
}

void MediaSessionsTest::endWithoutADurationIsTheEnd() {
    QFETCH(bool, live);
    QFETCH(double, duration);
    Harness h;
    h.load({{"isLive", live}});
    h.startPlaying();
    h.playAt(1, duration);
    h.playAt(42);
    h.event(EngineEvent::EndReached);
    QCOMPARE(h.engine->players.size(), 1);
    QCOMPARE(h.events("ended").size(), 1);
}

// A server that accepts and never answers leaves the engine opening for ever
// without a word: 30 s after a start that has shown nothing, the viewer and the
// parent are told, and the window stays as for every failure.
void MediaSessionsTest::startThatPlaysNothing_data() {
    QTest::addColumn<QList<int>>("engine"); // events raised right after the load
    QTest::addColumn<double>("moveTo");     // -1: the clock never moves
    QTest::addColumn<int>("errors");        // "error" events 31 s after the start
    QTest::newRow("silence") << QList<int>{} << -1.0 << 1;
    QTest::newRow("playing, nothing decoded") << QList<int>{EngineEvent::Playing} << -1.0 << 1;
    QTest::newRow("buffering for ever")
        << QList<int>{EngineEvent::Playing, EngineEvent::Buffering} << -1.0 << 1;
    QTest::newRow("video shown") << QList<int>{EngineEvent::Playing, EngineEvent::Vout} << -1.0
                                 << 0;
    QTest::newRow("audio only, clock moves") << QList<int>{EngineEvent::Playing} << 2.0 << 0;
    // Reported once by the engine; the deadline adds no second "error".
    QTest::newRow("engine error") << QList<int>{EngineEvent::EncounteredError} << -1.0 << 1;
}

void MediaSessionsTest::startThatPlaysNothing() {
    QFETCH(QList<int>, engine);
    QFETCH(double, moveTo);
    QFETCH(int, errors);
    Harness h;
    h.load({{"url", "http://h/silent"}});
    for (int type : engine)
        h.event(type, type == EngineEvent::Vout ? 1 : 10);
    if (moveTo >= 0) {
        h.playAt(0, 60);
        h.playAt(moveTo);
    }
    h.advance(29999);
    QCOMPARE(h.events("error").size(), engine.contains(EngineEvent::EncounteredError) ? 1 : 0);
    h.advance(1001);
    QCOMPARE(h.events("error").size(), errors);
    if (errors == 0)
        return;
    QCOMPARE(h.lastEvent("error").value("message").toString(), text::kErrPlayback());
    QVERIFY(!h.find<QLabel>("errorLabel")->isHidden());
    QVERIFY(!h.playback().state().loading);
    QVERIFY(!h.playback().state().spinning);
    // The window stays, the player is neither stopped nor replaced, and the
    // parent still gets its reports.
    h.clearEvents();
    h.advance(5000);
    h.tickProgress();
    QVERIFY(h.events("closed").isEmpty());
    QCOMPARE(h.terminateCalls, 0);
    QCOMPARE(h.engine->players.size(), 1);
    QVERIFY(!h.player()->released);
    QVERIFY(h.player()->calls.filter("stop").isEmpty());
    QCOMPARE(h.events("progress").size(), 1);
}

void MediaSessionsTest::eachStartHasItsOwnDeadline() {
    Harness h;
    h.load({{"url", "http://h/first"}});
    h.advance(20000);
    h.load({{"url", "http://h/second"}}); // the first start's deadline goes with it
    h.advance(29000);
    QVERIFY(h.events("error").isEmpty());
    h.advance(1000);
    QCOMPARE(h.events("error").size(), 1);
    // A start that played, then stalled for good, is not "nothing played".
    h.load({{"url", "http://h/third"}});
    h.startPlaying();
    h.playAt(0.5, 60);
    h.playAt(1.5);
    h.event(EngineEvent::Buffering, 0);
    h.clearEvents();
    h.advance(60000);
    QVERIFY(h.events("error").isEmpty());
}

// The engine says nothing when its input runs dry in the middle of a media: the
// picture freezes. A clock that stands still while playing shows the busy
// indicator, and the indicator goes as soon as the clock moves on.
void MediaSessionsTest::clockThatStandsStillShowsTheBusyIndicator() {
    Harness h;
    h.load();
    h.startPlaying();
    h.playAt(0.5, 60);
    QWidget* spinner = h.find<QWidget>("spinner");
    // Playing: the clock moves at every look.
    for (double at = 1; at < 4; at += 0.5) {
        h.advance(500);
        h.playAt(at);
    }
    QVERIFY(!h.playback().state().spinning);
    QVERIFY(spinner->isHidden());
    h.advance(1500); // standing still for less than two seconds
    QVERIFY(!h.playback().state().spinning);
    h.advance(1000);
    QVERIFY(h.playback().state().spinning);
    QVERIFY(!spinner->isHidden());
    QVERIFY(h.events("error").isEmpty());
    h.advance(20000); // a long stall is still no failure, nor an end
    QVERIFY(h.events("error").isEmpty());
    QVERIFY(h.events("ended").isEmpty());
    h.playAt(4.2); // the bytes come again
    h.advance(500);
    QVERIFY(!h.playback().state().spinning);
    QVERIFY(spinner->isHidden());

    // Paused, the clock stands still on purpose.
    h.send(QByteArray(R"({"command":"pause"})"));
    h.event(EngineEvent::Paused);
    h.advance(5000);
    QVERIFY(!h.playback().state().spinning);
    // Stalled and then paused: the indicator goes with the pause.
    h.send(QByteArray(R"({"command":"play"})"));
    h.event(EngineEvent::Playing);
    h.advance(3000);
    QVERIFY(h.playback().state().spinning);
    h.send(QByteArray(R"({"command":"pause"})"));
    h.advance(500);
    QVERIFY(!h.playback().state().spinning);
}

// The engine now and then shows the first picture of a start and then stands
// still for good, its decoder stuck: the start is made once more at the same
// place, and a second start that freezes is a failure with the window open.
void MediaSessionsTest::frozenStartIsMadeOnceMore_data() {
    QTest::addColumn<QString>("first"); // what the first start does after its picture
    QTest::addColumn<int>("players");   // players opened 8 s after the picture
    QTest::newRow("freezes") << "freeze" << 2;
    QTest::newRow("clock moves") << "play" << 1;
    QTest::newRow("paused by the parent") << "pause" << 1;
    QTest::newRow("engine error") << "error" << 1;
}

void MediaSessionsTest::frozenStartIsMadeOnceMore() {
    QFETCH(QString, first);
    QFETCH(int, players);
    Harness h;
    h.load({{"url", "http://h/switch"}, {"startTime", 46.6}});
    auto showPicture = [&] {
        h.event(EngineEvent::Playing);
        h.event(EngineEvent::Vout, 1);
        h.playAt(46, 60); // the key frame before the start time
    };
    showPicture();
    if (first == "play") {
        h.advance(1000);
        h.playAt(47);
    } else if (first == "pause") {
        h.send(QByteArray(R"({"command":"pause"})"));
    } else if (first == "error") {
        h.event(EngineEvent::EncounteredError);
    }
    h.clearEvents();
    h.advance(7999);
    QCOMPARE(h.engine->players.size(), 1);
    h.advance(1);
    QCOMPARE(h.engine->players.size(), players);
    if (players == 1) {
        h.advance(60000);
        QCOMPARE(h.engine->players.size(), 1);
        return;
    }
    // Made again where it was asked to start, with no word to the parent.
    QCOMPARE(h.player()->url, QStringLiteral("http://h/switch"));
    QVERIFY(h.player()->options.contains(QStringLiteral(":start-time=46")));
    QVERIFY(h.engine->players.first()->released);
    h.advance(1000);
    QVERIFY(h.player()->calls.contains(QStringLiteral("time 46600")));
    QVERIFY(h.events("error").isEmpty());
    QVERIFY(h.events("ended").isEmpty());

    // The second start freezes too: the failure shows, the window stays.
    showPicture();
    h.advance(8000);
    QCOMPARE(h.engine->players.size(), 2);
    QCOMPARE(h.events("error").size(), 1);
    QCOMPARE(h.lastEvent("error").value("message").toString(), text::kErrPlayback());
    QVERIFY(!h.find<QLabel>("errorLabel")->isHidden());
    QVERIFY(h.events("closed").isEmpty());

    // A new start asked for has its own retry again.
    h.send(QByteArray(R"({"command":"load","url":"http://h/next"})"));
    showPicture();
    h.advance(8000);
    QCOMPARE(h.engine->players.size(), 4);
    QCOMPARE(h.player()->url, QStringLiteral("http://h/next"));
}

VELMO_TEST_MAIN(MediaSessionsTest)
#include "test_media_sessions.moc"
