// The playback part through the player's own wiring and a fake engine: the
// start of a URL, what the engine's events do, the failures, and the transport
// operations, seen where the parent and the viewer see them (events, widgets).

#include "../support/harness.h"
#include "../support/test_main.h"
#include "common/numbers.h"
#include "common/texts.h"
#include "ui/icon_button.h"
#include "ui/menu_chip.h"
#include "ui/spinner.h"
#include "ui/velmo_slider.h"

#include <QJsonArray>
#include <QLabel>

#include <clocale>
#include <cstdio>
#include <limits>
#include <string>

using namespace velmo;
using velmo::test::Harness;

namespace {

// Drives the player's playback part through the test harness and a fake engine. Each slot builds
// its own Harness and loads a URL or sends a command. It may then inject engine events or move the
// fake clock in milliseconds with h.advance. Finally it checks what the parent received (h.events,
// h.lines) and what the viewer sees (label texts, button symbols, visibility). Each data slot adds
// named rows, and its test QFETCHes the columns, so every row runs once on a fresh Harness.
// symbolOf and shown are the two widget lookups the checks share.
QString symbolOf(Harness& h, const char* button) {
    return h.find<IconButton>(button)->symbol();
}

// isHidden reads the widget's own hidden flag, so a widget counts as shown here even while an
// ancestor is hidden.
bool shown(Harness& h, const char* widget) {
    return !h.find<QWidget>(widget)->isHidden();
}

} // namespace

// QtTest runs each private slot as a test function, and a slot named X_data supplies the rows that
// X is run with.
class PlaybackTest : public QObject {
    Q_OBJECT

private slots:
    void failures_data();
    void failures();
    void loadShowsTitlesAndPlaysTheUrl();
    void savedSettingsReachTheEngine_data();
    void savedSettingsReachTheEngine();
    void startTime_data();
    void startTime();
    void newUrlReplacesThePlayer();
    void bufferingThresholds_data();
    void bufferingThresholds();
    void playingPausedStopped();
    void voutHidesLoading();
    void errorEventShowsAndReports();
    void eventsOfAReplacedPlayerAreDropped_data();
    void eventsOfAReplacedPlayerAreDropped();
    void timeAndLengthEvents();
    void timeEventsLeaveAHeldKnobAlone();
    void menusFollowTheEngineAMomentLater();
    void seekLimits_data();
    void seekLimits();
    void skipGoesTenSeconds();
    void transportWithoutPlayer();
    void volume_data();
    void volume();
    void muteAndUnmute_data();
    void muteAndUnmute();
    void rate_data();
    void rate();
    void rateTitles_data();
    void rateTitles();
    void toggleAfterEndPlaysAgain();
};

// Each failure shows its message in the error label and sends it, exactly.
void PlaybackTest::failures_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("playerLeft");
    QTest::newRow("no engine folder") << "folder" << text::kErrNoEngine() << false;
    QTest::newRow("instance refused") << "instance" << text::kErrEngineInit() << false;
    QTest::newRow("empty url") << "url" << text::kErrEmptyUrl() << false;
    QTest::newRow("no media") << "media" << text::kErrNoMedia() << false;
    QTest::newRow("no player") << "player" << text::kErrNoPlayer() << false;
    QTest::newRow("play refused") << "play" << text::kErrPlayRefused() << true;
    QTest::newRow("error while playing") << "event" << text::kErrPlayback() << true;
}

// Each row injects one failure at a different stage. A missing engine folder goes through the
// environment, and the instance, open and play failures are set on the fake engine. An empty URL
// is sent in the load, and a playback error is posted as an event after loading. Only the last two
// stages leave a player, because the player already exists when they fail.
void PlaybackTest::failures() {
    QFETCH(QString, failure);
    QFETCH(QString, message);
    QFETCH(bool, playerLeft);
    // The folder failure is the only one set through the environment callback given to the
    // Harness; the others are set on the fake engine after construction.
    Harness h([&failure](PlayerEnvironment& env) {
        if (failure == "folder")
            env.engineFolders = {"/nonexistent/velmo"};
    });
    h.engine->failCreate = failure == "instance";
    if (failure == "media")
        h.engine->failOpen = Engine::OpenError::NoMedia;
    if (failure == "player")
        h.engine->failOpen = Engine::OpenError::NoPlayer;
    // -1 makes the fake refuse play only for the "play" row; 0 lets every other row reach or pass
    // playback.
    h.engine->playResult = failure == "play" ? -1 : 0;
    h.load({{"title", "T"}, {"url", failure == "url" ? "" : "http://h/x"}});
    if (failure == "event")
        h.event(EngineEvent::EncounteredError);

    // Exactly one error event per failure, whichever stage failed.
    const auto errors = h.events("error");
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].value("message").toString(), message);
    QCOMPARE(h.find<QLabel>("errorLabel")->text(), message);
    QVERIFY(shown(h, "errorLabel"));
    QVERIFY(!shown(h, "loadingLabel"));
    QVERIFY(!shown(h, "spinner"));
    QCOMPARE(h.playback().hasPlayer(), playerLeft);
    // The title shows even when nothing can play, and reports go on.
    QCOMPARE(h.find<QLabel>("titleLabel")->text(), QStringLiteral("T"));
    // One tick gives one progress report, even in rows where no player was made.
    h.tickProgress();
    QCOMPARE(h.events("progress").size(), 1);
}

// A load without a title falls back to "Velmo" for the window and an empty label. A later load
// replaces both with its own title and attaches video and events to the new player before calling
// play.
void PlaybackTest::loadShowsTitlesAndPlaysTheUrl() {
    Harness h;
    h.load({{"url", "http://h/b"}});
    QCOMPARE(h.window().windowTitle(), QStringLiteral("Velmo"));
    QCOMPARE(h.find<QLabel>("titleLabel")->text(), QString());

    h.load({{"title", "فیلم"}, {"subtitle", "قسمت ۱"}, {"url", "http://h/720"}});
    QCOMPARE(h.window().windowTitle(), QStringLiteral("فیلم"));
    QCOMPARE(h.find<QLabel>("titleLabel")->text(), QStringLiteral("فیلم"));
    QCOMPARE(h.find<QLabel>("subtitleLabel")->text(), QStringLiteral("قسمت ۱"));
    QCOMPARE(h.player()->url, QStringLiteral("http://h/720"));
    QVERIFY(h.player()->videoAttached);
    QVERIFY(h.player()->eventsAttached);
    QVERIFY(h.player()->calls.contains("play"));
    QVERIFY(h.events("settings").isEmpty()); // a load reports no settings
}

// Expected results after limiting: volume stays within 0..1 and rate within 0.25..3, so rate 5
// gives 3, rate 0 or -2 gives 0.25, volume 5 gives 1 and volume -1 gives 0. Wrong types, such as a
// string volume or a settings string, leave the defaults of 1 and 1.
void PlaybackTest::savedSettingsReachTheEngine_data() {
    QTest::addColumn<QJsonValue>("settings");
    QTest::addColumn<float>("volume");
    QTest::addColumn<float>("rate");
    QTest::newRow("volume 0.555, rate 1.5")
        << QJsonValue(QJsonObject{{"volume", 0.555}, {"rate", 1.5}}) << 0.555f << 1.5f;
    // Limited as the commands limit them.
    QTest::newRow("rate 5 limited") << QJsonValue(QJsonObject{{"rate", 5}}) << 1.0f << 3.0f;
    QTest::newRow("volume 5, rate 0 limited")
        << QJsonValue(QJsonObject{{"volume", 5}, {"rate", 0}}) << 1.0f << 0.25f;
    QTest::newRow("volume -1, rate -2 limited")
        << QJsonValue(QJsonObject{{"volume", -1}, {"rate", -2}}) << 0.0f << 0.25f;
    QTest::newRow("volume as string") << QJsonValue(QJsonObject{{"volume", "0.3"}}) << 1.0f << 1.0f;
    QTest::newRow("settings a string") << QJsonValue("volume") << 1.0f << 1.0f;
}

void PlaybackTest::savedSettingsReachTheEngine() {
    QFETCH(QJsonValue, settings);
    QFETCH(float, volume);
    QFETCH(float, rate);
    Harness h;
    h.load({{"settings", settings}});
    QCOMPARE(h.playback().volume(), volume);
    QCOMPARE(h.playback().rate(), rate);
    // The engine gets the volume as enginePercent of the float, so 0.555 is sent as "volume 56",
    // while the rate is sent as its own number text.
    QVERIFY(h.player()->calls.contains(QStringLiteral("volume %1").arg(enginePercent(volume))));
    QVERIFY(h.player()->calls.contains(QStringLiteral("rate %1").arg(rate)));
    // Whatever was loaded is what the next report carries.
    h.send(QByteArray("{\"command\":\"setVolume\"}"));
    // The JSON double is cast back to float so it compares exactly with the float the player
    // holds.
    QCOMPARE(float(h.lastEvent("settings").value("volume").toDouble()), volume);
    QCOMPARE(float(h.lastEvent("settings").value("rate").toDouble()), rate);
}

// 1.5 gives no option and no seek, while 1.6 gives both. The option carries whole seconds cut down
// (120.75 gives 120), and the later seek carries exact milliseconds (120750). A string or a
// boolean start is ignored. 1e308 is limited to the largest qint64 in both the option and the
// seek.
void PlaybackTest::startTime_data() {
    QTest::addColumn<QJsonValue>("start");
    QTest::addColumn<QString>("option"); // empty: none
    QTest::addColumn<QString>("seek");   // the engine call 900 ms after the start
    QTest::newRow("1.5") << QJsonValue(1.5) << QString() << QString();
    QTest::newRow("1.6") << QJsonValue(1.6) << ":start-time=1"
                         << "time 1600";
    QTest::newRow("120.75") << QJsonValue(120.75) << ":start-time=120"
                            << "time 120750";
    QTest::newRow("string") << QJsonValue("60") << QString() << QString();
    QTest::newRow("true") << QJsonValue(true) << QString() << QString();
    QTest::newRow("1e308") << QJsonValue(1e308) << ":start-time=9223372036854775807"
                           << "time 9223372036854775807";
}

void PlaybackTest::startTime() {
    QFETCH(QJsonValue, start);
    QFETCH(QString, option);
    QFETCH(QString, seek);
    Harness h;
    h.load({{"startTime", start}});
    QStringList expected;
    if (!option.isEmpty())
        expected << option;
    // filter("start-time") keeps only that option, so an empty expected list proves that no
    // start-time option was added.
    QCOMPARE(h.player()->options.filter("start-time"), expected);
    // In every row the user-agent option is the last one, after any start-time option.
    QVERIFY(h.player()->options.last().startsWith(":http-user-agent=Mozilla/5.0"));
    // Clearing the calls first means the time filter below only sees the delayed seek.
    h.player()->calls.clear();
    h.advance(899);
    QVERIFY(h.player()->calls.filter("time").isEmpty());
    h.advance(1);
    QCOMPARE(h.player()->calls.filter("time"), seek.isEmpty() ? QStringList() : QStringList{seek});
}

// The first player is playing at 50 of 100 s and shows an error. The new URL must release and stop
// it once and make a second player. It must hide the error, show loading with an animated spinner
// and reset position and length to 0. The new player receives the defaults of volume 100 and rate
// 1.
void PlaybackTest::newUrlReplacesThePlayer() {
    Harness h;
    h.load();
    const auto first = h.player();
    h.startPlaying();
    h.playAt(50, 100);
    h.event(EngineEvent::EncounteredError);
    h.load({{"url", "http://h/other"}});
    QVERIFY(first->released);
    QCOMPARE(first->calls.filter("stop").size(), 1);
    QCOMPARE(h.engine->players.size(), 2);
    QVERIFY(!shown(h, "errorLabel"));
    QVERIFY(shown(h, "loadingLabel"));
    QVERIFY(h.find<Spinner>("spinner")->isAnimating());
    QCOMPARE(h.playback().state().duration, 0.0);
    QCOMPARE(h.playback().state().position, 0.0);
    QCOMPARE(symbolOf(h, "playButton"), QStringLiteral("pause.fill"));
    QVERIFY(h.player()->calls.contains("volume 100"));
    QVERIFY(h.player()->calls.contains("rate 1"));
}

void PlaybackTest::bufferingThresholds_data() {
    QTest::addColumn<int>("fill");
    QTest::addColumn<bool>("spinnerShown");
    QTest::newRow("0") << 0 << true;
    QTest::newRow("99 (99.9 cut)") << 99 << true;
    QTest::newRow("100") << 100 << false;
    QTest::newRow("over 100") << 250 << false;
}

// Playing is sent first so the loading text is already gone, leaving the spinner as the only sign
// of buffering.
void PlaybackTest::bufferingThresholds() {
    QFETCH(int, fill);
    QFETCH(bool, spinnerShown);
    Harness h;
    h.load();
    // A fill below 100 keeps the spinner shown and animating; 100 or more hides it.
    h.event(EngineEvent::Playing); // loading text and spinner gone
    h.event(EngineEvent::Buffering, fill);
    QCOMPARE(shown(h, "spinner"), spinnerShown);
    QCOMPARE(h.find<Spinner>("spinner")->isAnimating(), spinnerShown);
    QVERIFY(!shown(h, "loadingLabel")); // buffering never touches the loading text
}

// The saved 0.555 and 1.5 are sent again on Playing as "volume 56" and "rate 1.5". Paused shows
// play.fill and the centre button, and Playing hides the button again. Stopped switches the symbol
// but keeps the paused flag false.
void PlaybackTest::playingPausedStopped() {
    Harness h;
    h.load({{"settings", QJsonObject{{"volume", 0.555}, {"rate", 1.5}}}});
    h.player()->calls.clear();
    h.event(EngineEvent::Playing);
    QVERIFY(!h.playback().state().paused);
    QVERIFY(!shown(h, "loadingLabel"));
    // The engine may have dropped what it was told while opening: told again.
    QCOMPARE(h.player()->calls, (QStringList{"volume 56", "rate 1.5"}));
    h.event(EngineEvent::Paused);
    QVERIFY(h.playback().state().paused);
    QCOMPARE(symbolOf(h, "playButton"), QStringLiteral("play.fill"));
    QVERIFY(shown(h, "centerButton"));
    h.event(EngineEvent::Playing);
    QVERIFY(!shown(h, "centerButton"));
    h.event(EngineEvent::Stopped);
    QCOMPARE(symbolOf(h, "playButton"), QStringLiteral("play.fill"));
    QVERIFY(!h.playback().state().paused); // a stop leaves the flag alone
    // During shutdown a stop changes nothing.
    h.event(EngineEvent::Playing);
    // After the close command, the Stopped that follows must leave the button on pause.fill.
    h.send(QByteArray("{\"command\":\"close\"}"));
    h.event(EngineEvent::Stopped);
    QCOMPARE(symbolOf(h, "playButton"), QStringLiteral("pause.fill"));
}

// Vout carries a count; 0 leaves loading shown and 1 hides both the text and the spinner.
void PlaybackTest::voutHidesLoading() {
    Harness h;
    h.load();
    h.event(EngineEvent::Vout, 0);
    QVERIFY(shown(h, "loadingLabel"));
    QVERIFY(shown(h, "spinner"));
    h.event(EngineEvent::Vout, 1);
    QVERIFY(!shown(h, "loadingLabel"));
    QVERIFY(!shown(h, "spinner"));
}

// Each EncounteredError sends its own report, and the player is kept. The error label wins over
// the paused centre button and survives a return to Playing.
void PlaybackTest::errorEventShowsAndReports() {
    Harness h;
    h.load();
    h.event(EngineEvent::EncounteredError);
    h.event(EngineEvent::EncounteredError);
    QCOMPARE(h.events("error").size(), 2); // one per engine error
    QVERIFY(h.playback().hasPlayer());     // nothing is stopped: the parent decides
    h.event(EngineEvent::Paused);
    QVERIFY(!shown(h, "centerButton")); // no centre button over an error
    h.event(EngineEvent::Playing);
    QVERIFY(shown(h, "errorLabel")); // playing again does not hide the error
}

// What the old player posted before it was replaced never reaches the new one.
void PlaybackTest::eventsOfAReplacedPlayerAreDropped_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("end") << int(EngineEvent::EndReached);
    QTest::newRow("error") << int(EngineEvent::EncounteredError);
    QTest::newRow("stopped") << int(EngineEvent::Stopped);
    QTest::newRow("paused") << int(EngineEvent::Paused);
    QTest::newRow("time") << int(EngineEvent::TimeChanged);
}

// The old player posts one event that is still undelivered when the second URL loads. Its time is
// set to 29000 ms, so a leaked TimeChanged would move the position to 29 instead of the new
// player's 5. Flushing posted events and deferred deletes, then advancing 2 s, gives every
// leftover timer and event its chance to act.
void PlaybackTest::eventsOfAReplacedPlayerAreDropped() {
    QFETCH(int, type);
    Harness h;
    h.load();
    h.startPlaying();
    h.playAt(20, 30);
    const auto old = h.player();
    old->time = 29000;
    old->events->post(type, 0); // posted by the engine, not yet delivered
    h.load({{"url", "http://h/second"}});
    h.startPlaying();
    h.playAt(5);
    h.clearEvents();
    QCoreApplication::processEvents();
    // Deferred deletes are flushed explicitly so the old session's objects are gone, and
    // old->events is null by the final check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    h.advance(2000);
    QVERIFY(h.events("ended").isEmpty());
    QVERIFY(h.events("error").isEmpty());
    QVERIFY(h.events("closed").isEmpty());
    QVERIFY(!shown(h, "errorLabel"));
    QVERIFY(!h.playback().state().paused);
    QCOMPARE(h.playback().state().position, 5.0);
    QCOMPARE(symbolOf(h, "playButton"), QStringLiteral("pause.fill"));
    QVERIFY(!old->events); // gone with its session
}

// A length of 100000 ms becomes 100.0 s and "01:40". A time of 61400 ms becomes 61.4 s on the
// slider, but the label shows "01:01" because the seconds are cut down. A length of 1000 ms
// switches to the live badge.
void PlaybackTest::timeAndLengthEvents() {
    Harness h;
    h.load();
    h.player()->length = 100000;
    h.event(EngineEvent::LengthChanged);
    QCOMPARE(h.playback().state().duration, 100.0);
    QCOMPARE(h.find<QLabel>("durationLabel")->text(), QStringLiteral("01:40"));
    QVERIFY(!shown(h, "liveBadge"));
    h.player()->time = 61400;
    h.event(EngineEvent::TimeChanged);
    QCOMPARE(h.playback().state().position, 61.4);
    QCOMPARE(h.find<QLabel>("currentLabel")->text(), QStringLiteral("01:01"));
    QCOMPARE(h.find<VelmoSlider>("positionSlider")->valueSeconds(), 61.4);
    // A length of a second or less shows the live badge instead of the timeline.
    h.player()->length = 1000;
    h.event(EngineEvent::LengthChanged);
    QVERIFY(shown(h, "liveBadge"));
    QVERIFY(!shown(h, "positionSlider"));
}

void PlaybackTest::timeEventsLeaveAHeldKnobAlone() {
    Harness h;
    h.load();
    h.startPlaying();
    h.playAt(10, 100);
    auto* slider = h.find<VelmoSlider>("positionSlider");
    auto* current = h.find<QLabel>("currentLabel");
    // The resize gives the slider a real width, so a press at its middle lands near the middle of
    // the 100 s timeline.
    h.window().resize(1280, 720);
    // The user presses the knob at the slider's middle and holds it.
    QTest::mousePress(slider, Qt::LeftButton, {},
                      QPoint(slider->width() / 2, slider->height() / 2));
    const double held = slider->valueSeconds();
    const QString heldText = current->text();
    // Pressing seeks at once, so the last engine call is the held value in milliseconds, cut to a
    // qint64.
    QVERIFY(held > 30 && held < 70);
    QCOMPARE(h.player()->calls.filter("time").last(),
             QStringLiteral("time %1").arg(qint64(held * 1000)));
    h.playAt(11);
    QCOMPARE(h.playback().state().position, 11.0); // the clock moves on
    QCOMPARE(slider->valueSeconds(), held);        // the knob and its time do not
    QCOMPARE(current->text(), heldText);
    QTest::mouseRelease(slider, Qt::LeftButton, {},
                        QPoint(slider->width() / 2, slider->height() / 2));
    // held + 1 moves both the clock and the slider, which shows that tracking has resumed.
    h.playAt(held + 1);
    QCOMPARE(slider->valueSeconds(), held + 1); // released: the display follows again
}

// Each rebuild is delayed: ESAdded by 500 ms, Vout by 800 and Playing by 600. Before each event
// the fake's track list is changed, so the item count shows whether the rebuild ran at the last
// millisecond and not before it.
void PlaybackTest::menusFollowTheEngineAMomentLater() {
    Harness h;
    h.load();
    h.player()->audioTracks = {{1, QStringLiteral("فارسی"), true}};
    auto* audio = h.find<MenuChip>("audioChip");
    h.event(EngineEvent::ESAdded);
    h.advance(499);
    QVERIFY(velmo::test::menuItems(audio).isEmpty());
    h.advance(1);
    QCOMPARE(velmo::test::menuItems(audio), QStringList{"فارسی"});
    // A video output and Playing rebuild too, 800 and 600 ms later.
    h.player()->audioTracks.append({2, QStringLiteral("English"), true});
    h.event(EngineEvent::Vout, 1);
    h.advance(799);
    QCOMPARE(velmo::test::menuItems(audio).size(), 1);
    h.advance(1);
    QCOMPARE(velmo::test::menuItems(audio).size(), 2);
    h.player()->audioTracks.removeLast();
    h.event(EngineEvent::Playing);
    h.advance(599);
    QCOMPARE(velmo::test::menuItems(audio).size(), 2);
    h.advance(1);
    QCOMPARE(velmo::test::menuItems(audio).size(), 1);
}

// With a length of 100, targets are limited to 0..99.8, so 1e9 gives "time 99800" and -5 gives
// "time 0". With no length, 1e9 s is kept and sent as 1e12 ms. 12.3456 stays exact in the state
// but reaches the engine cut to 12345 ms.
void PlaybackTest::seekLimits_data() {
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("position");
    QTest::addColumn<QString>("call");
    QTest::newRow("past the end") << 100.0 << 1e9 << 99.8 << "time 99800";
    QTest::newRow("before the start") << 100.0 << -5.0 << 0.0 << "time 0";
    QTest::newRow("no length yet") << 0.0 << 1e9 << 1e9 << "time 1000000000000";
    QTest::newRow("fraction cut for the engine") << 100.0 << 12.3456 << 12.3456 << "time 12345";
}

void PlaybackTest::seekLimits() {
    QFETCH(double, duration);
    QFETCH(double, target);
    QFETCH(double, position);
    QFETCH(QString, call);
    Harness h;
    h.load();
    // The zero-length row skips playAt, so the player has no length and nothing limits the top.
    if (duration > 0)
        h.playAt(0, duration);
    h.player()->calls.clear();
    h.send(QJsonObject{{"command", "seek"}, {"position", target}});
    QCOMPARE(h.playback().state().position, position);
    QCOMPARE(h.player()->calls, QStringList{call});
    QVERIFY(h.events("progress").isEmpty()); // the next report carries it
}

// 95 + 10 = 105 is limited to 99.8, and 99.8 - 10 gives 89.8. From 4, a skip back of 10 stops at
// 0.
void PlaybackTest::skipGoesTenSeconds() {
    Harness h;
    h.load();
    h.playAt(95, 100);
    h.playback().skip(10);
    QCOMPARE(h.playback().state().position, 99.8);
    h.playback().skip(-10);
    QCOMPARE(h.playback().state().position, 89.8);
    h.playAt(4);
    h.playback().skip(-10);
    QCOMPARE(h.playback().state().position, 0.0);
}

// With no player, the transport commands write no line and change no state. Volume and rate are
// still stored and reported once each, so two settings events arrive, and the next load applies
// 0.2 as "volume 20" and 2 as "rate 2".
void PlaybackTest::transportWithoutPlayer() {
    Harness h;
    h.send(QByteArray("{\"command\":\"pause\"}"));
    h.send(QByteArray("{\"command\":\"toggle\"}"));
    h.send(QByteArray("{\"command\":\"seek\",\"position\":5}"));
    QVERIFY(h.lines.isEmpty());
    QVERIFY(!h.playback().state().paused);
    // Volume and speed are kept and reach the engine when a URL starts.
    h.send(QByteArray("{\"command\":\"setVolume\",\"volume\":0.2}"));
    h.send(QByteArray("{\"command\":\"setRate\",\"rate\":2}"));
    QCOMPARE(h.events("settings").size(), 2);
    h.load();
    QVERIFY(h.player()->calls.contains("volume 20"));
    QVERIFY(h.player()->calls.contains("rate 2"));
}

// 1.5 and -1 are limited to 1 and 0. The engine percent rounds, so 0.125 gives 13, 0.555 gives 56
// and 0.004 gives 0. The icon follows the stored volume, not the percent: 0.004 still shows
// wave.1, 0.39 shows wave.1, 0.4 shows wave.2 and 0 shows the slash.
void PlaybackTest::volume_data() {
    QTest::addColumn<double>("requested");
    QTest::addColumn<float>("volume");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("1.5") << 1.5 << 1.0f << "volume 100"
                         << "speaker.wave.2.fill";
    QTest::newRow("-1") << -1.0 << 0.0f << "volume 0"
                        << "speaker.slash.fill";
    QTest::newRow("0.125 rounds away") << 0.125 << 0.125f << "volume 13"
                                       << "speaker.wave.1.fill";
    QTest::newRow("0.555") << 0.555 << 0.555f << "volume 56"
                           << "speaker.wave.2.fill";
    QTest::newRow("0.004") << 0.004 << 0.004f << "volume 0"
                           << "speaker.wave.1.fill";
    QTest::newRow("0.4") << 0.4 << 0.4f << "volume 40"
                         << "speaker.wave.2.fill";
    QTest::newRow("0.39") << 0.39 << 0.39f << "volume 39"
                          << "speaker.wave.1.fill";
}

void PlaybackTest::volume() {
    QFETCH(double, requested);
    QFETCH(float, volume);
    QFETCH(QString, call);
    QFETCH(QString, symbol);
    Harness h;
    h.load();
    // Calls are cleared after the load so the list holds only the one volume call.
    h.player()->calls.clear();
    h.send(QJsonObject{{"command", "setVolume"}, {"volume", requested}});
    QCOMPARE(h.playback().volume(), volume);
    QCOMPARE(h.player()->calls, QStringList{call});
    QCOMPARE(symbolOf(h, "volumeButton"), symbol);
    QCOMPARE(h.events("settings").size(), 1);
    h.send(QJsonObject{{"command", "setVolume"}, {"volume", requested}});
    QCOMPARE(h.events("settings").size(), 2); // the same value reports again
}

void PlaybackTest::muteAndUnmute_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<float>("restored");
    QTest::newRow("0.7 comes back") << 0.7 << 0.7f;
    QTest::newRow("0.005 is not worth restoring") << 0.005 << 1.0f;
}

// No load is needed, since mute works on the stored volume. The settings count traces six reports:
// the first setVolume, mute, unmute, setVolume 0.3, setVolume 0 and the last unmute. A start of
// 0.005 unmutes to 1.0 rather than back to 0.005.
void PlaybackTest::muteAndUnmute() {
    QFETCH(double, start);
    QFETCH(float, restored);
    Harness h;
    h.send(QJsonObject{{"command", "setVolume"}, {"volume", start}});
    h.playback().toggleMute();
    QCOMPARE(h.playback().volume(), 0.0f);
    h.playback().toggleMute();
    QCOMPARE(h.playback().volume(), restored);
    // Set to 0 directly: unmuting restores the last audible volume.
    h.send(QJsonObject{{"command", "setVolume"}, {"volume", 0.3}});
    h.send(QJsonObject{{"command", "setVolume"}, {"volume", 0}});
    h.playback().toggleMute();
    QCOMPARE(h.playback().volume(), 0.3f);
    QCOMPARE(h.events("settings").size(), 6);
}

// 5 is limited to 3 and 0 to 0.25. A rate of 1 is titled with the normal text, and 1.25 is titled
// "1.2×".
void PlaybackTest::rate_data() {
    QTest::addColumn<double>("requested");
    QTest::addColumn<float>("rate");
    QTest::addColumn<QString>("title");
    QTest::newRow("5") << 5.0 << 3.0f << QString("3×");
    QTest::newRow("0") << 0.0 << 0.25f << QString("0.25×");
    QTest::newRow("1") << 1.0 << 1.0f << text::kRateNormal();
    QTest::newRow("1.25") << 1.25 << 1.25f << QString("1.2×");
}

void PlaybackTest::rate() {
    QFETCH(double, requested);
    QFETCH(float, rate);
    QFETCH(QString, title);
    Harness h;
    h.load();
    h.send(QJsonObject{{"command", "setRate"}, {"rate", requested}});
    QCOMPARE(h.playback().rate(), rate);
    // The engine receives the limited rate, not the requested one.
    QCOMPARE(h.player()->calls.last(), QStringLiteral("rate %1").arg(rate));
    QCOMPARE(h.events("settings").size(), 1);
    QCOMPARE(h.find<QLabel>("toastLabel")->text(), text::kRateToast().arg(title));
    QVERIFY(shown(h, "toastLabel"));
}

void PlaybackTest::rateTitles_data() {
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("title");
    const QList<std::pair<double, QString>> rows = {
        {0.5, "0.5×"},
        {0.75, "0.75×"},
        {1.0, text::kRateNormal()},
        {1.25, "1.2×"},
        {1.5, "1.5×"},
        {1.75, "1.8×"},
        {2.0, "2×"},
        {1.005, text::kRateNormal()},
        {0.25, "0.25×"},
        {3.0, "3×"},
    };
    // Each row is named after the number text of its rate, for example "1.25".
    for (const auto& [rate, title] : rows)
        QTest::newRow(QByteArray::number(rate).constData()) << rate << title;
}

// The title is checked in the current locale, then again under de_DE. The probe first confirms
// that the C library there really writes 1.5 as "1,5". The locale is restored before any QCOMPARE,
// because a failing comparison returns early and would leave the German locale set for later
// tests.
void PlaybackTest::rateTitles() {
    QFETCH(double, rate);
    QFETCH(QString, title);
    QCOMPARE(rateTitle(rate), title);
    // Qt sets the process locale from the environment; a German one writes
    // numbers with a comma, the titles keep their point.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    QVERIFY2(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"),
             "no de_DE.UTF-8 locale on this machine (scripts/deps makes it)");
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2g", 1.5);
    const QString german = rateTitle(rate);
    std::setlocale(LC_NUMERIC, before.c_str());
    QCOMPARE(QString::fromLatin1(probe), QStringLiteral("1,5"));
    QCOMPARE(german, title);
}

// The clip starts at 20 s and ends while playing at 29.5 of 30, which puts the position at exactly
// 30. Pausing after the end offers a replay symbol. A toggle then opens the same URL in a second
// player without the start-time option, clears the ended flag and reports the clip as not paused.
void PlaybackTest::toggleAfterEndPlaysAgain() {
    Harness h;
    h.load({{"url", "http://h/clip"}, {"startTime", 20}});
    h.startPlaying();
    h.playAt(29.5, 30);
    h.event(EngineEvent::EndReached);
    QCOMPARE(h.playback().state().position, 30.0);
    // Paused after the end: the centre button offers to play again.
    h.event(EngineEvent::Paused);
    QCOMPARE(symbolOf(h, "centerButton"), QStringLiteral("arrow.counterclockwise"));
    h.clearEvents();
    h.send(QByteArray("{\"command\":\"toggle\"}"));
    // The same URL from its beginning, in a new player.
    QCOMPARE(h.engine->players.size(), 2);
    QCOMPARE(h.player()->url, QStringLiteral("http://h/clip"));
    QVERIFY(h.player()->options.filter("start-time").isEmpty());
    QVERIFY(!h.playback().state().ended);
    QCOMPARE(h.lastEvent("progress").value("paused").toBool(), false);
}

VELMO_TEST_MAIN(PlaybackTest)
#include "test_playback.moc"
