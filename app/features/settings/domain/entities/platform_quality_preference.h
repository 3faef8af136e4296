#pragma once

#include "core/utils/json_fields.h"
#include "core/utils/video_platform.h"
#include "features/settings/domain/entities/download_selection.h"
#include "features/settings/domain/entities/media_type.h"
#include "features/settings/domain/entities/portable_quality_target.h"
#include "features/settings/domain/entities/post_download_action.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace tarvo {

// The quality and format choice remembered for one platform; an unset override means that the
// setting of the same name applies.
struct PlatformQualityPreference {
    VideoPlatform platform = VideoPlatform::unknown;
    QString qualityText;
    MediaType mediaType = MediaType::video;
    QDateTime savedAt;
    std::optional<DownloadFileType> fileType;
    std::optional<DownloadQualityIntent> qualityIntent;
    std::optional<PortableQualityTarget> qualityTarget;
    std::optional<QString> videoCodec;
    std::optional<QString> audioCodec;
    std::optional<QString> containerFormat;
    std::optional<QString> fpsPreference;
    std::optional<int> maxResolution;
    std::optional<bool> subtitlesEnabled;
    std::optional<QStringList> subtitlesLanguages;
    std::optional<QString> subtitlesFormat;
    std::optional<bool> embedSubtitles;
    std::optional<bool> includeAutoSubs;
    std::optional<bool> writeThumbnail;
    std::optional<bool> sponsorBlockEnabled;
    std::optional<QString> sponsorBlockAction;
    std::optional<QStringList> sponsorBlockCategories;
    std::optional<bool> forceRemux;
    std::optional<bool> embedThumbnail;
    std::optional<bool> embedMetadata;
    std::optional<bool> embedChapters;

    bool operator==(const PlatformQualityPreference&) const = default;

    // True when any codec, container, frame-rate, resolution, subtitle, embedding, thumbnail,
    // SponsorBlock or remux field is set.
    bool hasFormatOverrides() const;
    QJsonObject toJson() const;
    // The compact JSON text, its members in declaration order.
    QString toJsonText() const;
    // Throws std::invalid_argument when a key has a value of the wrong kind.
    static PlatformQualityPreference fromJson(const QJsonObject& json);
    QString toString() const;

private:
    OrderedJsonObject orderedJson() const;
};

using PlatformPreferenceMap = std::map<VideoPlatform, PlatformQualityPreference>;

// The platform's name in the current language.
QString platformDisplayName(VideoPlatform platform);

} // namespace tarvo
