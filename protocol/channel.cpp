#include "protocol/channel.h"

#include "common/numbers.h"
#include "protocol/events.h"
#include "protocol/fields.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSocketNotifier>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <span>
#include <utility>
#include <vector>

namespace velmo {

namespace {

// JSON types a field may have, for protocol 2's checks.
enum Types : unsigned {
    Number = 1,
    String = 2,
    Bool = 4,
    Object = 8,
    Array = 16,
};

struct Field {
    const char* key;
    unsigned types;
    bool required = false;
};

const Field kSettingsFields[] = {
    {"volume", Number},
    {"rate", Number},
    {"subtitleEnabled", Bool | Number},
    {"subtitleFont", String},
    {"subtitleSize", Number},
    {"subtitleColor", String},
    {"subtitleBackground", String},
    {"subtitleBackgroundOpacity", Number},
};
const std::span<const Field> kStyleFields = std::span(kSettingsFields).subspan(2);

using Check = std::optional<Refusal> (*)(const CommandTargets&, const QJsonObject&);

struct Command {
    const char* name;
    void (*run)(Channel& channel, const QJsonObject& command);
    // The protocol that brought the command: a protocol 1 channel knows only
    // the commands of protocol 1.
    int since = kProtocolFirst;
    // Protocol 2: the fields' types, and whether there is something to act on.
    std::span<const Field> fields = {};
    Check check = nullptr;
};

std::optional<Refusal> needsPlayer(const CommandTargets& targets, const QJsonObject&) {
    if (targets.player)
        return std::nullopt;
    return Refusal{ReplyError::NoMedia, QStringLiteral("nothing is loaded that could play")};
}

std::optional<Refusal> subtitleExists(const CommandTargets& targets, const QJsonObject& c) {
    const std::int64_t index = truncToInt64(Num(c, QStringLiteral("index"), -1));
    if (index < targets.subtitles)
        return std::nullopt;
    return Refusal{ReplyError::NoSuchChoice,
                   QStringLiteral("the media has %1 subtitle tracks").arg(targets.subtitles)};
}

std::optional<Refusal> audioTrackExists(const CommandTargets& targets, const QJsonObject& c) {
    if (!targets.player)
        return needsPlayer(targets, c);
    const double id = Num(c, QStringLiteral("track"), -1);
    for (int offered : targets.audioTracks) {
        if (double(offered) == id)
            return std::nullopt;
    }
    return Refusal{ReplyError::NoSuchChoice,
                   QStringLiteral("the media has no audio track %1").arg(id)};
}

std::optional<Refusal> qualityExists(const CommandTargets& targets, const QJsonObject& c) {
    if (targets.sources == 0)
        return Refusal{ReplyError::NoMedia, QStringLiteral("the media has no sources")};
    const double index = Num(c, QStringLiteral("index"), -1);
    if (index >= 0 && index < double(targets.sources) && index == std::floor(index))
        return std::nullopt;
    return Refusal{ReplyError::NoSuchChoice,
                   QStringLiteral("the media has %1 sources").arg(targets.sources)};
}

const Field kLoadFields[] = {
    {"title", String},  {"subtitle", String}, {"isLive", Bool | Number}, {"settings", Object},
    {"sources", Array}, {"subtitles", Array}, {"url", String},           {"startTime", Number},
};
const Field kSeekFields[] = {{"position", Number}};
const Field kVolumeFields[] = {{"volume", Number}};
const Field kRateFields[] = {{"rate", Number}};
const Field kIndexFields[] = {{"index", Number}};
const Field kHelloFields[] = {{"protocol", Number, true}};
const Field kAudioTrackFields[] = {{"track", Number, true}};
const Field kQualityFields[] = {{"index", Number, true}};
const Field kFullscreenFields[] = {{"fullscreen", Bool, true}};

// Compared in this order, exactly and case-sensitively. Only JSON numbers are
// numbers here (true and false as 1 and 0); a missing or mistyped number of
// "seek", "setVolume" and "setRate" means the current value, so such a command
// still acts (and volume and speed still report "settings"). Protocol 2 refuses
// a field of the wrong type instead.
const Command kCommands[] = {
    {"load", [](Channel& ch, const QJsonObject& c) { emit ch.loadRequested(readLoadRequest(c)); },
     kProtocolFirst, kLoadFields},
    {"play",
     [](Channel& ch, const QJsonObject&) { emit ch.pauseRequested(false); },
     kProtocolFirst,
     {},
     needsPlayer},
    {"resume",
     [](Channel& ch, const QJsonObject&) { emit ch.pauseRequested(false); },
     kProtocolFirst,
     {},
     needsPlayer},
    {"pause",
     [](Channel& ch, const QJsonObject&) { emit ch.pauseRequested(true); },
     kProtocolFirst,
     {},
     needsPlayer},
    {"toggle",
     [](Channel& ch, const QJsonObject&) { emit ch.toggleRequested(); },
     kProtocolFirst,
     {},
     needsPlayer},
    {"seek",
     [](Channel& ch, const QJsonObject& c) {
         emit ch.seekRequested(numberField(c, QStringLiteral("position")));
     },
     kProtocolFirst, kSeekFields, needsPlayer},
    {"setVolume",
     [](Channel& ch, const QJsonObject& c) {
         emit ch.volumeRequested(numberField(c, QStringLiteral("volume")));
     },
     kProtocolFirst, kVolumeFields},
    {"setRate",
     [](Channel& ch, const QJsonObject& c) {
         emit ch.rateRequested(numberField(c, QStringLiteral("rate")));
     },
     kProtocolFirst, kRateFields},
    {"setSubtitle",
     [](Channel& ch, const QJsonObject& c) {
         emit ch.subtitleRequested(truncToInt64(Num(c, QStringLiteral("index"), -1)));
     },
     kProtocolFirst, kIndexFields, subtitleExists},
    {"setSubtitleStyle",
     [](Channel& ch, const QJsonObject& c) { emit ch.styleRequested(readStylePatch(c)); },
     kProtocolFirst, kStyleFields},
    {"close",
     [](Channel& ch, const QJsonObject&) {
         emit ch.closeRequested();
     }},
    // Protocol 2. "hello" is read by the channel itself.
    {"hello", nullptr, 2, kHelloFields},
    {"setAudioTrack",
     [](Channel& ch, const QJsonObject& c) {
         emit ch.audioTrackRequested(int(Num(c, QStringLiteral("track"), -1)));
     },
     2, kAudioTrackFields, audioTrackExists},
    {"setQuality",
     [](Channel& ch, const QJsonObject& c) {
         emit ch.qualityRequested(qsizetype(Num(c, QStringLiteral("index"), -1)));
     },
     2, kQualityFields, qualityExists},
    {"setFullscreen",
     [](Channel& ch, const QJsonObject& c) {
         emit ch.fullscreenRequested(c.value(QStringLiteral("fullscreen")).toBool());
     },
     2, kFullscreenFields},
    {"getState", [](Channel& ch, const QJsonObject&) { emit ch.stateRequested(); }, 2},
};

const Command* findCommand(const QString& name, int version) {
    for (const Command& row : kCommands) {
        if (row.since <= version && name == QLatin1String(row.name))
            return &row;
    }
    return nullptr;
}

bool hasType(const QJsonValue& value, unsigned types) {
    return ((types & Number) && value.isDouble()) || ((types & String) && value.isString()) ||
           ((types & Bool) && value.isBool()) || ((types & Object) && value.isObject()) ||
           ((types & Array) && value.isArray());
}

QString typeNames(unsigned types) {
    QStringList names;
    for (const auto& [type, name] : {std::pair{Number, "a number"}, std::pair{String, "a string"},
                                     std::pair{Bool, "a boolean"}, std::pair{Object, "an object"},
                                     std::pair{Array, "an array"}}) {
        if (types & type)
            names << QLatin1String(name);
    }
    return names.join(QStringLiteral(" or "));
}

std::optional<Refusal> checkFields(const QJsonObject& object, std::span<const Field> fields,
                                   const QString& prefix = {}) {
    for (const Field& field : fields) {
        const QString key = QLatin1String(field.key);
        const QJsonValue value = object.value(key);
        if (value.isUndefined()) {
            if (field.required)
                return Refusal{ReplyError::BadField,
                               QStringLiteral("\"%1%2\" is missing").arg(prefix, key)};
            continue;
        }
        if (!hasType(value, field.types))
            return Refusal{
                ReplyError::BadField,
                QStringLiteral("\"%1%2\" must be %3").arg(prefix, key, typeNames(field.types))};
    }
    return std::nullopt;
}

} // namespace

Channel::Channel(QObject* parent) : QObject(parent) {}

void Channel::start(int fd) {
    // Events must reach the parent at once: flush at every newline.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (fd < 0 || ::fcntl(fd, F_GETFD) < 0)
        return;
    fd_ = fd;
    // The notifier runs on the GUI thread, so reading, cutting and dispatch all
    // happen there, one command at a time. Only what is available is read, so
    // the read never blocks and the descriptor keeps its blocking mode (which
    // the parent may share).
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Channel::readAvailable);
}

void Channel::readAvailable() {
    int available = 0;
    if (::ioctl(fd_, FIONREAD, &available) < 0 || available <= 0)
        available = 64 * 1024;
    std::vector<char> bytes(static_cast<size_t>(available));
    const ssize_t count = ::read(fd_, bytes.data(), bytes.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0) {
        // End of input: stop watching, keep playing until closed.
        notifier_->setEnabled(false);
        return;
    }
    feed(QByteArrayView(bytes.data(), count));
}

void Channel::feed(QByteArrayView bytes) {
    cutter_.feed(bytes, [this](const QByteArray& line) { handleLine(line); });
}

void Channel::handleLine(const QByteArray& line) {
    // "closed" is the last word: once the player is closing, commands that
    // would answer (volume, speed, ...) have nobody to answer.
    if (!dispatching_)
        return;
    // Each line is decoded by itself: one that is not UTF-8 is ignored alone.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(line);
    if (decoder.hasError())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject command = document.object();
    if (events_ != nullptr && events_->version() >= 2) {
        dispatchV2(command);
        return;
    }
    const QString name = stringField(command, QStringLiteral("command")).value_or(QString());
    if (name == QLatin1String("hello")) {
        hello(command);
        return;
    }
    if (const Command* row = findCommand(name, kProtocolFirst))
        row->run(*this, command);
}

QStringList Channel::commandNames() {
    QStringList names;
    for (const Command& row : kCommands)
        names << QLatin1String(row.name);
    return names;
}

void Channel::hello(const QJsonObject& command) {
    // A protocol 1 channel ignores what it does not know, and a hello that asks
    // for no later protocol is such a line: nothing of the stream changes.
    const std::optional<double> asked = strictNumberField(command, QStringLiteral("protocol"));
    if (events_ == nullptr || !asked || *asked < 2)
        return;
    events_->setVersion(kProtocolLatest);
    dispatchV2(command); // from now on the hello is a command like any other
}

void Channel::noteFailure(const QString& message) {
    if (!running_ || failure_)
        return;
    const QString code = errorCode(message);
    failure_ = Refusal{ReplyError::Failed, errorDetail(code), code};
}

void Channel::dispatchV2(const QJsonObject& command) {
    const QJsonValue id = command.value(QStringLiteral("id"));
    const bool answered = !id.isUndefined();
    auto answer = [&](const std::optional<Refusal>& refusal) {
        if (answered)
            events_->reply(id, refusal);
    };
    if (answered && !id.isString() && !id.isDouble()) {
        answer(
            Refusal{ReplyError::BadField, QStringLiteral("\"id\" must be a string or a number")});
        return;
    }
    const std::optional<QString> name = stringField(command, QStringLiteral("command"));
    const Command* row = name ? findCommand(*name, kProtocolLatest) : nullptr;
    if (row == nullptr) {
        answer(Refusal{ReplyError::UnknownCommand,
                       name ? QStringLiteral("there is no command \"%1\"").arg(*name)
                            : QStringLiteral("\"command\" must be a string")});
        return;
    }
    std::optional<Refusal> refusal = checkFields(command, row->fields);
    if (!refusal && row->fields.data() == std::data(kLoadFields)) {
        const QJsonValue settings = command.value(QStringLiteral("settings"));
        if (settings.isObject())
            refusal =
                checkFields(settings.toObject(), kSettingsFields, QStringLiteral("settings."));
    }
    if (!refusal && row->run == nullptr &&
        command.value(QStringLiteral("protocol")).toDouble() < kProtocolLatest)
        refusal = Refusal{ReplyError::BadField, QStringLiteral("\"protocol\" must be 2 or more")};
    if (!refusal && row->check != nullptr)
        refusal = row->check(targets_ ? targets_() : CommandTargets{}, command);
    if (refusal) {
        answer(refusal); // not carried out
        return;
    }
    if (row->run == nullptr) { // hello
        events_->hello(QStringLiteral(VELMO_VERSION), commandNames());
        answer(std::nullopt);
        return;
    }
    if (QLatin1String(row->name) == QLatin1String("close")) {
        // "closed" is the last word: the reply goes before it.
        answer(std::nullopt);
        row->run(*this, command);
        return;
    }
    running_ = true;
    failure_.reset();
    row->run(*this, command);
    running_ = false;
    answer(std::exchange(failure_, std::nullopt));
}

} // namespace velmo
