#pragma once

#include "features/player/domain/entities/player_prefs.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tarvo {

class PreferencesStore;

// Per media source, how it was last played, in the preferences store under "player_prefs_" and the
// SHA-1 of its source URL without tracking parameters.
class PlayerPrefsService {
public:
    explicit PlayerPrefsService(std::shared_ptr<PreferencesStore> store);

    // None when nothing is stored or the entry was corrupt (it is removed then).
    QCoro::Task<std::optional<PlayerPrefs>> getPrefs(QString url);
    // Never fails towards the caller.
    QCoro::Task<> savePrefs(QString url, PlayerPrefs prefs);

    // The URL the key is built from: tracking parameters ("utm_*", "si", "fbclid", ...) dropped.
    static QString canonicalUrl(const QString& url);
    static QString keyFor(const QString& url);

private:
    std::shared_ptr<PreferencesStore> m_store;
};

} // namespace tarvo
