#pragma once

#include "features/youtube_playlist/presentation/providers/execution_downloads_view.h"
#include "features/youtube_playlist/presentation/providers/playlist_execution_dialogs.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"
#include "features/youtube_playlist/domain/repositories/playlist_execution_repository.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"
#include "core/widgets/modal_dialog_shell.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QHash>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

class QHBoxLayout;

namespace tarvo {

class PlatformIcon;

namespace db {
class WatchQuery;
}

class PlaylistExecutionActionsMenu;

// One execution in detail: its header with the actions menu, the organisation banner while its
// folder cannot be made, its items one page at a time with the downloads each produced, and the
// pager with its page size. A click outside closes it.
class PlaylistExecutionDetailDialog : public DismissibleDialog {
    Q_OBJECT
public:
    static constexpr int kDefaultPageSize = 20;

    PlaylistExecutionDetailDialog(QString executionId, PlaylistExecutionDetailServices services, QWidget* parent = nullptr);
    ~PlaylistExecutionDetailDialog() override;

    // Opens it over the context and completes when it closed.
    static QCoro::Task<> present(QWidget* context, QString executionId, PlaylistExecutionDetailServices services);

    const std::optional<PlaylistExecutionSession>& session() const { return m_session; }
    const QList<PlaylistExecutionItem>& pageItems() const { return m_items; }
    int pageIndex() const { return m_pageIndex; }
    int pageSize() const { return m_pageSize; }
    int total() const;
    int pageCount() const;
    int shownPage() const;
    bool closeScheduled() const { return m_closeScheduled; }

    void setPage(int index);
    void setPageSize(int size);

    // ---- selection and deletion of the shown page's items
    const QSet<QString>& selectedItemKeys() const { return m_selectedKeys; }
    // What the select-all toggle shows of the page: all, some or none selected.
    Qt::CheckState pageSelectionState() const { return m_pageSelection; }
    const QSet<QString>& removingItemKeys() const { return m_removingKeys; }
    QSet<qint64> batchSelection() const;
    bool isItemSelected(const PlaylistExecutionItem& item) const;
    void toggleItemSelection(const PlaylistExecutionItem& item, bool selected);
    // Selects every item of the page, or clears them when all were selected.
    void togglePageSelection();
    void clearSelection();
    // Deletes the selected items of the page with their downloads; completes when it ended.
    QCoro::Task<> deleteSelectedExecutionItems();

    static QList<qint64> downloadIdsFor(const PlaylistExecutionItem& item);
    // A placeholder may be selected for deletion in these states only.
    static bool isPlaceholderDeletable(const PlaylistExecutionItem& item);
    // Whether the item, as selected, would be deleted: its selected downloads can go, or it has
    // none left and ended without a file.
    bool hasDeletableSelection(const PlaylistExecutionItem& item, const QSet<qint64>& selection,
                               const QSet<qint64>& deletableIds, const QSet<qint64>& knownIds) const;

    // The text key of an item's status.
    static QString itemLabelKey(const PlaylistExecutionItem& item);
    static QString plannedFolderLabel(const PlaylistExecutionSession& session);
    // The queue's downloads of each item by its video id, through one id map of the queue.
    static QHash<QString, QList<DownloadEntity>> liveDownloadsOfItems(const QList<PlaylistExecutionItem>& items,
                                                                      const DownloadList& downloads);
    // The TikTok post an item's downloads make one grouped card of: two or more downloads whose
    // posts' keys, where set, are one and the same.
    static std::optional<QString> groupedPostKey(const QList<DownloadEntity>& downloads);

    // ---- the TikTok post view, in place of the content while a post is open
    const std::optional<QString>& openPostKey() const { return m_openPostKey; }
    void openPost(const QString& key);
    void closePost();

private:
    // Puts the item's downloads into or out of selection and its key into or out of the dialog's.
    void markItem(QSet<qint64>& selection, const PlaylistExecutionItem& item, bool selected);
    void onSessions(const QVariant& value);
    void setBatchSelection(QSet<qint64> ids);
    QSet<qint64> pendingDeletionIds() const;
    QList<DownloadEntity> liveDownloadsOf(const PlaylistExecutionItem& item, const DownloadList& downloads) const;
    void releaseRemoving(const QSet<QString>& keys);
    void failRemoval(const QSet<QString>& keys, std::exception_ptr failure);
    QCoro::Task<> commitItemRemoval(QList<PlaylistExecutionItem> targets, QSet<qint64> requested,
                                    QSet<qint64> accepted);
    void watchPage();
    void rebuild();
    // Shows the post's downloads in place of the content; false when it has none left.
    bool showPost(const DownloadList& downloads, const QSet<qint64>& pending);
    // The item's card over its row, made anew only when its downloads are others.
    void showSourceIcon();
    void placePlaceholderRow(QListWidgetItem* row, const PlaylistExecutionItem& item, bool selectable);
    void placeCard(QListWidgetItem* row, const PlaylistExecutionItem& item, const QList<DownloadEntity>& shown, bool selectable);
    // A deletion made from an item's card: the item goes once its downloads are gone.
    void removeAcceptedOutputs(const QString& itemKey, const QSet<qint64>& accepted);

    QString m_executionId;
    PlaylistExecutionDetailServices m_services;
    std::optional<PlaylistExecutionSession> m_session;
    QList<PlaylistExecutionItem> m_items;
    std::unique_ptr<db::WatchQuery> m_pageWatch;
    std::optional<std::pair<int, int>> m_watchedRequest;
    int m_pageIndex = 0;
    int m_pageSize = kDefaultPageSize;
    bool m_closeScheduled = false;
    bool m_sessionSeen = false;
    ExecutionDownloadsView* m_view = nullptr;
    QSet<qint64> m_ownSelection;
    QSet<QString> m_selectedKeys;
    QSet<QString> m_removingKeys;
    std::optional<QString> m_openPostKey;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_postView = nullptr;

    QLabel* m_title = nullptr;
    // The header's mark: the playlist mark, or the platform's for any other source.
    QLabel* m_collectionIcon = nullptr;
    QPointer<PlatformIcon> m_platformIcon;
    QHBoxLayout* m_headerRow = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_retry = nullptr;
    PlaylistExecutionActionsMenu* m_menu = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerPath = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_message = nullptr;
    // The message with its error mark, and the ring shown while nothing can be shown yet.
    QWidget* m_messageBox = nullptr;
    QWidget* m_loading = nullptr;
    bool m_pageLoaded = false;
    // The items page's read failure, readable; kept until the page is read again, so every later
    // rebuild still shows it in place of the list.
    std::optional<QString> m_pageError;
    QToolButton* m_previous = nullptr;
    QLabel* m_pager = nullptr;
    QToolButton* m_next = nullptr;
    QComboBox* m_sizes = nullptr;
    QPushButton* m_delete = nullptr;
    QToolButton* m_checkAll = nullptr;
    QWidget* m_batchBar = nullptr;
    QWidget* m_footerGap = nullptr;
    QHBoxLayout* m_footerRow = nullptr;
    Qt::CheckState m_pageSelection = Qt::Unchecked;
};

} // namespace tarvo
