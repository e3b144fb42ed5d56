#pragma once

// The desktop's media controls (panels, lock screens, headset keys routed by
// the desktop, playerctl): the player on the session bus as an MPRIS 2 media
// player, org.mpris.MediaPlayer2.velmo.instance<pid>, with its two interfaces
// on /org/mpris/MediaPlayer2. It shows the state it is given and turns what a
// client asks into requests, the same ones the window's keys and buttons make;
// the composition root connects them. Every change of a property is announced
// with PropertiesChanged, a jump of the position with Seeked.

#include "desktop/media_controls.h"
#include "playback/playback_state.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace velmo::desktop {

class MprisService : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    explicit MprisService(QObject* parent = nullptr);
    ~MprisService() override;

    // org.mpris.MediaPlayer2.velmo.instance<pid>.
    static QString serviceName();

    // Puts the player on `bus`; false when the bus refused the object or the name.
    bool registerOn(const QDBusConnection& bus);
    // Takes the player off the bus (the player is closing).
    void unregister();

    // What it shows.
    void showPlayback(const PlaybackState& state);
    void showSettings(float volume, float rate);
    // A "load" arrived with these titles: a new media for the controls.
    void mediaLoaded(const MediaTitles& titles);
    void showFullscreen(bool fullscreen);

    const PlayerProperties& properties() const { return properties_; }
    const PlaybackState& state() const { return state_; }
    QString currentTrackId() const { return trackIdPath(loads_); }

    // What the interfaces' methods and writable properties come to.
    void play();
    void pause();
    void playPause();
    void stop();
    void seekBy(qint64 offsetUs);
    void setPosition(const QDBusObjectPath& track, qint64 positionUs);
    void writeRate(double rate);
    void writeVolume(double volume);
    void writeFullscreen(bool fullscreen);
    void raise() { emit raiseRequested(); }
    void quit() { emit quitRequested(); }

signals:
    // As Space does.
    void togglePlayRequested();
    // As the skip keys do.
    void skipRequested(double seconds);
    // As the position slider does, released.
    void seekRequested(double seconds);
    // As the volume slider does.
    void volumeRequested(double volume);
    // As the speed menu does.
    void rateRequested(double rate);
    void fullscreenRequested(bool fullscreen);
    void raiseRequested();
    // As the close button does.
    void quitRequested();

    // For the player interface's adaptor.
    void seeked(qint64 positionUs);

private:
    void refresh();
    void announce(const QString& interface, const QVariantMap& changed);

    QDBusConnection bus_;
    bool registered_ = false;
    QString serviceName_;
    PlaybackState state_;
    MediaTitles titles_;
    int loads_ = 0;
    double volume_ = 1;
    double rate_ = 1;
    bool fullscreen_ = false;
    PlayerProperties properties_;
    QElapsedTimer sinceState_;
};

// org.mpris.MediaPlayer2: the application.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool CanSetFullscreen READ canSetFullscreen)
    Q_PROPERTY(bool Fullscreen READ fullscreen WRITE setFullscreen)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisService* service);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool canSetFullscreen() const { return true; }
    bool fullscreen() const { return service_->properties().fullscreen; }
    void setFullscreen(bool fullscreen) { service_->writeFullscreen(fullscreen); }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    // The parent names what plays: a client opens nothing.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise() { service_->raise(); }
    void Quit() { service_->quit(); }

private:
    MprisService* service_;
};

// org.mpris.MediaPlayer2.Player: the transport.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    explicit MprisPlayerAdaptor(MprisService* service);

    QString playbackStatus() const { return service_->properties().playbackStatus; }
    double rate() const { return service_->properties().rate; }
    void setRate(double rate) { service_->writeRate(rate); }
    double minimumRate() const { return kMinimumRate; }
    double maximumRate() const { return kMaximumRate; }
    QVariantMap metadata() const { return service_->properties().metadata; }
    double volume() const { return service_->properties().volume; }
    void setVolume(double volume) { service_->writeVolume(volume); }
    qlonglong position() const;
    bool canGoNext() const { return false; }
    bool canGoPrevious() const { return false; }
    bool canPlay() const { return service_->properties().canPlay; }
    bool canPause() const { return service_->properties().canPause; }
    bool canSeek() const { return service_->properties().canSeek; }
    bool canControl() const { return true; }

public slots:
    void Next() {}
    void Previous() {}
    void Play() { service_->play(); }
    void Pause() { service_->pause(); }
    void PlayPause() { service_->playPause(); }
    void Stop() { service_->stop(); }
    void Seek(qlonglong offset) { service_->seekBy(offset); }
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
        service_->setPosition(trackId, position);
    }
    void OpenUri(const QString&) {}

signals:
    void Seeked(qlonglong position);

private:
    MprisService* service_;
};

} // namespace velmo::desktop
