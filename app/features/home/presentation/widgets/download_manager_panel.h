#pragma once

#include "core/utils/clock.h"
#include "features/home/presentation/widgets/download_manager_rules.h"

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
    QStackedWidget* m_body = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_statePage = nullptr;
    QLabel* m_stateTitle = nullptr;
    QLabel* m_stateMessage = nullptr;
    QPushButton* m_stateAction = nullptr;
    QListWidget* m_library = nullptr;
    QList<QStringList> m_rowChips;
    QList<QStringList> m_rowMore;
};

} // namespace tarvo
