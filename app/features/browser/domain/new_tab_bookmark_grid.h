#pragma once

#include "features/browser/domain/browser_bookmark_service.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// One tile of the new tab page's grid.
struct BookmarkGridItem {
    BrowserBookmark bookmark;
    bool removable = true;
    // The platform word when the tile fills a built-in shortcut's place.
    std::optional<QString> platformKey;
};

// The four built-in platform shortcuts first (a user's bookmark of that platform's home page takes
// the place of one, the first such bookmark only), then the other bookmarks in list order, later
// bookmarks of an already shown home page left out. shortcutTitle names a platform word.
QList<BookmarkGridItem> composeBookmarkGridItems(const QList<BrowserBookmark>& bookmarks,
                                                 const std::function<QString(const QString&)>& shortcutTitle);
// The lower-cased host without one leading "www." of a site's root address; none for any other.
std::optional<QString> bookmarkHomepageKey(const QString& url);
// What a tile shows: the title unless it is empty, about:blank or an address; then the host.
QString bookmarkTileTitle(const BrowserBookmark& bookmark);
// The platform word of a host, empty for none.
QString newTabPlatformOfHost(const QString& host);

} // namespace tarvo
