#pragma once

// Turns a parsed envelope into what the yt-dlp engine runs: a quality key naming the formats,
// its selector, a retry selector and page for YouTube, and for already resolved streams a small
// information document that lets yt-dlp fetch them without reading the page again. Pure.

#include "features/browser/domain/entities/browser_download_envelope.h"

#include <optional>

namespace tarvo {

class BrowserRecipePlanner {
public:
    static QString qualityKey(const BrowserDownloadEnvelope& envelope);
    // Throws FormatException "browser_recipe_not_adaptive" for a key not of the yt-dlp form.
    static QString formatSelector(const BrowserDownloadEnvelope& envelope);
    static QString formatSelectorOfKey(const QString& qualityKey);
    static QString retryFormatSelector(const BrowserDownloadEnvelope& envelope);
    static std::optional<QString> retrySourceUrl(const BrowserDownloadEnvelope& envelope);
    static std::optional<QString> resolvedInfoJson(const BrowserDownloadEnvelope& envelope);
    static std::optional<int> youtubeHeightForItag(const std::optional<QString>& formatId);
};

} // namespace tarvo
