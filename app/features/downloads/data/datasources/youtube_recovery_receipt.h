#pragma once

#include "features/downloads/data/datasources/youtube_recovery_checkpoint.h"
#include "features/downloads/domain/entities/youtube_attempt.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

enum class YouTubeRecoveryAttemptOutcome { running, succeeded, failed };

inline constexpr std::array<EnumName<YouTubeRecoveryAttemptOutcome>, 3> kYouTubeRecoveryAttemptOutcomeNames{{
    {YouTubeRecoveryAttemptOutcome::running, "running"},
    {YouTubeRecoveryAttemptOutcome::succeeded, "succeeded"},
    {YouTubeRecoveryAttemptOutcome::failed, "failed"},
}};

// One process attempt of a recovery chain as the workspace remembers it.
struct YouTubeRecoveryAttemptReceipt {
    int processAttemptIndex = 0;
    // None for a run that was not a YouTube attempt.
    std::optional<YouTubeAuthMode> authMode;
    YouTubeTransport transport = YouTubeTransport::direct;
    // "initial", "auth_switch", "locator_refresh" or "hls_fallback".
    QString reason = QStringLiteral("initial");
    // Raised by a manual retry (a new HTTP recovery cycle); refreshes are counted per cycle.
    int cycle = 0;
    YouTubeRecoveryAttemptOutcome outcome = YouTubeRecoveryAttemptOutcome::running;
    qint64 partialBytes = 0;
    // The failure's code name, once the caller has reported it.
    std::optional<QString> errorCode;
    QList<YouTubeRecoveryCheckpointEntry> checkpoints;

    bool operator==(const YouTubeRecoveryAttemptReceipt&) const = default;
};

// The history of a download's recovery chain kept in its workspace: which attempts ran, in which
// mode, what they left and where their checkpoint copies are. Read as untrusted input: anything
// inconsistent (another folder, a malformed chain id, no or more than 8 attempts, indexes out of
// order, a checkpoint path leaving the workspace) reads as none.
struct YouTubeRecoveryReceipt {
    static constexpr const char* kFileName = ".youtube-recovery-receipt.json";
    static constexpr int kMaxAttempts = 8;
    static constexpr int kMaxLocatorRefreshes = 3;

    qint64 operationId = 0; // the download id
    QString recoveryChainId;
    QString tempDir;
    QList<YouTubeRecoveryAttemptReceipt> attempts;

    bool operator==(const YouTubeRecoveryReceipt&) const = default;

    static std::optional<YouTubeRecoveryReceipt> read(const QString& folder);
    // Atomically replaces the folder's receipt; false when it could not be written or would not
    // read back (nothing is written then).
    bool write(const QString& folder) const;

    const YouTubeRecoveryAttemptReceipt* lastAttempt() const { return attempts.isEmpty() ? nullptr : &attempts.last(); }
    // Appends an attempt, dropping the oldest ones beyond 8.
    void append(YouTubeRecoveryAttemptReceipt attempt);
    YouTubeRecoveryAttemptReceipt* attemptWithIndex(int processAttemptIndex);

    // Whether an HLS fallback attempt has failed.
    bool hasFailedHlsFallback() const;
    // Locator refreshes of the mode in the last attempt's cycle.
    int locatorRefreshesUsedForAuthMode(YouTubeAuthMode mode) const;
    bool canRefreshLocatorForAuthMode(YouTubeAuthMode mode) const;

    // Whether the chain id is 8 to 64 letters, digits, "_" or "-".
    static bool isValidChainId(const QString& chainId);
};

} // namespace tarvo
