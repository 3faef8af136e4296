/*
 * Sorts gallery files into kinds by extension, turns a resolved TikTok post into a gallery result,
 * and picks one video from such items. The extension tests are the base: the fallback title and
 * the video choice both ask the items for their kind. The labels and sizes copied from the
 * receipts are what the choice later scores.
 */
#include "features/downloads/domain/entities/gallery_dl_info.h"

namespace tarvo {

namespace {
bool isOneOf(const QString& extension, std::initializer_list<const char*> names)
{
    // The names are lower case and carry no dot: "MP4" matches "mp4", but ".mp4" matches nothing.
    const QString lower = extension.toLower();
    for (const char* name : names)
        if (lower == QLatin1String(name))
            return true;
    return false;
}
} // namespace

bool isVideoExtension(const QString& extension)
{
    return isOneOf(extension, {"mp4", "webm", "mkv", "mov", "avi"});
}

bool isImageExtension(const QString& extension)
{
    return isOneOf(extension, {"jpg", "jpeg", "png", "webp", "gif", "bmp", "tiff", "avif", "heic"});
}

// Narrower than the image test: bmp, tiff, avif and heic count as images but not as thumbnails.
bool isThumbnailExtension(const QString& extension)
{
    return isOneOf(extension, {"jpg", "jpeg", "png", "webp", "gif"});
}

bool isAudioExtension(const QString& extension)
{
    return isOneOf(extension, {"mp3", "m4a", "aac", "opus", "ogg", "wav", "flac"});
}

bool GalleryDlItem::isVideo() const { return isVideoExtension(extension); }
bool GalleryDlItem::isImage() const { return isImageExtension(extension); }
bool GalleryDlItem::isThumbnailImage() const { return isThumbnailExtension(extension); }

QString GalleryDlInfo::fallbackTitleFor(const QList<GalleryDlItem>& items, const std::optional<QString>& uploader)
{
    bool video = false;
    bool image = false;
    for (const GalleryDlItem& item : items) {
        video = video || item.isVideo();
        image = image || item.isImage();
    }
    const QString name = uploader ? uploader->trimmed() : QString();
    // "Video by" needs videos and no images; a mixed, image-only or empty list gives "Post by".
    if (!name.isEmpty())
        return (video && !image ? QStringLiteral("Video by ") : QStringLiteral("Post by ")) + name;
    if (video && !image)
        return QStringLiteral("Video");
    if (image && !video)
        return QStringLiteral("Image");
    // Left for mixed lists, empty lists and lists of unrecognised extensions.
    return QStringLiteral("Media");
}

GalleryDlInfo toGalleryDlInfo(const TikTokResolvedPost& post)
{
    GalleryDlInfo info;
    info.url = post.catalog.sourceUrl;
    info.title = post.catalog.title;
    info.description = post.catalog.description;
    info.uploader = post.catalog.uploader;
    info.extractor = QStringLiteral("tiktok");
    info.thumbnail = post.catalog.thumbnail;
    info.duration = post.catalog.duration;
    info.uploadDate = post.catalog.uploadDate;
    for (const TikTokVariantReceipt& receipt : post.receipts) {
        GalleryDlItem item;
        // The size is read before the append, so the first item gets 1.
        item.index = static_cast<int>(info.items.size()) + 1;
        item.url = receipt.url;
        item.filename = receipt.filename;
        item.extension = receipt.variant.extension;
        item.filesize = receipt.variant.filesize;
        item.width = receipt.variant.width;
        item.height = receipt.variant.height;
        item.label = receipt.label;
        item.httpHeaders = receipt.httpHeaders;
        item.tiktokVariant = receipt.variant.identity;
        info.items.append(item);
    }
    return info;
}

namespace {
qint64 tiktokVideoScore(const GalleryDlItem& item)
{
    const QString label = item.label.value_or(QString()).toLower();
    // Widened to 64 bits before multiplying; a missing width or height makes the pixel part 0.
    qint64 score = qint64(item.width.value_or(0)) * qint64(item.height.value_or(0));
    // The bonuses dwarf usual pixel counts. A 576x1024 file labelled "no watermark" scores
    // 1,000,589,824, and an "HD" one of 1080x1920 scores 502,073,600, so the first wins.
    if (label.contains(QLatin1String("no watermark")))
        score += 1000000000LL;
    if (label.contains(QLatin1String("hd")))
        score += 500000000LL;
    return score;
}
} // namespace

std::optional<GalleryDlItem> selectPreferredTikTokVideo(const QList<GalleryDlItem>& items)
{
    std::optional<GalleryDlItem> best;
    for (const GalleryDlItem& item : items) {
        if (!item.isVideo())
            continue;
        if (!best) {
            best = item;
            continue;
        }
        const qint64 score = tiktokVideoScore(item);
        const qint64 bestScore = tiktokVideoScore(*best);
        // File size decides only between equal scores, with an unknown size counting as 0; on a
        // full tie the earlier item stays.
        if (score > bestScore || (score == bestScore && item.filesize.value_or(0) > best->filesize.value_or(0)))
            best = item;
    }
    return best;
}

} // namespace tarvo
