#pragma once

#include "core/binaries/binary_download_progress.h"
#include "core/binaries/binary_type.h"

#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkReply;

namespace tarvo {

class SharedHttpClient;

// Checks an executable before it goes live: nothing when accepted, otherwise the verdict.
using SignatureCheck = std::function<QCoro::Task<std::optional<QString>>(QString path)>;

// Fetches one release of a managed tool into the managed folder and installs it there: follows
// redirects itself (https only, pinned hosts only), streams the body to "<exe><ext>.download",
// checks size and SHA-256, extracts archives, has every executable's signature checked and then
// swaps the live executable by renames (FFmpeg and FFprobe as a pair).
class BinaryDownloader {
public:
    // pinnedOrigins: the origins a download and its redirects may use; when empty, each candidate
    // is pinned to its own origin.
    BinaryDownloader(SharedHttpClient* http, QList<QUrl> pinnedOrigins = {});

    std::chrono::milliseconds stallTimeout{45000};
    std::chrono::milliseconds responseTimeout{30000};
    std::chrono::milliseconds redirectTimeout{10000};
    static constexpr int kMaxRedirects = 10;

    // Reports starting, downloading..., [extracting], then one completed or error event to the
    // sink; the last event is also the result. Never throws.
    // A download that cancelled stops ends on an error event and tries no further mirror.
    QCoro::Task<BinaryDownloadProgress> download(BinaryInfo info, QString binDir, SignatureCheck check,
                                                 BinaryProgressSink sink, BinaryDownloadCancelled cancelled = {});

    // The shared network access stays open: there is nothing to release.
    void dispose() {}

    // Follows up to ten redirects with HEAD requests; throws when a hop leaves https or the pinned hosts.
    QCoro::Task<QUrl> resolveRedirects(QUrl url);

    static QString boundedReason(const std::optional<QString>& text);

    // Replaces target by source with renames, keeping "<target>.replace-backup" until it worked.
    static void installDirectBinaryAtomically(const QString& source, const QString& target);
    // Installs both or neither: on a failure the previous pair is put back.
    static void installFfmpegPairAtomically(const QString& ffmpegSource, const QString& ffprobeSource,
                                            const QString& ffmpegTarget, const QString& ffprobeTarget);
    // Called before every rename of an installation; a test makes one fail by throwing.
    static void setRenameHook(std::function<void(const QString& from, const QString& to)> hook);

private:
    // The reply to a candidate's request once its head is in, handed to the caller to own. Throws
    // when the address or a redirect is refused, or the head does not come in time.
    QCoro::Task<QNetworkReply*> requestCandidate(QUrl url);
    QCoro::Task<BinaryDownloadProgress> downloadCandidate(QUrl url, BinaryInfo info, QString binDir,
                                                          SignatureCheck check, BinaryProgressSink sink,
                                                          BinaryDownloadCancelled cancelled);
    void cleanupFailedCandidate(const BinaryInfo& info, const QString& binDir, const QString& url) const;
    bool isAllowed(const QUrl& url, const QUrl& candidate) const;

    SharedHttpClient* m_http;
    QList<QUrl> m_pinnedOrigins;
};

} // namespace tarvo
