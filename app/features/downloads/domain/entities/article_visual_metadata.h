#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace tarvo {

// A VideoObject of a page's structured data.
struct StructuredArticleMediaCandidate {
    QString url; // absolute http(s) with a host
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> thumbnailUrl;
    std::optional<std::chrono::milliseconds> duration;
    bool operator==(const StructuredArticleMediaCandidate&) const = default;
};

// What an article page offers: its videos' thumbnails in page order, its structured videos and its
// title, description and image.
struct ArticleVisualMetadata {
    QList<std::optional<QString>> videoThumbnails;
    QList<StructuredArticleMediaCandidate> structuredMedia; // at most 32
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> imageUrl;
    bool isEmpty() const
    {
        return videoThumbnails.isEmpty() && structuredMedia.isEmpty() && !title && !description && !imageUrl;
    }
    bool operator==(const ArticleVisualMetadata&) const = default;
};

} // namespace tarvo
