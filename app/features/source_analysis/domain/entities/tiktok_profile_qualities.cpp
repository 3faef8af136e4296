/*
 * Turns the profile's switches into format selectors and filters the post's formats by them in a
 * single pass, which is what keeps the post's own order. The fixed outputs match by whole
 * selector, photos by prefix.
 */
#include "features/source_analysis/domain/entities/tiktok_profile_qualities.h"

#include <QSet>

namespace tarvo {

QList<Quality> selectTikTokProfileQualities(const VideoInfo& info, const TikTokDownloadOptions& options)
{
    QSet<QString> wanted;
    if (options.hdVideo)
        wanted << QStringLiteral("gallerydl:tiktok:video:hd");
    if (options.sdVideo)
        wanted << QStringLiteral("gallerydl:tiktok:video:sd");
    if (options.watermarkedVideo)
        wanted << QStringLiteral("gallerydl:tiktok:video:watermark");
    if (options.mp3Audio)
        wanted << QStringLiteral("gallerydl:tiktok:audio");
    static const QLatin1String photoPrefix("gallerydl:tiktok:photo:");
    QList<Quality> selected;
    QSet<QString> taken;
    for (const Quality& quality : info.availableQualities) {
        const QString& id = quality.encryptedUrl;
        const bool asked = wanted.contains(id) || (options.photos && id.startsWith(photoPrefix));
        // With a repeated selector the first format wins; later ones are dropped even if their
        // other fields differ.
        if (!asked || taken.contains(id))
            continue;
        taken.insert(id);
        selected.append(quality);
    }
    return selected;
}

} // namespace tarvo
