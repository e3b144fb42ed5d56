// The channel's versions end to end. A parent that never says "hello" gets the
// stream it always got, byte for byte once the numbers that depend on timing
// are masked (a recorded session is the reference); a parent that says hello
// gets replies, reasons, track lists and the rest of protocol 2.

#include "http_server.h"
#include "player_process.h"
#include "sample_media.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using velmo::e2e::HttpServer;
using velmo::e2e::PlayerProcess;
using Event = PlayerProcess::Event;
using velmo::e2e::command;

namespace {

constexpr int kStartMs = 15000;
constexpr int kSoonMs = 6000;
constexpr int kExitMs = 10000;

QJsonObject loadCommand(const QString& url, const QJsonObject& extra = {}) {
    QJsonObject load = command(
        "load", {{"title", "e2e"},
                 {"settings", QJsonObject{{"volume", 0.8}, {"rate", 1}}},
                 {"sources", QJsonArray{QJsonObject{{"url", url}, {"quality", "240p"}},
                                        QJsonObject{{"url", url + "?copy"}, {"quality", "copy"}}}},
                 {"url", url}});
    for (auto it = extra.begin(); it != extra.end(); ++it)
        load.insert(it.key(), it.value());
    return load;
}

// A line with the numbers that depend on timing masked: the values of
// "position" and "duration" become "#". Everything else stays as written.
QByteArray masked(const QByteArray& line) {
    static const QRegularExpression timing(
        QStringLiteral(R"re("(position|duration)":-?[0-9][0-9.eE+-]*)re"));
    return QString::fromUtf8(line).replace(timing, QStringLiteral("\"\\1\":#")).toUtf8();
}

// The stream as compared: masked lines, where a "progress" equal to the last
// one kept (the timer reporting a state that did not change) is left out: how
// many ticks fall between two commands depends on timing, what they say does not.
QList<QByteArray> comparable(const QList<Event>& events) {
    QList<QByteArray> lines;
    QByteArray lastProgress;
    for (const Event& e : events) {
        const QByteArray line = masked(e.line);
        if (e.type() == QLatin1String("progress")) {
            if (line == lastProgress)
                continue;
            lastProgress = line;
        }
        lines.append(line);
    }
    return lines;
}

} // namespace

class ProtocolEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void protocol1StreamIsUnchanged();
    void protocol2Session();
    void stallIsReported();

private:
    PlayerProcess& startPlayer();
    QString url(const QString& path) const { return server_->url(path).toString(); }
    // Sends `sent` and waits for the first event of `type` after it that
    // `accept` takes; then for the timer's next report showing the same state,
    // so that the state change is followed by a tick in every run.
    qsizetype step(const QJsonObject& sent, const QString& type,
                   const PlayerProcess::Accept& accept = {});

    QTemporaryDir media_;
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<PlayerProcess> player_;
};

void ProtocolEndToEndTest::initTestCase() {
    QVERIFY(media_.isValid());
    const QString problem =
        velmo::e2e::generateClip(media_.filePath(QStringLiteral("clip.mp4")), 4);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    server_ = std::make_unique<HttpServer>(media_.path());
    QVERIFY(server_->listen());
}

void ProtocolEndToEndTest::cleanup() {
    if (!player_)
        return;
    if (QTest::currentTestFailed())
        qWarning().noquote() << player_->describe();
    const QStringList faults = player_->protocolFaults();
    player_.reset();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

PlayerProcess& ProtocolEndToEndTest::startPlayer() {
    player_ = std::make_unique<PlayerProcess>();
    if (!player_->start())
        qWarning("the player did not start: %s", VELMO_PLAYER_BINARY);
    return *player_;
}

qsizetype ProtocolEndToEndTest::step(const QJsonObject& sent, const QString& type,
                                     const PlayerProcess::Accept& accept) {
    PlayerProcess& player = *player_;
    const qsizetype from = player.events().size();
    player.send(sent);
    const qsizetype at = player.waitFor(type, kStartMs, accept, from);
    if (at < 0)
        return -1;
    const QByteArray state =
        masked(player.events(QStringLiteral("progress"), at).isEmpty()
                   ? QByteArray()
                   : player.events(QStringLiteral("progress"), at).first().line);
    // The tick that follows the change (the immediate report of a pause is
    // not a tick: the one after it is waited for too).
    const qsizetype tick = player.waitFor(
        QStringLiteral("progress"), kSoonMs,
        [&](const Event& e) { return state.isEmpty() || masked(e.line) == state; }, at + 1);
    return tick < 0 ? -1 : at;
}

// The reference was recorded from the player as it was before protocol 2
// existed, with the same commands (set VELMO_RECORD_PROTOCOL1 to a path to
// record it again from the player under test).
void ProtocolEndToEndTest::protocol1StreamIsUnchanged() {
    PlayerProcess& player = startPlayer();
    auto accept = [](const char* key, const QJsonValue& value) -> PlayerProcess::Accept {
        return [key, value](const Event& e) {
            return e.object.value(QLatin1String(key)) == value;
        };
    };
    QVERIFY2(step(command("load", {{"url", ""}, {"id", 1}}), QStringLiteral("error")) >= 0,
             qPrintable(player.describe()));
    // Protocol 2's words mean nothing to a protocol 1 channel: not one byte comes of them.
    for (const QJsonObject& unknown :
         {command("hello", {{"protocol", 1}}), command("hello", {{"protocol", "2"}}),
          command("hello"), command("getState", {{"id", 2}}),
          command("setAudioTrack", {{"track", 1}, {"id", "a"}}),
          command("setQuality", {{"index", 0}}), command("setFullscreen", {{"fullscreen", true}}),
          command("nothing", {{"id", 3}})})
        player.send(unknown);
    QVERIFY(step(command("setVolume", {{"volume", "loud"}, {"id", 4}}),
                 QStringLiteral("settings")) >= 0);
    QVERIFY2(step(loadCommand(url(QStringLiteral("/clip.mp4")), {{"id", "load"}}),
                  QStringLiteral("progress"),
                  [](const Event& e) {
                      return e.number("duration") > 0 && e.number("position") > 0.3;
                  }) >= 0,
             qPrintable(player.describe()));
    QVERIFY(step(command("pause", {{"id", 5}}), QStringLiteral("progress"),
                 accept("paused", true)) >= 0);
    QVERIFY(step(command("setVolume", {{"volume", 0.55}}), QStringLiteral("progress"),
                 accept("volume", 0.55)) >= 0);
    QVERIFY(step(command("setRate", {{"rate", 1.5}}), QStringLiteral("progress"),
                 accept("rate", 1.5)) >= 0);
    QVERIFY(step(command("setRate", {{"rate", true}}), QStringLiteral("progress"),
                 accept("rate", 1)) >= 0);
    QVERIFY(step(command("setSubtitleStyle", {{"subtitleSize", 30}}), QStringLiteral("progress")) >=
            0);
    QVERIFY(step(command("setSubtitle", {{"index", 3}}), QStringLiteral("progress")) >= 0);
    QVERIFY(step(command("setSubtitle"), QStringLiteral("settings")) >= 0);
    player.send(command("seek", {{"position", 3}}));
    QVERIFY2(step(command("play"), QStringLiteral("progress"), accept("paused", false)) >= 0,
             qPrintable(player.describe()));
    QVERIFY2(player.waitFor(QStringLiteral("closed"), kStartMs) >= 0,
             qPrintable(player.describe()));
    QVERIFY(player.waitForExit(kExitMs));
    QCOMPARE(player.exitCode(), 0);

    const QList<QByteArray> got = comparable(player.events());
    const QString record = qEnvironmentVariable("VELMO_RECORD_PROTOCOL1");
    if (!record.isEmpty()) {
        QFile out(record);
        QVERIFY(out.open(QIODevice::WriteOnly));
        for (const QByteArray& line : got)
            out.write(line + '\n');
    }
    QFile reference(QStringLiteral(VELMO_E2E_DATA "/protocol1-session.txt"));
    QVERIFY2(reference.open(QIODevice::ReadOnly), qPrintable(reference.fileName()));
    QList<QByteArray> want = reference.readAll().split('\n');
    if (!want.isEmpty() && want.last().isEmpty())
        want.removeLast();
    if (got != want) {
        qWarning().noquote() << "got:\n" + QString::fromUtf8(got.join('\n'));
        qWarning().noquote() << "reference:\n" + QString::fromUtf8(want.join('\n'));
    }
    QCOMPARE(got, want);
}

// A parent that says hello: every command with an id is answered once, after
// its effect; the clip's two audio tracks are listed, and one is chosen.
void ProtocolEndToEndTest::protocol2Session() {
    PlayerProcess& player = startPlayer();
    auto replyTo = [&](const QJsonValue& id, qsizetype from = 0) {
        return player.waitFor(
            QStringLiteral("reply"), kStartMs,
            [id](const Event& e) { return e.object.value("id") == id; }, from);
    };
    auto send = [&](const QJsonObject& sent) {
        const qsizetype from = player.events().size();
        player.send(sent);
        const qsizetype at = replyTo(sent.value("id"), from);
        return at < 0 ? QJsonObject() : player.events()[at].object;
    };
    QCOMPARE(send(command("hello", {{"protocol", 2}, {"id", "hi"}})).value("ok"), QJsonValue(true));
    QCOMPARE(player.events().first().type(), QStringLiteral("hello"));

    QCOMPARE(send(command("load", {{"url", ""}, {"id", 1}})).value("error"),
             QJsonValue("empty-url"));
    QCOMPARE(player.events(QStringLiteral("error")).first().object.value("code"),
             QJsonValue("empty-url"));

    QVERIFY(send(loadCommand(url(QStringLiteral("/clip.mp4")), {{"id", 2}})).value("ok").toBool());
    const qsizetype listed = player.waitFor(QStringLiteral("tracks"), kStartMs, [](const Event& e) {
        return e.object.value("audio").toArray().size() == 2;
    });
    QVERIFY2(listed >= 0, qPrintable(player.describe()));
    const QJsonArray audio = player.events()[listed].object.value("audio").toArray();
    QJsonObject other;
    for (const QJsonValue& track : audio) {
        if (!track.toObject().value("selected").toBool())
            other = track.toObject();
    }
    QVERIFY2(!other.isEmpty(), player.events()[listed].line.constData());
    QCOMPARE(player.events()[listed]
                 .object.value("qualities")
                 .toArray()
                 .first()
                 .toObject()
                 .value("selected"),
             QJsonValue(true));

    // The reply to "pause" comes once the player is paused.
    const qsizetype beforePause = player.events().size();
    QVERIFY(send(command("pause", {{"id", "p"}})).value("ok").toBool());
    const qsizetype paused = player.waitFor(
        QStringLiteral("progress"), 0,
        [](const Event& e) { return e.object.value("paused") == QJsonValue(true); }, beforePause);
    QVERIFY2(paused >= 0 && paused < replyTo("p"), qPrintable(player.describe()));

    QVERIFY(send(command("setAudioTrack", {{"track", other.value("id")}, {"id", 3}}))
                .value("ok")
                .toBool());
    const qsizetype switched =
        player.waitFor(QStringLiteral("tracks"), kSoonMs, [&](const Event& e) {
            for (const QJsonValue& track : e.object.value("audio").toArray()) {
                if (track.toObject().value("id") == other.value("id"))
                    return track.toObject().value("selected").toBool();
            }
            return false;
        });
    QVERIFY2(switched >= 0, qPrintable(player.describe()));
    QCOMPARE(send(command("setAudioTrack", {{"track", 99}, {"id", 4}})).value("error"),
             QJsonValue("no-such-choice"));
    QCOMPARE(send(command("seek", {{"position", "1"}, {"id", 5}})).value("error"),
             QJsonValue("bad-field"));
    QCOMPARE(send(command("rewind", {{"id", 6}})).value("error"), QJsonValue("unknown-command"));

    const qsizetype beforeState = player.events().size();
    QVERIFY(send(command("getState", {{"id", 7}})).value("ok").toBool());
    const QList<Event> states = player.events(QStringLiteral("state"), beforeState);
    QCOMPARE(states.size(), 1);
    const QJsonObject state = states.first().object;
    QCOMPARE(state.value("loaded"), QJsonValue(true));
    QCOMPARE(state.value("paused"), QJsonValue(true));
    QVERIFY2(state.value("duration").toDouble() > 3, states.first().line.constData());
    QCOMPARE(state.value("tracks").toObject().value("audio"),
             player.events()[switched].object.value("audio"));

    const qsizetype beforeClose = player.events().size();
    player.send(command("close", {{"id", 8}}));
    QVERIFY2(player.waitForExit(kExitMs), qPrintable(player.describe()));
    QCOMPARE(player.exitCode(), 0);
    const QList<Event> last = player.events().mid(beforeClose);
    QCOMPARE(last.size(), 2);
    QCOMPARE(last[0].object.value("id"), QJsonValue(8));
    QCOMPARE(last[1].object.value("reason"), QJsonValue("command"));
    // One reply per command that carried an id.
    QCOMPARE(player.count(QStringLiteral("reply")), 10);
}

// A server that stops sending halfway through the clip for a few seconds: the
// clock stops while playing, which a protocol 2 parent hears of, and then goes on.
void ProtocolEndToEndTest::stallIsReported() {
    const QString longer = media_.filePath(QStringLiteral("longer.mp4"));
    const QString streamed = media_.filePath(QStringLiteral("streamed.mp4"));
    QString problem = velmo::e2e::generateClip(longer, 8);
    if (problem.isEmpty())
        problem = velmo::e2e::remuxWithIndexFirst(longer, streamed);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    server_->stallAt(QStringLiteral("/streamed.mp4"), QFileInfo(streamed).size() * 6 / 10, 5000);
    PlayerProcess& player = startPlayer();
    player.send(command("hello", {{"protocol", 2}}));
    player.send(loadCommand(url(QStringLiteral("/streamed.mp4"))));
    const qsizetype stalled = player.waitFor(QStringLiteral("stalled"), kStartMs + 5000);
    QVERIFY2(stalled >= 0, qPrintable(player.describe()));
    const qsizetype resumed = player.waitFor(QStringLiteral("resumed"), kStartMs, {}, stalled);
    QVERIFY2(resumed >= 0, qPrintable(player.describe()));
    const double at = player.events()[stalled].number("position");
    QVERIFY2(at > 0.5 && at < 7, player.events()[stalled].line.constData());
    QVERIFY(player.events()[resumed].number("position") >= at);
    // No progress between the two moved the clock.
    for (const Event& e : player.events(QStringLiteral("progress"), stalled).mid(0, 2))
        QVERIFY2(std::abs(e.number("position") - at) < 0.3, e.line.constData());
    // Playing goes on to the end; the window closes by itself.
    const qsizetype closed = player.waitFor(QStringLiteral("closed"), kStartMs, {}, resumed);
    QVERIFY2(closed >= 0, qPrintable(player.describe()));
    QCOMPARE(player.events()[closed].object.value("reason"), QJsonValue("ended"));
    QVERIFY(player.waitForExit(kExitMs));
}

QTEST_GUILESS_MAIN(ProtocolEndToEndTest)
#include "test_e2e_protocol.moc"
