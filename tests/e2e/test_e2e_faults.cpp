// What a misbehaving network or server does to the real player: media that the
// server refuses, hosts and ports that are not there, a server that never
// answers or stalls or drops the connection, a certificate no one vouches for;
// subtitle servers that redirect in a circle, send too much or almost nothing.
// Whatever happens, the player says the truth on its channel ("error" for a
// media that cannot play, nothing but a failed download for a subtitle), keeps
// its window, and keeps answering. The slow cases (a 30 s deadline, a 15 s
// stall, a one-minute download deadline) run side by side, one player each.
//
// Under X (scripts/with-x) the stalled player is the only one on screen (the
// others draw offscreen) and screenshots show its busy indicator.

#include "common/texts.h"
#include "http_server.h"
#include "player_process.h"
#include "sample_media.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QScreen>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using velmo::e2e::HttpServer;
using velmo::e2e::PlayerProcess;
using Event = PlayerProcess::Event;
using velmo::e2e::command;

namespace {

constexpr int kStartMs = 20000; // from "load" to a moving position, several players at once
constexpr int kSoonMs = 8000;   // for what follows a command
constexpr int kExitMs = 10000;
// The player's own deadline for a start that plays nothing, and the margin
// this machine gets on top of it.
constexpr int kNothingPlayedMs = 30000;
constexpr int kMarginMs = 15000;
// The player's deadline for a subtitle download.
constexpr int kFetchDeadlineMs = 60000;
constexpr int kStallMs = 15000;
constexpr int kGrainSeconds = 20;
// The player's size cap for a subtitle file.
constexpr qint64 kSubtitleCap = 32 * 1024 * 1024;

QJsonObject load(const QString& url, const QJsonObject& extra = {}) {
    QJsonObject object = command("load", {{"title", "faults"}, {"url", url}});
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

PlayerProcess::Accept movingPast(double seconds) {
    return [seconds](const Event& e) {
        return e.number("position") > seconds && e.object.value("paused") == QJsonValue(false);
    };
}

// A port on the loopback interface that nothing listens on.
quint16 closedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A key and a certificate made for this run alone, signed by nobody but itself.
QString makeSelfSignedCertificate(const QString& folder, QSslConfiguration* tls) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return QStringLiteral("openssl is not installed (scripts/deps installs it)");
    const QString key = QDir(folder).filePath(QStringLiteral("key.pem"));
    const QString certificate = QDir(folder).filePath(QStringLiteral("cert.pem"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                            "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                            key, "-out", certificate});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("openssl failed: %1").arg(QString::fromLocal8Bit(process.readAll()));
    QFile keyFile(key);
    QFile certificateFile(certificate);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
        return QStringLiteral("openssl wrote no key or certificate");
    *tls = QSslConfiguration::defaultConfiguration();
    tls->setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    tls->setLocalCertificate(QSslCertificate(certificateFile.readAll()));
    tls->setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls->privateKey().isNull() || tls->localCertificate().isNull()
               ? QStringLiteral("the key or certificate could not be read")
               : QString();
}

// Bright pixels in the middle of a screenshot, where the busy indicator turns:
// over the dark clip only the indicator's white spokes are bright.
int brightInTheMiddle(const QImage& shot) {
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    const int cx = image.width() / 2;
    const int cy = image.height() / 2;
    int bright = 0;
    for (int y = std::max(0, cy - 40); y < std::min(image.height(), cy + 40); ++y) {
        for (int x = std::max(0, cx - 40); x < std::min(image.width(), cx + 40); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 170 && qGreen(p) > 170 && qBlue(p) > 170)
                ++bright;
        }
    }
    return bright;
}

bool haveScreen() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

QImage screenshot() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

} // namespace

class FaultsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void mediaFaults();
    void subtitleFaults();

private:
    // A player with a private folder of its own; `onScreen` false draws offscreen.
    PlayerProcess& startPlayer(bool onScreen = false);
    QString url(const QString& path) const { return server_->url(path).toString(); }
    void closeAndExpectExit(PlayerProcess& player);
    // The player answers a command at once.
    void expectAnswers(PlayerProcess& player, double volume);

    QTemporaryDir media_;
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<HttpServer> tlsServer_;
    std::vector<std::unique_ptr<QTemporaryDir>> runtimes_;
    std::vector<std::unique_ptr<PlayerProcess>> players_;
    qint64 grainBytes_ = 0; // size of grain.mp4
};

void FaultsTest::initTestCase() {
    QVERIFY(media_.isValid());
    QString problem =
        velmo::e2e::generateGrainyDarkClip(media_.filePath("grain.mp4"), kGrainSeconds);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The same bytes under other names, each with its own misbehaviour.
    for (const char* name : {"stall.ts", "reset.ts"}) {
        QProcess remux;
        remux.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", media_.filePath("grain.mp4"),
                               "-c", "copy", "-f", "mpegts", media_.filePath(name)});
        QVERIFY(remux.waitForFinished(60000) && remux.exitCode() == 0);
    }
    grainBytes_ = QFileInfo(media_.filePath("stall.ts")).size();
    problem = velmo::e2e::generateDarkClip(media_.filePath("dark.mp4"), 150);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QFile srt(media_.filePath("fa.srt"));
    QVERIFY(srt.open(QIODevice::WriteOnly));
    srt.write(
        "1\n00:00:00,500 --> 00:00:30,000\nسلام\n\n2\n00:00:31,000 --> 00:02:00,000\nخداحافظ\n");
    srt.close();

    server_ = std::make_unique<HttpServer>(media_.path());
    QVERIFY(server_->listen());
    server_->serve("/404.mp4", 404, "<html>not found</html>", "text/html");
    server_->serve("/403.mp4", 403, "<html>forbidden</html>", "text/html");
    server_->serve("/500.mp4", 500, "<html>internal error</html>", "text/html");
    server_->silence("/never.mp4");
    // Over a network twice as fast as the clip's bit rate, the player reads
    // little ahead of what it shows. Half way in the server stops for 15 s,
    // then goes on.
    const qint64 twiceTheRate = grainBytes_ / kGrainSeconds * 2;
    server_->throttle("/stall.ts", twiceTheRate);
    server_->stallAfter("/stall.ts", grainBytes_ / 2, kStallMs);
    // At 40 % the connection is reset; the server stays and answers again.
    server_->throttle("/reset.ts", twiceTheRate);
    server_->resetAfter("/reset.ts", grainBytes_ * 4 / 10);

    server_->redirect("/loop-a.srt", server_->url("/loop-b.srt").toEncoded());
    server_->redirect("/loop-b.srt", server_->url("/loop-a.srt").toEncoded());
    // Over the size cap, and looking like a subtitle file all the way.
    QByteArray huge;
    const QByteArray block = "1\n00:00:01,000 --> 00:00:02,000\nزیاد\n\n";
    huge.reserve(33 * 1024 * 1024 + block.size());
    while (huge.size() <= 33 * 1024 * 1024)
        huge += block;
    server_->serve("/huge.srt", 200, huge, "application/x-subrip");
    server_->stream("/huge.srt");
    server_->drip("/drip.srt", 1000);
    QFile::copy(media_.filePath("fa.srt"), media_.filePath("drip.srt"));

    QSslConfiguration tls;
    problem = makeSelfSignedCertificate(media_.path(), &tls);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    tlsServer_ = std::make_unique<HttpServer>(media_.path());
    QVERIFY(tlsServer_->listenTls(tls));
}

void FaultsTest::cleanup() {
    QStringList faults;
    for (const auto& player : players_) {
        if (QTest::currentTestFailed())
            qWarning().noquote() << player->describe();
        faults += player->protocolFaults();
    }
    players_.clear();
    runtimes_.clear();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

PlayerProcess& FaultsTest::startPlayer(bool onScreen) {
    auto player = std::make_unique<PlayerProcess>();
    auto runtime = std::make_unique<QTemporaryDir>();
    player->setEnvironmentValue(QStringLiteral("XDG_RUNTIME_DIR"), runtime->path());
    if (!onScreen)
        player->setEnvironmentValue(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!player->start())
        qWarning("the player did not start: %s", VELMO_PLAYER_BINARY);
    runtimes_.push_back(std::move(runtime));
    players_.push_back(std::move(player));
    return *players_.back();
}

void FaultsTest::expectAnswers(PlayerProcess& player, double volume) {
    const qsizetype from = player.events().size();
    player.send(command("setVolume", {{"volume", volume}}));
    QVERIFY2(player.waitFor(
                 "settings", kSoonMs,
                 [volume](const Event& e) { return qFuzzyCompare(e.number("volume"), volume); },
                 from) >= 0,
             qPrintable(player.describe()));
}

void FaultsTest::closeAndExpectExit(PlayerProcess& player) {
    const qsizetype from = player.events().size();
    player.send(command("close"));
    QVERIFY2(player.waitFor("closed", kSoonMs, {}, from) >= 0, qPrintable(player.describe()));
    QVERIFY(player.waitForExit(kExitMs));
    QCOMPARE(player.exitCode(), 0);
}

// Every media fault at once, one player each. A media that cannot be had is
// an "error" with the engine-error text, the window staying as for every
// failure; a network that misbehaves and recovers costs no "error" and no
// early "ended".
void FaultsTest::mediaFaults() {
    struct Failing {
        const char* name;
        QString url;
        int withinMs;    // the "error" comes by then, counted from the load
        int notBeforeMs; // and not before
        PlayerProcess* player = nullptr;
        qint64 loadedAt = 0;
    };
    const quint16 refused = closedPort();
    QVERIFY(refused != 0);
    const int deadline = kNothingPlayedMs + kMarginMs;
    std::vector<Failing> failing = {
        {"404", url("/404.mp4"), deadline, 0},
        {"403", url("/403.mp4"), deadline, 0},
        {"500", url("/500.mp4"), deadline, 0},
        // .invalid never resolves, wherever the test runs.
        {"unresolvable host", QStringLiteral("http://no-such-host.invalid/clip.mp4"), deadline, 0},
        {"refused port", QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(refused), deadline, 0},
        {"server that never answers", url("/never.mp4"), deadline, kNothingPlayedMs - 1000},
        {"self-signed certificate", tlsServer_->url("/grain.mp4").toString(), deadline, 0},
    };
    for (Failing& f : failing) {
        f.player = &startPlayer();
        f.player->send(load(f.url));
        f.loadedAt = f.player->elapsed();
    }
    // The stalled one is on screen: its busy indicator is looked at.
    PlayerProcess& stalled = startPlayer(true);
    stalled.send(load(url("/stall.ts")));
    PlayerProcess& reset = startPlayer();
    reset.send(load(url("/reset.ts")));

    // The stall: playback moves, stops where the bytes stop, the indicator
    // turns while it waits, and it goes on when the bytes come again.
    const qsizetype moving = stalled.waitFor("progress", kStartMs, movingPast(0.5));
    QVERIFY2(moving >= 0, qPrintable(stalled.describe()));
    QVERIFY2(QTest::qWaitFor([&] { return server_->stallBegun("/stall.ts"); }, kStartMs),
             "the player never read up to the stall");
    QElapsedTimer stall;
    stall.start();
    // The position stops moving before the stall is over.
    double stoppedAt = -1;
    int spinnerShots = 0;
    int shots = 0;
    while (stall.elapsed() < kStallMs - 1000) {
        QTest::qWait(1000);
        const QList<Event> reports = stalled.events("progress");
        if (reports.size() >= 3) {
            const double now = reports.last().number("position");
            if (qFuzzyCompare(now + 1, reports[reports.size() - 3].number("position") + 1))
                stoppedAt = now;
        }
        if (stoppedAt >= 0 && haveScreen()) {
            const QImage shot = screenshot();
            ++shots;
            if (brightInTheMiddle(shot) > 20) {
                if (spinnerShots++ == 0)
                    shot.save(QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("stall-spinner.png")));
            }
        }
    }
    QVERIFY2(stoppedAt > 0, "the position never stood still during the stall");
    qInfo("stalled at %.1f s; the busy indicator in %d of %d screenshots", stoppedAt, spinnerShots,
          shots);
    if (haveScreen())
        QVERIFY2(spinnerShots > 0, "no busy indicator while the media waited for its bytes");
    QVERIFY2(stalled.waitFor("progress", kStallMs + kStartMs, movingPast(stoppedAt + 2.0)) >= 0,
             qPrintable(stalled.describe()));
    QCOMPARE(stalled.count("error"), 0);
    QCOMPARE(stalled.count("ended"), 0);
    if (haveScreen())
        QVERIFY2(QTest::qWaitFor([] { return brightInTheMiddle(screenshot()) <= 20; }, 3000),
                 "the busy indicator stayed after the stall");
    closeAndExpectExit(stalled);

    // The reset: resumed from where it broke, played to its end, no error.
    // (The engine reports no length for this stream, so "ended" carries 0.)
    const qsizetype ended = reset.waitFor("ended", kStartMs + 20000);
    QVERIFY2(ended >= 0, qPrintable(reset.describe()));
    QVERIFY2(server_->cutShort("/reset.ts") >= 1, "the connection was never reset");
    double furthest = 0;
    for (const Event& e : reset.events("progress"))
        furthest = std::max(furthest, e.number("position"));
    QVERIFY2(furthest > kGrainSeconds - 3, qPrintable(reset.describe()));
    QCOMPARE(reset.count("error"), 0);
    // Played to its end, the window closes by itself.
    QVERIFY2(reset.waitFor("closed", kSoonMs, {}, ended) >= 0, qPrintable(reset.describe()));
    QVERIFY(reset.waitForExit(kExitMs));
    QCOMPARE(reset.exitCode(), 0);

    for (Failing& f : failing) {
        PlayerProcess& player = *f.player;
        const qsizetype error = player.waitFor("error", f.withinMs);
        QVERIFY2(error >= 0, qPrintable(QStringLiteral("%1: no error within %2 s\n%3")
                                            .arg(QLatin1String(f.name))
                                            .arg(f.withinMs / 1000)
                                            .arg(player.describe())));
        const Event& e = player.events()[error];
        QCOMPARE(e.object.value("message").toString(), velmo::text::kErrPlayback());
        const qint64 after = e.at - f.loadedAt;
        qInfo("%s: \"error\" %.1f s after the load", f.name, after / 1000.0);
        QVERIFY2(after >= f.notBeforeMs, f.name);
    }
    QTest::qWait(1500);
    for (Failing& f : failing) {
        PlayerProcess& player = *f.player;
        QVERIFY2(player.count("error") == 1, f.name);
        QCOMPARE(player.count("ended"), 0);
        QCOMPARE(player.count("closed"), 0); // the window stays
        QVERIFY(player.running());
        expectAnswers(player, 0.3);
        closeAndExpectExit(player);
    }
    // The certificate was refused, not accepted: nothing was asked for in clear.
    QCOMPARE(tlsServer_->requestCount("/grain.mp4"), 0);
}

// Subtitle servers that misbehave, one player each: each download fails within
// the player's deadline, and nothing else happens: no track becomes active
// (no "settings"), nothing is handed to the engine (no file in the player's
// folder), no "error"; the media plays on and the player answers throughout.
void FaultsTest::subtitleFaults() {
    struct Case {
        const char* name;
        QString path;
        PlayerProcess* player = nullptr;
        QString runtime;
    };
    std::vector<Case> cases = {
        {"redirect loop", "/loop-a.srt", nullptr, {}},
        {"over the size cap", "/huge.srt", nullptr, {}},
        {"one byte a second", "/drip.srt", nullptr, {}},
    };
    for (Case& c : cases) {
        c.player = &startPlayer();
        c.runtime = runtimes_.back()->path();
        const QJsonArray tracks{QJsonObject{{"url", url(c.path)}, {"language", "فارسی"}}};
        c.player->send(load(url("/dark.mp4"), {{"subtitles", tracks}}));
    }
    for (Case& c : cases)
        QVERIFY2(c.player->waitFor("progress", kStartMs, movingPast(0.5)) >= 0,
                 qPrintable(c.player->describe()));

    QElapsedTimer clock;
    clock.start();
    // Every case is done once the player has let go of its connections.
    auto settled = [&](const Case& c) {
        if (c.path == QLatin1String("/loop-a.srt"))
            return server_->requestCount("/loop-a.srt") + server_->requestCount("/loop-b.srt") >= 2;
        if (c.path == QLatin1String("/huge.srt")) // all of it offered
            return server_->bytesSent(c.path) > kSubtitleCap;
        return server_->cutShort(c.path) >= 1;
    };
    double volume = 0.5;
    qsizetype volumeCommands = 0;
    while (clock.elapsed() < kFetchDeadlineMs + kMarginMs &&
           !std::all_of(cases.begin(), cases.end(), settled)) {
        volume = volume > 0.45 ? 0.4 : 0.5;
        for (Case& c : cases)
            expectAnswers(*c.player, volume);
        ++volumeCommands;
        QTest::qWait(3000);
    }
    for (const Case& c : cases)
        QVERIFY2(settled(c), c.name);
    const qint64 dripEnd = server_->lastEndAfter("/drip.srt");
    qInfo("the one-byte-a-second download was dropped %.1f s after it was asked for, after %lld "
          "bytes; the oversized one after %lld bytes; the redirect loop took %d requests",
          dripEnd / 1000.0, server_->bytesSent("/drip.srt"), server_->bytesSent("/huge.srt"),
          server_->requestCount("/loop-a.srt") + server_->requestCount("/loop-b.srt"));
    QVERIFY2(dripEnd >= 0 && dripEnd < kFetchDeadlineMs + 5000, "the drip outlived the deadline");
    // The loop is not followed for ever.
    const int loopRequests =
        server_->requestCount("/loop-a.srt") + server_->requestCount("/loop-b.srt");
    QTest::qWait(2000);
    QCOMPARE(server_->requestCount("/loop-a.srt") + server_->requestCount("/loop-b.srt"),
             loopRequests);

    for (Case& c : cases) {
        PlayerProcess& player = *c.player;
        const double before = player.events("progress").last().number("position");
        QVERIFY2(player.waitFor("progress", kSoonMs, movingPast(before + 0.5)) >= 0, c.name);
        QVERIFY2(player.count("error") == 0, c.name);
        QVERIFY2(player.count("ended") == 0, c.name);
        // The only "settings" were the answers to setVolume: no track became active.
        QVERIFY2(player.count("settings") == volumeCommands, c.name);
        const QStringList handed = QDir(QDir(c.runtime).filePath("velmo"))
                                       .entryList({QStringLiteral("velmo-sub-*")}, QDir::Files);
        QVERIFY2(handed.isEmpty(), qPrintable(QStringLiteral("%1: handed to the engine: %2")
                                                  .arg(QLatin1String(c.name), handed.join(' '))));
        closeAndExpectExit(player);
    }
}

int main(int argc, char** argv) {
    // Screenshots need the X display; without one nothing is looked at.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    FaultsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_e2e_faults.moc"
