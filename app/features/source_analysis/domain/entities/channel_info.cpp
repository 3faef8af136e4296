/*
 * Derives a display handle, a text form and a hash from the channel's fields. The hash is taken
 * from the text form, so a change to toString() also changes the hashes.
 */
#include "features/source_analysis/domain/entities/channel_info.h"

#include "features/source_analysis/domain/entities/followed_source_text.h"

#include <QHash>

namespace tarvo {

std::optional<QString> ChannelInfo::channelHandle() const
{
    const QString marker = QStringLiteral("/@");
    const QStringList pieces = webpageUrl.split(marker);
    // The page URL wins over the uploader id. For a URL ending in "/@name/videos?view=0", the
    // piece after the marker is "name/videos?view=0", and cutting at the slash and then at the
    // question mark leaves "name".
    if (webpageUrl.contains(marker) && pieces.size() >= 2) {
        QString handle = pieces.at(1);
        handle = handle.section(QLatin1Char('/'), 0, 0);
        handle = handle.section(QLatin1Char('?'), 0, 0);
        return QStringLiteral("@") + handle;
    }
    if (!uploaderId || uploaderId->isEmpty())
        return std::nullopt;
    // The sign is added only when absent, so "name" and "@name" both give "@name".
    return uploaderId->startsWith(QLatin1Char('@')) ? *uploaderId : QStringLiteral("@") + *uploaderId;
}

QString ChannelInfo::toString() const
{
    return followedText::record(QStringLiteral("ChannelInfo"),
                                {{QStringLiteral("id"), id},
                                 {QStringLiteral("title"), title},
                                 {QStringLiteral("uploader"), followedText::of(uploader)},
                                 {QStringLiteral("uploaderId"), followedText::of(uploaderId)},
                                 {QStringLiteral("thumbnail"), followedText::of(thumbnail)},
                                 {QStringLiteral("description"), followedText::of(description)},
                                 {QStringLiteral("subscriberCount"), followedText::of(subscriberCount)},
                                 {QStringLiteral("videoCount"), followedText::of(videoCount)},
                                 {QStringLiteral("webpageUrl"), webpageUrl}});
}

size_t qHash(const ChannelInfo& info, size_t seed)
{
    // Equal values produce equal text, which keeps the hash in step with operator==.
    return qHash(info.toString(), seed);
}

} // namespace tarvo
