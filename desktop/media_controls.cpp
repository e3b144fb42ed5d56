/*
 * Turns PlaybackState and titles into MPRIS values and back. playerProperties builds a snapshot,
 * changedProperties names only what differs between two snapshots, and the request helpers check
 * and limit what controls ask for. Every function is pure, with no state of its own.
 */
#include "desktop/media_controls.h"

#include <QDBusObjectPath>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmo::desktop {

namespace {
// How far a position report may stray from where the clock would have
// brought it before it counts as a jump: the engine reports its clock every
// few hundred milliseconds, not smoothly.
constexpr double kJumpTolerance = 1.5;
} // namespace

QString playbackStatus(const PlaybackState& state) {
    // An error or an ended media counts as Stopped even when paused.
    if (!state.started || state.ended || !state.error.isEmpty())
        return QStringLiteral("Stopped");
    return state.paused ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

QString trackIdPath(int loadNumber) {
    return QStringLiteral("/org/velmo/player/media/%1").arg(loadNumber);
}

QVariantMap trackMetadata(int loadNumber, const MediaTitles& titles, const PlaybackState& state) {
    QVariantMap metadata;
    // No load yet (number 0 or below) gives empty metadata, with no track id.
    if (loadNumber <= 0)
        return metadata;
    metadata.insert(QStringLiteral("mpris:trackid"),
                    QVariant::fromValue(QDBusObjectPath(trackIdPath(loadNumber))));
    // Length in microseconds, left out for live streams and unknown durations; 12.5 s gives
    // 12500000.
    if (!state.live && state.duration > 0)
        metadata.insert(QStringLiteral("mpris:length"),
                        qlonglong(std::llround(state.duration * 1e6)));
    if (!titles.title.isEmpty())
        metadata.insert(QStringLiteral("xesam:title"), titles.title);
    if (!titles.subtitle.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{titles.subtitle});
    return metadata;
}

double clientNumber(float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double result = value;
    std::from_chars(text, written.ptr, result);
    return result;
}

bool canSeek(const PlaybackState& state) {
    return state.started && state.error.isEmpty() && state.hasTimeline();
}

PlayerProperties playerProperties(int loadNumber, const MediaTitles& titles,
                                  const PlaybackState& state, double volume, double rate,
                                  bool fullscreen) {
    PlayerProperties p;
    p.playbackStatus = playbackStatus(state);
    p.rate = rate;
    p.volume = volume;
    p.metadata = trackMetadata(loadNumber, titles, state);
    p.canPlay = state.started && state.error.isEmpty();
    p.canPause = p.canPlay;
    p.canSeek = canSeek(state);
    p.fullscreen = fullscreen;
    return p;
}

ChangedProperties changedProperties(const PlayerProperties& before, const PlayerProperties& after) {
    ChangedProperties changed;
    auto player = [&changed](const char* name, bool differs, const QVariant& value) {
        if (differs)
            changed.player.insert(QLatin1String(name), value);
    };
    player("PlaybackStatus", before.playbackStatus != after.playbackStatus, after.playbackStatus);
    player("Rate", before.rate != after.rate, after.rate);
    player("Volume", before.volume != after.volume, after.volume);
    player("Metadata", before.metadata != after.metadata, after.metadata);
    player("CanPlay", before.canPlay != after.canPlay, after.canPlay);
    player("CanPause", before.canPause != after.canPause, after.canPause);
    player("CanSeek", before.canSeek != after.canSeek, after.canSeek);
    // Fullscreen belongs to the root interface, so it goes in its own map.
    if (before.fullscreen != after.fullscreen)
        changed.root.insert(QStringLiteral("Fullscreen"), after.fullscreen);
    return changed;
}

std::optional<RateRequest> rateRequest(double rate) {
    if (!std::isfinite(rate) || rate < 0)
        return std::nullopt;
    // Rate 0 is a pause request, as MPRIS defines it; other rates are limited to the supported
    // range.
    if (rate == 0)
        return RateRequest{true, 0};
    return RateRequest{false, std::clamp(rate, kMinimumRate, kMaximumRate)};
}

std::optional<double> volumeRequest(double volume) {
    if (std::isnan(volume))
        return std::nullopt;
    return std::clamp(volume, 0.0, 1.0);
}

std::optional<double> setPositionTarget(const QString& requestedTrack, const QString& currentTrack,
                                        qint64 positionUs, const PlaybackState& state) {
    // A request for a track other than the current one, a negative position or an unseekable media
    // is ignored.
    if (requestedTrack != currentTrack || positionUs < 0 || !canSeek(state))
        return std::nullopt;
    const double seconds = double(positionUs) / 1e6;
    // A position beyond the end is ignored too: 90000000 µs is 90 s, refused on a 60 s media.
    if (seconds > state.duration)
        return std::nullopt;
    return seconds;
}

bool isPositionJump(double before, double after, double elapsed, double rate, bool playing) {
    // Example: at 10 s, 1 s elapsed at rate 2 expects 12 s, so a report of 14 s is a jump and 13 s
    // is not; while paused, the position is expected to stay put.
    const double expected = before + (playing ? std::max(elapsed, 0.0) * rate : 0.0);
    return std::abs(after - expected) > kJumpTolerance;
}

bool keepsScreenAwake(const PlaybackState& state) {
    return playbackStatus(state) == QLatin1String("Playing");
}

} // namespace velmo::desktop
