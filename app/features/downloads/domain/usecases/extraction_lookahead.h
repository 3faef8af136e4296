#pragma once

#include "core/errors/result.h"
#include "core/logging/app_logger.h"
#include "core/utils/clock.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/repositories/analysis_lookahead.h"
#include "features/downloads/domain/usecases/extract_video_info_use_case.h"

#include <QFuture>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// Analyses of links whose turn has not come yet (they wait behind others handed over with them),
// started early so that many links are analysed side by side: the next request for the very same
// analysis takes the run, finished or not, once, instead of starting another. A run nobody takes
// is dropped after kKeep. Use from the event loop's thread.
class ExtractionLookahead : public AnalysisLookahead {
public:
    using Analysis =
        std::function<QFuture<Result<VideoInfo>>(QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options)>;
    static constexpr std::chrono::minutes kKeep{5};
    // More than this many untaken runs and the oldest goes.
    static constexpr qsizetype kLimit = 64;

    ExtractionLookahead(Analysis analysis, std::shared_ptr<Clock> clock = systemClock());

    void start(const QString& url, const std::optional<QString>& cookiesFile,
               const ExtractVideoInfoOptions& options) override;
    QFuture<Result<VideoInfo>> call(QString url, std::optional<QString> cookiesFile,
                                    ExtractVideoInfoOptions options) override;
    qsizetype waiting() const { return m_started.size(); }

private:
    struct Started {
        QFuture<Result<VideoInfo>> result;
        qint64 atMs = 0;
    };
    Analysis m_analysis;
    std::shared_ptr<Clock> m_clock;
    QHash<QString, Started> m_started;
};

inline ExtractionLookahead::ExtractionLookahead(Analysis analysis, std::shared_ptr<Clock> clock)
    : m_analysis(std::move(analysis)), m_clock(std::move(clock))
{
}

inline void ExtractionLookahead::start(const QString& url, const std::optional<QString>& cookiesFile,
                                       const ExtractVideoInfoOptions& options)
{
    const QString key = ExtractVideoInfoUseCase::inFlightKey(url, cookiesFile, options);
    const qint64 now = m_clock->currentMSecsSinceEpoch();
    const qint64 keep = std::chrono::duration_cast<std::chrono::milliseconds>(kKeep).count();
    // Runs whose link went another road (or was never taken) do not stay for ever.
    for (auto it = m_started.begin(); it != m_started.end();)
        it = now - it->atMs > keep ? m_started.erase(it) : std::next(it);
    if (m_started.contains(key))
        return;
    while (m_started.size() >= kLimit) {
        auto oldest = m_started.begin();
        for (auto it = m_started.begin(); it != m_started.end(); ++it)
            if (it->atMs < oldest->atMs)
                oldest = it;
        m_started.erase(oldest);
    }
    m_started.insert(key, Started{m_analysis(url, cookiesFile, options), now});
}

inline QFuture<Result<VideoInfo>> ExtractionLookahead::call(QString url, std::optional<QString> cookiesFile,
                                                            ExtractVideoInfoOptions options)
{
    const QString key = ExtractVideoInfoUseCase::inFlightKey(url, cookiesFile, options);
    if (const auto it = m_started.find(key); it != m_started.end()) {
        appLogger().debug(QStringLiteral("[Extract] Taking the extraction started ahead"));
        QFuture<Result<VideoInfo>> result = it->result;
        m_started.erase(it);
        return result;
    }
    return m_analysis(std::move(url), std::move(cookiesFile), std::move(options));
}

} // namespace tarvo
