/*
 * Builds the downloads list and keeps its rows, focus, selection and paging in step with what its
 * owner hands in. Most setters store a changed input in m_content and call rebuild(), which turns
 * it into rows for the model and then updates the shown page, the motion, the focus and the
 * paging. Clicks from the delegate, the focused row's buttons and a held press meet in
 * activatePart(), which changes the selection or sends a signal. Loading more and refreshing run
 * through the owner's callbacks.
 */
#include "features/home/presentation/list/downloads_list.h"

#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"
#include "features/home/presentation/list/download_grid_card.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_provisional_row.h"
#include "features/home/presentation/list/download_row_action_overlay.h"
#include "features/home/presentation/list/downloads_list_empty_state.h"
#include "features/home/presentation/list/downloads_list_keys.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/list/downloads_list_motion.h"
#include "features/home/presentation/list/downloads_list_panel.h"
#include "features/home/presentation/list/downloads_list_pointer.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

// The steps run in the order of their needs: the panel makes the stack the two views join, the
// motion needs the view and delegate, the pointer needs the motion, and the row buttons need the
// keys object. showRows() comes last because it touches the stack, the panel and the empty
// message.
DownloadsList::DownloadsList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("downloads-list"));
    auto* column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    buildRefreshButton();
    QWidget* body = buildPanel();
    buildRowsView(body);
    buildEmptyState(body);
    column->addWidget(m_panelHost, 1);
    buildMotionAndPointer();
    wirePagingAndClicks();
    buildRowActions();
    wireView(body);
    showRows(false);
}

DownloadsList::~DownloadsList() = default;

void DownloadsList::buildRefreshButton()
{
    m_refresh = new QPushButton(l10n(QStringLiteral("downloads.refresh")), this);
    m_refresh->setObjectName(QStringLiteral("download_history_results_updated"));
    m_refresh->setProperty("variant", QStringLiteral("outlined"));
    m_refresh->setIcon(AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 18));
    // Hidden until setHasPendingResults() finds results waiting, a callback to apply them and rows
    // on show.
    m_refresh->hide();
    m_column->addWidget(m_refresh, 0, Qt::AlignHCenter);
}

// Nests host, panel and body, and answers the body, whose stack holds the rows, the empty message
// and any alternate view. showRows() later changes the host's margins and the panel's outline
// without touching what lies inside.
QWidget* DownloadsList::buildPanel()
{
    // The panel's host keeps the outer insets round it when the list is a card of its own.
    m_panelHost = new QWidget(this);
    m_panelHost->setObjectName(QStringLiteral("downloads-list-panel-host"));
    auto* host = new QVBoxLayout(m_panelHost);
    host->setContentsMargins(0, 0, 0, 0);
    auto* panel = new DownloadListPanel(m_panelHost);
    panel->setObjectName(QStringLiteral("downloads-list-panel"));
    host->addWidget(panel);
    m_panel = panel;
    auto* inside = new QVBoxLayout(panel);
    inside->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(panel);
    body->setObjectName(QStringLiteral("downloads_list_clip"));
    inside->addWidget(body);
    panel->setClipped(body);
    m_stack = new QStackedLayout(body);
    return body;
}

void DownloadsList::buildRowsView(QWidget* body)
{
    m_model = new DownloadsListModel(this);
    m_view = new InsetListView(body);
    m_view->setObjectName(QStringLiteral("list_view_scrollable"));
    m_view->setAccessibleName(l10n(QStringLiteral("downloads.title")));
    m_view->setModel(m_model);
    m_delegate = new DownloadRowDelegate(m_model, this);
    m_view->setItemDelegate(m_delegate);
    // A thumbnail arrives after the row was first painted, so its arrival repaints the viewport.
    // qOverload picks the update() that takes no arguments.
    connect(m_delegate, &DownloadRowDelegate::thumbnailReady, m_view->viewport(), qOverload<>(&QWidget::update));
    // Uniform rows: the view never asks 10,000 rows for their size.
    m_view->setUniformItemSizes(true);
    m_view->setLayoutMode(QListView::SinglePass);
    // checkPaging() and refreshPreservingAnchor() read the scroll bar's value as pixels; scrolling
    // by item would make it count something else.
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that stays put keeps the viewport's width the same as rows come and go, and
    // layoutGrid() works out its columns from that width.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The view's own selection stays off: what is selected is a set of download ids in the model,
    // changed in activatePart().
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setMouseTracking(true);
    m_view->viewport()->setAttribute(Qt::WA_Hover, true);
    m_view->setFrameShape(QFrame::NoFrame);
    // A little air above the first row and below the last; the table brand's frame meets the edges.
    if (!DownloadListStyle::usesTableFrame())
        static_cast<InsetListView*>(m_view)->setInset(4, 8);
    // Keyboard moves come back through focusRow(), so they set the focus and scroll to it in one
    // step.
    m_keys = new DownloadsListKeys(m_model, m_view, [this](int row) { focusRow(row); }, this);
    m_view->installEventFilter(m_keys);
    m_view->viewport()->installEventFilter(m_keys);
    m_view->viewport()->installEventFilter(this);
    m_stack->addWidget(m_view);
}

void DownloadsList::buildEmptyState(QWidget* body)
{
    // A list lower than its empty message scrolls the message instead of cutting it.
    auto* emptyScroll = new QScrollArea(body);
    emptyScroll->setObjectName(QStringLiteral("downloads-empty-scroll"));
    emptyScroll->setFrameShape(QFrame::NoFrame);
    // The message fills the area while there is room and scrolls once it needs more.
    emptyScroll->setWidgetResizable(true);
    emptyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    emptyScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    emptyScroll->viewport()->setAutoFillBackground(false);
    m_emptyMessage = new DownloadEmptyStateView(emptyScroll);
    m_emptyMessage->setAutoFillBackground(false);
    emptyScroll->setWidget(m_emptyMessage);
    m_empty = emptyScroll;
    m_stack->addWidget(m_empty);
}

void DownloadsList::buildMotionAndPointer()
{
    m_motion = new DownloadsListMotion(m_model, m_view, m_delegate, this);
    // A larger text size grows the tiles' title box, so the cells follow the application font
    // (widgets under the application's style sheet are not told of it themselves).
    qApp->installEventFilter(this);
    m_pointer = new DownloadsListPointer(m_model, m_view, m_delegate, m_motion, this);
    // Qt asks the filter installed last first, so for viewport events the pointer comes before
    // this list, and this list before the keys.
    m_view->viewport()->installEventFilter(m_pointer);
    // Holding a row down takes the same path as a click on its selection mark.
    connect(m_pointer, &DownloadsListPointer::pressHeld, this,
            [this](int row, const QPoint& global) { activatePart(row, DownloadRowPart::selection, global); });
}

void DownloadsList::wirePagingAndClicks()
{
    // A slot cannot wait for the coroutine, so QCoro::connect() takes the task with this list as
    // context and nothing to do afterwards.
    connect(m_refresh, &QPushButton::clicked, this, [this] { QCoro::connect(refreshPreservingAnchor(), this, [] {}); });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        checkPaging();
        m_motion->followSpinningRows();
    });
    // New rows or a new layout change the distance to the end without moving the bar, so the range
    // is watched as well as the value.
    connect(m_view->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkPaging(); });
    connect(m_delegate, &DownloadRowDelegate::partClicked, this, &DownloadsList::activatePart);
}

void DownloadsList::buildRowActions()
{
    // The focused row's buttons follow its place, its content and the keyboard focus.
    m_rowActions = new DownloadRowActionOverlay(this, m_model, m_view, m_delegate, m_keys);
    connect(m_rowActions, &DownloadRowActionOverlay::partActivated, this, &DownloadsList::activatePart);
    auto refreshActions = [this] { m_rowActions->refresh(); };
    connect(m_model, &DownloadsListModel::focusedIdentityChanged, this, refreshActions);
    connect(m_model, &DownloadsListModel::selectionChanged, this, refreshActions);
    connect(m_model, &QAbstractItemModel::modelReset, this, refreshActions);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, refreshActions);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, refreshActions);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, refreshActions);
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        // Progress ticks repaint many rows: only the focused one moves the buttons.
        const std::optional<QString>& focused = m_model->focusedIdentity();
        // With nothing focused, or the focused item no longer in the model, the row is negative
        // and lies before any valid range, so the buttons stay as they are.
        const int row = focused ? m_model->rowOfIdentity(*focused) : -1;
        if (row >= from.row() && row <= to.row())
            m_rowActions->refresh();
    });
    // Scrolling moves the focused row under its buttons, which have to be placed anew.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, refreshActions);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, refreshActions);
}

void DownloadsList::wireView(QWidget* body)
{
    m_view->installEventFilter(this);
    // The body is the view's parent, the third widget whose move, resize, show or hide makes
    // eventFilter() place the row buttons again.
    body->installEventFilter(this);
    m_refresh->installEventFilter(this);
    connect(m_delegate, &DownloadRowDelegate::contextMenuRequested, this, [this](int row, QPoint global) {
        // In selection mode a row has no menu; a grid tile keeps its menu.
        if (row >= 0 && row < m_model->rowCount() && (!m_model->selectionMode() || m_delegate->isGrid()))
            Q_EMIT rowContextMenuRequested(m_model->liveItem(row), global);
    });
    connect(m_view, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        // Double clicks count on tiles alone, and not in selection mode, where a click already
        // toggles the tile.
        if (m_delegate->isGrid() && index.isValid() && index.row() < m_model->rowCount() && !m_model->selectionMode())
            Q_EMIT tileDoubleClicked(m_model->liveItem(index.row()));
    });
}

QTimer* DownloadsList::spinTimer() const { return m_motion->spinTimer(); }

QVariantAnimation* DownloadsList::scrollEase() const { return m_motion->scrollEase(); }

QVariantAnimation* DownloadsList::selectionEase() const { return m_motion->selectionEase(); }

QVariantAnimation* DownloadsList::playMarkFade() const { return m_motion->playMarkFade(); }

QVariantAnimation* DownloadsList::focusRingFade() const { return m_motion->focusRingFade(); }

QVariantAnimation* DownloadsList::railEase() const { return m_motion->railEase(); }

// Decides what a click on a row's part does, in three steps: work without a download offers its
// primary action alone, a selection click toggles a single download, and what is left goes out as
// rowPartClicked. The order matters, since the first two end the click.
void DownloadsList::activatePart(int row, DownloadRowPart part, const QPoint& global)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy of the item, so it stays whole even if a handler of the signals below changes the
    // rows.
    const DownloadListItem item = m_model->liveItem(row);
    // Work without a download takes no tap and no selection; its one control is cancel.
    if (provisionalRowContentOf(item) && !(m_delegate->isGrid() && std::holds_alternative<PlaylistSessionItem>(item))) {
        if (part == DownloadRowPart::primaryAction)
            Q_EMIT rowPartClicked(item, part, global);
        return;
    }
    // In selection mode a click on a button selects instead of running its action. Items other
    // than single downloads have no id to toggle, and their click ends here too.
    if (part == DownloadRowPart::selection || (part != DownloadRowPart::none && m_model->selectionMode())) {
        if (const auto* single = std::get_if<SingleItem>(&item)) {
            QSet<qint64> next = m_model->selectedIds();
            // remove() tells whether the id was there, which makes this a toggle: with 3 and 7
            // selected, a click on 7 leaves 3, and a click on 9 gives 3, 7 and 9.
            if (!next.remove(single->download().id))
                next.insert(single->download().id);
            m_model->setSelectedIds(next);
        }
        return;
    }
    Q_EMIT rowPartClicked(item, part, global);
}

void DownloadsList::setCallbacks(Callbacks callbacks)
{
    m_callbacks = std::move(callbacks);
    // The delegate learns just whether these callbacks exist, so that rows offer no retry or menu
    // the list cannot carry out. They are read from m_callbacks because the argument has been
    // moved from.
    m_delegate->setExecutionHandlers(bool(m_callbacks.executionAction), bool(m_callbacks.retryExecution));
    m_emptyMessage->setOpenBrowser(m_callbacks.openBrowser);
    m_keys->setOpens({m_callbacks.openExecution, m_callbacks.openPlaylist, m_callbacks.openDownload});
    m_view->viewport()->update();
}

void DownloadsList::setAlternateView(QWidget* view)
{
    m_alternate = view;
    m_stack->addWidget(view);
    showRows(m_model->rowCount() > 0);
}

void DownloadsList::showAlternateView(bool show)
{
    // Stays false while no alternate view is set, so showRows() does not hand the stack a null
    // widget.
    m_showAlternate = show && m_alternate;
    showRows(m_model->rowCount() > 0);
}

void DownloadsList::setHeader(QWidget* header)
{
    header->setParent(this);
    m_column->insertWidget(0, header);
}

void DownloadsList::setTopBar(QWidget* bar)
{
    bar->setParent(this);
    // setHeader() also inserts at 0, so whichever is set later stands on top: header first and bar
    // second puts the bar above the header.
    m_column->insertWidget(0, bar);
}

// Keeps the given order and leaves out the records that the model does not show.
DownloadList DownloadsList::shownAmong(const DownloadList& records) const
{
    DownloadList shown;
    for (auto at = records.begin(); at != records.end(); ++at)
        if (m_model->showsDownload(at->id))
            shown.append(at.record());
    return shown;
}

void DownloadsList::setProgressRegistry(DownloadProgressSource* registry) { m_model->setProgressRegistry(registry); }

void DownloadsList::setFileMissingIds(const QSet<qint64>& ids) { m_model->setFileMissingIds(ids); }

void DownloadsList::setViewMode(const QString& mode)
{
    // Any other name falls back to the list: "tiles" becomes "list", and asking for it while the
    // list is on changes nothing.
    const QString effective =
        mode == QLatin1String("grid") || mode == QLatin1String("compact") ? mode : QStringLiteral("list");
    if (effective == m_viewMode)
        return;
    m_viewMode = effective;
    const bool grid = effective == QLatin1String("grid");
    // Compact rows exist only with the table frame; elsewhere the compact mode keeps its name but
    // has the rows of the list.
    m_delegate->setCompact(effective == QLatin1String("compact") && DownloadListStyle::usesTableFrame());
    m_view->setObjectName(grid ? QStringLiteral("downloads_grid_view") : QStringLiteral("list_view_scrollable"));
    if (grid) {
        m_view->setViewMode(QListView::IconMode);
        // Icon mode lets items be dragged about unless told otherwise; Static holds the tiles in
        // their cells.
        m_view->setMovement(QListView::Static);
        m_view->setFlow(QListView::LeftToRight);
        m_view->setWrapping(true);
        m_view->setResizeMode(QListView::Adjust);
        m_view->setSpacing(0);
        // layoutGrid() returns at once unless m_viewMode already says grid, so the mode is stored
        // before this call.
        layoutGrid();
    } else {
        m_delegate->setGridCell(std::nullopt);
        m_view->setViewMode(QListView::ListMode);
        m_view->setFlow(QListView::TopToBottom);
        m_view->setWrapping(false);
        // An empty size turns the view's grid off; the last tile size would otherwise space the
        // rows.
        m_view->setGridSize(QSize());
        m_view->doItemsLayout();
    }
    // Run again because the panel's outline depends on the view mode: tiles have none.
    showRows(m_model->rowCount() > 0);
    m_view->viewport()->update();
    m_rowActions->refresh();
}

void DownloadsList::layoutGrid()
{
    if (m_viewMode != QLatin1String("grid"))
        return;
    const int width = m_view->viewport()->width();
    const DownloadGridMetrics metrics = DownloadGridMetrics::forWidth(width, downloadGridTextScale(QApplication::font()));
    // The grid cell is the tile plus the 12 between tiles; the 8 of inner inset at each side is
    // what is left of the width.
    const QSize grid(std::max(1, (width - 4) / metrics.columns), metrics.cell.height() + 12);
    const QSize tile(grid.width() - 12, metrics.cell.height());
    // Resize events come in numbers, and a new layout of many tiles is costly, so an unchanged
    // cell ends here.
    if (m_delegate->isGrid() && m_view->gridSize() == grid)
        return;
    m_delegate->setGridCell(tile);
    m_view->setGridSize(grid);
    m_view->doItemsLayout();
    m_rowActions->refresh();
}

bool DownloadsList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationFontChange) {
        layoutGrid();
        m_view->viewport()->update();
        // Answering false lets the font change travel on to the rest of the application.
        return false;
    }
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        layoutGrid();
        // Another viewport size shows other rows, so which of them have turning rings is looked at
        // again.
        m_motion->followSpinningRows();
    }
    // The refresh mark takes the button's text colour, also after a theme change.
    if (watched == m_refresh && event->type() == QEvent::PaletteChange)
        m_refresh->setIcon(AppIcon::icon(QStringLiteral("refresh"), m_refresh->palette().color(QPalette::ButtonText), 18));
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        // The viewport is watched from buildRowsView() on, before the row buttons are made, hence
        // the check of m_rowActions.
        if (m_rowActions && (watched == m_view || watched == m_view->viewport() || watched == m_view->parentWidget()))
            m_rowActions->refresh();
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void DownloadsList::setDownloads(const DownloadList& downloads)
{
    if (downloads == m_content.downloads)
        return;
    m_content.downloads = downloads;
    // While items are set they decide the rows, and the downloads are merely stored. They take
    // over once setItems() is given none.
    if (!m_content.items)
        rebuild();
}

// None and an empty list differ: none goes back to rows built from the downloads, while an empty
// list shows no rows.
void DownloadsList::setItems(const std::optional<QList<DownloadListItem>>& items)
{
    if (items == m_content.items)
        return;
    m_content.items = items;
    rebuild();
}

void DownloadsList::setPendingExecutionRows(const QList<DownloadListItem>& rows)
{
    if (rows == m_content.pendingExecutionRows)
        return;
    m_content.pendingExecutionRows = rows;
    // These rows matter just while items are set, the reverse of the inputs for live grouping.
    if (m_content.items)
        rebuild();
}

void DownloadsList::setLiveGrouping(const std::optional<PlaylistSession>& session, bool groupSourcePlaylists)
{
    if (session == m_content.session && groupSourcePlaylists == m_content.groupSourcePlaylists)
        return;
    m_content.session = session;
    m_content.groupSourcePlaylists = groupSourcePlaylists;
    if (!m_content.items)
        rebuild();
}

void DownloadsList::setExecutionQuery(bool include, LiveExecutionQuery query)
{
    if (include == m_content.includeExecutions && query == m_content.executionQuery)
        return;
    m_content.includeExecutions = include;
    m_content.executionQuery = std::move(query);
    if (!m_content.items)
        rebuild();
}

void DownloadsList::setLiveExecutions(LiveListExecutions executions)
{
    if (executions == m_content.executions)
        return;
    m_content.executions = std::move(executions);
    // Executions change the rows only when they are included and no items are set; otherwise they
    // wait in m_content for the next rebuild.
    if (!m_content.items && m_content.includeExecutions)
        rebuild();
}

void DownloadsList::setRecoveryRegistry(DownloadRecoveryAttempts* recovery)
{
    m_delegate->setRecovery(recovery);
    if (recovery)
        connect(recovery, &ValueHolderBase::changed, m_view->viewport(), qOverload<>(&QWidget::update));
    // The attempts change how rows are painted, not which rows there are, so a repaint is enough.
    m_view->viewport()->update();
}

void DownloadsList::setUserPlaylistMemberships(const QList<UserPlaylistMembership>& memberships)
{
    if (memberships == m_content.memberships)
        return;
    m_content.memberships = memberships;
    if (!m_content.items)
        rebuild();
}

void DownloadsList::setPendingDeletionIds(const QSet<qint64>& ids)
{
    if (ids == m_content.pendingDeletions)
        return;
    m_content.pendingDeletions = ids;
    // Rebuilt with and without set items, unlike the live grouping inputs: a pending deletion
    // affects the rows of both.
    rebuild();
}

void DownloadsList::setExtractionState(const std::optional<ExtractionState>& state)
{
    if (state == m_content.extraction)
        return;
    m_content.extraction = state;
    rebuild();
}

void DownloadsList::setActiveSession(const std::optional<PlaylistSession>& session)
{
    if (session == m_content.activeSession)
        return;
    m_content.activeSession = session;
    rebuild();
}

void DownloadsList::setHasPendingResults(bool pending)
{
    // The bare wish is kept apart from what is shown, so rebuild() can call this again with it and
    // show or hide the button as rows come and go.
    m_hasPendingResults = pending;
    m_refresh->setVisible(pending && m_callbacks.applyPendingResults && m_model->rowCount() > 0);
}

void DownloadsList::setIncludeProvisionalWork(bool include)
{
    if (include == m_content.includeProvisionalWork)
        return;
    m_content.includeProvisionalWork = include;
    rebuild();
}

// The old count and keys are taken before the model gets its new rows, since the focus and paging
// steps compare the two. The focus comes after setItems() because it looks up its row among the
// new ones.
void DownloadsList::rebuild()
{
    const QList<DownloadListItem> rows = downloadsListRows(m_content);
    const int previousCount = m_model->rowCount();
    // Shared with the model: it costs nothing unless the rows change.
    const QList<DownloadListRowKey> previous = m_model->keys();
    m_model->setItems(rows);
    showRows(!rows.isEmpty());
    m_motion->followSpinningRows();
    m_motion->followRails();
    reconcileFocus(previous);
    setHasPendingResults(m_hasPendingResults);
    // Paging counts what the parent gave, the page's rows or the downloads, not the rows shown: a
    // row hidden while its download is deleted asks for no page again.
    const int given = int(m_content.items ? m_content.items->size() : m_content.downloads.size());
    if (given != m_pagingInputCount) {
        m_pagingInputCount = given;
        // A page too short to fill the viewport asks for the next one at once.
        m_loadMoreCount = -1;
        // Left to the next turn of the event loop, when the view has had the chance to lay out the
        // new rows and the scroll range fits them.
        QTimer::singleShot(0, this, [this] { checkPaging(); });
    } else if (rows.size() != previousCount) {
        // The range may have changed, but m_loadMoreCount stays: with 50 downloads given, a page
        // asked for at 50 and one row now hidden, the count is still 50 and no second request goes
        // out.
        QTimer::singleShot(0, this, [this] { checkPaging(); });
    }
}

void DownloadsList::setShowEmptyState(bool show)
{
    if (show == m_showEmptyState)
        return;
    m_showEmptyState = show;
    showRows(m_model->rowCount() > 0);
}

void DownloadsList::setUseOuterPanel(bool use)
{
    if (use == m_useOuterPanel)
        return;
    m_useOuterPanel = use;
    showRows(m_model->rowCount() > 0);
}

void DownloadsList::showRows(bool any)
{
    // The alternate view wins over the rows, and the rows over the empty message.
    m_stack->setCurrentWidget(m_showAlternate ? m_alternate : any ? static_cast<QWidget*>(m_view) : m_empty);
    // A host that says its emptiness itself gets nothing at all from an empty list.
    m_emptyMessage->setVisible(m_showEmptyState);
    // The card and its insets frame the rows, not the empty message; tiles stand on their own
    // within the same insets, without the card's border.
    const bool panel = m_useOuterPanel && any && !m_showAlternate;
    static_cast<DownloadListPanel*>(m_panel)->setOutlined(panel && m_viewMode != QLatin1String("grid"));
    m_panelHost->layout()->setContentsMargins(panel ? QMargins(32, 4, 32, 24) : QMargins());
    if (!any && m_model->focusedIdentity()) {
        QPointer<DownloadsList> self(this);
        // Clearing waits until the running rebuild is done, so focusedIdentityChanged does not
        // fire in the middle of it. The clearing that reconcileFocus() posts then finds the focus
        // gone and does nothing.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_model->setFocusedIdentity(std::nullopt);
        });
    }
}

// Keeps the keyboard focus on the same item when rows are added, removed or reordered, and drops
// it when the item is gone. The focus is held by identity, so its row number is looked up afresh.
void DownloadsList::reconcileFocus(const QList<DownloadListRowKey>& previous)
{
    const std::optional<QString> focused = m_model->focusedIdentity();
    // Unchanged keys end it here, so an update that leaves the rows in place does not scroll the
    // view back to the focused row. A first filling has no earlier rows to compare.
    if (!focused || previous.isEmpty() || previous == m_model->keys())
        return;
    const int row = m_model->rowOfIdentity(*focused);
    QPointer<DownloadsList> self(this);
    QTimer::singleShot(0, this, [self, focused, row] {
        // The focus may have moved before this runs; the newer choice stands.
        if (!self || self->m_model->focusedIdentity() != focused)
            return;
        if (row < 0 || row >= self->m_model->rowCount())
            self->m_model->setFocusedIdentity(std::nullopt);
        else
            self->focusRow(row);
    });
}

void DownloadsList::focusRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Stored as an identity rather than a row number, which would point at another item after a
    // reorder.
    m_model->setFocusedIdentity(m_model->identityAt(row));
    // Every row has a place in the view, so there is nothing to reveal first: scroll to it.
    m_motion->scrollRowIntoView(row);
}

void DownloadsList::clearNavigation()
{
    m_model->setSelectedIds({});
    m_model->setFocusedIdentity(std::nullopt);
}

bool DownloadsList::handleKey(int key, Qt::KeyboardModifiers modifiers) { return m_keys->handleKey(key, modifiers); }

void DownloadsList::checkPaging()
{
    QScrollBar* bar = m_view->verticalScrollBar();
    const bool atTop = bar->value() <= 8;
    // m_atTop starts without a value, so the first check reports; later ones report when the edge
    // of 8 pixels is crossed, not on each scroll step.
    if (!m_atTop || *m_atTop != atTop) {
        m_atTop = atTop;
        if (m_callbacks.atTopChanged)
            m_callbacks.atTopChanged(atTop);
    }
    if (!m_callbacks.loadMore || m_model->rowCount() == 0)
        return;
    // What is left below the viewport, in pixels. With a maximum of 3000, a value of 2200 leaves
    // 800 and does nothing, while 2300 leaves 700 and may ask. A page too short to scroll leaves
    // 0.
    const int remaining = std::max(0, bar->maximum() - bar->value());
    if (remaining > 720)
        return;
    const int count = m_pagingInputCount;
    if (count != m_loadMoreCount) {
        // Each input count asks once, however often the bar moves near the end; a request that
        // brings nothing new is not repeated. The count is stored before the call, so a callback
        // that leads back here does not ask twice.
        m_loadMoreCount = count;
        m_callbacks.loadMore();
    }
}

// Applies the waiting results while the row at the top stays where the user sees it. It notes that
// row's identity and height in the viewport, waits for the results, then scrolls by the distance
// the row has moved.
QCoro::Task<> DownloadsList::refreshPreservingAnchor()
{
    if (!m_callbacks.applyPendingResults)
        co_return;
    // The rows hold still while the anchor is measured.
    m_motion->scrollEase()->stop();
    // The anchor: the first row at or below the viewport's top.
    std::optional<QString> anchor;
    int anchorY = 0;
    const QModelIndex top = m_view->indexAt(QPoint(1, 0));
    if (top.isValid()) {
        int row = top.row();
        // A row cut off by more than a pixel at the top gives way to the next one, the first seen
        // whole; the last row has no next and stays the anchor.
        if (m_view->visualRect(top).top() < -1 && row + 1 < m_model->rowCount())
            ++row;
        anchor = m_model->identityAt(row);
        anchorY = m_view->visualRect(m_model->index(row)).top();
    }
    // The list can be destroyed while the coroutine waits, so no member may be touched after the
    // wait until this pointer has been checked.
    QPointer<DownloadsList> self(this);
    QCoro::Task<> apply = m_callbacks.applyPendingResults();
    co_await apply;
    // With no rows before the refresh there is no anchor: the results are applied and the scroll
    // position is left alone.
    if (!self || !anchor)
        co_return;
    const int row = m_model->rowOfIdentity(*anchor);
    // The anchor itself may have gone with the new results, and then there is nothing to hold
    // still.
    if (row < 0)
        co_return;
    // If the anchor stood at 10 and three rows of 80 came in above it, it now stands at 250: the
    // shift is 240, and scrolling down by 240 puts it back at 10.
    const int shift = m_view->visualRect(m_model->index(row)).top() - anchorY;
    if (shift != 0) {
        QScrollBar* bar = m_view->verticalScrollBar();
        // Near either end the bar cannot go the full way, so the value is held within its range.
        bar->setValue(std::clamp(bar->value() + shift, 0, bar->maximum()));
    }
}

} // namespace tarvo
