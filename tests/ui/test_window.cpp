// The window part as the player wires it: when the bars hide and come back, the
// pointer in fullscreen, fullscreen, toasts, and the labels and overlays as built.

#include "../support/harness.h"
#include "../support/test_main.h"
#include "common/texts.h"
#include "subtitles/overlay.h"
#include "ui/fonts.h"
#include "ui/icon_button.h"
#include "ui/menu_chip.h"
#include "ui/player_window.h"
#include "ui/root_view.h"
#include "ui/text_label.h"
#include "ui/toast.h"
#include "ui/video_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <functional>

using namespace velmo;
using velmo::test::Harness;

namespace {

// The player whose clock the test moves.
struct Clocked : Harness {
    double since = 0; // the last activity
    Clocked() { activity(); }
    void activity() {
        window().mouseActivity();
        since = now();
    }
    // Lets `seconds` pass with the bars' check ticking every 0.25 s; returns
    // the time after the last activity at which the bars went, or -1.
    double runFor(double seconds) {
        for (double t = 0; t < seconds; t += 0.25) {
            advance(250);
            window().tick();
            if (window().controlsHidden())
                return now() - since;
        }
        return -1;
    }
    // One tick of the bars' check, a quarter of a second on.
    void tick() {
        advance(250);
        window().tick();
    }
};

QLabel* labelNamed(Harness& h, const char* name) {
    return h.find<QLabel>(name);
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void barsHide_data();
    void barsHide();
    void activityKeepsBarsShown();
    void clickTogglesButNeverHidesWhilePaused();
    void openMenuHoldsTheBars();
    void pointerHidesWithTheBarsInFullscreen_data();
    void pointerHidesWithTheBarsInFullscreen();
    void timeLabelDigitsHaveOneWidth();
    void labelsAndOverlays_data();
    void labelsAndOverlays();
    void fullscreenFollowsTheWindow();
    void toastReplacesAndRestartsItsTime();
    void toastFadesThenHides();
    void menuShortcuts();
    void keys_data();
    void keys();
    void slidersChangeWhatTheyShow_data();
    void slidersChangeWhatTheyShow();
    void barsStayWhileASliderIsHeld_data();
    void barsStayWhileASliderIsHeld();
    void iconsFillTheirButtons_data();
    void iconsFillTheirButtons();
    void menuTitlesShowAsGiven();
    void escapeGivesBackTheStateBeforeFullscreen_data();
    void escapeGivesBackTheStateBeforeFullscreen();
    void mediaKeys_data();
    void mediaKeys();
};

void WindowTest::barsHide_data() {
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("panelOpen");
    QTest::addColumn<bool>("hides");
    QTest::newRow("playing") << true << false << false << true;
    QTest::newRow("before any load") << false << false << false << false;
    QTest::newRow("paused") << true << true << false << false;
    QTest::newRow("style panel open") << true << false << true << false;
}

void WindowTest::barsHide() {
    QFETCH(bool, loaded);
    QFETCH(bool, paused);
    QFETCH(bool, panelOpen);
    QFETCH(bool, hides);
    Clocked h;
    if (loaded) {
        h.load();
        h.advance(400); // past the fullscreen after the first load, which shows the bars
    }
    if (paused)
        h.event(EngineEvent::Paused);
    h.window().setControlsHeld([panelOpen] { return panelOpen; });
    h.activity();
    const double after = h.runFor(10);
    if (!hides) {
        QCOMPARE(after, -1.0);
        QVERIFY(!h.find<QWidget>("topBar")->isHidden());
        return;
    }
    // Strictly more than 3 s, at the first 0.25 s tick after that.
    QVERIFY2(after > 3.0 && after <= 3.25, qPrintable(QString::number(after)));
    QVERIFY(h.find<QWidget>("topBar")->isHidden());
    QVERIFY(h.find<QWidget>("bottomBar")->isHidden());
}

void WindowTest::activityKeepsBarsShown() {
    Clocked h;
    h.load();
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(h.runFor(2.0), -1.0);
        h.activity();
    }
    QVERIFY(!h.window().controlsHidden());
    // Closing the style panel lets them go at the next tick.
    bool open = true;
    h.window().setControlsHeld([&open] { return open; });
    QCOMPARE(h.runFor(5.0), -1.0);
    open = false;
    h.tick();
    QVERIFY(h.window().controlsHidden());
    h.activity();
    QVERIFY(!h.window().controlsHidden());
}

void WindowTest::clickTogglesButNeverHidesWhilePaused() {
    Clocked h;
    h.load();
    h.window().toggleControls();
    QVERIFY(h.window().controlsHidden());
    h.window().toggleControls();
    QVERIFY(!h.window().controlsHidden());
    h.event(EngineEvent::Paused);
    h.window().toggleControls();
    QVERIFY(!h.window().controlsHidden());
    h.event(EngineEvent::Playing);
    h.window().hideControls();
    h.event(EngineEvent::Paused); // pausing shows them
    QVERIFY(!h.window().controlsHidden());
}

void WindowTest::openMenuHoldsTheBars() {
    // The pointer is over the menu, not the window: no movement reaches the
    // controller while the user reads it.
    Clocked h;
    h.load();
    QMenu* menu = h.find<MenuChip>("rateChip")->menu();
    QVERIFY(menu && !menu->isEmpty());
    menu->popup(QPoint(10, 10));
    QTRY_VERIFY(QApplication::activePopupWidget() == menu);
    QCOMPARE(h.runFor(10), -1.0);
    menu->close();
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    h.tick();
    QVERIFY(h.window().controlsHidden());
}

void WindowTest::pointerHidesWithTheBarsInFullscreen_data() {
    QTest::addColumn<bool>("fullscreen");
    QTest::newRow("fullscreen") << true;
    QTest::newRow("window") << false;
}

void WindowTest::pointerHidesWithTheBarsInFullscreen() {
    QFETCH(bool, fullscreen);
    Clocked h;
    h.load();
    h.advance(400); // the first load goes fullscreen by itself
    QTRY_VERIFY(h.window().isFullScreen() && h.window().size() == h.window().screen()->size());
    if (!fullscreen) {
        h.window().toggleFullscreen();
        QTRY_VERIFY(!h.window().isFullScreen());
    }
    h.activity();
    auto* root = h.find<PlayerRootView>("rootView");
    QVERIFY(root);
    // What the user sees: the cursor of whatever lies under the pointer.
    auto shapeOver = [&](QWidget* widget) {
        return widget->cursor().shape();
    };
    QVERIFY(h.runFor(4) > 0);
    QVERIFY(h.window().controlsHidden());
    const Qt::CursorShape hidden = fullscreen ? Qt::BlankCursor : Qt::ArrowCursor;
    QCOMPARE(shapeOver(root), hidden);
    QCOMPARE(shapeOver(h.find<QWidget>("videoView")), hidden);
    QCOMPARE(shapeOver(h.find<QWidget>("subtitleOverlay")), hidden);
    // A menu opened now is a window of its own and keeps its pointer.
    QCOMPARE(h.find<MenuChip>("rateChip")->menu()->cursor().shape(), Qt::ArrowCursor);

    // Moving the mouse brings it back, whether the window is active or not
    // (inactive, the bars stay hidden).
    QWindow* native = h.window().windowHandle();
    QTest::mouseMove(native, QPoint(200, 200));
    QTest::mouseMove(native, QPoint(240, 230));
    QCOMPARE(shapeOver(root), Qt::ArrowCursor);

    // Nothing else does. Keys, the engine and the program show the bars, but
    // the pointer stays hidden until the mouse moves.
    const QList<std::pair<const char*, std::function<void()>>> showers = {
        {"up arrow",
         [&] {
             QTest::keyClick(root, Qt::Key_Up);
         }},
        {"right arrow",
         [&] {
             QTest::keyClick(root, Qt::Key_Right);
         }},
        {"pause by space",
         [&] {
             QTest::keyClick(root, Qt::Key_Space);
         }},
        {"paused by the engine",
         [&] {
             h.event(EngineEvent::Paused);
         }},
        {"showControls",
         [&] {
             h.window().showControls();
         }},
    };
    for (const auto& [what, show] : showers) {
        h.event(EngineEvent::Playing);
        h.window().hideControls();
        QCOMPARE(shapeOver(root), hidden);
        show();
        QVERIFY2(!h.window().controlsHidden(), what);
        QVERIFY2(shapeOver(root) == hidden, what);
    }
    QTest::mouseMove(native, QPoint(300, 260));
    QCOMPARE(shapeOver(root), Qt::ArrowCursor);

    // Leaving fullscreen while the pointer is hidden brings it back.
    if (fullscreen) {
        h.event(EngineEvent::Playing);
        h.window().hideControls();
        QCOMPARE(shapeOver(root), Qt::BlankCursor);
        h.window().toggleFullscreen();
        QTRY_VERIFY(!h.window().isFullScreen());
        QCOMPARE(shapeOver(root), Qt::ArrowCursor);
    }
}

void WindowTest::timeLabelDigitsHaveOneWidth() {
    // With the player's own fonts registered, as the player does at start-up.
    const QDir fonts(QStringLiteral(VELMO_FONTS_DIR));
    QVERIFY2(!registerFontsIn(fonts.path()).isEmpty(),
             "no fonts in assets/Fonts (scripts/fetch-assets fetches them)");
    Harness h;
    for (QLabel* label : {labelNamed(h, "currentLabel"), labelNamed(h, "durationLabel")}) {
        const QFont font = label->font();
        const QFontMetricsF metrics(font);
        QList<double> advances;
        for (char digit = '0'; digit <= '9'; ++digit)
            advances << metrics.horizontalAdvance(QLatin1Char(digit));
        QVERIFY2(std::all_of(advances.begin(), advances.end(),
                             [&](double a) { return a == advances.first(); }),
                 qPrintable(QFontInfo(font).family()));
        // 11.5 logical pixels, the point size Qt turns into them on this screen.
        QCOMPARE(font.pointSizeF() * label->logicalDpiY() / 72.0, 11.5);
        QCOMPARE(font.weight(), QFont::Medium);
        // Clock texts up to ten hours fit the label on one line.
        for (const QString& clock : {QStringLiteral("59:59"), QStringLiteral("9:59:59")}) {
            label->setText(clock);
            QCOMPARE(static_cast<TextLabel*>(label)->shownLines(), QStringList{clock});
        }
    }
    // The Persian texts keep the player's Persian font.
    for (QLabel* label :
         {labelNamed(h, "titleLabel"), labelNamed(h, "loadingLabel"), labelNamed(h, "errorLabel")})
        QCOMPARE(QFontInfo(label->font()).family(), QStringLiteral("Vazirmatn"));
}

// Every label of the window as the user sees it: a long text cut at its end
// within its line limit, plain text never read as markup, and the boxes with
// rounded corners where there is a background.
void WindowTest::labelsAndOverlays_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("rounded");
    QTest::newRow("title") << "titleLabel" << 1 << QColor(Qt::transparent) << false;
    QTest::newRow("subtitle") << "subtitleLabel" << 1 << QColor(Qt::transparent) << false;
    QTest::newRow("current time") << "currentLabel" << 2 << QColor(Qt::transparent) << false;
    QTest::newRow("loading") << "loadingLabel" << 2 << QColor(Qt::transparent) << false;
    QTest::newRow("error") << "errorLabel" << 4 << QColor::fromRgbF(0.6f, 0.1f, 0.1f, 0.85f)
                           << true;
    QTest::newRow("toast") << "toastLabel" << 2 << QColor::fromRgbF(0.05f, 0.05f, 0.05f, 0.85f)
                           << true;
    QTest::newRow("live badge") << "liveBadge" << 2 << QColor::fromRgbF(0, 0, 0, 0.5f) << true;
}

void WindowTest::labelsAndOverlays() {
    QFETCH(QString, name);
    QFETCH(int, maxLines);
    QFETCH(QColor, background);
    QFETCH(bool, rounded);
    Harness h;
    auto* label = h.find<TextLabel>(qPrintable(name));
    QVERIFY(label);
    const double width = label->contentsRect().width();
    QVERIFY(width > 0);

    // Markup from the parent application or a media file stays text.
    label->setText(QStringLiteral("<br>"));
    QCOMPARE(label->shownLines(), QStringList{"<br>"});

    // A long Persian text: exactly the line limit, each line within the label,
    // the last one cut with an ellipsis, the beginning kept.
    QString text = QStringLiteral("آغاز");
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral(" کلمه‌ای");
    label->setText(text);
    const QStringList lines = label->shownLines();
    QCOMPARE(lines.size(), maxLines);
    QVERIFY(lines.first().startsWith(QStringLiteral("آغاز")));
    QVERIFY2(lines.last().endsWith(QChar(0x2026)), qPrintable(lines.last()));
    const QFontMetricsF metrics(label->font());
    for (const QString& line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= width + 0.5, qPrintable(line));

    // The box: nothing in the corner when it is rounded, the colour along the
    // middle of its top edge.
    label->setText(QString());
    QImage image(label->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor edge = image.pixelColor(image.width() / 2, 1);
    const QColor corner = image.pixelColor(0, 0);
    if (background.alpha() == 0) {
        QCOMPARE(edge.alpha(), 0);
        return;
    }
    QVERIFY2(std::abs(edge.alpha() - background.alpha()) <= 2 &&
                 std::abs(edge.red() - background.red()) <= 2 &&
                 std::abs(edge.green() - background.green()) <= 2 &&
                 std::abs(edge.blue() - background.blue()) <= 2,
             qPrintable(edge.name(QColor::HexArgb)));
    QCOMPARE(corner.alpha() < 60, rounded);
}

void WindowTest::fullscreenFollowsTheWindow() {
    Clocked h;
    h.load();
    h.window().hideControls();
    h.window().showFullScreen();
    QTRY_VERIFY(h.window().isFullScreen());
    auto* button = h.find<IconButton>("fullscreenButton");
    QCOMPARE(button->symbol(), QStringLiteral("arrow.down.right.and.arrow.up.left"));
    QVERIFY(!h.window().controlsHidden()); // every change shows the bars
    h.window().toggleFullscreen();
    QTRY_VERIFY(!h.window().isFullScreen());
    QCOMPARE(button->symbol(), QStringLiteral("arrow.up.left.and.arrow.down.right"));
    QCOMPARE(button->toolTip(), text::kFullscreen());
}

void WindowTest::toastReplacesAndRestartsItsTime() {
    Harness h;
    // Two seconds from the latest message, measured from the moment it was
    // shown, however long the machine took to get here.
    QElapsedTimer shown;
    const auto checkFullTime = [&h, &shown] {
        const int left = h.window().toast().remaining();
        const qint64 since = shown.elapsed();
        QVERIFY2(left <= 2000 && left >= 2000 - since - 2,
                 qPrintable(QStringLiteral("%1 ms left %2 ms after showing").arg(left).arg(since)));
    };
    shown.start();
    h.window().showToast("first");
    checkFullTime();
    QTest::qWait(300);
    QVERIFY(h.window().toast().remaining() <= 1702);
    shown.restart();
    h.window().showToast("second");
    QCOMPARE(labelNamed(h, "toastLabel")->text(), QStringLiteral("second"));
    checkFullTime(); // the two seconds start again
}

void WindowTest::toastFadesThenHides() {
    Harness h;
    QLabel* toast = labelNamed(h, "toastLabel");
    h.window().showToast("x");
    h.window().toast().fade(); // as the timer would
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(toast->graphicsEffect());
    QVERIFY(effect);
    QVERIFY(!toast->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(toast->isHidden(), 2000);
    QCOMPARE(effect->opacity(), 0.0);
    // A toast during a fade survives it.
    h.window().showToast("y");
    h.window().toast().fade();
    QTest::qWait(100);
    h.window().showToast("z");
    QTest::qWait(400);
    QVERIFY(!toast->isHidden());
    QCOMPARE(effect->opacity(), 1.0);
}

void WindowTest::menuShortcuts() {
    Harness h;
    QList<QAction*> actions = h.find<QWidget>("rootView")->actions();
    QStringList titles;
    for (QAction* action : actions)
        if (!action->isSeparator())
            titles << action->text() + " " +
                          action->shortcut().toString(QKeySequence::PortableText);
    QCOMPARE(titles,
             (QStringList{text::kMenuAbout().arg("Velmo Player") + " ",
                          text::kMenuHide() + " Ctrl+H", text::kMenuQuit() + " Ctrl+Q",
                          text::kFullscreen() + " Meta+Ctrl+F", text::kMenuClose() + " Ctrl+W"}));
    // Close player closes the window, which reports "closed".
    actions.last()->trigger();
    QCOMPARE(h.events("closed").size(), 1);
}

// Keys reach the controller through the picture, whatever the layout.
void WindowTest::keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("effect");
    QTest::newRow("space") << int(Qt::Key_Space) << " "
                           << "pause 1";
    QTest::newRow("left") << int(Qt::Key_Left) << ""
                          << "time 40000";
    QTest::newRow("right") << int(Qt::Key_Right) << ""
                           << "time 60000";
    QTest::newRow("down") << int(Qt::Key_Down) << ""
                          << "volume 45";
    QTest::newRow("m") << int(Qt::Key_M) << "m"
                       << "volume 0";
}

void WindowTest::keys() {
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QString, effect);
    Harness h;
    h.load();
    h.startPlaying();
    h.playAt(50, 100);
    h.send(QByteArray(R"({"command":"setVolume","volume":0.5})"));
    h.player()->calls.clear();
    QTest::keyClick(h.find<QWidget>("rootView"), Qt::Key(key), Qt::NoModifier);
    QCOMPARE(h.player()->calls.value(0), effect);
}

// The volume knob and the position knob as the user works them: each gesture
// changes the value the knob shows, and the player takes that value (the
// volume reported in "settings", the engine seeking), the knob staying there.
void WindowTest::slidersChangeWhatTheyShow_data() {
    QTest::addColumn<QString>("slider");
    QTest::addColumn<QString>("gesture");
    for (const char* gesture : {"drag", "click", "wheel down", "wheel up after down", "keys"})
        QTest::newRow(qPrintable(QStringLiteral("volume: %1").arg(gesture)))
            << "volumeSlider" << gesture;
    for (const char* gesture : {"drag", "click"})
        QTest::newRow(qPrintable(QStringLiteral("position: %1").arg(gesture)))
            << "positionSlider" << gesture;
}

void WindowTest::slidersChangeWhatTheyShow() {
    QFETCH(QString, slider);
    QFETCH(QString, gesture);
    Harness h;
    h.load();
    h.startPlaying();
    h.playAt(10, 100);
    auto* knob = h.find<QSlider>(qPrintable(slider));
    QVERIFY(knob && knob->isVisible());
    const bool volume = slider == QLatin1String("volumeSlider");
    const int before = knob->value();
    h.clearEvents();
    h.player()->calls.clear();
    QStyleOptionSlider option;
    option.initFrom(knob);
    option.orientation = Qt::Horizontal;
    option.minimum = knob->minimum();
    option.maximum = knob->maximum();
    option.sliderPosition = option.sliderValue = knob->value();
    const QRect handle =
        knob->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, knob);
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(knob->width() / 2.0, knob->height() / 2.0),
                          knob->mapToGlobal(QPointF(knob->width() / 2.0, knob->height() / 2.0)),
                          QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(knob, &event);
    };
    const QPoint middle(knob->width() / 2, knob->height() / 2);
    if (gesture == QLatin1String("drag")) {
        // From the knob, by steps, to a quarter of the groove.
        const QPoint from = handle.center();
        QTest::mousePress(knob, Qt::LeftButton, {}, from);
        for (int x = from.x(); x >= knob->width() / 4; x -= 5)
            QTest::mouseMove(knob, QPoint(x, from.y()));
        QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(knob->width() / 4, from.y()));
    } else if (gesture == QLatin1String("click")) {
        QTest::mouseClick(knob, Qt::LeftButton, {}, QPoint(knob->width() * 3 / 10, middle.y()));
    } else if (gesture == QLatin1String("wheel down")) {
        wheel(-120);
    } else if (gesture == QLatin1String("wheel up after down")) {
        wheel(-120);
        wheel(-120);
        wheel(120);
    } else {
        QTest::keyClick(h.find<QWidget>("rootView"), Qt::Key_Down);
        QTest::keyClick(h.find<QWidget>("rootView"), Qt::Key_Down);
    }
    const int after = knob->value();
    QVERIFY2(after != before, qPrintable(QString::number(after)));
    if (volume) {
        const QList<QJsonObject> settings = h.events("settings");
        QVERIFY2(!settings.isEmpty(), "no settings event");
        // Every report says a volume the knob went through, the last one where it stands.
        QCOMPARE(settings.last().value("volume").toDouble(), after / 100.0);
        for (const QJsonObject& event : settings)
            QVERIFY2(event.value("volume").toDouble() < 1.0,
                     qPrintable(QJsonDocument(event).toJson()));
        QCOMPARE(h.player()->calls.last(), QStringLiteral("volume %1").arg(after));
        QCOMPARE(h.playback().volume(), float(after / 100.0));
    } else {
        // Seeks to where the knob is, in milliseconds of the engine.
        QVERIFY2(!h.player()->calls.isEmpty(), "no seek");
        QCOMPARE(h.player()->calls.last(), QStringLiteral("time %1").arg(after));
        QVERIFY(after < 50000);
    }
    // The knob stays where the user put it.
    QCoreApplication::processEvents();
    QCOMPARE(knob->value(), after);
}

// Holding a knob still gets no movement to the window; the bars stay as long
// as the press does, and go three seconds after it ends.
void WindowTest::barsStayWhileASliderIsHeld_data() {
    QTest::addColumn<QString>("slider");
    QTest::newRow("position") << "positionSlider";
    QTest::newRow("volume") << "volumeSlider";
}

void WindowTest::barsStayWhileASliderIsHeld() {
    QFETCH(QString, slider);
    Clocked h;
    h.load();
    h.startPlaying();
    h.playAt(10, 100);
    auto* knob = h.find<QSlider>(qPrintable(slider));
    QVERIFY(knob);
    h.activity();
    QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(knob->width() / 2, knob->height() / 2));
    QCOMPARE(h.runFor(10), -1.0);
    QVERIFY(knob->isVisible());
    QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(knob->width() / 2, knob->height() / 2));
    h.activity();
    const double after = h.runFor(10);
    QVERIFY2(after > 3.0 && after <= 3.25, qPrintable(QString::number(after)));
}

// The symbols fill their buttons, as far as their artwork's proportions let
// them: what a button draws is its symbol at the button's whole size.
void WindowTest::iconsFillTheirButtons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("side");
    QTest::newRow("centre") << "centerButton" << 80;
    QTest::newRow("close") << "closeButton" << 24;
    QTest::newRow("gear") << "settingsButton" << 24;
    QTest::newRow("fullscreen") << "fullscreenButton" << 24;
    QTest::newRow("play") << "playButton" << 30;
    QTest::newRow("skip back") << "skipBackButton" << 26;
    QTest::newRow("mute") << "volumeButton" << 24;
}

void WindowTest::iconsFillTheirButtons() {
    QFETCH(QString, name);
    QFETCH(int, side);
    Harness h;
    auto* button = h.find<IconButton>(qPrintable(name));
    QVERIFY(button);
    QCOMPARE(button->size(), QSize(side, side));
    auto inkHeight = [](const QImage& image) {
        int top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top + 1;
    };
    QImage drawn(button->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    button->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    const QImage whole = symbolPixmap(button->symbol(), QSizeF(side, side), Qt::white, 1)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    qInfo("%s: the symbol's ink %d px high in a %d px button", qPrintable(name), inkHeight(drawn),
          side);
    QVERIFY(inkHeight(whole) > side / 3);
    QCOMPARE(inkHeight(drawn), inkHeight(whole));
}

// Titles from the parent and the media keep their "&": none turns into a
// keyboard mnemonic, in the menus or in the chips' titles; and only the
// current choice carries a mark, the others none (not an empty box).
void WindowTest::menuTitlesShowAsGiven() {
    Harness h;
    h.load({{"url", "http://h/rnb"},
            {"sources", QJsonArray{QJsonObject{{"quality", "R&B"}, {"url", "http://h/rnb"}},
                                   QJsonObject{{"quality", "Tom & Jerry"}, {"url", "http://h/tj"}},
                                   QJsonObject{{"quality", "&&"}, {"url", "http://h/amp"}}}}});
    auto* chip = h.find<MenuChip>("qualityChip");
    QVERIFY(chip);
    QCOMPARE(chip->title(), text::kQualityTitle().arg("R&B"));
    QCOMPARE(static_cast<TextLabel*>(chip->label())->shownLines(),
             QStringList{text::kQualityTitle().arg("R&B")});
    const QList<QAction*> actions = chip->menu()->actions();
    QCOMPARE(actions.size(), 3);
    const QStringList labels = {"R&B", "Tom & Jerry", "&&"};
    for (int i = 0; i < 3; ++i) {
        const QString text = actions[i]->text();
        // No letter underlined, no Alt+ shortcut, and the text Qt shows is the label.
        QVERIFY2(QKeySequence::mnemonic(text).isEmpty(), qPrintable(text));
        QCOMPARE(actions[i]->iconText(), labels[i]);
        QCOMPARE(actions[i]->isCheckable(), i == 0);
        QCOMPARE(actions[i]->isChecked(), i == 0);
    }
    // The speed menu likewise: one mark, on the current speed.
    int marked = 0;
    for (QAction* action : h.find<MenuChip>("rateChip")->menu()->actions()) {
        marked += action->isChecked();
        QCOMPARE(action->isCheckable(), action->isChecked());
    }
    QCOMPARE(marked, 1);
}

// Escape (and the fullscreen key) out of fullscreen gives the window back as it
// was: a maximised window stays maximised.
void WindowTest::escapeGivesBackTheStateBeforeFullscreen_data() {
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<int>("key");
    QTest::newRow("maximised, Escape") << true << int(Qt::Key_Escape);
    QTest::newRow("maximised, F") << true << int(Qt::Key_F);
    QTest::newRow("normal, Escape") << false << int(Qt::Key_Escape);
}

void WindowTest::escapeGivesBackTheStateBeforeFullscreen() {
    QFETCH(bool, maximised);
    QFETCH(int, key);
    Harness h;
    PlayerWindow& window = h.window();
    if (maximised) {
        window.showMaximized();
        QTRY_VERIFY(window.windowState() & Qt::WindowMaximized);
    }
    QWidget* root = h.find<QWidget>("rootView");
    QTest::keyClick(root, Qt::Key_F);
    QTRY_VERIFY(window.isFullScreen());
    QTest::keyClick(root, Qt::Key(key));
    QTRY_VERIFY(!window.isFullScreen());
    QCOMPARE(bool(window.windowState() & Qt::WindowMaximized), maximised);
    QVERIFY(window.isVisible()); // Escape in fullscreen does not close
    QVERIFY(h.events("closed").isEmpty());
}

// The media keys act as Space does, except that pause and stop never start
// playback.
void WindowTest::mediaKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("pausedBefore");
    QTest::addColumn<QStringList>("effect");
    QTest::newRow("play, playing") << int(Qt::Key_MediaPlay) << false << QStringList{"pause 1"};
    QTest::newRow("play, paused") << int(Qt::Key_MediaPlay) << true << QStringList{"pause 0"};
    QTest::newRow("play/pause, playing")
        << int(Qt::Key_MediaTogglePlayPause) << false << QStringList{"pause 1"};
    QTest::newRow("play/pause, paused")
        << int(Qt::Key_MediaTogglePlayPause) << true << QStringList{"pause 0"};
    QTest::newRow("pause, playing") << int(Qt::Key_MediaPause) << false << QStringList{"pause 1"};
    QTest::newRow("pause, paused") << int(Qt::Key_MediaPause) << true << QStringList{};
    QTest::newRow("stop, playing") << int(Qt::Key_MediaStop) << false << QStringList{"pause 1"};
    QTest::newRow("stop, paused") << int(Qt::Key_MediaStop) << true << QStringList{};
}

void WindowTest::mediaKeys() {
    QFETCH(int, key);
    QFETCH(bool, pausedBefore);
    QFETCH(QStringList, effect);
    Harness h;
    h.load();
    h.startPlaying();
    h.playAt(50, 100);
    if (pausedBefore)
        h.send(QByteArray(R"({"command":"pause"})"));
    h.player()->calls.clear();
    const qsizetype progressBefore = h.events("progress").size();
    // Media keys have no text, which QTest::keyClick insists on.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(h.find<QWidget>("rootView"), &press);
    QCOMPARE(h.player()->calls, effect);
    // A pause or resume by key is reported at once, as Space's is.
    QCOMPARE(h.events("progress").size(), progressBefore + effect.size());
}

VELMO_TEST_MAIN(WindowTest)
#include "test_window.moc"
