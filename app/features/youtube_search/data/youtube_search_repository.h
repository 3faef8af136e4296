#pragma once

#include "bridge/ytdlp_dto.h"
#include "core/errors/result.h"
#include "core/utils/clock.h"
#include "features/source_analysis/domain/entities/youtube_search_result.h"

#include <QCoroTask>
#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// Turns YouTube queries into results: keyword searches and page ranges through the native
// library's yt-dlp search, the trending hashtag by running yt-dlp itself. Never throws.
class YouTubeSearchRepository {
public:
    using NativeSearch = std::function<QCoro::Task<QList<YouTubeSearchResultDto>>(
        QString ytdlpPath, QString query, uint32_t maxResults, std::optional<QString> proxyUrl, std::optional<QString> denoPath)>;
    using NativePage = std::function<QCoro::Task<QList<YouTubeSearchResultDto>>(
        QString ytdlpPath, QString sourceUrl, uint32_t startIndex, uint32_t endIndex, std::optional<QString> proxyUrl,
        std::optional<QString> denoPath)>;

    static constexpr std::chrono::seconds kGuardTimeout{32};
    static constexpr int kMaxResults = 50;
    static constexpr int kMaxPageSpan = 50;
    static inline const QString kChannelFilter = QStringLiteral("EgIQAg==");
    static inline const QString kTrendingHashtag = QStringLiteral("trending");
    static constexpr int kTrendingEntries = 30;
    static constexpr std::chrono::seconds kTrendingTimeout{30};

    // The trending limit is the program's own unless a test, which cannot wait it out, sets a shorter one.
    YouTubeSearchRepository(QString ytdlpPath, std::optional<QString> denoPath, std::shared_ptr<Clock> clock = systemClock(),
                            NativeSearch search = {}, NativePage page = {},
                            std::chrono::milliseconds trendingTimeout = kTrendingTimeout);

    QCoro::Task<Result<QList<YouTubeSearchResult>>> search(QString query, int maxResults = 20,
                                                           std::optional<QString> proxyUrl = std::nullopt) const;
    // 1-based, inclusive; at most 51 entries.
    QCoro::Task<Result<QList<YouTubeSearchResult>>> searchPage(QString sourceUrl, int startIndex, int endIndex,
                                                               std::optional<QString> proxyUrl = std::nullopt) const;
    QCoro::Task<Result<QList<YouTubeSearchResult>>> searchChannels(QString query, int maxResults,
                                                                   std::optional<QString> proxyUrl = std::nullopt) const;
    // The videos of the trending hashtag page; the yt-dlp run is ended when it takes too long.
    QCoro::Task<Result<QList<YouTubeSearchResult>>> trending(std::optional<QString> proxyUrl = std::nullopt) const;

    static QList<YouTubeSearchResult> parseSearchOutput(const QString& text);
    // Throws RangeError when a count or the release time cannot be represented.
    static YouTubeSearchResult mapNativeSearchDto(const YouTubeSearchResultDto& dto);
    static QString channelResultsUrl(const QString& query);
    static QStringList trendingArguments(const std::optional<QString>& denoPath, const std::optional<QString>& proxyUrl);

    const QString& ytdlpPath() const { return m_ytdlpPath; }

private:
    QString m_ytdlpPath;
    std::optional<QString> m_denoPath;
    std::shared_ptr<Clock> m_clock;
    NativeSearch m_search;
    NativePage m_page;
    std::chrono::milliseconds m_trendingTimeout;
};

} // namespace tarvo
