// Arbitrary bytes through the channel alone (line cutting, decoding, parsing,
// the command table) at full speed, without a window or an engine: one channel
// for the whole run, fed each input as it would be read. What the "load" row
// reads from its nested objects and arrays is held to what the command says:
// every source and subtitle track kept has a non-empty URL that the command's
// array holds, in the command's order, and no more entries than it has; the
// settings are read only from an object.

#include "protocol/channel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_load: %s\n", what);
        std::abort();
    }
}

// The URLs of the array's objects whose "url" is a string, in order (empty
// ones included: the reader must drop them).
QStringList urlsOf(const QJsonValue& array) {
    QStringList urls;
    for (const QJsonValue& element : array.toArray()) {
        const QJsonValue url = element.toObject().value(QStringLiteral("url"));
        if (url.isString())
            urls << url.toString();
    }
    return urls;
}

// Each kept URL is non-empty and found, in order, among the command's.
template <typename Entries, typename UrlOf>
void checkEntries(const Entries& kept, const QStringList& given, UrlOf urlOf, const char* what) {
    check(kept.size() <= given.size(), what);
    qsizetype at = 0;
    for (const auto& entry : kept) {
        const QString url = urlOf(entry);
        check(!url.isEmpty(), what);
        while (at < given.size() && given[at] != url)
            ++at;
        check(at < given.size(), what);
        ++at;
    }
}

struct Checker {
    velmo::Channel channel;
    QJsonObject lastLoad; // the command of the line being handled
    int loads = 0;

    Checker() {
        QObject::connect(
            &channel, &velmo::Channel::loadRequested, [this](const velmo::LoadRequest& r) {
                ++loads;
                const QJsonObject& c = lastLoad;
                checkEntries(
                    r.sources, urlsOf(c.value(QStringLiteral("sources"))),
                    [](const velmo::SourceEntry& s) { return s.url; }, "a source kept wrongly");
                checkEntries(
                    r.subtitles, urlsOf(c.value(QStringLiteral("subtitles"))),
                    [](const velmo::SubtitleTrack& t) { return t.url; },
                    "a subtitle track kept wrongly");
                check(r.hasSettings == c.value(QStringLiteral("settings")).isObject(),
                      "settings read from something other than an object");
                check(!r.volume ||
                          c.value(QStringLiteral("settings"))[QStringLiteral("volume")].isDouble(),
                      "a volume from a value that is not a number");
                const QJsonValue url = c.value(QStringLiteral("url"));
                check(r.url == (url.isString() ? url.toString() : QString()),
                      "the URL read wrongly");
                const QJsonValue start = c.value(QStringLiteral("startTime"));
                check(r.startTime == (start.isDouble() ? start.toDouble() : 0.0) ||
                          (std::isnan(r.startTime) && std::isnan(start.toDouble())),
                      "the start time read wrongly");
            });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Checker* checker = new Checker;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Each line as the channel will see it, for the checks of its "load".
    qsizetype from = 0;
    while (from <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', from);
        const bool complete = end >= 0;
        if (!complete)
            end = bytes.size();
        const QByteArrayView line = bytes.sliced(from, end - from);
        // Decoded as the channel decodes a line: strict UTF-8, then JSON.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(line);
        checker->lastLoad =
            decoder.hasError() ? QJsonObject() : QJsonDocument::fromJson(text.toUtf8()).object();
        checker->channel.feed(complete ? bytes.sliced(from, end - from + 1) : line);
        if (!complete)
            break;
        from = end + 1;
    }
    // The unfinished line of this input ends here, so inputs do not run together.
    checker->channel.feed("\n");
    check(checker->channel.pending() == 0, "bytes held after a line end");
    return 0;
}
