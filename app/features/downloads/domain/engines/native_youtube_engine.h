#pragma once

#include <QCoroTask>

namespace tarvo {

// What the yt-dlp engine forwards to the native YouTube engine for commands by download id.
// Each command answers whether a running native YouTube attempt took it.
class NativeYouTubeEngine {
public:
    virtual ~NativeYouTubeEngine() = default;

    virtual QCoro::Task<bool> pauseByDownloadId(qint64 downloadId) = 0;
    virtual QCoro::Task<bool> resumeByDownloadId(qint64 downloadId) = 0;
    virtual QCoro::Task<bool> cancelByDownloadId(qint64 downloadId) = 0;
    virtual QCoro::Task<bool> shutdown() = 0;
    virtual QCoro::Task<int> activeCount() = 0;
};

} // namespace tarvo
