#pragma once

#include "core/services/browser_preferences.h"
#include "features/browser/domain/browser_bookmark_service.h"
#include "features/browser/domain/browser_history_service.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tarvo {

struct AutocompleteSuggestion {
    QString url;
    QString title;
    bool isBookmark = false;

    bool operator==(const AutocompleteSuggestion& other) const { return url == other.url && isBookmark == other.isBookmark; }
};

// Ranks the bookmarks and visited pages that hold the typed text: bookmarks first, each group by
// how early the text appears (address start, address, title start, title); at most 8.
class AddressBarAutocompleteService {
public:
    static constexpr int kMaxSuggestions = 8;
    QList<AutocompleteSuggestion> suggest(const QString& query, const QList<BrowserHistoryEntry>& history,
                                          const QList<BrowserBookmark>& bookmarks) const;
};

// The engine's result page for the query, the query percent-encoded as a URI component.
QString searchUrlFor(SearchEngine engine, const QString& query);
// What a submitted address field loads: an http(s) address as typed (the scheme in any case), a
// text with a space or without a dot as a search, else the text over https. Empty: nothing.
QString addressBarTarget(const QString& text, SearchEngine engine);
// The platform word of an address's host ("youtube", "x", ...), empty when none.
QString addressPlatformWord(const QString& url);
// An http or https address with a host (the scheme in any case).
bool isHttpWebAddress(const QString& url);
// The page as the desktop's own browser may open it: an http or https address with a host.
std::optional<QUrl> externalBrowserPageUri(const QString& url);
// Hands the page to the launcher when it is one the desktop's browser may open; false when it is
// not, when the launcher declines, or when the launcher throws.
bool tryLaunchExternalBrowserPage(const QString& url, const std::function<bool(const QUrl&)>& launcher);
// The address without a leading http(s):// and then a leading www.
QString displayAddress(const QString& url);

} // namespace tarvo
