#pragma once

#include "features/home/presentation/list/download_list_item.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace tarvo {

class DownloadProgressSource;

// The rows of the download list. A rebuild that keeps every row's identity in the same order only
// repaints the rows that changed; one that adds, drops or moves a few rows says so row by row
// (a moved row leaves and enters); any larger rebuild resets the model, and the view restores its
// focus and scroll anchor by identity. Byte progress repaints one row by download id.
class DownloadsListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdentityRole = Qt::UserRole + 1,
        DownloadIdRole,
        SelectedRole,
        FocusedRole,
    };

    explicit DownloadsListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setItems(const QList<DownloadListItem>& items);
    const QList<DownloadListItem>& items() const { return m_items; }
    const DownloadListItem& itemAt(int row) const { return m_inTransit ? *m_transit[size_t(row)] : m_items.at(row); }
    QString identityAt(int row) const { return m_keys.at(row).identity(); }
    const DownloadListRowKey& keyAt(int row) const { return m_keys.at(row); }
    // Every row's key, in row order (shared, so a copy costs nothing).
    const QList<DownloadListRowKey>& keys() const { return m_keys; }
    int rowOfIdentity(const QString& identity) const { return rowOfKey(DownloadListRowKey::fromIdentity(identity)); }
    // While a change goes out row by row the index waits for its end: the rows are searched.
    int rowOfKey(const DownloadListRowKey& key) const
    {
        if (m_inTransit)
            return int(m_keys.indexOf(key));
        return key.isDownload() ? m_rowOfDownload.value(key.downloadId, -1) : m_rowOfText.value(key.text, -1);
    }

    // The download of a row as it stands now: its stored record with the live counters.
    DownloadEntity liveDownload(const DownloadEntity& download) const;
    // A row with the live counters of its downloads.
    DownloadListItem liveItem(int row) const;

    void setProgressRegistry(DownloadProgressSource* registry);
    void setFileMissingIds(const QSet<qint64>& ids);
    bool isFileMissing(qint64 id) const { return m_fileMissing.contains(id); }

    // Selection and keyboard focus are shared with the cards, the batch bar and the keys.
    void setSelectedIds(const QSet<qint64>& ids);
    const QSet<qint64>& selectedIds() const { return m_selected; }
    bool selectionMode() const { return !m_selected.isEmpty(); }
    void setFocusedIdentity(const std::optional<QString>& identity);
    const std::optional<QString>& focusedIdentity() const { return m_focused; }
    // Asked for every painted row: compares keys, without making the row's identity text.
    bool isFocusedRow(int row) const { return m_focusedKey && *m_focusedKey == m_keys.at(row); }

    // Executions whose row runs a sign-in: their controls wait for it.
    void setExecutionSigningIn(const QString& executionId, bool signingIn);
    bool isExecutionSigningIn(const QString& executionId) const { return m_signingIn.contains(executionId); }
    // The row of an execution, or -1.
    int rowOfExecution(const QString& executionId) const;

    // Repaints the rows that hold this download.
    void repaintDownload(qint64 downloadId);
    // Whether a row shows this download, as its own row or as one member of a group.
    bool showsDownload(qint64 downloadId) const
    {
        if (m_inTransit)
            return std::any_of(m_keys.begin(), m_keys.end(), [downloadId](const DownloadListRowKey& k) { return k.downloadId == downloadId; })
                   || m_memberRows.contains(downloadId);
        return m_rowOfDownload.contains(downloadId) || m_memberRows.contains(downloadId);
    }

Q_SIGNALS:
    void selectionChanged(const QSet<qint64>& ids);
    void focusedIdentityChanged(const std::optional<QString>& identity);

private:
    void reindex();
    void repaintAll();
    // The change as removed and inserted row runs; false (nothing done) when a reset is cheaper.
    bool applyAsRowChanges(const QList<DownloadListItem>& items, const QList<DownloadListRowKey>& keys);
    // dataChanged for the runs of rows that differ from previous.
    void emitChangedRuns(const QList<DownloadListItem>& previous);

    QList<DownloadListItem> m_items;
    // The rows while a change goes out row by row (see applyAsRowChanges).
    std::vector<const DownloadListItem*> m_transit;
    bool m_inTransit = false;
    QList<DownloadListRowKey> m_keys;
    // The row of each key: a download row by its id, any other by its identity text.
    QHash<qint64, int> m_rowOfDownload;
    QHash<QString, int> m_rowOfText;
    // The rows that hold a download as one member of several (a download row is in m_rowOfDownload).
    QMultiHash<qint64, int> m_memberRows;
    QPointer<DownloadProgressSource> m_registry;
    QSet<qint64> m_fileMissing;
    QSet<qint64> m_selected;
    std::optional<QString> m_focused;
    std::optional<DownloadListRowKey> m_focusedKey;
    QSet<QString> m_signingIn;
};

} // namespace tarvo
