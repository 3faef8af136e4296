#pragma once

#include "features/downloads/domain/engines/native_youtube_engine.h"

#include <QHash>
#include <QString>

namespace tarvo {

// Forwards pause, resume and cancel of running native YouTube attempts; this system starts none,
// so every command answers false without a native call.
class NativeYouTubeDataSource : public NativeYouTubeEngine {
public:
    QCoro::Task<bool> pauseByDownloadId(qint64 downloadId) override;
    QCoro::Task<bool> resumeByDownloadId(qint64 downloadId) override;
    QCoro::Task<bool> cancelByDownloadId(qint64 downloadId) override;
    QCoro::Task<bool> shutdown() override { co_return true; }
    QCoro::Task<int> activeCount() override { co_return 0; }

private:
    QCoro::Task<bool> command(qint64 downloadId, QString command);
    QHash<qint64, QString> m_attempts;
};

} // namespace tarvo
