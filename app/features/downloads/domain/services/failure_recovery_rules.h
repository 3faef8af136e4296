#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_error_code.h"

#include <QString>

#include <optional>

namespace tarvo {

// Which automatic follow-up a failed download may get: a refreshed direct link, a replay through
// its browser recipe, or a retry on a back-off timer. Pure functions.
namespace failure_recovery {

// "intent_" followed by 24 lower-case hexadecimal digits.
bool isBrowserIntentId(const std::optional<QString>& text);
// A browser-intent download of a YouTube page (its platform name, trimmed, lower case).
bool isYouTubeBrowserIntentDownload(const DownloadEntity& download);
// A native direct download denied access, or a yt-dlp download of a media link that an
// analysis of an unclaimed page resolved, denied or gone: its page may give a fresh link.
bool shouldRefreshDirectCdnAfterFailure(const DownloadEntity& download, DownloadErrorCode code, bool alreadyAttempted);
bool shouldFallbackBrowserRecipeAfterFailure(const std::optional<QString>& browserIntentId, DownloadErrorCode code);
// An https link to one TikTok post (video or photo) on the public web domain or a subdomain.
bool isCanonicalTikTokPostUrl(const QString& url);
// A video or audio extension of a TikTok resolver item (any case); pictures are not media here.
bool isTikTokResolverMediaExtension(const QString& extension);
// Whether a resolver item's label answers the quality label a download was made with: the first
// word group of the wanted label that names a variant decides; a wanted label naming none
// matches nothing.
bool tikTokRefreshLabelMatches(const QString& wantedLabel, const std::optional<QString>& itemLabel);
// The item number of a "gallerydl:<n>" receipt link (1 to 999, no leading zero), else none.
std::optional<int> galleryReceiptItemNumber(const QString& link);

} // namespace failure_recovery

} // namespace tarvo
