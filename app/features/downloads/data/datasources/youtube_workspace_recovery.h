#pragma once

#include "features/downloads/data/datasources/youtube_recovery_receipt.h"
#include "features/downloads/domain/entities/yt_dlp_download_request.h"
#include "features/downloads/domain/entities/yt_dlp_exception.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// What one YouTube run does with its workspace so that a later run can resume it safely. The
// engine runs every attempt once ("youtube_http_recovery_handled" is always false); refreshes,
// the HLS fallback and auth switches are new runs of the caller, which this class recognises and
// records:
// - before yt-dlp starts on a reused workspace: the identity sidecar must name this download and
//   video (else "youtube_recovery_identity_guard"), its format ids are pinned, the partial bytes
//   get checkpoint copies, and the attempt is appended to the recovery receipt;
// - after a failure: checkpoints of what the run left, the outcome in the receipt, and the
//   validity flags, refreshes used and refresh eligibility in the error's details. A locator
//   refresh that did not get past its checkpoint fails with "youtube_recovery_progress_guard"
//   (spoiled bytes are put back first).
// A run is a locator refresh when it reuses partial bytes of a direct transfer and either is a
// later process attempt of its chain or follows a failed attempt that left checkpoints. The HLS
// fallback works in a folder of its own inside the workspace, so the direct partials and their
// checkpoints stay as they are.
class YouTubeWorkspaceRecovery {
public:
    static constexpr const char* kHlsFallbackFolder = "hls-fallback";

    // Whether a run of the request goes through this class.
    static bool appliesTo(const YtDlpDownloadRequest& request);

    // Throws YtDlpException with the identity guard's source when the workspace holds another
    // download's or video's bytes; nothing in the workspace is changed then.
    static YouTubeWorkspaceRecovery begin(const YtDlpDownloadRequest& request, const QString& workspace, bool reused);

    // Where yt-dlp works: the workspace, or its HLS fallback folder.
    const QString& runDir() const { return m_runDir; }
    // The format selector of the pinned format ids, when the workspace fixed them.
    std::optional<QString> pinnedFormat() const;
    const QStringList& pinnedFormatIds() const { return m_pinned; }
    // The number of the locator refresh this run is (1 to 3), or none.
    std::optional<int> refreshNumber() const { return m_refreshNumber; }
    const QString& recoveryChainId() const { return m_receipt.recoveryChainId; }
    int processAttemptIndex() const { return m_index; }
    const YouTubeRecoveryReceipt& receipt() const { return m_receipt; }

    // The failure as the caller should see it, with the recovery facts in its details.
    YtDlpException failed(const YtDlpException& error, const QStringList& chosenFormatIds);
    // The identity guard's failure when yt-dlp chose other formats than the pinned ones.
    std::optional<YtDlpException> formatDrift(const QStringList& chosenFormatIds) const;
    void succeeded(qint64 bytes);

    // Whether the working partial bytes went past the checkpoints (a finished working file counts
    // with its full size).
    static bool passedCheckpoints(const QString& workspace, const QList<YouTubeRecoveryCheckpointEntry>& entries);
    // Checkpoint copies of every working ".part" below the folder; an existing copy of the same
    // size is kept as it is.
    static QList<YouTubeRecoveryCheckpointEntry> checkpointWorkingPartials(const QString& workspace, const QString& folder);

private:
    YouTubeWorkspaceRecovery() = default;
    YouTubeRecoveryAttemptReceipt& current();
    bool writeReceipt();
    YtDlpException::Details recoveryDetails(bool sidecarValid, bool receiptValid, bool looksLike403, qint64 partialBytes,
                                            const std::optional<QString>& source) const;

    YtDlpDownloadRequest m_request;
    QString m_workspace;
    QString m_runDir;
    QStringList m_pinned;
    std::optional<int> m_refreshNumber;
    int m_index = 0;
    YouTubeRecoveryReceipt m_receipt;
    QList<YouTubeRecoveryCheckpointEntry> m_startCheckpoints;
};

} // namespace tarvo
