#pragma once

#include "core/storage/preferences_store.h"

#include <QStringList>

#include <memory>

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

} // namespace tarvo
