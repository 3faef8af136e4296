/*
 * Reads the post id out of a TikTok link and gives each start a random selection id under a fixed
 * prefix, by which the id is recognised later.
 */
#include "features/downloads/domain/entities/download_source_identity_scope.h"

#include <QRegularExpression>
#include <QUuid>

namespace tarvo {

namespace {
const QString kSelectionPrefix = QStringLiteral("tiktok_post_");
}

DownloadSourceIdentityScope DownloadSourceIdentityScope::forTikTokPost(const QString& url)
{
    const QString trimmed = url.trimmed();
    // A link without a post id still gives a scope: sourceId stays empty while the selection id
    // and trimmed link are set.
    return DownloadSourceIdentityScope{QString::fromLatin1(kTikTokPostSourceKind), tikTokPostIdFromUrl(trimmed),
                                       newTikTokPostSelectionId(), trimmed};
}

QString newTikTokPostSelectionId()
{
    return kSelectionPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<QString> tikTokPostIdFromUrl(const QString& url)
{
    // "/VIDEO/7301?lang=en" gives "7301"; a link with neither segment does not match.
    static const QRegularExpression postPath(QStringLiteral("/(?:video|photo)/(\\d+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = postPath.match(url);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

bool isTikTokPostSelectionId(const std::optional<QString>& text)
{
    // Only the prefix is tested, so the part after it need not be a UUID.
    return text && text->trimmed().startsWith(kSelectionPrefix);
}

} // namespace tarvo
