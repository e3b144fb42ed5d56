// The window's menus, panel and states as a person meets them: the real player
// binary on a real X server under the window manager scripts/with-x starts,
// clicked and keyed through the server (xdotool), its state read from the
// window manager (xprop, wmctrl) and what it shows from the screen. Shots are
// kept in window_x11_shots/ next to the program.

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

// The menus' panel colour.
const QRgb kPanel = qRgb(30, 30, 32);

bool isPanel(QRgb c) {
    return std::abs(qRed(c) - qRed(kPanel)) <= 3 && std::abs(qGreen(c) - qGreen(kPanel)) <= 3 &&
           std::abs(qBlue(c) - qBlue(kPanel)) <= 3;
}

bool isLight(QRgb c) {
    return qRed(c) > 150 && qGreen(c) > 150 && qBlue(c) > 150;
}

// The bounding box of the menu panel's colour inside `area`, in runs of at least
// 40 pixels along a row (the edges of antialiased text pass through the same
// greys); a menu drawn in the default style has none.
QRect panelIn(const QImage& image, const QRect& area) {
    QRect box;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int run = 0;
        for (int x = inside.left(); x <= inside.right() + 1; ++x) {
            if (x <= inside.right() && isPanel(image.pixel(x, y))) {
                ++run;
                continue;
            }
            if (run >= 40)
                box |= QRect(x - run, y, run, 1);
            run = 0;
        }
    }
    // The panel's edge is a lighter line around the runs.
    return box.isEmpty() ? box : box.adjusted(-1, -1, 1, 1);
}

// Of `box`, the share of light pixels: a light widget on the dark panel shows
// as a large one.
double lightShare(const QImage& image, const QRect& box) {
    int light = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            light += isLight(image.pixel(x, y));
    return double(light) / std::max(1, box.width() * box.height());
}

// The item rows of a menu panel (26 high, inside 4 of margin) that carry ink in
// their mark's column, which a right-to-left menu has at its right edge.
QList<int> markedRows(const QImage& image, const QRect& menu) {
    QList<int> rows;
    const int markRight = menu.right() - 4 - 8;
    const int markLeft = markRight - 12;
    for (int row = 0; menu.top() + 4 + (row + 1) * 26 <= menu.bottom() + 1; ++row) {
        const int top = menu.top() + 4 + row * 26;
        int ink = 0;
        for (int y = top + 4; y < top + 22; ++y)
            for (int x = markLeft; x <= markRight; ++x)
                ink += qRed(image.pixel(x, y)) > 120;
        if (ink > 3)
            rows << row;
    }
    return rows;
}

} // namespace

class WindowX11Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void menusAndPanelInTheBarsDarkLook();
    void escapeGivesBackTheMaximisedWindow();

private:
    void startPlaying(PlayerProcess& player);
    QString windowState() const;
    bool hasState(const char* state) const { return windowState().contains(QLatin1String(state)); }
    // The pointer over `global`, in two movements so that the bars are up, and a click.
    void clickAt(QPoint global, int button = 1);
    QImage shot(const QString& name);
    void closeAndExpectExit(PlayerProcess& player);

    QTemporaryDir media_;
    std::unique_ptr<HttpServer> server_;
    QString window_;
    QDir shots_;
    int moves_ = 0;
};

void WindowX11Test::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server: run under scripts/with-x");
    QVERIFY2(!velmo::e2e::windowManagerName().isEmpty(),
             "no window manager runs on this display: run under scripts/with-x");
    QVERIFY(media_.isValid());
    const QString error = velmo::e2e::generateClip(media_.filePath(QStringLiteral("clip.mp4")), 60);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    server_ = std::make_unique<HttpServer>(media_.path());
    QVERIFY(server_->listen());
    shots_ = QDir(QStringLiteral(VELMO_SHOTS_DIR));
    QVERIFY(shots_.mkpath(QStringLiteral(".")));
}

void WindowX11Test::startPlaying(PlayerProcess& player) {
    QVERIFY(player.start());
    const QString url = server_->url(QStringLiteral("/clip.mp4")).toString();
    // Qualities with an "&" and in both scripts, the first one playing.
    const QJsonArray sources{QJsonObject{{"url", url}, {"quality", "R&B ۱۰۸۰"}},
                             QJsonObject{{"url", url + "?2"}, {"quality", "کیفیت بالا"}},
                             QJsonObject{{"url", url + "?3"}, {"quality", "Tom & Jerry (720p)"}}};
    player.send(
        command("load", {{"title", "پنجره — window & menus"}, {"url", url}, {"sources", sources}}));
    QVERIFY2(player.waitFor(QStringLiteral("progress"), kStartMs,
                            [](const Event& e) { return e.number("position") > 0.5; }) >= 0,
             qPrintable(player.describe()));
    // The player's window: of its process's windows on the screen, the one the
    // window manager manages (its pop-up menus are not), once it has gone
    // fullscreen as the first load makes it.
    QStringList seen;
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            seen =
                xdotool({"search", "--onlyvisible", "--pid", QString::number(player.processId())})
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // The window manager's own list: id, desktop, process id, host, title.
            const QString pid = QString::number(player.processId());
            for (const QString& line :
                 runTool(QStringLiteral("wmctrl"), {"-lp"}).split(QLatin1Char('\n'))) {
                const QStringList fields = line.simplified().split(QLatin1Char(' '));
                if (fields.size() > 2 && fields[2] == pid)
                    seen << QString::number(fields[0].toULongLong(nullptr, 16));
            }
            for (const QString& id : seen) {
                window_ = id;
                if (hasState("FULLSCREEN"))
                    return true;
            }
            window_.clear();
            return false;
        }(),
        qPrintable("no fullscreen window among " + seen.join(QLatin1Char(' '))), 20000);
    QTest::qWait(500); // the fullscreen frame laid out and drawn
}

QString WindowX11Test::windowState() const {
    return runTool(QStringLiteral("xprop"), {"-id", window_, "_NET_WM_STATE"});
}

void WindowX11Test::clickAt(QPoint global, int button) {
    ++moves_;
    xdotool({"mousemove", QString::number(global.x() - 30 + moves_ % 2),
             QString::number(global.y() - 30)});
    QTest::qWait(150);
    xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
    QTest::qWait(400);
    xdotool({"click", QString::number(button)});
}

QImage WindowX11Test::shot(const QString& name) {
    QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
    image.save(shots_.filePath(name + QStringLiteral(".png")));
    return image;
}

void WindowX11Test::closeAndExpectExit(PlayerProcess& player) {
    if (player.running())
        player.send(command("close"));
    QVERIFY(player.waitForExit(15000));
    QCOMPARE(player.exitCode(), 0);
    const QStringList faults = player.protocolFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The speed menu opens above its chip at the foot of the screen (not over it),
// dark, with a mark on the current speed only; the context menu is as dark; the style panel's
// controls too, no light widget on the dark panel.
void WindowX11Test::menusAndPanelInTheBarsDarkLook() {
    PlayerProcess player;
    startPlaying(player);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const velmo::WindowFrames f = velmo::layoutFrames(screen.width(), screen.height(), {});
    const QRect bottom = velmo::pixelGeometry(f.bottomBar);
    // The speed chip ends 16 from the right edge and is at least 44 wide.
    const QPoint speedChip(screen.width() - 16 - 20,
                           bottom.top() + velmo::pixelGeometry(f.ratePopup).center().y());
    clickAt(speedChip);
    QImage image;
    QRect menu;
    QTRY_VERIFY_WITH_TIMEOUT(
        (image = shot(QStringLiteral("speed-menu")),
         menu = panelIn(image, QRect(screen.width() - 400, 0, 400, screen.height())),
         menu.height() > 7 * 26),
        kSoonMs);
    QVERIFY2(menu.bottom() < bottom.top() + velmo::pixelGeometry(f.ratePopup).top(),
             "the speed menu covers its chip");
    const QString where = QStringLiteral("menu at %1,%2 %3×%4, marked rows %5")
                              .arg(menu.x())
                              .arg(menu.y())
                              .arg(menu.width())
                              .arg(menu.height());
    QList<int> marked = markedRows(image, menu);
    QStringList rows;
    for (int row : marked)
        rows << QString::number(row);
    QVERIFY2(marked == QList<int>{2}, qPrintable(where.arg(rows.join(QLatin1Char(' ')))));
    QVERIFY2(lightShare(image, menu) < 0.2, qPrintable(QString::number(lightShare(image, menu))));
    xdotool({"key", "Escape"}); // closes the menu, not the player
    QTRY_VERIFY_WITH_TIMEOUT(panelIn(shot(QStringLiteral("speed-menu-closed")), menu).height() < 26,
                             kSoonMs);
    QVERIFY(player.running());

    const velmo::WindowFrames top = velmo::layoutFrames(screen.width(), screen.height(), {});
    const QRect topBar = velmo::pixelGeometry(top.topBar);

    // The context menu over the picture.
    clickAt(QPoint(screen.width() / 2, screen.height() / 2), 3);
    QTRY_VERIFY_WITH_TIMEOUT((image = shot(QStringLiteral("context-menu")),
                              menu = panelIn(image, QRect(screen.width() / 2 - 400,
                                                          screen.height() / 2 - 300, 800, 600)),
                              menu.height() > 5 * 26),
                             kSoonMs);
    QVERIFY2(markedRows(image, menu).isEmpty(), "a mark in the context menu");
    QVERIFY2(lightShare(image, menu) < 0.2, qPrintable(QString::number(lightShare(image, menu))));
    xdotool({"key", "Escape"});
    QTest::qWait(300);

    // The style panel: dark, its font box and reset button too.
    clickAt(topBar.topLeft() + velmo::pixelGeometry(top.settingsButton).center());
    QRect panel;
    QTRY_VERIFY_WITH_TIMEOUT(
        (image = shot(QStringLiteral("style-panel")),
         panel = panelIn(image, QRect(screen.width() - 500, topBar.bottom(), 500, 500)),
         panel.height() > 200),
        kSoonMs);
    QVERIFY2(lightShare(image, panel) < 0.15,
             qPrintable(QString::number(lightShare(image, panel))));
    xdotool({"key", "Escape"});
    closeAndExpectExit(player);
}

// Escape out of fullscreen gives the window back in the state it had: after
// the window manager maximised it, maximised.
void WindowX11Test::escapeGivesBackTheMaximisedWindow() {
    PlayerProcess player;
    startPlaying(player);
    auto press = [this](const char* key) {
        xdotool({"windowactivate", "--sync", window_});
        xdotool({"key", "--clearmodifiers", QLatin1String(key)});
    };
    press("Escape"); // out of the fullscreen of the first load
    QTRY_VERIFY_WITH_TIMEOUT(!hasState("FULLSCREEN"), kSoonMs);
    runTool(QStringLiteral("wmctrl"),
            {"-i", "-r", window_, "-b", "add,maximized_vert,maximized_horz"});
    QTRY_VERIFY_WITH_TIMEOUT(hasState("MAXIMIZED_VERT") && hasState("MAXIMIZED_HORZ"), kSoonMs);
    press("f");
    QTRY_VERIFY_WITH_TIMEOUT(hasState("FULLSCREEN"), kSoonMs);
    press("Escape");
    QTRY_VERIFY_WITH_TIMEOUT(!hasState("FULLSCREEN"), kSoonMs);
    QTest::qWait(500); // a window manager that drops the maximised state does it now
    const QString state = windowState();
    shot(QStringLiteral("maximised-after-escape"));
    QVERIFY2(state.contains(QLatin1String("MAXIMIZED_VERT")) &&
                 state.contains(QLatin1String("MAXIMIZED_HORZ")),
             qPrintable(state));
    QVERIFY(player.running());
    closeAndExpectExit(player);
}

QTEST_MAIN(WindowX11Test)
#include "test_window_x11.moc"
