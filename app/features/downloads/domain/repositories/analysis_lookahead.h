#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/extract_video_info_options.h"
#include "features/downloads/domain/entities/video_info.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace tarvo {

// Link analyses started before their turn, so that links handed over together are analysed side
// by side: the next request for the very same analysis takes the run instead of starting another.
class AnalysisLookahead {
public:
    virtual ~AnalysisLookahead() = default;

    virtual void start(const QString& url, const std::optional<QString>& cookiesFile,
                       const ExtractVideoInfoOptions& options) = 0;
    // The run started ahead for this request, else a run of its own.
    virtual QFuture<Result<VideoInfo>> call(QString url, std::optional<QString> cookiesFile,
                                            ExtractVideoInfoOptions options) = 0;
};

} // namespace tarvo
