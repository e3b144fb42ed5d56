/*
 * Answers the desktop's screen-awake calls inside the test process and records each one in a
 * shared InhibitionLog. A portal Inhibit either refuses with a D-Bus error or creates a Request
 * object at a fresh path and marks that path as held. Closing the Request releases the path and
 * removes the object. ScreenSaver Inhibit hands out numbered cookies, and UnInhibit releases them.
 * serveStandIns publishes whichever services are asked for on the given bus.
 */
#include "idle_standins.h"

#include <QDBusError>

namespace velmo::e2e {

PortalRequestStandIn::PortalRequestStandIn(QDBusConnection bus, QString path, InhibitionLog& log,
                                           QObject* parent)
    : QObject(parent), bus_(bus), path_(std::move(path)), log_(log) {}

void PortalRequestStandIn::Close() {
    log_.calls << QStringLiteral("portal Close");
    // A release is counted only when the path was still held, so releases cannot outnumber
    // inhibits.
    if (log_.held.remove(path_))
        ++log_.releases;
    bus_.unregisterObject(path_);
    // Deletion is deferred because the object is still inside its own slot, which the bus is
    // running.
    deleteLater();
}

PortalInhibitStandIn::PortalInhibitStandIn(QDBusConnection bus, InhibitionLog& log, bool refuse)
    : bus_(bus), log_(log), refuse_(refuse) {}

QDBusObjectPath PortalInhibitStandIn::Inhibit(const QString&, uint flags, const QVariantMap&) {
    log_.calls << QStringLiteral("portal Inhibit flags=%1").arg(flags);
    if (refuse_) {
        // Through QDBusContext the caller receives the NotSupported error, and the empty path
        // returned here is not sent.
        sendErrorReply(QDBusError::NotSupported, QStringLiteral("no back-end for Inhibit"));
        return {};
    }
    const QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/1_0/t%1").arg(++requests_);
    auto* request = new PortalRequestStandIn(bus_, path, log_, this);
    bus_.registerObject(path, request, QDBusConnection::ExportAllSlots);
    log_.held.insert(path);
    ++log_.inhibits;
    return QDBusObjectPath(path);
}

uint ScreenSaverStandIn::Inhibit(const QString& application, const QString&) {
    log_.calls << QStringLiteral("screensaver Inhibit %1").arg(application);
    // Cookies count up from 41 and are held as decimal strings, in the same set as the portal's
    // request paths.
    const uint cookie = next_++;
    log_.held.insert(QString::number(cookie));
    ++log_.inhibits;
    return cookie;
}

void ScreenSaverStandIn::UnInhibit(uint cookie) {
    log_.calls << QStringLiteral("screensaver UnInhibit");
    if (log_.held.remove(QString::number(cookie)))
        ++log_.releases;
}

bool serveStandIns(QDBusConnection bus, InhibitionLog& log, bool portal, bool portalRefuses,
                   bool screenSaver, QObject* owner) {
    if (portal) {
        auto* inhibit = new PortalInhibitStandIn(bus, log, portalRefuses);
        inhibit->setParent(owner);
        // The object is registered before the well-known name, and the first refusal returns false
        // without undoing anything already registered.
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), inhibit,
                                QDBusConnection::ExportAllSlots) ||
            !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
            return false;
    }
    if (screenSaver) {
        auto* saver = new ScreenSaverStandIn(log);
        saver->setParent(owner);
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), saver,
                                QDBusConnection::ExportAllSlots) ||
            !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")))
            return false;
    }
    return true;
}

} // namespace velmo::e2e
