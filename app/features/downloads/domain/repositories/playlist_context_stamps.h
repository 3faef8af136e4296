#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// Where a batch start tells the downloads of a batch which group they belong to before they are
// created: the repository writes each row's group from the stamp of its URL.
class PlaylistContextStamps {
public:
    virtual ~PlaylistContextStamps() = default;

    // Stamps every URL with the group; its index is the map's, or its position in the list. A
    // later stamp of the same URL replaces the earlier one.
    virtual void stampBatch(const QStringList& urls, const QString& groupId, const QHash<QString, int>& indexByUrl,
                            const std::optional<QString>& groupTitle) = 0;
    virtual bool hasPendingUrl(const QString& url) const = 0;
    // Removes the pending stamps of these URLs that belong to this group; stamps another batch
    // made for the same URLs stay. Callers that stamped a batch call it on every exit path.
    virtual void clearForUrls(const QStringList& urls, const QString& groupId) = 0;
};

} // namespace tarvo
