#pragma once

// The X server's command-line tools (xdotool, xprop, wmctrl, xwininfo) as the
// tests that drive a real player window call them.

#include <QString>
#include <QStringList>

namespace velmo::e2e {

// Runs `program` to its end while the event loop keeps running, so that the
// player's output is read as it comes, and returns what it printed on its
// standard output, trimmed; empty when it could not start.
QString runTool(const QString& program, const QStringList& arguments);

inline QString xdotool(const QStringList& arguments) {
    return runTool(QStringLiteral("xdotool"), arguments);
}

// The name of the window manager that runs on this display, empty when none
// does: without one no window goes fullscreen, maximised or iconic, and every
// test of those states would fail for a reason that is not the player's.
QString windowManagerName();

} // namespace velmo::e2e
