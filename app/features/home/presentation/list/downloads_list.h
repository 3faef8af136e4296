#pragma once

#include "features/home/presentation/list/download_list_item.h"
#include "features/home/presentation/list/download_list_executions.h"
#include "features/home/presentation/list/download_row_delegate.h"
#include "features/home/presentation/list/download_row_painter.h"
#include "features/home/presentation/list/downloads_list_rows.h"

#include <QListView>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QPushButton;
class QStackedLayout;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;

namespace tarvo {

class DownloadsListKeys;
class DownloadsListModel;
class DownloadsListMotion;
class DownloadsListPointer;
class DownloadProgressSource;
class DownloadRowActionOverlay;
class DownloadEmptyStateView;

// The scrolling list of the download manager. It shows ready rows of a history page, or builds
// single rows from a plain list of downloads, and owns the keyboard focus of its rows.
class DownloadsList : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> loadMore;
        std::function<void(bool)> atTopChanged;
        std::function<QCoro::Task<>()> applyPendingResults;
        std::function<void(QString)> openPlaylist;
        std::function<void(PlaylistExecutionSession)> openExecution;
        // Enter or a click on a row: show the download (seed playback, right panel).
        std::function<void(DownloadEntity)> openDownload;
        // A grouped TikTok post row: shown in place of the list.
        std::function<void(GroupedItem)> openTikTokPost;
        // Carries out an execution row's menu action; without it the row has no retry and no menu.
        std::function<void(PlaylistExecutionSession, PlaylistExecutionAction)> executionAction;
        // Retries an execution's failed items (after a sign-in, for an item that needs one).
        std::function<QCoro::Task<>(PlaylistExecutionSession)> retryExecution;
        // The shared sign-in flow: a key that refuses a second flow, the source to sign in to and
        // the retry to run once signed in.
        std::function<QCoro::Task<>(QString key, QString sourceUrl, std::function<QCoro::Task<>()> retry)> signInAndRetry;
        // A user playlist is open: its rows can leave it or move one place.
        std::function<void(DownloadEntity)> removeFromPlaylist;
        std::function<void(DownloadEntity)> movePlaylistItemUp;
        std::function<void(DownloadEntity)> movePlaylistItemDown;
        // Offered by the empty list: the browser to find something to download in.
        std::function<void()> openBrowser;
    };

    explicit DownloadsList(QWidget* parent = nullptr);
    ~DownloadsList() override;

    // Live mode: one row per download, in the given order, unless rows are given.
    void setDownloads(const DownloadList& downloads);
    // History mode: the rows to show; none returns to live mode.
    void setItems(const std::optional<QList<DownloadListItem>>& items);
    // Rows shown in front of the paged rows: executions started that the history does not list yet.
    void setPendingExecutionRows(const QList<DownloadListItem>& rows);
    // Live mode: the running session and whether source playlists and batches fold into one row.
    void setLiveGrouping(const std::optional<PlaylistSession>& session, bool groupSourcePlaylists);
    // Live mode, while source playlists fold: the executions shown as rows of their own, each
    // standing for its downloads.
    void setLiveExecutions(LiveListExecutions executions);
    // Live mode: the user playlists' memberships, whose members stand together in playlist order;
    // none keeps every download where it is.
    void setUserPlaylistMemberships(const QList<UserPlaylistMembership>& memberships);
    const LiveListExecutions& liveExecutions() const { return m_content.executions; }
    // Live mode: whether the executions get rows (not inside an open playlist), and which of them
    // and in which order, by the filter's search and sort.
    void setExecutionQuery(bool include, LiveExecutionQuery query);
    void setHasPendingResults(bool pending);
    void setPendingDeletionIds(const QSet<qint64>& ids);
    // The link being analysed shows as a row at the top until its download is in the list.
    void setExtractionState(const std::optional<ExtractionState>& state);
    // The batch being prepared shows as a row at the top until its downloads are in the list (or,
    // grouping source playlists, as the group those downloads join).
    void setActiveSession(const std::optional<PlaylistSession>& session);
    // Whether those two rows of work not yet in the list show at all (not inside an open playlist).
    void setIncludeProvisionalWork(bool include);
    bool includesProvisionalWork() const { return m_content.includeProvisionalWork; }
    void setCallbacks(Callbacks callbacks);
    const Callbacks& callbacks() const { return m_callbacks; }
    // A bar shown above the rows (the batch operations while something is selected).
    void setTopBar(QWidget* bar);
    // The toolbar above everything (search, view mode).
    void setHeader(QWidget* header);
    // The rows in a bordered card, inset 32 at the sides, 4 above and 24 below (a screen of its
    // own); off, they fill the list's area.
    void setUseOuterPanel(bool use);
    bool usesOuterPanel() const { return m_useOuterPanel; }
    // Whether an empty list says so (its picture, message and the way to the browser); off, an
    // empty list shows nothing at all.
    void setShowEmptyState(bool show);
    QWidget* panel() const { return m_panel; }
    // A view shown instead of the rows while asked (the playlist library of the playlist tab).
    void setAlternateView(QWidget* view);
    void showAlternateView(bool show);
    void setProgressRegistry(DownloadProgressSource* registry);
    // Rows repaint when a YouTube address refresh starts, moves on or ends.
    void setRecoveryRegistry(DownloadRecoveryAttempts* recovery);
    void setFileMissingIds(const QSet<qint64>& ids);
    // "list", "grid" or "compact" (compact rows exist only for the table brand; elsewhere it is
    // the list). Anything else is the list.
    void setViewMode(const QString& mode);
    QString viewMode() const { return m_viewMode; }

    // The downloads given in live mode, in their order.
    const DownloadList& downloads() const { return m_content.downloads; }
    // The downloads shown are one post's outputs: a click plays on through, or pages through,
    // the clicked one's own kind among them.
    void setScopesPlayback(bool scopes) { m_scopesPlayback = scopes; }
    bool scopesPlayback() const { return m_scopesPlayback; }
    // The records among these that the rows show now (the ones a filter leaves), in their order:
    // what the batch actions may touch.
    DownloadList shownAmong(const DownloadList& records) const;
    DownloadsListModel* model() const { return m_model; }
    QListView* view() const { return m_view; }
    DownloadRowDelegate* delegate() const { return m_delegate; }
    QPushButton* refreshButton() const { return m_refresh; }
    QWidget* emptyState() const { return m_empty; }
    // The real buttons over the keyboard-focused row.
    DownloadRowActionOverlay* rowActions() const { return m_rowActions; }
    // Turns the rings of work without a known end and sweeps the shimmer of pictures still to
    // come, while such a row is shown and the desktop allows animations.
    QTimer* spinTimer() const;

    // The keys of the list (arrows, J, K, Enter, Space, Escape); whether one was handled.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void focusRow(int row);
    // The ease that brings a focused row into view (200 ms; at once when the desktop asks for no
    // animations).
    QVariantAnimation* scrollEase() const;
    // The 150 ms change of the rows' selection marks; it does not run while the desktop asks for
    // no animations.
    QVariantAnimation* selectionEase() const;
    // The 150 ms fade of a playable picture's darkening and play mark under the pointer, and the
    // 200 ms fade of the focused row's ring.
    QVariantAnimation* playMarkFade() const;
    QVariantAnimation* focusRingFade() const;
    // The 200 ms change of a state rail's colour when its download's status changes.
    QVariantAnimation* railEase() const;
    // Applies the waiting results keeping the row at the viewport's top where it was.
    QCoro::Task<> refreshPreservingAnchor();
    void clearNavigation();

Q_SIGNALS:
    void rowPartClicked(const tarvo::DownloadListItem& item, tarvo::DownloadRowPart part, const QPoint& globalPos);
    void rowContextMenuRequested(const tarvo::DownloadListItem& item, const QPoint& globalPos);
    // A double click on a grid tile outside selection mode (list rows have no double click).
    void tileDoubleClicked(const tarvo::DownloadListItem& item);

private:
    // The parts the constructor assembles, in the order they stand.
    void buildRefreshButton();
    QWidget* buildPanel();
    void buildRowsView(QWidget* body);
    void buildEmptyState(QWidget* body);
    void buildMotionAndPointer();
    void wirePagingAndClicks();
    void buildRowActions();
    void wireView(QWidget* body);

    void rebuild();
    void reconcileFocus(const QList<DownloadListRowKey>& previousKeys);
    void checkPaging();
    void showRows(bool any);
    void layoutGrid();
    void activatePart(int row, DownloadRowPart part, const QPoint& globalPos);
    bool eventFilter(QObject* watched, QEvent* event) override;

    DownloadsListModel* m_model = nullptr;
    QListView* m_view = nullptr;
    DownloadRowDelegate* m_delegate = nullptr;
    DownloadsListMotion* m_motion = nullptr;
    DownloadsListPointer* m_pointer = nullptr;
    DownloadsListKeys* m_keys = nullptr;
    DownloadRowActionOverlay* m_rowActions = nullptr;
    QPushButton* m_refresh = nullptr;
    QWidget* m_empty = nullptr;
    DownloadEmptyStateView* m_emptyMessage = nullptr;
    QWidget* m_alternate = nullptr;
    bool m_showAlternate = false;
    QVBoxLayout* m_column = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_panelHost = nullptr;
    QWidget* m_panel = nullptr;
    bool m_useOuterPanel = false;
    bool m_showEmptyState = true;
    Callbacks m_callbacks;
    // What the rows are made of.
    DownloadsListContent m_content;
    bool m_scopesPlayback = false;
    bool m_hasPendingResults = false;
    int m_loadMoreCount = -1;
    int m_pagingInputCount = -1;
    std::optional<bool> m_atTop;
    QString m_viewMode = QStringLiteral("list");
};

} // namespace tarvo
