#pragma once

#include "features/downloads/domain/entities/article_visual_metadata.h"

#include <QCoroTask>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace tarvo {

// Reads at most 1 MiB of a web page within 10 seconds and answers what media it offers; any
// failure (bad address, proxy, status, size, time, encoding) gives the empty result. A supplied
// client stays open; without one the call makes its own, routed through proxyUrl.
QCoro::Task<ArticleVisualMetadata> loadArticleVisualMetadata(QString url, std::optional<QString> proxyUrl = std::nullopt,
                                                             QNetworkAccessManager* client = nullptr);

// The reading of a page's markup; throws only when a reference outside the JSON-LD blocks cannot
// be resolved.
ArticleVisualMetadata parseArticleVisualMetadata(const QString& page, const QUrl& pageUrl);

// An ISO 8601 duration of days, hours, minutes and seconds at millisecond precision; none for zero
// or another form.
std::optional<std::chrono::milliseconds> parseIso8601Duration(const QString& text);

} // namespace tarvo
