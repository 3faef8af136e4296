#pragma once

#include "features/downloads/domain/entities/tiktok_variant.h"

#include <QList>

#include <optional>

namespace tarvo {

struct DownloadEntity;

// The variant of its post that one stored download fetches.
struct TikTokPostOutput {
    TikTokMediaSelector selector = TikTokMediaSelector::hdVideoNoWatermark;
    std::optional<qint64> photoIndex; // photos only

    QString stableLabel() const;
    bool isVideo() const;
    int orderKey() const;

    // "tiktok:video:hd", "tiktok:photo:3" ...; none for anything else (also "tiktok:video").
    static std::optional<TikTokPostOutput> fromReplaySelector(const std::optional<QString>& text);
    // The output named by the range of the download's gallery plan.
    static std::optional<TikTokPostOutput> fromDownload(const DownloadEntity& download);
    bool operator==(const TikTokPostOutput&) const = default;
};

// The downloads in post order: HD, SD, watermarked video, photos by number, audio, the rest; by id
// within each.
QList<DownloadEntity> orderTikTokPostDownloads(const QList<DownloadEntity>& downloads);
// The downloads of the list in the same media family (photos, videos, audio) as download, in post
// order; only download itself when it is no post output.
QList<DownloadEntity> tikTokPostMediaSiblings(const QList<DownloadEntity>& downloads, const DownloadEntity& download);

} // namespace tarvo
