/*
 * MprisService keeps the last playback state, titles, load count, volume, rate and fullscreen
 * flag, and every show call, mediaLoaded included, rebuilds a PlayerProperties snapshot through
 * refresh, diffs it against the previous one and, while registered, announces the difference with
 * PropertiesChanged. The two adaptors, children of the service, read that snapshot and forward
 * client calls to the service, whose methods check the snapshot before emitting request signals.
 * showPlayback also times the gap between reports so that a jump of the position is announced with
 * Seeked.
 */
#include "desktop/mpris.h"

#include <QCoreApplication>
#include <QDBusMessage>

#include <cmath>

namespace velmo::desktop {

namespace {
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// Rounds to the nearest microsecond: 1.5 s gives 1500000.
qlonglong microseconds(double seconds) {
    return qlonglong(std::llround(seconds * 1e6));
}
} // namespace

// The adaptors are parented to the service, so registerObject with ExportAdaptors exports both and
// they die with it; the timer starts here so the first showPlayback has a gap to measure.
MprisService::MprisService(QObject* parent) : QObject(parent), bus_(QString()) {
    new MprisRootAdaptor(this);
    auto* player = new MprisPlayerAdaptor(this);
    // The bus signal belongs to the player adaptor, so the service's seeked is relayed to it.
    connect(this, &MprisService::seeked, player, &MprisPlayerAdaptor::Seeked);
    sinceState_.start();
}

MprisService::~MprisService() {
    unregister();
}

QString MprisService::serviceName() {
    return QStringLiteral("org.mpris.MediaPlayer2.velmo.instance%1")
        .arg(QCoreApplication::applicationPid());
}

bool MprisService::registerOn(const QDBusConnection& bus) {
    // Leaves any earlier bus first; on a refused name the object is taken off again, so false
    // leaves nothing registered and registered_ stays false.
    unregister();
    bus_ = bus;
    if (!bus_.isConnected())
        return false;
    if (!bus_.registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportAdaptors))
        return false;
    serviceName_ = serviceName();
    if (!bus_.registerService(serviceName_)) {
        bus_.unregisterObject(QLatin1String(kObjectPath));
        return false;
    }
    registered_ = true;
    return true;
}

void MprisService::unregister() {
    if (!registered_)
        return;
    registered_ = false;
    bus_.unregisterService(serviceName_);
    bus_.unregisterObject(QLatin1String(kObjectPath));
}

void MprisService::showPlayback(const PlaybackState& state) {
    // restart returns the milliseconds since the previous report; whether the clock ran is judged
    // by the previous state, the one that held during that gap.
    const double elapsed = double(sinceState_.restart()) / 1000.0;
    const bool wasPlaying = playbackStatus(state_) == QLatin1String("Playing");
    // For example, playing from 10 s for 0.5 s at rate 2 should bring it near 11 s, so a report of
    // 30 s counts as a jump; both reports must have started.
    const bool jumped = state.started && state_.started &&
                        isPositionJump(state_.position, state.position, elapsed, rate_, wasPlaying);
    state_ = state;
    refresh();
    // Sent after refresh, so clients already have the new properties.
    if (jumped && registered_)
        emit seeked(microseconds(state.position));
}

void MprisService::showSettings(float volume, float rate) {
    // Converted so the snapshot holds what clients read and write back, such as 0.3 for 0.3f.
    volume_ = clientNumber(volume);
    rate_ = clientNumber(rate);
    refresh();
}

void MprisService::mediaLoaded(const MediaTitles& titles) {
    titles_ = titles;
    // The track id changes with every load, even one with the same titles, so the metadata is
    // announced again.
    ++loads_;
    refresh();
}

void MprisService::showFullscreen(bool fullscreen) {
    fullscreen_ = fullscreen;
    refresh();
}

void MprisService::refresh() {
    const PlayerProperties next =
        playerProperties(loads_, titles_, state_, volume_, rate_, fullscreen_);
    const ChangedProperties changed = changedProperties(properties_, next);
    // Kept current even while unregistered: the adaptors and play/pause read it.
    properties_ = next;
    if (!registered_ || changed.empty())
        return;
    announce(QLatin1String(kRootInterface), changed.root);
    announce(QLatin1String(kPlayerInterface), changed.player);
}

void MprisService::announce(const QString& interface, const QVariantMap& changed) {
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed values and an empty list of invalidated names,
    // since every new value is sent.
    signal << interface << changed << QStringList();
    bus_.send(signal);
}

void MprisService::play() {
    // The only request is a toggle, so Play toggles only when playing is possible and not already
    // happening, and Pause only while playing.
    if (properties_.canPlay && properties_.playbackStatus != QLatin1String("Playing"))
        emit togglePlayRequested();
}

void MprisService::pause() {
    if (properties_.playbackStatus == QLatin1String("Playing"))
        emit togglePlayRequested();
}

void MprisService::playPause() {
    if (properties_.canPlay)
        emit togglePlayRequested();
}

void MprisService::stop() {
    // One media in a window its parent opened: stopping holds the picture
    // where it is, as a pause; closing stays with the viewer and the parent.
    pause();
}

void MprisService::seekBy(qint64 offsetUs) {
    // The offset comes in microseconds: -5000000 asks for a skip of -5 s.
    if (properties_.canSeek)
        emit skipRequested(double(offsetUs) / 1e6);
}

void MprisService::setPosition(const QDBusObjectPath& track, qint64 positionUs) {
    if (const std::optional<double> target =
            setPositionTarget(track.path(), currentTrackId(), positionUs, state_))
        emit seekRequested(*target);
}

// A rate of 0 pauses, as the interface asks; a refused value is ignored.
void MprisService::writeRate(double rate) {
    const std::optional<RateRequest> request = rateRequest(rate);
    if (!request)
        return;
    if (request->pause)
        pause();
    else
        emit rateRequested(request->rate);
}

void MprisService::writeVolume(double volume) {
    if (const std::optional<double> v = volumeRequest(volume))
        emit volumeRequested(*v);
}

void MprisService::writeFullscreen(bool fullscreen) {
    // The change itself comes back through showFullscreen.
    if (fullscreen != fullscreen_)
        emit fullscreenRequested(fullscreen);
}

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRootAdaptor::identity() const {
    return QStringLiteral("Velmo Player");
}

QString MprisRootAdaptor::desktopEntry() const {
    return QStringLiteral("velmo-player");
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

qlonglong MprisPlayerAdaptor::position() const {
    // Read on demand from the last state, never announced.
    return microseconds(service_->state().position);
}

} // namespace velmo::desktop
