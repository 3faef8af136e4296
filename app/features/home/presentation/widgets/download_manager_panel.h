#pragma once

#include "core/utils/clock.h"
#include "core/l10n/localization.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/home/presentation/widgets/download_list_item.h"
#include "features/home/presentation/widgets/download_manager_rules.h"
#include "features/home/presentation/widgets/tiktok_post_detail_view.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class DownloadManagerTabButton;
class DownloadResultsAnnouncer;
class DownloadsList;
class ToolbarSelectButton;

// What the manager changes elsewhere: the filter holder's operations, the playlist context and
// the queue's bulk actions. The composition fills it; tests record it.
struct DownloadManagerPorts {
    std::function<void(FilterTab)> selectTab;
    std::function<void(std::optional<VideoPlatform>)> selectPlatform;
    std::function<void(QString)> updateSearchQuery;
    std::function<void(DownloadStatus)> toggleStatusFilter;
    std::function<void(QSet<DownloadStatus>)> setStatusFilters;
    std::function<void(WatchFilter)> setWatchFilter;
    std::function<void(DownloadDateRange)> setDateRange;
    std::function<void(SortOption)> updateSort;
    std::function<void()> clearAllFilters;
    std::function<void(std::optional<QString>)> setPlaylistContext;
    std::function<QCoro::Task<>()> pauseAll;
    std::function<QCoro::Task<>()> resumeAll;
    std::function<QCoro::Task<>()> clearCompleted;
    std::function<QCoro::Task<>()> clearFailed;
};

// What the user's playlists are changed through. Only user playlists change; batches and sources
// are refused by every operation. The questions are replaceable (tests answer them).
struct DownloadManagerPlaylistServices {
    std::shared_ptr<DownloadRepository> repository;
    // The name dialog: none when cancelled, else the trimmed, non-empty name.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString confirmLabel, QString initialText, QString title)> askName;
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString message, QString confirmLabel)> confirm;
    // The add-downloads dialog for a playlist; the number added, or none.
    std::function<QCoro::Task<std::optional<qint64>>(QWidget* context, QString playlistId, QString title)> addDownloads;
    // The user playlists and memberships are read again.
    std::function<void()> playlistsChanged;
};

// Asks for a playlist's name: confirm (and Enter) only while the trimmed text is not empty; the
// trimmed name, or none when cancelled.
QCoro::Task<std::optional<QString>> showPlaylistNameDialog(QWidget* context, QString confirmLabel, QString initialText, QString title);

// The counts beside the tabs and the filter chips, for the current tab.
struct DownloadManagerCounts {
    QMap<FilterTab, int> tabCounts;
    QMap<DownloadStatus, int> statusCounts;
    QMap<VideoPlatform, int> platformCounts;
    QList<VideoPlatform> availablePlatforms;
};

// The download manager below the home header: tabs, search, sort, filter toggle and bulk actions,
// the filter panel, the results announcer, and a body that shows the downloads list, the playlist
// library, an open playlist or a state panel. Everything it shows is derived again from its inputs
// by deriveDownloadManagerRegion; live bytes never pass through it (they reach the rows by id).
class DownloadManagerPanel : public QWidget {
    Q_OBJECT
public:
    DownloadManagerPanel(DownloadManagerLayout layout, DownloadManagerPorts ports, DownloadsList* list,
                         std::shared_ptr<Clock> clock, QWidget* parent = nullptr);

    void setInputs(const DownloadManagerInputs& inputs, const DownloadManagerCounts& counts);
    const DownloadManagerRegion& region() const { return m_region; }
    DownloadManagerView managerView() const { return m_view; }
    std::optional<QString> openPlaylistKey() const { return m_openPlaylistKey; }
    bool filterPanelOpen() const { return m_filterOpen; }

    void openPlaylist(const PlaylistLibraryItem& item);
    void closePlaylist();
    void clearManagerFilters(bool keepPlaylist);
    void setFilterPanelOpen(bool open);
    // Back to the downloads view (navigating home).
    void resetNavigation();

    // ---- a TikTok post in place of the list
    void openTikTokPost(const GroupedItem& post);
    void closeTikTokPost();
    std::optional<QString> openTikTokPostId() const { return m_openPostKey; }
    TikTokPostDetailView* postView() const { return m_postView; }
    // Run when a post opens (the detail pane empties) and what the post view needs.
    void setPostServices(std::function<void()> onPostOpened, TikTokPostDetailView::Callbacks callbacks);

    // ---- the user's playlists
    void setPlaylistServices(DownloadManagerPlaylistServices services);
    QCoro::Task<> createPlaylist();
    QCoro::Task<> renamePlaylist(PlaylistLibraryItem item);
    QCoro::Task<> deletePlaylist(PlaylistLibraryItem item);
    QCoro::Task<> addDownloadsToPlaylist(PlaylistLibraryItem item);
    // step: -1 up, +1 down; nothing is sent when the item cannot move that way.
    QCoro::Task<> movePlaylistItem(PlaylistLibraryItem item, DownloadEntity download, int step);
    QCoro::Task<> removeFromPlaylist(PlaylistLibraryItem item, DownloadEntity download);
    QToolButton* playlistMoreButton() const { return m_playlistMore; }
    QToolButton* addItemsButton() const { return m_addItems; }
    QToolButton* createPlaylistButton() const { return m_createPlaylist; }

    // ---- for tests and assistive technology
    QList<DownloadManagerTabButton*> tabButtons() const;
    QLineEdit* searchField() const { return m_search; }
    QToolButton* sortButton() const { return m_sort; }
    QToolButton* filterToggle() const { return m_filterToggle; }
    QString filterBadge() const;
    ToolbarSelectButton* selectVisibleButton() const { return m_selectVisible; }
    QToolButton* batchActionsButton() const { return m_batchActions; }
    QToolButton* pauseAllButton() const { return m_pauseAll; }
    QToolButton* resumeAllButton() const { return m_resumeAll; }
    QWidget* filterPanel() const { return m_filterPanel; }
    QStackedWidget* body() const { return m_body; }
    QListWidget* libraryView() const { return m_library; }
    DownloadResultsAnnouncer* announcer() const { return m_announcer; }
    // The body page shown: "list", "state", "library".
    QString bodyPage() const;
    QString statePanelTitle() const;
    QMenu* buildSortMenu();
    QMenu* buildBatchActionsMenu();
    // The chip texts of each filter row, in order, and the row's more-menu entries.
    QList<QStringList> filterRowChips() const;
    QList<QStringList> filterRowMore() const;

private:
    void refresh();
    void rebuildTabs();
    void rebuildControls();
    void rebuildFilterPanel();
    void rebuildBody();
    void activateTab(FilterTab tab);
    void showDownloadsScope(std::optional<DownloadHistoryQuickScope> scope);
    void schedulePrune();
    QList<qint64> visibleIds() const;
    // Whether a repository answer was a success; a failure is shown with its readable message.
    bool reportResult(const QString& failureMessage, bool success);
    void playlistChanged(const QString& messageKey, const TrNamedArgs& named = {});

    DownloadManagerLayout m_layout;
    Brand m_brand;
    DownloadManagerPorts m_ports;
    DownloadsList* m_list;
    std::shared_ptr<Clock> m_clock;
    DownloadManagerInputs m_inputs;
    DownloadManagerCounts m_counts;
    DownloadManagerRegion m_region;
    DownloadManagerView m_view = DownloadManagerView::history;
    std::optional<QString> m_openPlaylistKey;
    std::optional<FilterTab> m_tabBeforePlaylist;
    std::optional<QString> m_createdPlaylistKey;
    bool m_filterOpen = false;
    bool m_pruneScheduled = false;
    std::optional<QList<DownloadEntity>> m_fedList;

    QWidget* m_tabsRow = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_sort = nullptr;
    QToolButton* m_filterToggle = nullptr;
    QToolButton* m_clearAll = nullptr;
    QToolButton* m_pauseAll = nullptr;
    QToolButton* m_resumeAll = nullptr;
    QToolButton* m_batchActions = nullptr;
    ToolbarSelectButton* m_selectVisible = nullptr;
    QWidget* m_filterPanel = nullptr;
    QVBoxLayout* m_filterRows = nullptr;
    DownloadResultsAnnouncer* m_announcer = nullptr;
    QWidget* m_playlistHeader = nullptr;
    QLabel* m_playlistTitle = nullptr;
    QToolButton* m_addItems = nullptr;
    QToolButton* m_playlistMore = nullptr;
    QToolButton* m_createPlaylist = nullptr;
    DownloadManagerPlaylistServices m_playlists;
    QStackedWidget* m_body = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_statePage = nullptr;
    QLabel* m_stateTitle = nullptr;
    QLabel* m_stateMessage = nullptr;
    QPushButton* m_stateAction = nullptr;
    QListWidget* m_library = nullptr;
    std::optional<QString> m_openPostKey;
    std::optional<QString> m_openPostTitle;
    TikTokPostDetailView* m_postView = nullptr;
    QWidget* m_toolbar = nullptr;
    std::function<void()> m_onPostOpened;
    TikTokPostDetailView::Callbacks m_postCallbacks;
    QList<QStringList> m_rowChips;
    QList<QStringList> m_rowMore;
};

} // namespace tarvo
