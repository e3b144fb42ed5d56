// The control channel: how bytes become lines and lines become commands, how
// every field is read, and how an event is written.

#include "../support/harness.h"
#include "../support/test_main.h"
#include "common/numbers.h"
#include "common/texts.h"
#include "protocol/fields.h"
#include "protocol/json_line.h"
#include "protocol/line_cutter.h"
#include "protocol/load_request.h"

#include <QJsonArray>

using namespace velmo;
using velmo::test::Harness;

// Tests the control channel from raw bytes to effects. LineCutter splits the chunks it is fed into
// lines, holding at most its limit and dropping longer lines whole. A line that is not a JSON
// object with a known command does nothing. Field readers such as Num, readLoadRequest and
// readStylePatch turn JSON values into numbers and optional fields with fallbacks, and JsonLine
// writes outgoing events. Some slots call these pieces directly; others feed bytes to a Harness's
// channel and read back the settings events or engine calls that follow, using "setVolume" as a
// probe because it answers with a settings event.
class ChannelTest : public QObject {
    Q_OBJECT

private slots:
    void lineCutting_data();
    void lineCutting();
    void overLongLineIsDroppedWhole();
    void ignoredLines_data();
    void ignoredLines();
    void invalidUtf8LineIsIgnoredAlone();
    void splitMultiByteCharacterKeepsTheCommand();
    void num_data();
    void num();
    void numbersNeverOverflow_data();
    void numbersNeverOverflow();
    void subtitleIndexIsTruncated_data();
    void subtitleIndexIsTruncated();
    void loadFieldsAndFallbacks();
    void stylePatchReadsOnlyItsTypes();
    void singlePrecisionIsWrittenShortest_data();
    void singlePrecisionIsWrittenShortest();
    void eventThatCannotBeWrittenIsDropped();
};

// Each row: chunks as read, and the lines cut from them.
void ChannelTest::lineCutting_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("two in one read") << QList<QByteArray>{"a\nb\n"} << QList<QByteArray>{"a", "b"};
    QTest::newRow("split across reads") << QList<QByteArray>{"{\"comm", "and\":", "\"play\"}\n"}
                                        << QList<QByteArray>{"{\"command\":\"play\"}"};
    // Only the newline ends a line, so the CR of a CRLF stays in it.
    QTest::newRow("crlf keeps the cr") << QList<QByteArray>{"x\r\n"} << QList<QByteArray>{"x\r"};
    // Bytes after the last newline stay held and are not emitted.
    QTest::newRow("no trailing newline") << QList<QByteArray>{"a\nb"} << QList<QByteArray>{"a"};
    QTest::newRow("empty lines pass") << QList<QByteArray>{"\n\n"} << QList<QByteArray>{"", ""};
    QTest::newRow("newline alone completes")
        << QList<QByteArray>{"abc", "\n"} << QList<QByteArray>{"abc"};
}

void ChannelTest::lineCutting() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, lines);
    LineCutter cutter;
    QList<QByteArray> got;
    for (const QByteArray& chunk : chunks)
        cutter.feed(chunk, [&](const QByteArray& line) { got.append(line); });
    QCOMPARE(got, lines);
}

void ChannelTest::overLongLineIsDroppedWhole() {
    LineCutter cutter(8);
    QList<QByteArray> got;
    auto sink = [&](const QByteArray& line) {
        got.append(line);
    };
    // Limit 8: "short" is emitted and "0123" held. The next chunk brings the line to 13 bytes,
    // which drops it. The long chunk after that is still the same line and is skipped, and the
    // "xyz" before the newline ends it without output. "ta" plus "il" joins into "tail".
    cutter.feed("short\n0123", sink);
    cutter.feed("456789abc", sink); // goes over the limit: the line is dropped
    QVERIFY(cutter.pending() <= 8);
    cutter.feed("defghijklmnop", sink); // still the same line: skipped, nothing kept
    QCOMPARE(cutter.pending(), 0);
    cutter.feed("xyz\nnext\nta", sink);
    cutter.feed("il\n", sink);
    QCOMPARE(got, (QList<QByteArray>{"short", "next", "tail"}));

    // The player's own limit: a 9 MiB line fed in 64 KiB reads is dropped and
    // never held whole; the command after it runs.
    Harness h;
    // 9 * 16 reads of 64 KiB make 9 MiB. held records the largest buffer seen after any read,
    // which must stay within the default limit.
    const QByteArray chunk(64 * 1024, 'x');
    qsizetype held = 0;
    h.app().channel().feed("{\"command\":\"setVolume\",\"volume\":0.3,\"pad\":\"");
    for (int i = 0; i < 9 * 16; ++i) {
        h.app().channel().feed(chunk);
        held = std::max(held, h.app().channel().pending());
    }
    h.app().channel().feed("\"}\n{\"command\":\"setVolume\",\"volume\":0.2}\n");
    QVERIFY(held <= LineCutter::kDefaultLimit);
    // Only the second command reports, with 0.2, because the padded first one was dropped with its
    // line.
    QCOMPARE(h.events("settings").size(), 1);
    QCOMPARE(h.lastEvent("settings").value("volume").toDouble(), 0.2);

    // A line exactly at the limit is kept.
    got.clear();
    // "12345678" is exactly 8 bytes, equal to the limit, and is kept.
    cutter.feed("12345678\n", sink);
    QCOMPARE(got, QList<QByteArray>{"12345678"});
}

void ChannelTest::ignoredLines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("array") << QByteArray("[{\"command\":\"setVolume\",\"volume\":0.5}]");
    QTest::newRow("number") << QByteArray("42");
    QTest::newRow("string") << QByteArray("\"setVolume\"");
    QTest::newRow("not json") << QByteArray("setVolume 0.5");
    QTest::newRow("command a number") << QByteArray("{\"command\":7,\"volume\":0.5}");
    QTest::newRow("command missing") << QByteArray("{\"volume\":0.5}");
    QTest::newRow("other case") << QByteArray("{\"command\":\"SetVolume\",\"volume\":0.5}");
    QTest::newRow("trailing space") << QByteArray("{\"command\":\"setVolume \",\"volume\":0.5}");
    QTest::newRow("truncated") << QByteArray("{\"command\":\"setVolume\",\"volume\":0.5");
}

// A "setVolume" would answer with "settings"; an ignored line answers nothing.
void ChannelTest::ignoredLines() {
    QFETCH(QByteArray, line);
    Harness h;
    h.send(line);
    // This probe ends in a CR, which the cutter leaves on, and it is still accepted. One line in
    // total then shows that the row's line wrote nothing.
    h.send(QByteArray("{\"command\":\"setVolume\",\"volume\":0.25}\r"));
    QCOMPARE(h.lines.size(), 1);
    QCOMPARE(h.lastEvent("settings").value("volume").toDouble(), 0.25);
}

// The bad bytes make only the middle line fail. The third report still carries volume 0.5, which
// proves the middle line's 0.1 was never applied.
void ChannelTest::invalidUtf8LineIsIgnoredAlone() {
    Harness h;
    // Three lines in one read; the middle one is not UTF-8.
    h.app().channel().feed(
        QByteArray("{\"command\":\"setVolume\",\"volume\":0.5}\n"
                   "{\"command\":\"setVolume\",\"volume\":0.1,\"x\":\"\xff\xfe\"}\n"
                   "{\"command\":\"setRate\",\"rate\":2}\n"));
    const auto settings = h.events("settings");
    QCOMPARE(settings.size(), 2);
    QCOMPARE(settings[0].value("volume").toDouble(), 0.5);
    QCOMPARE(settings[1].value("rate").toDouble(), 2.0);
    QCOMPARE(settings[1].value("volume").toDouble(), 0.5);
}

void ChannelTest::splitMultiByteCharacterKeepsTheCommand() {
    Harness h;
    const QByteArray line = QStringLiteral("{\"command\":\"load\",\"url\":\"http://h/a\","
                                           "\"title\":\"فیلم\"}\n")
                                .toUtf8();
    // The split falls after the first byte of a multi-byte character, so the cutter has to join
    // raw bytes before any decoding for the title to survive.
    const qsizetype split = line.indexOf("\xd9") + 1; // inside the first Persian letter
    h.app().channel().feed(line.left(split));
    h.app().channel().feed(line.mid(split));
    QCOMPARE(h.window().windowTitle(), QStringLiteral("فیلم"));
    QVERIFY(h.player());
}

// Numbers pass through, true and false read as 1 and 0, and a string, null, array, object or
// missing key gives the fallback of 7.
void ChannelTest::num_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<double>("expected");
    QTest::newRow("number") << QByteArray("{\"v\":5.5}") << 5.5;
    QTest::newRow("negative zero") << QByteArray("{\"v\":-0}") << 0.0;
    QTest::newRow("true") << QByteArray("{\"v\":true}") << 1.0;
    QTest::newRow("false") << QByteArray("{\"v\":false}") << 0.0;
    QTest::newRow("string") << QByteArray("{\"v\":\"5\"}") << 7.0;
    QTest::newRow("null") << QByteArray("{\"v\":null}") << 7.0;
    QTest::newRow("array") << QByteArray("{\"v\":[5]}") << 7.0;
    QTest::newRow("object") << QByteArray("{\"v\":{\"a\":5}}") << 7.0;
    QTest::newRow("missing") << QByteArray("{\"w\":5}") << 7.0;
}

void ChannelTest::num() {
    QFETCH(QByteArray, json);
    QFETCH(double, expected);
    QCOMPARE(Num(QJsonDocument::fromJson(json).object(), QStringLiteral("v"), 7.0), expected);
}

// Values that do not fit an integer are limited before any conversion.
void ChannelTest::numbersNeverOverflow_data() {
    // The player sits at 12 s. A huge seek is limited to 99.8 s, or to the largest qint64 in
    // milliseconds when there is no length. A true position reads as 1 s, while a string leaves
    // the position current, so 12000. A true volume becomes 1 and "volume 100", and -1e308 for
    // rate is limited to 0.25.
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("engineCall");
    QTest::newRow("seek huge, length known")
        << QByteArray("{\"command\":\"seek\",\"position\":1e308}") << 100.0
        << QStringLiteral("time 99800");
    QTest::newRow("seek huge, no length") << QByteArray("{\"command\":\"seek\",\"position\":1e308}")
                                          << 0.0 << QStringLiteral("time 9223372036854775807");
    QTest::newRow("seek very negative") << QByteArray("{\"command\":\"seek\",\"position\":-1e308}")
                                        << 100.0 << QStringLiteral("time 0");
    QTest::newRow("seek negative zero") << QByteArray("{\"command\":\"seek\",\"position\":-0}")
                                        << 100.0 << QStringLiteral("time 0");
    QTest::newRow("seek true") << QByteArray("{\"command\":\"seek\",\"position\":true}") << 100.0
                               << QStringLiteral("time 1000");
    QTest::newRow("seek string is current")
        << QByteArray("{\"command\":\"seek\",\"position\":\"50\"}") << 100.0
        << QStringLiteral("time 12000");
    QTest::newRow("volume huge") << QByteArray("{\"command\":\"setVolume\",\"volume\":1e308}")
                                 << 100.0 << QStringLiteral("volume 100");
    QTest::newRow("volume true") << QByteArray("{\"command\":\"setVolume\",\"volume\":true}")
                                 << 100.0 << QStringLiteral("volume 100");
    QTest::newRow("rate tiny") << QByteArray("{\"command\":\"setRate\",\"rate\":-1e308}") << 100.0
                               << QStringLiteral("rate 0.25");
}

void ChannelTest::numbersNeverOverflow() {
    QFETCH(QByteArray, command);
    QFETCH(double, duration);
    QFETCH(QString, engineCall);
    Harness h;
    h.load();
    h.startPlaying();
    h.playAt(12, duration);
    h.player()->calls.clear();
    h.send(command);
    // value(0) gives an empty string when no call was made, so a missing call fails the comparison
    // instead of reading past the list.
    QCOMPARE(h.player()->calls.value(0), engineCall);
}

// The one table of the "index" rule of "setSubtitle": how the number is read
// and what it chooses, what it reports and what stays when it chooses nothing.
void ChannelTest::subtitleIndexIsTruncated_data() {
    QTest::addColumn<QByteArray>("index"); // the JSON text of "index", empty when missing
    QTest::addColumn<int>("shownBefore");  // the track shown before the command, -1 none
    QTest::addColumn<int>("chosen");       // -1: subtitles off, -2: nothing happens
    // Numbers are cut toward zero, so 1.9 chooses 1 and both 0.9 and -0.5 choose 0. -1, -1e308, a
    // missing index or a string turns subtitles off. Anything past the two tracks, such as 2 or
    // 1e308, does nothing at all.
    QTest::newRow("missing") << QByteArray() << -1 << -1;
    QTest::newRow("minus one") << QByteArray("-1") << 1 << -1;
    QTest::newRow("1.9") << QByteArray("1.9") << -1 << 1;
    QTest::newRow("0.9") << QByteArray("0.9") << 1 << 0;
    QTest::newRow("-0.5") << QByteArray("-0.5") << -1 << 0;
    QTest::newRow("-0") << QByteArray("-0") << -1 << 0;
    QTest::newRow("true") << QByteArray("true") << -1 << 1;
    QTest::newRow("past the end") << QByteArray("2") << -1 << -2;
    QTest::newRow("past the end, the track shown stays") << QByteArray("2") << 1 << -2;
    QTest::newRow("1e308") << QByteArray("1e308") << 0 << -2;
    QTest::newRow("-1e308") << QByteArray("-1e308") << -1 << -1;
    QTest::newRow("string") << QByteArray("\"1\"") << 0 << -1;
}

// Two tracks are loaded and given cues. When a track should be shown first, an earlier command
// shows it, and the events are cleared. The index under test is then sent, or left out for the
// empty row. "Nothing happens" means no line is written and the previous track stays active.
void ChannelTest::subtitleIndexIsTruncated() {
    QFETCH(QByteArray, index);
    QFETCH(int, shownBefore);
    QFETCH(int, chosen);
    Harness h;
    h.load({{"subtitles", QJsonArray{QJsonObject{{"url", "http://h/a.srt"}},
                                     QJsonObject{{"url", "http://h/b.srt"}}}}});
    // Tracks with cues activate at once, which shows which one was chosen.
    for (const auto& track : h.subtitles().tracks())
        track->cues.append({1, 2, QStringLiteral("x")});
    if (shownBefore >= 0) {
        h.send("{\"command\":\"setSubtitle\",\"index\":" + QByteArray::number(shownBefore) + "}");
        QCOMPARE(h.subtitles().activeTrack(), h.subtitles().tracks().at(shownBefore));
    }
    h.clearEvents();
    h.send("{\"command\":\"setSubtitle\"" +
           (index.isEmpty() ? QByteArray() : ",\"index\":" + index) + "}");
    if (chosen == -2) {
        QVERIFY(h.lines.isEmpty());
        QCOMPARE(h.subtitles().activeTrack(),
                 shownBefore < 0 ? nullptr : h.subtitles().tracks().at(shownBefore));
        return;
    }
    QCOMPARE(h.events("settings").size(), 1);
    if (chosen == -1) {
        QCOMPARE(h.lastEvent("settings").value("subtitleEnabled").toBool(), false);
        QVERIFY(!h.subtitles().activeTrack());
    } else {
        QCOMPARE(h.subtitles().activeTrack(), h.subtitles().tracks().at(chosen));
        QCOMPARE(h.lastEvent("settings").value("subtitleEnabled").toBool(), true);
    }
}

// Every field of "load" is optional; a value of the wrong type counts as missing.
void ChannelTest::loadFieldsAndFallbacks() {
    // A load with only a URL leaves every optional field unset or empty and the start at 0.
    const LoadRequest bare = readLoadRequest(QJsonObject{{"url", "http://h/b"}});
    QVERIFY(!bare.title);
    QCOMPARE(bare.subtitle, QString());
    QVERIFY(!bare.live);
    QVERIFY(!bare.hasSettings);
    QVERIFY(bare.sources.isEmpty());
    QVERIFY(bare.subtitles.isEmpty());
    QCOMPARE(bare.url, QStringLiteral("http://h/b"));
    QCOMPARE(bare.startTime, 0.0);

    // Fields of the wrong type read as missing: a numeric subtitle or URL, a string start and a
    // string volume. isLive 1 counts as live. Sources without a usable string URL and non-objects
    // are skipped. A numeric quality takes the default quality name. A subtitle without a language
    // takes the default subtitle name.
    const LoadRequest full = readLoadRequest(QJsonObject{
        {"title", "فیلم"},
        {"subtitle", 7},
        {"isLive", 1},
        {"url", 5},
        {"startTime", "60"},
        {"settings", QJsonObject{{"volume", "0.3"}, {"rate", 1.5}, {"subtitleSize", 30}}},
        {"sources", QJsonArray{QJsonObject{{"url", "http://h/1080"}, {"quality", "1080p"}},
                               QJsonObject{{"url", ""}}, QJsonObject{{"url", 5}}, "x",
                               QJsonObject{{"url", "http://h/720"}, {"quality", 720}}}},
        {"subtitles", QJsonArray{QJsonObject{{"url", "http://h/a.srt"}, {"language", "fa"}},
                                 QJsonObject{{"url", "http://h/a.srt"}}, 7}}});
    QCOMPARE(full.title.value_or("none"), QStringLiteral("فیلم"));
    QCOMPARE(full.subtitle, QString());
    QVERIFY(full.live);
    QCOMPARE(full.url, QString());
    QCOMPARE(full.startTime, 0.0);
    QVERIFY(full.hasSettings);
    QVERIFY(!full.volume);
    QCOMPARE(full.rate.value_or(0), 1.5);
    QCOMPARE(full.style.size.value_or(0), 30.0);
    QCOMPARE(full.sources,
             (QList<SourceEntry>{{"1080p", "http://h/1080"}, {text::kQuality(), "http://h/720"}}));
    QCOMPARE(full.subtitles.size(), 2); // the same URL twice is two tracks
    QCOMPARE(full.subtitles[0].name, QStringLiteral("fa"));
    QCOMPARE(full.subtitles[1].name, text::kSubtitle());
    QCOMPARE(full.subtitles[1].url, QStringLiteral("http://h/a.srt"));

    // Settings that are not an object mean no settings at all.
    QVERIFY(!readLoadRequest(QJsonObject{{"settings", "volume"}}).hasSettings);
}

void ChannelTest::stylePatchReadsOnlyItsTypes() {
    // A number counts for the enabled flag, and an empty font string is kept as given. A size
    // written as a string, a numeric background and a boolean opacity are each dropped.
    const StylePatch patch = readStylePatch(QJsonObject{{"subtitleEnabled", 0},
                                                        {"subtitleFont", ""},
                                                        {"subtitleSize", "30"},
                                                        {"subtitleColor", "#F00"},
                                                        {"subtitleBackground", 5},
                                                        {"subtitleBackgroundOpacity", true}});
    QCOMPARE(patch.enabled.value_or(true), false);
    QCOMPARE(patch.font.value_or("none"), QString(""));
    QVERIFY(!patch.size);
    QCOMPARE(patch.color.value_or(""), QStringLiteral("#F00"));
    QVERIFY(!patch.background);
    QVERIFY(!patch.backgroundOpacity);
    QCOMPARE(readStylePatch(QJsonObject{{"subtitleEnabled", true}}).enabled.value_or(false), true);
    // An empty object gives a patch equal to a default StylePatch.
    QCOMPARE(readStylePatch(QJsonObject{}), StylePatch());
}

void ChannelTest::singlePrecisionIsWrittenShortest_data() {
    QTest::addColumn<double>("volume");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("0.55") << 0.55 << QByteArray("\"volume\":0.55,");
    QTest::newRow("0.1") << 0.1 << QByteArray("\"volume\":0.1,");
    QTest::newRow("1") << 1.0 << QByteArray("\"volume\":1,");
    QTest::newRow("0") << 0.0 << QByteArray("\"volume\":0,");
    QTest::newRow("0.333") << 0.333 << QByteArray("\"volume\":0.333,");
}

// The player stores the volume as a float, and the event writes it with the shortest text that
// reads back as that same float: 0.55 is written as "0.55" and 1 as "1". The trailing comma in
// each expected text shows that another field follows.
void ChannelTest::singlePrecisionIsWrittenShortest() {
    QFETCH(double, volume);
    QFETCH(QByteArray, text);
    Harness h;
    h.send(QJsonObject{{"command", "setVolume"}, {"volume", volume}});
    QVERIFY2(h.lines.last().contains(text), h.lines.last().constData());
    // The text reads back as the very float the player holds.
    const double written =
        QJsonDocument::fromJson(h.lines.last()).object().value("volume").toDouble();
    QCOMPARE(static_cast<float>(written), h.playback().volume());
    // And the whole event is one compact line.
    QVERIFY(!h.lines.last().contains('\n'));
    QVERIFY(!h.lines.last().contains(' '));
}

void ChannelTest::eventThatCannotBeWrittenIsDropped() {
    // An infinite position cannot be written as JSON, so the whole line comes out empty. The
    // second case shows the quote, the backslash and the newline escaped in the output.
    QVERIFY(JsonLine().add("type", "progress").add("position", qInf()).text().isEmpty());
    QCOMPARE(JsonLine().add("type", "x").add("m", QStringLiteral("a\"b\\\n")).text(),
             QByteArray("{\"type\":\"x\",\"m\":\"a\\\"b\\\\\\n\"}"));
}

VELMO_TEST_MAIN(ChannelTest)
#include "test_channel.moc"
