#pragma once

// A small HTTP/1.1 server on the loopback interface that serves the files of one
// folder, for the player to fetch media and subtitles from as it would from the
// network. It answers single byte ranges (libvlc's http access seeks with them),
// keeps connections alive, and has paths that accept a request and never answer,
// for a source that hangs. Canned answers (any status, any body) can be set for
// single paths, and the misbehaviour of real servers and networks: redirects
// that go round in a circle, bodies that stall, drip or are cut by a reset. It
// can also speak HTTPS with a certificate of its own.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <memory>

class QSslConfiguration;
class QTcpSocket;

namespace velmo::e2e {

class HttpServer : public QObject {
    Q_OBJECT

public:
    // A request as it was received.
    struct Request {
        QByteArray method;
        QString path;
        QByteArray range; // the Range header, empty when absent
    };

    // Requests for this path, or for any path given to silence(), are read and
    // left unanswered.
    static constexpr const char* kSilentPath = "/silent";

    explicit HttpServer(const QString& root, QObject* parent = nullptr);
    ~HttpServer() override;

    // Listens on 127.0.0.1 at a port the system picks.
    bool listen();
    // The same over TLS with this certificate and key; url() gives https URLs.
    bool listenTls(const QSslConfiguration& tls);
    quint16 port() const { return server_ ? server_->serverPort() : 0; }
    QUrl url(const QString& path) const;

    QList<Request> requests() const { return requests_; }
    int requestCount(const QString& path) const;

    // Answers every request for `path` with this status and body instead of a file.
    void serve(const QString& path, int status, const QByteArray& body,
               const QByteArray& contentType = "text/plain; charset=utf-8");
    // Answers every request for `path` with a redirect (302 Found) to `location`.
    void redirect(const QString& path, const QByteArray& location);
    void silence(const QString& path) { silent_.insert(path); }
    // The file at `path` is served whole, as by a server without byte ranges: no
    // "Accept-Ranges", and a Range header is ignored.
    void serveWithoutRanges(const QString& path) { noRanges_.insert(path); }
    // The first request for `path` gets its headers and only the first `bytes`
    // of its body before the connection ends; every later one is reset at once:
    // a connection that died for good.
    void dieAfter(const QString& path, qint64 bytes) { dying_.insert(path, {bytes, false}); }
    // Once an answer for `path` reaches byte `at` of the file, no byte from
    // there on is sent for `ms` (by that answer or any other), then everything
    // is: a network that stalls mid-stream, whichever connection asks.
    void stallAt(const QString& path, qint64 at, int ms) { stalls_.insert(path, {at, ms, {}}); }
    // Requests for `path` are answered `ms` late, the connection closed after;
    // a client that hangs up before is counted by hangUps.
    void delayAnswers(const QString& path, int ms) { delayed_.insert(path, ms); }
    // How many unanswered connections for `path` the client has given up on.
    int hangUps(const QString& path) const { return hangUps_.value(path); }

    // When an answer for `path` first gets to byte `bytes` of the file, the
    // server stalls for `ms`: no answer for `path` sends anything past that
    // byte until then (one that begins past it sends nothing); then they go on.
    void stallAfter(const QString& path, qint64 bytes, int ms) {
        paced_.insert(path, {Pace::Kind::Stall, bytes, ms, true});
    }
    // The first answer for `path` that gets to byte `bytes` of the file is cut
    // there by a reset (RST, not an orderly close); later answers are whole, as
    // from a server that came back.
    void resetAfter(const QString& path, qint64 bytes) {
        paced_.insert(path, {Pace::Kind::Reset, bytes, 0, true});
    }
    // Every answer for `path` sends its body one byte every `ms`.
    void drip(const QString& path, int ms) {
        paced_.insert(path, {Pace::Kind::Drip, 0, ms, false});
    }
    // Every answer for `path` is written a piece at a time as the client takes
    // it, so that a client that stops reading or hangs up is seen (cutShort).
    void stream(const QString& path) { paced_.insert(path, {Pace::Kind::Stream, 0, 0, false}); }

    // Every answer for `path` sends its body at about this many bytes a second,
    // as over a network no faster than that.
    void throttle(const QString& path, qint64 bytesPerSecond) {
        rates_.insert(path, bytesPerSecond);
    }
    // Whether the stall of `path` has begun (it may be over).
    bool stallBegun(const QString& path) const { return paced_.value(path).until >= 0; }
    // Body bytes written for `path` so far, over all answers.
    qint64 bytesSent(const QString& path) const { return sent_.value(path); }
    // Connections for `path` that ended, by either side, before their answer's
    // body was complete.
    int cutShort(const QString& path) const { return cutShort_.value(path); }
    // How long after the first request for `path` its last connection ended
    // (-1 while none has).
    qint64 lastEndAfter(const QString& path) const { return ends_.value(path, -1); }
    // Answers written for `path` after their delay (see delayAnswers).
    int lateAnswers(const QString& path) const { return lateAnswers_.value(path); }

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    enum class After { KeepAlive, Close, Paced };
    // Answers one request; says what becomes of the connection afterwards.
    After answer(QTcpSocket* socket, const Request& request, bool keepAlive);
    void respond(QTcpSocket* socket, int status, const QList<QByteArray>& headers,
                 const QByteArray& body, bool withBody);
    // Writes `body` after the head as the pace of `path` says; the connection
    // closes once it is all out.
    // `first` is where in the file the body begins.
    void deliver(QTcpSocket* socket, const QString& path, const QByteArray& body, qint64 first);
    // Writes what the pace allows of a paced body; closes the connection, or
    // resets it, once the body is out.
    void pump(QTcpSocket* socket);
    bool startListening(std::unique_ptr<QTcpServer> server);

    struct Pace {
        enum class Kind { Stall, Reset, Drip, Stream };
        Kind kind = Kind::Stall;
        qint64 bytes = 0;
        int ms = 0;
        bool firstOnly = true;
        bool used = false;
        qint64 until = -1; // a stall: when it ends, by clock_
    };
    // A paced body on its way.
    struct Delivery {
        QString path;
        QByteArray body;
        Pace pace;
        qint64 at = 0;          // bytes of the body written so far
        qint64 cutAt = -1;      // where in the body the stall or the reset comes
        bool holding = false;   // a pause is running: nothing is written
        bool resetting = false; // the connection is reset once the bytes are out
        qint64 rate = 0;        // bytes a second; 0: as fast as the client takes them
    };

    struct Canned {
        int status = 200;
        QByteArray body;
        QByteArray contentType;
        QByteArray location; // a redirect's target, else empty
    };

    QString root_;
    QHash<QTcpSocket*, QByteArray> pending_; // bytes of requests not yet complete
    QHash<QTcpSocket*, QString> waiting_;    // unanswered connections, by path
    QHash<QString, int> hangUps_;
    QHash<QString, Canned> canned_;
    QSet<QString> silent_;
    QSet<QString> noRanges_;
    struct Dying {
        qint64 bytes = 0;
        bool died = false;
    };
    QHash<QString, Dying> dying_;
    struct Stall {
        qint64 at = 0;
        int ms = 0;
        QElapsedTimer since; // started when the stall began
    };
    QHash<QString, Stall> stalls_;
    QHash<QString, int> delayed_;
    QHash<QString, Pace> paced_;
    QHash<QString, qint64> rates_;
    QHash<QString, qint64> sent_;
    QHash<QString, int> cutShort_;
    QHash<QString, qint64> ends_;
    QHash<QString, int> lateAnswers_;
    QHash<QString, qint64> firstAsked_;
    QHash<QTcpSocket*, Delivery> delivering_; // paced bodies not yet complete
    QElapsedTimer clock_;
    QList<Request> requests_;
    bool tls_ = false;
    // Last, so destroyed first: its sockets still find the tables above when
    // they report their disconnection on the way out.
    std::unique_ptr<QTcpServer> server_;
};

} // namespace velmo::e2e
