/*
 * Converts the picture-in-picture records to JSON maps and back, runs the phase machine of the
 * single session, and supplies the geometry, seek and teardown rules around it. Readers give an
 * absent or null member its default and throw on a wrong type, so a decoded record has a value in
 * each field. A session goes from idle to starting, active, finishing and back to idle, and a
 * transition that doesn't fit the current phase or session id returns false and changes nothing.
 * The event channel has to be connected before a call can go out on it.
 */
#include "features/player/presentation/surfaces/desktop_pip_protocol.h"

#include "core/platform/platform_channels.h"

#include <QJsonValue>

#include <stdexcept>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <limits>

namespace tarvo {

namespace {

// An empty string counts as present and is returned as it is; the fallback covers just absent and
// null members.
QString pipText(const QJsonObject& map, const char* key, const QString& fallback)
{
    const QJsonValue v = map.value(QLatin1String(key));
    // QJsonObject::value gives undefined for an absent key, so absent and explicit null take the
    // same path here.
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isString())
        throw DesktopPipFormatError(QLatin1String(key));
    return v.toString();
}

// Nothing is coerced: a 1 or the text "true" throws, and just a real JSON boolean passes.
bool pipBool(const QJsonObject& map, const char* key)
{
    const QJsonValue v = map.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return false;
    if (!v.isBool())
        throw DesktopPipFormatError(QLatin1String(key));
    return v.toBool();
}

double pipNumber(const QJsonObject& map, const char* key, double fallback)
{
    const QJsonValue v = map.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isDouble())
        throw DesktopPipFormatError(QLatin1String(key));
    return v.toDouble();
}

// JSON has a single number type, so wholeness is tested on the double: 1500 and 1500.0 give 1500,
// while 1500.5 throws because its floor is 1500.
qint64 pipInteger(const QJsonObject& map, const char* key)
{
    const QJsonValue v = map.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return 0;
    const double d = v.isDouble() ? v.toDouble() : std::numeric_limits<double>::quiet_NaN();
    if (!v.isDouble() || std::floor(d) != d)
        throw DesktopPipFormatError(QLatin1String(key));
    return qint64(d);
}

} // namespace

// The key becomes part of what(), so a logged failure names the member that was wrong.
DesktopPipFormatError::DesktopPipFormatError(const QString& key)
    : std::invalid_argument(QStringLiteral("desktop picture-in-picture member of the wrong type: %1").arg(key).toStdString())
{
}

// The cast truncates toward zero, so -1,500 microseconds give -1 and not -2.
qint64 desktopPipWholeMs(std::chrono::microseconds duration) { return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count(); }

// These keys have to match the ones read by desktopPipLaunchRequestFromJson. A key renamed on one
// side would not throw; the reader would silently use the default.
QJsonObject desktopPipLaunchRequestToJson(const DesktopPipLaunchRequest& r)
{
    QJsonObject map;
    map.insert(QStringLiteral("sessionId"), r.sessionId);
    map.insert(QStringLiteral("sourcePath"), r.sourcePath);
    map.insert(QStringLiteral("filename"), r.filename);
    map.insert(QStringLiteral("positionMs"), r.positionMs);
    map.insert(QStringLiteral("playing"), r.playing);
    map.insert(QStringLiteral("volume"), r.volume);
    map.insert(QStringLiteral("rate"), r.rate);
    map.insert(QStringLiteral("hardwareDecodeEnabled"), r.hardwareDecodeEnabled);
    map.insert(QStringLiteral("audioTrackId"), r.audioTrackId);
    map.insert(QStringLiteral("audioTrackIsUri"), r.audioTrackIsUri);
    map.insert(QStringLiteral("subtitleTrackId"), r.subtitleTrackId);
    map.insert(QStringLiteral("subtitleTrackIsUri"), r.subtitleTrackIsUri);
    return map;
}

// An empty map gives a paused request at position 0 with volume 100, rate 1, audio track "auto"
// and subtitle track "no". Unknown members are ignored.
DesktopPipLaunchRequest desktopPipLaunchRequestFromJson(const QJsonObject& map)
{
    DesktopPipLaunchRequest r;
    r.sessionId = pipText(map, "sessionId", QString());
    r.sourcePath = pipText(map, "sourcePath", QString());
    r.filename = pipText(map, "filename", QString());
    r.positionMs = pipInteger(map, "positionMs");
    r.playing = pipBool(map, "playing");
    r.volume = pipNumber(map, "volume", 100);
    r.rate = pipNumber(map, "rate", 1);
    r.hardwareDecodeEnabled = pipBool(map, "hardwareDecodeEnabled");
    r.audioTrackId = pipText(map, "audioTrackId", QStringLiteral("auto"));
    r.audioTrackIsUri = pipBool(map, "audioTrackIsUri");
    r.subtitleTrackId = pipText(map, "subtitleTrackId", QStringLiteral("no"));
    r.subtitleTrackIsUri = pipBool(map, "subtitleTrackIsUri");
    return r;
}

// The position has to be given, while an empty optional keeps the request's value. An explicit
// false or 0 still overrides, and the session, source and track members are carried over
// unchanged.
DesktopPipLaunchRequest desktopPipLaunchRequestCopyWith(const DesktopPipLaunchRequest& request, qint64 positionMs, std::optional<bool> playing,
                                                        std::optional<double> volume, std::optional<double> rate)
{
    DesktopPipLaunchRequest copy = request;
    copy.positionMs = positionMs;
    copy.playing = playing.value_or(request.playing);
    copy.volume = volume.value_or(request.volume);
    copy.rate = rate.value_or(request.rate);
    return copy;
}

QJsonObject desktopPipPlaybackStateToJson(const DesktopPipPlaybackState& s)
{
    QJsonObject map;
    map.insert(QStringLiteral("sessionId"), s.sessionId);
    map.insert(QStringLiteral("positionMs"), s.positionMs);
    map.insert(QStringLiteral("playing"), s.playing);
    map.insert(QStringLiteral("volume"), s.volume);
    map.insert(QStringLiteral("rate"), s.rate);
    map.insert(QStringLiteral("durationMs"), s.durationMs);
    map.insert(QStringLiteral("completed"), s.completed);
    return map;
}

// A map without sessionId decodes to an empty id, which matches() refuses, so such a state can't
// move the session.
DesktopPipPlaybackState desktopPipPlaybackStateFromJson(const QJsonObject& map)
{
    DesktopPipPlaybackState s;
    s.sessionId = pipText(map, "sessionId", QString());
    s.positionMs = pipInteger(map, "positionMs");
    s.playing = pipBool(map, "playing");
    s.volume = pipNumber(map, "volume", 100);
    s.rate = pipNumber(map, "rate", 1);
    s.durationMs = pipInteger(map, "durationMs");
    s.completed = pipBool(map, "completed");
    return s;
}

QJsonObject desktopPipLaunchArgument(const DesktopPipLaunchRequest& request, std::optional<QPointF> hostWindowCenter)
{
    QJsonObject argument;
    argument.insert(QStringLiteral("windowType"), kDesktopPipWindowType);
    argument.insert(QStringLiteral("playback"), desktopPipLaunchRequestToJson(request));
    // Without a known centre the member is left out altogether rather than written as null.
    if (hostWindowCenter)
        argument.insert(QStringLiteral("hostWindowCenter"), QJsonObject{{QStringLiteral("x"), hostWindowCenter->x()}, {QStringLiteral("y"), hostWindowCenter->y()}});
    return argument;
}

// The names are the ones the host's handleIncoming compares against, so both have to change
// together. Anything other than the first two actions ends as pipClose.
QString desktopPipExitMethod(DesktopPipExitAction action)
{
    switch (action) {
    case DesktopPipExitAction::restoreOverlay:
        return QStringLiteral("pipRestore");
    case DesktopPipExitAction::openPlayer:
        return QStringLiteral("pipOpenPlayer");
    case DesktopPipExitAction::close:
        break;
    }
    return QStringLiteral("pipClose");
}

// Refused in each phase but idle, finishing included, so a new session can't take over the id
// while the old one is still winding down. An empty id is refused because matches() would never
// accept a state for it.
bool DesktopPipSessionCoordinator::begin(const QString& sessionId)
{
    if (m_phase != DesktopPipSessionPhase::idle || sessionId.isEmpty())
        return false;
    m_sessionId = sessionId;
    m_lastState.reset();
    m_phase = DesktopPipSessionPhase::starting;
    return true;
}

// Works once per session: a repeated report, or one that arrives after cancelStart, finds another
// phase and leaves the stored state alone.
bool DesktopPipSessionCoordinator::markReady(const DesktopPipPlaybackState& state)
{
    if (m_phase != DesktopPipSessionPhase::starting || !matches(state))
        return false;
    m_lastState = state;
    m_phase = DesktopPipSessionPhase::active;
    return true;
}

// Refused once finishing has begun, so a late state can't overwrite the final one stored by
// beginFinish.
bool DesktopPipSessionCoordinator::update(const DesktopPipPlaybackState& state)
{
    if (m_phase != DesktopPipSessionPhase::active || !matches(state))
        return false;
    m_lastState = state;
    return true;
}

// The first exit wins: if a restore is followed by a close, the second finds the phase at
// finishing and gets false.
bool DesktopPipSessionCoordinator::beginFinish(const DesktopPipPlaybackState& state)
{
    if (m_phase != DesktopPipSessionPhase::active || !matches(state))
        return false;
    m_lastState = state;
    m_phase = DesktopPipSessionPhase::finishing;
    return true;
}

// Moves to finishing and not to idle, so the id stays reserved and begin keeps refusing until
// finish is called.
bool DesktopPipSessionCoordinator::cancelStart(const QString& sessionId)
{
    if (m_phase != DesktopPipSessionPhase::starting || sessionId.isEmpty() || m_sessionId != sessionId)
        return false;
    m_phase = DesktopPipSessionPhase::finishing;
    return true;
}

// The phase is deliberately not tested, so a failed start and a quit can end the session from
// wherever it stands. Once the id is reset it equals no string, so a second call returns false.
bool DesktopPipSessionCoordinator::finish(const QString& sessionId)
{
    if (m_sessionId != sessionId)
        return false;
    m_phase = DesktopPipSessionPhase::idle;
    m_sessionId.reset();
    m_lastState.reset();
    return true;
}

QRectF selectDesktopPipDisplayArea(QPointF point, const QList<QRectF>& areas)
{
    if (areas.isEmpty())
        return QRectF(0, 0, 0, 0);
    // Left and top edges belong to an area, right and bottom edges don't. With areas spanning 0 to
    // 1920 and 1920 to 3840, x = 1920 falls in the second one alone.
    for (const QRectF& area : areas)
        if (area.left() <= point.x() && point.x() < area.right() && area.top() <= point.y() && point.y() < area.bottom())
            return area;
    const QRectF* nearest = &areas.first();
    double best = std::numeric_limits<double>::infinity();
    for (const QRectF& area : areas) {
        const QPointF d = area.center() - point;
        // The squared distance orders the centres the same way as the real one, so no root is
        // needed.
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance < best) {
            best = distance;
            nearest = &area;
        }
    }
    return *nearest;
}

// For an area at 0,0 of 1920 by 1040 this gives x = 1920 - 416 = 1504 and y = 1040 - 241 = 799.
QPointF desktopPipBottomRightPosition(const QRectF& area) { return QPointF(area.right() - 400 - 16, area.bottom() - 225 - 16); }

double desktopPipSeekRatio(double x, double width)
{
    // Written as a negated comparison so that NaN fails too, along with zero and negative widths;
    // the division below then has a positive finite divisor.
    if (!std::isfinite(width) || !(width > 0))
        return 0;
    // With a width of 200, x = 150 gives 0.75, x = -5 gives 0 and x = 260 gives 1.
    return std::clamp(x / width, 0.0, 1.0);
}

// A completed video at 59,800 of 60,000 ms reports 60,000; with an unknown duration of 0 it keeps
// 59,800.
qint64 desktopPipSnapshotPosition(bool completed, qint64 durationMs, qint64 positionMs)
{
    return completed && durationMs > 0 ? durationMs : positionMs;
}

// Without a session nothing is kept, even if a last state exists. A reply for another session is
// passed over, and the last state has to pass the same id test.
std::optional<DesktopPipPlaybackState> selectDesktopPipQuitState(const std::optional<DesktopPipPlaybackState>& last,
                                                                 const std::optional<DesktopPipPlaybackState>& reply,
                                                                 const std::optional<QString>& sessionId)
{
    if (!sessionId)
        return std::nullopt;
    if (reply && reply->sessionId == *sessionId)
        return reply;
    if (last && last->sessionId == *sessionId)
        return last;
    return std::nullopt;
}

QCoro::Task<bool> waitForDesktopPipChildTeardown(std::function<bool()> childExists, std::function<QCoro::Task<>(std::chrono::milliseconds)> wait,
                                                 std::function<qint64()> elapsedMs)
{
    constexpr qint64 kBudget = 750;
    while (true) {
        // Tested before the budget, so a child that is already gone succeeds without a wait, and
        // one that vanishes during the final wait still counts as gone.
        if (!childExists())
            co_return true;
        const qint64 remaining = kBudget - elapsedMs();
        if (remaining <= 0)
            co_return false;
        // The last step is cut to what is left: at 740 ms elapsed the wait is 10 ms, not 25. A
        // wait may end early, as progress is measured by elapsedMs and not by adding up steps.
        QCoro::Task<> waiting = wait(std::chrono::milliseconds(std::min<qint64>(remaining, 25)));
        co_await waiting;
    }
}

void DesktopPipEventChannel::connect()
{
    if (m_connected)
        return;
    MethodChannel(kDesktopPipChannel, ChannelSide::secondaryWindow).setMethodCallHandler([](const QString&, const QVariant&) -> QCoro::Task<QVariant> {
        co_return QVariant();
    });
    // Set after the handler is in place, so invokeMethod can't pass its check before the channel
    // is ready.
    m_connected = true;
}

// As this is a coroutine, the exception for an unconnected channel is kept in the task and reaches
// the caller at co_await. The arguments are taken by value because they have to survive
// suspension.
QCoro::Task<QVariant> DesktopPipEventChannel::invokeMethod(QString method, QVariant arguments) const
{
    if (!m_connected)
        throw std::runtime_error("Desktop PiP event channel is not connected");
    QCoro::Task<QVariant> call = MethodChannel(kDesktopPipChannel, ChannelSide::secondaryWindow).invokeMethod(method, arguments);
    QVariant reply = co_await call;
    co_return reply;
}

void DesktopPipEventChannel::disconnect()
{
    if (!m_connected)
        return;
    // The flag drops first, so further calls are refused, and the empty handler then removes the
    // one set by connect.
    m_connected = false;
    MethodChannel(kDesktopPipChannel, ChannelSide::secondaryWindow).setMethodCallHandler({});
}

} // namespace tarvo
