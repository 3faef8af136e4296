/*
 * Gives tests a complete implementation of the data source interface, so a fake has to override
 * just the calls it cares about. Nothing here keeps state or starts a process: the answers are
 * constants, apart from the download run, which is a new object on each call. Requests for a real
 * result, an analysis or a finished live recording, throw instead of returning an empty value that
 * a test might take for success.
 */
#pragma once

#include "features/downloads/domain/repositories/yt_dlp_data_source.h"

namespace tarvo::test {

// A yt-dlp engine that owns nothing: every command answers "no job", analyses fail, runs end
// with an error. Fakes derive from it and override what their test exercises.
class StubYtDlpDataSource : public YtDlpDataSource {
public:
    QCoro::Task<YtDlpVideoInfo> extractInfo(QString, YtDlpExtractOptions) override
    {
        throw YtDlpException(YtDlpErrorType::unknown, QStringLiteral("no analysis in this test"));
        // Never reached, but a co_return is what makes this function a coroutine. The exception is
        // therefore stored in the task and thrown where the task is awaited, not at the call
        // itself.
        co_return {};
    }
    std::shared_ptr<YtDlpDownloadRun> downloadWithProgress(YtDlpDownloadRequest) override;
    QCoro::Task<void> cancelByDownloadId(qint64, bool) override { co_return; }
    // Cleanup and preparation calls answer true, as there is nothing to clear, while pause and
    // resume answer false, as there is no job to act on.
    bool prepareRetryAfterCancellation(qint64) override { return true; }
    QCoro::Task<bool> discardTempDownload(qint64, QString) override { co_return true; }
    QCoro::Task<void> cleanupTempDownloads(QSet<QString>) override { co_return; }
    QCoro::Task<bool> pauseByDownloadId(qint64) override { co_return false; }
    QCoro::Task<bool> resumeByDownloadId(qint64) override { co_return false; }
    QCoro::Task<bool> pauseNativeYouTubeByDownloadId(qint64) override { co_return false; }
    QCoro::Task<bool> resumeNativeYouTubeByDownloadId(qint64) override { co_return false; }
    QCoro::Task<int> activeNativeYouTubeDownloads() override { co_return 0; }
    QCoro::Task<bool> shutdownNativeYouTube() override { co_return true; }
    QCoro::Task<void> interruptAll() override { co_return; }
    QCoro::Task<QString> stopAndFinalizeLiveHls(QString, qint64, QString, QString) override
    {
        throw YtDlpException(YtDlpErrorType::unknown, QStringLiteral("no live recording in this test"));
        co_return {};
    }
    bool hasOrphanedHlsPartial(const std::optional<QString>&) override { return false; }
    QCoro::Task<YouTubeAttemptPolicy> resolveYouTubeAttemptPolicy() override
    {
        co_return YouTubeAttemptPolicy::builtIn(QStringLiteral("unknown"));
    }
    void emitYouTubeAttemptOutcome(const YouTubeAttempt&, bool, const YouTubeAttemptOutcome&) override {}
    // Agrees with ffmpegPath(), which has no path to give.
    QCoro::Task<bool> ensureFFmpegOrRepair() override { co_return false; }
    std::optional<QString> ffmpegPath() const override { return std::nullopt; }
    QString ytDlpVersion() const override { return QStringLiteral("unknown"); }
    // Only a text; the folder is not created here.
    QString worstCaseIsolatedTempDir() const override { return QStringLiteral("/tmp/tarvo_downloads/0_00000"); }
};

} // namespace tarvo::test
