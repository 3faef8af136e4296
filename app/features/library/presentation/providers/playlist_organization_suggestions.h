#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"

#include <QObject>

#include <memory>

namespace tarvo {

inline const QString kPlaylistOrganizationSuggestionsKey = QStringLiteral("pelkin_playlist_organization_suggestions_v1");

// Whether a batch download of a playlist offers to file it into a new folder and playlist. The
// value changes in memory first, so a failed write still shows the choice at once.
class PlaylistOrganizationSuggestions : public QObject {
    Q_OBJECT
public:
    explicit PlaylistOrganizationSuggestions(std::shared_ptr<PreferencesStore> store);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

Q_SIGNALS:
    void changed(bool enabled);

private:
    std::shared_ptr<PreferencesStore> m_store;
    bool m_enabled = true;
};

inline const Provider<PlaylistOrganizationSuggestions> playlistOrganizationSuggestionsProvider{
    [](ProviderRef& ref) { return std::make_shared<PlaylistOrganizationSuggestions>(ref.readShared(sharedPreferencesProvider)); },
    "playlistOrganizationSuggestionsProvider"};

} // namespace tarvo
