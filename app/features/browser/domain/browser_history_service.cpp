/*
 * Holds the visited pages in memory, newest first, and shapes them for display as day groups and
 * relative times. The constructor fills the list from the preferences without saving or
 * signalling. Every later change edits the list and then goes through saveAndPublish, which
 * rewrites the whole stored text before it emits the new list.
 */
#include "features/browser/domain/browser_history_service.h"

#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "features/browser/domain/browser_stored_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvo {

// Entries keep their incoming order inside a group, and groups without entries are left out. A
// visit 6 calendar days back is still this week, one 7 days back is older.
QList<HistoryDateGroup> groupHistoryByDate(const QList<BrowserHistoryEntry>& entries, const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    // The enum value is the bucket index and also the output order, so a new HistoryGroup needs a
    // larger array and a higher loop bound.
    QList<BrowserHistoryEntry> buckets[4];
    for (const BrowserHistoryEntry& entry : entries) {
        const qint64 daysBack = entry.visitedAt.toLocalTime().date().daysTo(today);
        HistoryGroup group = HistoryGroup::older;
        if (daysBack == 0)
            group = HistoryGroup::today;
        else if (daysBack == 1)
            group = HistoryGroup::yesterday;
        else if (daysBack < 7)
            group = HistoryGroup::thisWeek;
        buckets[int(group)].append(entry);
    }
    QList<HistoryDateGroup> groups;
    for (int i = 0; i < 4; ++i)
        if (!buckets[i].isEmpty())
            groups.append({HistoryGroup(i), buckets[i]});
    return groups;
}

QString formatHistoryRelativeTime(const QDateTime& visitedAt, const QDateTime& now)
{
    // A visit later than now gives a negative count and reads as "now". The divisions below drop
    // the remainder, so 7199 seconds show as 1 hour.
    const qint64 seconds = visitedAt.secsTo(now);
    if (seconds < 60)
        return l10n(QStringLiteral("browser.historyNow"));
    const auto ago = [](const char* key, qint64 count) {
        return l10n(QString::fromLatin1(key), {{QStringLiteral("count"), QString::number(count)}});
    };
    if (seconds < 3600)
        return ago("browser.historyAgoMinutes", seconds / 60);
    if (seconds < 86400)
        return ago("browser.historyAgoHours", seconds / 3600);
    if (seconds < 7 * 86400)
        return ago("browser.historyAgoDays", seconds / 86400);
    // From seven full days on, the local calendar date is shown, without its year.
    const QDate date = visitedAt.toLocalTime().date();
    return QStringLiteral("%1/%2").arg(date.month()).arg(date.day());
}

BrowserHistoryService::BrowserHistoryService(std::shared_ptr<PreferencesStore> preferences, QObject* parent)
    : QObject(parent), m_preferences(std::move(preferences))
{
    // Returning false marks the stored text as damaged, which makes readStoredJsonList keep a copy
    // of it.
    readStoredJsonList(*m_preferences, QLatin1String(kDataKey), [this](const QJsonObject& element) {
        const QJsonValue id = element.value(u"id");
        const QJsonValue url = element.value(u"url");
        const QJsonValue title = element.value(u"title");
        const QJsonValue visited = element.value(u"visitedAt");
        if (!id.isString() || !url.isString() || !visited.isString())
            return false;
        // A missing or null title is accepted and becomes an empty string; any other non-text
        // value refuses the element.
        if (!title.isUndefined() && !title.isNull() && !title.isString())
            return false;
        const std::optional<QDateTime> visitedAt = parseLocalIso(visited.toString());
        if (!visitedAt)
            return false;
        // An element beyond the limit is readable, so it is dropped without being reported as
        // damage.
        if (m_entries.size() < kMaxEntries)
            m_entries.append({id.toString(), url.toString(), title.toString(), *visitedAt});
        return true;
    });
}

void BrowserHistoryService::addEntry(const QString& url, const QString& title, bool isPrivate)
{
    if (url.isEmpty() || isPrivate)
        return;
    // Removing the same address first makes a revisit move to the front, with a new id and time,
    // instead of appearing twice.
    m_entries.removeIf([&url](const BrowserHistoryEntry& e) { return e.url == url; });
    m_entries.prepend({newBrowserId(), url, title, QDateTime::currentDateTime()});
    // New entries go in at the front, so shrinking the list cuts off the oldest.
    if (m_entries.size() > kMaxEntries)
        m_entries.resize(kMaxEntries);
    saveAndPublish();
}

// Matches the query anywhere in the title or address, ignoring case. An empty query returns the
// whole list, and results stay newest first.
QList<BrowserHistoryEntry> BrowserHistoryService::search(const QString& query) const
{
    if (query.isEmpty())
        return m_entries;
    const QString lower = query.toLower();
    QList<BrowserHistoryEntry> found;
    for (const BrowserHistoryEntry& entry : m_entries)
        if (entry.title.toLower().contains(lower) || entry.url.toLower().contains(lower))
            found.append(entry);
    return found;
}

void BrowserHistoryService::remove(const QString& id)
{
    // An unknown id changes nothing, so it causes neither a write nor a signal.
    if (m_entries.removeIf([&id](const BrowserHistoryEntry& e) { return e.id == id; }) > 0)
        saveAndPublish();
}

void BrowserHistoryService::clearAll()
{
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    saveAndPublish();
}

void BrowserHistoryService::saveAndPublish()
{
    QJsonArray array;
    // These names and the time format must stay in step with what the constructor reads, or saved
    // entries are refused at the next start.
    for (const BrowserHistoryEntry& entry : std::as_const(m_entries))
        array.append(QJsonObject{{QStringLiteral("id"), entry.id},
                                 {QStringLiteral("url"), entry.url},
                                 {QStringLiteral("title"), entry.title},
                                 {QStringLiteral("visitedAt"), localIsoText(entry.visitedAt)}});
    m_preferences->setString(QLatin1String(kDataKey), QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    Q_EMIT changed(m_entries);
}

} // namespace tarvo
