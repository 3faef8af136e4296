#pragma once

#include "features/player/domain/rules/desktop_pip_seek.h"
#include "features/player/presentation/providers/playback_host.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tarvo {

// The contract between the main window and the picture-in-picture window: the records they
// exchange as JSON maps, the one session the host keeps, and the placement rules both ends use
// and the seek settling.

inline const QString kDesktopPipChannel = QStringLiteral("tarvo.picture_in_picture");
inline const QString kDesktopPipWindowType = QStringLiteral("picture_in_picture");
// The channel on which the main window calls one secondary window (the window's own controller),
// keyed by the window's id.
inline const QString kSecondaryWindowControllerChannel = QStringLiteral("tarvo.window_controller");

// A value of the wrong type in a record's map.
class DesktopPipFormatError : public std::invalid_argument {
public:
    explicit DesktopPipFormatError(const QString& key);
};

// Whole milliseconds of a duration, cut (1,234.9 ms is 1234).
qint64 desktopPipWholeMs(std::chrono::microseconds duration);

QJsonObject desktopPipLaunchRequestToJson(const DesktopPipLaunchRequest& request);
// Missing or null members take their defaults; a member of another type throws DesktopPipFormatError.
DesktopPipLaunchRequest desktopPipLaunchRequestFromJson(const QJsonObject& map);
DesktopPipLaunchRequest desktopPipLaunchRequestCopyWith(const DesktopPipLaunchRequest& request, qint64 positionMs,
                                                        std::optional<bool> playing = std::nullopt, std::optional<double> volume = std::nullopt,
                                                        std::optional<double> rate = std::nullopt);
QJsonObject desktopPipPlaybackStateToJson(const DesktopPipPlaybackState& state);
DesktopPipPlaybackState desktopPipPlaybackStateFromJson(const QJsonObject& map);
// The child's launch argument: the window type, the playback and, when known, the host window's centre.
QJsonObject desktopPipLaunchArgument(const DesktopPipLaunchRequest& request, std::optional<QPointF> hostWindowCenter);
// The method that ends a session by the action.
QString desktopPipExitMethod(DesktopPipExitAction action);

// The host's record of the one session that may exist; each operation answers whether it took effect.
class DesktopPipSessionCoordinator {
public:
    DesktopPipSessionPhase phase() const { return m_phase; }
    const std::optional<QString>& sessionId() const { return m_sessionId; }
    const std::optional<DesktopPipPlaybackState>& lastState() const { return m_lastState; }
    bool matches(const DesktopPipPlaybackState& state) const { return !state.sessionId.isEmpty() && m_sessionId == state.sessionId; }

    bool begin(const QString& sessionId);
    bool markReady(const DesktopPipPlaybackState& state);
    bool update(const DesktopPipPlaybackState& state);
    bool beginFinish(const DesktopPipPlaybackState& state);
    bool cancelStart(const QString& sessionId);
    bool finish(const QString& sessionId);

private:
    DesktopPipSessionPhase m_phase = DesktopPipSessionPhase::idle;
    std::optional<QString> m_sessionId;
    std::optional<DesktopPipPlaybackState> m_lastState;
};

// The work area holding the point, else the one whose centre is nearest (the earlier on a tie);
// the zero rectangle without areas.
QRectF selectDesktopPipDisplayArea(QPointF point, const QList<QRectF>& areas);
// The default 400 by 225 window's top-left corner, 16 from the area's right and bottom edges.
QPointF desktopPipBottomRightPosition(const QRectF& area);
// A tap's share of a bar; 0 for an unusable width.
double desktopPipSeekRatio(double x, double width);
// A finished video reports its end.
qint64 desktopPipSnapshotPosition(bool completed, qint64 durationMs, qint64 positionMs);
// The state a quit keeps: the reply's when it is the session's, else the last known one's.
std::optional<DesktopPipPlaybackState> selectDesktopPipQuitState(const std::optional<DesktopPipPlaybackState>& last,
                                                                 const std::optional<DesktopPipPlaybackState>& reply,
                                                                 const std::optional<QString>& sessionId);
// The picture-in-picture window's end of the named channel to the main window. Its own handler
// answers every call with nothing.
class DesktopPipEventChannel {
public:
    bool connected() const { return m_connected; }
    void connect();
    // Fails at once while not connected.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;
    void disconnect();

private:
    bool m_connected = false;
};

// Polls until the child window is gone, within 750 ms and in steps of at most 25 ms.
QCoro::Task<bool> waitForDesktopPipChildTeardown(std::function<bool()> childExists, std::function<QCoro::Task<>(std::chrono::milliseconds)> wait,
                                                 std::function<qint64()> elapsedMs);

} // namespace tarvo
