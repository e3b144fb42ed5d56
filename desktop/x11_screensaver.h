#pragma once

// The X server's own screensaver, held off through the MIT-SCREEN-SAVER
// extension (libXss) on a connection of its own: the server lifts the
// suspension by itself if the process dies. The last way to keep the screen
// awake, for an X session without a desktop service for it.

#include <memory>

namespace velmo::desktop {

class X11ScreenSaver {
public:
    // Null unless the application runs on X11 and the server has the extension.
    static std::unique_ptr<X11ScreenSaver> open();
    ~X11ScreenSaver();

    // Suspending also wakes a screensaver that is already on.
    void setSuspended(bool suspended);

private:
    explicit X11ScreenSaver(void* display) : display_(display) {}
    void* display_; // an Xlib Display, kept opaque so that Xlib's macros stay in one file
};

} // namespace velmo::desktop
