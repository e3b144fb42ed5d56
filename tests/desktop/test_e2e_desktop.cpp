// The player on a desktop, end to end: the real binary on a private session
// bus that the test starts, driven by a real media-controls client (playerctl)
// and by dbus-send, with stand-ins for the services that keep the screen
// awake served by this test; without them, the X server's own screensaver
// (under scripts/with-x), read through the MIT-SCREEN-SAVER extension. What a
// client does must reach the parent as the same action by key does.

#include "../e2e/http_server.h"
#include "../e2e/player_process.h"
#include "../e2e/sample_media.h"
#include "idle_standins.h"
#include "session_bus.h"

#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cmath>
#include <functional>
#include <memory>

using velmo::e2e::HttpServer;
using velmo::e2e::InhibitionLog;
using velmo::e2e::PlayerProcess;
using velmo::e2e::runClient;
using velmo::e2e::SessionBus;
using Event = PlayerProcess::Event;
using velmo::e2e::command;

namespace {

constexpr int kLongClipSeconds = 90; // long.mp4: room for "position 60"
constexpr int kShortClipSeconds = 3; // short.mp4: played to its end

constexpr int kStartMs = 15000;
constexpr int kSoonMs = 6000;
constexpr int kExitMs = 10000;

QJsonObject loadCommand(const QString& url) {
    return command("load", {{"title", "Desktop film"},
                            {"subtitle", "Episode 2"},
                            {"isLive", false},
                            {"sources", QJsonArray{QJsonObject{{"url", url}, {"quality", "240p"}}}},
                            {"subtitles", QJsonArray{}},
                            {"url", url},
                            {"startTime", 0}});
}

PlayerProcess::Accept pausedIs(bool paused) {
    return [paused](const Event& e) {
        return e.object.value("paused") == QJsonValue(paused);
    };
}

// Waits, with the event loop running, until `condition` holds.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The X server's screensaver as the extension reports it.
struct ScreenSaverInfo {
    int state = -1; // ScreenSaverOff, ScreenSaverOn, ScreenSaverDisabled
    unsigned long tilOrSince = 0;
};

class XScreenSaver {
public:
    XScreenSaver() : display_(XOpenDisplay(nullptr)) {
        if (display_ != nullptr) {
            XGetScreenSaver(display_, &timeout_, &interval_, &blanking_, &exposures_);
            int eventBase = 0;
            int errorBase = 0;
            hasExtension_ = XScreenSaverQueryExtension(display_, &eventBase, &errorBase);
        }
    }
    ~XScreenSaver() {
        if (display_ == nullptr)
            return;
        // Later tests on the same display take screenshots: the screensaver
        // as it was.
        XSetScreenSaver(display_, timeout_, interval_, blanking_, exposures_);
        XForceScreenSaver(display_, ScreenSaverReset);
        XCloseDisplay(display_);
    }
    bool usable() const { return display_ != nullptr && hasExtension_; }
    // The screensaver comes on after `seconds` without input.
    void setTimeout(int seconds) {
        XSetScreenSaver(display_, seconds, 0, DontPreferBlanking, AllowExposures);
        XForceScreenSaver(display_, ScreenSaverReset);
        XSync(display_, False);
    }
    ScreenSaverInfo info() {
        ScreenSaverInfo result;
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info)) {
            result.state = info->state;
            result.tilOrSince = info->til_or_since;
        }
        XFree(info);
        return result;
    }
    bool on() { return info().state == ScreenSaverOn; }

private:
    Display* display_;
    bool hasExtension_ = false;
    int timeout_ = 0;
    int interval_ = 0;
    int blanking_ = 0;
    int exposures_ = 0;
};

bool onX11() {
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

public slots:
    // Seeked, as a client hears it.
    void takeSeeked(qlonglong position) {
        if (seeked_ != nullptr)
            seeked_->append(position);
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listedFromStartUntilClosed();
    void controlsActAsTheViewer_data();
    void controlsActAsTheViewer();
    void rateFromAClient();
    void metadataOfTheLoad();
    void changesAreAnnounced();
    void seekIsAnnounced();
    void rootInterface();
    void quitClosesAsTheCloseButton();
    void inhibitedExactlyWhilePlaying_data();
    void inhibitedExactlyWhilePlaying();
    void releasedAtTheEndAndOnError();
    void x11ScreenSaverHeldOffWhilePlaying();
    void mediaKeysOnTheWindow();
    void windowKnownToTheDesktop();
    void withoutASessionBus();
    void turnedOffForAParentThatOwnsIt();

private:
    PlayerProcess& startPlayer(const QStringList& environment = {});
    QString url(const QString& path) const { return server_->url(path).toString(); }
    QString playerName() const;
    QString playerctl(const QStringList& arguments, int* exitCode = nullptr) const;
    // The player's MPRIS name as playerctl knows it: velmo.instance<pid>.
    bool listed() const;
    qsizetype waitForPlayback(double seconds = 0.5);
    void closeAndExpectExit();

    QTemporaryDir media_;
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<SessionBus> bus_;
    std::unique_ptr<QObject> standIns_;
    InhibitionLog log_;
    std::unique_ptr<PlayerProcess> player_;
    QList<qlonglong>* seeked_ = nullptr;
};

void DesktopTest::initTestCase() {
    QVERIFY(media_.isValid());
    for (const auto& [name, seconds] :
         {std::pair{"long.mp4", kLongClipSeconds}, std::pair{"short.mp4", kShortClipSeconds}}) {
        const QString problem = velmo::e2e::generateClip(media_.filePath(name), seconds);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    server_ = std::make_unique<HttpServer>(media_.path());
    QVERIFY(server_->listen());
}

void DesktopTest::init() {
    bus_ = std::make_unique<SessionBus>();
    const QString problem = bus_->start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    log_ = {};
    standIns_ = std::make_unique<QObject>();
}

void DesktopTest::cleanup() {
    if (player_) {
        if (QTest::currentTestFailed())
            qWarning().noquote() << player_->describe();
        const QStringList faults = player_->protocolFaults();
        player_.reset();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
    standIns_.reset();
    bus_.reset();
}

PlayerProcess& DesktopTest::startPlayer(const QStringList& environment) {
    player_ = std::make_unique<PlayerProcess>();
    player_->setEnvironmentValue(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
    for (const QString& pair : environment) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        player_->setEnvironmentValue(pair.left(eq), pair.mid(eq + 1));
    }
    if (!player_->start())
        qWarning("the player did not start");
    return *player_;
}

QString DesktopTest::playerName() const {
    return QStringLiteral("velmo.instance%1").arg(player_->processId());
}

QString DesktopTest::playerctl(const QStringList& arguments, int* exitCode) const {
    return runClient(*bus_, QStringLiteral("playerctl"),
                     QStringList{QStringLiteral("--player=") + playerName()} + arguments, exitCode);
}

bool DesktopTest::listed() const {
    return runClient(*bus_, QStringLiteral("playerctl"), {QStringLiteral("--list-all")})
        .split(QLatin1Char('\n'))
        .contains(playerName());
}

qsizetype DesktopTest::waitForPlayback(double seconds) {
    return player_->waitFor(QStringLiteral("progress"), kStartMs, [seconds](const Event& e) {
        return e.number("position") >= seconds && e.object.value("paused") == QJsonValue(false);
    });
}

void DesktopTest::closeAndExpectExit() {
    const qsizetype from = player_->events().size();
    player_->send(command("close"));
    QVERIFY2(player_->waitFor(QStringLiteral("closed"), kSoonMs, {}, from) >= 0,
             qPrintable(player_->describe()));
    QVERIFY2(player_->waitForExit(kExitMs), "the player is still running after \"closed\"");
    QCOMPARE(player_->exitCode(), 0);
}

// On the bus from start-up, before any load; gone by the time "closed" is read.
void DesktopTest::listedFromStartUntilClosed() {
    PlayerProcess& player = startPlayer();
    QVERIFY2(waitUntil([this] { return listed(); }, kStartMs), qPrintable(player.describe()));
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
    player.send(loadCommand(url(QStringLiteral("/long.mp4"))));
    QVERIFY2(waitForPlayback() >= 0, qPrintable(player.describe()));
    QVERIFY(listed());

    player.send(command("close"));
    QVERIFY2(player.waitFor(QStringLiteral("closed"), kSoonMs) >= 0, qPrintable(player.describe()));
    QVERIFY2(!listed(), "still on the bus once \"closed\" was written");
    QVERIFY(player.waitForExit(kExitMs));
    QVERIFY(!listed());
}

// Each client action and what the parent hears of it: the event that the same
// action by key, slider or menu sends.
void DesktopTest::controlsActAsTheViewer_data() {
    QTest::addColumn<QStringList>("action");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("status");
    // Space: "progress" at once, paused.
    QTest::newRow("play-pause") << QStringList{"play-pause"} << "progress"
                                << "paused" << 1.0 << 1.0 << "Paused";
    QTest::newRow("pause") << QStringList{"pause"} << "progress"
                           << "paused" << 1.0 << 1.0 << "Paused";
    // Stop in a window of one media holds the picture, as a pause.
    QTest::newRow("stop") << QStringList{"stop"} << "progress"
                          << "paused" << 1.0 << 1.0 << "Paused";
    // The volume slider: "settings".
    QTest::newRow("volume 0.3") << QStringList{"volume", "0.3"} << "settings"
                                << "volume" << 0.29 << 0.31 << "Playing";
    QTest::newRow("volume 2 is full") << QStringList{"volume", "2"} << "settings"
                                      << "volume" << 1.0 << 1.0 << "Playing";
    // The position slider: the next "progress" is there.
    QTest::newRow("position 60") << QStringList{"position", "60"} << "progress"
                                 << "position" << 59.5 << 63.0 << "Playing";
    // Seek by an offset, as the skip keys do.
    QTest::newRow("position 20+") << QStringList{"position", "20+"} << "progress"
                                  << "position" << 20.0 << 26.0 << "Playing";
}

void DesktopTest::controlsActAsTheViewer() {
    QFETCH(QStringList, action);
    QFETCH(QString, event);
    QFETCH(QString, field);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, status);
    PlayerProcess& player = startPlayer();
    player.send(loadCommand(url(QStringLiteral("/long.mp4"))));
    QVERIFY2(waitForPlayback(1.0) >= 0, qPrintable(player.describe()));
    QVERIFY(waitUntil([this] { return listed(); }, kSoonMs));
    const qsizetype settingsBefore = player.count(QStringLiteral("settings"));

    const qsizetype from = player.events().size();
    int exitCode = -1;
    playerctl(action, &exitCode);
    QCOMPARE(exitCode, 0);
    const auto within = [&](const Event& e) {
        const QJsonValue value = e.object.value(field);
        const double x = value.isBool() ? double(value.toBool()) : value.toDouble();
        return x >= low && x <= high;
    };
    QVERIFY2(player.waitFor(event, kSoonMs, within, from) >= 0, qPrintable(player.describe()));
    QCOMPARE(playerctl({QStringLiteral("status")}), status);
    // A transport action changes no setting; a volume is one "settings".
    QTest::qWait(300);
    QCOMPARE(player.count(QStringLiteral("settings")),
             settingsBefore + (event == QLatin1String("settings") ? 1 : 0));
    closeAndExpectExit();
}

// Rate written by a client: limited to the speeds the menu can reach, echoed
// in "settings" as a choice from the menu is.
void DesktopTest::rateFromAClient() {
    PlayerProcess& player = startPlayer();
    player.send(loadCommand(url(QStringLiteral("/long.mp4"))));
    QVERIFY2(waitForPlayback() >= 0, qPrintable(player.describe()));
    QVERIFY(waitUntil([this] { return listed(); }, kSoonMs));
    const QString destination = QStringLiteral("--dest=org.mpris.MediaPlayer2.") + playerName();
    const auto setRate = [&](const QString& value) {
        int exitCode = -1;
        runClient(*bus_, QStringLiteral("dbus-send"),
                  {QStringLiteral("--print-reply"), destination,
                   QStringLiteral("/org/mpris/MediaPlayer2"),
                   QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                   QStringLiteral("string:org.mpris.MediaPlayer2.Player"),
                   QStringLiteral("string:Rate"), QStringLiteral("variant:double:") + value},
                  &exitCode);
        return exitCode == 0;
    };
    for (const auto& [asked, rate] :
         {std::pair{"1.5", 1.5}, std::pair{"8", 3.0}, std::pair{"0.1", 0.25}}) {
        const qsizetype from = player.events().size();
        QVERIFY(setRate(QLatin1String(asked)));
        QVERIFY2(player.waitFor(
                     QStringLiteral("settings"), kSoonMs,
                     [rate](const Event& e) { return e.number("rate") == rate; }, from) >= 0,
                 qPrintable(player.describe()));
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("--format"),
                            QStringLiteral("{{status}}")}),
                 QStringLiteral("Playing"));
    }
    // Rate 0 is a pause.
    const qsizetype from = player.events().size();
    QVERIFY(setRate(QStringLiteral("0")));
    QVERIFY2(player.waitFor(QStringLiteral("progress"), kSoonMs, pausedIs(true), from) >= 0,
             qPrintable(player.describe()));
    closeAndExpectExit();
}

void DesktopTest::metadataOfTheLoad() {
    PlayerProcess& player = startPlayer();
    player.send(loadCommand(url(QStringLiteral("/long.mp4"))));
    QVERIFY2(waitForPlayback() >= 0, qPrintable(player.describe()));
    QVERIFY(waitUntil([this] { return listed(); }, kSoonMs));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}),
             QStringLiteral("Desktop film"));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:artist")}),
             QStringLiteral("Episode 2"));
    const double length =
        playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}).toDouble();
    QVERIFY2(std::abs(length - kLongClipSeconds * 1e6) < 0.5e6,
             qPrintable(QString::number(length)));
    const QString track = playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")});
    QVERIFY2(track.contains(QLatin1String("/org/velmo/player/media/")), qPrintable(track));

    // A new load is a new media for the controls.
    player.send(command("load", {{"title", "Second"},
                                 {"subtitle", ""},
                                 {"isLive", false},
                                 {"sources", QJsonArray{}},
                                 {"subtitles", QJsonArray{}},
                                 {"url", url(QStringLiteral("/short.mp4"))},
                                 {"startTime", 0}}));
    QVERIFY(waitUntil(
        [this] {
            return playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}) ==
                   QLatin1String("Second");
        },
        kSoonMs));
    QVERIFY(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")}) != track);
    closeAndExpectExit();
}

// A client that follows the player hears of every change, whoever made it.
void DesktopTest::changesAreAnnounced() {
    PlayerProcess& player = startPlayer();
    QVERIFY(waitUntil([this] { return listed(); }, kStartMs));
    QProcess follower;
    follower.setProcessEnvironment(bus_->environment());
    follower.start(QStringLiteral("playerctl"),
                   {QStringLiteral("--player=") + playerName(), QStringLiteral("--follow"),
                    QStringLiteral("metadata"), QStringLiteral("--format"),
                    QStringLiteral("{{status}} {{volume}} {{xesam:title}}")});
    QVERIFY(follower.waitForStarted());
    QByteArray seen;
    const auto sees = [&](const QByteArray& line) {
        return waitUntil(
            [&] {
                seen += follower.readAllStandardOutput();
                return seen.contains(line);
            },
            kSoonMs);
    };
    player.send(loadCommand(url(QStringLiteral("/long.mp4"))));
    QVERIFY2(sees("Playing 1.0 Desktop film\n"), seen.constData());
    player.send(command("pause"));
    QVERIFY2(sees("Paused 1.0 Desktop film\n"), seen.constData());
    player.send(command("setVolume", {{"volume", 0.5}}));
    QVERIFY2(sees("Paused 0.5 Desktop film\n"), seen.constData());
    player.send(command("resume"));
    QVERIFY2(sees("Playing 0.5 Desktop film\n"), seen.constData());
    follower.kill();
    follower.waitForFinished();
    closeAndExpectExit();
}

// A seek, by the parent or by a client, is announced with Seeked.
void DesktopTest::seekIsAnnounced() {
    PlayerProcess& player = startPlayer();
    player.send(loadCommand(url(QStringLiteral("/long.mp4"))));
    QVERIFY2(waitForPlayback(1.0) >= 0, qPrintable(player.describe()));
    QVERIFY(waitUntil([this] { return listed(); }, kSoonMs));
    QDBusConnection observer = bus_->connect(QStringLiteral("observer"));
    QVERIFY(observer.isConnected());
    QList<qlonglong> seeked;
    QVERIFY(observer.connect(QStringLiteral("org.mpris.MediaPlayer2.") + playerName(),
                             QStringLiteral("/org/mpris/MediaPlayer2"),
                             QStringLiteral("org.mpris.MediaPlayer2.Player"),
                             QStringLiteral("Seeked"), this, SLOT(takeSeeked(qlonglong))));
    seeked_ = &seeked;
    player.send(command("seek", {{"position", 40}}));
    QVERIFY2(waitUntil([&] { return !seeked.isEmpty(); }, kSoonMs), "no Seeked after a seek");
    QVERIFY2(std::abs(seeked.first() - 40e6) < 1e6, qPrintable(QString::number(seeked.first())));
    // Playing on is not a seek.
    seeked.clear();
    QTest::qWait(2000);
    QVERIFY2(seeked.isEmpty(), qPrintable(QString::number(seeked.value(0))));
    seeked_ = nullptr;
    closeAndExpectExit();
}

void DesktopTest::rootInterface() {
    PlayerProcess& player = startPlayer();
    player.send(loadCommand(url(QStringLiteral("/long.mp4"))));
    QVERIFY2(waitForPlayback() >= 0, qPrintable(player.describe()));
    QVERIFY(waitUntil([this] { return listed(); }, kSoonMs));
    QDBusConnection observer = bus_->connect(QStringLiteral("observer"));
    QDBusInterface root(QStringLiteral("org.mpris.MediaPlayer2.") + playerName(),
                        QStringLiteral("/org/mpris/MediaPlayer2"),
                        QStringLiteral("org.mpris.MediaPlayer2"), observer);
    QDBusInterface transport(QStringLiteral("org.mpris.MediaPlayer2.") + playerName(),
                             QStringLiteral("/org/mpris/MediaPlayer2"),
                             QStringLiteral("org.mpris.MediaPlayer2.Player"), observer);
    QVERIFY(root.isValid());
    QCOMPARE(root.property("Identity").toString(), QStringLiteral("Velmo Player"));
    QCOMPARE(root.property("DesktopEntry").toString(), QStringLiteral("velmo-player"));
    QCOMPARE(root.property("CanQuit").toBool(), true);
    QCOMPARE(root.property("CanRaise").toBool(), true);
    QCOMPARE(root.property("CanSetFullscreen").toBool(), true);
    QCOMPARE(root.property("HasTrackList").toBool(), false);
    QCOMPARE(transport.property("MinimumRate").toDouble(), 0.25);
    QCOMPARE(transport.property("MaximumRate").toDouble(), 3.0);
    QCOMPARE(transport.property("CanGoNext").toBool(), false);
    QCOMPARE(transport.property("CanGoPrevious").toBool(), false);
    QCOMPARE(transport.property("CanSeek").toBool(), true);
    QCOMPARE(transport.property("CanControl").toBool(), true);
    const qlonglong position = transport.property("Position").toLongLong();
    QVERIFY2(position > 0 && position < kLongClipSeconds * 1000000LL,
             qPrintable(QString::number(position)));

    if (onX11()) {
        // The first load goes fullscreen by itself; a client can take it out
        // and back.
        QVERIFY(waitUntil([&] { return root.property("Fullscreen").toBool(); }, kSoonMs));
        root.setProperty("Fullscreen", false);
        QVERIFY(waitUntil([&] { return !root.property("Fullscreen").toBool(); }, kSoonMs));
        root.setProperty("Fullscreen", true);
        QVERIFY(waitUntil([&] { return root.property("Fullscreen").toBool(); }, kSoonMs));
    }
    // Raise and the methods that have nothing to do answer without an error.
    for (const char* method : {"Raise"}) {
        const QDBusMessage reply = root.call(QLatin1String(method));
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }
    for (const char* method : {"Next", "Previous"}) {
        const QDBusMessage reply = transport.call(QLatin1String(method));
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    closeAndExpectExit();
}

// Quit closes the window as its close button does: the parent reads "closed".
void DesktopTest::quitClosesAsTheCloseButton() {
    PlayerProcess& player = startPlayer();
    player.send(loadCommand(url(QStringLiteral("/long.mp4"))));
    QVERIFY2(waitForPlayback() >= 0, qPrintable(player.describe()));
    QVERIFY(waitUntil([this] { return listed(); }, kSoonMs));
    int exitCode = -1;
    runClient(*bus_, QStringLiteral("dbus-send"),
              {QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.mpris.MediaPlayer2.") + playerName(),
               QStringLiteral("/org/mpris/MediaPlayer2"),
               QStringLiteral("org.mpris.MediaPlayer2.Quit")},
              &exitCode);
    QCOMPARE(exitCode, 0);
    const qsizetype closed = player.waitFor(QStringLiteral("closed"), kSoonMs);
    QVERIFY2(closed >= 0, qPrintable(player.describe()));
    QVERIFY(player.events()[closed].number("position") > 0);
    QVERIFY(player.waitForExit(kExitMs));
    QCOMPARE(player.exitCode(), 0);
    QCOMPARE(player.count(QStringLiteral("closed")), 1);
}

void DesktopTest::inhibitedExactlyWhilePlaying_data() {
    QTest::addColumn<bool>("portal");
    QTest::addColumn<bool>("portalRefuses");
    QTest::addColumn<bool>("screenSaver");
    QTest::addColumn<QString>("inhibit");
    QTest::addColumn<QString>("release");
    QTest::newRow("portal") << true << false << true << "portal Inhibit flags=8"
                            << "portal Close";
    QTest::newRow("screensaver service")
        << false << false << true << "screensaver Inhibit velmo-player"
        << "screensaver UnInhibit";
    // A portal without a back-end for Inhibit: the screensaver service.
    QTest::newRow("portal refuses") << true << true << true << "screensaver Inhibit velmo-player"
                                    << "screensaver UnInhibit";
}

void DesktopTest::inhibitedExactlyWhilePlaying() {
    QFETCH(bool, portal);
    QFETCH(bool, portalRefuses);
    QFETCH(bool, screenSaver);
    QFETCH(QString, inhibit);
    QFETCH(QString, release);
    QDBusConnection services = bus_->connect(QStringLiteral("standin"));
    QVERIFY(services.isConnected());
    QVERIFY(velmo::e2e::serveStandIns(services, log_, portal, portalRefuses, screenSaver,
                                      standIns_.get()));
    PlayerProcess& player = startPlayer();
    QVERIFY(waitUntil([this] { return listed(); }, kStartMs));
    // Nothing is held before anything plays.
    QCOMPARE(log_.inhibits, 0);

    player.send(loadCommand(url(QStringLiteral("/long.mp4"))));
    QVERIFY2(waitForPlayback() >= 0, qPrintable(player.describe()));
    QVERIFY2(waitUntil([this] { return log_.held.size() == 1; }, kSoonMs),
             qPrintable(log_.calls.join(", ")));
    QCOMPARE(log_.calls.last(), inhibit);
    if (portalRefuses)
        QCOMPARE(log_.calls.first(), QStringLiteral("portal Inhibit flags=8"));

    for (int round = 0; round < 2; ++round) {
        const qsizetype before = player.events().size();
        player.send(command("pause"));
        QVERIFY(player.waitFor(QStringLiteral("progress"), kSoonMs, pausedIs(true), before) >= 0);
        QVERIFY2(waitUntil([this] { return log_.held.isEmpty(); }, kSoonMs),
                 qPrintable(log_.calls.join(", ")));
        QCOMPARE(log_.calls.last(), release);
        player.send(command("resume"));
        QVERIFY2(waitUntil([this] { return log_.held.size() == 1; }, kSoonMs),
                 qPrintable(log_.calls.join(", ")));
        QCOMPARE(log_.calls.last(), inhibit);
    }
    // A seek or a volume change while playing takes nothing more.
    player.send(command("seek", {{"position", 30}}));
    player.send(command("setVolume", {{"volume", 0.4}}));
    QVERIFY(player.waitFor(QStringLiteral("settings"), kSoonMs) >= 0);
    QTest::qWait(500);
    QCOMPARE(log_.held.size(), 1);
    QCOMPARE(log_.inhibits, 3);

    closeAndExpectExit();
    QVERIFY2(log_.held.isEmpty(), qPrintable(log_.calls.join(", ")));
    QCOMPARE(log_.releases, 3);
}

// The end of the media and a failure let the screen go at once.
void DesktopTest::releasedAtTheEndAndOnError() {
    QDBusConnection services = bus_->connect(QStringLiteral("standin"));
    QVERIFY(velmo::e2e::serveStandIns(services, log_, false, false, true, standIns_.get()));
    PlayerProcess& player = startPlayer();
    player.send(loadCommand(url(QStringLiteral("/short.mp4"))));
    QVERIFY2(waitForPlayback() >= 0, qPrintable(player.describe()));
    QVERIFY(waitUntil([this] { return log_.held.size() == 1; }, kSoonMs));
    const qsizetype ended = player.waitFor(QStringLiteral("ended"), kStartMs);
    QVERIFY2(ended >= 0, qPrintable(player.describe()));
    // Released by the time the window closes itself after the end.
    QVERIFY2(waitUntil([this] { return log_.held.isEmpty(); }, 600),
             qPrintable(log_.calls.join(", ")));
    QVERIFY(player.waitForExit(kExitMs));
    player_.reset();

    log_ = {};
    PlayerProcess& second = startPlayer();
    second.send(loadCommand(url(QStringLiteral("/missing.mp4"))));
    QVERIFY2(second.waitFor(QStringLiteral("error"), kStartMs) >= 0, qPrintable(second.describe()));
    QVERIFY2(waitUntil([this] { return log_.held.isEmpty(); }, kSoonMs),
             qPrintable(log_.calls.join(", ")));
    QTest::qWait(500);
    QVERIFY2(log_.held.isEmpty(), qPrintable(log_.calls.join(", ")));
    QCOMPARE(log_.inhibits, log_.releases);
    closeAndExpectExit();
}

// With neither service on the bus, the X server's screensaver is suspended
// while playing: it stays off past its time-out, and comes on once paused.
void DesktopTest::x11ScreenSaverHeldOffWhilePlaying() {
    if (!onX11())
        QSKIP("needs an X server: run under scripts/with-x");
    XScreenSaver saver;
    if (!saver.usable())
        QSKIP("the X server has no MIT-SCREEN-SAVER extension");
    PlayerProcess& player = startPlayer();
    player.send(loadCommand(url(QStringLiteral("/long.mp4"))));
    QVERIFY2(waitForPlayback(0.5) >= 0, qPrintable(player.describe()));
    saver.setTimeout(1);
    // Three time-outs' worth of playing without input: never on.
    QDeadlineTimer watch(3000);
    while (!watch.hasExpired()) {
        QVERIFY2(!saver.on(), "the screensaver came on while playing");
        QTest::qWait(100);
    }
    player.send(command("pause"));
    QVERIFY2(waitUntil([&] { return saver.on(); }, kSoonMs),
             "the screensaver stays off while paused");
    // Playing again wakes the screen and holds it awake.
    player.send(command("resume"));
    QVERIFY2(waitUntil([&] { return !saver.on(); }, kSoonMs), "playing again left it on");
    QTest::qWait(2000);
    QVERIFY(!saver.on());
    closeAndExpectExit();
    QVERIFY2(waitUntil([&] { return saver.on(); }, kSoonMs), "still held off after the close");
}

// The keyboard's media keys, with the window focused, act as Space does.
void DesktopTest::mediaKeysOnTheWindow() {
    if (!onX11())
        QSKIP("needs an X server: run under scripts/with-x");
    PlayerProcess& player = startPlayer({QStringLiteral("VELMO_NO_DESKTOP_INTEGRATION=1")});
    player.send(loadCommand(url(QStringLiteral("/long.mp4"))));
    QVERIFY2(waitForPlayback(1.0) >= 0, qPrintable(player.describe()));
    const auto press = [](const char* key) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(key)});
        return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
    };
    struct Step {
        const char* key;
        bool paused;
    };
    for (const Step& step : {Step{"XF86AudioPlay", true}, Step{"XF86AudioPlay", false},
                             Step{"XF86AudioStop", true}, Step{"XF86AudioPause", true},
                             Step{"XF86AudioPlay", false}, Step{"XF86AudioPause", true}}) {
        const qsizetype before = player.events().size();
        QVERIFY(press(step.key));
        // The key's own report comes at once; later ones repeat the state.
        QVERIFY2(player.waitFor(QStringLiteral("progress"), kSoonMs, {}, before) >= 0,
                 qPrintable(player.describe()));
        QTest::qWait(700);
        const QList<Event> after = player.events(QStringLiteral("progress"), before);
        QVERIFY2(after.last().object.value("paused") == QJsonValue(step.paused),
                 qPrintable(QStringLiteral("%1: %2").arg(step.key, player.describe())));
    }
    closeAndExpectExit();
}

// Task switchers and docks group and label the window by its class and draw
// its icon.
void DesktopTest::windowKnownToTheDesktop() {
    if (!onX11())
        QSKIP("needs an X server: run under scripts/with-x");
    PlayerProcess& player = startPlayer();
    QString properties;
    QVERIFY2(waitUntil(
                 [&] {
                     QProcess search;
                     search.start(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--pid"), QString::number(player.processId())});
                     search.waitForFinished(10000);
                     const QByteArray id = search.readAllStandardOutput().split('\n').value(0);
                     if (id.trimmed().isEmpty())
                         return false;
                     QProcess xprop;
                     xprop.start(QStringLiteral("xprop"),
                                 {QStringLiteral("-id"), QString::fromLatin1(id.trimmed()),
                                  QStringLiteral("WM_CLASS"), QStringLiteral("_NET_WM_ICON")});
                     xprop.waitForFinished(10000);
                     properties = QString::fromUtf8(xprop.readAllStandardOutput());
                     return properties.contains(QLatin1String("Icon ("));
                 },
                 kStartMs),
             qPrintable(properties.left(300)));
    QVERIFY2(properties.contains(QLatin1String("WM_CLASS(STRING) = \"velmo-player\"")),
             qPrintable(properties.left(300)));
    closeAndExpectExit();
}

// No session bus: the player plays as ever and says nothing about it.
void DesktopTest::withoutASessionBus() {
    QTemporaryDir nowhere;
    player_ = std::make_unique<PlayerProcess>();
    player_->setEnvironmentValue(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                 QStringLiteral("unix:path=") + nowhere.filePath("none"));
    player_->setEnvironmentValue(QStringLiteral("XDG_RUNTIME_DIR"), nowhere.path());
    QVERIFY(player_->start());
    player_->send(loadCommand(url(QStringLiteral("/long.mp4"))));
    QVERIFY2(waitForPlayback(1.0) >= 0, qPrintable(player_->describe()));
    player_->send(command("pause"));
    QVERIFY(player_->waitFor(QStringLiteral("progress"), kSoonMs, pausedIs(true)) >= 0);
    closeAndExpectExit();
    QVERIFY2(!player_->describe().contains(QLatin1String("DBus"), Qt::CaseInsensitive),
             qPrintable(player_->describe()));
}

// A parent that owns the desktop side turns it off: no player on the bus,
// nothing held.
void DesktopTest::turnedOffForAParentThatOwnsIt() {
    QDBusConnection services = bus_->connect(QStringLiteral("standin"));
    QVERIFY(velmo::e2e::serveStandIns(services, log_, true, false, true, standIns_.get()));
    PlayerProcess& player = startPlayer({QStringLiteral("VELMO_NO_DESKTOP_INTEGRATION=1")});
    player.send(loadCommand(url(QStringLiteral("/long.mp4"))));
    QVERIFY2(waitForPlayback(1.0) >= 0, qPrintable(player.describe()));
    QTest::qWait(500);
    QVERIFY(!listed());
    QVERIFY2(log_.calls.isEmpty(), qPrintable(log_.calls.join(", ")));
    closeAndExpectExit();
}

int main(int argc, char** argv) {
    // The test's own X connection is Xlib's; Qt needs none.
    QCoreApplication app(argc, argv);
    DesktopTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_e2e_desktop.moc"
