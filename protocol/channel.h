#pragma once

// The control channel's way in: the parent's bytes on standard input, cut into
// lines, each line decoded by itself, parsed as one JSON command and looked up
// in the command table, whose row reads the command's fields and asks for the
// operation. Every operation comes out as a typed request (a signal); the
// composition root connects each to the part that carries it out.

#include "protocol/line_cutter.h"
#include "protocol/load_request.h"
#include "protocol/reports.h"
#include "subtitles/style.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class QSocketNotifier;

namespace velmo {

class EventWriter;

class Channel : public QObject {
    Q_OBJECT

public:
    explicit Channel(QObject* parent = nullptr);

    // Protocol 2: the writer of this connection's events, which holds the
    // version spoken (hello and the replies are written through it), and what
    // the player has that commands may act on. Without a writer the channel
    // speaks protocol 1 only.
    void setEvents(EventWriter* events) { events_ = events; }
    void setTargets(std::function<CommandTargets()> targets) { targets_ = std::move(targets); }
    // The commands of protocol 2, in the table's order.
    static QStringList commandNames();
    // A failure reported while a command is being carried out: its reply says
    // so. Outside a command nothing happens.
    void noteFailure(const QString& message);

    // Reads `fd` as it becomes readable, on the GUI thread. A descriptor that
    // is not open is not read. End of input stops the reading, nothing else.
    void start(int fd);
    // Bytes as read from the parent: every line they complete is dispatched,
    // each before the next is cut.
    void feed(QByteArrayView bytes);
    void handleLine(const QByteArray& line);
    // From now on lines are read and dropped (the player is closing).
    void stopDispatch() { dispatching_ = false; }
    // Bytes of an unfinished line held; for tests.
    qsizetype pending() const { return cutter_.pending(); }

signals:
    void loadRequested(const LoadRequest& request);
    void pauseRequested(bool paused); // "pause"; "play" and "resume" with false
    void toggleRequested();
    // Without the number (or with one of another type): the current value.
    void seekRequested(std::optional<double> position);
    void volumeRequested(std::optional<double> volume);
    void rateRequested(std::optional<double> rate);
    void subtitleRequested(std::int64_t index); // negative: off
    void styleRequested(const StylePatch& patch);
    void closeRequested();
    // Protocol 2.
    void audioTrackRequested(int id);
    void qualityRequested(qsizetype index);
    void fullscreenRequested(bool fullscreen);
    void stateRequested();

private:
    void readAvailable();
    void hello(const QJsonObject& command);
    void dispatchV2(const QJsonObject& command);

    EventWriter* events_ = nullptr;
    std::function<CommandTargets()> targets_;
    // While a protocol 2 command runs: the failure reported meanwhile.
    bool running_ = false;
    std::optional<Refusal> failure_;
    LineCutter cutter_;
    QSocketNotifier* notifier_ = nullptr;
    int fd_ = -1;
    bool dispatching_ = true;
};

} // namespace velmo
