/*
 * Holds the small helpers of the playback types: outcome names, changed copies of the video
 * overlay record, and registry ids.
 */
#include "features/player/presentation/providers/playback_host.h"

namespace tarvo {

QString playbackSurfaceRouteOutcomeName(PlaybackSurfaceRouteOutcome outcome)
{
    switch (outcome) {
    case PlaybackSurfaceRouteOutcome::routed:
        return QStringLiteral("routed");
    case PlaybackSurfaceRouteOutcome::superseded:
        return QStringLiteral("superseded");
    case PlaybackSurfaceRouteOutcome::unavailable:
        return QStringLiteral("unavailable");
    case PlaybackSurfaceRouteOutcome::failed:
        return QStringLiteral("failed");
    }
    // Reached just for a value outside the four enumerators, which gives an empty name.
    return {};
}

// The copy shares the player and video output with the original; no second player is made.
MiniVideoPlayerState MiniVideoPlayerState::copyWithPosition(qint64 positionMs) const
{
    MiniVideoPlayerState copy = *this;
    copy.startPositionMs = positionMs;
    return copy;
}

// Passing nullopt clears the session id, which marks the media as no longer playing in the desktop
// window.
MiniVideoPlayerState MiniVideoPlayerState::copyWithDesktopPipSession(std::optional<QString> session) const
{
    MiniVideoPlayerState copy = *this;
    copy.sessionId = std::move(session);
    return copy;
}

// The differing prefixes let both overlays use one player id without a clash: "7" becomes
// "pip_video_7" here and "mini_audio_7" below.
QString videoOverlayRegistryId(const QString& playerId) { return QStringLiteral("pip_video_") + playerId; }
QString audioOverlayRegistryId(const QString& playerId) { return QStringLiteral("mini_audio_") + playerId; }

} // namespace tarvo
