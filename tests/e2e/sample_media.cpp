/*
 * Builds test media at run time by running the ffmpeg found on the PATH with a list of options
 * chosen for each kind of clip. The helper appends the output path as the last argument and runs
 * the process to completion. It returns an empty string on success, or a message that tells why
 * ffmpeg was missing, hung or failed.
 */
#include "sample_media.h"

#include <QProcess>
#include <QStandardPaths>

namespace velmo::e2e {

namespace {

QString runFfmpeg(QStringList arguments, const QString& path) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return QStringLiteral("ffmpeg is not installed (scripts/deps installs it)");
    arguments << path;
    QProcess process;
    // Merging stderr into stdout lets readAll return ffmpeg's error text when it fails.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg, arguments);
    // Waits at most 60 s; if the process never started or is still running, errorString says
    // which.
    if (!process.waitForFinished(60000))
        return QStringLiteral("ffmpeg did not finish: %1").arg(process.errorString());
    // A crash counts as failure even when the exit code reads 0.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: %1").arg(QString::fromLocal8Bit(process.readAll()));
    return {};
}

} // namespace

// QString::arg fills every %1 with the same number: seconds 6 gives three 6-second inputs, so
// video and both tones end together.
QString generateClip(const QString& path, int seconds) {
    // No argument but the path has a space in it.
    const QStringList arguments =
        QStringLiteral("-nostdin -v error -y"
                       " -f lavfi -i testsrc2=size=320x240:rate=25:duration=%1"
                       " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=%1"
                       " -f lavfi -i sine=frequency=660:sample_rate=48000:duration=%1"
                       " -map 0:v -map 1:a -map 2:a"
                       " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p"
                       " -c:a aac -b:a 64k"
                       " -metadata:s:a:0 language=fas -metadata:s:a:1 language=eng")
            .arg(seconds)
            .split(QLatin1Char(' '));
    return runFfmpeg(arguments, path);
}

QString generateDarkClip(const QString& path, int seconds) {
    const QStringList arguments =
        QStringLiteral("-nostdin -v error -y"
                       " -f lavfi -i color=c=0x202020:size=320x180:rate=25:duration=%1"
                       " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p")
            .arg(seconds)
            .split(QLatin1Char(' '));
    return runFfmpeg(arguments, path);
}

QString generateGrainyDarkClip(const QString& path, int seconds) {
    // Splitting on single spaces works only because each token is separated by exactly one space
    // and none contains one.
    const QStringList arguments =
        QStringLiteral("-nostdin -v error -y"
                       " -f lavfi -i color=c=0x202020:size=320x180:rate=25:duration=%1"
                       " -vf noise=alls=12:allf=t"
                       " -c:v libx264 -preset ultrafast -qp 28 -g 25 -pix_fmt yuv420p"
                       " -movflags +faststart")
            .arg(seconds)
            .split(QLatin1Char(' '));
    return runFfmpeg(arguments, path);
}

QString remuxWithIndexFirst(const QString& from, const QString& to) {
    // With -c copy the streams are not re-encoded; only the container is rewritten, so +faststart
    // can move the index.
    return runFfmpeg({QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-y"), QStringLiteral("-i"), from, QStringLiteral("-c"),
                      QStringLiteral("copy"), QStringLiteral("-movflags"),
                      QStringLiteral("+faststart")},
                     to);
}

} // namespace velmo::e2e
