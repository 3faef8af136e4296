#pragma once

#include "features/downloads/domain/entities/yt_dlp_exception.h"
#include "features/downloads/domain/entities/yt_dlp_video_info.h"
#include "features/source_execution/domain/live_probe_observation.h"

#include <functional>

namespace tarvo {

// Asks yt-dlp's information extraction what state one YouTube stream is in.
class YtDlpLiveMetadataProbe final : public LiveMetadataProbe {
public:
    using Extract = std::function<QCoro::Task<YtDlpVideoInfo>(QString url, int timeoutSecs)>;
    static constexpr int kTimeoutSecs = 45;

    explicit YtDlpLiveMetadataProbe(Extract extract, int timeoutSecs = kTimeoutSecs);

    QCoro::Task<LiveProbeObservation> probe(SourceLiveProbeClaim claim) override;

    static LiveProbeObservationKind observationForError(YtDlpErrorType type);
    static std::optional<std::chrono::seconds> retryAfter(const YtDlpException::Details& details);
    // The observation of one extraction's answer for the media id.
    static LiveProbeObservation observationOf(const YtDlpVideoInfo& info, const QString& mediaId);

private:
    Extract m_extract;
    int m_timeoutSecs;
};

} // namespace tarvo
