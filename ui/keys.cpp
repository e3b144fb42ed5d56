#include "ui/keys.h"

#include <QKeyEvent>

namespace velmo {

namespace {

struct KeyBinding {
    quint32 scanCode; // X11 key code of the key's position on a US keyboard
    int qtKey;        // the same key where no scan code is known
    KeyAction action;
};

constexpr KeyBinding kBindings[] = {
    {65, Qt::Key_Space, KeyAction::TogglePlay},   {113, Qt::Key_Left, KeyAction::SkipBack},
    {114, Qt::Key_Right, KeyAction::SkipForward}, {111, Qt::Key_Up, KeyAction::VolumeUp},
    {116, Qt::Key_Down, KeyAction::VolumeDown},   {58, Qt::Key_M, KeyAction::ToggleMute},
    {41, Qt::Key_F, KeyAction::ToggleFullscreen}, {39, Qt::Key_S, KeyAction::ToggleSubtitles},
    {9, Qt::Key_Escape, KeyAction::Escape},
};

// Media keys have no fixed position: the key they are decides. The play key
// of most keyboards and headsets is their one play/pause key.
constexpr KeyBinding kMediaBindings[] = {
    {0, Qt::Key_MediaPlay, KeyAction::TogglePlay},
    {0, Qt::Key_MediaTogglePlayPause, KeyAction::TogglePlay},
    {0, Qt::Key_MediaPause, KeyAction::PauseOnly},
    {0, Qt::Key_MediaStop, KeyAction::PauseOnly},
};

} // namespace

KeyAction keyActionFor(quint32 nativeScanCode, int qtKey) {
    for (const KeyBinding& binding : kMediaBindings) {
        if (binding.qtKey == qtKey)
            return binding.action;
    }
    for (const KeyBinding& binding : kBindings) {
        if (nativeScanCode != 0 ? binding.scanCode == nativeScanCode : binding.qtKey == qtKey)
            return binding.action;
    }
    return KeyAction::None;
}

KeyAction keyActionFor(const QKeyEvent& event) {
    return keyActionFor(event.nativeScanCode(), event.key());
}

} // namespace velmo
