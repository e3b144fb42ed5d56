// The player as a parent lives with it: the real binary on pipes the test
// holds itself, so that it can stop reading, close its end of either pipe, or
// vanish as a crashed parent does. Quitting, the settings a "load" brings, the
// reports of subtitle switches, and the temporary files of every way out.

#include "http_server.h"
#include "player_process.h"
#include "sample_media.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

using velmo::e2e::HttpServer;
using velmo::e2e::PlayerProcess;
using Event = PlayerProcess::Event;
using velmo::e2e::command;

extern char** environ;

namespace {

constexpr int kStartMs = 20000; // from "load" to a moving position
constexpr int kSoonMs = 10000;  // for what follows a command
constexpr int kExitMs = 15000;  // from the cause to the end of the process

const QByteArray kPage1 = "<html><body>not a subtitle file</body></html>\n";
const QByteArray kPage2 = "<html><body>not one either</body></html>\n";

// The whole screen as raw pixels (ImageMagick's import), empty when it fails.
QByteArray screen() {
    QProcess grab;
    grab.start(QStringLiteral("import"), {"-window", "root", "-depth", "8", "rgb:-"});
    if (!grab.waitForStarted(5000))
        return {};
    QByteArray pixels;
    QElapsedTimer clock;
    clock.start();
    while (grab.state() != QProcess::NotRunning && clock.elapsed() < 20000) {
        QTest::qWait(20);
        pixels += grab.readAllStandardOutput();
    }
    pixels += grab.readAllStandardOutput();
    return grab.exitCode() == 0 ? pixels : QByteArray();
}

QString program() {
    return qEnvironmentVariable("VELMO_TEST_PLAYER", QStringLiteral(VELMO_PLAYER_BINARY));
}

// The player on two pipes of the test's own making: what it writes is read
// only when the test asks, and either end can be closed at any moment.
class PipedPlayer {
public:
    struct Line {
        QJsonObject object;
        QString type() const { return object.value(QStringLiteral("type")).toString(); }
        double number(const char* key) const { return object.value(QLatin1String(key)).toDouble(); }
    };

    ~PipedPlayer() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        closeInput();
        closeOutput();
    }

    // `pipeSize`: the capacity of the events pipe, 0 for the system's own.
    bool start(const QString& runtimeDir, int pipeSize = 0) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return false;
        if (pipeSize > 0 && ::fcntl(out[1], F_SETPIPE_SZ, pipeSize) < 0)
            return false;
        input_ = in[1];
        output_ = out[0];
        ::fcntl(input_, F_SETFL, O_NONBLOCK);
        ::fcntl(output_, F_SETFL, O_NONBLOCK);
        errFile_ = std::make_unique<QTemporaryFile>();
        if (!errFile_->open())
            return false;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        if (env.value(QStringLiteral("DISPLAY")).isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QList<QByteArray> texts;
        for (const QString& entry : env.toStringList())
            texts << entry.toLocal8Bit();
        std::vector<char*> envp;
        for (QByteArray& text : texts)
            envp.push_back(text.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errFile_->handle(), 2);
        QByteArray path = program().toLocal8Bit();
        char* argv[] = {path.data(), nullptr};
        const int failed =
            ::posix_spawn(&pid_, path.constData(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        return failed == 0;
    }

    pid_t pid() const { return pid_; }

    bool send(const QJsonObject& command) {
        QByteArray bytes = QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n';
        QElapsedTimer clock;
        clock.start();
        while (!bytes.isEmpty() && input_ >= 0 && clock.elapsed() < 5000) {
            const ssize_t n = ::write(input_, bytes.constData(), size_t(bytes.size()));
            if (n > 0)
                bytes.remove(0, n);
            else
                QTest::qWait(10);
        }
        return bytes.isEmpty();
    }

    // Takes in whatever the events pipe holds now.
    void read() {
        if (output_ < 0)
            return;
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            pending_.append(buffer, n);
        }
        for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
            const QByteArray text = pending_.left(end);
            pending_.remove(0, end + 1);
            const QJsonDocument document = QJsonDocument::fromJson(text);
            if (!document.isObject())
                faults_ << QString::fromUtf8(text);
            lines_.append({document.object()});
        }
    }

    // Reads until a line of `type` at `from` or later that `accept` takes;
    // its index, or -1.
    qsizetype waitFor(const QString& type, int ms,
                      const std::function<bool(const Line&)>& accept = {}, qsizetype from = 0) {
        qsizetype found = -1;
        (void)QTest::qWaitFor(
            [&] {
                read();
                for (qsizetype i = from; i < lines_.size(); ++i) {
                    if (lines_[i].type() == type && (!accept || accept(lines_[i]))) {
                        found = i;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }

    // Bytes written by the player that the test has not read.
    int unread() const {
        int bytes = 0;
        return output_ >= 0 && ::ioctl(output_, FIONREAD, &bytes) == 0 ? bytes : 0;
    }

    void closeInput() {
        if (input_ >= 0)
            ::close(input_);
        input_ = -1;
    }
    void closeOutput() {
        if (output_ >= 0)
            ::close(output_);
        output_ = -1;
    }

    bool waitForExit(int ms) {
        return QTest::qWaitFor(
            [this] {
                if (exited_)
                    return true;
                if (::waitpid(pid_, &status_, WNOHANG) == pid_)
                    exited_ = true;
                return exited_;
            },
            ms);
    }
    bool running() { return !waitForExit(0); }
    // "exit status 0", "killed by signal 13", ...
    QString howItEnded() const {
        if (!exited_)
            return QStringLiteral("still running");
        if (WIFSIGNALED(status_))
            return QStringLiteral("killed by signal %1").arg(WTERMSIG(status_));
        return QStringLiteral("exit status %1").arg(WEXITSTATUS(status_));
    }

    const QList<Line>& lines() const { return lines_; }
    QStringList faults() const { return faults_; }
    QString describe() const {
        QStringList text{howItEnded(), QStringLiteral("last lines:")};
        for (qsizetype i = std::max<qsizetype>(0, lines_.size() - 6); i < lines_.size(); ++i)
            text << QString::fromUtf8(
                QJsonDocument(lines_[i].object).toJson(QJsonDocument::Compact));
        QFile err(errFile_ ? errFile_->fileName() : QString());
        if (err.open(QIODevice::ReadOnly)) {
            QStringList errLines;
            for (const QByteArray& line : err.readAll().split('\n')) {
                if (!line.startsWith("ALSA lib "))
                    errLines << QString::fromLocal8Bit(line);
            }
            text << QStringLiteral("stderr (end):")
                 << errLines.mid(std::max<qsizetype>(0, errLines.size() - 15));
        }
        return text.join(QLatin1Char('\n'));
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int status_ = 0;
    bool exited_ = false;
    QByteArray pending_;
    QList<Line> lines_;
    QStringList faults_;
    std::unique_ptr<QTemporaryFile> errFile_;
};

} // namespace

class ParentEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void quitEndsWithoutClosed_data();
    void quitEndsWithoutClosed();
    void loadSettingsAreLimited_data();
    void loadSettingsAreLimited();
    void switchingSubtitlesOnIsReported_data();
    void switchingSubtitlesOnIsReported();
    void keyShowingAnEmbeddedTrackIsReported();
    void parentGoneEndsThePlayer_data();
    void parentGoneEndsThePlayer();
    void endOfInputAloneKeepsItOpen();
    void parentThatStopsReading();
    void temporaryFilesGoWithTheirTrackAndPlayer_data();
    void temporaryFilesGoWithTheirTrackAndPlayer();
    void playersKeepTheirFilesApart();

private:
    QString url(const QString& path) const { return server_->url(path).toString(); }
    QJsonObject load(const QString& media, const QStringList& tracks = {},
                     const QJsonObject& settings = {}) const;
    PlayerProcess& startPlayer();
    // The folder of the player with `pid` and the files in it (names).
    QString folderOf(qint64 pid) const;
    QStringList filesOf(qint64 pid) const;
    // Everything under the players' shared private folder, as relative paths.
    QStringList everythingLeft() const;
    // The subtitle files handed to an engine, wherever they are in there.
    QStringList handedFiles() const;
    static bool playing(const PipedPlayer::Line& line, double from = 0.5) {
        return line.number("position") >= from &&
               line.object.value(QStringLiteral("paused")) == QJsonValue(false);
    }

    QTemporaryDir media_;
    std::unique_ptr<QTemporaryDir> runtime_;
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<PlayerProcess> player_;
};

void ParentEndToEndTest::initTestCase() {
    // A player that has gone must not take the test with it.
    ::signal(SIGPIPE, SIG_IGN);
    QVERIFY(media_.isValid());
    for (const auto& [name, seconds] : {std::pair{"clip.mp4", 4}, std::pair{"long.mp4", 90}}) {
        const QString problem = velmo::e2e::generateClip(media_.filePath(name), seconds);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    QVERIFY(QFile::copy(media_.filePath("long.mp4"), media_.filePath("second.mp4")));
    // The long clip with a subtitle track of its own, drawn by libvlc.
    {
        QFile srt(media_.filePath("embedded.srt"));
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:00,000 --> 00:01:30,000\nEingebettet\n");
    }
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-v", "error", "-y", "-i", media_.filePath("long.mp4"), "-i",
                  media_.filePath("embedded.srt"), "-map", "0", "-map", "1", "-c", "copy", "-c:s",
                  "mov_text", "-metadata:s:s:0", "language=deu", media_.filePath("embedded.mp4")});
    QVERIFY(ffmpeg.waitForFinished(120000));
    QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAll().constData());
    server_ = std::make_unique<HttpServer>(media_.path());
    // Bodies that are no SRT: handed to the engine through a file.
    server_->serve(QStringLiteral("/page1.srt"), 404, kPage1, "text/html");
    server_->serve(QStringLiteral("/page2.srt"), 404, kPage2, "text/html");
    // An empty answer: a failed download.
    server_->serve(QStringLiteral("/empty.srt"), 404, QByteArray());
    QVERIFY(server_->listen());
}

void ParentEndToEndTest::init() {
    runtime_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid());
}

void ParentEndToEndTest::cleanup() {
    if (!player_)
        return;
    if (QTest::currentTestFailed())
        qWarning().noquote() << player_->describe();
    const QStringList faults = player_->protocolFaults();
    player_.reset();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QJsonObject ParentEndToEndTest::load(const QString& media, const QStringList& tracks,
                                     const QJsonObject& settings) const {
    QJsonArray subtitles;
    for (const QString& track : tracks) {
        const QString address = track.startsWith(QLatin1Char('/')) ? url(track) : track;
        subtitles.append(QJsonObject{{"url", address}, {"language", "فارسی"}});
    }
    QJsonObject object =
        command("load", {{"title", "parent"}, {"url", url(media)}, {"subtitles", subtitles}});
    if (!settings.isEmpty())
        object.insert(QStringLiteral("settings"), settings);
    return object;
}

PlayerProcess& ParentEndToEndTest::startPlayer() {
    player_ = std::make_unique<PlayerProcess>();
    player_->setEnvironmentValue(QStringLiteral("XDG_RUNTIME_DIR"), runtime_->path());
    if (!player_->start())
        qWarning("the player did not start");
    return *player_;
}

QString ParentEndToEndTest::folderOf(qint64 pid) const {
    return runtime_->filePath(QStringLiteral("velmo/player-%1").arg(pid));
}

QStringList ParentEndToEndTest::filesOf(qint64 pid) const {
    return QDir(folderOf(pid)).entryList({QStringLiteral("velmo-sub-*")}, QDir::Files);
}

QStringList ParentEndToEndTest::handedFiles() const {
    return everythingLeft().filter(QRegularExpression(QStringLiteral("(^|/)velmo-sub-[^/]*$")));
}

QStringList ParentEndToEndTest::everythingLeft() const {
    QStringList left;
    const QDir shared(runtime_->filePath(QStringLiteral("velmo")));
    for (const QString& entry :
         shared.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        left << entry;
        for (const QString& inner :
             QDir(shared.filePath(entry))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            left << entry + QLatin1Char('/') + inner;
    }
    return left;
}

// Quit (its key, or the item of the window's menu) ends the process with
// status 0 and without "closed"; this player's temporary files go with it.
void ParentEndToEndTest::quitEndsWithoutClosed_data() {
    QTest::addColumn<QStringList>("steps"); // xdotool steps after the window is active
    QTest::newRow("Ctrl+Q") << QStringList{"key", "--clearmodifiers", "ctrl+q"};
    // The menu's third item (About, Hide, Quit) by the keyboard.
    QTest::newRow("window menu") << QStringList{"click", "3",    "sleep", "0.5",   "key",
                                                "Down",  "Down", "Down",  "Return"};
}

void ParentEndToEndTest::quitEndsWithoutClosed() {
    QFETCH(QStringList, steps);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (scripts/with-x)");
    PlayerProcess& player = startPlayer();
    player.send(load(QStringLiteral("/long.mp4"), {QStringLiteral("/page1.srt")}));
    QVERIFY2(player.waitFor(QStringLiteral("progress"), kStartMs,
                            [](const Event& e) { return e.number("position") >= 0.5; }) >= 0,
             qPrintable(player.describe()));
    // The first track loads by itself and, being no SRT, goes to the engine.
    QVERIFY2(QTest::qWaitFor([&] { return !handedFiles().isEmpty(); }, kSoonMs),
             qPrintable(player.describe()));

    // The player's window, the pointer over it.
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--pid",
                                             QString::number(player.processId())});
    QVERIFY(search.waitForFinished(kSoonMs));
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).split('\n').first();
    QVERIFY2(!window.isEmpty(), "no window of the player");
    // The window has the focus from its start on (openbox here does not
    // activate windows on request).
    QStringList arguments{"mousemove", "--window", window, "200", "150"};
    arguments << steps;
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    QVERIFY(QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, kSoonMs));

    QVERIFY2(player.waitForExit(kExitMs), qPrintable(player.describe()));
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 0);
    QCOMPARE(player.count(QStringLiteral("closed")), qsizetype(0));
    QVERIFY2(handedFiles().isEmpty(), qPrintable(everythingLeft().join(' ')));
}

// A "load"'s saved volume and speed are limited as the commands limit them,
// and reported so.
void ParentEndToEndTest::loadSettingsAreLimited_data() {
    QTest::addColumn<double>("volume");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("limitedVolume");
    QTest::addColumn<double>("limitedRate");
    QTest::newRow("volume 5, rate 0") << 5.0 << 0.0 << 1.0 << 0.25;
    QTest::newRow("volume -1, rate 10") << -1.0 << 10.0 << 0.0 << 3.0;
    QTest::newRow("volume 0.5, rate -3") << 0.5 << -3.0 << 0.5 << 0.25;
}

void ParentEndToEndTest::loadSettingsAreLimited() {
    QFETCH(double, volume);
    QFETCH(double, rate);
    QFETCH(double, limitedVolume);
    QFETCH(double, limitedRate);
    PlayerProcess& player = startPlayer();
    player.send(load(QStringLiteral("/long.mp4"), {}, {{"volume", volume}, {"rate", rate}}));
    const qsizetype first = player.waitFor(QStringLiteral("progress"), kStartMs);
    QVERIFY2(first >= 0, qPrintable(player.describe()));
    for (const Event& progress : player.events(QStringLiteral("progress"))) {
        QCOMPARE(progress.number("volume"), limitedVolume);
        QCOMPARE(progress.number("rate"), limitedRate);
    }
    // "setRate" without a number applies the current speed, and reports.
    player.send(command("setRate"));
    const qsizetype settings = player.waitFor(QStringLiteral("settings"), kSoonMs);
    QVERIFY2(settings >= 0, qPrintable(player.describe()));
    QCOMPARE(player.events()[settings].number("volume"), limitedVolume);
    QCOMPARE(player.events()[settings].number("rate"), limitedRate);
    player.send(command("close"));
    QVERIFY2(player.waitForExit(kExitMs), qPrintable(player.describe()));
}

// Subtitles off in the saved settings, then a track chosen whose download
// fails, or whose URL cannot be fetched at all: subtitles are wanted from the
// choice on, and the parent is told so.
void ParentEndToEndTest::switchingSubtitlesOnIsReported_data() {
    QTest::addColumn<QString>("track");
    QTest::newRow("empty answer") << QStringLiteral("/empty.srt");
    QTest::newRow("no scheme") << QStringLiteral("subs/fa.srt");
}

void ParentEndToEndTest::switchingSubtitlesOnIsReported() {
    QFETCH(QString, track);
    PlayerProcess& player = startPlayer();
    player.send(load(QStringLiteral("/long.mp4"), {track}, {{"subtitleEnabled", false}}));
    QVERIFY2(player.waitFor(QStringLiteral("progress"), kStartMs) >= 0,
             qPrintable(player.describe()));
    QCOMPARE(player.count(QStringLiteral("settings")), qsizetype(0));
    player.send(command("setSubtitle", {{"index", 0}}));
    const qsizetype settings = player.waitFor(QStringLiteral("settings"), kSoonMs);
    QVERIFY2(settings >= 0, "no \"settings\" after subtitles were switched on");
    QCOMPARE(player.events()[settings].object.value("subtitleEnabled"), QJsonValue(true));
    QCOMPARE(player.count(QStringLiteral("error")), qsizetype(0));
    player.send(command("close"));
    QVERIFY2(player.waitForExit(kExitMs), qPrintable(player.describe()));
    QCOMPARE(player.exitCode(), 0);
}

// Subtitles off, no external track: the S key shows the media's own track,
// and the parent learns that subtitles are on.
void ParentEndToEndTest::keyShowingAnEmbeddedTrackIsReported() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (scripts/with-x)");
    PlayerProcess& player = startPlayer();
    player.send(load(QStringLiteral("/embedded.mp4"), {}, {{"subtitleEnabled", false}}));
    QVERIFY2(player.waitFor(QStringLiteral("progress"), kStartMs,
                            [](const Event& e) { return e.number("position") >= 1.5; }) >= 0,
             qPrintable(player.describe()));
    QCOMPARE(player.count(QStringLiteral("settings")), qsizetype(0));
    QProcess key;
    key.start(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "s"});
    QVERIFY(QTest::qWaitFor([&] { return key.state() == QProcess::NotRunning; }, kSoonMs));
    const qsizetype settings = player.waitFor(QStringLiteral("settings"), kSoonMs);
    QVERIFY2(settings >= 0, "no \"settings\" after the key showed the embedded track");
    QCOMPARE(player.events()[settings].object.value("subtitleEnabled"), QJsonValue(true));
    player.send(command("close"));
    QVERIFY2(player.waitForExit(kExitMs), qPrintable(player.describe()));
    QCOMPARE(player.exitCode(), 0);
}

// The parent closes its end of the events pipe, or dies (both pipes close):
// the player closes as for "close" and exits with status 0, whether or not
// anything was being written, and whether or not a subtitle download had
// happened; its temporary files go.
void ParentEndToEndTest::parentGoneEndsThePlayer_data() {
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("inputToo");
    QTest::newRow("events pipe closed before any load") << false << false << false;
    QTest::newRow("both pipes closed while playing") << true << false << true;
    QTest::newRow("both pipes closed after a subtitle download") << true << true << true;
    QTest::newRow("events pipe closed while playing") << true << false << false;
}

void ParentEndToEndTest::parentGoneEndsThePlayer() {
    QFETCH(bool, loaded);
    QFETCH(bool, download);
    QFETCH(bool, inputToo);
    PipedPlayer player;
    QVERIFY(player.start(runtime_->path()));
    if (loaded) {
        QVERIFY(player.send(
            load(QStringLiteral("/long.mp4"),
                 download ? QStringList{QStringLiteral("/page1.srt")} : QStringList{})));
        QVERIFY2(player.waitFor(QStringLiteral("progress"), kStartMs,
                                [](const PipedPlayer::Line& l) { return playing(l); }) >= 0,
                 qPrintable(player.describe()));
    } else {
        QTest::qWait(2000); // the window is up, nothing written yet
        QVERIFY(player.lines().isEmpty());
    }
    if (download) {
        QVERIFY2(QTest::qWaitFor([&] { return !handedFiles().isEmpty(); }, kSoonMs),
                 qPrintable(player.describe()));
    }
    QVERIFY(player.running());
    player.closeOutput();
    if (inputToo)
        player.closeInput();
    QVERIFY2(player.waitForExit(kExitMs), qPrintable(player.describe()));
    QCOMPARE(player.howItEnded(), QStringLiteral("exit status 0"));
    QVERIFY2(handedFiles().isEmpty(), qPrintable(everythingLeft().join(' ')));
}

// The parent closing only its end of the commands pipe is no goodbye: the
// player plays on and reports; it ends once the events pipe goes too.
void ParentEndToEndTest::endOfInputAloneKeepsItOpen() {
    PipedPlayer player;
    QVERIFY(player.start(runtime_->path()));
    QVERIFY(player.send(load(QStringLiteral("/long.mp4"))));
    QVERIFY2(player.waitFor(QStringLiteral("progress"), kStartMs,
                            [](const PipedPlayer::Line& l) { return playing(l); }) >= 0,
             qPrintable(player.describe()));
    player.closeInput();
    const double position = player.lines().last().number("position");
    QVERIFY2(player.waitFor(
                 QStringLiteral("progress"), kSoonMs,
                 [position](const PipedPlayer::Line& l) { return playing(l, position + 2); }) >= 0,
             qPrintable(player.describe()));
    QVERIFY(player.running());
    player.closeOutput();
    QVERIFY2(player.waitForExit(kExitMs), qPrintable(player.describe()));
    QCOMPARE(player.howItEnded(), QStringLiteral("exit status 0"));
}

// A parent that stops reading for a while, with the smallest pipe there is:
// the pipe fills, and the player still takes commands (a new "load" reaches
// the server while nobody reads); once the parent reads again every event
// arrives in the order it was raised, the progress reports of the pause
// included.
void ParentEndToEndTest::parentThatStopsReading() {
    PipedPlayer player;
    QVERIFY(player.start(runtime_->path(), 4096));
    QVERIFY(player.send(load(QStringLiteral("/long.mp4"))));
    QVERIFY2(player.waitFor(QStringLiteral("progress"), kStartMs,
                            [](const PipedPlayer::Line& l) { return playing(l); }) >= 0,
             qPrintable(player.describe()));
    const qsizetype before = player.lines().size();

    // Not reading: the pipe fills (about twenty seconds of reports).
    QVERIFY2(QTest::qWaitFor([&] { return player.unread() > 4096 - 200; }, 60000),
             qPrintable(QStringLiteral("the pipe holds %1 bytes").arg(player.unread())));
    QTest::qWait(3000); // a writer that blocks is blocked by now
    const bool underX = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (underX) {
        // The picture moves on (the window is painted), and a key is taken.
        const QByteArray before = screen();
        QTest::qWait(1500);
        const QByteArray after = screen();
        QVERIFY(!before.isEmpty());
        QVERIFY2(before != after, "the picture froze while the parent was not reading");
        QProcess key;
        key.start(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "space"});
        QVERIFY(QTest::qWaitFor([&] { return key.state() == QProcess::NotRunning; }, kSoonMs));
        QTest::qWait(1000); // taken before the commands below
    }
    QVERIFY(player.send(command("setVolume", {{"volume", 0.3}})));
    const int asked = server_->requestCount(QStringLiteral("/second.mp4"));
    QVERIFY(player.send(load(QStringLiteral("/second.mp4"))));
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return server_->requestCount(QStringLiteral("/second.mp4")) > asked; }, kSoonMs),
        "a command sent while the parent was not reading was not carried out");
    QVERIFY(player.running());

    // Reading again: everything, in order.
    QVERIFY2(player.waitFor(
                 QStringLiteral("progress"), kStartMs,
                 [](const PipedPlayer::Line& l) {
                     return l.number("volume") < 0.5 && l.number("position") >= 0.5;
                 },
                 before) >= 0,
             qPrintable(player.describe()));
    const QList<PipedPlayer::Line>& lines = player.lines();
    qsizetype settings = -1;
    qsizetype reports = 0;
    for (qsizetype i = before; i < lines.size(); ++i) {
        if (lines[i].type() == QLatin1String("settings")) {
            QCOMPARE(settings, qsizetype(-1)); // one only
            QCOMPARE(lines[i].number("volume"), 0.3);
            settings = i;
        } else if (lines[i].type() == QLatin1String("progress")) {
            ++reports;
            // Raised before the volume command: the old volume; after it: the new.
            QCOMPARE(lines[i].number("volume"), settings < 0 ? 1.0 : 0.3);
        }
    }
    QVERIFY(settings > before);
    if (underX) {
        // The key paused playback before the volume command came: its report
        // is queued ahead of the volume's.
        qsizetype paused = -1;
        for (qsizetype i = before; i < settings && paused < 0; ++i) {
            if (lines[i].type() == QLatin1String("progress") &&
                lines[i].object.value(QStringLiteral("paused")) == QJsonValue(true))
                paused = i;
        }
        QVERIFY2(paused > before, "the space key did not pause while the parent was not reading");
    }
    // Twice a second through the pause: the timer ran while nobody read.
    QVERIFY2(reports > 30, qPrintable(QStringLiteral("%1 reports").arg(reports)));
    QVERIFY(player.faults().isEmpty());

    const qsizetype last = lines.size();
    QVERIFY(player.send(command("close")));
    QVERIFY2(player.waitFor(QStringLiteral("closed"), kSoonMs, {}, last) >= 0,
             qPrintable(player.describe()));
    QVERIFY2(player.waitForExit(kExitMs), qPrintable(player.describe()));
    QCOMPARE(player.howItEnded(), QStringLiteral("exit status 0"));
}

// A file handed to the engine lives in this player's own folder: it goes when
// another track replaces it, and the folder goes at every end (a "close", the
// end of the media). What a player that no longer runs left is removed when
// the next one starts; a running player's folder is not touched.
void ParentEndToEndTest::temporaryFilesGoWithTheirTrackAndPlayer_data() {
    QTest::addColumn<QString>("media");
    QTest::addColumn<bool>("byClose");
    QTest::newRow("close") << QStringLiteral("/long.mp4") << true;
    QTest::newRow("end of the media") << QStringLiteral("/clip.mp4") << false;
}

void ParentEndToEndTest::temporaryFilesGoWithTheirTrackAndPlayer() {
    QFETCH(QString, media);
    QFETCH(bool, byClose);
    // Left behind: by a player that has gone, and by one that still runs (this
    // test holds its lock).
    const QDir shared(runtime_->filePath(QStringLiteral("velmo")));
    QVERIFY(shared.mkpath(QStringLiteral("player-999999991")));
    QVERIFY(shared.mkpath(QStringLiteral("player-999999992")));
    for (const char* name :
         {"player-999999991/.lock", "player-999999991/velmo-sub-1.srt", "player-999999992/.lock",
          "player-999999992/velmo-sub-2.srt", "velmo-sub-3.srt"}) {
        QFile file(shared.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ::chmod(QFile::encodeName(shared.path()).constData(), 0700);
    const int held =
        ::open(QFile::encodeName(shared.filePath("player-999999992/.lock")).constData(),
               O_RDWR | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    PlayerProcess& player = startPlayer();
    player.send(load(media, {QStringLiteral("/page1.srt"), QStringLiteral("/page2.srt")}));
    QVERIFY2(player.waitFor(QStringLiteral("progress"), kStartMs) >= 0,
             qPrintable(player.describe()));
    QVERIFY2(QTest::qWaitFor(
                 [&] { return !QFileInfo::exists(shared.filePath("player-999999991")); }, kSoonMs),
             qPrintable(everythingLeft().join(' ')));
    QVERIFY(!QFileInfo::exists(shared.filePath("velmo-sub-3.srt")));
    QVERIFY(QFileInfo::exists(shared.filePath("player-999999992/velmo-sub-2.srt")));

    // The first track by itself; then the second replaces it.
    QVERIFY2(QTest::qWaitFor([&] { return filesOf(player.processId()).size() == 1; }, kSoonMs),
             qPrintable(everythingLeft().join(' ')));
    const QString first = filesOf(player.processId()).first();
    if (byClose) {
        player.send(command("setSubtitle", {{"index", 1}}));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QStringList files = filesOf(player.processId());
                         return files.size() == 1 && files.first() != first;
                     },
                     kSoonMs),
                 qPrintable(everythingLeft().join(' ')));
        player.send(command("close"));
    }
    QVERIFY2(player.waitFor(QStringLiteral("closed"), kStartMs) >= 0,
             qPrintable(player.describe()));
    QVERIFY2(player.waitForExit(kExitMs), qPrintable(player.describe()));
    QCOMPARE(player.exitCode(), 0);
    QVERIFY2(!QFileInfo::exists(folderOf(player.processId())),
             qPrintable(everythingLeft().join(' ')));
    QVERIFY(QFileInfo::exists(shared.filePath("player-999999992/velmo-sub-2.srt")));
    ::close(held);
}

// Two players at once, the same track in each: two files, one per player's
// folder; closing one leaves the other's file alone.
void ParentEndToEndTest::playersKeepTheirFilesApart() {
    PlayerProcess& first = startPlayer();
    PlayerProcess second;
    second.setEnvironmentValue(QStringLiteral("XDG_RUNTIME_DIR"), runtime_->path());
    QVERIFY(second.start());
    for (PlayerProcess* player : {&first, &second})
        player->send(load(QStringLiteral("/long.mp4"), {QStringLiteral("/page1.srt")}));
    for (PlayerProcess* player : {&first, &second}) {
        QVERIFY2(QTest::qWaitFor([&] { return filesOf(player->processId()).size() == 1; },
                                 kStartMs + kSoonMs),
                 qPrintable(player->describe()));
    }
    const QString kept =
        QDir(folderOf(second.processId())).filePath(filesOf(second.processId()).first());
    first.send(command("close"));
    QVERIFY2(first.waitForExit(kExitMs), qPrintable(first.describe()));
    QVERIFY(!QFileInfo::exists(folderOf(first.processId())));
    QVERIFY(QFileInfo::exists(kept));
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kPage1);
    second.send(command("close"));
    QVERIFY2(second.waitForExit(kExitMs), qPrintable(second.describe()));
    QVERIFY(!QFileInfo::exists(kept));
    QVERIFY(second.protocolFaults().isEmpty());
}

QTEST_GUILESS_MAIN(ParentEndToEndTest)
#include "test_e2e_parent.moc"
