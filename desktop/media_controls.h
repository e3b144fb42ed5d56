#pragma once

// What the desktop's media controls are told and what they may ask, as values:
// the status text, the metadata of the media, the property values and which of
// them changed, the limits of a speed and of a position asked for. Free of
// widgets and of any connection, so that it is tested directly; the maps hold
// the D-Bus types that go on the bus as they are.

#include "playback/playback_state.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace velmo::desktop {

inline constexpr double kMinimumRate = 0.25;
inline constexpr double kMaximumRate = 3.0;

// "Playing", "Paused" or "Stopped": stopped before a load, after the end and
// after a failure.
QString playbackStatus(const PlaybackState& state);

// The titles of the last "load".
struct MediaTitles {
    QString title;    // empty: none given
    QString subtitle; // the second line under the title; empty: none
};

// The object path that names the media of the `loadNumber`th load (from 1).
QString trackIdPath(int loadNumber);

// mpris:trackid, mpris:length (microseconds, when a length is known and the
// media is not live), xesam:title and the second line as xesam:artist, the
// field media controls show under the title.
QVariantMap trackMetadata(int loadNumber, const MediaTitles& titles, const PlaybackState& state);

// Every property of the two interfaces that can change, as the desktop sees it
// now. Position is left out: it is read when wanted, and a jump is announced
// with Seeked.
struct PlayerProperties {
    QString playbackStatus = QStringLiteral("Stopped");
    double rate = 1;
    double volume = 1;
    QVariantMap metadata;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;
    bool fullscreen = false;

    bool operator==(const PlayerProperties&) const = default;
};

PlayerProperties playerProperties(int loadNumber, const MediaTitles& titles,
                                  const PlaybackState& state, double volume, double rate,
                                  bool fullscreen);

// What changed from `before` to `after`, by property name, each with its new
// value; Fullscreen belongs to the root interface, the rest to the player's.
struct ChangedProperties {
    QVariantMap root;
    QVariantMap player;
    bool empty() const { return root.isEmpty() && player.isEmpty(); }
};
ChangedProperties changedProperties(const PlayerProperties& before, const PlayerProperties& after);

// A Rate written by a client: nothing for a value that is not a number or is
// below 0, 0 for a pause (as the interface asks), else limited to the speeds
// the player plays.
struct RateRequest {
    bool pause = false;
    double rate = 1;
};
std::optional<RateRequest> rateRequest(double rate);

// A Volume written by a client, limited to 0..1; nothing for a value that is
// not a number.
std::optional<double> volumeRequest(double volume);

// SetPosition: the seconds to seek to, or nothing when the track named is not
// the current one, the position is negative or past the known length, or the
// media cannot seek.
std::optional<double> setPositionTarget(const QString& requestedTrack, const QString& currentTrack,
                                        qint64 positionUs, const PlaybackState& state);

// A single-precision volume or speed as the double a client reads: the one
// written as the same shortest text (0.3f is 0.3, not 0.30000001192092896).
double clientNumber(float value);

// Whether the media has a timeline to seek on.
bool canSeek(const PlaybackState& state);

// A position report that is not where playing on from the last one would
// have brought it: the jump a seek, a restart or a replay makes, announced
// with Seeked. `elapsed` is the time in seconds between the two reports and
// `playing` whether the clock ran in between.
bool isPositionJump(double before, double after, double elapsed, double rate, bool playing);

// Whether the screen is to be kept awake: playing, not paused, ended nor failed.
bool keepsScreenAwake(const PlaybackState& state);

} // namespace velmo::desktop
