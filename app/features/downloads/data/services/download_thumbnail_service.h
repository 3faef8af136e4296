#pragma once

#include "features/downloads/domain/entities/download_list.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tarvo {

// Gives each finished video download (and each photo of a TikTok photo post) a thumbnail file of
// its own, "<id>.<ext>" in an application-private folder, from the image yt-dlp wrote beside the
// media, else the remote thumbnail the analysis stored, else a frame ffmpeg cuts out of the media,
// and records its path on the download. Jobs run one at a time in the order asked; no failure
// reaches the caller.
class DownloadThumbnailService : public QObject, public std::enable_shared_from_this<DownloadThumbnailService> {
    Q_OBJECT
public:
    static constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;
    static constexpr const char* kUserAgent = "Mozilla/5.0 Tarvo-Thumbnail/1.0";

    struct Dependencies {
        // The thumbnail folder ("download_thumbnails" in the application-support folder).
        std::function<QCoro::Task<QString>()> thumbnailDirectory;
        // The managed ffmpeg, or none when it is not installed.
        std::function<QCoro::Task<std::optional<QString>>()> ffmpegPath;
        // Stores a download's thumbnail path (none clears it); throws when the store fails.
        std::function<QCoro::Task<>(qint64, std::optional<QString>)> writeThumbnailPath;
        std::chrono::milliseconds networkTimeout = std::chrono::seconds(12);
        std::chrono::milliseconds ffmpegTimeout = std::chrono::seconds(25);
    };

    explicit DownloadThumbnailService(Dependencies dependencies);
    ~DownloadThumbnailService() override;

    // Completes when this download's job has ended; at once for a download that gets no
    // thumbnail, one already in flight, or one whose job made nothing from these same inputs.
    QCoro::Task<> ensureThumbnail(DownloadEntity download);
    QCoro::Task<> ensureThumbnails(DownloadList downloads);
    // Removes the download's files in the thumbnail folder; a running or queued job of it throws
    // its result away. A stored path outside that folder is left alone.
    QCoro::Task<> deleteThumbnail(qint64 downloadId, std::optional<QString> localThumbnailPath);
    void dispose();

    static QStringList buildFfmpegThumbnailArguments(const QString& inputPath, const QString& outputPath,
                                                     const std::optional<QString>& seek);
    static bool isEligible(const DownloadEntity& download);
    bool isInFlight(qint64 id) const { return m_inFlight.contains(id); }

private:
    struct Job {
        DownloadEntity download;
        std::shared_ptr<QPromise<void>> done;
    };
    QCoro::Task<> pump();
    QCoro::Task<> runJob(DownloadEntity download);
    QCoro::Task<QString> thumbnailDirectory();
    QCoro::Task<std::optional<QString>> persistRemoteThumbnail(qint64 id, std::optional<QString> url, QString folder);
    QCoro::Task<std::optional<QString>> generateMediaThumbnail(qint64 id, QString mediaPath, QString folder,
                                                               QList<std::optional<QString>> seeks);
    static QString inputsOf(const DownloadEntity& download);

    Dependencies m_deps;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QSet<qint64> m_inFlight;
    QSet<qint64> m_cancelled;
    // Inputs whose job made nothing: not tried again in this run.
    QSet<QString> m_fruitless;
    std::deque<Job> m_jobs;
    bool m_pumping = false;
    bool m_disposed = false;
};

} // namespace tarvo
