// Arbitrary bytes, cut into arbitrary reads, through the line cutter and the
// command dispatcher of a controller with a fake engine. The first byte of
// each piece says how long the read is. What the player writes is held to the
// channel's promises: every line one compact JSON object with a "type", and
// after a "close" at the end, exactly one "closed", the last line.

#include "../support/compact_json.h"
#include "../support/harness.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QApplication* application() {
    static int argc = 1;
    static char name[] = "fuzz_channel";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return app;
}

void check(bool condition, const char* what, const QByteArray& line = {}) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_channel: %s: %s\n", what, line.constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    application();
    velmo::test::Harness h;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at] + 1u, size - at - 1);
        ++at;
        h.app().channel().feed(QByteArrayView(reinterpret_cast<const char*>(data + at),
                                              static_cast<qsizetype>(length)));
        at += length;
        // Engine events as a real player would interleave them.
        if (h.player() && at < size)
            h.event(velmo::EngineEvent::Buffering + data[at - 1] % 20, data[at - 1]);
    }
    h.advance(5000);
    // Whatever came before, a close ends it (the line break first ends an
    // unfinished line).
    h.app().channel().feed("\n{\"command\":\"close\"}\n");
    h.advance(5000);
    int closed = 0;
    for (const QByteArray& line : h.lines) {
        check(closed == 0, "a line after \"closed\"", line);
        check(velmo::test::isCompactJson(line), "not compact", line);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        check(error.error == QJsonParseError::NoError && document.isObject(), "not a JSON object",
              line);
        const QJsonValue type = document.object().value(QStringLiteral("type"));
        check(type.isString(), "no type", line);
        if (type.toString() == QLatin1String("closed"))
            ++closed;
    }
    check(closed == 1, "no \"closed\" after a close");
    return 0;
}
