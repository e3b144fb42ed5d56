/*
 * Runs an X tool to its end and reads what it printed; the window manager's name is taken from the
 * first line that `wmctrl -m` prints.
 */
#include "x_tools.h"

#include <QProcess>
#include <QTest>

namespace velmo::e2e {

QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return {};
    // qWait keeps the event loop running between polls, where waitForFinished would block it.
    while (process.state() != QProcess::NotRunning)
        QTest::qWait(5);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString windowManagerName() {
    const QString name =
        runTool(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).section(QLatin1Char('\n'), 0, 0);
    // mid(6) drops the six characters of "Name: ".
    return name.startsWith(QLatin1String("Name: ")) ? name.mid(6) : QString();
}

} // namespace velmo::e2e
