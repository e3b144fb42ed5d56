#pragma once

// The player on the desktop: its media controls (MPRIS) and the screen kept
// awake while a media plays. The composition root makes one, unless the
// parent owns these itself (VELMO_NO_DESKTOP_INTEGRATION), hands it what
// playback shows, and connects the controls' requests where the window's keys
// and buttons go. Without a session bus there are no media controls and only
// the X server's screensaver is held off; nothing is said about it.

#include "desktop/idle_inhibitor.h"
#include "desktop/media_controls.h"
#include "desktop/mpris.h"
#include "playback/playback_state.h"

#include <QObject>

#include <memory>

namespace velmo::desktop {

// False when VELMO_NO_DESKTOP_INTEGRATION is set to anything but "" or "0".
bool integrationWanted();

class DesktopIntegration : public QObject {
    Q_OBJECT

public:
    explicit DesktopIntegration(QObject* parent = nullptr);
    ~DesktopIntegration() override;

    // Joins the session bus, if there is one.
    void start();
    // The player is closing: the screen is let go and the controls leave the bus.
    void stop();

    MprisService& mediaControls() { return mpris_; }

    void showPlayback(const PlaybackState& state);
    void showSettings(float volume, float rate) { mpris_.showSettings(volume, rate); }
    void mediaLoaded(const MediaTitles& titles) { mpris_.mediaLoaded(titles); }
    void showFullscreen(bool fullscreen) { mpris_.showFullscreen(fullscreen); }

private:
    MprisService mpris_;
    std::unique_ptr<IdleInhibitor> inhibitor_;
    bool stopped_ = false;
};

} // namespace velmo::desktop
