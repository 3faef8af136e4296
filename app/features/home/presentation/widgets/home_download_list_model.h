#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QAbstractListModel>
#include <QList>

namespace tarvo {

// The downloads the home screen lists, one line each: the title, the status and the percentage.
class HomeDownloadListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setDownloads(const QList<DownloadEntity>& downloads);
    const QList<DownloadEntity>& downloads() const { return m_downloads; }
    static QString lineFor(const DownloadEntity& download);

private:
    QList<DownloadEntity> m_downloads;
};

} // namespace tarvo
