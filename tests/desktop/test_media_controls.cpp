// What the desktop's media controls are told and may ask, as values: the
// status text, the metadata, which properties changed, the limits of a speed,
// a volume and a position asked for, and when the screen is kept awake.

#include "desktop/media_controls.h"
#include "desktop/mpris.h"

#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace velmo;
using namespace velmo::desktop;

namespace {

// Builds a state that has started and shows the pause button, at `position` of `duration` seconds.
// `lengthKnown` is set only for a positive duration, so `playing(0, 0)` and `playing(5, 0)` stand
// for media whose length is unknown.
PlaybackState playing(double position = 10, double duration = 90) {
    PlaybackState s;
    s.started = true;
    s.showsPause = true;
    s.position = position;
    s.duration = duration;
    s.lengthKnown = duration > 0;
    return s;
}

// Takes the state by value, applies `change` to that copy and returns it. A row can then derive a
// variant inline while the argument stays as it was.
PlaybackState with(PlaybackState s, const std::function<void(PlaybackState&)>& change) {
    change(s);
    return s;
}

} // namespace

// Lets `QTest::addColumn<PlaybackState>` and `QFETCH` carry the struct inside a QVariant; without
// it the data columns would not compile.
Q_DECLARE_METATYPE(velmo::PlaybackState)

class MediaControlsTest : public QObject {
    Q_OBJECT

private slots:
    // By QTest's naming rule, each `_data` slot supplies the rows for the slot of the same name
    // without the suffix.
    void status_data();
    void status();
    void metadata();
    void metadataWithoutLengthOrTitles();
    void changes();
    void rate_data();
    void rate();
    void volume_data();
    void volume();
    void setPosition_data();
    void setPosition();
    void jumps_data();
    void jumps();
    void clientNumbers();
    void requests_data();
    void requests();
};

// The status and whether the screen is kept awake go together.
void MediaControlsTest::status_data() {
    // Each row gives a state and expects both the status text and whether the screen is kept
    // awake.
    QTest::addColumn<PlaybackState>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("awake");
    // A default-constructed state has not started, which the row expects to read as "Stopped".
    QTest::newRow("before a load") << PlaybackState() << "Stopped" << false;
    QTest::newRow("playing") << playing() << "Playing" << true;
    // Loading with no length yet still counts as playing and keeps the screen awake.
    QTest::newRow("preparing") << with(playing(0, 0), [](auto& s) { s.loading = true; })
                               << "Playing" << true;
    QTest::newRow("paused") << with(playing(), [](auto& s) { s.paused = true; }) << "Paused"
                            << false;
    // Both `ended` and `paused` are set, yet the row expects "Stopped", not "Paused": an ended
    // media has to win over the pause flag.
    QTest::newRow("ended") << with(playing(90), [](auto& s) {
        s.ended = true;
        s.paused = true;
    }) << "Stopped" << false;
    // Any error text makes the state "Stopped", although `started` and `showsPause` are still set.
    QTest::newRow("failed") << with(playing(), [](auto& s) { s.error = "x"; }) << "Stopped"
                            << false;
    // Live media with no duration still reads as playing.
    QTest::newRow("live") << with(playing(0, 0), [](auto& s) { s.live = true; }) << "Playing"
                          << true;
}

// Both functions are checked on the same row, so a state that gets either answer wrong fails.
void MediaControlsTest::status() {
    QFETCH(PlaybackState, state);
    QFETCH(QString, status);
    QFETCH(bool, awake);
    QCOMPARE(playbackStatus(state), status);
    QCOMPARE(keepsScreenAwake(state), awake);
}

// The length is given in microseconds, so 90.5 s becomes 90.5 × 1 000 000 = 90 500 000. The
// meta-type check requires a qlonglong, so the same number stored as a double or an int fails. The
// track id path ends in the media number 3, and `m.size()` of 4 rules out any further key.
void MediaControlsTest::metadata() {
    const QVariantMap m = trackMetadata(3, {"Film", "Episode 2"}, playing(10, 90.5));
    QCOMPARE(m.value("mpris:trackid").value<QDBusObjectPath>().path(),
             QString("/org/velmo/player/media/3"));
    QCOMPARE(m.value("mpris:length").toLongLong(), 90500000LL);
    QCOMPARE(m.value("mpris:length").metaType(), QMetaType::fromType<qlonglong>());
    QCOMPARE(m.value("xesam:title").toString(), QString("Film"));
    QCOMPARE(m.value("xesam:artist").toStringList(), QStringList{"Episode 2"});
    QCOMPARE(m.size(), 4);
}

void MediaControlsTest::metadataWithoutLengthOrTitles() {
    // Live media and an unknown length have no length; no titles, no fields.
    const QVariantMap live =
        trackMetadata(1, {}, with(playing(5, 30), [](auto& s) { s.live = true; }));
    // A live state keeps only the track id, even though its duration is 30; with empty titles
    // there is also no title or artist.
    QCOMPARE(live.keys(), QStringList{"mpris:trackid"});
    // A length of 0 leaves out `mpris:length`, and an empty second title leaves out
    // `xesam:artist`, while the first title is kept.
    QCOMPARE(trackMetadata(1, {"Film", ""}, playing(0, 0)).keys(),
             (QStringList{"mpris:trackid", "xesam:title"}));
    // Nothing loaded: no track at all.
    QVERIFY(trackMetadata(0, {"Film", ""}, PlaybackState()).isEmpty());
}

// The arguments after the state are the volume, the rate and fullscreen, as the changes compared
// below show (0.3 → Volume, 2 → Rate, true → Fullscreen).
void MediaControlsTest::changes() {
    const PlayerProperties before = playerProperties(1, {"A", ""}, playing(), 1, 1, false);
    // The position moving on changes nothing the controls are told of.
    QVERIFY(changedProperties(before, playerProperties(1, {"A", ""}, playing(11), 1, 1, false))
                .empty());

    // Pausing while also changing the volume, the rate and fullscreen changes three player
    // properties and one root property.
    const PlayerProperties paused = playerProperties(
        1, {"A", ""}, with(playing(), [](auto& s) { s.paused = true; }), 0.3, 2, true);
    const ChangedProperties changed = changedProperties(before, paused);
    // QVariantMap keeps its keys sorted, so these lists are in alphabetical order whatever order
    // the changes were found in.
    QCOMPARE(changed.player.keys(), (QStringList{"PlaybackStatus", "Rate", "Volume"}));
    QCOMPARE(changed.player.value("PlaybackStatus").toString(), QString("Paused"));
    QCOMPARE(changed.player.value("Rate").toDouble(), 2.0);
    QCOMPARE(changed.player.value("Volume").toDouble(), 0.3);
    // Fullscreen is reported in the `root` map, apart from the player properties.
    QCOMPARE(changed.root.keys(), QStringList{"Fullscreen"});
    QCOMPARE(changed.root.value("Fullscreen").toBool(), true);

    // A new load: new metadata; a failure: it can neither play nor seek.
    const PlayerProperties next = playerProperties(
        2, {"B", ""}, with(playing(), [](auto& s) { s.error = "x"; }), 1, 1, false);
    // Volume, rate and fullscreen are the same as before, so only the load and the failure show
    // up.
    const ChangedProperties failed = changedProperties(before, next);
    QCOMPARE(failed.player.keys(),
             (QStringList{"CanPause", "CanPlay", "CanSeek", "Metadata", "PlaybackStatus"}));
    QCOMPARE(failed.player.value("Metadata").toMap().value("xesam:title").toString(), QString("B"));
    // With fullscreen unchanged, nothing belongs to the root map.
    QVERIFY(failed.root.isEmpty());
}

// The rows bound a rate between 0.25 and 3.0, clamping values outside it. Zero is taken as a
// pause. Negative, not-a-number and infinite rates are refused.
void MediaControlsTest::rate_data() {
    QTest::addColumn<double>("asked");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<double>("rate");
    QTest::newRow("within") << 1.5 << true << false << 1.5;
    QTest::newRow("slowest") << 0.25 << true << false << 0.25;
    QTest::newRow("below the slowest") << 0.1 << true << false << 0.25;
    QTest::newRow("above the fastest") << 8.0 << true << false << 3.0;
    // The rate column is not checked for this row, because `rate()` compares the rate only when no
    // pause is asked for.
    QTest::newRow("zero pauses") << 0.0 << true << true << 0.0;
    QTest::newRow("negative") << -1.0 << false << false << 0.0;
    QTest::newRow("not a number") << std::nan("") << false << false << 0.0;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << false << false << 0.0;
}

// A refused request stops the row after the `has_value` check; a pause request is not checked for
// a rate.
void MediaControlsTest::rate() {
    QFETCH(double, asked);
    QFETCH(bool, taken);
    QFETCH(bool, pause);
    QFETCH(double, rate);
    const std::optional<RateRequest> request = rateRequest(asked);
    QCOMPARE(request.has_value(), taken);
    if (!request)
        return;
    QCOMPARE(request->pause, pause);
    if (!pause)
        QCOMPARE(request->rate, rate);
}

// Volume is clamped to 0..1, so a negative value becomes 0 where a negative rate is refused.
// Not-a-number is refused.
void MediaControlsTest::volume_data() {
    QTest::addColumn<double>("asked");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<double>("volume");
    QTest::newRow("within") << 0.3 << true << 0.3;
    QTest::newRow("silent") << 0.0 << true << 0.0;
    QTest::newRow("negative") << -0.5 << true << 0.0;
    QTest::newRow("above full") << 1.7 << true << 1.0;
    QTest::newRow("not a number") << std::nan("") << false << 0.0;
}

// The value is compared only when the request is taken, so the volume column of a refused row is
// ignored.
void MediaControlsTest::volume() {
    QFETCH(double, asked);
    QFETCH(bool, taken);
    QFETCH(double, volume);
    const std::optional<double> v = volumeRequest(asked);
    QCOMPARE(v.has_value(), taken);
    if (v)
        QCOMPARE(*v, volume);
}

// Positions are in microseconds and targets in seconds: 60 000 000 µs → 60.0. Exactly the 90 s
// duration is allowed, but one microsecond more is not. `setPosition()` maps a refusal to -1
// through `value_or`.
void MediaControlsTest::setPosition_data() {
    QTest::addColumn<QString>("track");
    QTest::addColumn<qlonglong>("positionUs");
    QTest::addColumn<PlaybackState>("state");
    QTest::addColumn<double>("target"); // -1: refused
    // Track 2 is the current media in every row, since `setPosition()` always passes
    // `trackIdPath(2)` as the current one.
    const QString current = trackIdPath(2);
    QTest::newRow("within") << current << 60000000LL << playing() << 60.0;
    QTest::newRow("start") << current << 0LL << playing() << 0.0;
    QTest::newRow("the end") << current << 90000000LL << playing() << 90.0;
    QTest::newRow("past the end") << current << 90000001LL << playing() << -1.0;
    QTest::newRow("negative") << current << -1LL << playing() << -1.0;
    // A track id other than the current one is refused, even for a valid position.
    QTest::newRow("an older media") << trackIdPath(1) << 60000000LL << playing() << -1.0;
    QTest::newRow("live") << current << 1000000LL << with(playing(), [](auto& s) { s.live = true; })
                          << -1.0;
    // `playing(0, 0)` leaves `lengthKnown` false, so there is no end to measure against.
    QTest::newRow("length unknown") << current << 1000000LL << playing(0, 0) << -1.0;
    QTest::newRow("failed") << current << 1000000LL
                            << with(playing(), [](auto& s) { s.error = "x"; }) << -1.0;
}

// The asked track and the current track are passed separately, so the function itself decides
// whether they match.
void MediaControlsTest::setPosition() {
    QFETCH(QString, track);
    QFETCH(qlonglong, positionUs);
    QFETCH(PlaybackState, state);
    QFETCH(double, target);
    const std::optional<double> seconds =
        setPositionTarget(track, trackIdPath(2), positionUs, state);
    QCOMPARE(seconds.value_or(-1.0), target);
}

// Playing, the expected move is `elapsed × rate`. In "a late report", 2.2 s at rate 1 predicts
// 12.2, and the 0.2 s gap to 12 is not a jump. In "twice as fast", 3 s × 2 = 6 gives exactly 16.
// While paused the position should not move at all, so 10 → 60 or 90 → 0 is a jump.
void MediaControlsTest::jumps_data() {
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("jump");
    QTest::newRow("playing on") << 10.0 << 10.5 << 0.5 << 1.0 << true << false;
    QTest::newRow("a late report") << 10.0 << 12.0 << 2.2 << 1.0 << true << false;
    QTest::newRow("twice as fast") << 10.0 << 16.0 << 3.0 << 2.0 << true << false;
    QTest::newRow("skip forward") << 10.0 << 20.0 << 0.1 << 1.0 << true << true;
    QTest::newRow("skip back") << 20.0 << 10.0 << 0.1 << 1.0 << true << true;
    QTest::newRow("paused, still") << 10.0 << 10.0 << 5.0 << 1.0 << false << false;
    QTest::newRow("paused, seeked") << 10.0 << 60.0 << 5.0 << 1.0 << false << true;
    QTest::newRow("played from the start again") << 90.0 << 0.0 << 1.0 << 1.0 << false << true;
}

// Each row only compares the jump decision for its numbers.
void MediaControlsTest::jumps() {
    QFETCH(double, before);
    QFETCH(double, after);
    QFETCH(double, elapsed);
    QFETCH(double, rate);
    QFETCH(bool, playing);
    QFETCH(bool, jump);
    QCOMPARE(isPositionJump(before, after, elapsed, rate, playing), jump);
}

// QCOMPARE on doubles is fuzzy only to about 12 significant digits. Widening 0.3f gives about
// 0.3000000119, which would not match 0.3, so the client number has to come out as the short
// decimal. The values 1.0, 0.0 and 1.25 are exact in float and must pass through unchanged.
void MediaControlsTest::clientNumbers() {
    QCOMPARE(clientNumber(0.3f), 0.3);
    QCOMPARE(clientNumber(0.55f), 0.55);
    QCOMPARE(clientNumber(1.0f), 1.0);
    QCOMPARE(clientNumber(0.0f), 0.0);
    QCOMPARE(clientNumber(1.25f), 1.25);
}

// What each method and writable property of the controls asks of the player,
// by the state it is in: "toggle" is Space, "skip 5" the skip keys, "seek 60"
// the position slider, "volume"/"rate" the slider and the menu.
void MediaControlsTest::requests_data() {
    // An empty request means the call must emit no signal at all.
    QTest::addColumn<PlaybackState>("state");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("request"); // empty: none
    const PlaybackState paused = with(playing(), [](auto& s) { s.paused = true; });
    const PlaybackState ended = with(playing(90), [](auto& s) {
        s.ended = true;
        s.paused = true;
    });
    const PlaybackState failed = with(playing(), [](auto& s) { s.error = "x"; });
    // The live state also has no known length, because its duration is 0.
    const PlaybackState live = with(playing(5, 0), [](auto& s) { s.live = true; });
    QTest::newRow("play-pause, playing") << playing() << "PlayPause"
                                         << "toggle";
    QTest::newRow("play-pause, paused") << paused << "PlayPause"
                                        << "toggle";
    // PlayPause on an ended media toggles, which plays it again.
    QTest::newRow("play-pause, ended: again") << ended << "PlayPause"
                                              << "toggle";
    // A failed or unloaded player ignores PlayPause.
    QTest::newRow("play-pause, failed") << failed << "PlayPause"
                                        << "";
    QTest::newRow("play-pause, nothing loaded") << PlaybackState() << "PlayPause"
                                                << "";
    // Play and Pause toggle only when the state is not already the one asked for, so repeating one
    // emits nothing.
    QTest::newRow("play, playing") << playing() << "Play"
                                   << "";
    QTest::newRow("play, paused") << paused << "Play"
                                  << "toggle";
    QTest::newRow("play, ended: again") << ended << "Play"
                                        << "toggle";
    QTest::newRow("pause, playing") << playing() << "Pause"
                                    << "toggle";
    QTest::newRow("pause, paused") << paused << "Pause"
                                   << "";
    QTest::newRow("pause, ended") << ended << "Pause"
                                  << "";
    // Stop emits the same toggle as Pause; on a paused player it emits nothing.
    QTest::newRow("stop, playing") << playing() << "Stop"
                                   << "toggle";
    QTest::newRow("stop, paused") << paused << "Stop"
                                  << "";
    // Seek offsets are in microseconds: 5 000 000 → `skip 5` and -2 500 000 → `skip -2.5`.
    QTest::newRow("seek +5 s") << playing() << "Seek 5000000"
                               << "skip 5";
    QTest::newRow("seek -2.5 s") << playing() << "Seek -2500000"
                                 << "skip -2.5";
    QTest::newRow("seek, live") << live << "Seek 5000000"
                                << "";
    // 60 000 000 µs becomes a seek to 60 s; on live media the same call is refused.
    QTest::newRow("set position") << playing() << "SetPosition 60000000"
                                  << "seek 60";
    QTest::newRow("set position, live") << live << "SetPosition 1000000"
                                        << "";
    // A written rate is clamped as in `rate_data`, so 5 becomes 3.
    QTest::newRow("rate 5") << playing() << "Rate 5"
                            << "rate 3";
    // Writing rate 0 toggles only while playing, which pauses; on a paused player it asks nothing.
    QTest::newRow("rate 0 pauses") << playing() << "Rate 0"
                                   << "toggle";
    QTest::newRow("rate 0, paused") << paused << "Rate 0"
                                    << "";
    QTest::newRow("volume 0.3") << playing() << "Volume 0.3"
                                << "volume 0.3";
    // A written volume is clamped, so -1 asks for 0.
    QTest::newRow("volume -1") << playing() << "Volume -1"
                               << "volume 0";
    QTest::newRow("fullscreen on") << playing() << "Fullscreen 1"
                                   << "fullscreen 1";
    // On a fresh service, writing fullscreen 0 asks nothing, so a write equal to the current value
    // emits no request.
    QTest::newRow("fullscreen as it is") << playing() << "Fullscreen 0"
                                         << "";
}

// A fresh service is built for each row and given its media and state before the signals are
// connected. Anything those two calls emit is therefore not recorded, and only the call under test
// can add to `asked`.
void MediaControlsTest::requests() {
    QFETCH(PlaybackState, state);
    QFETCH(QString, call);
    QFETCH(QString, request);
    MprisService controls;
    controls.mediaLoaded({"Film", ""});
    controls.showPlayback(state);
    QStringList asked;
    // Each handler records text in the form used by the request column. `QString::arg(double)`
    // prints 3.0 as "3" and -2.5 as "-2.5".
    connect(&controls, &MprisService::togglePlayRequested, [&] { asked << "toggle"; });
    connect(&controls, &MprisService::skipRequested,
            [&](double s) { asked << QString("skip %1").arg(s); });
    connect(&controls, &MprisService::seekRequested,
            [&](double s) { asked << QString("seek %1").arg(s); });
    connect(&controls, &MprisService::rateRequested,
            [&](double r) { asked << QString("rate %1").arg(r); });
    connect(&controls, &MprisService::volumeRequested,
            [&](double v) { asked << QString("volume %1").arg(v); });
    connect(&controls, &MprisService::fullscreenRequested,
            [&](bool on) { asked << QString("fullscreen %1").arg(on ? 1 : 0); });

    // A call without a number, such as "Play", yields 0, because `value(1)` is empty and converts
    // to 0.
    const QStringList words = call.split(' ');
    const double number = words.value(1).toDouble();
    // The service methods are called directly. SetPosition passes the current track id, so only
    // the position and the state decide the outcome.
    if (words[0] == "PlayPause")
        controls.playPause();
    else if (words[0] == "Play")
        controls.play();
    else if (words[0] == "Pause")
        controls.pause();
    else if (words[0] == "Stop")
        controls.stop();
    else if (words[0] == "Seek")
        controls.seekBy(qint64(number));
    else if (words[0] == "SetPosition")
        controls.setPosition(QDBusObjectPath(controls.currentTrackId()), qint64(number));
    else if (words[0] == "Rate")
        controls.writeRate(number);
    else if (words[0] == "Volume")
        controls.writeVolume(number);
    else if (words[0] == "Fullscreen")
        controls.writeFullscreen(number != 0);
    // Exactly one matching request or none must be emitted; a duplicate signal makes the lists
    // differ.
    QCOMPARE(asked, request.isEmpty() ? QStringList() : QStringList{request});
}

// The test runs on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(MediaControlsTest)
#include "test_media_controls.moc"
