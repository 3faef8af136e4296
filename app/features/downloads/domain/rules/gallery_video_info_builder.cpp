/*
 * Sorts the items of a gallery result into images, videos and audio by file extension and turns
 * them into the list of downloadable choices. build() emits image choices first, then videos, then
 * audio, and copies the remaining details of the result into the VideoInfo. The id stored in a
 * choice's encryptedUrl ties it to one item or to a whole group, so the id formats written here
 * and the prefix tested by allImagesQuality() have to change together. Apart from constant lookup
 * sets, nothing is kept between calls.
 */
#include "features/downloads/domain/rules/gallery_video_info_builder.h"

#include "core/logging/app_logger.h"
#include "core/utils/file_utils.h"
#include "features/downloads/domain/rules/download_output_metadata_policy.h"

#include <QSet>

namespace tarvo {

namespace {

enum class ItemKind { image, video, audio, other };

// Goes by the extension alone, in lower case, so "JPG" counts as an image. The sets hold names
// without a dot. An unlisted or empty extension becomes other, which build() leaves out without an
// error.
ItemKind kindOf(const GalleryDlItem& item)
{
    static const QSet<QString> images{"jpg", "jpeg", "png", "webp", "gif", "bmp", "tiff", "avif", "heic"};
    static const QSet<QString> videos{"mp4", "webm", "mkv", "mov", "avi"};
    static const QSet<QString> audios{"mp3", "m4a", "aac", "opus", "ogg", "wav", "flac"};
    const QString ext = item.extension.toLower();
    if (images.contains(ext))
        return ItemKind::image;
    if (videos.contains(ext))
        return ItemKind::video;
    if (audios.contains(ext))
        return ItemKind::audio;
    return ItemKind::other;
}

QString itemKey(const GalleryDlInfo& info, const GalleryDlItem& item)
{
    // Variants with the same replay selector get the same id, which addMedia in build() relies on
    // to spot repeats. Items without a variant are named by index, for example "gallerydl:3".
    if (info.extractor == QStringLiteral("tiktok") && item.tiktokVariant)
        return QStringLiteral("gallerydl:") + item.tiktokVariant->replaySelector();
    return QStringLiteral("gallerydl:%1").arg(item.index);
}

QString dimensions(const GalleryDlItem& item)
{
    // Both values must be present, otherwise the label just loses this part: "Image 2 (800x600)
    // .jpg" becomes "Image 2 .jpg".
    if (!item.width || !item.height)
        return {};
    return QStringLiteral(" (%1x%2)").arg(*item.width).arg(*item.height);
}

QString sizeText(const GalleryDlItem& item)
{
    return item.filesize ? FileUtils::formatBytes(*item.filesize, 1) : QString();
}

Quality entry(const QString& label, const QString& size, const QString& id, MediaType type,
              std::optional<qint64> bytes = std::nullopt)
{
    return Quality{.qualityText = label, .size = size, .encryptedUrl = id, .mediaType = type, .filesizeBytes = bytes};
}

} // namespace

Result<VideoInfo> GalleryVideoInfoBuilder::build(const QString& url, const GalleryDlInfo& info)
{
    QList<GalleryDlItem> images, videos, audios;
    for (const GalleryDlItem& item : info.items) {
        switch (kindOf(item)) {
        case ItemKind::image: images << item; break;
        case ItemKind::video: videos << item; break;
        case ItemKind::audio: audios << item; break;
        case ItemKind::other: break;
        }
    }
    const bool tiktok = info.extractor == QStringLiteral("tiktok");
    QList<Quality> qualities;
    if (images.size() == 1) {
        const GalleryDlItem& image = images.first();
        // A lone image of unknown size reads "Original quality"; in a list of several images the
        // size text stays blank instead.
        const QString size = image.filesize ? sizeText(image) : QStringLiteral("Original quality");
        qualities << entry(QStringLiteral("Image%1 .%2").arg(dimensions(image), image.extension), size,
                           itemKey(info, image), MediaType::image, image.filesize);
    } else if (images.size() >= 2) {
        // The group entry precedes the single images and repeats the count in its id: four images
        // give "gallerydl:all:4". It carries no byte size, since no total is computed.
        qualities << entry(QStringLiteral("All %1 images").arg(images.size()), QStringLiteral("Download all as individual files"),
                           QStringLiteral("gallerydl:all:%1").arg(images.size()), MediaType::image);
        for (const GalleryDlItem& image : images) {
            const QString label = tiktok && image.tiktokVariant
                                      ? image.tiktokVariant->displayLabel()
                                      : QStringLiteral("Image %1%2 .%3").arg(image.index).arg(dimensions(image), image.extension);
            qualities << entry(label, sizeText(image), itemKey(info, image), MediaType::image, image.filesize);
        }
    }
    // The count is taken before repeated TikTok variants are dropped, so for TikTok it could
    // exceed the number of videos listed.
    if (videos.size() >= 2 && !tiktok)
        qualities << entry(QStringLiteral("All %1 videos").arg(videos.size()), QStringLiteral("Download all as individual files"),
                           QStringLiteral("gallerydl:all_videos:%1").arg(videos.size()), MediaType::video);
    // TikTok variants can repeat one receipt; its video and audio entries appear once.
    QSet<QString> mediaIds;
    // Videos and audio share mediaIds, so a TikTok audio item with the id of an earlier video is
    // skipped too, and the first occurrence wins. Other extractors are not filtered.
    const auto addMedia = [&](const GalleryDlItem& item, const QString& label, MediaType type) {
        const QString id = itemKey(info, item);
        if (tiktok && mediaIds.contains(id))
            return;
        mediaIds.insert(id);
        qualities << entry(label, sizeText(item), id, type, item.filesize);
    };
    for (const GalleryDlItem& v : videos) {
        // A label made only of spaces counts as missing.
        const QString label = v.label.value_or(QString()).trimmed();
        addMedia(v, !label.isEmpty() ? label : QStringLiteral("Video %1%2 .%3").arg(v.index).arg(dimensions(v), v.extension),
                 MediaType::video);
    }
    for (const GalleryDlItem& a : audios) {
        const QString label = a.label.value_or(QString()).trimmed();
        addMedia(a, !label.isEmpty() ? label : QStringLiteral("Audio .%1").arg(a.extension), MediaType::audio);
    }
    // An image, video or audio item either adds an entry or shares that of its repeat, so this is
    // empty only when all three lists are.
    if (qualities.isEmpty())
        return Result<VideoInfo>::failure(AppException::download(QStringLiteral("No downloadable content found")));

    // In a mixed result video decides the title, then image. Audio is left only when it is the
    // sole kind present.
    const MediaType titleKind = !videos.isEmpty() ? MediaType::video : !images.isEmpty() ? MediaType::image : MediaType::audio;
    VideoInfo result;
    result.url = url;
    result.title = DownloadOutputMetadataPolicy::resolveTitle(titleKind, info.extractor, info.title, info.description,
                                                             info.uploadDate, info.uploader);
    result.thumbnail = info.thumbnail;
    result.extractor = info.extractor;
    result.platform = info.extractor;
    result.description = info.description;
    if (info.duration)
        result.duration = std::chrono::duration_cast<std::chrono::microseconds>(*info.duration);
    result.uploader = info.uploader;
    result.uploadDate = info.uploadDate;
    result.downloadMethod = QStringLiteral("gallerydl");
    result.availableQualities = qualities;
    appLogger().info(QStringLiteral("✅ [gallery-dl] Built VideoInfo: %1 (%2 qualities: %3 images, %4 videos)")
                         .arg(result.title)
                         .arg(qualities.size())
                         .arg(images.size())
                         .arg(videos.size()));
    return Result<VideoInfo>::success(result);
}

// The first pass gives up at any entry that is not an image, so a picture set with a soundtrack
// gets no preselection. The second looks for the group entry, which build() adds from two images
// on, so a lone image also returns none.
std::optional<Quality> GalleryDefaultQualitySelector::allImagesQuality(const VideoInfo& info)
{
    if (info.downloadMethod != QStringLiteral("gallerydl") || info.availableQualities.isEmpty())
        return std::nullopt;
    for (const Quality& q : info.availableQualities)
        if (q.mediaType != MediaType::image)
            return std::nullopt;
    for (const Quality& q : info.availableQualities)
        if (q.encryptedUrl.startsWith(QStringLiteral("gallerydl:all:")))
            return q;
    return std::nullopt;
}

} // namespace tarvo
