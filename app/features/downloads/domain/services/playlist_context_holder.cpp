/*
 * Keeps one pending entry per URL, written by stampBatch and taken out by consume or clearForUrls.
 * Lookups try the caller's scope first and then the pending map.
 */
#include "features/downloads/domain/services/playlist_context_holder.h"

namespace tarvo {

const PlaylistContextEntry* PlaylistContextHolder::scoped(const QString& url, const Scope& scope)
{
    // The pointer refers into the caller's scope, so it is valid only while that scope lives;
    // callers copy the entry at once.
    return scope && scope->url == url ? &scope->entry : nullptr;
}

void PlaylistContextHolder::stampBatch(const QStringList& urls, const QString& groupId,
                                       const QHash<QString, int>& indexByUrl,
                                       const std::optional<QString>& groupTitle)
{
    // A URL missing from indexByUrl gets its position in the list, counted from 0. A repeated URL
    // overwrites its earlier entry, so one entry remains for it.
    for (qsizetype i = 0; i < urls.size(); ++i)
        m_pending.insert(urls[i], PlaylistContextEntry{groupId, groupTitle, indexByUrl.value(urls[i], int(i))});
}

std::optional<PlaylistContextEntry> PlaylistContextHolder::peek(const QString& url, const Scope& scope) const
{
    if (const auto* entry = scoped(url, scope))
        return *entry;
    auto it = m_pending.constFind(url);
    if (it == m_pending.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<PlaylistContextEntry> PlaylistContextHolder::consume(const QString& url, const Scope& scope)
{
    // A scoped hit returns before the map is touched, so a pending entry for the same URL stays
    // too.
    if (const auto* entry = scoped(url, scope))
        return *entry;
    auto it = m_pending.find(url);
    if (it == m_pending.end())
        return std::nullopt;
    // The copy must be made before erase, which invalidates the iterator.
    PlaylistContextEntry entry = *it;
    m_pending.erase(it);
    return entry;
}

void PlaylistContextHolder::clearForUrls(const QStringList& urls, const QString& groupId)
{
    for (const QString& url : urls) {
        auto it = m_pending.find(url);
        // The group test spares an entry that another batch has since stamped for the same URL.
        if (it != m_pending.end() && it->groupId == groupId)
            m_pending.erase(it);
    }
}

} // namespace tarvo
