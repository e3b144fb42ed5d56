#pragma once

#include <QString>

namespace velmo {

// A private directory (mode 0700, owned by this user) for the player's own
// temporary files: "velmo" under $XDG_RUNTIME_DIR, or "velmo-<uid>" under the
// temporary directory when that is unset. An existing entry of that name that
// is not a directory of ours (a symlink, another user's) is never used; a fresh
// private directory is made instead. Empty when nothing can be made.
QString privateTempDirectory();

// The same rule under an explicit base; for tests.
QString privateTempDirectoryUnder(const QString& base, const QString& name);

// This process's own folder inside the private directory, "player-<pid>",
// made on first use and locked for as long as the process runs, so that
// several players never share files and a later one can tell what was left
// by a player that no longer runs. Empty when nothing can be made.
QString processTempDirectory();
// Removes this process's folder and everything in it (at exit).
void removeProcessTempDirectory();
// Removes what players that no longer run left in the private directory:
// their folders (unlocked), and loose files of the player's own names.
void removeLeftoverTempDirectories();

// The same two under an explicit private directory; for tests. Making returns
// the folder and keeps it locked until removeProcessTempDirectoryIn().
QString makeProcessTempDirectoryIn(const QString& privateDir);
void removeLeftoverTempDirectoriesIn(const QString& privateDir);

} // namespace velmo
