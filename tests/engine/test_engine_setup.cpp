// The engine seam: where libvlc is looked for and what it is told, and the
// bridge that carries a player's events from the engine's threads to the GUI
// thread.

#include "../support/harness.h"
#include "../support/test_main.h"
#include "engine/engine.h"
#include "engine/engine_setup.h"
#include "engine/player_events.h"
#include "ui/fonts.h"

#include <QScopeGuard>
#include <QThread>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace velmo;
using velmo::test::Harness;

class EngineSetupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void engineIsMadeOnceWithItsOptions();
    void engineFolderSearch();
    void libvlcTakesEveryOption();
    void fontFamilyOption_data();
    void fontFamilyOption();
    void eventsArriveInOrderOnTheGuiThread();
    void eventsPostedBeforeTheBridgeWentAreDropped();
    void bigBlocksGoBackToTheSystem();
};

void EngineSetupTest::initTestCase() {
    // The player's own fonts, as it registers them at start-up.
    QVERIFY(!registerFontsIn(QStringLiteral(VELMO_FONTS_DIR)).isEmpty());
}

void EngineSetupTest::engineIsMadeOnceWithItsOptions() {
    Harness h;
    h.load({{"settings", QJsonObject{{"subtitleColor", "#ff0000"}}}});
    h.load();
    QCOMPARE(h.engine->instances, 1);
    QCOMPARE(h.engine->args,
             (QStringList{"--no-video-title-show", "--quiet", "--no-snapshot-preview",
                          "--avcodec-hw=any", "--network-caching=2500", "--file-caching=1500",
                          "--live-caching=2500", "--freetype-font=Vazirmatn",
                          "--freetype-rel-fontsize=16", "--freetype-color=16777215",
                          "--freetype-background-opacity=120", "--freetype-background-color=0",
                          "--freetype-outline-thickness=4"}));
    // libvlc reads its plug-ins from the folder that holds "plugins".
    QCOMPARE(qEnvironmentVariable("VLC_PLUGIN_PATH"), h.engineFolder() + "/plugins");
    QCOMPARE(qEnvironmentVariable("VLC_VERBOSE"), QStringLiteral("-1"));
}

void EngineSetupTest::engineFolderSearch() {
    // The first candidate that holds a "plugins" folder; one without it, one
    // whose "plugins" is a file, a missing one and an empty entry are passed over.
    QTemporaryDir bare, withFile, engine, later;
    QFile file(withFile.filePath("plugins"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QDir(engine.path()).mkdir("plugins"));
    QVERIFY(QDir(later.path()).mkdir("plugins"));
    QCOMPARE(findEngineFolder({bare.path(), withFile.path(), QString(), bare.path() + "/missing",
                               engine.path(), later.path()}),
             engine.path());
    QCOMPARE(findEngineFolder({bare.path(), withFile.path()}), QString());
    QCOMPARE(findEngineFolder({}), QString());
}

// libvlc refuses to start on an option it does not know, so a misspelt or
// retired option would leave the player without an engine.
void EngineSetupTest::libvlcTakesEveryOption() {
    const QByteArray saved = qgetenv("VLC_PLUGIN_PATH");
    qunsetenv("VLC_PLUGIN_PATH"); // the system's own plug-ins
    const auto restore = qScopeGuard([&saved] { qputenv("VLC_PLUGIN_PATH", saved); });
    for (const QString& family : {QString(), QStringLiteral("Vazirmatn")})
        QVERIFY2(createVlcEngine(engineArguments(family)) != nullptr,
                 qPrintable(engineArguments(family).join(' ')));
    // And the check itself can fail.
    QVERIFY(createVlcEngine({QStringLiteral("--quiet"), QStringLiteral("--netwrk-caching=1")}) ==
            nullptr);
}

void EngineSetupTest::fontFamilyOption_data() {
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("option");
    QTest::newRow("a face name gives its family") << "Vazirmatn-Bold"
                                                  << "--freetype-font=Vazirmatn";
    QTest::newRow("an unknown font falls back") << "NoSuchFont"
                                                << "--freetype-font=Vazirmatn";
}

// The subtitle style of the first load is the one libvlc's renderer is made with.
void EngineSetupTest::fontFamilyOption() {
    QFETCH(QString, font);
    QFETCH(QString, option);
    Harness h;
    h.load({{"settings", QJsonObject{{"subtitleFont", font}}}});
    QCOMPARE(h.engine->args.value(7), option);
    QCOMPARE(engineArguments(QString()).value(7), QStringLiteral("--freetype-font=Helvetica"));
}

void EngineSetupTest::eventsArriveInOrderOnTheGuiThread() {
    PlayerEvents events;
    QStringList seen;
    QList<QThread*> threads;
    connect(&events, &PlayerEvents::buffering, this, [&](int percent) {
        seen << QStringLiteral("buffering %1").arg(percent);
        threads << QThread::currentThread();
    });
    connect(&events, &PlayerEvents::playing, this, [&] { seen << "playing"; });
    connect(&events, &PlayerEvents::videoOutputs, this,
            [&](int count) { seen << QStringLiteral("vout %1").arg(count); });
    connect(&events, &PlayerEvents::tracksChanged, this, [&] { seen << "tracks"; });
    connect(&events, &PlayerEvents::endReached, this, [&] { seen << "end"; });

    // As libvlc does: from a thread of its own, many at once.
    std::unique_ptr<QThread> engine(QThread::create([&events] {
        events.post(EngineEvent::Buffering, 42);
        events.post(EngineEvent::Playing);
        events.post(EngineEvent::Vout, 1);
        events.post(EngineEvent::ESAdded);
        events.post(EngineEvent::ESDeleted);
        events.post(12345); // not an event of ours
        events.post(EngineEvent::EndReached);
    }));
    engine->start();
    engine->wait();
    QVERIFY(seen.isEmpty()); // nothing runs on the engine's thread
    QTRY_COMPARE(seen,
                 (QStringList{"buffering 42", "playing", "vout 1", "tracks", "tracks", "end"}));
    QCOMPARE(threads, QList<QThread*>{QThread::currentThread()});
}

void EngineSetupTest::eventsPostedBeforeTheBridgeWentAreDropped() {
    bool delivered = false;
    auto events = std::make_unique<PlayerEvents>();
    connect(events.get(), &PlayerEvents::endReached, this, [&] { delivered = true; });
    events->post(EngineEvent::EndReached);
    events.reset();
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
}

namespace {

// A block the compiler cannot leave out, filled so that its pages are resident.
void* touchedBlock(std::size_t bytes) {
    void* volatile block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    return block;
}

} // namespace

// Each media allocates and frees picture and decoder buffers of a few MiB. With
// glibc's sliding threshold one freed 16 MiB block would put every later block
// below that size in the arenas, whose freed pages stay resident: every block
// from 128 KiB up must stay a mapping of its own, given back when freed.
void EngineSetupTest::bigBlocksGoBackToTheSystem() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's allocator stands in for glibc's");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    QSKIP("the sanitizer's allocator stands in for glibc's");
#endif
#endif
    configureAllocator();
    std::free(touchedBlock(16 << 20));
    for (const std::size_t bytes : {std::size_t{3} << 20, std::size_t{256} << 10}) {
        const struct mallinfo2 before = mallinfo2();
        void* block = touchedBlock(bytes);
        const struct mallinfo2 held = mallinfo2();
        QVERIFY2(held.hblkhd >= before.hblkhd + bytes, qPrintable(QString::number(bytes)));
        std::free(block);
        QCOMPARE(mallinfo2().hblkhd, before.hblkhd);
    }
}

VELMO_TEST_MAIN(EngineSetupTest)
#include "test_engine_setup.moc"
