// The player process: the parts made and wired by VelmoPlayerApp, one window,
// driven over standard input and output.

#include "app/command_line.h"
#include "app/player_app.h"
#include "common/temp_dir.h"
#include "engine/engine_setup.h"
#include "protocol/event_output.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <csignal>
#include <unistd.h>

int main(int argc, char** argv) {
    // --version and --help need no display, and Qt must not see them.
    if (const std::optional<int> status = velmo::handleCommandLine(argc, argv))
        return *status;
    // A parent that has gone is noticed by the failing write, never by a
    // signal that ends the process mid-line.
    std::signal(SIGPIPE, SIG_IGN);
    // Before Qt and libvlc start their threads: each media's buffers go back
    // to the system when the media goes.
    velmo::configureAllocator();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmo Player"));
    // Task switchers and docks find the desktop file, its name and icon, by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmo-player"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmo-player.svg")));
    QApplication::setQuitOnLastWindowClosed(true);

    // Events go out through a queue of their own, so that a parent that reads
    // slowly never holds up the window.
    velmo::EventOutput output(STDOUT_FILENO);
    velmo::PlayerEnvironment environment = velmo::realEnvironment();
    environment.writeLine = [&output](const QByteArray& line) {
        output.write(line);
    };
    velmo::VelmoPlayerApp player(std::move(environment));
    QObject::connect(&output, &velmo::EventOutput::readerGone, &player,
                     &velmo::VelmoPlayerApp::parentGone);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &player,
                     [&player] { player.terminateNow(); });
    QTimer::singleShot(0, &player, [&player] { player.start(); });
    app.exec();
    // The last events ("closed" among them) reach the parent before the
    // process ends, unless the parent has gone.
    output.finish();
    velmo::removeProcessTempDirectory();
    return 0;
}
