/*
 * Keeps an on/off choice in memory and in the preferences store; without a store or a stored value
 * it starts as on.
 */
#include "features/library/presentation/providers/playlist_organization_suggestions.h"

namespace tarvo {

PlaylistOrganizationSuggestions::PlaylistOrganizationSuggestions(std::shared_ptr<PreferencesStore> store)
    : m_store(std::move(store)), m_enabled(m_store ? m_store->getBool(kPlaylistOrganizationSuggestionsKey).value_or(true) : true)
{
}

void PlaylistOrganizationSuggestions::setEnabled(bool enabled)
{
    const bool changedValue = enabled != m_enabled;
    m_enabled = enabled;
    if (changedValue)
        Q_EMIT changed(enabled);
    // Written even when the value is unchanged, and after directly connected slots have run.
    if (m_store)
        m_store->setBool(kPlaylistOrganizationSuggestionsKey, enabled);
}

} // namespace tarvo
