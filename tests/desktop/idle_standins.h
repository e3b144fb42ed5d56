#pragma once

// Stand-ins for the desktop services that keep the screen awake, served by
// the test process on the private bus: the portal's Inhibit (its answers are
// Request objects, released by their Close) and the freedesktop ScreenSaver
// service. Each keeps what it was asked, in order, and what it holds now. The
// portal can be told to refuse, as one without a back-end for it does.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

namespace velmo::e2e {

// What either stand-in was asked, and what is held.
struct InhibitionLog {
    QStringList calls; // "portal Inhibit flags=8", "portal Close", "screensaver Inhibit", ...
    QSet<QString> held;
    int inhibits = 0;
    int releases = 0;
};

class PortalRequestStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    PortalRequestStandIn(QDBusConnection bus, QString path, InhibitionLog& log, QObject* parent);

public slots:
    void Close();

private:
    QDBusConnection bus_;
    QString path_;
    InhibitionLog& log_;
};

class PortalInhibitStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    PortalInhibitStandIn(QDBusConnection bus, InhibitionLog& log, bool refuse);

public slots:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options);

private:
    QDBusConnection bus_;
    InhibitionLog& log_;
    bool refuse_;
    int requests_ = 0;
};

class ScreenSaverStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit ScreenSaverStandIn(InhibitionLog& log) : log_(log) {}

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    InhibitionLog& log_;
    uint next_ = 41;
};

// Puts the stand-ins asked for on `bus` under their well-known names; false
// when the bus refused.
bool serveStandIns(QDBusConnection bus, InhibitionLog& log, bool portal, bool portalRefuses,
                   bool screenSaver, QObject* owner);

} // namespace velmo::e2e
