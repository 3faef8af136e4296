#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

class PreferencesStore;

struct BrowserBookmark {
    QString id;
    // As added; never normalised.
    QString url;
    QString title;
    QDateTime createdAt;

    // The same bookmark: equal ids.
    bool operator==(const BrowserBookmark& other) const { return id == other.id; }
    QJsonObject toJson() const;
    // None when a required key is missing, of another type, or the date does not parse.
    static std::optional<BrowserBookmark> fromJson(const QJsonObject& json);
};

// (title, address) pairs of a Netscape bookmark file, flat and in file order.
QList<QPair<QString, QString>> parseNetscapeHtml(const QString& text);
QString buildNetscapeHtml(const QList<BrowserBookmark>& bookmarks);

// The user's one list of bookmarks, newest first, kept under "browser_bookmarks_data"; one per
// exact address. Every change is stored and published whole.
class BrowserBookmarkService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDataKey = "browser_bookmarks_data";

    explicit BrowserBookmarkService(std::shared_ptr<PreferencesStore> preferences, QObject* parent = nullptr);

    QList<BrowserBookmark> bookmarks() const { return m_bookmarks; }
    bool isBookmarked(const QString& url) const;
    void add(const QString& url, const QString& title);
    // True when it added the address, false when it removed it.
    bool toggle(const QString& url, const QString& title);
    void remove(const QString& id);
    void clearAll();
    // The number added; 0 and nothing changed when the text is not a JSON array of bookmarks.
    int importFromJson(const QString& text);
    int importFromNetscapeHtml(const QString& text);
    QString exportToJson() const;
    QString exportToNetscapeHtml() const { return buildNetscapeHtml(m_bookmarks); }

Q_SIGNALS:
    void changed(const QList<BrowserBookmark>& bookmarks);

private:
    void load();
    void saveAndPublish();

    std::shared_ptr<PreferencesStore> m_preferences;
    QList<BrowserBookmark> m_bookmarks;
};

} // namespace tarvo
