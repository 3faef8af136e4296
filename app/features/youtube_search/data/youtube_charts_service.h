#pragma once

#include "features/source_analysis/domain/entities/youtube_search_result.h"
#include "features/youtube_search/domain/entities/youtube_charts_endpoints.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QUrl>

#include <optional>

namespace tarvo {

// YouTube's weekly chart of trending videos for a country, read from the charts site's browse
// endpoint, and the user's country from a CDN trace page. Holds nothing; one is made per use.
class YouTubeChartsService {
public:
    using Endpoints = YouTubeChartsEndpoints;
    static constexpr int kChartTimeoutMs = 12000;
    static constexpr int kTraceTimeoutMs = 6000;
    static constexpr int kMaxResults = 30;

    // With a proxy, both requests go through it.
    explicit YouTubeChartsService(Endpoints endpoints = YouTubeChartsEndpoints(), std::optional<QString> proxyUrl = std::nullopt);

    // Never fails: an empty list instead. A blank country is "US".
    QCoro::Task<QList<YouTubeSearchResult>> trendingVideos(QString countryCode) const;
    // Two capital letters, or none.
    QCoro::Task<std::optional<QString>> detectRegion() const;

    static QJsonObject requestBody(const QString& country);
    // Throws when an entry's key holds a value of another type than expected.
    static QList<YouTubeSearchResult> parseChart(const QJsonObject& document);
    static QJsonArray findTrendingViews(const QJsonValue& node);
    static std::optional<QString> regionFromTrace(const QString& body);

private:
    Endpoints m_endpoints;
    std::optional<QString> m_proxyUrl;
};

} // namespace tarvo
