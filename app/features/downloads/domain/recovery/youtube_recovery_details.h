#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace tarvo {

// The recovery facts the yt-dlp engine writes into a failure's details, and their reading: a flag
// counts only when it is exactly "true", a number only when it is one.
struct YouTubeRecoveryDetails {
    static constexpr const char* kPartialBytes = "partial_bytes";
    static constexpr const char* kSelectedFormatIdentity = "selected_format_identity";
    static constexpr const char* kEngineRevision = "engine_revision";
    static constexpr const char* kLooksLikeHttp403 = "looks_like_http_403";
    static constexpr const char* kLocatorRefreshesUsed = "youtube_locator_refreshes_used";
    static constexpr const char* kLocatorRefreshEligible = "youtube_locator_refresh_eligible";
    static constexpr const char* kHttpRecoveryHandled = "youtube_http_recovery_handled";
    static constexpr const char* kIdentitySidecarValid = "youtube_identity_sidecar_valid";
    static constexpr const char* kRecoveryCheckpointValid = "youtube_recovery_checkpoint_valid";
    static constexpr const char* kRecoveryReceiptValid = "youtube_recovery_receipt_valid";
    static constexpr const char* kSource = "source";

    static constexpr const char* kIdentityGuardSource = "youtube_recovery_identity_guard";
    static constexpr const char* kProgressGuardSource = "youtube_recovery_progress_guard";

    std::optional<qint64> partialBytes;
    std::optional<QString> selectedFormatIdentity;
    std::optional<QString> engineRevision;
    bool looksLikeHttp403 = false;
    std::optional<int> locatorRefreshesUsed;
    bool locatorRefreshEligible = false;
    bool httpRecoveryHandled = false;
    bool identitySidecarValid = false;
    bool recoveryCheckpointValid = false;
    bool recoveryReceiptValid = false;
    std::optional<QString> source;

    bool operator==(const YouTubeRecoveryDetails&) const = default;

    static YouTubeRecoveryDetails read(const QMap<QString, QString>& details);
    // The failure came from one of the two recovery guards.
    bool fromRecoveryGuard() const;
    // Sidecar, checkpoint and receipt all valid: the workspace can be resumed after a refresh.
    bool workspaceValid() const { return identitySidecarValid && recoveryCheckpointValid && recoveryReceiptValid; }
};

} // namespace tarvo
