/*
 * VelmoPlayerApp builds the parts from a PlayerEnvironment and wires them: the channel's commands,
 * the window's requests and, when wanted, the desktop's controls drive Playback and
 * SubtitleController. Their signals in turn update the window and write events. Construction only
 * makes the parts; start() must run once before any command or window signal, since the handlers
 * use window_. A close goes through closeWindow, the window's closing signal and finishAndExit,
 * which writes "closed" once and schedules release and terminate. quit ends without "closed", and
 * terminateNow is the last cleanup.
 */
#include "app/player_app.h"

#include "common/temp_dir.h"
#include "desktop/desktop_integration.h"
#include "subtitles/font_lookup.h"
#include "subtitles/panel.h"
#include "ui/fonts.h"
#include "ui/menu_style.h"
#include "ui/player_window.h"

namespace velmo {

// The subtitle part's view of the engine, through the playback part.
class VelmoPlayerApp::EngineSubtitlesOfPlayback final : public EngineSubtitles {
public:
    explicit EngineSubtitlesOfPlayback(Playback& playback) : playback_(playback) {}

    bool hasPlayer() override { return playback_.hasPlayer(); }
    // Copies Playback's embedded subtitle tracks into the id and name pairs the subtitle part
    // works with.
    QList<EmbeddedTrack> embeddedTracks() override {
        QList<EmbeddedTrack> tracks;
        for (const TrackDescription& track : playback_.embeddedSubtitleTracks())
            tracks.append({track.id, track.name});
        return tracks;
    }
    int drawnTrack() override { return playback_.embeddedSubtitleTrack(); }
    void drawTrack(int id) override { playback_.setEmbeddedSubtitleTrack(id); }
    bool drawFile(const QString& path) override { return playback_.handSubtitleFile(path); }

private:
    Playback& playback_;
};

namespace {

Playback::Seams playbackSeams(const PlayerEnvironment& env, const SubtitleController& subtitles) {
    Playback::Seams seams;
    seams.engineFactory = env.engineFactory;
    seams.engineFolders = env.engineFolders;
    seams.schedule = env.schedule;
    // libvlc's own renderer gets the family of the subtitle font in force when
    // the engine is made.
    seams.subtitleFontFamily = [&subtitles] {
        return ResolveFont(subtitles.style().font, subtitles.style().size).family();
    };
    return seams;
}

} // namespace

// Members are built in declaration order: env_ first, which the events_ lambda and the seams read,
// then playback_, then the adapter around it, then subtitles_ on the adapter. An environment
// without fetchSubtitle gets the network fetch, made with this object.
VelmoPlayerApp::VelmoPlayerApp(PlayerEnvironment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)),
      events_([this](const QByteArray& line) { env_.writeLine(line); }),
      playback_(lasting_, playbackSeams(env_, subtitles_)),
      engineSubtitles_(std::make_unique<EngineSubtitlesOfPlayback>(playback_)),
      subtitles_(*engineSubtitles_, lasting_,
                 env_.fetchSubtitle ? env_.fetchSubtitle : networkSubtitleFetch(this)) {}

VelmoPlayerApp::~VelmoPlayerApp() {
    // The player draws into the window's video view: it goes first.
    playback_.release();
    desktop_.reset();
    window_.reset();
}

StylePanelController* VelmoPlayerApp::stylePanel() const {
    return panel_;
}

void VelmoPlayerApp::start() {
    // Files of players that no longer run are of no use to anyone.
    removeLeftoverTempDirectories();
    registerFontsIn(fontsFolder());
    window_ = std::make_unique<PlayerWindow>(env_.clock);
    connectParts();
    if (env_.desktopIntegration)
        connectDesktop();
    // The video sink exists only once the window does, so it is handed over here rather than in
    // the constructor.
    playback_.setVideoSink(window_->videoSink());
    window_->setRateMenu(playback_.rateMenu());
    window_->setSubtitleStyle(subtitles_.style());
    window_->present();
    // The timer runs from the start; reportProgress writes nothing until the first load.
    progressTimer_.start(delay::kProgressInterval);
    // The channel reads commands only after all connections and the video sink are in place, so
    // even a load already waiting on the input finds the parts wired.
    channel_.start(env_.inputFd);
    window_->raise();
    window_->activateWindow();
}

// Called only from start(), once window_ exists; a second call would connect every signal twice.
void VelmoPlayerApp::connectParts() {
    PlayerWindow* window = window_.get();

    // The parent's commands.
    connect(&channel_, &Channel::loadRequested, this, &VelmoPlayerApp::load);
    connect(&channel_, &Channel::pauseRequested, &playback_, &Playback::setPaused);
    connect(&channel_, &Channel::toggleRequested, &playback_, &Playback::togglePlay);
    connect(&channel_, &Channel::seekRequested, &playback_, &Playback::seekTo);
    connect(&channel_, &Channel::volumeRequested, &playback_, &Playback::applyVolume);
    connect(&channel_, &Channel::rateRequested, &playback_, &Playback::applyRate);
    connect(&channel_, &Channel::subtitleRequested, &subtitles_, &SubtitleController::applyIndex);
    connect(&channel_, &Channel::styleRequested, &subtitles_, &SubtitleController::applyPatch);
    // Every way of closing passes its own CloseReason; closeWindow keeps the first one it
    // receives.
    connect(&channel_, &Channel::closeRequested, this,
            [this] { closeWindow(CloseReason::Command); });
    connect(&channel_, &Channel::audioTrackRequested, this, &VelmoPlayerApp::chooseAudioTrack);
    connect(&channel_, &Channel::qualityRequested, &playback_, &Playback::chooseQuality);
    connect(&channel_, &Channel::fullscreenRequested, this, &VelmoPlayerApp::setFullscreen);
    connect(&channel_, &Channel::stateRequested, this, &VelmoPlayerApp::reportState);

    // The viewer's requests.
    connect(window, &PlayerWindow::togglePlayRequested, &playback_, &Playback::togglePlay);
    connect(window, &PlayerWindow::skipRequested, &playback_, &Playback::skip);
    connect(window, &PlayerWindow::positionDragged, &playback_, &Playback::dragTo);
    connect(window, &PlayerWindow::volumeRequested, &playback_, &Playback::applyVolume);
    connect(window, &PlayerWindow::volumeStepRequested, &playback_, &Playback::stepVolume);
    connect(window, &PlayerWindow::muteRequested, &playback_, &Playback::toggleMute);
    connect(window, &PlayerWindow::subtitleToggleRequested, &subtitles_,
            &SubtitleController::toggle);
    connect(window, &PlayerWindow::stylePanelRequested, this, &VelmoPlayerApp::showStylePanel);
    connect(window, &PlayerWindow::closeRequested, this,
            [this] { closeWindow(CloseReason::Window); });
    connect(window, &PlayerWindow::closeKeyPressed, this,
            [this] { closeWindow(CloseReason::Key); });
    connect(window, &PlayerWindow::quitRequested, this, &VelmoPlayerApp::quit);
    // The window's closing signal is the path from a visible window into finishAndExit, whoever
    // asked for the close.
    connect(window, &PlayerWindow::closing, this, &VelmoPlayerApp::finishAndExit);

    // Playback, shown and reported.
    connect(&playback_, &Playback::stateChanged, window, &PlayerWindow::showPlayback);
    connect(&playback_, &Playback::volumeChanged, window, &PlayerWindow::showVolume);
    connect(&playback_, &Playback::toast, window, &PlayerWindow::showToast);
    connect(&playback_, &Playback::qualityMenuChanged, window, &PlayerWindow::setQualityMenu);
    connect(&playback_, &Playback::audioMenuChanged, window, &PlayerWindow::setAudioMenu);
    connect(&playback_, &Playback::rateMenuChanged, window, &PlayerWindow::setRateMenu);
    connect(&playback_, &Playback::controlsWanted, window, &PlayerWindow::showControls);
    connect(&playback_, &Playback::closeDue, this, [this] { closeWindow(CloseReason::Ended); });
    connect(&playback_, &Playback::settingsApplied, this, &VelmoPlayerApp::reportSettings);
    connect(&playback_, &Playback::pauseApplied, this, &VelmoPlayerApp::reportProgress);
    // A failure becomes both an error event for the parent and a note to the channel.
    connect(&playback_, &Playback::failed, this, [this](const QString& message) {
        events_.error(message);
        channel_.noteFailure(message);
    });
    // Each media start resets the stall watch; when restart() returns true, a resumed event
    // carries the current position.
    connect(&playback_, &Playback::mediaStarted, this, [this] {
        if (stall_.restart())
            events_.resumed(playback_.state().position);
    });
    // report() turns raw percents into an optional change; only a change becomes a buffering
    // event.
    connect(&playback_, &Playback::buffering, this, [this](int percent) {
        if (const auto change = buffering_.report(percent))
            events_.buffering(*change);
    });
    // Protocol 2's track lists follow the menus.
    connect(&playback_, &Playback::qualityMenuChanged, this, &VelmoPlayerApp::reportTracks);
    connect(&playback_, &Playback::audioMenuChanged, this, &VelmoPlayerApp::reportTracks);
    connect(&playback_, &Playback::tracksMayHaveChanged, this, &VelmoPlayerApp::reportTracks);
    connect(&subtitles_, &SubtitleController::menuChanged, this, &VelmoPlayerApp::reportTracks);
    connect(&playback_, &Playback::ended, this,
            [this](double position, double duration) { events_.ended(position, duration); });

    // Playback, as the subtitles follow it.
    connect(&playback_, &Playback::positionChanged, &subtitles_, &SubtitleController::setPosition);
    connect(&playback_, &Playback::mediaStarted, &subtitles_, &SubtitleController::mediaStarted);
    connect(&playback_, &Playback::tracksMayHaveChanged, &subtitles_,
            &SubtitleController::rebuildMenu);
    connect(&playback_, &Playback::startupSettled, &subtitles_, &SubtitleController::loadFirstOnce);
    connect(&playback_, &Playback::reactivationDue, &subtitles_, &SubtitleController::reactivate);

    // Subtitles, shown and reported.
    connect(&subtitles_, &SubtitleController::cueChanged, window, &PlayerWindow::setSubtitleCue);
    connect(&subtitles_, &SubtitleController::styleChanged, window,
            &PlayerWindow::setSubtitleStyle);
    connect(&subtitles_, &SubtitleController::menuChanged, window, &PlayerWindow::setSubtitleMenu);
    connect(&subtitles_, &SubtitleController::toast, window, &PlayerWindow::showToast);
    connect(&subtitles_, &SubtitleController::settingsChanged, this,
            &VelmoPlayerApp::reportSettings);

    connect(&progressTimer_, &QTimer::timeout, this, &VelmoPlayerApp::reportProgress);

    channel_.setEvents(&events_);
    // A function rather than a value, so each call yields the counts and ids of that moment.
    channel_.setTargets([this] { return commandTargets(); });
}

// The desktop's media controls act as the viewer does with the keys, the
// sliders and the speed menu; they show what the window shows.
void VelmoPlayerApp::connectDesktop() {
    desktop_ = std::make_unique<desktop::DesktopIntegration>();
    desktop::DesktopIntegration* desktop = desktop_.get();
    desktop::MprisService* controls = &desktop->mediaControls();
    PlayerWindow* window = window_.get();
    connect(controls, &desktop::MprisService::togglePlayRequested, &playback_,
            &Playback::togglePlay);
    // A skip from the desktop also shows the window's controls.
    connect(controls, &desktop::MprisService::skipRequested, this, [this](double seconds) {
        playback_.skip(seconds);
        window_->showControls();
    });
    connect(controls, &desktop::MprisService::seekRequested, this,
            [this](double seconds) { playback_.seekTo(seconds); });
    connect(controls, &desktop::MprisService::volumeRequested, this,
            [this](double volume) { playback_.applyVolume(volume); });
    connect(controls, &desktop::MprisService::rateRequested, this,
            [this](double rate) { playback_.applyRate(rate); });
    // The window offers only a toggle, so it is called just when the requested state differs from
    // the shown one.
    connect(controls, &desktop::MprisService::fullscreenRequested, window, [window](bool on) {
        if (window->isFullScreen() != on)
            window->toggleFullscreen();
    });
    connect(controls, &desktop::MprisService::raiseRequested, window, [window] {
        // The minimized bit is cleared so that the raise actually shows the window.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
    });
    connect(controls, &desktop::MprisService::quitRequested, this,
            [this] { closeWindow(CloseReason::Desktop); });

    connect(&playback_, &Playback::stateChanged, desktop,
            &desktop::DesktopIntegration::showPlayback);
    // One handler for both volume and rate changes: the desktop always gets the two values
    // together.
    const auto settings = [this] {
        desktop_->showSettings(playback_.volume(), playback_.rate());
    };
    connect(&playback_, &Playback::volumeChanged, desktop, settings);
    connect(&playback_, &Playback::rateMenuChanged, desktop, settings);
    connect(window, &PlayerWindow::fullscreenShown, desktop,
            &desktop::DesktopIntegration::showFullscreen);
    // The desktop starts with the current values, before any change signal.
    desktop->showSettings(playback_.volume(), playback_.rate());
    desktop->start();
}

void VelmoPlayerApp::load(const LoadRequest& request) {
    // The title shows even when nothing can play.
    window_->setTitles(request.title, request.subtitle);
    if (desktop_)
        desktop_->mediaLoaded({request.title.value_or(QString()), request.subtitle});
    // Settings from the load go in before the media does, so it starts with the parent's volume,
    // rate and subtitle style.
    if (request.hasSettings) {
        playback_.restoreSettings(request.volume, request.rate);
        subtitles_.applyPatch(request.style);
    }
    subtitles_.setTracks(request.subtitles);
    const bool engine =
        playback_.load({request.sources, request.url, request.startTime, request.live});
    // The menu is rebuilt after the load, with the new subtitle list and the new media both in
    // place.
    subtitles_.rebuildMenu();
    // When nothing can play, or an earlier load already scheduled fullscreen, nothing more
    // happens: a second load never goes fullscreen on its own.
    if (!engine || lasting_.enteredFullscreen)
        return;
    // The first load that could play goes fullscreen, once per process.
    lasting_.enteredFullscreen = true;
    // Scheduled with the window as context. When it runs, a window that is already fullscreen, or
    // a close under way, leaves things as they are.
    env_.schedule(window_.get(), delay::kFullscreenAfterLoad, [this] {
        if (!window_->isFullScreen() && !closing_)
            window_->toggleFullscreen();
    });
}

SettingsReport VelmoPlayerApp::settingsReport() const {
    return {playback_.volume(), playback_.rate(), subtitles_.enabled(), subtitles_.style()};
}

void VelmoPlayerApp::reportSettings() {
    events_.settings(settingsReport());
}

void VelmoPlayerApp::reportProgress() {
    // From the first "load" on, and never after "closed".
    if (!playback_.loaded() || events_.closedWritten())
        return;
    const ProgressReport progress = playback_.progress();
    events_.progress(progress);
    // A clock that stops while the media is meant to be playing is a stall.
    const PlaybackState& s = playback_.state();
    // Only a player shown as playing counts: pause, the end, a load in progress or an error all
    // mean a still clock is expected. For example, media paused at 12.0 s for minutes reports no
    // stall.
    const bool playing = playback_.hasPlayer() && s.showsPause && !s.paused && !s.ended &&
                         !s.loading && s.error.isEmpty();
    // sample() returns a change or nothing; Stalled becomes a stalled event and any other change a
    // resumed one.
    if (const auto change = stall_.sample(env_.clock(), progress.position, playing)) {
        if (*change == StallWatch::Change::Stalled)
            events_.stalled(progress.position);
        else
            events_.resumed(progress.position);
    }
}

CommandTargets VelmoPlayerApp::commandTargets() {
    CommandTargets targets;
    targets.player = playback_.hasPlayer();
    // The source count is the number of quality menu entries.
    targets.sources = playback_.qualityMenu().entries.size();
    targets.subtitles = subtitles_.tracks().size();
    for (const TrackDescription& track : playback_.audioTracks())
        targets.audioTracks.append(track.id);
    return targets;
}

TracksReport VelmoPlayerApp::tracksReport() {
    TracksReport report;
    const int audio = playback_.audioTrack();
    for (const TrackDescription& track : playback_.audioTracks())
        report.audio.append({track.id, track.name, track.id == audio});
    const int subtitle = playback_.embeddedSubtitleTrack();
    for (const TrackDescription& track : playback_.embeddedSubtitleTracks())
        report.subtitles.append({track.id, track.name, track.id == subtitle});
    const Menu qualities = playback_.qualityMenu();
    for (qsizetype i = 0; i < qualities.entries.size(); ++i)
        report.qualities.append({int(i), qualities.entries[i].title, qualities.entries[i].checked});
    return report;
}

void VelmoPlayerApp::reportTracks() {
    if (events_.version() >= 2)
        events_.tracks(tracksReport());
}

void VelmoPlayerApp::reportState() {
    const PlaybackState& s = playback_.state();
    StateReport state;
    state.loaded = playback_.loaded();
    state.live = s.live;
    state.position = s.position;
    state.duration = s.duration;
    state.paused = s.paused;
    state.ended = s.ended;
    state.loading = s.loading;
    state.buffering = buffering_.active();
    state.stalled = stall_.stalled();
    // False before start(), when there is no window.
    state.fullscreen = window_ && window_->isFullScreen();
    // indexOf gives -1 when no listed track is the active one.
    state.subtitle = subtitles_.tracks().indexOf(subtitles_.activeTrack());
    state.error = s.error;
    state.tracks = tracksReport();
    events_.state(state, settingsReport());
}

void VelmoPlayerApp::chooseAudioTrack(int id) {
    // As the audio menu does: the entry the menu offers for that id.
    for (const TrackDescription& track : playback_.audioTracks()) {
        if (track.id == id) {
            playback_.chooseAudioTrack(track);
            return;
        }
    }
}

void VelmoPlayerApp::setFullscreen(bool fullscreen) {
    // As the fullscreen button does, when the window is not so already.
    if (window_ && window_->isFullScreen() != fullscreen)
        window_->toggleFullscreen();
}

void VelmoPlayerApp::showStylePanel(QWidget* anchor) {
    // The panel is made once, with the window, on first use; later calls only refresh and show it.
    if (!panel_) {
        panel_ = new StylePanelController(&subtitles_, window_.get());
        panel_->buildUI();
        styleDarkControls(panel_); // the bars' dark look, as the menus have it
        QPointer<StylePanelController> panel = panel_;
        // The QPointer lets the held-controls check answer false once the panel is gone, rather
        // than touching a destroyed object.
        window_->setControlsHeld([panel] { return panel && panel->editing(); });
    }
    // Each showing first reloads the panel from the player's current style.
    panel_->syncFromPlayer();
    panel_->popUp(anchor);
    window_->showControls();
}

void VelmoPlayerApp::closeWindow(CloseReason reason) {
    // The first reason sticks: a ParentGone close followed by the window's own close still reports
    // ParentGone.
    if (!closeReason_)
        closeReason_ = reason;
    // A hidden window, or no window before start(), goes straight to finishAndExit.
    if (window_ && window_->isVisible())
        window_->close(); // the window's close reaches finishAndExit()
    else
        finishAndExit();
}

void VelmoPlayerApp::finishAndExit() {
    // Reached from the window's close and from closeWindow; the flag makes any second call return.
    if (closing_)
        return;
    closing_ = true;
    // Dispatch stops first, so no command acts on parts that are being shut down.
    channel_.stopDispatch();
    progressTimer_.stop();
    if (window_)
        window_->stopTimers();
    playback_.beginClosing();
    subtitles_.setClosing();
    if (desktop_)
        desktop_->stop();
    // Quitting closes the window too, but ends the process without "closed".
    // A close the program did not ask for came from the window manager.
    if (!quitting_)
        events_.closed(playback_.state().position, playback_.state().duration,
                       closeReason_.value_or(CloseReason::Window));
    // Announced after "closed" is queued, so the signal follows the last event of a close.
    announceEnding();
    // Release and terminate wait kCloseToExit after "closed" is written, with this object as the
    // context.
    env_.schedule(this, delay::kCloseToExit, [this] {
        playback_.release();
        env_.terminate();
    });
}

void VelmoPlayerApp::quit() {
    announceEnding();
    // The flag is set before terminate, so the closing that quitting brings through finishAndExit
    // writes no closed event.
    quitting_ = true;
    env_.terminate();
}

void VelmoPlayerApp::announceEnding() {
    // Quit, close and a gone parent can all reach here; endingBegun is emitted only once.
    if (endingAnnounced_)
        return;
    endingAnnounced_ = true;
    emit endingBegun();
}

void VelmoPlayerApp::parentGone() {
    // Takes the normal close path, with its own reason.
    closeWindow(CloseReason::ParentGone);
}

void VelmoPlayerApp::terminateNow() {
    // Runs once, from main's aboutToQuit handler. It writes no event, but stops the timers,
    // releases the player and removes this process's temporary files.
    if (terminated_)
        return;
    terminated_ = true;
    progressTimer_.stop();
    if (window_)
        window_->stopTimers();
    playback_.release();
    subtitles_.setClosing();
    removeProcessTempDirectory();
}

} // namespace velmo
