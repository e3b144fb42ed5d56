/*
 * Ties the media controls and the screen inhibitor to the player's life: start joins the bus when
 * there is one, showPlayback feeds each state to both, and stop, run again by the destructor, acts
 * only once.
 */
#include "desktop/desktop_integration.h"

#include "desktop/x11_screensaver.h"

#include <QDBusConnection>

namespace velmo::desktop {

bool integrationWanted() {
    const QByteArray off = qgetenv("VELMO_NO_DESKTOP_INTEGRATION");
    return off.isEmpty() || off == "0";
}

DesktopIntegration::DesktopIntegration(QObject* parent) : QObject(parent) {}

DesktopIntegration::~DesktopIntegration() {
    stop();
}

void DesktopIntegration::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        mpris_.registerOn(bus);
    inhibitor_ = std::make_unique<IdleInhibitor>(bus, X11ScreenSaver::open());
}

void DesktopIntegration::stop() {
    if (stopped_)
        return;
    stopped_ = true;
    if (inhibitor_)
        inhibitor_->setWanted(false);
    mpris_.unregister();
}

void DesktopIntegration::showPlayback(const PlaybackState& state) {
    mpris_.showPlayback(state);
    // After stop, states still shown reach the controls but never take the screen again.
    if (inhibitor_ && !stopped_)
        inhibitor_->setWanted(keepsScreenAwake(state));
}

} // namespace velmo::desktop
