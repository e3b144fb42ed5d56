// The player as a person drives it: the real binary on a real X server under a
// window manager, its keys pressed and its buttons clicked through the server
// (xdotool), what it does read from its standard output, from the window
// manager's view of its window and from the screen. Shots are kept in
// input_x11_shots/ next to the program.

#include "tests/e2e/http_server.h"
#include "tests/e2e/player_process.h"
#include "tests/e2e/sample_media.h"
#include "tests/e2e/x_tools.h"
#include "ui/layout.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using velmo::e2e::HttpServer;
using velmo::e2e::PlayerProcess;
using Event = PlayerProcess::Event;
using velmo::e2e::command;
using velmo::e2e::runTool;
using velmo::e2e::xdotool;

namespace {

constexpr int kStartMs = 60000;
constexpr int kSoonMs = 5000;

const QByteArray kSubtitle = "1\n00:00:00,500 --> 00:01:00,000\nسلام\n";

bool wasPaused(const Event& e, bool paused) {
    return e.object.value(QStringLiteral("paused")).toBool() == paused;
}

} // namespace

class InputX11Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void keysDoWhatTheirLabelsSay();
    void ctrlHMinimisesTheWindow();
    void barButtonsAct();
    void liveStreamShowsItsBadgeInsteadOfTheTimeline();

private:
    // Starts the player, loads `load` and waits until it plays fullscreen.
    void startPlaying(PlayerProcess& player, const QJsonObject& load);
    QString windowState() const;
    bool fullscreen() const { return windowState().contains(QLatin1String("FULLSCREEN")); }
    QRect windowGeometry() const;
    // A person's key press, with the player's window focused.
    void press(const QString& keys);
    // The pointer onto the centre of `frame` (in `bar`, in the window), which
    // brings the bars; then a click there.
    void click(QRectF bar, QRectF frame);
    QImage shot(const QString& name);
    void closeAndExpectExit(PlayerProcess& player);

    QTemporaryDir media_;
    std::unique_ptr<HttpServer> server_;
    QString window_;
    QDir shots_;
    int moves_ = 0;
};

void InputX11Test::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server: run under scripts/with-x");
    QVERIFY2(!velmo::e2e::windowManagerName().isEmpty(),
             "no window manager runs on this display: run under scripts/with-x");
    QVERIFY(media_.isValid());
    QString error = velmo::e2e::generateClip(media_.filePath(QStringLiteral("clip.mp4")), 60);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    error = velmo::e2e::generateDarkClip(media_.filePath(QStringLiteral("dark.mp4")), 60);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile srt(media_.filePath(QStringLiteral("fa.srt")));
    QVERIFY(srt.open(QIODevice::WriteOnly) && srt.write(kSubtitle) == kSubtitle.size());
    srt.close();
    server_ = std::make_unique<HttpServer>(media_.path());
    QVERIFY(server_->listen());
    shots_ = QDir(QStringLiteral(VELMO_SHOTS_DIR));
    QVERIFY(shots_.mkpath(QStringLiteral(".")));
}

void InputX11Test::cleanup() {
    window_.clear();
}

void InputX11Test::startPlaying(PlayerProcess& player, const QJsonObject& load) {
    QVERIFY(player.start());
    player.send(load);
    QVERIFY2(player.waitFor(QStringLiteral("progress"), kStartMs,
                            [](const Event& e) { return e.number("position") > 0.5; }) >= 0,
             qPrintable(player.describe()));
    window_ = xdotool({"search", "--onlyvisible", "--pid", QString::number(player.processId())})
                  .section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(!window_.isEmpty(), "the player's window is not on the screen");
    // The first load that plays goes fullscreen by itself.
    QTRY_VERIFY_WITH_TIMEOUT(fullscreen(), kSoonMs);
    QTRY_COMPARE_WITH_TIMEOUT(windowGeometry().size(), QGuiApplication::primaryScreen()->size(),
                              kSoonMs);
}

QString InputX11Test::windowState() const {
    return runTool(QStringLiteral("xprop"), {"-id", window_, "_NET_WM_STATE", "WM_STATE"});
}

QRect InputX11Test::windowGeometry() const {
    QRect r;
    for (const QString& line :
         xdotool({"getwindowgeometry", "--shell", window_}).split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("X=")))
            r.moveLeft(value.toInt());
        else if (line.startsWith(QLatin1String("Y=")))
            r.moveTop(value.toInt());
        else if (line.startsWith(QLatin1String("WIDTH=")))
            r.setWidth(value.toInt());
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            r.setHeight(value.toInt());
    }
    return r;
}

void InputX11Test::press(const QString& keys) {
    xdotool({"windowactivate", "--sync", window_});
    xdotool({"key", "--clearmodifiers", keys});
}

void InputX11Test::click(QRectF bar, QRectF frame) {
    const QRect window = windowGeometry();
    const QPoint target = window.topLeft() + velmo::pixelGeometry(bar).topLeft() +
                          velmo::pixelGeometry(frame).center();
    // Two movements: the second one lands on the target with the bars up.
    ++moves_;
    xdotool({"mousemove", QString::number(target.x() - 30 + moves_ % 2),
             QString::number(target.y() - 30)});
    QTest::qWait(150);
    xdotool({"mousemove", QString::number(target.x()), QString::number(target.y())});
    QTest::qWait(400);
    xdotool({"click", "1"});
}

QImage InputX11Test::shot(const QString& name) {
    QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
    image.save(shots_.filePath(name + QStringLiteral(".png")));
    return image;
}

void InputX11Test::closeAndExpectExit(PlayerProcess& player) {
    if (player.running())
        player.send(command("close"));
    QVERIFY(player.waitForExit(15000));
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 0);
    const QStringList faults = player.protocolFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// Up and down step the volume, S turns the subtitle off and on, F leaves and
// enters fullscreen, Escape first leaves fullscreen and then closes.
void InputX11Test::keysDoWhatTheirLabelsSay() {
    PlayerProcess player;
    const QJsonArray tracks{QJsonObject{{"url", server_->url(QStringLiteral("/fa.srt")).toString()},
                                        {"language", "fa"}}};
    startPlaying(player,
                 command("load", {{"title", "keys"},
                                  {"url", server_->url(QStringLiteral("/clip.mp4")).toString()},
                                  {"subtitles", tracks}}));
    // The first external track comes on by itself.
    QVERIFY2(player.waitFor(QStringLiteral("settings"), kSoonMs,
                            [](const Event& e) {
                                return e.object.value("subtitleEnabled") == QJsonValue(true);
                            }) >= 0,
             qPrintable(player.describe()));
    player.send(command("setVolume", {{"volume", 0.5}}));
    QVERIFY(player.waitFor(QStringLiteral("settings"), kSoonMs, [](const Event& e) {
        return qFuzzyCompare(e.number("volume"), 0.5);
    }) >= 0);

    struct Step {
        const char* key;
        const char* field;
        QJsonValue value;
    };
    const Step steps[] = {
        {"Up", "volume", 0.55},          {"Up", "volume", 0.6},          {"Down", "volume", 0.55},
        {"s", "subtitleEnabled", false}, {"s", "subtitleEnabled", true}, {"m", "volume", 0.0},
        {"m", "volume", 0.55},
    };
    for (const Step& step : steps) {
        const qsizetype from = player.events().size();
        press(QString::fromLatin1(step.key));
        const qsizetype at = player.waitFor(QStringLiteral("settings"), kSoonMs, {}, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("%1: no \"settings\"").arg(step.key)));
        const QJsonValue seen = player.events().at(at).object.value(QLatin1String(step.field));
        if (step.value.isDouble())
            QVERIFY2(qAbs(seen.toDouble(-1) - step.value.toDouble()) < 0.001,
                     qPrintable(QStringLiteral("%1: %2 is %3")
                                    .arg(step.key, step.field)
                                    .arg(seen.toDouble(-1))));
        else
            QCOMPARE(seen, step.value);
    }

    press(QStringLiteral("f"));
    QTRY_VERIFY_WITH_TIMEOUT(!fullscreen(), kSoonMs);
    press(QStringLiteral("f"));
    QTRY_VERIFY_WITH_TIMEOUT(fullscreen(), kSoonMs);

    // Escape in fullscreen leaves it and nothing else.
    press(QStringLiteral("Escape"));
    QTRY_VERIFY_WITH_TIMEOUT(!fullscreen(), kSoonMs);
    QTest::qWait(1500);
    QVERIFY(player.running());
    QCOMPARE(player.count(QStringLiteral("closed")), 0);
    // Escape in a window closes it.
    press(QStringLiteral("Escape"));
    QVERIFY(player.waitFor(QStringLiteral("closed"), kSoonMs) >= 0);
    closeAndExpectExit(player);
}

void InputX11Test::ctrlHMinimisesTheWindow() {
    PlayerProcess player;
    startPlaying(player,
                 command("load", {{"title", "hide"},
                                  {"url", server_->url(QStringLiteral("/dark.mp4")).toString()}}));
    press(QStringLiteral("f")); // out of fullscreen first: a window manager may not
                                // iconify a fullscreen window
    QTRY_VERIFY_WITH_TIMEOUT(!fullscreen(), kSoonMs);
    QVERIFY(!windowState().contains(QLatin1String("Iconic")));
    press(QStringLiteral("ctrl+h"));
    QTRY_VERIFY2_WITH_TIMEOUT(windowState().contains(QLatin1String("Iconic")),
                              qPrintable(windowState()), kSoonMs);
    QVERIFY(player.running());
    QCOMPARE(player.count(QStringLiteral("closed")), 0);
    closeAndExpectExit(player);
}

// Each button of the bars, clicked where the layout puts it.
void InputX11Test::barButtonsAct() {
    PlayerProcess player;
    startPlaying(player,
                 command("load", {{"title", "buttons"},
                                  {"url", server_->url(QStringLiteral("/clip.mp4")).toString()}}));
    const QSize screen = QGuiApplication::primaryScreen()->size();
    velmo::WindowFrames f = velmo::layoutFrames(screen.width(), screen.height(), {});

    // The controls at the bars' ends, whose places do not depend on the chips'
    // titles. Play/pause: each click is reported as the pause it is.
    qsizetype from = player.events().size();
    click(f.bottomBar, f.playButton);
    QVERIFY2(player.waitFor(
                 QStringLiteral("progress"), kSoonMs,
                 [](const Event& e) { return wasPaused(e, true); }, from) >= 0,
             qPrintable(player.describe()));
    from = player.events().size();
    click(f.bottomBar, f.playButton);
    QVERIFY(player.waitFor(
                QStringLiteral("progress"), kSoonMs,
                [](const Event& e) { return wasPaused(e, false); }, from) >= 0);

    // Forward and back ten seconds.
    const auto lastPosition = [&player] {
        const QList<Event> progress = player.events(QStringLiteral("progress"));
        return progress.isEmpty() ? -1.0 : progress.last().number("position");
    };
    double before = lastPosition();
    from = player.events().size();
    click(f.bottomBar, f.skipForwardButton);
    QVERIFY2(player.waitFor(
                 QStringLiteral("progress"), kSoonMs,
                 [before](const Event& e) { return e.number("position") > before + 8; }, from) >= 0,
             qPrintable(player.describe()));
    before = lastPosition();
    from = player.events().size();
    click(f.bottomBar, f.skipBackButton);
    QVERIFY2(player.waitFor(
                 QStringLiteral("progress"), kSoonMs,
                 [before](const Event& e) { return e.number("position") < before - 8; }, from) >= 0,
             qPrintable(player.describe()));

    // The gear opens the style panel, a window of its own over the player's.
    const auto visibleWindows = [&player] {
        return xdotool({"search", "--onlyvisible", "--pid", QString::number(player.processId())})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size();
    };
    QCOMPARE(visibleWindows(), 1);
    click(f.topBar, f.settingsButton);
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(), 2, kSoonMs);
    shot(QStringLiteral("style-panel"));
    xdotool({"key", "Escape"}); // closes the panel, not the player
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(), 1, kSoonMs);
    QVERIFY(fullscreen());

    click(f.topBar, f.fullscreenButton);
    QTRY_VERIFY_WITH_TIMEOUT(!fullscreen(), kSoonMs);
    QTRY_VERIFY_WITH_TIMEOUT(windowGeometry().width() < screen.width(), kSoonMs);

    // The close button of the window as it is now.
    const QRect window = windowGeometry();
    f = velmo::layoutFrames(window.width(), window.height(), {});
    click(f.topBar, f.closeButton);
    QVERIFY2(player.waitFor(QStringLiteral("closed"), kSoonMs) >= 0, qPrintable(player.describe()));
    closeAndExpectExit(player);
}

// How the bottom bar looks where the live badge and the position slider go:
// the badge's red text, and the slider's light track and knob.
struct BarLook {
    int red = 0;   // red pixels inside the badge's frame
    int light = 0; // light pixels inside the slider's frame
};

BarLook barLook(const QImage& shot, const velmo::WindowFrames& f) {
    BarLook look;
    const QPoint bar = velmo::pixelGeometry(f.bottomBar).topLeft();
    const QRect badge = velmo::pixelGeometry(f.liveBadge).translated(bar);
    const QRect slider = velmo::pixelGeometry(f.positionSlider).translated(bar);
    for (int y = badge.top(); y <= badge.bottom(); ++y)
        for (int x = badge.left(); x <= badge.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            look.red += qRed(p) > 150 && qGreen(p) < 0.7 * qRed(p) && qBlue(p) < 0.7 * qRed(p);
        }
    for (int y = slider.top(); y <= slider.bottom(); ++y)
        for (int x = slider.left(); x <= slider.right(); ++x)
            look.light += !badge.contains(x, y) && qGray(shot.pixel(x, y)) > 110;
    return look;
}

// A live stream has no timeline: the badge stands where the position slider
// would be. The same clip loaded as a file shows the slider and no badge.
void InputX11Test::liveStreamShowsItsBadgeInsteadOfTheTimeline() {
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const velmo::WindowFrames f = velmo::layoutFrames(screen.width(), screen.height(), {});
    BarLook looks[2];
    for (bool live : {false, true}) {
        PlayerProcess player;
        startPlaying(
            player,
            command("load", {{"title", "live"},
                             {"isLive", live},
                             {"url", server_->url(QStringLiteral("/dark.mp4")).toString()}}));
        // Paused, the bars stay up for the shot.
        player.send(command("pause"));
        QVERIFY(player.waitFor(QStringLiteral("progress"), kSoonMs,
                               [](const Event& e) { return wasPaused(e, true); }) >= 0);
        QTest::qWait(500);
        looks[live] = barLook(shot(live ? QStringLiteral("live") : QStringLiteral("file")), f);
        closeAndExpectExit(player);
    }
    const QString seen = QStringLiteral("file: %1 red, %2 light; live: %3 red, %4 light")
                             .arg(looks[0].red)
                             .arg(looks[0].light)
                             .arg(looks[1].red)
                             .arg(looks[1].light);
    QVERIFY2(looks[0].red == 0 && looks[0].light > 200, qPrintable(seen));
    QVERIFY2(looks[1].red > 40 && looks[1].light == 0, qPrintable(seen));
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    InputX11Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_input_x11.moc"
