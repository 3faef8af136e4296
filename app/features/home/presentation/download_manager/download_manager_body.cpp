// The manager's body: the pages it switches between (the list with its footer, the state panel,
// the loading page, the playlist library and an open post) and which of them shows.
#include "features/home/presentation/download_manager/download_manager_panel.h"
#include "features/home/presentation/download_manager/download_manager_widgets.h"

#include "core/l10n/app_localizations.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"
#include "features/downloads/domain/entities/tiktok_post_output.h"
#include "features/home/presentation/download_manager/download_manager_controls.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/list/playlist_library_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

using download_manager_widgets::clearLayout;
using download_manager_widgets::toolButton;

// The pages the body switches between: the list with its footer, the state panel, the loading
// page and the playlist library.
void DownloadManagerPanel::buildBody(QVBoxLayout* column)
{
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("download_manager_body"));
    m_listPage = new QWidget(m_body);
    auto* listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    if (m_list)
        listColumn->addWidget(m_list, 1);
    // The paged history's footer: the entries loaded, then a spinner, a retry or the end mark.
    m_footer = new QWidget(m_listPage);
    m_footer->setObjectName(QStringLiteral("download_history_footer"));
    auto* footerRow = new QHBoxLayout(m_footer);
    footerRow->setContentsMargins(0, 6, 0, 6);
    footerRow->setSpacing(8);
    m_footer->hide();
    listColumn->addWidget(m_footer);
    m_body->addWidget(m_listPage);

    // The state panel is built when a state is first shown (see the playlist header).

    m_loadingPage = new QWidget(m_body);
    m_loadingPage->setObjectName(QStringLiteral("download_history_loading"));
    auto* loadingColumn = new QVBoxLayout(m_loadingPage);
    loadingColumn->setContentsMargins(32, 32, 32, 32);
    // A turning ring of the toolkit's size (36) with a thin pen.
    auto* spinner = new TurningRing(2, 2, m_loadingPage);
    spinner->setObjectName(QStringLiteral("download_history_loading_ring"));
    spinner->setFixedSize(36, 36);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_loadingPage);

    m_library = new PlaylistLibraryView(m_body);
    m_library->setObjectName(QStringLiteral("playlist_library_view"));
    connect(m_library, &PlaylistLibraryView::openRequested, this, [this](const PlaylistLibraryItem& item) {
        // The card carries the filtered copy; open the library's own item.
        for (const PlaylistLibraryItem& p : std::as_const(m_region.libraryPlaylists))
            if (p.key() == item.key()) {
                openPlaylist(p);
                return;
            }
    });
    connect(m_library, &PlaylistLibraryView::playRequested, this, [this](const PlaylistLibraryItem& item) { playPlaylist(item); });
    m_body->addWidget(m_library);
    column->addWidget(m_body, 1);
}

void DownloadManagerPanel::ensureStatePage()
{
    if (m_statePage)
        return;
    // The shared state panel: icon, title, message and an optional action, at most 420 wide,
    // centred; compact and scrolling when the height left is below 260.
    m_statePage = new QScrollArea(m_body);
    auto* stateScroll = static_cast<QScrollArea*>(m_statePage);
    stateScroll->setFrameShape(QFrame::NoFrame);
    stateScroll->setWidgetResizable(true);
    stateScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stateScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stateBox = new QWidget;
    auto* stateColumn = new QVBoxLayout(m_stateBox);
    stateColumn->addStretch(1);
    m_stateIcon = new QLabel(m_stateBox);
    m_stateIcon->setObjectName(QStringLiteral("download_manager_state_icon"));
    m_stateIcon->setAlignment(Qt::AlignCenter);
    stateColumn->addWidget(m_stateIcon);
    // A long title or message keeps its lines the title's and the body's line height apart;
    // the title's size follows the panel's room (restyleStatePanel).
    m_stateTitle = new SpacedLabel(QString(), AppTypography::textTheme().titleLarge.lineHeight, m_stateBox);
    m_stateTitle->setObjectName(QStringLiteral("download_manager_state_title"));
    m_stateTitle->setAlignment(Qt::AlignCenter);
    stateColumn->addWidget(m_stateTitle);
    m_stateMessage = wrappedBodyLabel(QString(), m_stateBox);
    m_stateMessage->setObjectName(QStringLiteral("download_manager_state_message"));
    m_stateMessage->setAlignment(Qt::AlignCenter);
    m_stateMessage->setMaximumWidth(420);
    stateColumn->addWidget(m_stateMessage, 0, Qt::AlignHCenter);
    m_stateAction = new QPushButton(m_stateBox);
    m_stateAction->setObjectName(QStringLiteral("download_manager_state_action"));
    stateColumn->addWidget(m_stateAction, 0, Qt::AlignHCenter);
    stateColumn->addStretch(1);
    stateScroll->setWidget(m_stateBox);
    m_body->insertWidget(1, m_statePage);
}

void DownloadManagerPanel::rebuildBody()
{
    const DownloadManagerRegion& r = m_region;
    // An open post replaces the toolbar, the filter panel and the list.
    if (m_openPostKey && !r.playlistMode && showOpenPost())
        return;
    m_toolbar->show();
    // The pelkin downloads list (not the grid) runs on without a rule under the toolbar.
    m_divider->setVisible(!(m_layout == DownloadManagerLayout::pelkin && m_inputs.viewMode != QLatin1String("grid") && r.hasContent &&
                            !r.playlistMode));
    // Without content there is no panel; a panel on its way closed finishes closing.
    if (!(r.hasContent || r.filtering))
        m_filterPanel->hide();
    else if (m_filterOpen)
        m_filterPanel->show();
    m_footer->hide();
    if (r.playlistMode && r.openPlaylist)
        ensurePlaylistHeader();
    if (m_playlistHeader)
        m_playlistHeader->setVisible(r.playlistMode && r.openPlaylist);
    updatePlaylistRowActions();
    // An open playlist lists its own downloads only: no link being analysed, no batch being prepared.
    if (m_list)
        m_list->setIncludeProvisionalWork(!r.openPlaylist);
    if (r.playlistMode && !r.openPlaylist) {
        if (r.libraryEmpty) {
            showStatePanel(QStringLiteral("playlist_play"), l10n(QStringLiteral("navigation.playlist")), l10n(QStringLiteral("playlist.manage.emptyDescription")),
                           m_playlists.repository ? l10n(QStringLiteral("playlist.manage.createTitle")) : QString(),
                           [this] { QCoro::connect(createPlaylist(), this, [] {}); }, QStringLiteral("add"));
            return;
        }
        if (r.noResults) {
            showNoResults(true);
            return;
        }
        m_library->setItems(r.visiblePlaylists);
        m_body->setCurrentWidget(m_library);
        return;
    }
    if (r.openPlaylist) {
        rebuildPlaylistHeader();
        if (r.openPlaylist->downloads.isEmpty()) {
            const bool user = r.openPlaylist->kind == PlaylistLibraryKind::user && m_playlists.addDownloads;
            const PlaylistLibraryItem item = *r.openPlaylist;
            showStatePanel(QStringLiteral("playlist_play"), r.openPlaylist->title, l10n(QStringLiteral("playlist.addDialog.empty")),
                           user ? l10n(QStringLiteral("playlist.manage.addItemsButton")) : QString(),
                           [this, item] { QCoro::connect(addDownloadsToPlaylist(item), this, [] {}); }, QStringLiteral("playlist_add"), true);
            return;
        }
        if (r.noResults) {
            showNoResults(true);
            return;
        }
    } else if (r.pagedHistoryMode) {
        // The paged history: a spinner or an error while nothing is loaded, then the rows.
        const std::optional<DownloadManagerHistoryView>& h = m_inputs.history;
        const bool noEntries = !h || h->loadedEntries == 0;
        if (noEntries && h && h->isInitialLoading && !r.busy) {
            m_body->setCurrentWidget(m_loadingPage);
            return;
        }
        if (noEntries && h && h->error && !r.busy) {
            showStatePanel(QStringLiteral("error_outline"), l10n(QStringLiteral("common.error")), l10n(QStringLiteral("errors.unexpectedError")),
                           l10n(QStringLiteral("common.retry")), [this] {
                               if (m_ports.refreshHistory)
                                   QCoro::connect(m_ports.refreshHistory(), this, [] {});
                           }, QStringLiteral("refresh"));
            return;
        }
        if (noEntries && r.noResults && !r.busy) {
            showNoResults(false);
            return;
        }
        rebuildFooter();
    } else if (r.noResults && !r.busy) {
        showNoResults(false);
        return;
    }
    feedList();
}

// An open post replaces the toolbar, the filter panel and the list; true when it is shown. A post
// whose outputs are all gone closes after the frame.
bool DownloadManagerPanel::showOpenPost()
{
    QList<DownloadEntity> members;
    for (const DownloadEntity& d : std::as_const(m_inputs.downloads))
        if (d.sourceKind == QLatin1String("tiktok_post") && d.sourceSelectionId == *m_openPostKey)
            members << d;
    // The paged history's entry of the post names it, and stands in with its representative
    // when none of the post's downloads is among those held here.
    std::optional<QString> title = m_openPostTitle;
    if (m_inputs.history)
        for (const DownloadManagerHistoryView::PostEntry& entry : m_inputs.history->tiktokPosts)
            if (entry.groupKey == *m_openPostKey) {
                if (members.isEmpty() && entry.representative)
                    members << *entry.representative;
                if (entry.title)
                    title = entry.title;
                break;
            }
    if (members.isEmpty()) {
        // Every output is gone: the post closes after the frame.
        const QString key = *m_openPostKey;
        QPointer<DownloadManagerPanel> self(this);
        QTimer::singleShot(0, this, [self, key] {
            if (self && self->m_openPostKey == key)
                self->closeTikTokPost();
        });
    } else {
        if (!m_postView) {
            TikTokPostDetailView::Callbacks callbacks = m_postCallbacks;
            callbacks.onBack = [this] { closeTikTokPost(); };
            m_postView = new TikTokPostDetailView(*m_openPostKey, title, members, callbacks, std::nullopt, m_body);
            m_body->addWidget(m_postView);
            connect(m_postView, &TikTokPostDetailView::selectionChanged, this, [this](const QSet<qint64>& ids) {
                if (m_list)
                    m_list->model()->setSelectedIds(ids);
            });
        } else if (m_postView->downloads() != orderTikTokPostDownloads(members)) {
            m_postView->setPost(title, members);
        }
        if (m_list)
            m_postView->setSelection(m_list->model()->selectedIds());
        m_toolbar->hide();
        m_divider->hide();
        m_filterPanel->hide();
        if (m_playlistHeader)
            m_playlistHeader->hide();
        m_footer->hide();
        m_body->setCurrentWidget(m_postView);
        return true;
    }
    return false;
}

// The state panel in the body; the action is outlined with its icon, except the tonal one that
// fills an empty playlist.
void DownloadManagerPanel::showStatePanel(const QString& icon, const QString& title, const QString& message, const QString& action,
                                          std::function<void()> run, const QString& actionIcon, bool tonal)
{
    ensureStatePage();
    m_stateIconName = icon;
    m_stateTitle->setText(title);
    m_stateMessage->setText(message);
    m_stateAction->setVisible(!action.isEmpty());
    m_stateAction->setText(action);
    m_stateAction->setIcon(actionIcon.isEmpty() ? QIcon()
                                                : AppIcon::icon(actionIcon, QColor::fromRgb(AppTheme::installed().roles.accent), 18));
    m_stateAction->setProperty("variant", tonal ? QStringLiteral("tonal") : QStringLiteral("outlined"));
    m_stateAction->style()->unpolish(m_stateAction);
    m_stateAction->style()->polish(m_stateAction);
    m_stateAction->disconnect(this);
    if (run)
        connect(m_stateAction, &QPushButton::clicked, this, run);
    applyStateCompactness();
    m_body->setCurrentWidget(m_statePage);
}

void DownloadManagerPanel::showNoResults(bool keepPlaylist)
{
    const bool searching = !m_inputs.filter.searchQuery.isEmpty();
    showStatePanel(QStringLiteral("search_off_rounded"), l10n(QStringLiteral("home.noResultsTitle")), l10n(QStringLiteral("home.noResultsSubtitle")),
                   l10n(searching ? QStringLiteral("common.clear") : QStringLiteral("downloadFilter.clearAll")),
                   [this, searching, keepPlaylist] {
                       if (searching)
                           m_search->field()->clear();
                       else
                           clearManagerFilters(keepPlaylist);
                       setFilterPanelOpen(false);
                   },
                   searching ? QStringLiteral("close_rounded") : QStringLiteral("clear_all"));
}

// The list page: the downloads shown, their grouping and the executions' query.
void DownloadManagerPanel::feedList()
{
    const DownloadManagerRegion& r = m_region;
    // An open playlist shows its own order; the downloads view keeps each user playlist together.
    if (m_list && !r.pagedHistoryMode)
        m_list->setUserPlaylistMemberships(r.openPlaylist ? QList<UserPlaylistMembership>{} : m_inputs.memberships);
    if (m_list && !r.pagedHistoryMode && m_fedList != r.shownList) {
        m_fedList = r.shownList;
        m_list->setItems(std::nullopt);
        m_list->setLiveGrouping(std::nullopt, !r.openPlaylist && m_inputs.filter.selectedTab == FilterTab::all);
        m_list->setDownloads(r.shownList);
    }
    // The executions follow the filter's search and sort even when the shown downloads stay.
    if (m_list && !r.pagedHistoryMode)
        m_list->setExecutionQuery(!r.openPlaylist, {m_inputs.filter.searchQuery, m_inputs.filter.sortOption});
    if (r.pagedHistoryMode)
        m_fedList.reset();
    m_body->setCurrentWidget(m_listPage);
}

void DownloadManagerPanel::rebuildFooter()
{
    const std::optional<DownloadManagerHistoryView>& h = m_inputs.history;
    clearLayout(m_footer->layout());
    if (!h || h->loadedEntries == 0) {
        m_footer->hide();
        return;
    }
    auto* row = static_cast<QHBoxLayout*>(m_footer->layout());
    row->addStretch(1);
    auto* count = new QLabel(AppLocalizations::homeSearchResultsCount(h->loadedEntries), m_footer);
    count->setObjectName(QStringLiteral("download_history_footer_count"));
    count->setTextFormat(Qt::PlainText);
    row->addWidget(count);
    if (h->isLoadingMore) {
        auto* spinner = new TurningRing(2, 1.5, m_footer);
        spinner->setObjectName(QStringLiteral("download_history_footer_loading"));
        spinner->setFixedSize(15, 15);
        row->addWidget(spinner);
    } else if (h->loadMoreError) {
        // Outlined, as the state panel's retry is.
        auto* retry = new QPushButton(AppIcon::icon(QStringLiteral("refresh"), QColor::fromRgb(AppTheme::installed().roles.accent), 17),
                                      l10n(QStringLiteral("common.retry")), m_footer);
        retry->setObjectName(QStringLiteral("download_history_load_more_retry"));
        retry->setProperty("variant", QStringLiteral("outlined"));
        retry->setFixedHeight(32);
        retry->setCursor(Qt::PointingHandCursor);
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_ports.loadMoreHistory)
                QCoro::connect(m_ports.loadMoreHistory(), this, [] {});
        });
        row->addWidget(retry);
    } else if (!h->hasMore) {
        auto* end = new QLabel(m_footer);
        end->setObjectName(QStringLiteral("download_history_footer_end"));
        end->setPixmap(AppIcon::icon(QStringLiteral("check"), palette().color(QPalette::WindowText), 16).pixmap(16, 16));
        row->addWidget(end);
    }
    row->addStretch(1);
    m_footer->show();
}

void DownloadManagerPanel::applyStateCompactness()
{
    // A bounded height below 260: smaller icon and title, tighter gaps.
    if (!m_statePage)
        return;
    m_stateCompact = m_body->height() > 0 && m_body->height() < 260;
    const int iconSize = m_stateCompact ? 24 : 30;
    m_stateIcon->setPixmap(m_stateIconName.isEmpty() ? QPixmap()
                                                     : AppIcon::icon(m_stateIconName, palette().color(QPalette::WindowText), iconSize)
                                                           .pixmap(iconSize, iconSize));
    QFont titleFont = m_stateTitle->font();
    titleFont.setPixelSize(m_stateCompact ? 16 : 20);
    titleFont.setWeight(QFont::DemiBold);
    m_stateTitle->setFont(titleFont);
    auto* column = static_cast<QVBoxLayout*>(m_stateBox->layout());
    column->setSpacing(m_stateCompact ? 4 : 10);
    const int side = m_stateCompact ? 12 : 24;
    column->setContentsMargins(side, m_stateCompact ? 8 : 24, side, m_stateCompact ? 8 : 24);
    // A centred wrapping message takes the column's width up to 420 rather than the narrow width
    // a wrapping label asks for by itself.
    m_stateMessage->setMinimumWidth(std::clamp(m_body->width() - 2 * side, 0, 420));
}

QString DownloadManagerPanel::bodyPage() const
{
    if (m_postView && m_body->currentWidget() == m_postView)
        return QStringLiteral("post");
    if (m_body->currentWidget() == m_statePage)
        return QStringLiteral("state");
    if (m_body->currentWidget() == m_library)
        return QStringLiteral("library");
    if (m_body->currentWidget() == m_loadingPage)
        return QStringLiteral("loading");
    return QStringLiteral("list");
}

QString DownloadManagerPanel::statePanelTitle() const { return m_stateTitle ? m_stateTitle->text() : QString(); }

QList<qint64> DownloadManagerPanel::visibleIds() const
{
    QList<qint64> ids;
    for (const DownloadEntity& d : std::as_const(m_region.selectableList))
        ids << d.id;
    return ids;
}

void DownloadManagerPanel::schedulePrune()
{
    if (!m_list || m_pruneScheduled)
        return;
    const QSet<qint64> seen = m_list->model()->selectedIds();
    if (prunedSelection(seen, m_region.selectableList).size() == seen.size())
        return;
    m_pruneScheduled = true;
    QPointer<DownloadManagerPanel> self(this);
    QTimer::singleShot(0, this, [self, seen] {
        if (!self)
            return;
        self->m_pruneScheduled = false;
        const QSet<qint64> now = self->m_list->model()->selectedIds();
        // The user changed the selection meanwhile: leave it.
        if (now.size() != seen.size() || !now.contains(seen))
            return;
        const QSet<qint64> kept = prunedSelection(now, self->m_region.selectableList);
        if (kept.size() != now.size())
            self->m_list->model()->setSelectedIds(kept);
    });
}

} // namespace tarvo
