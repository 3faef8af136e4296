#pragma once

#include "core/utils/video_platform.h"
#include "features/downloads/domain/entities/url_type.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

namespace tarvo {

// A light preview of a copied or pasted link, made before any analysis: what the link's shape
// tells, plus what a quick page lookup found.
struct VideoPreview {
    QString rawUrl;
    VideoPlatform platform = VideoPlatform::unknown;
    UrlType urlType = UrlType::unknown;
    std::optional<QString> itemId;
    std::optional<QString> title;
    std::optional<QString> uploader;
    std::optional<QString> thumbnailUrl;
    std::optional<std::chrono::microseconds> startTimestamp;
    std::optional<QString> playlistId;
    // A page lookup filled the title or the thumbnail.
    bool hasFetchedMetadata = false;

    bool operator==(const VideoPreview&) const = default;

    QJsonObject toJson() const;
    QString toString() const;
};

} // namespace tarvo
