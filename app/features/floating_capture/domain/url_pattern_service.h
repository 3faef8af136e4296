#pragma once

#include "core/utils/video_platform.h"
#include "features/downloads/domain/entities/url_type.h"
#include "features/downloads/domain/entities/video_preview.h"

#include <QString>

#include <chrono>
#include <optional>

namespace tarvo {

// What a copied text is: its platform, the kind of page it names, and the item id, playlist id
// and start offset it carries.
struct UrlClassification {
    // The text after trimming, otherwise unchanged.
    QString rawUrl;
    VideoPlatform platform = VideoPlatform::unknown;
    UrlType urlType = UrlType::unknown;
    std::optional<QString> id;
    std::optional<std::chrono::microseconds> timestamp;
    std::optional<QString> playlistId;

    bool operator==(const UrlClassification&) const = default;

    static UrlClassification notUrl(const QString& text);
    bool isKnownUrlType() const { return isKnownKind(urlType); }
    QString toString() const;
    // The preview a link gets before anything is fetched for it.
    VideoPreview toPreview() const;
};

// Classifies copied text; pure, never fails.
class UrlPatternService {
public:
    static UrlClassification classify(const QString& text);
    // A time text: whole seconds, or hours, minutes and seconds ("1h2m3s"); none when it says nothing.
    static std::optional<std::chrono::microseconds> parseTimeString(const QString& text);
};

} // namespace tarvo
