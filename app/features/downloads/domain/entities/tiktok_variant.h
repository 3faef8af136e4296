#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

namespace tarvo {

enum class TikTokMediaSelector { hdVideoNoWatermark, sdVideoNoWatermark, videoWithWatermark, originalAudio, photo };

QString toString(TikTokMediaSelector selector);

// Which variant of a TikTok post an item is, and the answer field it came from.
struct TikTokVariantIdentity {
    TikTokMediaSelector selector = TikTokMediaSelector::sdVideoNoWatermark;
    QString sourceField;
    std::optional<int> photoIndex; // from 1, photos only

    QString displayLabel() const;
    // The stable text a download stores to name this variant ("tiktok:video:hd").
    QString replaySelector() const;
    bool operator==(const TikTokVariantIdentity&) const = default;
};

struct TikTokMediaVariant {
    TikTokVariantIdentity identity;
    QString extension;
    std::optional<qint64> filesize;
    std::optional<int> width;
    std::optional<int> height;
    bool operator==(const TikTokMediaVariant&) const = default;
};

struct TikTokVariantReceipt {
    TikTokMediaVariant variant;
    QString url;
    std::optional<QString> filename;
    QList<std::pair<QString, QString>> httpHeaders;
    QString label;
    bool operator==(const TikTokVariantReceipt&) const = default;
};

struct TikTokPostCatalog {
    QString postId; // 5 to 32 digits
    QString sourceUrl;
    QString title;
    std::optional<QString> description;
    std::optional<QString> uploader;
    std::optional<QString> thumbnail;
    std::optional<std::chrono::seconds> duration;
    std::optional<QDateTime> uploadDate;
    QList<TikTokMediaVariant> variants;
    bool operator==(const TikTokPostCatalog&) const = default;
};

// A resolved post; receipt k and catalog.variants[k] describe the same variant.
struct TikTokResolvedPost {
    TikTokPostCatalog catalog;
    QList<TikTokVariantReceipt> receipts;
    bool operator==(const TikTokResolvedPost&) const = default;
};

} // namespace tarvo
