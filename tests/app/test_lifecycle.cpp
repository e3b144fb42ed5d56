// The start and the end of the process, and progress reports: "closed" is
// written exactly once, the player is released before the engine, the process
// exits; "progress" runs from the first "load" until "closed".

#include "../support/harness.h"
#include "../support/test_main.h"
#include "app/exit_deadline.h"

#include <QLabel>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace velmo;
using velmo::test::Harness;

class LifecycleTest : public QObject {
    Q_OBJECT

private slots:
    void closeTwiceWritesOneClosed();
    void closeBeforeLoadReportsZero();
    void windowManagerCloseRunsTheSequence();
    void quitEndsWithoutClosed();
    void parentGoneClosesAsClose();
    void progressOnlyBetweenLoadAndClosed();
    void progressKeepsKnownValues();
    void endThenClosedThenExit();
    void pauseReportsAtOnce();
    void fullscreenOnceAfterFirstSuccessfulLoad();
    void everyEndArmsTheDeadlineOnce_data();
    void everyEndArmsTheDeadlineOnce();
    void deadlineEndsWhatDidNotEnd();
};

void LifecycleTest::closeTwiceWritesOneClosed() {
    Harness h;
    h.load();
    h.startPlaying();
    h.playAt(12.5, 100);
    h.send(QByteArray("{\"command\":\"close\"}"));
    // Nothing follows "closed": not a second close, not a command that would
    // answer, not an engine error raised while the player is being released.
    h.send(QByteArray("{\"command\":\"close\"}"));
    h.send(QByteArray("{\"command\":\"setVolume\",\"volume\":0.5}"));
    h.send(QByteArray("{\"command\":\"setRate\",\"rate\":2}"));
    h.event(EngineEvent::EncounteredError);
    h.event(EngineEvent::EndReached);
    QCOMPARE(h.events().last().value("type").toString(), QStringLiteral("closed"));
    const auto closed = h.events("closed");
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed[0].value("position").toDouble(), 12.5);
    QCOMPARE(closed[0].value("duration").toDouble(), 100.0);
    QVERIFY(!h.player()->released);
    h.advance(150);
    QVERIFY(h.player()->released);
    QVERIFY(h.player()->calls.contains("stop"));
    QCOMPARE(h.terminateCalls, 1);
}

void LifecycleTest::closeBeforeLoadReportsZero() {
    Harness h;
    h.send(QByteArray("{\"command\":\"close\"}"));
    QCOMPARE(h.lines, QList<QByteArray>{"{\"type\":\"closed\",\"position\":0,\"duration\":0}"});
    h.advance(150);
    QCOMPARE(h.terminateCalls, 1);
}

void LifecycleTest::progressOnlyBetweenLoadAndClosed() {
    Harness h;
    h.tickProgress();
    QVERIFY(h.events("progress").isEmpty());
    h.load();
    h.tickProgress();
    QCOMPARE(h.events("progress").size(), 1);
    h.send(QByteArray("{\"command\":\"close\"}"));
    h.tickProgress();
    h.playback().setPaused(true);
    QCOMPARE(h.events("progress").size(), 1);
    QCOMPARE(h.events().last().value("type").toString(), QStringLiteral("closed"));
}

void LifecycleTest::progressKeepsKnownValues() {
    Harness h;
    h.load({{"startTime", 1.5}}); // too close to the start to be applied
    h.tickProgress();
    QCOMPARE(h.lastEvent("progress").value("position").toDouble(), 0.0);
    h.load({{"startTime", 120}});
    h.tickProgress();
    QCOMPARE(h.lastEvent("progress").value("position").toDouble(), 120.0);
    QCOMPARE(h.lastEvent("progress").value("duration").toDouble(), 0.0);
    h.player()->time = 121500;
    h.player()->length = 600000;
    h.tickProgress();
    QCOMPARE(h.lastEvent("progress").value("position").toDouble(), 121.5);
    QCOMPARE(h.lastEvent("progress").value("duration").toDouble(), 600.0);
    QCOMPARE(h.find<QLabel>("durationLabel")->text(), QStringLiteral("10:00"));
    // The engine forgetting its clock does not erase what is known.
    h.player()->time = 0;
    h.player()->length = -1;
    h.tickProgress();
    QCOMPARE(h.lastEvent("progress").value("position").toDouble(), 121.5);
    QCOMPARE(h.lastEvent("progress").value("duration").toDouble(), 600.0);
    const QJsonObject p = h.lastEvent("progress");
    QCOMPARE(p.value("paused").toBool(), false);
    QCOMPARE(p.value("volume").toDouble(), 1.0);
    QCOMPARE(p.value("rate").toDouble(), 1.0);
}

void LifecycleTest::endThenClosedThenExit() {
    Harness h;
    h.load();
    h.startPlaying();
    h.playAt(1, 30);
    h.clearEvents();
    h.player()->time = 29640; // the engine's clock stops short of the end
    h.event(EngineEvent::TimeChanged);
    h.event(EngineEvent::EndReached);
    h.event(EngineEvent::EndReached);
    QCOMPARE(h.lines, QList<QByteArray>{"{\"type\":\"ended\",\"position\":30,\"duration\":30}"});
    h.tickProgress();
    QCOMPARE(h.lastEvent("progress").value("position").toDouble(), 30.0);
    h.advance(699);
    QVERIFY(h.events("closed").isEmpty());
    h.advance(1);
    QCOMPARE(h.events("closed").size(), 1);
    QCOMPARE(h.lastEvent("closed").value("position").toDouble(), 30.0); // where "ended" said
    QCOMPARE(h.terminateCalls, 0);
    h.advance(150);
    QCOMPARE(h.terminateCalls, 1);
}

void LifecycleTest::pauseReportsAtOnce() {
    Harness h;
    h.load();
    h.startPlaying();
    h.clearEvents();
    h.send(QByteArray("{\"command\":\"pause\"}"));
    h.send(QByteArray("{\"command\":\"pause\"}"));
    h.send(QByteArray("{\"command\":\"resume\"}"));
    const auto progress = h.events("progress");
    QCOMPARE(progress.size(), 3);
    QCOMPARE(progress[0].value("paused").toBool(), true);
    QCOMPARE(progress[1].value("paused").toBool(), true);
    QCOMPARE(progress[2].value("paused").toBool(), false);
    QCOMPARE(h.player()->calls.filter("pause"), (QStringList{"pause 1", "pause 1", "pause 0"}));
}

void LifecycleTest::windowManagerCloseRunsTheSequence() {
    Harness h;
    h.load();
    h.window().close(); // as the window manager's close button would
    QCOMPARE(h.events("closed").size(), 1);
    h.advance(150);
    QCOMPARE(h.terminateCalls, 1);
    QVERIFY(h.player()->released);
}

void LifecycleTest::quitEndsWithoutClosed() {
    Harness h;
    h.load();
    h.app().quit();
    QCOMPARE(h.terminateCalls, 1);
    // Quitting closes every window on the way out, as the toolkit does.
    h.window().close();
    h.app().terminateNow();
    QVERIFY(h.player()->released);
    QVERIFY(h.events("closed").isEmpty());
}

// The parent closed its end of the pipe (or died): closed as by "close", the
// engine released and the process ended, with nothing written that could not
// be read anyway.
void LifecycleTest::parentGoneClosesAsClose() {
    Harness h;
    h.load();
    h.startPlaying();
    h.app().parentGone();
    QVERIFY(!h.window().isVisible());
    h.advance(150);
    QCOMPARE(h.terminateCalls, 1);
    QVERIFY(h.player()->released);
    // A second notice changes nothing.
    h.app().parentGone();
    h.advance(150);
    QCOMPARE(h.terminateCalls, 1);
}

void LifecycleTest::fullscreenOnceAfterFirstSuccessfulLoad() {
    Harness h;
    // No engine: no fullscreen, and the attempt is not used up.
    h.engine->failCreate = true;
    h.load();
    h.advance(1000);
    QVERIFY(!h.window().isFullScreen());
    h.engine->failCreate = false;
    h.load();
    h.advance(349);
    QVERIFY(!h.window().isFullScreen());
    h.advance(1);
    QVERIFY(h.window().isFullScreen());
    // Once per process, even after the user left fullscreen.
    h.window().showNormal();
    h.load();
    h.advance(1000);
    QVERIFY(!h.window().isFullScreen());
}

void LifecycleTest::everyEndArmsTheDeadlineOnce_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("withClosed");
    QTest::newRow("close command") << "close" << true;
    QTest::newRow("window manager") << "window" << true;
    QTest::newRow("end of the media") << "ended" << true;
    QTest::newRow("parent gone") << "parent" << true; // dropped by the output
    QTest::newRow("quit") << "quit" << false;
}

// However the player ends, the bound on its end starts once, after "closed"
// where there is one, and before the engine is released.
void LifecycleTest::everyEndArmsTheDeadlineOnce() {
    QFETCH(QString, end);
    QFETCH(bool, withClosed);
    Harness h;
    h.load();
    h.startPlaying();
    h.playAt(29.5, 30);
    int armed = 0;
    bool closedFirst = false;
    bool releasedFirst = false;
    QObject::connect(&h.app(), &VelmoPlayerApp::endingBegun, [&] {
        ++armed;
        closedFirst = !h.events("closed").isEmpty();
        releasedFirst = h.player()->released;
    });
    if (end == "close")
        h.send(QByteArray("{\"command\":\"close\"}"));
    else if (end == "window")
        h.window().close();
    else if (end == "ended")
        h.event(EngineEvent::EndReached);
    else if (end == "parent")
        h.app().parentGone();
    else
        h.app().quit();
    h.advance(1000);
    // Quitting closes the window on the way out, then the toolkit's last call.
    h.window().close();
    h.app().terminateNow();
    h.app().parentGone();
    QCOMPARE(armed, 1);
    QCOMPARE(closedFirst, withClosed);
    QVERIFY(!releasedFirst);
    QCOMPARE(h.events("closed").size(), withClosed ? 1 : 0);
}

// The deadline's last step runs on its own thread once the delay has passed,
// unless the process ended first (the object went); arming it again neither
// restarts nor repeats it.
void LifecycleTest::deadlineEndsWhatDidNotEnd() {
    using namespace std::chrono_literals;
    std::atomic<int> expired = 0;
    std::atomic<bool> onGuiThread = true;
    const auto count = [&] {
        onGuiThread = QThread::currentThread() == qApp->thread();
        ++expired;
    };
    {
        ExitDeadline deadline(50ms, count);
        deadline.arm();
        // A release that hangs: the GUI thread does not come back.
        QVERIFY(QTest::qWaitFor([&] { return expired.load() > 0; }, 10000));
        deadline.arm();
        std::this_thread::sleep_for(200ms);
    }
    QCOMPARE(expired.load(), 1);
    QVERIFY(!onGuiThread);

    expired = 0;
    {
        ExitDeadline deadline(100ms, count);
        deadline.arm();
        // The normal end: everything released at once.
    }
    std::this_thread::sleep_for(300ms);
    QCOMPARE(expired.load(), 0);

    {
        ExitDeadline deadline(10ms, count); // never armed: the process never began to end
        std::this_thread::sleep_for(100ms);
    }
    QCOMPARE(expired.load(), 0);
}

VELMO_TEST_MAIN(LifecycleTest)
#include "test_lifecycle.moc"
