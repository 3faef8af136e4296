/*
 * Answers preview requests from a cache keyed by path and whole second, and asks the ffmpeg data
 * source for a frame on a miss. The disposed flag is shared with running grabs, so one that ends
 * late can still tell whether the cache may be touched.
 */
#include "features/player/data/thumbnail_preview_service.h"

#include "features/player/data/ffmpeg_datasource.h"

namespace tarvo {

ThumbnailPreviewService::ThumbnailPreviewService(std::shared_ptr<FFmpegDatasource> datasource) : m_datasource(std::move(datasource)) {}

QString ThumbnailPreviewService::cacheKey(const QString& path, std::chrono::milliseconds position)
{
    // Integer division drops the milliseconds: 61999 becomes 61, and getFrameAt grabs at 61000, so
    // positions within that second share one frame.
    return path + QLatin1Char('@') + QString::number(position.count() / 1000);
}

bool ThumbnailPreviewService::isAudioOnlyByExtension(const QString& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    static const QStringList audio{QStringLiteral(".mp3"), QStringLiteral(".m4a"), QStringLiteral(".flac"),
                                   QStringLiteral(".opus"), QStringLiteral(".ogg"), QStringLiteral(".wav"),
                                   QStringLiteral(".aac"), QStringLiteral(".wma"), QStringLiteral(".aiff")};
    // The dot stays in the compared text, so Song.MP3 is looked up as .mp3.
    return audio.contains(path.mid(dot).toLower());
}

QCoro::Task<std::optional<QByteArray>> ThumbnailPreviewService::getFrameAt(QString path, std::chrono::milliseconds position)
{
    if (*m_disposed)
        co_return std::nullopt;
    const qint64 seconds = position.count() / 1000;
    const QString key = cacheKey(path, position);
    if (auto hit = m_cache.get(key))
        co_return *hit;
    // The service may go while the grab runs: its flag outlives it.
    const std::shared_ptr<bool> disposed = m_disposed;
    QCoro::Task<std::optional<QByteArray>> grabbing = m_datasource->extractFrameAt(path, std::chrono::milliseconds(seconds * 1000));
    const std::optional<QByteArray> bytes = co_await grabbing;
    // Only the local copy is read before the cache, as the members may be gone by now; the caller
    // gets the bytes either way.
    if (bytes && !*disposed)
        m_cache.put(key, *bytes);
    co_return bytes;
}

void ThumbnailPreviewService::dispose()
{
    *m_disposed = true;
    m_cache.clear();
}

} // namespace tarvo
