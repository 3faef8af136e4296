#include "features/browser/domain/browser_bookmark_service.h"

#include "core/storage/preferences_store.h"
#include "features/browser/domain/browser_stored_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace tarvo {

namespace {

// Imports take web pages only: a file may carry javascript: or file: links that must never be
// opened from a bookmark.
bool isWebLink(const QString& url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

QString escapeBookmarkText(QString text)
{
    return text.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
}

// The address sits inside a double-quoted attribute: a quote in it would end the attribute early.
QString escapeBookmarkHref(const QString& url) { return escapeBookmarkText(url).replace(u'"', QStringLiteral("&quot;")); }

QString decodeBookmarkHref(QString href)
{
    return href.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

} // namespace

QJsonObject BrowserBookmark::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("url"), url},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("createdAt"), localIsoText(createdAt)}};
}

std::optional<BrowserBookmark> BrowserBookmark::fromJson(const QJsonObject& json)
{
    const QJsonValue id = json.value(u"id");
    const QJsonValue url = json.value(u"url");
    const QJsonValue title = json.value(u"title");
    const QJsonValue created = json.value(u"createdAt");
    if (!id.isString() || !url.isString() || !created.isString())
        return std::nullopt;
    if (!title.isUndefined() && !title.isNull() && !title.isString())
        return std::nullopt;
    const std::optional<QDateTime> createdAt = parseLocalIso(created.toString());
    if (!createdAt)
        return std::nullopt;
    return BrowserBookmark{id.toString(), url.toString(), title.toString(), *createdAt};
}

QList<QPair<QString, QString>> parseNetscapeHtml(const QString& text)
{
    static const QRegularExpression anchor(QStringLiteral(R"re(<A\s+[^>]*HREF="([^"]+)"[^>]*>([^<]*)</A>)re"),
                                           QRegularExpression::CaseInsensitiveOption);
    QList<QPair<QString, QString>> pairs;
    auto it = anchor.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString url = decodeBookmarkHref(match.captured(1).trimmed());
        if (url.isEmpty())
            continue;
        QString title = match.captured(2).trimmed();
        title.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        pairs.append({title, url});
    }
    return pairs;
}

QString buildNetscapeHtml(const QList<BrowserBookmark>& bookmarks)
{
    QString out = QStringLiteral("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                                 "<!-- This is an automatically generated file. Do not edit! -->\n"
                                 "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                                 "<TITLE>Bookmarks</TITLE>\n"
                                 "<H1>Bookmarks</H1>\n"
                                 "<DL><p>\n");
    for (const BrowserBookmark& bookmark : bookmarks)
        out += QStringLiteral("    <DT><A HREF=\"%1\" ADD_DATE=\"%2\">%3</A>\n")
                   .arg(escapeBookmarkHref(bookmark.url))
                   .arg(bookmark.createdAt.toMSecsSinceEpoch() / 1000)
                   .arg(escapeBookmarkText(bookmark.title));
    out += QStringLiteral("</DL><p>\n");
    return out;
}

BrowserBookmarkService::BrowserBookmarkService(std::shared_ptr<PreferencesStore> preferences, QObject* parent)
    : QObject(parent), m_preferences(std::move(preferences))
{
    load();
    if (m_preferences->getBool(QStringLiteral("browser_bookmarks_seeded_v1")) != true) {
        m_preferences->setBool(QStringLiteral("browser_bookmarks_seeded_v1"), true);
        m_preferences->setString(QLatin1String(kDataKey), exportToJson());
    }
    for (const char* flag : {"browser_bookmarks_yt_deseed_v1", "browser_bookmarks_copyright_deseed_v1",
                             "browser_bookmarks_bilibili_deseed_v1"})
        if (m_preferences->getBool(QLatin1String(flag)) != true)
            m_preferences->setBool(QLatin1String(flag), true);
}

void BrowserBookmarkService::load()
{
    readStoredJsonList(*m_preferences, QLatin1String(kDataKey), [this](const QJsonObject& element) {
        const std::optional<BrowserBookmark> bookmark = BrowserBookmark::fromJson(element);
        if (bookmark)
            m_bookmarks.append(*bookmark);
        return bookmark.has_value();
    });
}

bool BrowserBookmarkService::isBookmarked(const QString& url) const
{
    return std::any_of(m_bookmarks.begin(), m_bookmarks.end(), [&url](const BrowserBookmark& b) { return b.url == url; });
}

void BrowserBookmarkService::add(const QString& url, const QString& title)
{
    if (isBookmarked(url))
        return;
    m_bookmarks.prepend(BrowserBookmark{newBrowserId(), url, title, QDateTime::currentDateTime()});
    saveAndPublish();
}

bool BrowserBookmarkService::toggle(const QString& url, const QString& title)
{
    const auto found = std::find_if(m_bookmarks.begin(), m_bookmarks.end(), [&url](const BrowserBookmark& b) { return b.url == url; });
    if (found == m_bookmarks.end()) {
        add(url, title);
        return true;
    }
    m_bookmarks.erase(found);
    saveAndPublish();
    return false;
}

void BrowserBookmarkService::remove(const QString& id)
{
    if (m_bookmarks.removeIf([&id](const BrowserBookmark& b) { return b.id == id; }) > 0)
        saveAndPublish();
}

void BrowserBookmarkService::clearAll()
{
    if (m_bookmarks.isEmpty())
        return;
    m_bookmarks.clear();
    saveAndPublish();
}

int BrowserBookmarkService::importFromJson(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return 0;
    QSet<QString> present;
    for (const BrowserBookmark& b : std::as_const(m_bookmarks))
        present.insert(b.url);
    QList<BrowserBookmark> added;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject())
            return 0;
        const std::optional<BrowserBookmark> read = BrowserBookmark::fromJson(element.toObject());
        if (!read)
            return 0;
        if (present.contains(read->url) || !isWebLink(read->url))
            continue;
        present.insert(read->url);
        added.append(BrowserBookmark{newBrowserId(), read->url, read->title, read->createdAt});
    }
    if (added.isEmpty())
        return 0;
    m_bookmarks.append(added);
    saveAndPublish();
    return int(added.size());
}

int BrowserBookmarkService::importFromNetscapeHtml(const QString& text)
{
    QSet<QString> present;
    for (const BrowserBookmark& b : std::as_const(m_bookmarks))
        present.insert(b.url);
    int count = 0;
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& [title, url] : parseNetscapeHtml(text)) {
        if (present.contains(url) || !isWebLink(url))
            continue;
        present.insert(url);
        m_bookmarks.append(BrowserBookmark{newBrowserId(), url, title.isEmpty() ? url : title, now});
        ++count;
    }
    if (count > 0)
        saveAndPublish();
    return count;
}

QString BrowserBookmarkService::exportToJson() const
{
    QJsonArray array;
    for (const BrowserBookmark& bookmark : m_bookmarks)
        array.append(bookmark.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void BrowserBookmarkService::saveAndPublish()
{
    m_preferences->setString(QLatin1String(kDataKey), exportToJson());
    Q_EMIT changed(m_bookmarks);
}

} // namespace tarvo
