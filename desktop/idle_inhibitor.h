#pragma once

// Keeps the screen awake while it is wanted (while a media plays), by the
// first of these the session offers: the desktop portal's Inhibit with the idle
// flag, the freedesktop ScreenSaver service's Inhibit, the X server's own
// screensaver suspended. Calls on the bus do not wait for their answers; a
// route whose call fails gives way to the next for good. Without any route it
// does nothing, and says nothing.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

class QDBusPendingCallWatcher;

namespace velmo::desktop {

class X11ScreenSaver;

class IdleInhibitor : public QObject {
    Q_OBJECT

public:
    enum class Route { Portal, ScreenSaver, X11 };

    // `bus` may be disconnected (no session bus); `x11` may be null.
    IdleInhibitor(const QDBusConnection& bus, std::unique_ptr<X11ScreenSaver> x11,
                  QObject* parent = nullptr);
    ~IdleInhibitor() override;

    // Takes the inhibition, or releases it at once.
    void setWanted(bool wanted);
    bool wanted() const { return wanted_; }
    // An inhibition is in force (its answer has come).
    bool held() const { return held_.has_value(); }
    std::optional<Route> heldRoute() const;

private:
    struct Held {
        Route route;
        QDBusObjectPath request; // the portal's
        uint cookie = 0;         // the ScreenSaver service's
    };

    void chooseRoutes();
    void acquire();
    void acquired(QDBusPendingCallWatcher* call, Route route);
    void release();
    bool serviceOffered(const QString& name) const;

    QDBusConnection bus_;
    std::unique_ptr<X11ScreenSaver> x11_;
    bool routesChosen_ = false;
    std::vector<Route> routes_; // the ones still to try, best first
    bool wanted_ = false;
    bool asking_ = false;
    std::optional<Held> held_;
};

} // namespace velmo::desktop
