/*
 * Builds the real environment: each event line goes to standard output with its newline and is
 * flushed at once. libvlc is looked for beside the executable and then in the configured system
 * folder, and fetchSubtitle stays null for the network.
 */
#include "app/environment.h"

#include "desktop/desktop_integration.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace velmo {

PlayerEnvironment realEnvironment() {
    PlayerEnvironment env;
    env.writeLine = [](const QByteArray& line) {
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    env.schedule = timerScheduler();
    env.engineFactory = createVlcEngine;
    env.engineFolders = {QCoreApplication::applicationDirPath() + QStringLiteral("/vlc"),
                         QStringLiteral(VELMO_SYSTEM_VLC_DIR)};
    env.terminate = [] {
        QCoreApplication::quit();
    };
    env.clock = [] {
        // A function-local static, started on the first read, so clock values count from that
        // moment.
        static QElapsedTimer steady = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return steady.nsecsElapsed() / 1e9;
    };
    env.inputFd = 0;
    env.desktopIntegration = desktop::integrationWanted();
    return env;
}

} // namespace velmo
