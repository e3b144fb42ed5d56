#pragma once

// A private D-Bus session bus for one test program: its own dbus-daemon with a
// configuration in a temporary folder, so that nothing of the machine's own
// session (if it has one) is seen or touched. Clients reach it by its address,
// given to them as DBUS_SESSION_BUS_ADDRESS.

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace velmo::e2e {

class SessionBus {
public:
    SessionBus() = default;
    ~SessionBus();

    // Starts the daemon; an empty string on success, else what went wrong.
    QString start();
    QString address() const { return address_; }
    // A connection of the test process to the bus, under `name`.
    QDBusConnection connect(const QString& name) const;
    // This environment with the bus as the session bus, for clients (in the C locale).
    QProcessEnvironment environment() const;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// Runs `program` with `arguments` against `bus` while the event loop keeps
// running (the test's own services on the bus answer meanwhile); its standard
// output, trimmed, or a null string when it failed.
QString runClient(const SessionBus& bus, const QString& program, const QStringList& arguments,
                  int* exitCode = nullptr);

} // namespace velmo::e2e
