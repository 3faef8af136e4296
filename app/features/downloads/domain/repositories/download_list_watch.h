#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <optional>

namespace tarvo {

// The stream of the visible download records: `changed` carries the current list once started and
// again after every change of the downloads; `failed` carries a database error.
class DownloadListWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    const QList<DownloadEntity>& current() const { return m_current; }
    // The ids whose records may differ from the list before the last one (changed, added or
    // gone); none when any record may have.
    const std::optional<QSet<qint64>>& lastChangedIds() const { return m_lastChangedIds; }

Q_SIGNALS:
    void changed(const QList<DownloadEntity>& downloads);
    void failed(const QString& error);

protected:
    void publish(QList<DownloadEntity> downloads, std::optional<QSet<qint64>> changedIds = std::nullopt)
    {
        m_current = std::move(downloads);
        m_lastChangedIds = std::move(changedIds);
        Q_EMIT changed(m_current);
    }

private:
    QList<DownloadEntity> m_current;
    std::optional<QSet<qint64>> m_lastChangedIds;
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
