#pragma once

#include "core/utils/enum_names.h"
#include "features/downloads/domain/entities/youtube_attempt.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace tarvo {

enum class YouTubePolicySource { builtIn, remoteFresh, remoteStale };

inline constexpr std::array<EnumName<YouTubePolicySource>, 3> kYouTubePolicySourceNames{{
    {YouTubePolicySource::builtIn, "built_in"},
    {YouTubePolicySource::remoteFresh, "remote_fresh"},
    {YouTubePolicySource::remoteStale, "remote_stale"},
}};

inline QString storedValue(YouTubePolicySource source) { return enumName(kYouTubePolicySourceNames, source); }

// Which YouTube attempt produced an analysis, so that a later download can tell whether the
// analysis still stands for its own first attempt.
struct YouTubeExtractionReceipt {
    YouTubeAuthMode authMode = YouTubeAuthMode::anonymous;
    QString executionKey;
    int policyRevision = 1;
    YouTubePolicySource policySource = YouTubePolicySource::builtIn;

    bool operator==(const YouTubeExtractionReceipt&) const = default;

    QJsonObject toJson() const;
    // A receipt only for an object of exactly the right member types and values; never throws.
    static std::optional<YouTubeExtractionReceipt> tryFromJson(const QJsonValue& value);
};

} // namespace tarvo
