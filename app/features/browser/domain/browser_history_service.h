#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace tarvo {

class PreferencesStore;

struct BrowserHistoryEntry {
    QString id;
    QString url;
    // The page title, or the URL when the page had none.
    QString title;
    QDateTime visitedAt;

    bool operator==(const BrowserHistoryEntry& other) const { return id == other.id; }
};

enum class HistoryGroup { today, yesterday, thisWeek, older };

struct HistoryDateGroup {
    HistoryGroup group;
    QList<BrowserHistoryEntry> entries;
};

// Groups by calendar day in local time: yesterday is the day before today, this week the six
// days before that, whatever the clock did in between (a daylight-saving change makes a day 23
// or 25 hours long). A visit dated after today counts as this week.
QList<HistoryDateGroup> groupHistoryByDate(const QList<BrowserHistoryEntry>& entries, const QDateTime& now);
// "NOW", "5M AGO", "3H AGO", "2D AGO", else month/day ("3/7").
QString formatHistoryRelativeTime(const QDateTime& visitedAt, const QDateTime& now);

// The pages the browser has shown, newest first, at most 200, one entry per exact address, kept
// under "browser_history_data".
class BrowserHistoryService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDataKey = "browser_history_data";
    static constexpr int kMaxEntries = 200;

    explicit BrowserHistoryService(std::shared_ptr<PreferencesStore> preferences, QObject* parent = nullptr);

    QList<BrowserHistoryEntry> entries() const { return m_entries; }
    void addEntry(const QString& url, const QString& title, bool isPrivate = false);
    QList<BrowserHistoryEntry> search(const QString& query) const;
    void remove(const QString& id);
    void clearAll();

Q_SIGNALS:
    void changed(const QList<BrowserHistoryEntry>& entries);

private:
    void saveAndPublish();

    std::shared_ptr<PreferencesStore> m_preferences;
    QList<BrowserHistoryEntry> m_entries;
};

} // namespace tarvo
