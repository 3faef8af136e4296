#pragma once

#include "features/downloads/domain/engines/native_youtube_engine.h"

namespace tarvo {

// The native YouTube engine while it runs no downloads: owns none, shuts down at once.
class IdleNativeYouTubeEngine : public NativeYouTubeEngine {
public:
    QCoro::Task<bool> pauseByDownloadId(qint64) override { co_return false; }
    QCoro::Task<bool> resumeByDownloadId(qint64) override { co_return false; }
    QCoro::Task<bool> cancelByDownloadId(qint64) override { co_return false; }
    QCoro::Task<bool> shutdown() override { co_return true; }
    QCoro::Task<int> activeCount() override { co_return 0; }
};

} // namespace tarvo
