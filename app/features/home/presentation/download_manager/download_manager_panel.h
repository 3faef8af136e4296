#pragma once

#include "core/utils/clock.h"
#include "core/l10n/localization.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/home/presentation/list/download_list_item.h"
#include "features/home/presentation/download_manager/download_manager_rules.h"
#include "features/home/presentation/right_panel/tiktok_post_detail_view.h"

#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class CollapsibleDownloadSearch;
class DownloadManagerControlsScroll;
class DownloadManagerTabButton;
class DownloadResultsAnnouncer;
class DownloadViewModeMenu;
class ElidedLabel;
class DownloadsList;
class PlaylistLibraryView;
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
    // The layout that pages its history: the view-mode setting, the history's refresh and
    // further page, and the retry of the failed downloads shown.
    std::function<void(QString)> setViewMode;
    std::function<QCoro::Task<>()> refreshHistory;
    std::function<QCoro::Task<>()> loadMoreHistory;
    std::function<QCoro::Task<>(QList<qint64>)> retryDownloads;
    // Plays a playlist's playable downloads in their order (the first one opens).
    std::function<void(QList<DownloadEntity>)> playDownloads;
    // Gives a list the manager makes (the group dialog's) the row actions of the home list.
    std::function<void(DownloadsList&)> prepareList;
};

// What the user's playlists are changed through. Only user playlists change; batches and sources
// are refused by every operation. The questions are replaceable (tests answer them).
struct DownloadManagerPlaylistServices {
    std::shared_ptr<UserCollectionRepository> repository;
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
    ~DownloadManagerPanel() override;

    void setInputs(const DownloadManagerInputs& inputs, const DownloadManagerCounts& counts);
    const DownloadManagerRegion& region() const { return m_region; }
    DownloadManagerView managerView() const { return m_view; }
    std::optional<QString> openPlaylistKey() const { return m_openPlaylistKey; }
    bool filterPanelOpen() const { return m_filterOpen; }
    // Where the user stands (the library or a playlist open, the tab to go back to, a post open,
    // the filter panel open), for a panel built again in another theme or language.
    QVariantMap place() const;
    void restorePlace(const QVariantMap& place);

    void openPlaylist(const PlaylistLibraryItem& item);
    void closePlaylist();
    void clearManagerFilters(bool keepPlaylist);
    void setFilterPanelOpen(bool open);
    // Back to the downloads view (navigating home).
    void resetNavigation();
    // Before a request is handed over: the downloads view, on the tab of all downloads when the
    // playlist tab was chosen.
    void revealDownloadHistoryForRequest();
    // After a request became a download: no search text, the tab of all downloads, no filters, and
    // the paged history read again from its first page so that the new row shows.
    QCoro::Task<> synchronizeDownloadHistoryForHandoff();
    // The batch operations that take the controls' place while downloads are selected.
    void setSelectionBar(QWidget* bar);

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
    // Plays the item's finished audio and video in its order; nothing without any.
    void playPlaylist(const PlaylistLibraryItem& item);
    // A grouped row of the list: the library's item of that key in a dialog over the list.
    void openPlaylistByKey(const QString& key);
    QCoro::Task<> showPlaylistGroupDialog(PlaylistLibraryItem item);
    QDialog* groupDialog() const { return m_groupDialog; }
    QToolButton* playlistMoreButton() const { return m_playlistMore; }
    QToolButton* addItemsButton() const { return m_addItems; }
    QToolButton* playlistPlayButton() const { return m_playlistPlay; }
    QToolButton* createPlaylistButton() const { return m_createPlaylist; }
    QLabel* playlistKindLabel() const { return m_playlistKind; }
    // Whether the header's actions stand on their own row (a header narrower than 720).
    bool playlistActionsWrapped() const { return m_actionsWrapped; }
    // The sideways scroller the header's actions stand in.
    QScrollArea* playlistActionsScroll() const { return m_playlistActionsScroll; }

    // ---- for tests and assistive technology
    QList<DownloadManagerTabButton*> tabButtons() const;
    QLineEdit* searchField() const;
    CollapsibleDownloadSearch* search() const { return m_search; }
    QToolButton* sortButton() const { return m_sort; }
    QToolButton* filterToggle() const { return m_filterToggle; }
    QString filterBadge() const;
    ToolbarSelectButton* selectVisibleButton() const { return m_selectVisible; }
    QToolButton* batchActionsButton() const { return m_batchActions; }
    QToolButton* pauseAllButton() const { return m_pauseAll; }
    QToolButton* resumeAllButton() const { return m_resumeAll; }
    QToolButton* historyOverflowButton() const { return m_overflow; }
    DownloadViewModeMenu* viewModeMenu() const { return m_viewMode; }
    DownloadManagerControlsScroll* controlsScroll() const { return m_controlsScroll; }
    DownloadManagerControlsScroll* tabsScroll() const { return m_tabsScroll; }
    QWidget* filterPanel() const { return m_filterPanel; }
    QStackedWidget* body() const { return m_body; }
    PlaylistLibraryView* libraryView() const { return m_library; }
    DownloadResultsAnnouncer* announcer() const { return m_announcer; }
    // The body page shown: "list", "state", "library", "loading", "post".
    QString bodyPage() const;
    QString statePanelTitle() const;
    // Whether the state panel is drawn in its compact form (a height below 260).
    bool statePanelCompact() const { return m_stateCompact; }
    QWidget* historyFooter() const { return m_footer; }
    QMenu* buildSortMenu();
    QMenu* buildBatchActionsMenu();
    QMenu* buildHistoryOverflowMenu();
    // The chip texts of each filter row, in order, and the row's more-menu entries.
    QList<QStringList> filterRowChips() const;
    QList<QStringList> filterRowMore() const;

    // The standard layout's card: a 1-pixel border with 6-pixel corners and a light shadow below;
    // empty for the pelkin layout, which draws no frame.
    static constexpr int kCardRadius = 6;
    static constexpr int kCardInset = 1;
    static constexpr int kCardShadow = 2;
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar(QVBoxLayout* column);
    void buildToolbarControls();
    void buildFilterStrip(QVBoxLayout* column);
    void ensurePlaylistHeader();
    void buildBody(QVBoxLayout* column);
    void ensureStatePage();
    void connectList();
    void refresh();
    void rebuildTabs();
    void placeTabsRow(bool scrolling);
    void rebuildControls();
    void rebuildFilterPanel();
    // The filter panel's rows, each a step of rebuildFilterPanel.
    struct FilterChipSpec;
    struct FilterChipMemory;
    void addFilterRow(const QString& label, const QString& icon, const QList<FilterChipSpec>& chips,
                      const QList<FilterChipSpec>& more, const FilterChipMemory& memory);
    void addPlatformFilterRow(const FilterChipMemory& memory);
    void addDateFilterRow(const FilterChipMemory& memory);
    void addStatusFilterRow(const FilterChipMemory& memory);
    void addMediaFilterRow(const FilterChipMemory& memory);
    void addPelkinFilterHeader();
    void rebuildBody();
    // The steps of rebuildBody: an open post, the state panel, the panel for no results, the list.
    bool showOpenPost();
    void showStatePanel(const QString& icon, const QString& title, const QString& message, const QString& action,
                        std::function<void()> run, const QString& actionIcon = QString(), bool tonal = false);
    void showNoResults(bool keepPlaylist);
    void feedList();
    void rebuildPlaylistHeader();
    void rebuildFooter();
    void arrangePlaylistHeader();
    void fitPlaylistActions();
    void applyStateCompactness();
    void activateTab(FilterTab tab);
    void showDownloadsScope(std::optional<DownloadHistoryQuickScope> scope);
    void schedulePrune();
    void updatePlaylistRowActions();
    void updateGroupDialog();
    // Forgets the open post and its view without drawing anew.
    void dropOpenPost();
    QList<qint64> visibleIds() const;
    bool hasSelection() const;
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
    bool m_actionsWrapped = false;
    bool m_stateCompact = false;
    std::optional<DownloadList> m_fedList;

    QWidget* m_toolbar = nullptr;
    QWidget* m_toolbarParts = nullptr;
    QWidget* m_tabsRow = nullptr;
    DownloadManagerControlsScroll* m_tabsScroll = nullptr;
    QWidget* m_controls = nullptr;
    DownloadManagerControlsScroll* m_controlsScroll = nullptr;
    QWidget* m_selectionRow = nullptr;
    QWidget* m_selectionBar = nullptr;
    QWidget* m_divider = nullptr;
    CollapsibleDownloadSearch* m_search = nullptr;
    QToolButton* m_sort = nullptr;
    QToolButton* m_filterToggle = nullptr;
    QToolButton* m_clearAll = nullptr;
    QToolButton* m_pauseAll = nullptr;
    QToolButton* m_resumeAll = nullptr;
    QToolButton* m_batchActions = nullptr;
    DownloadViewModeMenu* m_viewMode = nullptr;
    QToolButton* m_overflow = nullptr;
    ToolbarSelectButton* m_selectVisible = nullptr;
    bool m_pelkinControlOrder = false;
    QWidget* m_filterPanel = nullptr;
    QVBoxLayout* m_filterRows = nullptr;
    QVBoxLayout* m_column = nullptr;
    DownloadResultsAnnouncer* m_announcer = nullptr;
    QWidget* m_playlistHeader = nullptr;
    QGridLayout* m_playlistHeaderGrid = nullptr;
    QWidget* m_playlistTitleColumn = nullptr;
    ElidedLabel* m_playlistTitle = nullptr;
    QLabel* m_playlistKind = nullptr;
    QWidget* m_playlistActions = nullptr;
    QScrollArea* m_playlistActionsScroll = nullptr;
    QToolButton* m_addItems = nullptr;
    QToolButton* m_playlistPlay = nullptr;
    QToolButton* m_playlistMore = nullptr;
    QToolButton* m_createPlaylist = nullptr;
    DownloadManagerPlaylistServices m_playlists;
    QStackedWidget* m_body = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_statePage = nullptr;
    QWidget* m_stateBox = nullptr;
    QLabel* m_stateIcon = nullptr;
    QString m_stateIconName;
    QLabel* m_stateTitle = nullptr;
    QLabel* m_stateMessage = nullptr;
    QPushButton* m_stateAction = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_footer = nullptr;
    PlaylistLibraryView* m_library = nullptr;
    QDialog* m_groupDialog = nullptr;
    std::optional<PlaylistLibraryItem> m_groupItem;
    DownloadsList* m_groupList = nullptr;
    ElidedLabel* m_groupTitle = nullptr;
    QLabel* m_groupCount = nullptr;
    QToolButton* m_groupPlay = nullptr;
    std::optional<QString> m_openPostKey;
    std::optional<QString> m_openPostTitle;
    TikTokPostDetailView* m_postView = nullptr;
    std::function<void()> m_onPostOpened;
    TikTokPostDetailView::Callbacks m_postCallbacks;
    QList<QStringList> m_rowChips;
    QList<QStringList> m_rowMore;
};

// The downloads of a playlist that can be played here: finished audio and video, in order.
QList<DownloadEntity> playablePlaylistDownloads(const PlaylistLibraryItem& item);

} // namespace tarvo
