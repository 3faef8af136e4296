/*
 * Maps followed sources to one flat id space and back, and tells which platform a link belongs to.
 * The prefix alone carries the platform: the storage id functions put it on, platformOf reads it
 * and sourceIdOf takes it off. Text without a known prefix counts as YouTube, so no id is rejected
 * on reading; only building an id can fail.
 */
#include "features/youtube_channel/domain/entities/followed_source_identity.h"

#include "core/errors/general_errors.h"
#include "core/utils/url_parsing.h"

#include <QUrl>

namespace tarvo {

namespace {

bool hostIsUnder(const QString& url, std::initializer_list<QString> domains)
{
    // No scheme is added here, so "tiktok.com/@x" parses as a path and leaves the host empty.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString host = parsed.host().toLower();
    for (const QString& domain : domains)
        if (url::hostMatchesDomain(host, domain))
            return true;
    return false;
}

QString prefixedStorageId(const QString& id, const QString& prefix, const QString& argument, const QString& message)
{
    // The check and the result use the trimmed id, so " 42 " becomes "tiktok:42", while the error
    // carries the id as it was given. An existing prefix isn't noticed and would be doubled.
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty())
        throw ArgumentError(argument, message, id);
    return prefix + trimmed;
}

} // namespace

QString followedSourcePlatformName(FollowedSourcePlatform platform)
{
    switch (platform) {
    case FollowedSourcePlatform::youtube: return QStringLiteral("youtube");
    case FollowedSourcePlatform::tiktok: return QStringLiteral("tiktok");
    case FollowedSourcePlatform::instagram: return QStringLiteral("instagram");
    }
    // Reached only by a value outside the enum. With no default label, compilers can warn when a
    // new platform lacks its case.
    return QStringLiteral("youtube");
}

FollowedSourcePlatform FollowedSourceIdentity::platformOf(const QString& sourceId)
{
    if (sourceId.startsWith(kInstagramPrefix))
        return FollowedSourcePlatform::instagram;
    if (sourceId.startsWith(kTikTokPrefix))
        return FollowedSourcePlatform::tiktok;
    return FollowedSourcePlatform::youtube;
}

QString FollowedSourceIdentity::sourceIdOf(const QString& sourceId)
{
    // Cuts by the length of the matched prefix, once: "instagram:42" loses 10 characters and gives
    // "42".
    switch (platformOf(sourceId)) {
    case FollowedSourcePlatform::instagram: return sourceId.mid(kInstagramPrefix.size());
    case FollowedSourcePlatform::tiktok: return sourceId.mid(kTikTokPrefix.size());
    case FollowedSourcePlatform::youtube: break;
    }
    return sourceId;
}

QString FollowedSourceIdentity::tiktokStorageId(const QString& canonicalCreatorId)
{
    return prefixedStorageId(canonicalCreatorId, kTikTokPrefix, QStringLiteral("canonicalCreatorId"),
                             QStringLiteral("TikTok creator ID is required"));
}

QString FollowedSourceIdentity::instagramStorageId(const QString& canonicalProfileId)
{
    return prefixedStorageId(canonicalProfileId, kInstagramPrefix, QStringLiteral("canonicalProfileId"),
                             QStringLiteral("Instagram profile ID is required"));
}

bool FollowedSourceIdentity::isTikTokUrl(const QString& url) { return hostIsUnder(url, {kTikTokDomain}); }

bool FollowedSourceIdentity::isInstagramUrl(const QString& url)
{
    return hostIsUnder(url, {kInstagramDomain, kInstagramShortDomain});
}

} // namespace tarvo
