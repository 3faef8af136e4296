#pragma once

#include "core/utils/lru_cache.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

class FFmpegDatasource;

// Seek-bar preview frames: the JPEG of a file's frame at a whole second, grabbed by ffmpeg and kept
// in a cache of the 60 most recently used. One service per set of video controls.
class ThumbnailPreviewService {
public:
    static constexpr int kCapacity = 60;
    explicit ThumbnailPreviewService(std::shared_ptr<FFmpegDatasource> datasource);
    ~ThumbnailPreviewService() { *m_disposed = true; }

    // None once disposed or when the grab failed (which is not cached).
    QCoro::Task<std::optional<QByteArray>> getFrameAt(QString path, std::chrono::milliseconds position);
    void dispose();
    bool isDisposed() const { return *m_disposed; }
    int cachedFrames() const { return m_cache.size(); }

    static QString cacheKey(const QString& path, std::chrono::milliseconds position);
    static bool isAudioOnlyByExtension(const QString& path);

private:
    std::shared_ptr<FFmpegDatasource> m_datasource;
    LruCache<QString, QByteArray> m_cache{kCapacity};
    std::shared_ptr<bool> m_disposed = std::make_shared<bool>(false);
};

} // namespace tarvo
