/*
 * Stateless checks and one shared limit, each answer computed from the arguments alone.
 */
#pragma once

// What the retry of a record and the start-up recovery of records decide alike.

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/gallery_download_plan.h"
#include "features/downloads/domain/recovery/youtube_url.h"

#include <QString>

#include <optional>

namespace tarvo::retry_rules {

inline constexpr int kRetryLimit = 3;

inline bool isYouTubeUrl(const QString& url) { return YouTubeUrl::isYouTube(url); }

inline QString retryBudgetExhaustedMessage(const std::optional<QString>& errorMessage)
{
    // A missing or whitespace-only error falls back to the generic text; any other is returned
    // trimmed.
    const QString trimmed = errorMessage.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Maximum retry attempts reached") : trimmed;
}

inline bool isGalleryReplayable(const DownloadEntity& download)
{
    // Only whether the saved text parses matters here; the parsed plan is dropped.
    return GalleryDownloadPlan::tryFromJsonString(download.executionPlanJson).has_value();
}

} // namespace tarvo::retry_rules
