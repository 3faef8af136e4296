#include "features/downloads/domain/entities/video_preview.h"

#include <QJsonValue>

namespace tarvo {

namespace {

QJsonValue orNull(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(); }

} // namespace

QJsonObject VideoPreview::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("rawUrl"), rawUrl);
    json.insert(QStringLiteral("platform"), videoPlatformName(platform));
    json.insert(QStringLiteral("urlType"), toDbString(urlType));
    json.insert(QStringLiteral("itemId"), orNull(itemId));
    json.insert(QStringLiteral("title"), orNull(title));
    json.insert(QStringLiteral("uploader"), orNull(uploader));
    json.insert(QStringLiteral("thumbnailUrl"), orNull(thumbnailUrl));
    json.insert(QStringLiteral("startTimestampMicros"),
                startTimestamp ? QJsonValue(qint64(startTimestamp->count())) : QJsonValue());
    json.insert(QStringLiteral("playlistId"), orNull(playlistId));
    json.insert(QStringLiteral("hasFetchedMetadata"), hasFetchedMetadata);
    return json;
}

QString VideoPreview::toString() const
{
    return QStringLiteral("VideoPreview(%1/%2, id=%3, title=%4, thumb=%5, fetched=%6)")
        .arg(videoPlatformName(platform), tarvo::toString(urlType), itemId.value_or(QStringLiteral("null")),
             title.value_or(QStringLiteral("null")), thumbnailUrl ? QStringLiteral("true") : QStringLiteral("false"),
             hasFetchedMetadata ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace tarvo
