/*
 * X11ScreenSaver::open returns an object only on the xcb platform, with a Display of its own and a
 * server offering version 1.1 or later of the extension, closing that Display on any refusal. The
 * object then owns the Display until it is destroyed, and setSuspended turns suspension on or off.
 */
#include "desktop/x11_screensaver.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace velmo::desktop {

namespace {
::Display* xDisplay(void* display) {
    return static_cast<::Display*>(display);
}
} // namespace

std::unique_ptr<X11ScreenSaver> X11ScreenSaver::open() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Suspension came with version 1.1 of the extension.
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase) ||
        !XScreenSaverQueryVersion(display, &major, &minor) || major < 1 ||
        (major == 1 && minor < 1)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<X11ScreenSaver>(new X11ScreenSaver(display));
}

X11ScreenSaver::~X11ScreenSaver() {
    XCloseDisplay(xDisplay(display_));
}

void X11ScreenSaver::setSuspended(bool suspended) {
    ::Display* display = xDisplay(display_);
    // Resetting first ends a screensaver already showing; XFlush sends both requests at once, as
    // nothing else on this connection would flush them.
    if (suspended)
        XResetScreenSaver(display);
    XScreenSaverSuspend(display, suspended ? True : False);
    XFlush(display);
}

} // namespace velmo::desktop
