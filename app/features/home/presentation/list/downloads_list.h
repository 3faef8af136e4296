#pragma once

#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/presentation/providers/download_list_state_providers.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"
#include "features/home/presentation/list/download_list_item.h"
#include "features/home/presentation/list/download_list_executions.h"
#include "features/home/presentation/list/download_row_painter.h"

#include <QElapsedTimer>
#include <QColor>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;
class QVariantAnimation;

namespace tarvo {

class DownloadsListModel;
class DownloadProgressSource;
class DownloadRowActionOverlay;
class DownloadThumbnailStore;

// What moves on the painted rows, by key: a progress bar going to its new value (200 ms), a focus
// ring or a tile's border and more button coming and going. A value seen for the first time stands
// at once, and so does every change while the desktop asks for no animations; a change moves from
// where the value stands to the new one with an ease-out curve.
class DownloadRowMotion : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;
    using QObject::QObject;
    // The value to draw now for the key, whose own value is target (clamped to 0..1).
    double drawn(const QString& key, double target, int durationMs = kDurationMs);
    bool moving() const;

Q_SIGNALS:
    // A bar moved: the rows repaint.
    void frame();

private:
    struct Motion {
        double value = 0;
        double target = 0;
        QPointer<QVariantAnimation> animation;
    };
    QHash<QString, Motion> m_rows;
};

// Paints every row from the row layout; no widget per row.
class DownloadRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    DownloadRowDelegate(DownloadsListModel* model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    DownloadRowState stateFor(const QStyleOptionViewItem& option, int row) const;
    void setCompact(bool compact) { m_compact = compact; }
    void setExecutionHandlers(bool actions, bool retry)
    {
        m_executionActions = actions;
        m_executionRetry = retry;
    }
    // Whether a finished download's row offers the studio button; none offers it nowhere.
    void setStudioOffer(std::function<bool(const DownloadEntity&)> offer) { m_studioOffer = std::move(offer); }
    // The YouTube address refreshes under way, which the table brand's rows tell; none tells none.
    void setRecovery(const DownloadRecoveryAttempts* recovery) { m_recovery = recovery; }
    // Grid tiles of the given cell size instead of rows; none for rows.
    void setGridCell(const std::optional<QSize>& cell) { m_gridCell = cell; }
    void setSpinAngle(int degrees) { m_spinAngle = degrees; }
    // Where the shimmer of pictures still to come stands; none keeps it still.
    void setShimmerPhase(std::optional<double> phase) { m_shimmerPhase = phase; }
    // The selection marks on their way to their new look (id: whether it is now selected) and how
    // far they have come; none at rest.
    // The picture whose darkening and play mark are fading in or out, and how far they show.
    void setPlayMark(const std::optional<DownloadListRowKey>& row, double shown)
    {
        m_playRow = row;
        m_playShown = shown;
    }
    // How far the focused row's ring has faded in.
    void setFocusRing(double shown) { m_focusRing = shown; }
    // The state rails on their way from one status's colour to another's, and how far they are.
    void setRailTurn(const QHash<qint64, std::pair<QColor, QColor>>* turning, double progress)
    {
        m_railTurning = turning;
        m_railTurn = progress;
    }
    void setSelectionTurn(const QHash<qint64, bool>* turning, double progress)
    {
        m_selectionTurning = turning;
        m_selectionTurn = progress;
    }
    // Where the pointer is over the view, for what answers it within a row (none once it left).
    void setPointer(const std::optional<QPointF>& point) { m_pointer = point; }
    bool isGrid() const { return m_gridCell.has_value(); }
    DownloadThumbnailStore* thumbnails() const { return m_thumbnails; }
    DownloadRowMotion* rowMotion() const { return m_motion; }
    DownloadRowLayout layoutFor(const QRectF& rect, const DownloadListItem& item, const DownloadRowState& state) const;
    // What a painted control says: its tooltip and the name assistive technology reads.
    QString partLabel(const DownloadListItem& item, const DownloadRowLayout& layout, DownloadRowPart part) const;

Q_SIGNALS:
    // A click on a painted part of a row; globalPos for menus.
    void partClicked(int row, tarvo::DownloadRowPart part, const QPoint& globalPos);
    void contextMenuRequested(int row, const QPoint& globalPos);
    // A picture arrived: the rows showing it repaint.
    void thumbnailReady();

private:
    DownloadsListModel* m_model;
    DownloadThumbnailStore* m_thumbnails = nullptr;
    DownloadRowMotion* m_motion = nullptr;
    bool m_compact = false;
    std::optional<QSize> m_gridCell;
    bool m_executionActions = false;
    bool m_executionRetry = false;
    std::function<bool(const DownloadEntity&)> m_studioOffer;
    QPointer<const DownloadRecoveryAttempts> m_recovery;
    int m_spinAngle = 90;
    std::optional<double> m_shimmerPhase;
    std::optional<DownloadListRowKey> m_playRow;
    double m_playShown = 0.0;
    double m_focusRing = 1.0;
    const QHash<qint64, std::pair<QColor, QColor>>* m_railTurning = nullptr;
    double m_railTurn = 1.0;
    const QHash<qint64, bool>* m_selectionTurning = nullptr;
    double m_selectionTurn = 1.0;
    std::optional<QPointF> m_pointer;
};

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
    const LiveListExecutions& liveExecutions() const { return m_executions; }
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
    bool includesProvisionalWork() const { return m_includeProvisionalWork; }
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
    const DownloadList& downloads() const { return m_downloads; }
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
    QTimer* spinTimer() const { return m_spin; }

    // The keys of the list (arrows, J, K, Enter, Space, Escape); whether one was handled.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void focusRow(int row);
    // The ease that brings a focused row into view (200 ms; at once when the desktop asks for no
    // animations).
    QVariantAnimation* scrollEase() const { return m_scrollEase; }
    // The 150 ms change of the rows' selection marks; it does not run while the desktop asks for
    // no animations.
    QVariantAnimation* selectionEase() const { return m_selectionEase; }
    // The 150 ms fade of a playable picture's darkening and play mark under the pointer, and the
    // 200 ms fade of the focused row's ring.
    QVariantAnimation* playMarkFade() const { return m_playFade; }
    QVariantAnimation* focusRingFade() const { return m_focusFade; }
    // The 200 ms change of a state rail's colour when its download's status changes.
    QVariantAnimation* railEase() const { return m_railEase; }
    // Applies the waiting results keeping the row at the viewport's top where it was.
    QCoro::Task<> refreshPreservingAnchor();
    void clearNavigation();

Q_SIGNALS:
    void rowPartClicked(const tarvo::DownloadListItem& item, tarvo::DownloadRowPart part, const QPoint& globalPos);
    void rowContextMenuRequested(const tarvo::DownloadListItem& item, const QPoint& globalPos);
    // A double click on a grid tile outside selection mode (list rows have no double click).
    void tileDoubleClicked(const tarvo::DownloadListItem& item);

private:
    void rebuild();
    void reconcileFocus(const QList<DownloadListRowKey>& previousKeys);
    // The least scrolling that shows the whole row, its end at the viewport's end when it lies below.
    void scrollRowIntoView(int row);
    void checkPaging();
    void showRows(bool any);
    void layoutGrid();
    void activatePart(int row, DownloadRowPart part, const QPoint& globalPos);
    bool eventFilter(QObject* watched, QEvent* event) override;

    DownloadsListModel* m_model = nullptr;
    QListView* m_view = nullptr;
    DownloadRowDelegate* m_delegate = nullptr;
    DownloadRowActionOverlay* m_rowActions = nullptr;
    QPushButton* m_refresh = nullptr;
    QTimer* m_spin = nullptr;
    QVariantAnimation* m_scrollEase = nullptr;
    QVariantAnimation* m_selectionEase = nullptr;
    QVariantAnimation* m_playFade = nullptr;
    QVariantAnimation* m_focusFade = nullptr;
    QVariantAnimation* m_railEase = nullptr;
    // The rail colours of the shown rows as last painted, and those on their way to a new one.
    QHash<qint64, QColor> m_railShown;
    QHash<qint64, std::pair<QColor, QColor>> m_railTurning;
    void followRails();
    std::optional<DownloadListRowKey> m_playRow;
    double m_playShown = 0.0;
    // Fades the play mark in over the picture under the pointer, or out when none is.
    void followPlayMark(const QPoint& at);
    void repaintRowOfKey(const std::optional<DownloadListRowKey>& key);
    QHash<qint64, bool> m_selectionTurning;
    QSet<qint64> m_shownSelection;
    void turnSelectionMarks(const QSet<qint64>& selection);
    int m_spinAngle = 90;
    QElapsedTimer m_motionClock;
    void followSpinningRows();
    // The first and last rows the viewport shows (or would, once laid out).
    std::pair<int, int> shownRowRange() const;
    // A press held on a row toggles its selection; the release that ends it clicks nothing.
    QTimer* m_longPress = nullptr;
    int m_longPressRow = -1;
    QPoint m_pressPoint;
    bool m_longPressed = false;
    QWidget* m_empty = nullptr;
    QWidget* m_emptyMessage = nullptr;
    QWidget* m_alternate = nullptr;
    bool m_showAlternate = false;
    QVBoxLayout* m_column = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_panelHost = nullptr;
    QWidget* m_panel = nullptr;
    bool m_useOuterPanel = false;
    bool m_showEmptyState = true;
    Callbacks m_callbacks;
    DownloadList m_downloads;
    bool m_scopesPlayback = false;
    std::optional<QList<DownloadListItem>> m_items;
    QList<DownloadListItem> m_pendingExecutionRows;
    QSet<qint64> m_pendingDeletions;
    std::optional<PlaylistSession> m_session;
    std::optional<ExtractionState> m_extraction;
    std::optional<PlaylistSession> m_activeSession;
    bool m_groupSourcePlaylists = false;
    LiveListExecutions m_executions;
    QList<UserPlaylistMembership> m_memberships;
    bool m_includeExecutions = true;
    bool m_includeProvisionalWork = true;
    LiveExecutionQuery m_executionQuery;
    bool m_hasPendingResults = false;
    int m_loadMoreCount = -1;
    int m_pagingInputCount = -1;
    std::optional<bool> m_atTop;
    QString m_viewMode = QStringLiteral("list");
};

} // namespace tarvo
