#pragma once

#include "features/downloads/domain/entities/playlist_context_entry.h"
#include "features/downloads/domain/repositories/playlist_context_stamps.h"

#include <QHash>
#include <QStringList>

#include <optional>

namespace tarvo {

// Carries the group of each download of a batch from the code that starts the batch to the
// repository that writes its row, keyed by the exact URL handed to the engine. Pending entries
// are stamped for a whole batch before its downloads start and consumed as rows are created; a
// call chain's scoped entry (from its call context) is seen first and never consumed.
class PlaylistContextHolder : public PlaylistContextStamps {
public:
    using Scope = std::optional<ScopedPlaylistContext>;

    void stampBatch(const QStringList& urls, const QString& groupId, const QHash<QString, int>& indexByUrl,
                    const std::optional<QString>& groupTitle) override;
    std::optional<PlaylistContextEntry> peek(const QString& url, const Scope& scope = std::nullopt) const;
    // The scoped entry stays; a pending entry is removed.
    std::optional<PlaylistContextEntry> consume(const QString& url, const Scope& scope = std::nullopt);
    bool hasPendingUrl(const QString& url) const override { return m_pending.contains(url); }
    void clearForUrls(const QStringList& urls, const QString& groupId) override;

private:
    static const PlaylistContextEntry* scoped(const QString& url, const Scope& scope);

    QHash<QString, PlaylistContextEntry> m_pending;
};

} // namespace tarvo
