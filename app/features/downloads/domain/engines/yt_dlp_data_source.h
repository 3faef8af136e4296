#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo {

// What the download controls need of the yt-dlp engine. Methods throw the engine's errors.
class YtDlpDataSource {
public:
    virtual ~YtDlpDataSource() = default;

    // Stops the download's run (recovery loop, native YouTube job or process); with
    // preserveWorkspace the workspace stays for a later resume.
    virtual QCoro::Task<void> cancelByDownloadId(qint64 downloadId, bool preserveWorkspace = false) = 0;
    // Deletes the download's workspace; true when it is gone.
    virtual QCoro::Task<bool> discardTempDownload(qint64 downloadId, QString tempDir) = 0;
    // False when the download has no yt-dlp job.
    virtual QCoro::Task<bool> pauseByDownloadId(qint64 downloadId) = 0;
    // False when there is no suspended process tree to resume.
    virtual QCoro::Task<bool> resumeByDownloadId(qint64 downloadId) = 0;
    // True when the native YouTube engine owned the download and took the command.
    virtual QCoro::Task<bool> pauseNativeYouTubeByDownloadId(qint64 downloadId) = 0;
    virtual QCoro::Task<bool> resumeNativeYouTubeByDownloadId(qint64 downloadId) = 0;
    // Stops a live HLS recording and writes what it captured into the save folder; returns the
    // output path, throws with a readable message.
    virtual QCoro::Task<QString> stopAndFinalizeLiveHls(QString filename, qint64 downloadId, QString savePath,
                                                        QString tempDir) = 0;
    // True when the workspace holds ".part" bytes of an HLS format.
    virtual bool hasOrphanedHlsPartial(const std::optional<QString>& tempDir) = 0;
};

} // namespace tarvo
