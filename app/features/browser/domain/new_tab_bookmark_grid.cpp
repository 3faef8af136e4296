#include "features/browser/domain/new_tab_bookmark_grid.h"

#include <QHash>
#include <QSet>
#include <QUrl>

namespace tarvo {

namespace {

struct PlatformShortcut {
    const char* platform;
    const char* url;
};

constexpr PlatformShortcut kPlatformShortcuts[] = {
    {"youtube", "https://www.youtube.com/"},
    {"tiktok", "https://www.tiktok.com/"},
    {"instagram", "https://www.instagram.com/"},
    {"facebook", "https://www.facebook.com/"},
};

QString tileHost(const QString& url)
{
    QString host = QUrl(url).host();
    if (host.startsWith(QStringLiteral("www.")))
        host.remove(0, 4);
    return host;
}

} // namespace

std::optional<QString> bookmarkHomepageKey(const QString& raw)
{
    QString url = raw.trimmed();
    if (url.isEmpty())
        return std::nullopt;
    if (!url.contains(QStringLiteral("://")))
        url.prepend(QStringLiteral("https://"));
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    if (!parsed.path().isEmpty() && parsed.path() != u"/")
        return std::nullopt;
    QString key = parsed.host().toLower();
    if (key.startsWith(QStringLiteral("www.")))
        key.remove(0, 4);
    return key;
}

QList<BookmarkGridItem> composeBookmarkGridItems(const QList<BrowserBookmark>& bookmarks,
                                                 const std::function<QString(const QString&)>& shortcutTitle)
{
    QHash<QString, QString> firstOfHome; // home-page key -> bookmark id
    QHash<QString, BrowserBookmark> byKey;
    for (const BrowserBookmark& bookmark : bookmarks)
        if (const std::optional<QString> key = bookmarkHomepageKey(bookmark.url); key && !firstOfHome.contains(*key)) {
            firstOfHome.insert(*key, bookmark.id);
            byKey.insert(*key, bookmark);
        }
    QList<BookmarkGridItem> items;
    QSet<QString> used;
    for (const PlatformShortcut& shortcut : kPlatformShortcuts) {
        const QString word = QLatin1String(shortcut.platform);
        const QString key = *bookmarkHomepageKey(QLatin1String(shortcut.url));
        if (byKey.contains(key)) {
            items.append({byKey.value(key), true, word});
            used.insert(byKey.value(key).id);
            continue;
        }
        BrowserBookmark placeholder;
        placeholder.id = QStringLiteral("platform-shortcut-") + word;
        placeholder.url = QLatin1String(shortcut.url);
        placeholder.title = shortcutTitle ? shortcutTitle(word) : word;
        placeholder.createdAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        items.append({placeholder, false, word});
    }
    for (const BrowserBookmark& bookmark : bookmarks) {
        if (used.contains(bookmark.id))
            continue;
        const std::optional<QString> key = bookmarkHomepageKey(bookmark.url);
        if (key && firstOfHome.value(*key) != bookmark.id)
            continue;
        items.append({bookmark, true, std::nullopt});
    }
    return items;
}

QString bookmarkTileTitle(const BrowserBookmark& bookmark)
{
    const QString title = bookmark.title.trimmed();
    if (!title.isEmpty() && title != u"about:blank" && !title.startsWith(QStringLiteral("http://")) &&
        !title.startsWith(QStringLiteral("https://")))
        return title;
    const QString host = tileHost(bookmark.url);
    return host.isEmpty() ? bookmark.url : host;
}

QString newTabPlatformOfHost(const QString& rawHost)
{
    const QString host = rawHost.toLower();
    const auto has = [&host](const char* part) { return host.contains(QLatin1String(part)); };
    if (has("youtube") || has("youtu.be"))
        return QStringLiteral("youtube");
    if (has("facebook") || has("fb.com"))
        return QStringLiteral("facebook");
    if (has("instagram"))
        return QStringLiteral("instagram");
    if (has("tiktok"))
        return QStringLiteral("tiktok");
    if (has("twitter") || host == u"x.com" || host == u"www.x.com")
        return QStringLiteral("x");
    for (const char* word : {"reddit", "pinterest", "vimeo", "soundcloud", "twitch", "dailymotion", "bilibili"})
        if (has(word))
            return QLatin1String(word);
    return {};
}

} // namespace tarvo
