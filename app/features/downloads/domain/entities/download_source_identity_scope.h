#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// The TikTok post that the downloads created inside one start come from; every record created with
// this scope carries its four fields.
struct DownloadSourceIdentityScope {
    QString sourceKind;
    std::optional<QString> sourceId;
    QString sourceSelectionId;
    QString sourceCollectionUrl;

    bool operator==(const DownloadSourceIdentityScope&) const = default;

    // The scope of one start of a TikTok post: a fresh selection id on every call, so that each start
    // groups its downloads apart from earlier ones.
    static DownloadSourceIdentityScope forTikTokPost(const QString& url);
};

inline constexpr auto kTikTokPostSourceKind = "tiktok_post";

// "tiktok_post_" and a random version-4 UUID.
QString newTikTokPostSelectionId();
// The digits after a "/video/" or "/photo/" segment (any case), or nothing.
std::optional<QString> tikTokPostIdFromUrl(const QString& url);
// Whether a selection id names the downloads of one TikTok post start.
bool isTikTokPostSelectionId(const std::optional<QString>& text);

} // namespace tarvo
