/*
 * Serves HTTP or HTTPS on a loopback port the system picks, answering from canned replies or from
 * files under a root, with per-path ways to misbehave. `readFrom` splits request heads out of a
 * per-socket buffer and records each request. It then leaves the socket unanswered, answers it
 * after a delay, or calls `answer`. `answer` either writes the whole reply or hands the body to
 * `deliver` and `pump`, which write it in pieces driven by `bytesWritten` and timers. `pending_`,
 * `waiting_` and `delivering_` track which sockets are still read, left unanswered or being fed.
 * Counters keyed by path record requests, hang-ups, cut answers, bytes sent and end times. Call
 * `listen` or `listenTls` before `url`.
 */
#include "http_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <optional>

namespace velmo::e2e {

namespace {

// Request heads are small; a client that sends more without a blank line is not
// speaking HTTP.
constexpr qsizetype kMaxHead = 64 * 1024;
// Paced bodies are handed to the socket in pieces of this size, and only while
// less than kMaxQueued waits to be sent.
constexpr qint64 kPiece = 64 * 1024;
// Writing stops once 256 KiB are queued. Pieces of 64 KiB at 0, 64, 128 and 192 KiB queued
// therefore allow four pieces before waiting for `bytesWritten`.
constexpr qint64 kMaxQueued = 256 * 1024;

// `Whole` means the full body, which also covers a Range that is ignored. `Part` carries inclusive
// byte offsets. `Unsatisfiable` leads to a 416 answer.
struct ByteRange {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    qint64 first = 0;
    qint64 last = 0;
};

// An empty text gives no value, so "500-" has no end. Text that is not a number, or a negative
// number, is also rejected.
std::optional<qint64> parseCount(const QByteArray& text) {
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && value >= 0 ? std::optional<qint64>(value) : std::nullopt;
}

// Reads a Range header against a body of `size` bytes. Only one range is served;
// several, or a header that cannot be read, get the whole body, which a server
// may always answer instead.
ByteRange parseRange(const QByteArray& header, qint64 size) {
    // Traced against 1000 bytes: "bytes=100-199" gives 100..199, "bytes=-300" gives 700..999,
    // "bytes=-3000" gives 0..999, "bytes=500-" gives 500..999, and "bytes=2000-" is unsatisfiable.
    ByteRange range;
    const QByteArray rangeText = header.trimmed();
    // The prefix check is case-sensitive, and any comma means several ranges, so both get the
    // whole body.
    if (!rangeText.startsWith("bytes=") || rangeText.contains(','))
        return range;
    // Six is the length of "bytes=".
    const QByteArray value = rangeText.mid(6).trimmed();
    const qsizetype dash = value.indexOf('-');
    if (dash < 0)
        return range;
    const std::optional<qint64> from = parseCount(value.left(dash).trimmed());
    const std::optional<qint64> to = parseCount(value.mid(dash + 1).trimmed());
    // "bytes=-" names neither end and is ignored.
    if (!from && !to)
        return range;
    if (!from) { // the last *to bytes
        // A suffix of zero bytes, or any suffix of an empty body, cannot be served.
        if (*to == 0 || size == 0) {
            range.kind = ByteRange::Kind::Unsatisfiable;
            return range;
        }
        range.kind = ByteRange::Kind::Part;
        range.first = std::max<qint64>(0, size - *to);
        range.last = size - 1;
        return range;
    }
    // A reversed range such as "200-100" is ignored, not refused.
    if (to && *to < *from)
        return range;
    // A start at or past the end is refused; on an empty body even "0-" is.
    if (*from >= size) {
        range.kind = ByteRange::Kind::Unsatisfiable;
        return range;
    }
    range.kind = ByteRange::Kind::Part;
    range.first = *from;
    // An end past the body is clamped to its last byte, e.g. "900-5000" on 1000 bytes gives
    // 900..999.
    range.last = to ? std::min(*to, size - 1) : size - 1;
    return range;
}

// Gives the reason phrase for the status line; any status not listed reads "Unknown".
QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    default:
        return "Unknown";
    }
}

} // namespace

// The root is stored canonical because `answer` compares canonical file paths against it. The
// clock starts here, so logged times and `ends_` count from construction.
HttpServer::HttpServer(const QString& root, QObject* parent)
    : QObject(parent), root_(QFileInfo(root).canonicalFilePath()) {
    clock_.start();
}

HttpServer::~HttpServer() {
    // The sockets go first: they report their disconnection to the tables.
    server_.reset();
}

// Takes ownership of the server and listens on loopback only; port 0 lets the system choose.
// Returns whether listening succeeded.
bool HttpServer::startListening(std::unique_ptr<QTcpServer> server) {
    server_ = std::move(server);
    // For TLS a connection is pending once its handshake is done.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpServer::accept);
    return server_->listen(QHostAddress::LocalHost, 0);
}

// `tls_` is set before listening so that `url` picks the matching scheme.
bool HttpServer::listen() {
    tls_ = false;
    return startListening(std::make_unique<QTcpServer>());
}

bool HttpServer::listenTls(const QSslConfiguration& tls) {
    tls_ = true;
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    return startListening(std::move(server));
}

QUrl HttpServer::url(const QString& path) const {
    QUrl url;
    url.setScheme(tls_ ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(path);
    return url;
}

// A canned answer is looked up before any file, so it shadows a file at the same path; inserting
// again replaces the earlier entry.
void HttpServer::serve(const QString& path, int status, const QByteArray& body,
                       const QByteArray& contentType) {
    canned_.insert(path, Canned{status, body, contentType});
}

// A redirect is a canned 302 with an empty body and a Location header.
void HttpServer::redirect(const QString& path, const QByteArray& location) {
    canned_.insert(path, Canned{302, {}, "text/plain; charset=utf-8", location});
}

// Counts every recorded request for the decoded path without its query, including HEAD requests
// and those never answered.
int HttpServer::requestCount(const QString& path) const {
    return int(std::count_if(requests_.cbegin(), requests_.cend(),
                             [&](const Request& r) { return r.path == path; }));
}

// Drains every pending connection. Each one starts with an empty buffer in `pending_`, so
// `readFrom` will read it. The handlers use `this` as context, so they are dropped when the server
// object is destroyed.
void HttpServer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        pending_.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // `bytesWritten` only drives sockets with a paced body; other replies are written whole.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
            if (delivering_.contains(socket))
                pump(socket);
        });
        // A socket still waiting for its answer counts as a hang-up. A paced one that had not
        // written all its bytes, or was about to reset, counts as cut short. In both cases `ends_`
        // stores the time since the path was first asked.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            pending_.remove(socket);
            const auto waiting = waiting_.find(socket);
            if (waiting != waiting_.end()) {
                ++hangUps_[waiting.value()];
                ends_.insert(waiting.value(),
                             clock_.elapsed() - firstAsked_.value(waiting.value()));
                waiting_.erase(waiting);
            }
            const auto delivering = delivering_.find(socket);
            if (delivering != delivering_.end()) {
                const QString path = delivering->path;
                if (delivering->at < delivering->body.size() || delivering->resetting)
                    ++cutShort_[path];
                ends_.insert(path, clock_.elapsed() - firstAsked_.value(path));
                delivering_.erase(delivering);
            }
            socket->deleteLater();
        });
        // Unread bytes of a request would also make the system reset the
        // connection on close; a client that hangs up is seen as above.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            pending_.remove(socket);
            socket->deleteLater();
        } else if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

// Only sockets in `pending_` are read. Removing a socket from it is how the other paths stop
// reading a connection.
void HttpServer::readFrom(QTcpSocket* socket) {
    auto found = pending_.find(socket);
    if (found == pending_.end())
        return; // silenced or closing: what it sends is not read
    QByteArray& buffer = found.value();
    buffer += socket->readAll();
    // Clients may send the next request before the answer to the last one.
    for (;;) {
        // Every complete head in the buffer is handled in turn; a partial one waits for more
        // bytes.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            // More than 64 KiB without a blank line gets a 400 and a close. The socket leaves
            // `pending_` first, so later bytes are ignored.
            if (buffer.size() > kMaxHead) {
                pending_.remove(socket);
                respond(socket, 400, {}, {}, false);
                socket->disconnectFromHost();
            }
            return;
        }
        // Lines are split on '\n' only; the trimming below removes the '\r'.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // The 4 skips the "\r\n\r\n" that ends the head.
        buffer.remove(0, end + 4);

        // Missing parts of the request line come out as empty arrays through `value()`.
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = start.value(0);
        const QByteArray target = start.value(1);
        const QByteArray version = start.value(2);
        const qsizetype query = target.indexOf('?');
        // The query is dropped and the path percent-decoded, e.g. "/a%20b.mp4?x=1" becomes "/a
        // b.mp4".
        request.path = QUrl::fromPercentEncoding(query < 0 ? target : target.left(query));
        // Keep-alive defaults to on only for HTTP/1.1. A Connection header of "keep-alive" turns
        // it on even for 1.0, "close" turns it off, and any other value keeps the default.
        bool keepAlive = version == "HTTP/1.1";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "range")
                request.range = value;
            else if (name == "connection")
                keepAlive =
                    value.toLower() == "keep-alive" || (keepAlive && value.toLower() != "close");
        }
        // Each request is recorded before any special handling, so silent and delayed ones count
        // in `requestCount`.
        requests_.append(request);
        if (qEnvironmentVariableIsSet("VELMO_SERVER_LOG"))
            qInfo("%lld ms: port %d: %s %s %s", clock_.elapsed(), int(socket->peerPort()),
                  request.method.constData(), qPrintable(request.path), request.range.constData());
        // Only the first request for a path sets its time; every later `ends_` entry for that path
        // measures from it.
        if (!firstAsked_.contains(request.path))
            firstAsked_.insert(request.path, clock_.elapsed());

        // A silenced socket is neither read again nor answered. It stays in `waiting_` so that a
        // hang-up is counted.
        if (request.path == QLatin1String(kSilentPath) || silent_.contains(request.path)) {
            pending_.remove(socket); // accepted, read, and never answered
            waiting_.insert(socket, request.path);
            return;
        }
        // The timer is parented to the socket, so it never fires after the socket is deleted. The
        // late answer always closes the connection, except a paced one, which `pump` closes when
        // done.
        if (const auto late = delayed_.constFind(request.path); late != delayed_.cend()) {
            pending_.remove(socket);
            waiting_.insert(socket, request.path); // a hang-up until then counts
            QTimer::singleShot(*late, socket, [this, socket, request] {
                waiting_.remove(socket);
                if (answer(socket, request, false) != After::Paced)
                    socket->disconnectFromHost();
                ++lateAnswers_[request.path];
            });
            return;
        }
        // A keep-alive answer falls through to the next head already in the buffer.
        const After after = answer(socket, request, keepAlive);
        if (after == After::Paced) {
            pending_.remove(socket); // one answer on this connection, then it closes
            return;
        }
        if (after == After::Close) {
            pending_.remove(socket);
            socket->disconnectFromHost();
            return;
        }
    }
}

// The returned value tells `readFrom` whether to keep reading, to close now, or to leave the
// closing to `pump`.
HttpServer::After HttpServer::answer(QTcpSocket* socket, const Request& request, bool keepAlive) {
    const bool head = request.method == "HEAD";
    auto pace = paced_.find(request.path);
    // A pace marked `firstOnly` stops applying once it has been used.
    const bool pacedNow = pace != paced_.end() && !(pace->firstOnly && pace->used);
    // A path with a byte rate is also paced. HEAD is never paced because it has no body, and a
    // paced connection always closes after its one answer.
    const bool paced = !head && (pacedNow || rates_.contains(request.path));
    if (paced)
        keepAlive = false;
    const After done = keepAlive ? After::KeepAlive : After::Close;
    const QByteArray connection = keepAlive ? "Connection: keep-alive" : "Connection: close";
    // The head now, the body as the pace of the path says.
    auto send = [&](int status, const QList<QByteArray>& headers, const QByteArray& body,
                    qint64 first) {
        if (!paced) {
            respond(socket, status, headers, body, !head);
            return done;
        }
        // Drip and Stream paces count as used at their first answer; Stall and Reset are marked in
        // `pump` when their cut is reached.
        if (pacedNow && (pace->kind == Pace::Kind::Drip || pace->kind == Pace::Kind::Stream))
            pace->used = true;
        QList<QByteArray> withLength = headers;
        if (std::none_of(headers.cbegin(), headers.cend(),
                         [](const QByteArray& h) { return h.startsWith("Content-Length:"); }))
            withLength.append("Content-Length: " + QByteArray::number(body.size()));
        respond(socket, status, withLength, {}, false);
        deliver(socket, request.path, body, first);
        return After::Paced;
    };
    // Only GET and HEAD are served; anything else gets a 501 and a close.
    if (request.method != "GET" && !head) {
        respond(socket, 501, {"Content-Type: text/plain", "Connection: close"}, "not implemented\n",
                true);
        return After::Close;
    }
    // Canned answers ignore any Range header.
    const auto canned = canned_.constFind(request.path);
    if (canned != canned_.cend()) {
        QList<QByteArray> headers{"Content-Type: " + canned->contentType, connection};
        if (!canned->location.isEmpty())
            headers.append("Location: " + canned->location);
        return send(canned->status, headers, canned->body, 0);
    }
    // Only files inside the root: "..", links out of it and folders are not found.
    const QFileInfo file(QDir(root_).filePath(request.path.mid(1)));
    const QString canonical = file.canonicalFilePath();
    if (request.path.isEmpty() || !request.path.startsWith(QLatin1Char('/')) || !file.isFile() ||
        !canonical.startsWith(root_ + QLatin1Char('/'))) {
        respond(socket, 404, {"Content-Type: text/plain; charset=utf-8", connection}, "not found\n",
                !head);
        return done;
    }
    const qint64 size = file.size();
    // The type is guessed from the file extension only, without reading the content.
    const QByteArray type =
        QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toLatin1();
    // Once a dying path has answered, every later request for it is reset with no answer.
    const auto dying = dying_.find(request.path);
    if (dying != dying_.end() && dying->died) {
        socket->abort(); // reset: the server is gone
        return After::Close;
    }
    // A path listed in `noRanges_` ignores Range and does not advertise Accept-Ranges.
    const bool ranges = !noRanges_.contains(request.path);
    const ByteRange range = ranges ? parseRange(request.range, size) : ByteRange{};
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        respond(socket, 416,
                {"Content-Range: bytes */" + QByteArray::number(size), "Accept-Ranges: bytes",
                 connection},
                {}, false);
        return done;
    }
    // For "bytes=100-199" on 1000 bytes, first is 100 and length is 100, giving 206 with
    // "Content-Range: bytes 100-199/1000".
    const qint64 first = range.kind == ByteRange::Kind::Part ? range.first : 0;
    const qint64 length = range.kind == ByteRange::Kind::Part ? range.last - first + 1 : size;
    QByteArray body;
    if (!head) {
        QFile in(canonical);
        // If the file cannot be opened or read in full, the connection is closed without any
        // response.
        if (!in.open(QIODevice::ReadOnly) || !in.seek(first))
            return After::Close;
        body = in.read(length);
        if (body.size() != length)
            return After::Close;
    }
    QList<QByteArray> headers = {"Content-Type: " + type,
                                 "Content-Length: " + QByteArray::number(length), connection};
    if (ranges)
        headers.append("Accept-Ranges: bytes");
    if (range.kind == ByteRange::Kind::Part) {
        headers.append("Content-Range: bytes " + QByteArray::number(first) + '-' +
                       QByteArray::number(first + length - 1) + '/' + QByteArray::number(size));
    }
    // The body is cut at `dying->bytes` counted from the file start. With 1000 bytes allowed, an
    // answer from offset 600 sends 400 bytes, and one from 1200 sends none. The headers still
    // announce the full length.
    if (dying != dying_.end()) {
        dying->died = true;
        body.truncate(std::max<qint64>(0, dying->bytes - first));
        respond(socket, range.kind == ByteRange::Kind::Part ? 206 : 200, headers, body, !head);
        return After::Close; // the rest never comes
    }
    const int status = range.kind == ByteRange::Kind::Part ? 206 : 200;
    // A stall applies when this answer reaches past `stall->at`; its clock starts at the first
    // such request. While time remains, the bytes before `at` go now and the rest after the
    // remaining milliseconds. For at = 5000 and first = 4000, 1000 bytes go first. Once the time
    // is over, the path is answered normally.
    if (auto stall = stalls_.find(request.path);
        stall != stalls_.end() && !head && first + length > stall->at) {
        if (!stall->since.isValid())
            stall->since.start();
        const qint64 left = stall->ms - stall->since.elapsed();
        if (left > 0) {
            const qint64 cut = std::max<qint64>(0, stall->at - first);
            respond(socket, status, headers, body.left(cut), true);
            QTimer::singleShot(int(left), socket,
                               [socket, rest = body.mid(cut)] { socket->write(rest); });
            return done;
        }
    }
    return send(status, headers, body, first);
}

// Uses the path's pace unless it is `firstOnly` and used, and otherwise plain streaming; the rate
// is 0 when the path has none. A Stall or Reset point inside this body becomes an offset within
// it. For example, pace bytes 5000, first 4000 and a 3000-byte body give `cutAt` 1000.
void HttpServer::deliver(QTcpSocket* socket, const QString& path, const QByteArray& body,
                         qint64 first) {
    Delivery delivery;
    delivery.path = path;
    delivery.body = body;
    const auto pace = paced_.constFind(path);
    if (pace != paced_.cend() && !(pace->firstOnly && pace->used))
        delivery.pace = *pace;
    else
        delivery.pace.kind = Pace::Kind::Stream;
    delivery.rate = rates_.value(path);
    const bool cut =
        delivery.pace.kind == Pace::Kind::Stall || delivery.pace.kind == Pace::Kind::Reset;
    if (cut && delivery.pace.bytes >= first && delivery.pace.bytes < first + body.size())
        delivery.cutAt = delivery.pace.bytes - first;
    // An answer that begins past the stall waits for it at its first byte.
    if (delivery.pace.kind == Pace::Kind::Stall && first > delivery.pace.bytes &&
        (delivery.pace.until < 0 || clock_.elapsed() < delivery.pace.until))
        delivery.cutAt = 0;
    // The delivery is stored before pumping so that `bytesWritten` and timers can find it.
    delivering_.insert(socket, delivery);
    pump(socket);
}

// Called from `deliver`, from `bytesWritten` and from timers. `holding` means a timer is already
// set, so writes that drain in the meantime do not start another piece early.
void HttpServer::pump(QTcpSocket* socket) {
    auto found = delivering_.find(socket);
    if (found == delivering_.end())
        return;
    Delivery& d = found.value();
    if (d.holding)
        return;
    // A reset waits until the queued bytes have drained; `bytesWritten` calls back here until they
    // have.
    if (d.resetting) {
        if (socket->bytesToWrite() > 0)
            return; // the bytes before the cut go out first
        // A linger time of zero makes the close a reset.
        const linger now{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        socket->abort();
        return;
    }
    const qint64 size = d.body.size();
    // Each piece is at most 64 KiB, ends at the cut point if one lies ahead, and is one byte for
    // Drip.
    while (d.at < size && socket->bytesToWrite() < kMaxQueued) {
        qint64 limit = std::min(size, d.at + kPiece);
        if (d.cutAt >= 0 && d.at < d.cutAt)
            limit = std::min(limit, d.cutAt);
        if (d.pace.kind == Pace::Kind::Drip)
            limit = std::min(limit, d.at + 1);
        socket->write(d.body.constData() + d.at, limit - d.at);
        // `sent_` counts bytes handed to the socket, not bytes the client has received.
        sent_[d.path] += limit - d.at;
        const qint64 piece = limit - d.at;
        d.at = limit;
        // The rate is in bytes per second, so the wait in milliseconds is `piece × 1000 / rate`;
        // 64 KiB at 131072 B/s waits 500 ms. There is no wait after the last byte or at the cut,
        // which is handled below at once.
        if (d.rate > 0 && piece > 0 && d.at < size && !(d.cutAt >= 0 && d.at == d.cutAt)) {
            d.holding = true;
            QTimer::singleShot(int(piece * 1000 / d.rate), socket, [this, socket] {
                if (auto again = delivering_.find(socket); again != delivering_.end()) {
                    again->holding = false;
                    pump(socket);
                }
            });
            return;
        }
        // Drip sends one byte, then waits `pace.ms`.
        if (d.pace.kind == Pace::Kind::Drip && d.at < size) {
            d.holding = true;
            QTimer::singleShot(d.pace.ms, socket, [this, socket] {
                if (auto again = delivering_.find(socket); again != delivering_.end()) {
                    again->holding = false;
                    pump(socket);
                }
            });
            return;
        }
        // The cut is reached. A Reset pace is marked used, so the next request gets the whole
        // body, and then closes with a reset. A Stall sets `until` once on the shared path entry,
        // so every connection stalled there resumes at the same time. When that time has passed,
        // the cut is cleared and writing continues.
        if (d.cutAt >= 0 && d.at == d.cutAt) {
            if (qEnvironmentVariableIsSet("VELMO_SERVER_LOG"))
                qInfo("%lld ms: %s cut at %lld", clock_.elapsed(), qPrintable(d.path), d.at);
            auto pace = paced_.find(d.path);
            if (d.pace.kind == Pace::Kind::Reset) {
                d.cutAt = -1;
                pace->used = true; // once: whoever asks next gets the bytes
                d.resetting = true;
                pump(socket);
                return;
            }
            if (pace->until < 0)
                pace->until = clock_.elapsed() + pace->ms;
            const qint64 left = pace->until - clock_.elapsed();
            if (left <= 0) {
                d.cutAt = -1; // the stall is over
                pace->used = true;
                continue;
            }
            d.holding = true;
            QTimer::singleShot(int(left), socket, [this, socket] {
                if (auto again = delivering_.find(socket); again != delivering_.end()) {
                    again->holding = false;
                    pump(socket);
                }
            });
            return;
        }
    }
    // The connection closes only after the whole body has been written and the queue has drained;
    // otherwise `bytesWritten` calls back later.
    if (d.at == size && socket->bytesToWrite() == 0) {
        delivering_.erase(found);
        socket->disconnectFromHost();
    }
}

// Writes the status line and the headers, adding Content-Length from the body size when none is
// given. With `withBody` false only the head is sent, as for HEAD, 416 answers and the head of a
// paced answer.
void HttpServer::respond(QTcpSocket* socket, int status, const QList<QByteArray>& headers,
                         const QByteArray& body, bool withBody) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    bool hasLength = false;
    for (const QByteArray& header : headers) {
        out += header + "\r\n";
        hasLength = hasLength || header.startsWith("Content-Length:");
    }
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "\r\n";
    if (withBody)
        out += body;
    socket->write(out);
}

} // namespace velmo::e2e
