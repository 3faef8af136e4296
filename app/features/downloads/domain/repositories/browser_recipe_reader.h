#pragma once

// What a retry needs of the recipe a browser hand-off saved in its intent journal. The browser
// owns the recipe's form; the repository reads it through this face when it runs a browser
// download again, so a retry carries the same URL, headers and formats as the first start.

#include "features/downloads/domain/repositories/browser_session_cookie_vault.h"

#include <QString>

#include <optional>

namespace tarvo {

struct BrowserRecipeFacts {
    // The media URL the recipe names, and the page it was found on.
    QString url;
    std::optional<QString> pageUrl;
    std::optional<QString> title;
    QString intentId;
    // A recipe that yt-dlp resolves from a page by itself (no sniffed media URL).
    bool ytdlpKind = false;
    BrowserHeaderEntries headers;
    bool audioSelection = false;
    bool exactTrim = false;
    QString formatSelector;
    QString retryFormatSelector;
    // The page a retry should download from instead of the recipe URL, when the recipe knows one.
    std::optional<QString> retrySourceUrl;
    // The yt-dlp information a resolved recipe stands for.
    std::optional<QString> resolvedInfoJson;
};

class BrowserRecipeReader {
public:
    virtual ~BrowserRecipeReader() = default;
    // Throws when the envelope is no recipe of that hand-off version.
    virtual BrowserRecipeFacts read(const QString& envelopeJson, int handoffVersion) const = 0;
};

} // namespace tarvo
