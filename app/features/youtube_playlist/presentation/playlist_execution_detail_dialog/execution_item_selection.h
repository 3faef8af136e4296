#pragma once

#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QWidget;

namespace tarvo {

class DownloadList;
struct DownloadEntity;
class ExecutionDownloadsView;
class PlaylistExecutionRepository;

// The selection of an execution's shown items and their deletion: which items and downloads are
// selected (in home's shared selection when there is a downloads view, else its own), which are
// being removed, and the removal of the selected items with their downloads. The dialog shows the
// selection anew on `changed`; the host is the widget its messages stand over.
class ExecutionItemSelection : public QObject {
    Q_OBJECT
public:
    ExecutionItemSelection(QString executionId, std::shared_ptr<PlaylistExecutionRepository> repository,
                           std::function<DownloadList()> downloads, ExecutionDownloadsView* view, QWidget* host);
    ~ExecutionItemSelection() override;

    const QSet<QString>& selectedItemKeys() const { return m_selectedKeys; }
    const QSet<QString>& removingItemKeys() const { return m_removingKeys; }
    QSet<qint64> batchSelection() const;
    QSet<qint64> pendingDeletionIds() const;
    bool isItemSelected(const PlaylistExecutionItem& item) const;
    // Whether the item, as selected, would be deleted: its selected downloads can go, or it has
    // none left and ended without a file.
    bool hasDeletableSelection(const PlaylistExecutionItem& item, const QSet<qint64>& selection,
                               const QSet<qint64>& deletableIds, const QSet<qint64>& knownIds) const;

    void toggleItemSelection(const PlaylistExecutionItem& item, bool selected);
    // Selects every item of the page, or clears them when all were selected.
    void togglePageSelection(const QList<PlaylistExecutionItem>& items);
    void clearSelection();
    // Deletes the selected items of the page with their downloads; completes when it ended.
    QCoro::Task<> deleteSelectedExecutionItems(QList<PlaylistExecutionItem> items);
    // A deletion made from an item's card: the item goes once its downloads are gone.
    void removeAcceptedOutputs(const QString& itemKey, const QSet<qint64>& accepted);

Q_SIGNALS:
    // The selection or the items being removed changed: the dialog shows them anew.
    void changed();

private:
    // Puts the item's downloads into or out of selection and its key into or out of the selected.
    void markItem(QSet<qint64>& selection, const PlaylistExecutionItem& item, bool selected);
    void setBatchSelection(QSet<qint64> ids);
    void releaseRemoving(const QSet<QString>& keys);
    void failRemoval(const QSet<QString>& keys, std::exception_ptr failure);
    QCoro::Task<> commitItemRemoval(QList<PlaylistExecutionItem> targets, QSet<qint64> requested,
                                    QSet<qint64> accepted);

    QString m_executionId;
    std::shared_ptr<PlaylistExecutionRepository> m_repository;
    std::function<DownloadList()> m_downloads;
    ExecutionDownloadsView* m_view = nullptr;
    QWidget* m_host = nullptr;
    QSet<qint64> m_ownSelection;
    QSet<QString> m_selectedKeys;
    QSet<QString> m_removingKeys;
};

} // namespace tarvo
