#pragma once

#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/entities/youtube_attempt.h"
#include "features/downloads/domain/entities/youtube_extraction_receipt.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// How YouTube downloads are attempted: which authentication mode goes first, whether a lower
// quality HLS fallback is allowed, and which player clients yt-dlp is told to use. The built-in
// policy serves unless the backend supplies one ("youtube_download_policy_v1").
struct YouTubeAttemptPolicy {
    static constexpr const char* kRemoteConfigKey = "youtube_download_policy_v1";

    int revision = 1;
    bool anonymousFirst = true;
    bool hlsFallbackEnabled = true;
    // Names from a fixed list; empty for yt-dlp's own choice.
    QStringList playerClients;
    YouTubePolicySource source = YouTubePolicySource::builtIn;
    QString ytDlpVersion = QStringLiteral("unknown");

    bool operator==(const YouTubeAttemptPolicy&) const = default;

    static YouTubeAttemptPolicy builtIn(const QString& ytDlpVersion);
    // A remote policy: {"revision": n > 0, "anonymous_first": bool, "hls_fallback_enabled": bool,
    // "player_clients": [names from the fixed list]}; none for anything else.
    static std::optional<YouTubeAttemptPolicy> tryFromRemoteJson(YouTubePolicySource source, const QString& json,
                                                                 const QString& ytDlpVersion);
    static const QStringList& knownPlayerClients();

    // Index 0: authenticated for media that needs an account, else as the policy puts it.
    YouTubeAttempt initialAttempt(bool requireWebViewSnapshot, const std::optional<QString>& availability = {}) const;
    // Index 1 in the other mode after a first attempt that moved no bytes, or none.
    std::optional<YouTubeAttempt> retryAfter(const YouTubeAttempt& attempt, DownloadErrorCode code, bool hasCookies,
                                             qint64 partialBytes = 0) const;
    YouTubeAttempt recoveryAttempt(YouTubeAuthMode mode, bool requireWebViewSnapshot) const;
    // Index 2, over HLS.
    YouTubeAttempt hlsFallbackAttempt(bool allowLowerQuality, YouTubeAuthMode mode, bool requireWebViewSnapshot) const;

    // Revision, mode, transport, player clients and yt-dlp version: what decides how an attempt runs.
    QString executionKey(const YouTubeAttempt& attempt) const;
    YouTubeExtractionReceipt receiptFor(const YouTubeAttempt& attempt) const;
    // False without a receipt; else whether it was made by this policy's first attempt for the media.
    bool receiptMatchesInitialAttempt(const std::optional<QString>& availability,
                                      const YouTubeExtractionReceipt* receipt) const;
};

// What is reported with one YouTube attempt's outcome.
struct YouTubeAttemptOutcome {
    std::optional<QString> recoveryChainId;
    // "initial", "auth_switch", "locator_refresh" or "hls_fallback".
    QString recoveryReason = QStringLiteral("initial");
    int processAttemptIndex = 0;
    qint64 partialBytes = 0;
    QStringList selectedFormatIdentity;
    std::optional<QString> engineRevision;
    std::optional<DownloadErrorCode> errorCode;

    // The rules a report must meet to be recorded.
    bool isWellFormed() const;
};

} // namespace tarvo
