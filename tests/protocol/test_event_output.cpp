// The way out to the parent: the queue that holds events while the parent does
// not read (in order, bounded, only old progress reports giving way), and the
// writer on a real pipe: writing never waits for the reader, everything queued
// arrives in order, and a reader that goes is noticed, with or without a write
// under way.

#include "../support/test_main.h"
#include "protocol/event_output.h"
#include "protocol/outgoing_queue.h"

#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

using namespace velmo;

namespace {

QByteArray progress(int n) {
    return QByteArrayLiteral("{\"type\":\"progress\",\"position\":") + QByteArray::number(n) +
           QByteArrayLiteral(",\"duration\":60,\"paused\":false,\"volume\":1,\"rate\":1}");
}

QByteArray other(const char* type, int n) {
    return QByteArrayLiteral("{\"type\":\"") + type + QByteArrayLiteral("\",\"position\":") +
           QByteArray::number(n) + QByteArrayLiteral(",\"duration\":60}");
}

// Everything readable from `fd` until `lines` lines have arrived or `ms` passed.
QList<QByteArray> readLines(int fd, qsizetype lines, int ms = 10000) {
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    while (bytes.count('\n') < lines && clock.elapsed() < ms) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, n);
        else
            QTest::qWait(5);
    }
    QList<QByteArray> result = bytes.split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
            // The smallest pipe the system allows fills after a few lines.
            (void)::fcntl(write, F_SETPIPE_SZ, 4096);
            (void)::fcntl(read, F_SETFL, O_NONBLOCK);
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0)
            ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
};

} // namespace

class EventOutputTest : public QObject {
    Q_OBJECT

private slots:
    void queueKeepsOrderAndGivesWayWithProgressOnly_data();
    void queueKeepsOrderAndGivesWayWithProgressOnly();
    void progressLinesAreToldByTheirType_data();
    void progressLinesAreToldByTheirType();
    void writingNeverWaitsForTheReader();
    void finishWaitsUntilTheReaderHasEverything();
    void readerGoneWhileIdle();
    void readerGoneUnderAFullPipe();
    void descriptorThatIsNotOpenTakesLinesQuietly();
};

// Each row: the bound, the lines pushed (p = progress, s = settings, e = ended,
// x = error, c = closed, with their number), and the lines left, oldest first.
void EventOutputTest::queueKeepsOrderAndGivesWayWithProgressOnly_data() {
    QTest::addColumn<int>("bound");
    QTest::addColumn<QStringList>("pushed");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("under the bound: all, in order")
        << 5 << QStringList{"p1", "s2", "p3", "e4"} << QStringList{"p1", "s2", "p3", "e4"};
    QTest::newRow("full: the oldest progress makes room")
        << 3 << QStringList{"p1", "s2", "p3", "p4"} << QStringList{"s2", "p3", "p4"};
    QTest::newRow("full: every kind but progress stays")
        << 3 << QStringList{"p1", "s2", "x3", "c4", "e5"} << QStringList{"s2", "x3", "c4", "e5"};
    QTest::newRow("full of others: a new progress gives way itself")
        << 2 << QStringList{"s1", "e2", "p3"} << QStringList{"s1", "e2"};
    QTest::newRow("progress behind others goes first of its kind")
        << 4 << QStringList{"s1", "p2", "s3", "p4", "p5", "p6"}
        << QStringList{"s1", "s3", "p5", "p6"};
}

void EventOutputTest::queueKeepsOrderAndGivesWayWithProgressOnly() {
    QFETCH(int, bound);
    QFETCH(QStringList, pushed);
    QFETCH(QStringList, left);
    static const QHash<QChar, const char*> types = {
        {'s', "settings"}, {'e', "ended"}, {'x', "error"}, {'c', "closed"}};
    auto line = [](const QString& item) {
        const int n = item.mid(1).toInt();
        return item[0] == 'p' ? progress(n) : other(types.value(item[0]), n);
    };
    OutgoingQueue queue(static_cast<std::size_t>(bound));
    for (const QString& item : pushed)
        queue.push(line(item));
    QList<QByteArray> expected;
    for (const QString& item : left)
        expected << line(item);
    QList<QByteArray> got;
    while (std::optional<QByteArray> next = queue.pop())
        got << *next;
    QCOMPARE(got, expected);
    QCOMPARE(queue.dropped(), std::size_t(pushed.size() - left.size()));
}

void EventOutputTest::progressLinesAreToldByTheirType_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("isProgress");
    QTest::newRow("progress") << progress(3) << true;
    QTest::newRow("keys in another order")
        << QByteArray("{\"position\":1,\"type\":\"progress\"}") << true;
    QTest::newRow("settings") << other("settings", 1) << false;
    QTest::newRow("an error whose text says progress")
        << QByteArray("{\"type\":\"error\",\"message\":\"progress\"}") << false;
    QTest::newRow("not JSON") << QByteArray("\"progress\" {") << false;
}

void EventOutputTest::progressLinesAreToldByTheirType() {
    QFETCH(QByteArray, line);
    QFETCH(bool, isProgress);
    QCOMPARE(isProgressLine(line), isProgress);
}

// A reader that stops: thousands of lines are taken at once (a blocking write
// would hang this test), wait in memory, and arrive in order once it reads
// again; beyond the bound only progress reports were dropped.
void EventOutputTest::writingNeverWaitsForTheReader() {
    Pipe pipe;
    QVERIFY(pipe.write >= 0);
    EventOutput output(pipe.write, 100);
    QList<QByteArray> sent;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray line = i % 50 == 0 ? other("settings", i) : progress(i);
        output.write(line);
        sent << line;
    }
    QVERIFY(output.queued() >= 100); // the pipe is full, the rest waits
    QVERIFY(output.queued() < 200);
    output.write(other("closed", 3000));
    sent << other("closed", 3000);

    const QList<QByteArray> got = readLines(pipe.read, 100000, 3000);
    // In order: what arrived is a subsequence of what was sent.
    qsizetype at = 0;
    for (const QByteArray& line : got) {
        while (at < sent.size() && sent[at] != line)
            ++at;
        QVERIFY2(at < sent.size(), line.constData());
        ++at;
    }
    // Every line but progress arrived; the last progress reports too.
    for (const QByteArray& line : sent) {
        if (!isProgressLine(line))
            QVERIFY2(got.contains(line), line.constData());
    }
    QCOMPARE(got.last(), other("closed", 3000));
    QVERIFY(got.contains(progress(2999)));
    QVERIFY(!output.readerHasGone());
}

void EventOutputTest::finishWaitsUntilTheReaderHasEverything() {
    Pipe pipe;
    EventOutput output(pipe.write);
    for (int i = 0; i < 300; ++i)
        output.write(progress(i));
    output.write(other("closed", 300));
    QList<QByteArray> got;
    std::thread reader([&] { got = readLines(pipe.read, 301, 20000); });
    output.finish(); // returns once the slow reader has taken the last line
    reader.join();
    QCOMPARE(got.size(), qsizetype(301));
    QCOMPARE(got.first(), progress(0));
    QCOMPARE(got.last(), other("closed", 300));
    output.write(progress(301)); // after the end: dropped
    QCOMPARE(output.queued(), std::size_t(0));
}

// The parent closes its end while nothing is being written: noticed at once,
// not at the next event.
void EventOutputTest::readerGoneWhileIdle() {
    Pipe pipe;
    EventOutput output(pipe.write);
    QSignalSpy gone(&output, &EventOutput::readerGone);
    output.write(progress(1));
    QCOMPARE(readLines(pipe.read, 1), QList<QByteArray>{progress(1)});
    pipe.closeRead();
    QVERIFY(gone.wait(5000));
    QVERIFY(output.readerHasGone());
    output.write(progress(2));
    QCOMPARE(output.queued(), std::size_t(0));
    QTest::qWait(100);
    QCOMPARE(gone.count(), 1);
}

// The writer is stuck in a full pipe when the parent goes: the write fails
// (the process is not killed by SIGPIPE, which this test leaves as it is) and
// what was queued is dropped.
void EventOutputTest::readerGoneUnderAFullPipe() {
    Pipe pipe;
    EventOutput output(pipe.write);
    QSignalSpy gone(&output, &EventOutput::readerGone);
    for (int i = 0; i < 200; ++i)
        output.write(progress(i));
    QTRY_VERIFY(output.queued() > 50);
    pipe.closeRead();
    QVERIFY(gone.wait(5000));
    QCOMPARE(output.queued(), std::size_t(0));
    output.finish(); // nothing to wait for
}

void EventOutputTest::descriptorThatIsNotOpenTakesLinesQuietly() {
    Pipe pipe;
    const int closed = pipe.write;
    pipe.closeWrite();
    EventOutput output(closed);
    QSignalSpy gone(&output, &EventOutput::readerGone);
    output.write(progress(1));
    output.finish();
    QTest::qWait(50);
    QCOMPARE(gone.count(), 0);
    QVERIFY(!output.readerHasGone());
}

VELMO_TEST_MAIN(EventOutputTest)
#include "test_event_output.moc"
