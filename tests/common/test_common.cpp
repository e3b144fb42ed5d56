// What every part shares: the private directory for temporary files, the
// number conversions, and what outlives a media (volume, mute, speed).

#include "../support/test_main.h"
#include "common/lasting_state.h"
#include "common/numbers.h"
#include "common/temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

using namespace velmo;

Q_DECLARE_METATYPE(std::optional<double>)

class CommonTest : public QObject {
    Q_OBJECT

private slots:
    void privateTempDirectory();
    void processFoldersAndLeftovers();
    void enginePercent_data();
    void enginePercent();
    void volumeLimitsAndMuteMemory();
    void rateLimits_data();
    void rateLimits();
    void savedSettingsAreLimited_data();
    void savedSettingsAreLimited();
};

void CommonTest::privateTempDirectory() {
    QTemporaryDir base;
    auto mode = [](const QString& path) {
        struct stat info {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 0777;
    };
    const QString dir = privateTempDirectoryUnder(base.path(), "velmo");
    QCOMPARE(dir, base.path() + "/velmo");
    QCOMPARE(mode(dir), 0700u);
    QCOMPARE(privateTempDirectoryUnder(base.path(), "velmo"), dir); // used again

    // An existing directory of ours that others can enter is closed up.
    QDir(base.path()).mkdir("open");
    ::chmod(QFile::encodeName(base.path() + "/open").constData(), 0777);
    QCOMPARE(privateTempDirectoryUnder(base.path(), "open"), base.path() + "/open");
    QCOMPARE(mode(base.path() + "/open"), 0700u);

    // A symlink planted under the name (pointing anywhere) is never followed.
    QTemporaryDir elsewhere;
    QFile::link(elsewhere.path(), base.path() + "/planted");
    const QString fresh = privateTempDirectoryUnder(base.path(), "planted");
    QVERIFY(fresh.startsWith(base.path() + "/planted-"));
    QVERIFY(!QFileInfo(fresh).isSymLink());
    QCOMPARE(mode(fresh), 0700u);

    // A file under the name: likewise.
    QFile file(base.path() + "/file");
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(privateTempDirectoryUnder(base.path(), "file").startsWith(base.path() + "/file-"));
}

// Each player writes into a folder of its own, locked while it runs; what a
// player that no longer runs left behind is removed, a running player's folder
// is not.
void CommonTest::processFoldersAndLeftovers() {
    QTemporaryDir shared;
    auto makeFolder = [&](const QString& name, bool withLock) {
        QDir(shared.path()).mkpath(name);
        QFile sub(shared.path() + "/" + name + "/velmo-sub-1.srt");
        QVERIFY(sub.open(QIODevice::WriteOnly));
        if (withLock) {
            QFile lock(shared.path() + "/" + name + "/.lock");
            QVERIFY(lock.open(QIODevice::WriteOnly));
        }
    };
    makeFolder("player-111", true);                   // its player has gone: the lock is free
    makeFolder("player-222", true);                   // still running (locked below)
    makeFolder("player-333", false);                  // half made or half removed
    makeFolder("keep-me", false);                     // not a player's
    QFile loose(shared.path() + "/velmo-sub-77.srt"); // written straight in, long ago
    QVERIFY(loose.open(QIODevice::WriteOnly));
    loose.close();
    const int running = ::open(QFile::encodeName(shared.path() + "/player-222/.lock").constData(),
                               O_RDWR | O_CLOEXEC);
    QVERIFY(running >= 0);
    QCOMPARE(::flock(running, LOCK_EX | LOCK_NB), 0);

    const QString own = makeProcessTempDirectoryIn(shared.path());
    QCOMPARE(own, shared.path() + QStringLiteral("/player-%1").arg(::getpid()));
    QCOMPARE(makeProcessTempDirectoryIn(shared.path()), own); // one per process
    QFile mine(own + "/velmo-sub-5.srt");
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.close();

    removeLeftoverTempDirectoriesIn(shared.path());
    QStringList expected{"keep-me", QStringLiteral("player-%1").arg(::getpid()), "player-222"};
    expected.sort();
    QCOMPARE(QDir(shared.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
             expected);
    QVERIFY(QFileInfo::exists(own + "/velmo-sub-5.srt"));
    QVERIFY(QFileInfo::exists(shared.path() + "/player-222/velmo-sub-1.srt"));

    // Once the running one stops, the next sweep takes its folder too.
    ::close(running);
    removeLeftoverTempDirectoriesIn(shared.path());
    QVERIFY(!QFileInfo::exists(shared.path() + "/player-222"));

    removeProcessTempDirectory();
    QVERIFY(!QFileInfo::exists(own));
}

void CommonTest::enginePercent_data() {
    QTest::addColumn<float>("volume");
    QTest::addColumn<int>("percent");
    QTest::newRow("0.555") << 0.555f << 56;
    QTest::newRow("0.125 rounds away from zero") << 0.125f << 13;
    QTest::newRow("0.004") << 0.004f << 0;
    QTest::newRow("1") << 1.0f << 100;
    QTest::newRow("largest float stays an int")
        << std::numeric_limits<float>::max() << std::numeric_limits<int>::max();
}

void CommonTest::enginePercent() {
    QFETCH(float, volume);
    QFETCH(int, percent);
    QCOMPARE(velmo::enginePercent(volume), percent);
}

void CommonTest::volumeLimitsAndMuteMemory() {
    LastingState s;
    QCOMPARE(s.setVolume(1.5), 1.0f);
    QCOMPARE(s.setVolume(-1), 0.0f);
    QCOMPARE(s.setVolume(0.7), 0.7f);
    QCOMPARE(s.mutedOrRestored(), 0.0f); // audible: mute
    s.setVolume(0);
    QCOMPARE(s.mutedOrRestored(), 0.7f); // silent: the last audible volume
    // Set to 0 directly, unmuting still finds the last audible one.
    s.setVolume(0.3);
    s.setVolume(0);
    QCOMPARE(s.mutedOrRestored(), 0.3f);
    // Too quiet to be worth restoring: full volume.
    s.setVolume(0.005);
    QCOMPARE(s.mutedOrRestored(), 0.0f);
    s.setVolume(0);
    QCOMPARE(s.mutedOrRestored(), 1.0f);
}

void CommonTest::rateLimits_data() {
    QTest::addColumn<double>("requested");
    QTest::addColumn<float>("rate");
    QTest::newRow("5") << 5.0 << 3.0f;
    QTest::newRow("0") << 0.0 << 0.25f;
    QTest::newRow("-1e308") << -1e308 << 0.25f;
    QTest::newRow("1.25") << 1.25 << 1.25f;
}

void CommonTest::rateLimits() {
    QFETCH(double, requested);
    QFETCH(float, rate);
    LastingState s;
    QCOMPARE(s.setRate(requested), rate);
    QCOMPARE(s.rate(), rate);
}

void CommonTest::savedSettingsAreLimited_data() {
    QTest::addColumn<std::optional<double>>("volume");
    QTest::addColumn<std::optional<double>>("rate");
    QTest::addColumn<float>("expectedVolume");
    QTest::addColumn<float>("lastVolume");
    QTest::addColumn<float>("expectedRate");
    QTest::newRow("volume 0") << std::optional(0.0) << std::optional<double>() << 0.0f << 1.0f
                              << 1.0f;
    QTest::newRow("volume 0.005") << std::optional(0.005) << std::optional<double>() << 0.005f
                                  << 1.0f << 1.0f;
    QTest::newRow("volume 0.3, rate 2.5")
        << std::optional(0.3) << std::optional(2.5) << 0.3f << 0.3f << 2.5f;
    QTest::newRow("nothing") << std::optional<double>() << std::optional<double>() << 1.0f << 1.0f
                             << 1.0f;
    // As the commands limit them: volume 0..1, speed 0.25..3.
    QTest::newRow("volume 5, rate 5")
        << std::optional(5.0) << std::optional(5.0) << 1.0f << 1.0f << 3.0f;
    QTest::newRow("volume -1, rate 0")
        << std::optional(-1.0) << std::optional(0.0) << 0.0f << 1.0f << 0.25f;
    QTest::newRow("rate -2") << std::optional<double>() << std::optional(-2.0) << 1.0f << 1.0f
                             << 0.25f;
    QTest::newRow("huge volume, tiny rate")
        << std::optional(1e300) << std::optional(1e-300) << 1.0f << 1.0f << 0.25f;
}

void CommonTest::savedSettingsAreLimited() {
    QFETCH(std::optional<double>, volume);
    QFETCH(std::optional<double>, rate);
    QFETCH(float, expectedVolume);
    QFETCH(float, lastVolume);
    QFETCH(float, expectedRate);
    LastingState s;
    s.restoreSaved(volume, rate);
    QCOMPARE(s.volume(), expectedVolume);
    QCOMPARE(s.lastVolume(), lastVolume);
    QCOMPARE(s.rate(), expectedRate);
}

VELMO_TEST_MAIN(CommonTest)
#include "test_common.moc"
