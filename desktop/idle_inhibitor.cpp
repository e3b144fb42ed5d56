/*
 * Holds off screen blanking through the first route that works: routes are picked once, on the
 * first acquire, from what the bus offers, with X11 last. acquire sends its call without waiting,
 * and acquired either records the answer as the held inhibition or drops that route and tries the
 * next; release undoes whatever is held. setWanted is the only entry and changes nothing when the
 * wish is unchanged, while asking_ keeps a second call from going out while one is pending.
 */
#include "desktop/idle_inhibitor.h"

#include "desktop/x11_screensaver.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace velmo::desktop {

namespace {
constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalInterface = "org.freedesktop.portal.Inhibit";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr uint kPortalIdleFlag = 8;
constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kScreenSaverInterface = "org.freedesktop.ScreenSaver";
constexpr const char* kApplicationName = "velmo-player";
} // namespace

IdleInhibitor::IdleInhibitor(const QDBusConnection& bus, std::unique_ptr<X11ScreenSaver> x11,
                             QObject* parent)
    : QObject(parent), bus_(bus), x11_(std::move(x11)) {}

IdleInhibitor::~IdleInhibitor() {
    setWanted(false);
}

std::optional<IdleInhibitor::Route> IdleInhibitor::heldRoute() const {
    if (!held_)
        return std::nullopt;
    return held_->route;
}

void IdleInhibitor::setWanted(bool wanted) {
    // A repeated wish does nothing, so setWanted(true) while held or asking sends no second call.
    if (wanted == wanted_)
        return;
    wanted_ = wanted;
    if (wanted_)
        acquire();
    else
        release();
}

bool IdleInhibitor::serviceOffered(const QString& name) const {
    const QDBusConnectionInterface* daemon = bus_.interface();
    if (daemon == nullptr)
        return false;
    // Both queries wait for the bus's reply; they run only once per inhibitor, from chooseRoutes.
    if (daemon->isServiceRegistered(name).value())
        return true;
    // A service the bus starts when it is first called.
    return daemon->activatableServiceNames().value().contains(name);
}

void IdleInhibitor::chooseRoutes() {
    routesChosen_ = true;
    if (bus_.isConnected()) {
        if (serviceOffered(QLatin1String(kPortalService)))
            routes_.push_back(Route::Portal);
        if (serviceOffered(QLatin1String(kScreenSaverService)))
            routes_.push_back(Route::ScreenSaver);
    }
    if (x11_)
        routes_.push_back(Route::X11);
}

void IdleInhibitor::acquire() {
    if (!routesChosen_)
        chooseRoutes();
    // Nothing to do while an inhibition is in force or a call is pending; with no routes left the
    // screen is simply not held.
    if (held_ || asking_ || routes_.empty())
        return;
    const Route route = routes_.front();
    QDBusMessage call;
    switch (route) {
    // The X11 route needs no answer, so it is held at once.
    case Route::X11:
        x11_->setSuspended(true);
        held_ = Held{Route::X11, {}, 0};
        return;
    case Route::Portal:
        call = QDBusMessage::createMethodCall(
            QLatin1String(kPortalService), QLatin1String(kPortalPath),
            QLatin1String(kPortalInterface), QStringLiteral("Inhibit"));
        // Portal Inhibit arguments: an empty parent window, the flags and no options.
        call << QString() << kPortalIdleFlag << QVariantMap();
        break;
    case Route::ScreenSaver:
        call = QDBusMessage::createMethodCall(
            QLatin1String(kScreenSaverService), QLatin1String(kScreenSaverPath),
            QLatin1String(kScreenSaverInterface), QStringLiteral("Inhibit"));
        call << QLatin1String(kApplicationName) << QString();
        break;
    }
    asking_ = true;
    // The watcher is a child of the inhibitor and is freed later in acquired.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, route](QDBusPendingCallWatcher* w) { acquired(w, route); });
}

void IdleInhibitor::acquired(QDBusPendingCallWatcher* call, Route route) {
    call->deleteLater();
    asking_ = false;
    // A failed call drops its route only while that route is still first, so a stale answer cannot
    // remove another route.
    if (call->isError()) {
        // This route is not to be had here: the next one, for good.
        if (!routes_.empty() && routes_.front() == route)
            routes_.erase(routes_.begin());
        if (wanted_)
            acquire();
        return;
    }
    Held held{route, {}, 0};
    // The portal answers with a request object path that Close later ends; the ScreenSaver service
    // answers with a cookie for UnInhibit.
    if (route == Route::Portal)
        held.request = QDBusPendingReply<QDBusObjectPath>(*call).value();
    else
        held.cookie = QDBusPendingReply<uint>(*call).value();
    held_ = held;
    // Paused, ended or closed while the answer was on its way.
    if (!wanted_)
        release();
}

void IdleInhibitor::release() {
    if (!held_)
        return; // an answer still to come is released when it comes
    // Copied and cleared first, so held() is already false when the release messages go out.
    const Held held = *held_;
    held_.reset();
    switch (held.route) {
    case Route::X11:
        x11_->setSuspended(false);
        return;
    case Route::Portal:
        // Release calls are sent without waiting for any answer or error.
        bus_.send(QDBusMessage::createMethodCall(QLatin1String(kPortalService), held.request.path(),
                                                 QLatin1String(kRequestInterface),
                                                 QStringLiteral("Close")));
        return;
    case Route::ScreenSaver: {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(kScreenSaverService), QLatin1String(kScreenSaverPath),
            QLatin1String(kScreenSaverInterface), QStringLiteral("UnInhibit"));
        call << held.cookie;
        bus_.send(call);
        return;
    }
    }
}

} // namespace velmo::desktop
