#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/preferences_store.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace tarvo {

// The YouTube search's recent texts: newest first, at most 15, no duplicates, kept in the
// preferences under "youtube_recent_searches".
class RecentSearchesService {
public:
    static constexpr int kMaxEntries = 15;
    static constexpr const char* kPreferenceKey = "youtube_recent_searches";

    explicit RecentSearchesService(std::shared_ptr<PreferencesStore> preferences);

    QStringList getRecentSearches() const;
    // Each returns whether the change reached the preferences file.
    bool addSearch(const QString& text);
    bool removeSearch(const QString& text);
    bool clearAll();

private:
    std::shared_ptr<PreferencesStore> m_preferences;
};

// The one list of recent searches every open view shows: a search added, removed or cleared
// through it is published to all of them at once instead of each reading the preferences
// only when it was built.
class RecentSearchesNotifier : public QObject {
    Q_OBJECT
public:
    explicit RecentSearchesNotifier(std::shared_ptr<RecentSearchesService> service, QObject* parent = nullptr);

    // Newest first; empty while an error stands.
    const QStringList& searches() const { return m_searches; }
    // Set when the preferences refused the last change; the next change that lands clears it.
    const std::optional<QString>& error() const { return m_error; }

    void addSearch(const QString& text);
    void removeSearch(const QString& text);
    void clearAll();

Q_SIGNALS:
    void changed();

private:
    void publish(bool stored);

    std::shared_ptr<RecentSearchesService> m_service;
    QStringList m_searches;
    std::optional<QString> m_error;
};

// Lives as long as the root container, so the explore screen, its discovery page, the search
// sheet and the home header share one list.
extern const Provider<RecentSearchesNotifier> recentSearchesProvider;

} // namespace tarvo
