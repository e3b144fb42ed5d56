#pragma once

// The composition root: makes the parts, connects them, and runs the start and
// the end of the process. It holds no player state of its own; each part owns
// its state and the parts meet only through the connections made here.
//
//   protocol (Channel, EventWriter)  <-  the parent's pipes
//   playback (Playback, MediaSession) -> engine (libvlc)
//   subtitles (SubtitleController)
//   ui (PlayerWindow)                <-  the viewer

#include "app/environment.h"
#include "common/lasting_state.h"
#include "playback/playback.h"
#include "protocol/channel.h"
#include "protocol/events.h"
#include "protocol/reports.h"
#include "subtitles/subtitle_controller.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace velmo {

namespace desktop {
class DesktopIntegration;
}
class PlayerWindow;
class StylePanelController;

class VelmoPlayerApp : public QObject {
    Q_OBJECT

public:
    explicit VelmoPlayerApp(PlayerEnvironment environment, QObject* parent = nullptr);
    ~VelmoPlayerApp() override;

    // Start-up: the fonts, the window, the channel, the window to the front.
    void start();
    // Closes the window, which ends the process after "closed" (which names
    // the reason in protocol 2).
    void closeWindow(CloseReason reason = CloseReason::Command);
    // Ends the process without "closed" (the quit key and menu item).
    void quit();
    // Nobody reads the events any more (the parent closed its end or died):
    // the player closes as for "close", with nothing more written.
    void parentGone();
    // The last code to run: the player, then the engine, are released, and
    // this process's temporary files removed.
    void terminateNow();
    // What the progress timer does twice a second: a "progress" event, from
    // the first "load" on and never after "closed".
    void reportProgress();

    Channel& channel() { return channel_; }
    EventWriter& events() { return events_; }
    Playback& playback() { return playback_; }
    SubtitleController& subtitles() { return subtitles_; }
    // Null before start().
    PlayerWindow* window() const { return window_.get(); }
    // Null until the style button was first clicked.
    StylePanelController* stylePanel() const;

signals:
    // Once, when the process begins to end: on close (after "closed"), on
    // quit, and when the parent has gone.
    void endingBegun();

private:
    class EngineSubtitlesOfPlayback;

    void connectParts();
    void connectDesktop();
    void load(const LoadRequest& request);
    void reportSettings();
    SettingsReport settingsReport() const;
    // Protocol 2's reports.
    CommandTargets commandTargets();
    TracksReport tracksReport();
    void reportTracks();
    void reportState();
    void chooseAudioTrack(int id);
    void setFullscreen(bool fullscreen);
    void showStylePanel(QWidget* anchor);
    void finishAndExit();
    void announceEnding();

    PlayerEnvironment env_;
    LastingState lasting_;
    EventWriter events_;
    Channel channel_;
    Playback playback_;
    std::unique_ptr<EngineSubtitlesOfPlayback> engineSubtitles_;
    SubtitleController subtitles_;
    std::unique_ptr<PlayerWindow> window_;
    QPointer<StylePanelController> panel_;
    // Null when the parent owns the desktop side.
    std::unique_ptr<desktop::DesktopIntegration> desktop_;
    QTimer progressTimer_;
    BufferingWatch buffering_;
    StallWatch stall_;
    std::optional<CloseReason> closeReason_;
    bool closing_ = false;
    bool quitting_ = false;
    bool terminated_ = false;
    bool endingAnnounced_ = false;
};

} // namespace velmo
