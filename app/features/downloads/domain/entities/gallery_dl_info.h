#pragma once

#include "features/downloads/domain/entities/tiktok_variant.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <optional>

namespace tarvo {

// Request headers kept in the order the source gave them.
using HttpHeaderList = QList<std::pair<QString, QString>>;

// One downloadable file of a gallery-like result.
struct GalleryDlItem {
    int index = 0; // 1-based position in the result's items
    QString url;
    std::optional<QString> filename;
    QString extension;
    std::optional<qint64> filesize;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> label;
    HttpHeaderList httpHeaders;
    std::optional<TikTokVariantIdentity> tiktokVariant;

    bool isVideo() const;
    bool isImage() const;
    bool isThumbnailImage() const;
    bool operator==(const GalleryDlItem&) const = default;
};

// What every gallery-like engine found at one address.
struct GalleryDlInfo {
    QString url;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> uploader;
    QString extractor = QStringLiteral("unknown");
    std::optional<QString> thumbnail;
    std::optional<std::chrono::seconds> duration;
    std::optional<QDateTime> uploadDate;
    QList<GalleryDlItem> items;

    // The title of a result whose source gave none.
    static QString fallbackTitleFor(const QList<GalleryDlItem>& items, const std::optional<QString>& uploader);
    bool operator==(const GalleryDlInfo&) const = default;
};

bool isVideoExtension(const QString& extension);
bool isImageExtension(const QString& extension);
bool isThumbnailExtension(const QString& extension);
bool isAudioExtension(const QString& extension);

// A TikTok post as a gallery result, one item per receipt.
GalleryDlInfo toGalleryDlInfo(const TikTokResolvedPost& post);

// The best video among items: watermark-free first, then HD, then pixels, then size.
std::optional<GalleryDlItem> selectPreferredTikTokVideo(const QList<GalleryDlItem>& items);

} // namespace tarvo
