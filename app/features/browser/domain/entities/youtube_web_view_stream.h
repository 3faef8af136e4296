#pragma once

// The video and audio streams a YouTube page's own player fetched from the video CDN, read from
// the captured requests, and the pair (or the one stream carrying both tracks) that a failed
// download can be finished from.

#include "core/services/app_web_view_controller.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tarvo {

enum class YouTubeWebViewStreamKind { video, audio };

QString youTubeWebViewStreamKindName(YouTubeWebViewStreamKind kind);

struct YouTubeWebViewStream {
    QString url;
    QString itag;
    YouTubeWebViewStreamKind kind = YouTubeWebViewStreamKind::video;
    QString mimeType;
    std::optional<QString> videoCodec;
    std::optional<QString> audioCodec;
    std::optional<int> height;
    std::optional<int> fps;
    std::optional<qint64> bitrate;
    std::optional<QDateTime> expiresAt;
    // Only the headers that may be sent again: accept, accept-language, origin, referer, user-agent.
    QMap<QString, QString> replayHeaders;
    QDateTime capturedAt;

    // None for a response that is not a 200 or 206 stream of audio or video with an itag, or
    // whose expiry cannot be represented.
    static std::optional<YouTubeWebViewStream> fromResponse(const WebViewMediaResponse& response,
                                                            const QDateTime& now = QDateTime::currentDateTime());

    // The proof-of-origin token the player sent with it, when it has the token's form.
    std::optional<QString> gvsPoToken() const;
    // The address without the player's byte-range and request-sequence parameters, which would
    // fetch one piece instead of the stream.
    QString replayUrl() const;
    // Far enough from its expiry (two minutes) for a download to start on it.
    bool isUsableAt(const QDateTime& now) const;
    // The "id" parameter naming the media the stream belongs to; none without one.
    std::optional<QString> mediaId() const;
    bool operator==(const YouTubeWebViewStream&) const = default;
};

struct YouTubeBrowserReceipt {
    YouTubeWebViewStream video;
    // None when the video stream carries its own audio.
    std::optional<YouTubeWebViewStream> audio;
    QString container;

    // The newest token of its streams.
    std::optional<QString> gvsPoToken() const;
    // The best usable video, with its own audio when any stream carries both (whatever the
    // heights), else the best audio of the same media; none without such streams.
    static std::optional<YouTubeBrowserReceipt> select(const QList<YouTubeWebViewStream>& streams,
                                                       const QDateTime& now = QDateTime::currentDateTime());
};

enum class YouTubeBrowserRecoveryStatus { idle, waitingForPlayback, ready, submitting, started, failed };

struct YouTubeBrowserRecoveryState {
    YouTubeBrowserRecoveryStatus status = YouTubeBrowserRecoveryStatus::idle;
    std::optional<qint64> downloadId;
    std::optional<QString> pageUrl;
    std::optional<QString> title;
    std::optional<QString> errorCode;
    bool operator==(const YouTubeBrowserRecoveryState&) const = default;
};

// A watch, shorts or live page on YouTube's own web host over https.
bool isYouTubeVideoPage(const QString& url);

// The in-page download button drawn by the media agent.
struct YouTubeDownloadButtonService {
    // "submitting", "started", "expired" (removes the button) or any other word (ready).
    static QString stateScript(const QString& state);
};

} // namespace tarvo
