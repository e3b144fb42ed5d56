// The quality, audio-track and speed menus, each made anew from the current
// state with its current choice marked and its chip's title.

#include "common/texts.h"
#include "playback/media_session.h"
#include "playback/playback.h"

#include <charconv>
#include <cmath>

namespace velmo {

namespace {

bool known(const std::optional<QString>& choice) {
    return choice && !choice->isEmpty();
}

} // namespace

QString rateTitle(double r) {
    if (std::abs(r - 1.0) < 0.01)
        return text::kRateNormal();
    // At most two significant digits as "%.2g" writes them, halfway cases to
    // the even digit (1.25 gives 1.2), but always with a ".": printf follows
    // the process locale, which Qt sets from the environment (1,2 in German).
    char digits[32];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, r, std::chars_format::general, 2);
    if (error != std::errc())
        return QString::number(r) + QChar(0x00D7);
    return QString::fromLatin1(digits, end - digits) + QChar(0x00D7);
}

Menu Playback::qualityMenu() {
    Menu menu;
    for (qsizetype i = 0; i < sources_.size(); ++i) {
        menu.entries.append({sources_[i].label,
                             currentQuality_ && sources_[i].label == *currentQuality_, false,
                             [this, i] {
                                 chooseQuality(i);
                             }});
    }
    menu.chipTitle =
        known(currentQuality_) ? text::kQualityTitle().arg(*currentQuality_) : text::kQuality();
    return menu;
}

QList<TrackDescription> Playback::audioTracks() {
    return hasPlayer() ? choosableTracks(session_->player()->audioTracks(), text::kAudio())
                       : QList<TrackDescription>();
}

int Playback::audioTrack() {
    return hasPlayer() ? session_->player()->audioTrack() : -1;
}

Menu Playback::audioMenu() {
    Menu menu;
    if (hasPlayer()) {
        const int current = audioTrack();
        for (const TrackDescription& track : audioTracks()) {
            menu.entries.append({track.name, track.id == current, false, [this, track] {
                                     chooseAudioTrack(track);
                                 }});
        }
    }
    // The title names the user's last choice, not the engine's current track.
    menu.chipTitle =
        known(currentAudioName_) ? text::kAudioTitle().arg(*currentAudioName_) : text::kAudio();
    return menu;
}

Menu Playback::rateMenu() {
    Menu menu;
    for (double speed : kSpeeds) {
        menu.entries.append(
            {rateTitle(speed), std::abs(speed - double(rate())) < 0.01, false, [this, speed] {
                 applyRate(speed);
             }});
    }
    menu.chipTitle = text::kRateTitle().arg(rateTitle(rate()));
    return menu;
}

} // namespace velmo
