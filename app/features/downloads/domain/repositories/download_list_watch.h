#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QList>
#include <QObject>

namespace tarvo {

// The stream of the visible download records: `changed` carries the current list once started and
// again after every change of the downloads; `failed` carries a database error.
class DownloadListWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    const QList<DownloadEntity>& current() const { return m_current; }

Q_SIGNALS:
    void changed(const QList<DownloadEntity>& downloads);
    void failed(const QString& error);

protected:
    void publish(QList<DownloadEntity> downloads)
    {
        m_current = std::move(downloads);
        Q_EMIT changed(m_current);
    }

private:
    QList<DownloadEntity> m_current;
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
