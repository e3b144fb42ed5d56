/*
 * Drives a VelmoPlayerApp entirely in memory for tests. The constructor fills a PlayerEnvironment
 * so that output lines, timers, subtitle fetches, termination and the clock all land in the
 * harness's own lists and counters, lets the caller adjust it, then starts the app. Tests feed
 * commands through send or load, move the fake clock with advance, which runs scheduled steps in
 * due order, and inject engine events with event, playAt and startPlaying. What the app wrote is
 * read back as JSON objects by events and lastEvent, and menuItems and chooseMenuItem read and
 * drive a chip's menu by its shown titles.
 */
#include "harness.h"

#include "ui/menu_chip.h"

#include <QCoreApplication>
#include <QDir>
#include <QMenu>

#include <algorithm>

namespace velmo::test {

namespace {

// The title as the menu shows it: the window doubles every "&" of a title so
// that none is read as a mnemonic.
QString shownTitle(const QAction* action) {
    // Example: an action text of "Q&&A" reads back as "Q&A", the title a test passes to
    // chooseMenuItem.
    return QString(action->text()).replace(QLatin1String("&&"), QLatin1String("&"));
}

} // namespace

// One entry per action, in menu order: "--" for a separator, otherwise the shown title with " *"
// appended when the action is checked.
QStringList menuItems(MenuChip* chip) {
    QStringList items;
    for (QAction* action : chip->menu()->actions())
        items << (action->isSeparator() ? QStringLiteral("--")
                                        : shownTitle(action) + (action->isChecked() ? " *" : ""));
    return items;
}

// n picks among actions sharing the title, counting from zero: with n = 1 the first match only
// decrements n and the second match is triggered.
void chooseMenuItem(MenuChip* chip, const QString& title, int n) {
    for (QAction* action : chip->menu()->actions()) {
        if (shownTitle(action) == title && n-- == 0) {
            action->trigger();
            return;
        }
    }
    // Reached only when fewer than n + 1 actions carry the title; QFAIL records the failure and
    // returns.
    QFAIL(qPrintable("no menu item " + title));
}

Harness::Harness(const std::function<void(PlayerEnvironment&)>& adjust) {
    QDir(engineDir_.path()).mkpath(QStringLiteral("plugins"));
    PlayerEnvironment env;
    // Every line the app writes is kept in order, for events and lastEvent to parse.
    env.writeLine = [this](const QByteArray& line) {
        lines.append(line);
    };
    env.schedule = [this](QObject* owner, int ms, std::function<void()> run) {
        // Each step keeps the fake-clock time it falls due and a running order number, which
        // advance uses to break ties between equal due times.
        steps_.append({now_ + ms, order_++, owner, std::move(run)});
    };
    env.engineFactory = fakeEngineFactory(engine);
    // The first folder does not exist; the engine directory with its plugins folder comes second.
    env.engineFolders = {QStringLiteral("/nonexistent/velmo/vlc"), engineDir_.path()};
    env.terminate = [this] {
        ++terminateCalls;
    };
    env.fetchSubtitle = [this](const QUrl& url, QObject* owner,
                               std::function<void(QByteArray)> done) {
        fetches.append({url, owner, std::move(done)});
    };
    env.clock = [this] {
        return now();
    };
    env.inputFd = -1;
    // adjust runs after every default is set, so it can replace any of them, and before the app is
    // built from the environment.
    if (adjust)
        adjust(env);
    app_ = std::make_unique<VelmoPlayerApp>(std::move(env));
    app_->start();
}

Harness::~Harness() {
    // The window would run the close sequence as it goes; nobody listens now.
    lines.clear();
    app_.reset();
}

void Harness::answerFetch(qsizetype index, const QByteArray& body) {
    // A failed check returns from here before at() is reached; the fetch is then copied, so a
    // callback that records new fetches leaves the one being answered untouched.
    QVERIFY(index < fetches.size());
    const Fetch fetch = fetches.at(index);
    // A fetch whose owner is gone gets no answer.
    if (fetch.owner)
        fetch.done(body);
}

void Harness::send(const QByteArray& line) {
    // Each call ends the line with a newline before feeding it to the channel.
    app_->channel().feed(line + "\n");
}

void Harness::send(const QJsonObject& command) {
    send(QJsonDocument(command).toJson(QJsonDocument::Compact));
}

void Harness::load(const QJsonObject& extra) {
    QJsonObject command{{"command", "load"}, {"url", "http://127.0.0.1/media.mp4"}};
    // Keys in extra replace the defaults, so a test can load another url or add fields.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        command.insert(it.key(), it.value());
    send(command);
}

void Harness::advance(int ms) {
    const qint64 until = now_ + ms;
    for (;;) {
        // Steps whose owner has been destroyed are dropped before each pick, so they never run.
        steps_.erase(std::remove_if(steps_.begin(), steps_.end(),
                                    [](const Step& s) { return s.owner.isNull(); }),
                     steps_.end());
        auto next =
            std::min_element(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) {
                // Earliest due time first; equal due times run in the order they were scheduled.
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
        if (next == steps_.end() || next->due > until)
            break;
        // The clock reads the step's due time while it runs, so anything it schedules is timed
        // from then and still runs in this call if due by until. Example: from 0, advance(100)
        // runs a step due at 50 that schedules one 50 ms later (due 100), but not one 60 ms later
        // (due 110).
        now_ = next->due;
        // The callable is moved out and erased before it runs, because running it may schedule
        // more steps and invalidate the iterator.
        auto run = std::move(next->run);
        steps_.erase(next);
        run();
    }
    // The clock ends at until even when no step was due.
    now_ = until;
}

int Harness::pendingSteps() const {
    // Steps of destroyed owners are not counted, though advance removes them only on its next
    // call.
    return int(std::count_if(steps_.begin(), steps_.end(),
                             [](const Step& s) { return !s.owner.isNull(); }));
}

void Harness::event(int type, int data) {
    const auto log = player();
    if (!log || !log->events)
        return;
    PlayerEvents* events = log->events;
    events->post(type, data);
    // Flushing the posted MetaCall events delivers the event before this returns.
    QCoreApplication::sendPostedEvents(events, QEvent::MetaCall);
}

void Harness::playAt(double position, double duration) {
    const auto log = player();
    if (!log)
        return;
    // A negative duration leaves the length alone. Example: playAt(12.5, 60) sets length 60000 and
    // time 12500 ms, each followed by its change event.
    if (duration >= 0) {
        log->length = static_cast<std::int64_t>(duration * 1000);
        event(EngineEvent::LengthChanged);
    }
    log->time = static_cast<std::int64_t>(position * 1000);
    event(EngineEvent::TimeChanged);
}

void Harness::startPlaying() {
    // Playing comes first, then a video output event with data 1.
    event(EngineEvent::Playing);
    event(EngineEvent::Vout, 1);
}

QList<QJsonObject> Harness::events(const QString& type) const {
    QList<QJsonObject> result;
    for (const QByteArray& line : lines) {
        // A line that is not a JSON object yields an empty object, which only an empty type lets
        // through.
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (type.isEmpty() || object.value(QStringLiteral("type")).toString() == type)
            result.append(object);
    }
    return result;
}

QJsonObject Harness::lastEvent(const QString& type) const {
    const QList<QJsonObject> all = events(type);
    // An empty object stands for no matching event.
    return all.isEmpty() ? QJsonObject() : all.last();
}

void Harness::tickProgress() {
    // Runs the progress report directly instead of waiting for a scheduled step.
    app_->reportProgress();
}

} // namespace velmo::test
