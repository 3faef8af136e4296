#include "features/downloads/domain/recovery/youtube_url.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace tarvo {

namespace {

bool isVideoId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{6,64}$"));
    return pattern.match(id).hasMatch();
}

} // namespace

bool YouTubeUrl::isYouTube(const QString& url)
{
    const QString lower = url.toLower();
    return lower.contains(QLatin1String("youtube.com")) || lower.contains(QLatin1String("youtu.be"));
}

std::optional<QString> YouTubeUrl::videoId(const QString& url)
{
    const QUrl parsed(url);
    if (!parsed.isValid())
        return std::nullopt;
    const QString host = parsed.host().toLower();
    const QStringList segments = parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString id;
    if (host == QLatin1String("youtu.be") || host == QLatin1String("www.youtu.be")) {
        id = segments.value(0);
    } else if (host == QLatin1String("youtube.com") || host.endsWith(QLatin1String(".youtube.com")) ||
               host == QLatin1String("youtube-nocookie.com") || host.endsWith(QLatin1String(".youtube-nocookie.com"))) {
        const QString first = segments.value(0);
        if (first == QLatin1String("watch"))
            id = QUrlQuery(parsed).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
        else if (first == QLatin1String("shorts") || first == QLatin1String("live") || first == QLatin1String("embed") ||
                 first == QLatin1String("v"))
            id = segments.value(1);
    }
    if (!isVideoId(id))
        return std::nullopt;
    return id;
}

} // namespace tarvo
