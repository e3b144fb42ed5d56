// Fetching, choosing and switching subtitles through the player's wiring, with
// the network replaced by a fake.

#include "../support/harness.h"
#include "../support/test_main.h"
#include "common/temp_dir.h"
#include "common/texts.h"
#include "subtitles/handover.h"
#include "subtitles/overlay.h"
#include "ui/menu_chip.h"
#include "ui/velmo_slider.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QUrl>

using namespace velmo;
using velmo::test::chooseMenuItem;
using velmo::test::Harness;
using velmo::test::menuItems;

namespace {

// Two SRT cues with CRLF line ends: the first runs from 1 s to 4 s, the second from 5 s to 6 s
// inside an italic tag. The tests expect the second one's text without the tag. With these times,
// a position of 2 s shows the first cue, 4.5 s falls in the gap, and 5 s shows the second.
const QByteArray kSrt = "1\r\n00:00:01,000 --> 00:00:04,000\r\nسلام\r\n\r\n"
                        "2\r\n00:00:05,000 --> 00:00:06,000\r\n<i>دوم</i>\r\n";

// Subtitle downloads answered at once, from bodies by URL.
struct Bodies {
    // A URL that is missing from the map answers with the empty QByteArray that QMap::value
    // returns by default. For none.srt, failedFetchShowsAToast shows that the player treats this
    // as a failed download.
    QMap<QString, QByteArray> bodies; // by URL; missing: the fetch fails
    // Every requested URL in the order it was asked for, so a test can prove a track was fetched
    // once, or not at all.
    QStringList fetched;

    // The returned function calls done before it returns, so a setSubtitle command runs its whole
    // download path inside send. The lambda captures this, so the Bodies must outlive any harness
    // that holds the function.
    SubtitleFetch fetch() {
        return [this](const QUrl& url, QObject*, std::function<void(QByteArray)> done) {
            fetched << url.toString();
            done(bodies.value(url.toString()));
        };
    }
};

// Bodies comes first in the base list, so it is built before Harness. The Harness constructor
// receives a fetch that captures this, and the body map is filled in only after both bases exist.
struct Fetching : Bodies, Harness {
    // The callback runs while the harness sets up its PlayerEnvironment, and replaces the subtitle
    // download with Bodies::fetch.
    Fetching() : Harness([this](PlayerEnvironment& env) { env.fetchSubtitle = fetch(); }) {
        bodies["http://h/fa.srt"] = kSrt;
        bodies["http://h/page.srt"] = "<html>not found</html>";
        // Three tracks. Index 0 gets the two-cue SRT and has a language name. Index 1 has no body,
        // so its fetch fails. Index 2 gets HTML that holds no cues, so it is handed to the engine
        // as a file.
        load({{"subtitles",
               QJsonArray{QJsonObject{{"url", "http://h/fa.srt"}, {"language", "فارسی"}},
                          QJsonObject{{"url", "http://h/none.srt"}},
                          QJsonObject{{"url", "http://h/page.srt"}}}}});
        // Drops the events caused by the load, so each test counts only what its own commands
        // report.
        clearEvents();
    }
};

SubtitleOverlayView* overlay(Harness& h) {
    return h.find<SubtitleOverlayView>("subtitleOverlay");
}

MenuChip* chip(Harness& h) {
    return h.find<MenuChip>("subtitleChip");
}

// The toast label's current text. Tests compare it with the message that the last action should
// have left there.
QString toast(Harness& h) {
    return h.find<QLabel>("toastLabel")->text();
}

} // namespace

class SubtitleSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void externalTrackActivatesAndFollowsPosition();
    void loadedTrackIsNotFetchedAgain();
    void failedFetchShowsAToast();
    void urlThatCannotBeFetchedFails_data();
    void urlThatCannotBeFetchedFails();
    void fileWithoutCuesGoesToTheEngine();
    void handedFileGoesWithItsTrack_data();
    void handedFileGoesWithItsTrack();
    void offAndKey();
    void menuLists();
    void embeddedTrackFromTheMenu();
    void keyWithOnlyEmbeddedTracks();
    void activeTrackWhileNotWanted();
    void switchesBeforeAnyPlayer();
    void firstSubtitleLoadsOnce();
    void newLoadDoesNotShowTheOldTrack();
    void newLoadShowsItsCounterpart_data();
    void newLoadShowsItsCounterpart();
    void choiceAfterARestartStands_data();
    void choiceAfterARestartStands();
    void theLatestChoiceWins();
    void aDownloadDiesWithItsLoad();
    void fileForTheEngineEndsTheOverlay();
    void cueFollowsTheKnobWhileDragging();
};

// Playback is at 2 s before track 0 is chosen, so when the immediate fetch completes the first cue
// is already due. The later seeks check that the overlay follows the position.
void SubtitleSelectionTest::externalTrackActivatesAndFollowsPosition() {
    Fetching h;
    h.startPlaying();
    h.playAt(2);
    h.send(QByteArray("{\"command\":\"setSubtitle\",\"index\":0}"));
    QCOMPARE(h.subtitles().activeTrack(), h.subtitles().tracks()[0]);
    QCOMPARE(h.subtitles().tracks()[0]->cues.size(), 2);
    // Choosing the track sends exactly one settings event.
    QCOMPARE(h.events("settings").size(), 1);
    QCOMPARE(toast(h), text::kSubtitleTitle().arg("فارسی"));
    QCOMPARE(chip(h)->title(), text::kSubtitleTitle().arg("فارسی"));
    QVERIFY(overlay(h)->cue());
    QCOMPARE(overlay(h)->cue()->text, QStringLiteral("سلام"));
    // The fake player records the commands it receives; "spu -1" is the one checked here.
    QVERIFY(h.player()->calls.contains("spu -1")); // the engine's own subtitle goes
    // 4.5 s is after the first cue ends at 4 s and before the second starts at 5 s.
    h.playback().seekTo(4.5);                      // between cues
    QVERIFY(!overlay(h)->cue());
    h.playback().seekTo(5);
    QCOMPARE(overlay(h)->cue()->text, QStringLiteral("دوم"));
}

// Track 0 is chosen, turned off, then chosen again. The fetched list holds its URL once, so the
// second choice reuses the cues from the first download.
void SubtitleSelectionTest::loadedTrackIsNotFetchedAgain() {
    Fetching h;
    h.send(QByteArray("{\"command\":\"setSubtitle\",\"index\":0}"));
    h.send(QByteArray("{\"command\":\"setSubtitle\",\"index\":-1}"));
    h.send(QByteArray("{\"command\":\"setSubtitle\",\"index\":0}"));
    QCOMPARE(h.fetched, QStringList{"http://h/fa.srt"});
    QCOMPARE(h.subtitles().activeTrack(), h.subtitles().tracks()[0]);
}

void SubtitleSelectionTest::failedFetchShowsAToast() {
    Fetching h;
    // Subtitles are turned off first, so the test can see that a choice whose download fails still
    // switches the wanted flag to on.
    h.send(QByteArray(R"({"command":"setSubtitleStyle","subtitleEnabled":false})"));
    h.send(QByteArray("{\"command\":\"setSubtitle\",\"index\":1}"));
    QCOMPARE(toast(h), text::kSubtitleFetchFailed());
    QVERIFY(h.subtitles().enabled()); // wanted, nothing chosen
    QVERIFY(!h.subtitles().activeTrack());
    QCOMPARE(chip(h)->title(), text::kSubtitle());
    // No event for the minor failure; the switch to "wanted" is reported.
    QVERIFY(h.events("error").isEmpty());
    QCOMPARE(h.events("settings").size(), 1);
    QCOMPARE(h.lastEvent("settings").value("subtitleEnabled"), QJsonValue(true));
}

// A track URL that cannot be fetched at all ends like a failed download: the
// failure toast, no request.
void SubtitleSelectionTest::urlThatCannotBeFetchedFails_data() {
    QTest::addColumn<QString>("url");
    // A relative path, a host without a scheme, and a malformed IPv6 host. The fetch function
    // never sees any of them.
    QTest::newRow("no scheme") << QStringLiteral("subs/fa.srt");
    QTest::newRow("host only") << QStringLiteral("example.com/fa.srt");
    QTest::newRow("not a URL") << QStringLiteral("http://[::1/fa.srt");
}

void SubtitleSelectionTest::urlThatCannotBeFetchedFails() {
    QFETCH(QString, url);
    Bodies bodies;
    // The Bodies is declared before h, so it is destroyed after it; the fetch installed in h
    // points into it.
    Harness h([&bodies](PlayerEnvironment& env) { env.fetchSubtitle = bodies.fetch(); });
    h.load({{"subtitles", QJsonArray{QJsonObject{{"url", url}, {"language", "فارسی"}}}}});
    h.clearEvents();
    h.send(QByteArray(R"({"command":"setSubtitle","index":0})"));
    QCOMPARE(toast(h), text::kSubtitleFetchFailed());
    // The URL is rejected before any request, so the fetch list stays empty even though the toast
    // is the download-failure one.
    QVERIFY(bodies.fetched.isEmpty());
    QVERIFY(!h.subtitles().activeTrack());
    QVERIFY(h.events("error").isEmpty());
}

void SubtitleSelectionTest::fileWithoutCuesGoesToTheEngine() {
    Fetching h;
    // Track 2's body holds no cues, so it goes to the engine as a file instead of to the overlay.
    h.send(QByteArray("{\"command\":\"setSubtitle\",\"index\":2}"));
    // In this player's own folder.
    const QString path =
        QDir(processTempDirectory()).filePath(subtitleFileName("http://h/page.srt"));
    QVERIFY(QFileInfo(path).dir().dirName().startsWith("player-"));
    QVERIFY(QFileInfo(path).fileName().startsWith("velmo-sub-"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("<html>not found</html>")); // the raw bytes
    // The fake player logs the handover as "subfile " followed by the path.
    QVERIFY(h.player()->calls.contains("subfile " + path));
    QCOMPARE(toast(h), text::kSubtitleToEngine());
    QVERIFY(!h.subtitles().activeTrack());
    // Handing a file to the engine sends no settings event.
    QVERIFY(h.events("settings").isEmpty());
    // The same URL gives the same name; another URL another.
    QCOMPARE(subtitleFileName("http://h/page.srt"), subtitleFileName("http://h/page.srt"));
    QVERIFY(subtitleFileName("http://h/page.srt") != subtitleFileName("http://h/fa.srt"));
}

// The file handed to the engine goes as soon as another choice replaces it,
// and with a new load or a new start of the media.
void SubtitleSelectionTest::handedFileGoesWithItsTrack_data() {
    QTest::addColumn<QByteArray>("replacement");
    // Each row is a command that must remove the handed file: another track, off, or a new load.
    QTest::newRow("another track") << QByteArray(R"({"command":"setSubtitle","index":0})");
    QTest::newRow("off") << QByteArray(R"({"command":"setSubtitle","index":-1})");
    QTest::newRow("a new load") << QByteArray(R"({"command":"load","url":"http://h/other"})");
}

void SubtitleSelectionTest::handedFileGoesWithItsTrack() {
    QFETCH(QByteArray, replacement);
    Fetching h;
    h.startPlaying();
    h.send(QByteArray(R"({"command":"setSubtitle","index":2})"));
    const QString path =
        QDir(processTempDirectory()).filePath(subtitleFileName("http://h/page.srt"));
    QVERIFY(QFileInfo::exists(path));
    // Handed again: the same file, still there.
    h.send(QByteArray(R"({"command":"setSubtitle","index":2})"));
    QVERIFY(QFileInfo::exists(path));
    h.send(replacement);
    // After the replacement command the file is gone.
    QVERIFY(!QFileInfo::exists(path));
}

void SubtitleSelectionTest::offAndKey() {
    Fetching h;
    h.send(QByteArray("{\"command\":\"setSubtitle\",\"index\":0}"));
    // With a track shown, toggle clears both the enabled flag and the active track, and reports
    // enabled false.
    h.subtitles().toggle(); // shown: off
    QVERIFY(!h.subtitles().enabled());
    QVERIFY(!h.subtitles().activeTrack());
    QVERIFY(!overlay(h)->cue());
    QCOMPARE(chip(h)->title(), text::kSubtitleOffChip());
    QCOMPARE(h.lastEvent("settings").value("subtitleEnabled").toBool(), false);
    h.subtitles().toggle(); // off: the first external track again
    QCOMPARE(h.subtitles().activeTrack(), h.subtitles().tracks()[0]);
}

void SubtitleSelectionTest::menuLists() {
    Fetching h;
    h.send(QByteArray("{\"command\":\"setSubtitle\",\"index\":0}"));
    // The entries are: off, a separator, the named track marked with " *", then the two unnamed
    // tracks listed under the generic subtitle title.
    QCOMPARE(menuItems(chip(h)), (QStringList{text::kSubtitleOff(), "--", "فارسی *",
                                              text::kSubtitle(), text::kSubtitle()}));
}

void SubtitleSelectionTest::embeddedTrackFromTheMenu() {
    Harness h([](PlayerEnvironment& env) {
        // Answers every URL with kSrt at once, so both external tracks get cues as soon as they
        // are chosen.
        env.fetchSubtitle = [](const QUrl&, QObject*, std::function<void(QByteArray)> done) {
            done(kSrt);
        };
    });
    // The fake engine's own tracks. The -1 "Disable" entry does not appear in the menu; track 2 is
    // listed by its name and track 4 under the unnamed label.
    h.engine->subtitleTracks = {{-1, "Disable", true}, {2, "English", true}, {4, {}, false}};
    h.load({{"subtitles", QJsonArray{QJsonObject{{"url", "http://h/a.srt"}, {"language", "fa"}},
                                     QJsonObject{{"url", "http://h/b.srt"}, {"language", "en"}}}}});
    h.send(QByteArray("{\"command\":\"setSubtitle\",\"index\":1}"));
    const QString english = text::kEmbeddedItem().arg("English");
    const QString unnamed = text::kEmbeddedItem().arg(text::kEmbeddedUnnamed());
    // External tracks and engine tracks are separated by a second "--".
    QCOMPARE(menuItems(chip(h)),
             (QStringList{text::kSubtitleOff(), "--", "fa", "en *", "--", english, unnamed}));

    h.clearEvents();
    h.startPlaying();
    h.playAt(2); // a cue of the external track would show here
    // Choosing an engine track clears the external active track and sets the player's track to 4.
    // Subtitles stay enabled.
    chooseMenuItem(chip(h), unnamed);
    QVERIFY(!h.subtitles().activeTrack());
    QVERIFY(!overlay(h)->cue());
    QVERIFY(h.subtitles().enabled());
    QCOMPARE(h.player()->subtitleTrack, 4);
    QCOMPARE(toast(h), text::kEmbeddedToast().arg(text::kEmbeddedUnnamed()));
    QCOMPARE(h.events("settings").size(), 1);
    QCOMPARE(menuItems(chip(h)),
             (QStringList{text::kSubtitleOff(), "--", "fa", "en", "--", english, unnamed + " *"}));
    // The chip shows the generic title because no external track is active.
    QCOMPARE(chip(h)->title(), text::kSubtitle());
    h.playAt(2.5); // a time report draws nothing of the old track
    QVERIFY(!overlay(h)->cue());

    // Back to an external track: the engine's own subtitle goes, only it is marked.
    h.send(QByteArray("{\"command\":\"setSubtitle\",\"index\":0}"));
    // Going back to an external track sets the engine's track to -1 and draws the first cue, since
    // the position is still 2 s.
    QCOMPARE(h.player()->subtitleTrack, -1);
    QCOMPARE(menuItems(chip(h)),
             (QStringList{text::kSubtitleOff(), "--", "fa *", "en", "--", english, unnamed}));
    QCOMPARE(overlay(h)->cue()->text, QStringLiteral("سلام"));

    // "Off" from the menu.
    h.clearEvents();
    // Off from the menu marks the first entry and sends one settings event.
    chooseMenuItem(chip(h), text::kSubtitleOff());
    QCOMPARE(menuItems(chip(h)).first(), text::kSubtitleOff() + " *");
    QCOMPARE(chip(h)->title(), text::kSubtitleOffChip());
    QCOMPARE(h.events("settings").size(), 1);
    QVERIFY(!overlay(h)->cue());
}

void SubtitleSelectionTest::keyWithOnlyEmbeddedTracks() {
    Harness h;
    // The load lists no external tracks. The embedded tracks are put on the player after the load,
    // and the -1 command starts the toggle from off.
    h.load();
    h.player()->subtitleTracks = {
        {-1, "Disable", true}, {7, "Deutsch", true}, {8, "Français", true}};
    h.send(QByteArray("{\"command\":\"setSubtitle\",\"index\":-1}"));
    h.clearEvents();
    // Off, no external track: the key shows the first embedded one without a
    // toast; the parent learns that subtitles are on.
    h.subtitles().toggle();
    QCOMPARE(h.player()->subtitleTrack, 7);
    QVERIFY(h.subtitles().enabled());
    // lines holds the messages sent to the parent; exactly one goes out.
    QCOMPARE(h.lines.size(), 1);
    QCOMPARE(h.lastEvent("settings").value("subtitleEnabled"), QJsonValue(true));
    h.clearEvents();
    QVERIFY(h.find<QLabel>("toastLabel")->isHidden());
    QCOMPARE(menuItems(chip(h)),
             (QStringList{text::kSubtitleOff(), "--", text::kEmbeddedItem().arg("Deutsch") + " *",
                          text::kEmbeddedItem().arg("Français")}));
    // Again: off, and that is reported.
    h.subtitles().toggle();
    // The second toggle sets the engine's track back to -1 and reports one settings event.
    QCOMPARE(h.player()->subtitleTrack, -1);
    QVERIFY(!h.subtitles().enabled());
    QCOMPARE(h.events("settings").size(), 1);

    // Nothing to show at all: the key does nothing.
    h.player()->subtitleTracks.clear();
    h.clearEvents();
    h.subtitles().toggle();
    QVERIFY(!h.subtitles().enabled());
    QVERIFY(h.lines.isEmpty());
}

// Turning subtitles off with a style command keeps the active track but stops the overlay drawing
// it.
void SubtitleSelectionTest::activeTrackWhileNotWanted() {
    Fetching h;
    h.startPlaying();
    h.playAt(2);
    h.send(QByteArray(R"({"command":"setSubtitle","index":0})"));
    QVERIFY(overlay(h)->cue());
    h.clearEvents();
    h.send(QByteArray(R"({"command":"setSubtitleStyle","subtitleEnabled":false})"));
    // 2.5 s is still inside the first cue, so only the wanted flag hides it.
    h.playback().seekTo(2.5);
    QVERIFY(!overlay(h)->cue());
    QCOMPARE(h.subtitles().activeTrack(), h.subtitles().tracks()[0]);
    // The chip and the menu say what is drawn: nothing.
    QCOMPARE(chip(h)->title(), text::kSubtitleOffChip());
    QCOMPARE(menuItems(chip(h)).mid(0, 3),
             (QStringList{text::kSubtitleOff() + " *", "--", QStringLiteral("فارسی")}));
    // The parent sent the change, so nothing is reported back to it.
    QVERIFY(h.events("settings").isEmpty());
    h.send(QByteArray(R"({"command":"setSubtitleStyle","subtitleEnabled":true})"));
    h.playback().seekTo(3);
    QCOMPARE(overlay(h)->cue()->text, QStringLiteral("سلام"));
    QCOMPARE(chip(h)->title(), text::kSubtitleTitle().arg("فارسی"));
    QVERIFY(h.events("settings").isEmpty()); // the parent's own change
}

void SubtitleSelectionTest::switchesBeforeAnyPlayer() {
    // With no load there is no player. Commands only change the subtitle state and the chip.
    Harness h;
    h.send(QByteArray(R"({"command":"setSubtitle","index":-1})"));
    QVERIFY(!h.subtitles().enabled());
    QCOMPARE(h.events("settings").size(), 1);
    QCOMPARE(chip(h)->title(), text::kSubtitleOffChip());
    // Choosing an engine track without a player changes nothing and reports nothing more.
    h.subtitles().chooseEmbedded({3, "x"}); // no player: nothing
    QVERIFY(!h.subtitles().enabled());
    QCOMPARE(h.events("settings").size(), 1);
    // Off, with no tracks to show: the toggle stays off.
    h.subtitles().toggle(); // nothing to show
    QVERIFY(!h.subtitles().enabled());
}

// The first Playing of the process with subtitles wanted activates track 0 after 600 ms. A Playing
// while subtitles are not wanted does not use up this single attempt.
void SubtitleSelectionTest::firstSubtitleLoadsOnce() {
    Harness h;
    const QJsonObject tracks{{"subtitles", QJsonArray{QJsonObject{{"url", "http://h/a.srt"}},
                                                      QJsonObject{{"url", "http://h/b.srt"}}}}};
    // Not wanted at the first Playing: the attempt is not used up.
    QJsonObject first = tracks;
    first.insert("settings", QJsonObject{{"subtitleEnabled", false}});
    h.load(first);
    h.event(EngineEvent::Playing);
    // After 600 ms of the first Playing, nothing has been fetched and no toast is visible.
    h.advance(600);
    QVERIFY(h.fetches.isEmpty());
    QVERIFY(h.find<QLabel>("toastLabel")->isHidden());

    h.send(QByteArray(R"({"command":"setSubtitleStyle","subtitleEnabled":true})"));
    // Cues are added by hand, so the activation needs no download.
    h.subtitles().tracks()[0]->cues.append({0, 10, "x"}); // loaded already: shows at once
    h.clearEvents();
    h.event(EngineEvent::Playing);
    // At 599 ms there is still nothing; the 600th millisecond activates track 0.
    h.advance(599);
    QVERIFY(!h.subtitles().activeTrack());
    h.advance(1);
    QCOMPARE(h.subtitles().activeTrack(), h.subtitles().tracks()[0]);
    QCOMPARE(h.events("settings").size(), 1); // the automatic activation reports

    // Never again in this process, whatever is loaded next.
    h.send(QByteArray(R"({"command":"setSubtitle","index":-1})"));
    h.send(QByteArray(R"({"command":"setSubtitleStyle","subtitleEnabled":true})"));
    h.load(tracks);
    h.subtitles().tracks()[0]->cues.append({0, 10, "x"});
    h.event(EngineEvent::Playing);
    h.advance(2000);
    QVERIFY(!h.subtitles().activeTrack());
    QVERIFY(h.fetches.isEmpty());
}

// Loads the media with `tracks` and shows the first one (its cues loaded).
void showFirstTrack(Harness& h, const QJsonArray& tracks) {
    h.load({{"subtitles", tracks}});
    h.startPlaying();
    h.playAt(2);
    // The cues are set before the choice, so the track counts as loaded and shows without a
    // download; the harness's own fetches wait in h.fetches until answered.
    h.subtitles().tracks()[0]->cues = {{1, 4, QStringLiteral("سلام")}};
    h.send(QByteArray(R"({"command":"setSubtitle","index":0})"));
    QVERIFY(overlay(h)->cue());
}

// One named track that tests show before loading the next media.
const QJsonArray kOneTrack{QJsonObject{{"url", "http://h/fa.srt"}, {"language", "فارسی"}}};

void SubtitleSelectionTest::newLoadDoesNotShowTheOldTrack() {
    Harness h;
    showFirstTrack(h, kOneTrack);
    h.clearEvents();
    // The next media lists no subtitles: nothing of the old one is drawn over it.
    h.load({{"url", "http://h/next"}});
    QVERIFY(!overlay(h)->cue());
    h.startPlaying();
    h.playAt(2);
    // 2000 ms is past the delay after which a matching track would be chosen.
    h.advance(2000);
    QVERIFY(!overlay(h)->cue());
    QVERIFY(!h.subtitles().activeTrack());
    QVERIFY(h.events("settings").isEmpty());
    QVERIFY(h.fetches.isEmpty());
    QCOMPARE(chip(h)->title(), text::kSubtitle());
}

// A track of the next load that is the one shown (same URL, else same name)
// shows again a moment after the new media starts; nothing else does.
void SubtitleSelectionTest::newLoadShowsItsCounterpart_data() {
    QTest::addColumn<QJsonArray>("tracks");
    QTest::addColumn<QString>("fetched"); // empty: none
    // Rows: the shown URL at index 1 of the new list; a track whose language name matches the
    // shown one; and a list with neither.
    QTest::newRow("same URL") << QJsonArray{QJsonObject{{"url", "http://h/en.srt"}},
                                            QJsonObject{{"url", "http://h/fa.srt"}}}
                              << "http://h/fa.srt";
    QTest::newRow("same name") << QJsonArray{QJsonObject{{"url", "http://h/e2.srt"}},
                                             QJsonObject{{"url", "http://h/e2-fa.srt"},
                                                         {"language", "فارسی"}}}
                               << "http://h/e2-fa.srt";
    QTest::newRow("neither") << QJsonArray{QJsonObject{{"url", "http://h/en.srt"},
                                                       {"language", "English"}}}
                             << QString();
}

void SubtitleSelectionTest::newLoadShowsItsCounterpart() {
    QFETCH(QJsonArray, tracks);
    QFETCH(QString, fetched);
    Harness h;
    showFirstTrack(h, kOneTrack);
    // The new tracks have no cues, so a match must be fetched. The old cue disappears as soon as
    // the load arrives.
    h.load({{"url", "http://h/next"}, {"subtitles", tracks}});
    QVERIFY(!overlay(h)->cue());
    // No request at 1099 ms; the 1100th millisecond sends one for the match.
    h.advance(1099);
    QVERIFY(h.fetches.isEmpty());
    h.advance(1);
    QCOMPARE(h.fetches.size(), fetched.isEmpty() ? 0 : 1);
    if (fetched.isEmpty())
        return;
    QCOMPARE(h.fetches[0].url.toString(), fetched);
    // Answering that request with kSrt makes the matching track active.
    h.answerFetch(0, kSrt);
    QCOMPARE(h.subtitles().activeTrack()->url, fetched);
}

// Whoever turns subtitles off, or picks another, after a start has the last word.
void SubtitleSelectionTest::choiceAfterARestartStands_data() {
    QTest::addColumn<QString>("restart");
    QTest::addColumn<QByteArray>("choice");
    // -1 means no active track is expected.
    QTest::addColumn<int>("active"); // -1: none
    QTest::newRow("quality, then off")
        << "quality" << QByteArray(R"({"command":"setSubtitle","index":-1})") << -1;
    QTest::newRow("new load, then off")
        << "load" << QByteArray(R"({"command":"setSubtitle","index":-1})") << -1;
    QTest::newRow("quality, then style off")
        << "quality" << QByteArray(R"({"command":"setSubtitleStyle","subtitleEnabled":false})")
        << 0;
    QTest::newRow("quality, then another track")
        << "quality" << QByteArray(R"({"command":"setSubtitle","index":1})") << 1;
}

void SubtitleSelectionTest::choiceAfterARestartStands() {
    QFETCH(QString, restart);
    QFETCH(QByteArray, choice);
    QFETCH(int, active);
    Harness h;
    const QJsonArray tracks{QJsonObject{{"url", "http://h/fa.srt"}, {"language", "فارسی"}},
                            QJsonObject{{"url", "http://h/en.srt"}, {"language", "English"}}};
    // A single 720p source, so the quality chip has a 720p entry. Choosing it restarts the media.
    h.load({{"subtitles", tracks},
            {"sources",
             QJsonArray{QJsonObject{{"url", "http://127.0.0.1/media.mp4"}, {"quality", "720p"}}}}});
    h.startPlaying();
    h.playAt(2);
    // Each track gets one cue named after itself, so choosing it needs no download.
    for (const auto& track : h.subtitles().tracks())
        track->cues = {{1, 4, track->name}};
    h.send(QByteArray(R"({"command":"setSubtitle","index":0})"));
    if (restart == "quality") {
        velmo::test::chooseMenuItem(h.find<MenuChip>("qualityChip"), "720p");
    } else {
        // The new load's tracks get their cues set again in the same way.
        h.load({{"subtitles", tracks}});
        for (const auto& track : h.subtitles().tracks())
            track->cues = {{1, 4, track->name}};
    }
    // The choice comes 500 ms after the restart, inside the wait that precedes an automatic
    // reselection. The 2000 ms that follow check that no reselection overrides the choice.
    h.advance(500);
    h.send(choice);
    h.clearEvents();
    h.advance(2000);
    QVERIFY(h.events("settings").isEmpty()); // nothing comes back by itself
    if (active < 0)
        QVERIFY(!h.subtitles().activeTrack());
    else
        QCOMPARE(h.subtitles().activeTrack(), h.subtitles().tracks()[active]);
    // After a quality restart, a style-off keeps track 0 active but leaves subtitles disabled.
    if (restart == "quality" && active == 0)
        QVERIFY(!h.subtitles().enabled());
}

void SubtitleSelectionTest::theLatestChoiceWins() {
    // This harness's fetches stay pending in h.fetches until answerFetch, so the order of answers
    // is under test control.
    Harness h;
    h.load({{"subtitles", QJsonArray{QJsonObject{{"url", "http://h/slow.srt"}},
                                     QJsonObject{{"url", "http://h/fast.srt"}}}}});
    h.send(QByteArray(R"({"command":"setSubtitle","index":0})"));
    h.send(QByteArray(R"({"command":"setSubtitle","index":1})"));
    // Both requests are outstanding; the second one is answered first.
    QCOMPARE(h.fetches.size(), 2);
    h.answerFetch(1, kSrt);
    QCOMPARE(h.subtitles().activeTrack(), h.subtitles().tracks()[1]);
    h.clearEvents();
    h.answerFetch(0, kSrt); // the earlier choice arrives last: too late
    QCOMPARE(h.subtitles().activeTrack(), h.subtitles().tracks()[1]);
    // The late answer sends nothing to the parent.
    QVERIFY(h.lines.isEmpty());
    // The owner passed with the first request is null by now.
    QVERIFY(!h.fetches[0].owner);

    // Off after asking: the answer changes nothing either.
    h.send(QByteArray(R"({"command":"setSubtitle","index":0})"));
    h.send(QByteArray(R"({"command":"setSubtitle","index":-1})"));
    h.clearEvents();
    // The third request is for track 0 again; it is answered after subtitles were turned off.
    h.answerFetch(2, kSrt);
    QVERIFY(!h.subtitles().activeTrack());
    QVERIFY(h.lines.isEmpty());
}

void SubtitleSelectionTest::aDownloadDiesWithItsLoad() {
    Harness h;
    h.load({{"subtitles", QJsonArray{QJsonObject{{"url", "http://h/a.srt"}}}}});
    h.send(QByteArray(R"({"command":"setSubtitle","index":0})"));
    // A new load arrives while the first load's download is still pending.
    h.load({{"url", "http://h/next"},
            {"subtitles", QJsonArray{QJsonObject{{"url", "http://h/b.srt"}}}}});
    h.clearEvents();
    // Answering that old request changes nothing: no active track, no message, no cue.
    h.answerFetch(0, kSrt);
    QVERIFY(!h.subtitles().activeTrack());
    QVERIFY(h.lines.isEmpty());
    QVERIFY(!overlay(h)->cue());
}

// One renderer at a time: a file handed to the engine ends what the overlay drew.
void SubtitleSelectionTest::fileForTheEngineEndsTheOverlay() {
    Fetching h;
    h.startPlaying();
    h.playAt(2);
    h.send(QByteArray(R"({"command":"setSubtitle","index":0})"));
    QCOMPARE(overlay(h)->cue()->text, QStringLiteral("سلام"));
    h.send(QByteArray(R"({"command":"setSubtitle","index":2})")); // no cues: to the engine
    // The file is handed over once, and the overlay's cue is cleared at the same moment.
    QVERIFY(h.player()->calls.filter("subfile").size() == 1);
    QVERIFY(!overlay(h)->cue());
    QVERIFY(!h.subtitles().activeTrack());
    // A later time report draws nothing, because no external track is active.
    h.playAt(3);
    QVERIFY(!overlay(h)->cue());
    // The chip shows the generic title while the engine draws the subtitle.
    QCOMPARE(chip(h)->title(), text::kSubtitle());
}

// While the user holds the position slider the cue is the knob's, not that of
// the engine's clock, which goes on reporting the old time until the seek lands.
void SubtitleSelectionTest::cueFollowsTheKnobWhileDragging() {
    Bodies network;
    // Two cues, LF line ends: "early" from 0 s to 30 s, "late" from 30 s to 1:40.
    network.bodies["http://h/long.srt"] = "1\n00:00:00,000 --> 00:00:30,000\nearly\n\n"
                                          "2\n00:00:30,000 --> 00:01:40,000\nlate\n";
    Harness h([&network](PlayerEnvironment& env) { env.fetchSubtitle = network.fetch(); });
    h.load({{"subtitles", QJsonArray{QJsonObject{{"url", "http://h/long.srt"}}}}});
    h.startPlaying();
    // At 10 s the early cue is due once the track is chosen.
    h.playAt(10, 100);
    h.send(QByteArray(R"({"command":"setSubtitle","index":0})"));
    QCOMPARE(overlay(h)->cue()->text, QStringLiteral("early"));

    VelmoSlider* slider = h.find<VelmoSlider>("positionSlider");
    QVERIFY(slider && slider->isVisible());
    // Pressing the middle of the slider starts a drag; the knob's value must fall between 35 and
    // 65 s, inside the late cue.
    const QPoint middle(slider->width() / 2, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, middle);
    QVERIFY(slider->dragging());
    QVERIFY2(slider->valueSeconds() > 35 && slider->valueSeconds() < 65,
             qPrintable(QString::number(slider->valueSeconds())));
    QCOMPARE(overlay(h)->cue()->text, QStringLiteral("late"));
    h.playAt(10.5, 100); // the engine's clock, before the seek has landed
    // The cue still follows the knob, not the reported 10.5 s.
    QCOMPARE(overlay(h)->cue()->text, QStringLiteral("late"));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, middle);
    // Releasing the button ends the drag.
    QVERIFY(!slider->dragging());
}

VELMO_TEST_MAIN(SubtitleSelectionTest)
#include "test_subtitle_selection.moc"
