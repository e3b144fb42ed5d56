// The shortcut table: keys act by their physical position (the X11 key code),
// whatever the layout types there; without a key code (offscreen platform,
// synthetic events) the Qt key stands in.

#include "support/test_main.h"
#include "ui/keys.h"

#include <QKeyEvent>

using namespace velmo;

// Registers KeyAction with the meta-type system so it can serve as a column type in the data table
// and be read back by QFETCH.
Q_DECLARE_METATYPE(velmo::KeyAction)

class TestKeys : public QObject {
    Q_OBJECT

private slots:
    void keyAction_data();
    void keyAction();
};

void TestKeys::keyAction_data() {
    // Columns per row: key code, Qt key, typed text, modifiers, auto-repeat, expected action.
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<KeyAction>("action");

    // Default-constructed flags: no modifiers.
    const Qt::KeyboardModifiers none;
    // US layout under X11.
    QTest::newRow("space") << 65u << int(Qt::Key_Space) << " " << none << false
                           << KeyAction::TogglePlay;
    QTest::newRow("left") << 113u << int(Qt::Key_Left) << "" << none << false
                          << KeyAction::SkipBack;
    QTest::newRow("right") << 114u << int(Qt::Key_Right) << "" << none << false
                           << KeyAction::SkipForward;
    QTest::newRow("up") << 111u << int(Qt::Key_Up) << "" << none << false << KeyAction::VolumeUp;
    QTest::newRow("down") << 116u << int(Qt::Key_Down) << "" << none << false
                          << KeyAction::VolumeDown;
    QTest::newRow("m") << 58u << int(Qt::Key_M) << "m" << none << false << KeyAction::ToggleMute;
    QTest::newRow("f") << 41u << int(Qt::Key_F) << "f" << none << false
                       << KeyAction::ToggleFullscreen;
    QTest::newRow("s") << 39u << int(Qt::Key_S) << "s" << none << false
                       << KeyAction::ToggleSubtitles;
    QTest::newRow("escape") << 9u << int(Qt::Key_Escape) << "\x1b" << none << false
                            << KeyAction::Escape;
    // Positions outside the table, like this one and return below, give None even when a key code
    // is present.
    QTest::newRow("other key") << 38u << int(Qt::Key_A) << "a" << none << false << KeyAction::None;
    QTest::newRow("return") << 36u << int(Qt::Key_Return) << "\r" << none << false
                            << KeyAction::None;

    // Modifiers are not looked at; a held key acts at every repeat.
    QTest::newRow("shift+s") << 39u << int(Qt::Key_S) << "S"
                             << Qt::KeyboardModifiers(Qt::ShiftModifier) << false
                             << KeyAction::ToggleSubtitles;
    // Control held with no text typed still gives the action, so the event's text is not what
    // decides.
    QTest::newRow("ctrl+f") << 41u << int(Qt::Key_F) << ""
                            << Qt::KeyboardModifiers(Qt::ControlModifier) << false
                            << KeyAction::ToggleFullscreen;
    // Auto-repeat set: a repeated press maps to the same action as the first.
    QTest::newRow("up held") << 111u << int(Qt::Key_Up) << "" << none << true
                             << KeyAction::VolumeUp;

    // Persian layout: the same positions type Persian letters (Qt reports the
    // letter's code point as the key).
    QTest::newRow("fa: s position")
        << 39u << 0x0633 << QStringLiteral("س") << none << false << KeyAction::ToggleSubtitles;
    // The Persian rows keep the US key codes (39, 41, 58, 65) while the Qt key is a Persian code
    // point, so only the key code can pick the action.
    QTest::newRow("fa: f position")
        << 41u << 0x0628 << QStringLiteral("ب") << none << false << KeyAction::ToggleFullscreen;
    QTest::newRow("fa: m position")
        << 58u << 0x067E << QStringLiteral("پ") << none << false << KeyAction::ToggleMute;
    QTest::newRow("fa: space") << 65u << int(Qt::Key_Space) << " " << none << false
                               << KeyAction::TogglePlay;
    // The code that gives None under US gives None here too; the layout changes nothing for it.
    QTest::newRow("fa: a position")
        << 38u << 0x0634 << QStringLiteral("ش") << none << false << KeyAction::None;
    // Dvorak: the key that types "s" sits where US has ";"; position decides.
    QTest::newRow("dvorak: s typed elsewhere")
        << 47u << int(Qt::Key_S) << "s" << none << false << KeyAction::None;
    // Code 47 typing s gave None, while code 39 typing o gives subtitles: when a code is present,
    // the position wins over the key.
    QTest::newRow("dvorak: s position types o")
        << 39u << int(Qt::Key_O) << "o" << none << false << KeyAction::ToggleSubtitles;

    // Media keys act by the key they are, with the X11 key codes of evdev's
    // play/pause (172), pause (209) and stop (174), or a code that a
    // keyboard's vendor chose, or none.
    QTest::newRow("media play/pause key")
        << 172u << int(Qt::Key_MediaPlay) << "" << none << false << KeyAction::TogglePlay;
    // Code 0: the media key is recognised with no key code at all.
    QTest::newRow("media toggle key")
        << 0u << int(Qt::Key_MediaTogglePlayPause) << "" << none << false << KeyAction::TogglePlay;
    // Pause and stop both map to PauseOnly, not to the toggle the play keys give.
    QTest::newRow("media pause key")
        << 209u << int(Qt::Key_MediaPause) << "" << none << false << KeyAction::PauseOnly;
    QTest::newRow("media stop key")
        << 174u << int(Qt::Key_MediaStop) << "" << none << false << KeyAction::PauseOnly;
    // A media play key that arrives with the code the table gives to space still toggles play.
    QTest::newRow("media play key at an odd code")
        << 65u << int(Qt::Key_MediaPlay) << "" << none << false << KeyAction::TogglePlay;
    // A media key other than play, pause or stop gives None.
    QTest::newRow("media next key")
        << 171u << int(Qt::Key_MediaNext) << "" << none << false << KeyAction::None;

    // No key code: the Qt key decides.
    QTest::newRow("no code: space")
        << 0u << int(Qt::Key_Space) << " " << none << false << KeyAction::TogglePlay;
    // With code 0, each row below falls back to the Qt key and expects the same action as its US
    // row.
    QTest::newRow("no code: left")
        << 0u << int(Qt::Key_Left) << "" << none << false << KeyAction::SkipBack;
    QTest::newRow("no code: right")
        << 0u << int(Qt::Key_Right) << "" << none << false << KeyAction::SkipForward;
    QTest::newRow("no code: up") << 0u << int(Qt::Key_Up) << "" << none << false
                                 << KeyAction::VolumeUp;
    QTest::newRow("no code: down")
        << 0u << int(Qt::Key_Down) << "" << none << false << KeyAction::VolumeDown;
    QTest::newRow("no code: m") << 0u << int(Qt::Key_M) << "m" << none << false
                                << KeyAction::ToggleMute;
    QTest::newRow("no code: f") << 0u << int(Qt::Key_F) << "f" << none << false
                                << KeyAction::ToggleFullscreen;
    QTest::newRow("no code: s") << 0u << int(Qt::Key_S) << "s" << none << false
                                << KeyAction::ToggleSubtitles;
    QTest::newRow("no code: escape")
        << 0u << int(Qt::Key_Escape) << "\x1b" << none << false << KeyAction::Escape;
    QTest::newRow("no code: other")
        << 0u << int(Qt::Key_A) << "a" << none << false << KeyAction::None;
    // The fallback knows only the Qt keys listed above, so a Persian code point without a key code
    // gives None.
    QTest::newRow("no code: persian letter")
        << 0u << 0x0633 << QStringLiteral("س") << none << false << KeyAction::None;
}

// Each row is checked against both overloads: the one taking a code and a key, and the one taking
// a whole key event.
void TestKeys::keyAction() {
    QFETCH(quint32, scanCode);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, autoRepeat);
    QFETCH(KeyAction, action);

    // The two-argument form never sees text, modifiers or auto-repeat, so rows that vary those
    // test only the event form.
    QCOMPARE(keyActionFor(scanCode, key), action);
    // The row's code becomes the event's native scan code; the native virtual key and native
    // modifiers stay 0.
    const QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text, autoRepeat);
    QCOMPARE(keyActionFor(event), action);
}

VELMO_TEST_MAIN(TestKeys)
#include "test_ui_keys.moc"
