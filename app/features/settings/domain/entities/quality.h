#pragma once

#include "features/settings/domain/entities/media_type.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvo {

// One downloadable format of an analysed link.
struct Quality {
    QString qualityText;
    QString size;
    // An engine selector ("ytdlp:...", "ytdlp:subtitle:...", "gallerydl:...") or a media URL.
    QString encryptedUrl;
    MediaType mediaType = MediaType::video;
    std::optional<QString> conversionKey;
    std::optional<bool> isYouTube;
    std::optional<QString> vcodec;
    std::optional<QString> acodec;
    std::optional<double> fps;
    bool isVideoOnly = false;
    bool isAudioOnly = false;
    std::optional<double> tbr;
    std::optional<qint64> filesizeBytes;

    bool operator==(const Quality&) const = default;

    QJsonObject toJson() const;
    // None when a member has the wrong JSON type.
    static std::optional<Quality> fromJson(const QJsonObject& object);
    QString toString() const;
};

size_t qHash(const Quality& q, size_t seed = 0);

} // namespace tarvo
