/*
 * Drives one libmpv handle and mirrors its state in fields that the getters read. Commands go
 * straight to the engine, while their effects come back as events: the wakeup callback queues
 * drainEvents on the object's thread, handleEvent takes each event, and onProperty updates the
 * fields and emits a signal where a value changed. The exception to this mirroring is open, which
 * waits on m_pendingOpen until a load, a failure, another open or disposal ends it. dispose ends
 * the engine, after which calls that need the handle throw.
 */
#include "core/platform/mpv_player.h"

#include "core/platform/mpv_library.h"

#include "core/process/one_shot_signal.h"

#include <QFileInfo>
#include <QMetaObject>

#include <mpv/client.h>

#include <clocale>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tarvo {

namespace {

// Shared by checkAlive and dispose, so an open cut short by disposal carries the same reason as a
// call made afterwards.
const char* const kDisposedText = "Player has been disposed";

// Reply ids of the observed properties are not needed: properties are told apart by name.
struct ObservedProperty {
    const char* name;
    mpv_format format;
};
// Each name here needs its branch in onProperty, and each format a case in handleEvent. The track
// selections are asked for as text because they can be a number or a word such as "no".
constexpr ObservedProperty kObserved[] = {
    {"pause", MPV_FORMAT_FLAG},          {"idle-active", MPV_FORMAT_FLAG}, {"eof-reached", MPV_FORMAT_FLAG},
    {"paused-for-cache", MPV_FORMAT_FLAG}, {"time-pos", MPV_FORMAT_DOUBLE}, {"duration", MPV_FORMAT_DOUBLE},
    {"volume", MPV_FORMAT_DOUBLE},       {"speed", MPV_FORMAT_DOUBLE},     {"width", MPV_FORMAT_INT64},
    {"height", MPV_FORMAT_INT64},       {"aid", MPV_FORMAT_STRING},       {"sid", MPV_FORMAT_STRING},
    {"vid", MPV_FORMAT_STRING},          {"track-list", MPV_FORMAT_NODE},  {"chapter-list", MPV_FORMAT_NODE},
};

// The engine owns the text behind a code, so it is copied here and not freed.
QString engineError(int code) { return QString::fromUtf8(mpvApi().error_string(code)); }

// Keys and values are parallel arrays, searched in order. The pointer returned belongs to the map
// and lasts only as long as it does; null means no such key, or a node that is not a map, and the
// readers below accept null.
const mpv_node* mapValue(const mpv_node& map, const char* key)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i)
        if (std::strcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    return nullptr;
}

// Gives scalars as text, so an integer track id 2 becomes "2" and can be handed back to
// selectTrack. A missing node, a list or a map gives empty text.
QString nodeText(const mpv_node* node)
{
    if (!node)
        return {};
    switch (node->format) {
    case MPV_FORMAT_STRING: return QString::fromUtf8(node->u.string);
    case MPV_FORMAT_INT64: return QString::number(node->u.int64);
    case MPV_FORMAT_DOUBLE: return QString::number(node->u.double_);
    case MPV_FORMAT_FLAG: return node->u.flag ? QStringLiteral("yes") : QStringLiteral("no");
    default: return {};
    }
}

// Accepts both number formats, as the engine sends times as doubles and sizes as integers.
// Anything else, null included, counts as 0, so a caller that must tell "unavailable" from zero
// has to test the pointer itself.
double nodeNumber(const mpv_node* node)
{
    if (!node)
        return 0;
    if (node->format == MPV_FORMAT_DOUBLE)
        return node->u.double_;
    if (node->format == MPV_FORMAT_INT64)
        return double(node->u.int64);
    return 0;
}

bool nodeFlag(const mpv_node* node) { return node && node->format == MPV_FORMAT_FLAG && node->u.flag; }

// Copies the whole tree, recursing into lists and maps, so that the result outlives the engine's
// node. Formats without a case become an invalid QVariant.
QVariant nodeToVariant(const mpv_node& node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING: return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG: return bool(node.u.flag);
    case MPV_FORMAT_INT64: return qint64(node.u.int64);
    case MPV_FORMAT_DOUBLE: return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        for (int i = 0; i < node.u.list->num; ++i)
            list << nodeToVariant(node.u.list->values[i]);
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        for (int i = 0; i < node.u.list->num; ++i)
            map.insert(QString::fromUtf8(node.u.list->keys[i]), nodeToVariant(node.u.list->values[i]));
        return map;
    }
    default: return {};
    }
}

const char* trackProperty(TrackKind kind)
{
    switch (kind) {
    case TrackKind::audio: return "aid";
    case TrackKind::subtitle: return "sid";
    case TrackKind::video: return "vid";
    }
    return "aid";
}

// The engine's own word for subtitles is "sub". Any other type gives nullopt, and parseTracks
// leaves that track out.
std::optional<TrackKind> trackKindOf(const QString& type)
{
    if (type == QLatin1String("audio"))
        return TrackKind::audio;
    if (type == QLatin1String("sub"))
        return TrackKind::subtitle;
    if (type == QLatin1String("video"))
        return TrackKind::video;
    return std::nullopt;
}

} // namespace

// One open in flight: the next file start is its own, and its load or its failure ends it.
struct MpvPlayer::PendingOpen {
    OneShotSignal done;
    // Set by the start event. Until then a load or end event belongs to the file that was there
    // before and must not settle this open.
    bool started = false;
    // Filled before `done` completes; still empty at that point, it means the file loaded.
    std::optional<QString> error;
};

QString MpvPlayer::clientApiVersion()
{
    // The version built against: the library itself is opened at the first play, and checked
    // against it then.
    const unsigned long version = MPV_CLIENT_API_VERSION;
    // Major and minor are packed in 16 bits each: 0x20005 is read as 2 and 5 and gives "2.5".
    return QStringLiteral("%1.%2").arg(version >> 16).arg(version & 0xffff);
}

MpvPlayer::MpvPlayer(MpvPlayerOptions options, QObject* parent)
{
    setParent(parent);
    // The engine refuses to start under a locale whose numbers are not written the C way.
    if (const char* numeric = std::setlocale(LC_NUMERIC, nullptr); !numeric || std::strcmp(numeric, "C") != 0)
        std::setlocale(LC_NUMERIC, "C");
    // The first call to mpvApi may open the library here, so constructing a player can also throw
    // the loader's error.
    m_handle = mpvApi().create();
    if (!m_handle)
        throw std::runtime_error("mpv: cannot create a player");
    // An empty value leaves the engine's default in place, which lets a caller leave the video or
    // audio output unset.
    auto setOption = [this](const char* name, const QString& value) {
        if (value.isEmpty())
            return;
        mpvApi().set_option_string(m_handle, name, value.toUtf8().constData());
    };
    setOption("config", QStringLiteral("no"));
    setOption("load-scripts", QStringLiteral("no"));
    setOption("ytdl", QStringLiteral("no"));
    setOption("input-default-bindings", QStringLiteral("no"));
    setOption("osc", QStringLiteral("no"));
    // The engine's own overlays would start a script each (and its start waits for them), for
    // keys that are not bound here and profiles that no configuration defines.
    setOption("load-stats-overlay", QStringLiteral("no"));
    setOption("load-osd-console", QStringLiteral("no"));
    setOption("load-auto-profiles", QStringLiteral("no"));
    // The last frame stays after the end, so that a finished item can be sought and replayed.
    setOption("keep-open", QStringLiteral("yes"));
    // Without this the engine would quit when it has no file, as it does before the first open and
    // after stop.
    setOption("idle", QStringLiteral("yes"));
    setOption("vo", options.videoOutput);
    setOption("ao", options.audioOutput);
    // Options such as the ones above are set between create and initialize. On failure the handle
    // is destroyed by hand, because the destructor does not run for an object whose constructor
    // threw.
    if (const int status = mpvApi().initialize(m_handle); status < 0) {
        mpvApi().terminate_destroy(m_handle);
        m_handle = nullptr;
        throw std::runtime_error("mpv: cannot start the player: " + engineError(status).toStdString());
    }
    // The engine also reports the current value of each property once after this, which gives the
    // fields their first values without a separate read.
    for (const ObservedProperty& property : kObserved)
        mpvApi().observe_property(m_handle, 0, property.name, property.format);
    m_selected = {{TrackKind::audio, QStringLiteral("auto")},
                  {TrackKind::subtitle, QStringLiteral("auto")},
                  {TrackKind::video, QStringLiteral("auto")}};
    // The callback may come on any of the engine's threads: it only queues a drain on ours.
    mpvApi().set_wakeup_callback(
        m_handle,
        [](void* context) {
            // Queued with the player as context, so Qt drops the call if the player is gone by
            // then. A drain that runs after dispose finds no handle and does nothing.
            auto* self = static_cast<MpvPlayer*>(context);
            QMetaObject::invokeMethod(self, [self] { self->drainEvents(); }, Qt::QueuedConnection);
        },
        this);
}

MpvPlayer::~MpvPlayer() { dispose(); }

// Can be called before the destructor, which then finds the handle null and returns at once.
void MpvPlayer::dispose()
{
    if (!m_handle)
        return;
    // Sent while the handle still works: whoever holds something built on it, such as a render
    // context, must let go of it now, since the engine requires that before it is terminated.
    Q_EMIT aboutToDispose();
    // Cleared before the engine is terminated, so anything that runs from here on sees a disposed
    // player through checkAlive.
    mpv_handle* handle = std::exchange(m_handle, nullptr);
    // Taken away first so that no engine thread calls back into this object during or after the
    // shutdown.
    mpvApi().set_wakeup_callback(handle, nullptr, nullptr);
    mpvApi().terminate_destroy(handle);
    *m_alive = false;
    // No further event will arrive to end a waiting open, so it is failed here; otherwise its
    // caller would wait forever.
    if (auto pending = std::exchange(m_pendingOpen, nullptr)) {
        pending->error = QString::fromUtf8(kDisposedText);
        pending->done.complete();
    }
    if (m_playing) {
        m_playing = false;
        Q_EMIT playingChanged(false);
    }
}

void MpvPlayer::checkAlive() const
{
    if (!m_handle)
        throw std::runtime_error(kDisposedText);
}

// Runs a command and waits for its status, throwing with the command's name and the engine's
// reason. Success means that the engine accepted it; loading a file, for one, goes on afterwards
// and is reported through events.
void MpvPlayer::command(const QStringList& args)
{
    checkAlive();
    // Owns the UTF-8 text that argv points into, so it must live until the command has returned.
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(args.size()));
    for (const QString& arg : args)
        bytes.push_back(arg.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& b : bytes)
        argv.push_back(b.constData());
    // The engine finds the end of the arguments by a null pointer: a seek to 12.5 seconds goes out
    // as "seek", "12.500", "absolute", null.
    argv.push_back(nullptr);
    if (const int status = mpvApi().command(m_handle, argv.data()); status < 0)
        throw std::runtime_error(("mpv: " + args.value(0) + QStringLiteral(" failed: ") + engineError(status)).toStdString());
}

void MpvPlayer::setFlag(const char* name, bool value)
{
    checkAlive();
    // The engine reads a flag through a pointer to int, so the address of a bool would not do.
    int flag = value ? 1 : 0;
    if (const int status = mpvApi().set_property(m_handle, name, MPV_FORMAT_FLAG, &flag); status < 0)
        throw std::runtime_error(QStringLiteral("mpv: cannot set %1: %2").arg(QLatin1String(name), engineError(status)).toStdString());
}

void MpvPlayer::setDouble(const char* name, double value)
{
    checkAlive();
    if (const int status = mpvApi().set_property(m_handle, name, MPV_FORMAT_DOUBLE, &value); status < 0)
        throw std::runtime_error(QStringLiteral("mpv: cannot set %1: %2").arg(QLatin1String(name), engineError(status)).toStdString());
}

// Like the other tasks here it does its work at once, and an exception reaches whoever awaits it.
// m_playing is untouched: it follows when the engine's report of the property is drained.
QCoro::Task<> MpvPlayer::pause()
{
    setFlag("pause", true);
    co_return;
}

QCoro::Task<> MpvPlayer::play()
{
    checkAlive();
    // A finished item plays again from its start.
    if (m_completed)
        command({QStringLiteral("seek"), QStringLiteral("0"), QStringLiteral("absolute")});
    setFlag("pause", false);
    co_return;
}

QCoro::Task<> MpvPlayer::playOrPause()
{
    checkAlive();
    // Goes by m_playing, not by the pause property alone, so with a finished item the toggle takes
    // the play branch and starts it over.
    if (m_playing) {
        setFlag("pause", true);
        co_return;
    }
    QCoro::Task<> playing = play();
    co_await playing;
}

QCoro::Task<> MpvPlayer::stop()
{
    command({QStringLiteral("stop")});
    co_return;
}

QCoro::Task<> MpvPlayer::seek(qint64 positionMs)
{
    // Milliseconds become seconds with three decimals, 12345 giving "12.345"; a negative position
    // goes to the start. QString::number writes a point whatever the locale, as the engine
    // expects.
    command({QStringLiteral("seek"), QString::number(double(std::max<qint64>(0, positionMs)) / 1000.0, 'f', 3),
             QStringLiteral("absolute")});
    co_return;
}

QCoro::Task<> MpvPlayer::setVolume(double volume)
{
    // Out of range values are pulled in rather than refused: 150 becomes 100 and -5 becomes 0.
    setDouble("volume", std::clamp(volume, 0.0, 100.0));
    co_return;
}

QCoro::Task<> MpvPlayer::setRate(double rate)
{
    // Not clamped, unlike the volume: a rate the engine does not accept makes setDouble throw.
    setDouble("speed", rate);
    co_return;
}

// Loads a file in place of the current one and returns once it has loaded, paused; play starts it.
// Throws when the file cannot be loaded, when another open overtakes this one or when the player
// is disposed.
QCoro::Task<> MpvPlayer::open(QString path)
{
    checkAlive();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Only one open is tracked at a time. The earlier caller is woken with an error, as the file
    // it waits for is being replaced.
    if (auto previous = std::exchange(m_pendingOpen, nullptr)) {
        previous->error = QStringLiteral("superseded by another file");
        previous->done.complete();
    }
    // Paused before the load, so that no picture or sound runs before the caller asks for it.
    setFlag("pause", true);
    // Shared between this coroutine and m_pendingOpen: the event that ends the open drops the
    // member's reference, and the error must still be readable after the wait.
    auto pending = std::make_shared<PendingOpen>();
    m_pendingOpen = pending;
    // The end reached by the previous file must not make the next play seek back to the start of
    // this one.
    m_completed = false;
    command({QStringLiteral("loadfile"), absolute, QStringLiteral("replace")});
    // From here on only locals are read, so the outcome can be reported even when a disposal ended
    // the wait.
    co_await pending->done.wait();
    if (pending->error)
        throw std::runtime_error(("Cannot open " + absolute + QStringLiteral(": ") + *pending->error).toStdString());
}

QCoro::Task<> MpvPlayer::selectTrack(TrackKind kind, TrackChoice choice)
{
    checkAlive();
    // A choice of this kind names a file in its id, not a track the engine already lists. The
    // engine adds it as a new track and selects it in one step; the title is the argument after
    // "select" and is left out when empty.
    if (choice.isUri) {
        const QString add = kind == TrackKind::audio ? QStringLiteral("audio-add")
                            : kind == TrackKind::video ? QStringLiteral("video-add")
                                                       : QStringLiteral("sub-add");
        QStringList args{add, QFileInfo(choice.id).absoluteFilePath(), QStringLiteral("select")};
        if (!choice.title.isEmpty())
            args << choice.title;
        command(args);
        co_return;
    }
    // Otherwise the id goes to the property of its kind as it stands: "2" for subtitles sets sid
    // to 2, "no" turns them off and "auto" leaves the choice to the engine.
    const QByteArray value = choice.id.toUtf8();
    if (const int status = mpvApi().set_property_string(m_handle, trackProperty(kind), value.constData()); status < 0)
        throw std::runtime_error(("mpv: cannot select track " + choice.id + QStringLiteral(": ") + engineError(status)).toStdString());
    co_return;
}

QCoro::Task<> MpvPlayer::setEngineProperty(QString name, QString value)
{
    checkAlive();
    const QByteArray n = name.toUtf8();
    const QByteArray v = value.toUtf8();
    if (const int status = mpvApi().set_property_string(m_handle, n.constData(), v.constData()); status < 0)
        throw std::runtime_error(("mpv: cannot set " + name + QStringLiteral(": ") + engineError(status)).toStdString());
    co_return;
}

QString MpvPlayer::engineProperty(const QString& name) const
{
    checkAlive();
    char* text = mpvApi().get_property_string(m_handle, name.toUtf8().constData());
    // Null stands for a property that is unknown or has no value now; both give empty text instead
    // of an exception.
    if (!text)
        return {};
    const QString value = QString::fromUtf8(text);
    // The text was allocated by the engine and must go back to its own free function, once it has
    // been copied.
    mpvApi().free(text);
    return value;
}

// Throws after disposal, whereas the plain getters that follow keep answering from their fields.
qint64 MpvPlayer::positionMs() const
{
    checkAlive();
    return m_positionMs;
}

qint64 MpvPlayer::durationMs() const { return m_durationMs; }
bool MpvPlayer::playing() const { return m_playing; }
bool MpvPlayer::completed() const { return m_completed; }
bool MpvPlayer::buffering() const { return m_buffering; }
double MpvPlayer::volume() const { return m_volume; }
double MpvPlayer::rate() const { return m_rate; }
int MpvPlayer::videoWidth() const { return m_width; }
int MpvPlayer::videoHeight() const { return m_height; }

// Translates the engine's track id back into a choice. If id "3" is an added file, the answer is
// that file's name marked as a URI; otherwise it is "3" itself, or "auto" or "no".
TrackChoice MpvPlayer::selectedTrack(TrackKind kind) const
{
    checkAlive();
    const QString id = m_selected.value(kind);
    const auto external = m_externalFiles.value(kind);
    if (external.contains(id))
        return {external.value(id), true};
    return {id, false};
}

QStringList MpvPlayer::trackIds(TrackKind kind) const
{
    QStringList ids;
    for (const MediaTrack& track : m_tracks.value(kind))
        ids << track.id;
    return ids;
}

QList<MediaTrack> MpvPlayer::tracks(TrackKind kind) const { return m_tracks.value(kind); }
QList<MediaChapter> MpvPlayer::chapters() const { return m_chapters; }

QVariantMap MpvPlayer::nodeProperty(const char* name) const
{
    checkAlive();
    mpv_node node;
    // On failure the node was not filled in, so it is neither read nor freed.
    if (mpvApi().get_property(m_handle, name, MPV_FORMAT_NODE, &node) < 0)
        return {};
    // Copied before the engine's memory is released on the next line; a value that is not a map
    // gives an empty one.
    const QVariantMap map = nodeToVariant(node).toMap();
    mpvApi().free_node_contents(&node);
    return map;
}

QVariantMap MpvPlayer::videoParameters() const { return nodeProperty("video-params"); }
QVariantMap MpvPlayer::audioParameters() const { return nodeProperty("audio-params"); }

void MpvPlayer::drainEvents()
{
    // A handler may dispose the player (a completion that closes its surface): stop at once then.
    const std::shared_ptr<bool> alive = m_alive;
    while (*alive && m_handle) {
        // A timeout of 0 never blocks the thread. One wakeup may stand for several events, so the
        // loop goes on until the engine answers that none is left.
        mpv_event* event = mpvApi().wait_event(m_handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

// The event and all it points to stay valid only until the next wait_event, so whatever is kept
// from it has to be copied here.
void MpvPlayer::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        // Zeroed and only borrowed: a string put in it still belongs to the event and is not freed
        // here.
        mpv_node node{};
        const mpv_node* value = nullptr;
        // Scalars arrive in their own format; wrap them in a node so one reader serves all.
        switch (property->format) {
        case MPV_FORMAT_NODE: value = static_cast<const mpv_node*>(property->data); break;
        case MPV_FORMAT_FLAG:
            node.format = MPV_FORMAT_FLAG;
            node.u.flag = *static_cast<const int*>(property->data);
            value = &node;
            break;
        case MPV_FORMAT_DOUBLE:
            node.format = MPV_FORMAT_DOUBLE;
            node.u.double_ = *static_cast<const double*>(property->data);
            value = &node;
            break;
        case MPV_FORMAT_INT64:
            node.format = MPV_FORMAT_INT64;
            node.u.int64 = *static_cast<const int64_t*>(property->data);
            value = &node;
            break;
        case MPV_FORMAT_STRING:
            node.format = MPV_FORMAT_STRING;
            node.u.string = *static_cast<char* const*>(property->data);
            value = &node;
            break;
        // A property without a value arrives with no format. The pointer then stays null, which
        // onProperty reads as unavailable.
        default: break;
        }
        onProperty(QString::fromUtf8(property->name), value);
        break;
    }
    case MPV_EVENT_START_FILE:
        if (m_pendingOpen)
            m_pendingOpen->started = true;
        break;
    case MPV_EVENT_FILE_LOADED:
        // Taken out of the member before it completes, so that a caller that opens the next file
        // on waking does not supersede this one. An open whose file has not started yet is put
        // back below.
        if (auto pending = std::exchange(m_pendingOpen, nullptr); pending && pending->started)
            pending->done.complete();
        else if (pending)
            m_pendingOpen = pending;
        Q_EMIT fileLoaded();
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        // Replacing a file ends the old one before the new one starts. `started` is still false at
        // that end, so it does not fail the new open.
        if (m_pendingOpen && m_pendingOpen->started) {
            auto pending = std::exchange(m_pendingOpen, nullptr);
            // Only an ending by error carries an engine code. Any other ending before the load,
            // such as a stop, gets a text of its own.
            pending->error = end->reason == MPV_END_FILE_REASON_ERROR ? engineError(end->error)
                                                                       : QStringLiteral("the file ended before it loaded");
            pending->done.complete();
            // A failed open is thus reported twice, by the exception its caller gets and by this
            // signal for those who only listen.
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                Q_EMIT playbackError(*pending->error);
        } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
            Q_EMIT playbackError(engineError(end->error));
        }
        break;
    }
    default: break;
    }
}

// A null value means that the engine has none now. Flags then read as false, and position,
// duration and picture size fall back to 0, while volume and rate keep their last value.
void MpvPlayer::onProperty(const QString& name, const mpv_node* value)
{
    if (name == QLatin1String("pause")) {
        m_pausedProperty = nodeFlag(value);
        updatePlaying();
    } else if (name == QLatin1String("idle-active")) {
        m_idle = nodeFlag(value);
        updatePlaying();
    } else if (name == QLatin1String("eof-reached")) {
        const bool completed = nodeFlag(value);
        if (completed != m_completed) {
            m_completed = completed;
            // Playing is brought up to date first, so a listener to completedChanged already finds
            // the player stopped.
            updatePlaying();
            Q_EMIT completedChanged(completed);
        }
    } else if (name == QLatin1String("paused-for-cache")) {
        const bool buffering = nodeFlag(value);
        if (buffering != m_buffering) {
            m_buffering = buffering;
            Q_EMIT bufferingChanged(buffering);
        }
    } else if (name == QLatin1String("time-pos")) {
        // Rounded to the nearest millisecond: 12.3456 seconds becomes 12346. Reports that round to
        // the same value emit nothing.
        const qint64 ms = value ? qint64(std::llround(nodeNumber(value) * 1000.0)) : 0;
        if (ms != m_positionMs) {
            m_positionMs = ms;
            Q_EMIT positionChanged(ms);
        }
    } else if (name == QLatin1String("duration")) {
        const qint64 ms = value ? qint64(std::llround(nodeNumber(value) * 1000.0)) : 0;
        if (ms != m_durationMs) {
            m_durationMs = ms;
            Q_EMIT durationChanged(ms);
        }
    } else if (name == QLatin1String("volume")) {
        if (value && nodeNumber(value) != m_volume) {
            m_volume = nodeNumber(value);
            Q_EMIT volumeChanged(m_volume);
        }
    } else if (name == QLatin1String("speed")) {
        if (value && nodeNumber(value) != m_rate) {
            m_rate = nodeNumber(value);
            Q_EMIT rateChanged(m_rate);
        }
    } else if (name == QLatin1String("width")) {
        const int width = value ? int(nodeNumber(value)) : 0;
        if (width != m_width) {
            m_width = width;
            Q_EMIT videoWidthChanged(width);
        }
    } else if (name == QLatin1String("height")) {
        const int height = value ? int(nodeNumber(value)) : 0;
        if (height != m_height) {
            m_height = height;
            Q_EMIT videoHeightChanged(height);
        }
    } else if (name == QLatin1String("aid") || name == QLatin1String("sid") || name == QLatin1String("vid")) {
        const TrackKind kind = name == QLatin1String("aid")   ? TrackKind::audio
                               : name == QLatin1String("sid") ? TrackKind::subtitle
                                                              : TrackKind::video;
        // The engine answers "no" for none and an id otherwise; a property not yet known stays "auto".
        const QString id = value ? nodeText(value) : QStringLiteral("auto");
        // Brings the answers to three forms: an id, "no" or "auto". Empty text counts as "auto"
        // and "false" as "no", so callers need not know other spellings.
        m_selected[kind] = id.isEmpty() ? QStringLiteral("auto") : (id == QLatin1String("false") ? QStringLiteral("no") : id);
    } else if (name == QLatin1String("track-list")) {
        if (value)
            parseTracks(*value);
    } else if (name == QLatin1String("chapter-list")) {
        if (value)
            parseChapters(*value);
    }
}

// Playing is derived from three reports, as none is enough alone: not paused, but with no file
// loaded or at the end of one, the engine plays nothing. Each of the three has to call this when
// it changes.
void MpvPlayer::updatePlaying()
{
    const bool playing = !m_pausedProperty && !m_idle && !m_completed;
    if (playing == m_playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged(playing);
}

// Builds both tables afresh and replaces the old ones together, so an id in m_externalFiles always
// refers to the list in m_tracks. A value that is not an array empties both.
void MpvPlayer::parseTracks(const mpv_node& list)
{
    QHash<TrackKind, QList<MediaTrack>> tracks;
    QHash<TrackKind, QHash<QString, QString>> external;
    if (list.format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < list.u.list->num; ++i) {
            const mpv_node& entry = list.u.list->values[i];
            const auto kind = trackKindOf(nodeText(mapValue(entry, "type")));
            if (!kind)
                continue;
            MediaTrack track;
            track.id = nodeText(mapValue(entry, "id"));
            track.title = nodeText(mapValue(entry, "title"));
            track.language = nodeText(mapValue(entry, "lang"));
            track.codec = nodeText(mapValue(entry, "codec"));
            track.external = nodeFlag(mapValue(entry, "external"));
            // Kept per kind because the engine numbers each kind separately: audio "1" and
            // subtitle "1" are different tracks.
            if (track.external)
                external[*kind].insert(track.id, nodeText(mapValue(entry, "external-filename")));
            tracks[*kind] << track;
        }
    }
    m_tracks = tracks;
    m_externalFiles = external;
    // Sent for each report, even when the list is the same; only the chapters are compared first.
    Q_EMIT tracksChanged();
}

void MpvPlayer::parseChapters(const mpv_node& list)
{
    QList<MediaChapter> chapters;
    if (list.format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < list.u.list->num; ++i) {
            const mpv_node& entry = list.u.list->values[i];
            // The start stays in seconds as the engine gives it, unlike position and duration; a
            // chapter without a title gets empty text.
            chapters << MediaChapter{nodeText(mapValue(entry, "title")), nodeNumber(mapValue(entry, "time"))};
        }
    }
    if (chapters == m_chapters)
        return;
    m_chapters = chapters;
    Q_EMIT chaptersChanged();
}

} // namespace tarvo
