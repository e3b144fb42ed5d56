#include "common/temp_dir.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace velmo {

namespace {

bool isPrivateDirectory(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0777) != 0700)
        return ::chmod(path.constData(), 0700) == 0;
    return true;
}

const QString kLockName = QStringLiteral(".lock");
const QString kFolderPrefix = QStringLiteral("player-");

// This process's folder and the descriptor that holds its lock.
struct ProcessFolder {
    QString path;
    int lock = -1;
};

ProcessFolder& processFolder() {
    static ProcessFolder folder;
    return folder;
}

// Opens `folder`'s lock file and takes its lock without waiting; -1 when the
// lock is held by a running process (or cannot be had).
int lockFolder(const QString& folder, bool create) {
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(kLockName));
    const int fd =
        ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QString privateTempDirectoryUnder(const QString& base, const QString& name) {
    if (base.isEmpty())
        return {};
    const QByteArray path = QFile::encodeName(QDir(base).filePath(name));
    if (::mkdir(path.constData(), 0700) == 0 || errno == EEXIST) {
        if (isPrivateDirectory(path))
            return QFile::decodeName(path);
    }
    // The name is taken by something that is not ours: make a unique one.
    QByteArray pattern = path + "-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr)
        return QFile::decodeName(pattern);
    return {};
}

QString privateTempDirectory() {
    static const QString directory = [] {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty()) {
            const QString dir = privateTempDirectoryUnder(runtime, QStringLiteral("velmo"));
            if (!dir.isEmpty())
                return dir;
        }
        return privateTempDirectoryUnder(QDir::tempPath(),
                                         QStringLiteral("velmo-%1").arg(::getuid()));
    }();
    return directory;
}

QString makeProcessTempDirectoryIn(const QString& privateDir) {
    ProcessFolder& folder = processFolder();
    if (!folder.path.isEmpty())
        return folder.path;
    if (privateDir.isEmpty())
        return {};
    // Made and locked under a name no sweep looks at, then moved to its own:
    // a folder named as a player's is always locked while that player runs.
    QByteArray pattern =
        QFile::encodeName(QDir(privateDir).filePath(QStringLiteral(".new-XXXXXX")));
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    const QString fresh = QFile::decodeName(pattern);
    const int lock = lockFolder(fresh, true);
    const QString named = QDir(privateDir).filePath(kFolderPrefix + QString::number(::getpid()));
    if (lock < 0) {
        QDir(fresh).removeRecursively();
        return {};
    }
    // A folder of this name left by an earlier process of the same number
    // (which no longer runs: ours is the number now) gives way.
    if (QFileInfo::exists(named)) {
        if (const int old = lockFolder(named, false); old >= 0) {
            ::close(old);
            QDir(named).removeRecursively();
        }
    }
    if (::rename(pattern.constData(), QFile::encodeName(named).constData()) != 0) {
        ::close(lock);
        QDir(fresh).removeRecursively();
        return {};
    }
    folder.path = named;
    folder.lock = lock;
    return folder.path;
}

QString processTempDirectory() {
    return makeProcessTempDirectoryIn(privateTempDirectory());
}

void removeProcessTempDirectory() {
    ProcessFolder& folder = processFolder();
    if (folder.path.isEmpty())
        return;
    QDir(folder.path).removeRecursively();
    ::close(folder.lock);
    folder = {};
}

void removeLeftoverTempDirectoriesIn(const QString& privateDir) {
    if (privateDir.isEmpty())
        return;
    const QDir dir(privateDir);
    const QString own = processFolder().path;
    for (const QFileInfo& entry :
         dir.entryInfoList({kFolderPrefix + QLatin1Char('*')},
                           QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::System)) {
        if (entry.absoluteFilePath() == own)
            continue;
        const int lock = lockFolder(entry.absoluteFilePath(), false);
        // No lock file: a folder half made or half removed by a player that
        // stopped there; a locked one belongs to a running player.
        const bool lockless =
            !QFileInfo::exists(QDir(entry.absoluteFilePath()).filePath(kLockName));
        if (lock < 0 && !lockless)
            continue;
        QDir(entry.absoluteFilePath()).removeRecursively();
        if (lock >= 0)
            ::close(lock);
    }
    // Loose files from the time when every player wrote straight into the
    // private directory; the engine read them long ago.
    for (const QString& name : dir.entryList({QStringLiteral("velmo-sub-*")}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

void removeLeftoverTempDirectories() {
    removeLeftoverTempDirectoriesIn(privateTempDirectory());
}

} // namespace velmo
