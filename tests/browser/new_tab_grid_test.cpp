// The new tab page's grid: the platform shortcuts and the bookmarks that take their place, home
// pages once, tile titles and the platform of a host.
#include "features/browser/domain/new_tab_bookmark_grid.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Stamps each bookmark with the current time, so the zero creation time expected of a shortcut
// below cannot come from a bookmark built here.
BrowserBookmark gridBookmark(const QString& id, const QString& url, const QString& title = {})
{
    return {id, url, title, QDateTime::currentDateTime()};
}

// Flattens the tiles to their ids in order, with a plus after a removable one, so a single list
// comparison covers order, count and removability.
QStringList gridIds(const QList<BookmarkGridItem>& items)
{
    QStringList ids;
    for (const BookmarkGridItem& item : items)
        ids << item.bookmark.id + (item.removable ? QStringLiteral("+") : QString());
    return ids;
}

} // namespace

TEST(NewTabGrid, ShortcutsTakeTheUsersHomePageBookmarksOnce)
{
    // The prefix marks titles that went through the callback: "T:tiktok" below shows that it is
    // handed the platform word.
    const auto title = [](const QString& word) { return QStringLiteral("T:") + word; };
    EXPECT_EQ(gridIds(composeBookmarkGridItems({}, title)),
              (QStringList{QStringLiteral("platform-shortcut-youtube"), QStringLiteral("platform-shortcut-tiktok"),
                           QStringLiteral("platform-shortcut-instagram"), QStringLiteral("platform-shortcut-facebook")}));
    // "yt" is YouTube's home page despite its letter case and missing www, and "yt2" repeats it
    // with a query. "ex1" and "ex2" also count as one home page, since the port and the missing
    // scheme make no difference. "a" and "watch" have paths, so they are ordinary bookmarks.
    const QList<BrowserBookmark> bookmarks{
        gridBookmark(QStringLiteral("a"), QStringLiteral("https://example.org/page")),
        gridBookmark(QStringLiteral("yt"), QStringLiteral("HTTPS://YouTube.com"), QStringLiteral("My YouTube")),
        gridBookmark(QStringLiteral("yt2"), QStringLiteral("https://www.youtube.com/?feature=x")),
        gridBookmark(QStringLiteral("ex1"), QStringLiteral("https://example.org:8080/")),
        gridBookmark(QStringLiteral("ex2"), QStringLiteral("example.org")),
        gridBookmark(QStringLiteral("watch"), QStringLiteral("https://www.youtube.com/watch?v=1")),
    };
    const QList<BookmarkGridItem> items = composeBookmarkGridItems(bookmarks, title);
    // "yt" takes the YouTube shortcut's slot and stays removable. The bookmarks left over follow
    // the shortcuts in their own order, with the later duplicates "yt2" and "ex2" dropped.
    EXPECT_EQ(gridIds(items), (QStringList{QStringLiteral("yt+"), QStringLiteral("platform-shortcut-tiktok"),
                                           QStringLiteral("platform-shortcut-instagram"), QStringLiteral("platform-shortcut-facebook"),
                                           QStringLiteral("a+"), QStringLiteral("ex1+"), QStringLiteral("watch+")}));
    EXPECT_EQ(items[0].platformKey, QStringLiteral("youtube"));
    EXPECT_EQ(items[1].bookmark.title, QStringLiteral("T:tiktok"));
    EXPECT_EQ(items[1].bookmark.createdAt.toMSecsSinceEpoch(), 0);
    EXPECT_FALSE(items[4].platformKey.has_value());
}

TEST(NewTabGrid, TileTitlesKeysAndPlatforms)
{
    EXPECT_EQ(bookmarkTileTitle(gridBookmark({}, QStringLiteral("https://www.a.test/x"), QStringLiteral(" Name "))), QStringLiteral("Name"));
    for (const char* title : {"", "about:blank", "https://a.test/", "http://a.test/"})
        EXPECT_EQ(bookmarkTileTitle(gridBookmark({}, QStringLiteral("https://www.a.test/x"), QLatin1String(title))), QStringLiteral("a.test"));
    // With neither a title nor a host to show, the address text itself is used.
    EXPECT_EQ(bookmarkTileTitle(gridBookmark({}, QStringLiteral("nohost"))), QStringLiteral("nohost"));
    EXPECT_EQ(bookmarkHomepageKey(QStringLiteral("  WWW.Site.test/ ")), QStringLiteral("site.test"));
    EXPECT_FALSE(bookmarkHomepageKey(QStringLiteral("https://site.test/deeper")).has_value());
    EXPECT_FALSE(bookmarkHomepageKey(QStringLiteral("")).has_value());
    // "box.com" ends in the letters "x.com" but is another host, so matching has to respect the
    // dots. An empty word means no platform.
    const std::pair<const char*, const char*> hosts[] = {
        {"m.youtube.com", "youtube"}, {"youtu.be", "youtube"}, {"www.x.com", "x"}, {"x.com", "x"}, {"box.com", ""},
        {"mobile.twitter.com", "x"}, {"www.twitch.tv", "twitch"}, {"example.org", ""}};
    for (const auto& [host, word] : hosts)
        EXPECT_EQ(newTabPlatformOfHost(QLatin1String(host)), QLatin1String(word)) << host;
}
