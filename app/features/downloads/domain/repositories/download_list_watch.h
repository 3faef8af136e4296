#pragma once

#include "features/downloads/domain/entities/download_list.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <optional>
#include <utility>

namespace tarvo {

// The stream of the visible download records: `changed` carries the current list once started and
// again after every change of the downloads; `failed` carries a database error.
class DownloadListWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    const DownloadList& current() const { return m_current; }
    // The ids whose records may differ from the list before the last one (changed, added or
    // gone); none when any record may have.
    const std::optional<QSet<qint64>>& lastChangedIds() const { return m_lastChangedIds; }
    // Where the records of lastChangedIds stand in the last list when each stands where it stood
    // in the list before and none was added or removed (so no record moved); none otherwise.
    const std::optional<QList<qsizetype>>& lastChangedPlaces() const { return m_lastChangedPlaces; }

Q_SIGNALS:
    void changed(const DownloadList& downloads);
    void failed(const QString& error);

protected:
    void publish(DownloadList downloads, std::optional<QSet<qint64>> changedIds = std::nullopt,
                 std::optional<QList<qsizetype>> changedPlaces = std::nullopt)
    {
        m_current = std::move(downloads);
        m_lastChangedIds = std::move(changedIds);
        m_lastChangedPlaces = m_lastChangedIds ? std::move(changedPlaces) : std::nullopt;
        Q_EMIT changed(m_current);
    }
    // The list before, taken out of the watch to be changed: its records are shared, so a change
    // copies the spine at most, never a record.
    DownloadList takeCurrent() { return std::exchange(m_current, {}); }

private:
    DownloadList m_current;
    std::optional<QSet<qint64>> m_lastChangedIds;
    std::optional<QList<qsizetype>> m_lastChangedPlaces;
};

// Fires once when started and after every change of the user playlists or their items.
class UserPlaylistChangesWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;

Q_SIGNALS:
    void changed();
    void failed(const QString& error);
};

} // namespace tarvo
