#pragma once

#include "core/utils/video_platform.h"
#include "features/browser/domain/entities/intercepted_media.h"
#include "features/browser/domain/rules/page_video_scanner.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tarvo {

// In the order entries are sorted by.
enum class MediaItemType { videoPageLink, directMediaFile, hlsManifest, streamingSignal, undownloadable };

// One entry of what can be downloaded from the page shown.
struct UnifiedMediaItem {
    QString url;
    std::optional<QString> downloadUrl;
    std::optional<QString> pageUrl;
    MediaItemType type = MediaItemType::directMediaFile;
    QString title;
    VideoPlatform platform = VideoPlatform::unknown;
    std::optional<qint64> size;
    std::optional<QString> mimeType;
    QString domain;
    std::optional<bool> supportsRanges;
    std::optional<MediaCategory> category;
    std::optional<QString> thumbnailUrl;
    bool isPrimary = false;
    bool isDecorative = false;
    std::optional<double> duration;

    QString deduplicationKey() const;
    // Every field equal (the list is republished only when it changed).
    bool sameContent(const UnifiedMediaItem& other) const;
    // Entries the panel and the toolbar show: every type but undownloadable.
    bool isShown() const { return type != MediaItemType::undownloadable; }
};

bool sameMediaList(const QList<UnifiedMediaItem>& a, const QList<UnifiedMediaItem>& b);

// The page's own entry (a YouTube media page), its scanned links and its intercepted media merged
// into one list: classified, near-duplicates dropped, titled and sorted.
class UnifiedMediaList {
public:
    static QList<UnifiedMediaItem> mergeAndClassify(const std::optional<QString>& pageUrl,
                                                    const QList<DetectedVideoLink>& links,
                                                    const QList<InterceptedMedia>& intercepted,
                                                    const std::optional<QString>& tabTitle);

    static std::optional<UnifiedMediaItem> classifyInterceptedMedia(const InterceptedMedia& item,
                                                                    const std::optional<QString>& pageUrl,
                                                                    VideoPlatform pagePlatform,
                                                                    const QSet<int>& linkPlatforms);
    static QString hlsGroupKey(const QString& url);
    static bool isFacebookDirectCdnMedia(const InterceptedMedia& item, VideoPlatform platform);
    static bool looksLikeCompleteMediaFile(const InterceptedMedia& item);
    static bool looksLikeStreamSegment(const QString& url);
    static QString smartTitle(const InterceptedMedia& item, const std::optional<QString>& fallbackUrl = std::nullopt);
    static QString titleFromUrl(const QString& url);
    static bool isCdnHash(const QString& text);
    static QString stripPlatformSuffix(const QString& title);
    // "title:" and the lower-cased title, or none for a title too short or equal to the host.
    static std::optional<QString> titleKey(const QString& title, const QString& host);
};

} // namespace tarvo
