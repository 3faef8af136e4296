/*
 * Builds a toolbar, a filter panel and a stacked body, then redraws them from the inputs and
 * counts last handed to setInputs. refresh() merges those inputs with the panel's own navigation
 * state (view, open playlist, open post), derives one region from them and lets tabs, controls,
 * filter rows and body read it. User actions travel the other way: widgets call optional port
 * functions, and a changed filter shows once setInputs is called again. Playlist edits are
 * coroutines that ask through a dialog, await the repository and announce the change, checking
 * after each await that the panel still exists. Selection lives in the list's model and is pruned
 * in a later event loop turn.
 */
#include "features/home/presentation/widgets/download_manager_panel.h"

#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/engines/tiktok_post_output.h"
#include "features/home/presentation/widgets/download_list_style.h"
#include "features/home/presentation/widgets/download_manager_controls.h"
#include "features/home/presentation/widgets/downloads_list.h"
#include "features/home/presentation/widgets/downloads_list_model.h"

#include <QHBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

QString l10n(const QString& key, const TrNamedArgs& named = {}) { return Localization::instance().tr(key, {}, named); }

QString statusLabel(DownloadStatus s) { return Localization::instance().tr(displayLabelKey(s)); }
QString platformLabel(VideoPlatform p) { return Localization::instance().tr(videoPlatformDisplayNameKey(p)); }

// Empties a layout by taking item 0 until none is left, going into nested layouts first. Widgets
// go through deleteLater because a rebuild can start from the click of a button in this same
// layout, and that button must outlive its own signal.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        if (QLayout* inner = item->layout())
            clearLayout(inner);
        // For a nested layout the item is the layout object itself, so this frees it, which is why
        // its contents are cleared beforehand. For a widget the item is a mere wrapper, and the
        // widget stays alive until the event loop deletes it.
        delete item;
    }
}

// Shared factory for the panel's buttons. An empty text gives a square, icon-only button whose
// width equals its height; such a button has no words on it, so callers add a tooltip.
QToolButton* toolButton(const QString& objectName, const QString& icon, const QString& text, int height, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    // The icon is tinted with the parent's text colour at this moment. A later palette change does
    // not reach it unless the icon is set again, as rebuildControls does for the sort button.
    b->setIcon(AppIcon::icon(icon, parent->palette().color(QPalette::WindowText), 17));
    b->setText(text);
    b->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    b->setFixedHeight(height);
    if (text.isEmpty())
        b->setFixedWidth(height);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// Creates the widgets in top-to-bottom order and wires them. The list may be null: its uses are
// tested, and the list page then stays empty. A null clock falls back to the system clock.
// Playlist services are not known yet, so the buttons that need them stay hidden until
// setPlaylistServices is called.
DownloadManagerPanel::DownloadManagerPanel(DownloadManagerLayout layout, DownloadManagerPorts ports, DownloadsList* list,
                                           std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_layout(layout), m_brand(layout == DownloadManagerLayout::pelkin ? Brand::pelkin : BrandConfig::current().brand()),
      m_ports(std::move(ports)), m_list(list), m_clock(clock ? std::move(clock) : systemClock())
{
    setObjectName(QStringLiteral("download_manager_panel"));
    // Brand and layout are kept in step in both directions: the initialiser list turns the pelkin
    // layout into the pelkin brand, and this turns the pelkin brand into the pelkin layout. Later
    // code can therefore test either one.
    if (m_brand == Brand::pelkin)
        m_layout = DownloadManagerLayout::pelkin;
    const int controlHeight = toolbarControlHeight(m_brand);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Toolbar: tabs on the left, controls on the right.
    auto* toolbar = new QWidget(this);
    m_toolbar = toolbar;
    toolbar->setObjectName(QStringLiteral("download_manager_toolbar"));
    auto* toolbarRow = new QHBoxLayout(toolbar);
    toolbarRow->setContentsMargins(12, 8, 12, 8);
    toolbarRow->setSpacing(8);
    m_tabsRow = new QWidget(toolbar);
    m_tabsRow->setObjectName(QStringLiteral("download_manager_tabs"));
    auto* tabsLayout = new QHBoxLayout(m_tabsRow);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(4);
    toolbarRow->addWidget(m_tabsRow);
    toolbarRow->addStretch(1);

    auto* controls = new QWidget(toolbar);
    controls->setObjectName(QStringLiteral("download_manager_controls"));
    auto* controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(8);
    m_search = new QLineEdit(controls);
    m_search->setObjectName(QStringLiteral("home-download-search"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedHeight(controlHeight);
    m_search->setFixedWidth(m_brand == Brand::tarvo || m_brand == Brand::norpeqx ? 320 : 210);
    // Typing goes straight to the port, trimmed. Calling clear() on the field takes the same path
    // with an empty query, which the clear actions rely on; rebuildControls blocks signals when it
    // writes the field, so that text is not sent back.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_ports.updateSearchQuery)
            m_ports.updateSearchQuery(text.trimmed());
    });
    m_createPlaylist = toolButton(QStringLiteral("playlist_create"), QStringLiteral("add"), l10n(QStringLiteral("playlist.manage.createTitle")),
                                  controlHeight, controls);
    // The coroutine is tied to the panel as context. Nothing is left to do when it ends, because
    // createPlaylist shows its own messages and refreshes the panel.
    connect(m_createPlaylist, &QToolButton::clicked, this, [this] { QCoro::connect(createPlaylist(), this, [] {}); });
    controlRow->insertWidget(0, m_createPlaylist);
    controlRow->addWidget(m_search);
    m_sort = toolButton(QStringLiteral("download_sort_menu"), QStringLiteral("south"), QString(), controlHeight, controls);
    // The factory made this button square because it was created without text, but rebuildControls
    // gives it a sort label. Lifting the fixed width first and then setting both limits lets it
    // size itself between 112 and 190 pixels.
    m_sort->setFixedWidth(QWIDGETSIZE_MAX);
    m_sort->setMinimumWidth(112);
    m_sort->setMaximumWidth(190);
    m_sort->setToolTip(l10n(QStringLiteral("downloads.sortBy")));
    m_sort->setPopupMode(QToolButton::InstantPopup);
    // The menu is built anew for each press, so its check mark matches the sort option in force at
    // that time. It deletes itself on closing; without that attribute one menu per press would
    // pile up as a child of the panel.
    connect(m_sort, &QToolButton::pressed, this, [this] {
        QMenu* menu = buildSortMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_sort->mapToGlobal(QPoint(0, m_sort->height())));
    });
    controlRow->addWidget(m_sort);
    m_filterToggle = toolButton(QStringLiteral("download_filter_toggle"), QStringLiteral("filter_list"), l10n(QStringLiteral("downloadFilter.title")),
                                controlHeight, controls);
    m_filterToggle->setMinimumWidth(78);
    m_filterToggle->setCheckable(true);
    // The button is checkable, so Qt flips its check state on a click, but setFilterPanelOpen ends
    // in rebuildControls, which sets it again from the real state. With the panel closed and two
    // filters active the button therefore stays checked.
    connect(m_filterToggle, &QToolButton::clicked, this, [this] {
        // The pelkin panel has no watch chips: opening it drops a watch filter.
        if (m_layout == DownloadManagerLayout::pelkin && !m_filterOpen && m_ports.setWatchFilter)
            m_ports.setWatchFilter(WatchFilter::all);
        setFilterPanelOpen(!m_filterOpen);
    });
    controlRow->addWidget(m_filterToggle);
    m_clearAll = toolButton(QStringLiteral("download_filter_clear_all"), QStringLiteral("clear_all"), QString(), controlHeight, controls);
    m_clearAll->setToolTip(l10n(QStringLiteral("downloadFilter.clearAll")));
    m_clearAll->setAccessibleName(l10n(QStringLiteral("downloadFilter.clearAll")));
    // Passes on whether the panel is in the playlist view, so clearing filters there does not
    // throw the user out of the playlists.
    connect(m_clearAll, &QToolButton::clicked, this, [this] { clearManagerFilters(m_view == DownloadManagerView::playlist); });
    controlRow->addWidget(m_clearAll);
    m_pauseAll = toolButton(QStringLiteral("download_pause_all"), QStringLiteral("pause"), l10n(QStringLiteral("home.pauseAll")),
                            controlHeight, controls);
    connect(m_pauseAll, &QToolButton::clicked, this, [this] {
        if (!m_ports.pauseAll)
            return;
        // pauseAll is asynchronous, so the panel may be gone when it finishes. The guarded pointer
        // is tested before the message is shown on it.
        QPointer<DownloadManagerPanel> self(this);
        QCoro::connect(m_ports.pauseAll(), this, [self] {
            if (self)
                AppSnackBar::info(self, l10n(QStringLiteral("home.pausedAll")));
        });
    });
    controlRow->addWidget(m_pauseAll);
    m_resumeAll = toolButton(QStringLiteral("download_resume_all"), QStringLiteral("play_arrow"), l10n(QStringLiteral("home.resumeAll")),
                             controlHeight, controls);
    connect(m_resumeAll, &QToolButton::clicked, this, [this] {
        if (!m_ports.resumeAll)
            return;
        QPointer<DownloadManagerPanel> self(this);
        QCoro::connect(m_ports.resumeAll(), this, [self] {
            if (self)
                AppSnackBar::info(self, l10n(QStringLiteral("home.resumedAll")));
        });
    });
    controlRow->addWidget(m_resumeAll);
    m_batchActions = toolButton(QStringLiteral("download_batch_actions"), QStringLiteral("delete_sweep"), QString(), 38, controls);
    m_batchActions->setToolTip(l10n(QStringLiteral("home.batchActions")));
    m_batchActions->setAccessibleName(l10n(QStringLiteral("home.batchActions")));
    // As with the sort menu, the entries are worked out on press, because which of them apply
    // depends on the downloads present at that moment.
    connect(m_batchActions, &QToolButton::pressed, this, [this] {
        QMenu* menu = buildBatchActionsMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_batchActions->mapToGlobal(QPoint(0, m_batchActions->height())));
    });
    controlRow->addWidget(m_batchActions);
    m_selectVisible = new ToolbarSelectButton(m_brand, controls);
    connect(m_selectVisible, &ToolbarSelectButton::clicked, this, [this] {
        if (!m_list)
            return;
        // Toggles against the ids the region allows to be selected, not against the whole model.
        // The new selection comes back through the model's selectionChanged signal, which updates
        // this button.
        m_list->model()->setSelectedIds(toggleVisibleSelection(m_list->model()->selectedIds(), visibleIds()));
    });
    controlRow->addWidget(m_selectVisible);
    toolbarRow->addWidget(controls);
    column->addWidget(toolbar);

    m_filterPanel = new QWidget(this);
    m_filterPanel->setObjectName(QStringLiteral("download_filter_panel"));
    m_filterRows = new QVBoxLayout(m_filterPanel);
    m_filterRows->setContentsMargins(16, 4, 16, 4);
    m_filterRows->setSpacing(0);
    // Starts hidden; from here on its visibility follows m_filterOpen, except while a post is
    // open.
    m_filterPanel->hide();
    column->addWidget(m_filterPanel);

    m_announcer = new DownloadResultsAnnouncer(m_clock, this);
    column->addWidget(m_announcer);

    m_playlistHeader = new QWidget(this);
    m_playlistHeader->setObjectName(QStringLiteral("playlist_detail_header"));
    auto* headerRow = new QHBoxLayout(m_playlistHeader);
    headerRow->setContentsMargins(12, 6, 12, 6);
    auto* back = toolButton(QStringLiteral("playlist_back"), QStringLiteral("arrow_back"), QString(), 38, m_playlistHeader);
    back->setToolTip(l10n(QStringLiteral("common.back")));
    back->setAccessibleName(l10n(QStringLiteral("common.back")));
    connect(back, &QToolButton::clicked, this, &DownloadManagerPanel::closePlaylist);
    headerRow->addWidget(back);
    m_playlistTitle = new QLabel(m_playlistHeader);
    m_playlistTitle->setTextFormat(Qt::PlainText);
    headerRow->addWidget(m_playlistTitle, 1);
    m_addItems = toolButton(QStringLiteral("playlist_add_items"), QStringLiteral("playlist_add"), l10n(QStringLiteral("playlist.manage.addItemsButton")),
                            38, m_playlistHeader);
    // The open playlist is looked up at click time rather than captured, since the region is
    // replaced on each refresh. The coroutine takes its own copy of the item, so a refresh during
    // the dialog does not disturb it.
    connect(m_addItems, &QToolButton::clicked, this, [this] {
        if (m_region.openPlaylist)
            QCoro::connect(addDownloadsToPlaylist(*m_region.openPlaylist), this, [] {});
    });
    headerRow->addWidget(m_addItems);
    m_playlistMore = toolButton(QStringLiteral("playlist_more"), QStringLiteral("more_vert"), QString(), 38, m_playlistHeader);
    m_playlistMore->setToolTip(l10n(QStringLiteral("common.more")));
    m_playlistMore->setAccessibleName(l10n(QStringLiteral("common.more")));
    m_playlistMore->setPopupMode(QToolButton::InstantPopup);
    // This menu is built once, unlike the sort and batch menus, because its two entries do not
    // depend on state. rebuildControls hides the whole button for playlists that are not the
    // user's own.
    auto* playlistMenu = new QMenu(m_playlistMore);
    QAction* rename = playlistMenu->addAction(l10n(QStringLiteral("batchOps.rename")));
    rename->setData(QStringLiteral("rename"));
    connect(rename, &QAction::triggered, this, [this] {
        if (m_region.openPlaylist)
            QCoro::connect(renamePlaylist(*m_region.openPlaylist), this, [] {});
    });
    QAction* remove = playlistMenu->addAction(l10n(QStringLiteral("common.delete")));
    remove->setData(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, [this] {
        if (m_region.openPlaylist)
            QCoro::connect(deletePlaylist(*m_region.openPlaylist), this, [] {});
    });
    m_playlistMore->setMenu(playlistMenu);
    headerRow->addWidget(m_playlistMore);
    m_playlistHeader->hide();
    column->addWidget(m_playlistHeader);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("download_manager_body"));
    m_listPage = new QWidget(m_body);
    auto* listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    if (m_list)
        listColumn->addWidget(m_list);
    m_body->addWidget(m_listPage);

    m_statePage = new QWidget(m_body);
    auto* stateColumn = new QVBoxLayout(m_statePage);
    stateColumn->addStretch(1);
    m_stateTitle = new QLabel(m_statePage);
    m_stateTitle->setObjectName(QStringLiteral("download_manager_state_title"));
    m_stateTitle->setTextFormat(Qt::PlainText);
    m_stateTitle->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_stateTitle->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    m_stateTitle->setFont(titleFont);
    stateColumn->addWidget(m_stateTitle);
    m_stateMessage = new QLabel(m_statePage);
    m_stateMessage->setTextFormat(Qt::PlainText);
    m_stateMessage->setAlignment(Qt::AlignCenter);
    m_stateMessage->setWordWrap(true);
    m_stateMessage->setMaximumWidth(420);
    stateColumn->addWidget(m_stateMessage, 0, Qt::AlignHCenter);
    m_stateAction = new QPushButton(m_statePage);
    m_stateAction->setObjectName(QStringLiteral("download_manager_state_action"));
    stateColumn->addWidget(m_stateAction, 0, Qt::AlignHCenter);
    stateColumn->addStretch(1);
    m_body->addWidget(m_statePage);

    m_library = new QListWidget(m_body);
    m_library->setObjectName(QStringLiteral("playlist_library_view"));
    connect(m_library, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QString key = item->data(Qt::UserRole).toString();
        for (const PlaylistLibraryItem& p : m_region.visiblePlaylists)
            if (p.key() == key)
                openPlaylist(p);
    });
    // Forwards a plain click to the activation signal, so mouse and keyboard share the handler
    // above.
    connect(m_library, &QListWidget::itemClicked, m_library, &QListWidget::itemActivated);
    m_body->addWidget(m_library);
    column->addWidget(m_body, 1);

    if (m_list) {
        // Reads the list's callbacks, changes two and writes them all back, so that those already
        // set by the owner survive. Setting a fresh Callbacks object would drop them.
        DownloadsList::Callbacks callbacks = m_list->callbacks();
        callbacks.openTikTokPost = [this](const GroupedItem& post) { openTikTokPost(post); };
        callbacks.openPlaylist = [this](const QString& key) {
            for (const PlaylistLibraryItem& item : m_inputs.playlistLibrary)
                if (item.key() == key)
                    openPlaylist(item);
        };
        m_list->setCallbacks(callbacks);
    }
    // Selection changes do not pass through setInputs, so the select button has to be updated from
    // here. The prune is requested as well, in case the new selection holds ids that are not
    // selectable.
    if (m_list)
        connect(m_list->model(), &DownloadsListModel::selectionChanged, this, [this] {
            rebuildControls();
            schedulePrune();
        });
    // Must come last: refresh touches the widgets created above. It runs on default inputs until
    // the first setInputs.
    refresh();
}

// Replaces both snapshots together before redrawing, so the counts on tabs and chips belong to the
// same moment as the downloads. The panel's own view and open keys are kept.
void DownloadManagerPanel::setInputs(const DownloadManagerInputs& inputs, const DownloadManagerCounts& counts)
{
    m_inputs = inputs;
    m_counts = counts;
    refresh();
}

// Order matters: the region comes first because every rebuild step below reads it, and pruning
// comes last because it compares the selection with the new region. The method may run many times
// with the same inputs, so the steps overwrite state rather than add to it.
void DownloadManagerPanel::refresh()
{
    // Works on a copy, because layout, view and open playlist are the panel's own and override
    // whatever the caller put in those fields. The stored inputs stay as received.
    DownloadManagerInputs in = m_inputs;
    in.layout = m_layout;
    in.managerView = m_view;
    in.openPlaylistKey = m_openPlaylistKey;
    m_region = deriveDownloadManagerRegion(in);
    // An open playlist that left the library closes itself after the frame.
    if (m_region.openPlaylist && m_openPlaylistKey == m_createdPlaylistKey)
        m_createdPlaylistKey.reset();
    // A playlist just created is not in the library until its reload lands: it is not gone.
    if (m_region.playlistMode && m_openPlaylistKey && !m_region.openPlaylist && m_openPlaylistKey != m_createdPlaylistKey) {
        // Deferred by one event loop turn because this runs in the middle of a redraw and closing
        // calls refresh again. By then the user may have opened another playlist or a reload may
        // have brought this one back, so the key is remembered and both conditions are checked
        // again.
        const QString key = *m_openPlaylistKey;
        QPointer<DownloadManagerPanel> self(this);
        QTimer::singleShot(0, this, [self, key] {
            if (!self || self->m_openPlaylistKey != key || self->m_region.openPlaylist)
                return;
            self->m_openPlaylistKey.reset();
            if (self->m_ports.setPlaylistContext)
                self->m_ports.setPlaylistContext(std::nullopt);
            self->refresh();
        });
    }
    rebuildTabs();
    rebuildControls();
    // While closed, the rows are left stale; setFilterPanelOpen rebuilds them when the panel
    // opens.
    if (m_filterOpen)
        rebuildFilterPanel();
    // The announcer is told whether a search or filter is active along with the result count, so
    // it can tell filtered results from a plain list.
    const bool isFiltering = !m_inputs.filter.searchQuery.isEmpty() || m_inputs.filter.hasActiveFilters();
    m_announcer->update(isFiltering, m_region.resultCount);
    rebuildBody();
    schedulePrune();
}

QList<DownloadManagerTabButton*> DownloadManagerPanel::tabButtons() const
{
    // Direct children only, in the order they were added, which is also their order from left to
    // right. rebuildTabs depends on that order to match button i with tab i.
    return m_tabsRow->findChildren<DownloadManagerTabButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// Describes the wanted tabs as data, then fits the existing buttons to that description: surplus
// ones are removed, missing ones added and the rest relabelled in place. Reusing buttons keeps the
// clicked one alive while its own click causes the rebuild.
void DownloadManagerPanel::rebuildTabs()
{
    struct Tab {
        QString label;
        int count;
        bool selected;
        std::function<void()> activate;
    };
    QList<Tab> tabs;
    const FilterState& f = m_inputs.filter;
    if (m_layout == DownloadManagerLayout::standard) {
        // If the counts have no entry for this tab, the number of loaded downloads stands in. The
        // other tabs show 0 in that case.
        const int all = m_counts.tabCounts.contains(FilterTab::all) ? m_counts.tabCounts.value(FilterTab::all) : int(m_inputs.downloads.size());
        tabs << Tab{l10n(QStringLiteral("home.downloads.allTab")), all, !m_region.playlistMode && f.selectedTab == FilterTab::all,
                    [this] { activateTab(FilterTab::all); }};
        tabs << Tab{l10n(QStringLiteral("navigation.video")), m_counts.tabCounts.value(FilterTab::video, 0),
                    !m_region.playlistMode && f.selectedTab == FilterTab::video, [this] { activateTab(FilterTab::video); }};
        tabs << Tab{l10n(QStringLiteral("navigation.audio")), m_counts.tabCounts.value(FilterTab::audio, 0),
                    !m_region.playlistMode && f.selectedTab == FilterTab::audio, [this] { activateTab(FilterTab::audio); }};
        tabs << Tab{l10n(QStringLiteral("navigation.playlist")), m_counts.tabCounts.value(FilterTab::playlist, 0), m_region.playlistMode,
                    [this] { activateTab(FilterTab::playlist); }};
    } else if (!m_region.playlistMode) {
        // The first tab's count prefers the history's matching count, which can be larger than the
        // loaded rows when history is paged. The other two scopes are given 0.
        const int all = m_inputs.history ? m_inputs.history->matchingCount : int(m_inputs.downloads.size());
        // May be empty when the status filters match none of the scopes; then none of the three
        // tabs is marked as selected.
        const std::optional<DownloadHistoryQuickScope> selected = selectedQuickScope(f.statusFilters);
        for (DownloadHistoryQuickScope scope :
             {DownloadHistoryQuickScope::all, DownloadHistoryQuickScope::active, DownloadHistoryQuickScope::needsAttention})
            tabs << Tab{l10n(quickScopeLabelKey(scope)), scope == DownloadHistoryQuickScope::all ? all : 0, selected == scope,
                        [this, scope] { showDownloadsScope(scope); }};
    } else {
        // In playlist mode this layout shows a single tab that leads back to the downloads. Going
        // from three scopes to this one removes two buttons. An empty scope leaves the status
        // filters as they were.
        tabs << Tab{l10n(QStringLiteral("downloads.title")), int(m_inputs.downloads.size()), false, [this] { showDownloadsScope(std::nullopt); }};
    }
    QList<DownloadManagerTabButton*> buttons = tabButtons();
    // A tab may be the one whose click led here: it goes after its signal returns.
    while (buttons.size() > tabs.size()) {
        DownloadManagerTabButton* gone = buttons.takeLast();
        gone->hide();
        // Detaching matters because deletion is delayed: a button that still had this parent would
        // be found by tabButtons() on the next rebuild and be reused shortly before its deletion.
        gone->setParent(nullptr);
        gone->deleteLater();
    }
    for (int i = 0; i < tabs.size(); ++i) {
        if (i >= buttons.size()) {
            auto* button = new DownloadManagerTabButton(tabs[i].label, tabs[i].count, tabs[i].selected, m_brand, m_tabsRow);
            m_tabsRow->layout()->addWidget(button);
            buttons << button;
        }
        buttons[i]->setState(tabs[i].label, tabs[i].count, tabs[i].selected);
        // Removes the connection from the previous rebuild. Without it, a button refreshed five
        // times would run five activations on one click, some of them for a tab it no longer
        // stands for.
        buttons[i]->disconnect(this);
        connect(buttons[i], &DownloadManagerTabButton::clicked, this, tabs[i].activate);
    }
}

// Brings the toolbar and the playlist header's buttons in line with filter, region, services and
// selection. It emits nothing to the ports, so refresh, selection changes and the filter toggle
// can all call it freely.
void DownloadManagerPanel::rebuildControls()
{
    const bool playlistRoot = m_region.playlistRoot();
    const FilterState& f = m_inputs.filter;
    m_search->setPlaceholderText(l10n(playlistRoot ? QStringLiteral("home.playlistSearchPlaceholder")
                                                   : (m_layout == DownloadManagerLayout::pelkin ? QStringLiteral("common.search")
                                                                                                : QStringLiteral("home.searchPlaceholder"))));
    // The field is overwritten only when the query was changed elsewhere and the user is not
    // typing. Comparing trimmed text keeps a trailing space: "cat " equals the stored "cat" and is
    // left alone. Writing under the cursor would move it and could undo keys just typed.
    if (m_search->text().trimmed() != f.searchQuery && !m_search->hasFocus()) {
        // Blocks textChanged, which would otherwise send the stored query back to the port it came
        // from.
        const QSignalBlocker quiet(m_search);
        m_search->setText(f.searchQuery);
    }
    const SortOption shown = shownSortOption(f.sortOption);
    // Icon, text and style are set again on each pass, because the button was created icon-only
    // and the label depends on the current option. The pelkin layout shows just the icon.
    m_sort->setIcon(AppIcon::icon(sortOptionIcon(shown), palette().color(QPalette::WindowText), 17));
    m_sort->setText(sortShortLabel(displayName(shown)));
    m_sort->setToolButtonStyle(m_layout == DownloadManagerLayout::pelkin ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    const int count = activeFilterCount(f, m_layout);
    m_filterToggle->setChecked(count > 0 || m_filterOpen);
    m_filterToggle->setToolTip(l10n(m_filterOpen ? QStringLiteral("common.close") : QStringLiteral("downloadFilter.title")));
    const QString title = l10n(QStringLiteral("downloadFilter.title"));
    // The number appears only while the panel is closed: three active filters give the title
    // followed by 3, and opening the panel brings back the bare title, since the chips then show
    // the choice themselves.
    m_filterToggle->setText(count > 0 && !m_filterOpen ? QStringLiteral("%1  %2").arg(title).arg(count) : title);
    // Holds the same number as plain text for filterBadge(), empty whenever no number is shown.
    m_filterToggle->setProperty("badge", count > 0 && !m_filterOpen ? QString::number(count) : QString());
    m_filterToggle->setAccessibleName(title);
    m_clearAll->setVisible(f.hasActiveFilters());
    // In the pelkin layout the pause and resume buttons appear only at the playlist root; the
    // standard layout allows them everywhere. The policy still has to agree, based on the loaded
    // downloads.
    const bool standardish = m_layout == DownloadManagerLayout::standard || playlistRoot;
    m_pauseAll->setVisible(standardish && DownloadManagerActionPolicy::shouldShowPauseAll(m_inputs.downloads));
    m_resumeAll->setVisible(standardish && DownloadManagerActionPolicy::shouldShowResumeAll(m_inputs.downloads));
    // One completed or failed download is enough. This is the same test buildBatchActionsMenu
    // makes for its entries, so a visible button leads to a menu with at least one entry.
    bool finishedOrFailed = false;
    for (const DownloadEntity& d : m_inputs.downloads)
        finishedOrFailed = finishedOrFailed || d.status == DownloadStatus::completed || d.status == DownloadStatus::failed;
    m_batchActions->setVisible(m_layout == DownloadManagerLayout::standard && !playlistRoot && finishedOrFailed);
    m_selectVisible->setVisible(!playlistRoot);
    // Buttons that need a service are hidden without it. The coroutines behind them repeat the
    // check and return early.
    m_createPlaylist->setVisible(playlistRoot && m_playlists.repository);
    const bool userPlaylist = m_region.openPlaylist && m_region.openPlaylist->kind == PlaylistLibraryKind::user;
    m_addItems->setVisible(userPlaylist && m_playlists.addDownloads);
    m_playlistMore->setVisible(userPlaylist && m_playlists.repository);
    // Measures the selection against the selectable ids. Without a list the selection counts as
    // empty.
    const SelectVisibleState select = selectVisibleState(m_list ? m_list->model()->selectedIds() : QSet<qint64>{}, visibleIds());
    m_selectVisible->setSelectionState(select.allSelected, select.partlySelected, select.disabled);
}

QString DownloadManagerPanel::filterBadge() const { return m_filterToggle->property("badge").toString(); }

// Returns a new menu owned by the panel; the caller arranges for it to be deleted on closing. A
// choice is only reported to the port, and the button changes when new inputs bring the new sort
// option.
QMenu* DownloadManagerPanel::buildSortMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("download_sort_menu_entries"));
    // Goes through the same mapping as the toolbar button, so the checked entry and the button's
    // label agree.
    const SortOption current = shownSortOption(m_inputs.filter.sortOption);
    for (SortOption option : offeredSortOptions()) {
        QAction* entry = menu->addAction(AppIcon::icon(sortOptionIcon(option), palette().color(QPalette::WindowText), 17), displayName(option));
        entry->setCheckable(true);
        entry->setChecked(option == current);
        connect(entry, &QAction::triggered, this, [this, option] {
            if (m_ports.updateSort)
                m_ports.updateSort(option);
        });
    }
    return menu;
}

// Returns a new menu owned by the panel, with an entry only for a status that occurs among the
// downloads. With three completed and no failed downloads it offers just the clearing of completed
// ones.
QMenu* DownloadManagerPanel::buildBatchActionsMenu()
{
    auto* menu = new QMenu(this);
    bool completed = false;
    bool failed = false;
    for (const DownloadEntity& d : m_inputs.downloads) {
        completed = completed || d.status == DownloadStatus::completed;
        failed = failed || d.status == DownloadStatus::failed;
    }
    if (completed) {
        QAction* entry = menu->addAction(l10n(QStringLiteral("home.clearCompleted")));
        entry->setData(QStringLiteral("clearCompleted"));
        connect(entry, &QAction::triggered, this, [this] {
            if (m_ports.clearCompleted)
                QCoro::connect(m_ports.clearCompleted(), this, [] {});
        });
    }
    if (failed) {
        QAction* entry = menu->addAction(l10n(QStringLiteral("home.clearFailed")));
        entry->setData(QStringLiteral("clearFailed"));
        connect(entry, &QAction::triggered, this, [this] {
            if (m_ports.clearFailed)
                QCoro::connect(m_ports.clearFailed(), this, [] {});
        });
    }
    return menu;
}

// m_filterOpen is set first because both rebuilds read it. rebuildControls runs on closing too, as
// the toggle's text, tooltip and check state depend on it.
void DownloadManagerPanel::setFilterPanelOpen(bool open)
{
    m_filterOpen = open;
    m_filterPanel->setVisible(open);
    if (open)
        rebuildFilterPanel();
    rebuildControls();
}

QList<QStringList> DownloadManagerPanel::filterRowChips() const { return m_rowChips; }
QList<QStringList> DownloadManagerPanel::filterRowMore() const { return m_rowMore; }

// Throws away all rows and builds them again from the current filter and counts. Chips hold no
// state of their own: a tap goes to a port, and the next refresh shows the outcome. The row texts
// are recorded in two parallel lists, where index i in both means the same row.
void DownloadManagerPanel::rebuildFilterPanel()
{
    clearLayout(m_filterRows);
    m_rowChips.clear();
    m_rowMore.clear();
    // A copy, since the pelkin clear button keeps it in its handler beyond this call. The handler
    // then acts on the filter as it was when the rows were drawn, and the next rebuild replaces
    // both.
    const FilterState f = m_inputs.filter;
    struct Chip {
        QString label;
        QString icon;
        bool selected;
        std::function<void()> tap;
    };
    auto addRow = [this](const QString& label, const QString& icon, const QList<Chip>& chips, const QList<Chip>& more) {
        // A recorded row means this is not the first, so dividers stand between rows and not above
        // the first one. The pelkin layout has none.
        if (!m_rowChips.isEmpty() && m_layout == DownloadManagerLayout::standard) {
            auto* divider = new QFrame(m_filterPanel);
            divider->setFrameShape(QFrame::HLine);
            m_filterRows->addWidget(divider);
        }
        auto* row = new QWidget(m_filterPanel);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(8);
        auto* name = new QLabel(row);
        name->setTextFormat(Qt::PlainText);
        name->setText(label);
        name->setFixedWidth(116 - 26);
        auto* glyph = new QLabel(row);
        glyph->setPixmap(AppIcon::icon(icon, palette().color(QPalette::WindowText), 18).pixmap(18, 18));
        line->addWidget(glyph);
        line->addWidget(name);
        line->addSpacing(12);
        QStringList chipTexts;
        for (const Chip& c : chips) {
            auto* chip = new QToolButton(row);
            chip->setObjectName(QStringLiteral("filter_chip"));
            chip->setText(c.label);
            chip->setIcon(AppIcon::icon(c.selected ? QStringLiteral("check") : c.icon, palette().color(QPalette::WindowText), 15));
            chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            chip->setCheckable(true);
            chip->setChecked(c.selected);
            chip->setFixedHeight(38);
            chip->setAccessibleName(c.label);
            // Copied out because the chip list dies when the rebuild ends, while the button keeps
            // its handler. Capturing the loop reference would leave it dangling.
            std::function<void()> tap = c.tap;
            connect(chip, &QToolButton::clicked, this, [tap] { tap(); });
            line->addWidget(chip);
            chipTexts << c.label;
        }
        QStringList moreTexts;
        // The button with its menu exists only when there is overflow. The menu belongs to the
        // button and goes away with the row on the next rebuild.
        if (!more.isEmpty()) {
            auto* button = new QToolButton(row);
            button->setObjectName(QStringLiteral("filter_more"));
            button->setText(l10n(QStringLiteral("common.more")));
            button->setToolTip(l10n(QStringLiteral("common.more")));
            button->setMinimumWidth(68);
            button->setFixedHeight(38);
            button->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(button);
            for (const Chip& c : more) {
                QAction* entry = menu->addAction(AppIcon::icon(c.selected ? QStringLiteral("check") : c.icon, palette().color(QPalette::WindowText), 16),
                                                 c.label);
                entry->setCheckable(true);
                entry->setChecked(c.selected);
                std::function<void()> tap = c.tap;
                connect(entry, &QAction::triggered, this, [tap] { tap(); });
                moreTexts << c.label;
            }
            button->setMenu(menu);
            line->addWidget(button);
        }
        line->addStretch(1);
        m_filterRows->addWidget(row);
        // Recorded even if there is no overflow; an empty list keeps the two in step.
        m_rowChips << chipTexts;
        m_rowMore << moreTexts;
    };

    // With no downloads or no known platforms the row is left out, and the rows after it move up.
    // The first chip stands for no platform filter and is selected when the filter holds none.
    auto platformRow = [&] {
        if (m_inputs.downloads.isEmpty() || m_counts.availablePlatforms.isEmpty())
            return;
        const PlatformFilterRow row = platformFilterRow(m_counts.availablePlatforms, m_counts.platformCounts, f.selectedPlatform);
        QList<Chip> chips{{l10n(QStringLiteral("downloads.allPlatforms")), QStringLiteral("public"), !f.selectedPlatform, [this] {
                               if (m_ports.selectPlatform)
                                   m_ports.selectPlatform(std::nullopt);
                           }}};
        auto chipOf = [&](VideoPlatform p, const QString& icon) {
            return Chip{countedLabel(platformLabel(p), m_counts.platformCounts.value(p, 0)), icon, f.selectedPlatform == p, [this, p] {
                            if (m_ports.selectPlatform)
                                m_ports.selectPlatform(p);
                        }};
        };
        // Directly shown platforms use an icon named after the platform, while those in the
        // overflow menu share a generic one.
        for (VideoPlatform p : row.chips)
            chips << chipOf(p, videoPlatformName(p));
        QList<Chip> more;
        for (VideoPlatform p : row.more)
            more << chipOf(p, QStringLiteral("public"));
        addRow(l10n(QStringLiteral("sortingRules.platform")), QStringLiteral("public"), chips, more);
    };
    auto dateRow = [&] {
        const DateFilterRow row = dateFilterRow(f.dateRange);
        auto chipOf = [&](DownloadDateRange r, const QString& icon) {
            return Chip{displayName(r), icon, f.dateRange == r, [this, r] {
                            if (m_ports.setDateRange)
                                m_ports.setDateRange(r);
                        }};
        };
        QList<Chip> chips, more;
        for (DownloadDateRange r : row.chips)
            chips << chipOf(r, QString());
        for (DownloadDateRange r : row.more)
            more << chipOf(r, QStringLiteral("calendar_today"));
        addRow(l10n(QStringLiteral("home.dateLabel")), QStringLiteral("calendar_month"), chips, more);
    };
    auto statusRow = [&] {
        const QSet<DownloadStatus> selected = f.statusFilters;
        // The first chip clears the statuses by toggling each selected one off: with completed and
        // failed selected the port is called twice, with nothing selected not at all. The loop
        // runs over a captured copy, because each call may bring new inputs and change the stored
        // set. The watch filter is not touched.
        QList<Chip> chips{{l10n(QStringLiteral("navigation.all")), QStringLiteral("check"), selected.isEmpty(), [this, selected] {
                               for (DownloadStatus s : selected)
                                   if (m_ports.toggleStatusFilter)
                                       m_ports.toggleStatusFilter(s);
                           }}};
        // Watch chips exist in the standard layout only; opening the panel in the pelkin layout
        // resets that filter, so it cannot stay active there unseen.
        if (m_layout == DownloadManagerLayout::standard)
            for (WatchFilter w : {WatchFilter::watching, WatchFilter::unwatched})
                chips << Chip{displayName(w), w == WatchFilter::watching ? QStringLiteral("play_circle_fill") : QStringLiteral("visibility_off"),
                              f.watchFilter == w, [this, w] {
                                  if (m_ports.setWatchFilter)
                                      m_ports.setWatchFilter(w);
                              }};
        const StatusFilterRow row = statusFilterRow(f, m_counts.statusCounts, m_layout);
        auto chipOf = [&](DownloadStatus s) {
            return Chip{countedLabel(statusLabel(s), m_counts.statusCounts.value(s, 0)), downloadStatusFilterIcon(s), selected.contains(s), [this, s] {
                            if (m_ports.toggleStatusFilter)
                                m_ports.toggleStatusFilter(s);
                        }};
        };
        for (DownloadStatus s : row.chips)
            chips << chipOf(s);
        QList<Chip> more;
        for (DownloadStatus s : row.more)
            more << chipOf(s);
        addRow(l10n(QStringLiteral("downloadFilter.statusFilter")), QStringLiteral("sync"), chips, more);
    };
    auto mediaRow = [&] {
        // Choosing all, video or audio makes no sense while the playlist tab is selected, so the
        // row is skipped.
        if (f.selectedTab == FilterTab::playlist)
            return;
        QList<Chip> chips;
        const QList<std::tuple<FilterTab, const char*, const char*>> tabs{{FilterTab::all, "navigation.all", "select_all"},
                                                                         {FilterTab::video, "navigation.video", "videocam"},
                                                                         {FilterTab::audio, "navigation.audio", "music_note"}};
        for (const auto& [tab, key, icon] : tabs) {
            // A structured binding cannot be captured by a lambda before C++20, so the value is
            // copied into an ordinary variable first.
            const FilterTab t = tab;
            chips << Chip{l10n(QString::fromLatin1(key)), QString::fromLatin1(icon), f.selectedTab == t, [this, t] {
                              if (m_ports.selectTab)
                                  m_ports.selectTab(t);
                          }};
        }
        addRow(l10n(QStringLiteral("configDialog.fileType")), QStringLiteral("perm_media"), chips, {});
    };
    if (m_layout == DownloadManagerLayout::pelkin) {
        auto* header = new QWidget(m_filterPanel);
        auto* line = new QHBoxLayout(header);
        line->setContentsMargins(0, 0, 0, 0);
        auto* title = new QLabel(l10n(QStringLiteral("downloadFilter.title")), header);
        title->setTextFormat(Qt::PlainText);
        line->addWidget(title, 1);
        auto* clear = new QToolButton(header);
        clear->setObjectName(QStringLiteral("pelkin-filter-clear"));
        clear->setText(l10n(QStringLiteral("downloadFilter.clearAll")));
        // True for video and audio only. This keeps the clear button from moving the user off the
        // playlist tab.
        const bool mediaTab = f.selectedTab != FilterTab::all && f.selectedTab != FilterTab::playlist;
        // Enabled only if one of the four things the handler resets differs from its default.
        // Search text and sort order are not among them, so they neither enable the button nor get
        // cleared by it.
        clear->setEnabled(mediaTab || !f.statusFilters.isEmpty() || f.selectedPlatform || f.dateRange != DownloadDateRange::allTime);
        connect(clear, &QToolButton::clicked, this, [this, f, mediaTab] {
            // The handler resets the filters one port at a time and keeps the panel open, unlike
            // clearManagerFilters, which also empties the search field and sets the view. With the
            // video tab and one status active it selects the all tab, toggles that status, then
            // clears platform and date.
            if (mediaTab && m_ports.selectTab)
                m_ports.selectTab(FilterTab::all);
            for (DownloadStatus s : f.statusFilters)
                if (m_ports.toggleStatusFilter)
                    m_ports.toggleStatusFilter(s);
            if (m_ports.selectPlatform)
                m_ports.selectPlatform(std::nullopt);
            if (m_ports.setDateRange)
                m_ports.setDateRange(DownloadDateRange::allTime);
        });
        line->addWidget(clear);
        auto* close = new QToolButton(header);
        close->setObjectName(QStringLiteral("pelkin-filter-close"));
        close->setToolTip(l10n(QStringLiteral("common.close")));
        close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), palette().color(QPalette::WindowText), 18));
        connect(close, &QToolButton::clicked, this, [this] { setFilterPanelOpen(false); });
        line->addWidget(close);
        m_filterRows->addWidget(header);
        mediaRow();
        statusRow();
        platformRow();
        dateRow();
    } else {
        // There is no media row here because the standard layout's tabs already offer that choice.
        platformRow();
        dateRow();
        statusRow();
    }
}

// Picks the one page of the stack to show. The cases are tested from most to least specific: an
// open post, the playlist library, an open playlist, no results, and the list as the default. Each
// early case returns, so the row feeding at the end happens only when the list page is shown.
void DownloadManagerPanel::rebuildBody()
{
    const DownloadManagerRegion& r = m_region;
    // An open post replaces the toolbar, the filter panel and the list.
    if (m_openPostKey && !r.playlistMode) {
        QList<DownloadEntity> members;
        for (const DownloadEntity& d : m_inputs.downloads)
            if (d.sourceKind == QLatin1String("tiktok_post") && d.sourceSelectionId == *m_openPostKey)
                members << d;
        // No return in this case: the rest of the method runs, and the normal page is shown in
        // this pass already.
        if (members.isEmpty()) {
            // Every output is gone: the post closes after the frame.
            const QString key = *m_openPostKey;
            QPointer<DownloadManagerPanel> self(this);
            QTimer::singleShot(0, this, [self, key] {
                // Compares the key again, so a different post opened in the meantime is not closed
                // by mistake.
                if (self && self->m_openPostKey == key)
                    self->closeTikTokPost();
            });
        } else {
            if (!m_postView) {
                // Starts from the owner's callbacks and replaces onBack, because going back must
                // clear state that belongs to the panel.
                TikTokPostDetailView::Callbacks callbacks = m_postCallbacks;
                callbacks.onBack = [this] { closeTikTokPost(); };
                m_postView = new TikTokPostDetailView(*m_openPostKey, m_openPostTitle, members, callbacks, std::nullopt, m_body);
                m_body->addWidget(m_postView);
                // Selection runs both ways: changes made in the post view are written to the
                // list's model here, and on each refresh the model's selection is pushed into the
                // view. The model stays the common source.
                connect(m_postView, &TikTokPostDetailView::selectionChanged, this, [this](const QSet<qint64>& ids) {
                    if (m_list)
                        m_list->model()->setSelectedIds(ids);
                });
            } else if (m_postView->downloads() != orderTikTokPostDownloads(members)) {
                // The view is updated only when the downloads differ. It is compared with the
                // members in post order, since comparing with them as they came from the inputs
                // would report a change for a mere difference in order.
                m_postView->setPost(m_openPostTitle, members);
            }
            if (m_list)
                m_postView->setSelection(m_list->model()->selectedIds());
            m_toolbar->hide();
            m_filterPanel->hide();
            m_playlistHeader->hide();
            m_body->setCurrentWidget(m_postView);
            return;
        }
    }
    // Undoes what an open post hid. The filter panel comes back only if it was open before.
    m_toolbar->show();
    m_filterPanel->setVisible(m_filterOpen);
    // One page serves all empty and no-result messages. An empty action text hides the button,
    // though a handler may still be connected to it.
    auto showState = [this](const QString& title, const QString& message, const QString& action, std::function<void()> run) {
        m_stateTitle->setText(title);
        m_stateMessage->setText(message);
        m_stateAction->setVisible(!action.isEmpty());
        m_stateAction->setText(action);
        // The previous message's handler has to go first; otherwise the button would also run the
        // action of an earlier state.
        m_stateAction->disconnect(this);
        if (run)
            connect(m_stateAction, &QPushButton::clicked, this, run);
        m_body->setCurrentWidget(m_statePage);
    };
    // Offers one step at a time. With both a search and a platform filter active the button clears
    // the search alone; if there is still nothing to show, the next pass offers to clear the
    // filters. Both paths close the filter panel.
    auto showNoResults = [&](bool keepPlaylist) {
        const bool searching = !m_inputs.filter.searchQuery.isEmpty();
        showState(l10n(QStringLiteral("home.noResultsTitle")), l10n(QStringLiteral("home.noResultsSubtitle")),
                  l10n(searching ? QStringLiteral("common.clear") : QStringLiteral("downloadFilter.clearAll")), [this, searching, keepPlaylist] {
                      if (searching)
                          m_search->clear();
                      else
                          clearManagerFilters(keepPlaylist);
                      setFilterPanelOpen(false);
                  });
    };
    m_playlistHeader->setVisible(r.playlistMode && r.openPlaylist);
    // Also covers a playlist that was just created but has not reached the library yet: until it
    // arrives, the library is shown in its place.
    if (r.playlistMode && !r.openPlaylist) {
        // An empty library is told apart from a search without matches, because one calls for
        // creating a playlist and the other for clearing filters. Without a repository the create
        // button is hidden.
        if (r.libraryEmpty) {
            showState(l10n(QStringLiteral("navigation.playlist")), l10n(QStringLiteral("playlist.manage.emptyDescription")),
                      m_playlists.repository ? l10n(QStringLiteral("playlist.manage.createTitle")) : QString(),
                      [this] { QCoro::connect(createPlaylist(), this, [] {}); });
            return;
        }
        if (r.noResults) {
            showNoResults(true);
            return;
        }
        // The rows are rebuilt on each refresh. Each carries its playlist key, by which the
        // activation handler finds the item again in the region's visible playlists.
        m_library->clear();
        for (const PlaylistLibraryItem& item : r.visiblePlaylists) {
            const QString title = item.title.isEmpty() ? l10n(QStringLiteral("playlist.fallbackTitle")) : item.title;
            auto* row = new QListWidgetItem(title + QStringLiteral("  ·  ") +
                                                Localization::instance().plural(QStringLiteral("rightPanel.playlistTab.itemCount"), item.downloads.size(),
                                                                                {{QStringLiteral("count"), QString::number(item.downloads.size())}}),
                                            m_library);
            row->setData(Qt::UserRole, item.key());
        }
        m_body->setCurrentWidget(m_library);
        return;
    }
    if (r.openPlaylist) {
        // The count here is the number of rows shown after filtering, while the library row counts
        // the whole playlist. If 3 of 10 items match, the header says 3 and the library says 10.
        m_playlistTitle->setText(r.openPlaylist->title + QStringLiteral("  ·  ") +
                                 Localization::instance().plural(QStringLiteral("rightPanel.playlistTab.itemCount"), r.shownList.size(),
                                                                 {{QStringLiteral("count"), QString::number(r.shownList.size())}}));
        // Tested before noResults: a playlist without any items should offer to add some, not to
        // clear filters that are not the cause.
        if (r.openPlaylist->downloads.isEmpty()) {
            const bool user = r.openPlaylist->kind == PlaylistLibraryKind::user && m_playlists.addDownloads;
            // Copied for the handler, which may run after the region has been replaced.
            const PlaylistLibraryItem item = *r.openPlaylist;
            showState(r.openPlaylist->title, l10n(QStringLiteral("playlist.addDialog.empty")),
                      user ? l10n(QStringLiteral("playlist.manage.addItemsButton")) : QString(),
                      [this, item] { QCoro::connect(addDownloadsToPlaylist(item), this, [] {}); });
            return;
        }
        if (r.noResults) {
            showNoResults(true);
            return;
        }
    } else if (r.noResults && !r.busy && !r.pagedHistoryMode) {
        // Reached outside playlists only, and not while the region is busy or in paged history
        // mode. In those cases the list page stays visible even without results.
        showNoResults(false);
        return;
    }
    if (m_list) {
        // Inside an open user playlist its rows can leave it or move one place.
        DownloadsList::Callbacks callbacks = m_list->callbacks();
        const std::optional<PlaylistLibraryItem> user =
            r.openPlaylist && r.openPlaylist->kind == PlaylistLibraryKind::user && m_playlists.repository
                ? r.openPlaylist
                : std::nullopt;
        // The list keeps its callbacks between refreshes, so the three playlist actions are
        // removed first. Otherwise rows in the normal history would still offer to leave a
        // playlist that was shown before.
        callbacks.removeFromPlaylist = nullptr;
        callbacks.movePlaylistItemUp = nullptr;
        callbacks.movePlaylistItemDown = nullptr;
        if (user) {
            // Each handler holds a snapshot of the playlist, including its order. Every pass
            // through here replaces the snapshot, so a move is computed from the order of the
            // latest refresh.
            const PlaylistLibraryItem item = *user;
            callbacks.removeFromPlaylist = [this, item](const DownloadEntity& d) {
                QCoro::connect(removeFromPlaylist(item, d), this, [] {});
            };
            callbacks.movePlaylistItemUp = [this, item](const DownloadEntity& d) {
                QCoro::connect(movePlaylistItem(item, d, -1), this, [] {});
            };
            callbacks.movePlaylistItemDown = [this, item](const DownloadEntity& d) {
                QCoro::connect(movePlaylistItem(item, d, 1), this, [] {});
            };
        }
        m_list->setCallbacks(callbacks);
    }
    // Rows are passed on only when they differ from the last ones fed, so a refresh caused by
    // something else does not reset the list. In paged history mode the panel feeds no rows
    // itself.
    if (m_list && !r.pagedHistoryMode && m_fedList != r.shownList) {
        m_fedList = r.shownList;
        m_list->setItems(std::nullopt);
        m_list->setLiveGrouping(std::nullopt, !r.openPlaylist && m_inputs.filter.selectedTab == FilterTab::all);
        m_list->setDownloads(r.shownList);
    }
    m_body->setCurrentWidget(m_listPage);
}

// Answers from the widget that is really on top of the stack, not from the navigation state, so it
// is right even when a key is set but another page is shown. Anything unrecognised counts as the
// list.
QString DownloadManagerPanel::bodyPage() const
{
    if (m_postView && m_body->currentWidget() == m_postView)
        return QStringLiteral("post");
    if (m_body->currentWidget() == m_statePage)
        return QStringLiteral("state");
    if (m_body->currentWidget() == m_library)
        return QStringLiteral("library");
    return QStringLiteral("list");
}

QString DownloadManagerPanel::statePanelTitle() const { return m_stateTitle->text(); }

// Uses the selectable list, the same one pruning uses, so the select button's state, its toggle
// and the prune agree on which ids count.
QList<qint64> DownloadManagerPanel::visibleIds() const
{
    QList<qint64> ids;
    for (const DownloadEntity& d : m_region.selectableList)
        ids << d.id;
    return ids;
}

// Removes ids from the selection once their downloads are no longer selectable. With 1, 2 and 3
// selected and only 1 and 3 still selectable, the pruned set has two ids, the sizes differ and a
// prune is scheduled. When nothing would be dropped, it ends at once.
void DownloadManagerPanel::schedulePrune()
{
    if (!m_list || m_pruneScheduled)
        return;
    const QSet<qint64> seen = m_list->model()->selectedIds();
    if (prunedSelection(seen, m_region.selectableList).size() == seen.size())
        return;
    // One pending prune is enough, as it reads the latest region when it runs; the flag stops
    // several refreshes in one turn from queuing several.
    m_pruneScheduled = true;
    QPointer<DownloadManagerPanel> self(this);
    QTimer::singleShot(0, this, [self, seen] {
        if (!self)
            return;
        // Cleared before the early returns below, or a skipped prune would block all later ones.
        self->m_pruneScheduled = false;
        const QSet<qint64> now = self->m_list->model()->selectedIds();
        // The user changed the selection meanwhile: leave it.
        if (now.size() != seen.size() || !now.contains(seen))
            return;
        // Computed again instead of reusing the earlier result, since new inputs may have made a
        // download selectable again. The model is written only if something is really dropped.
        const QSet<qint64> kept = prunedSelection(now, self->m_region.selectableList);
        if (kept.size() != now.size())
            self->m_list->model()->setSelectedIds(kept);
    });
}

// Choosing a tab also leaves an open playlist, even when the playlist tab itself is chosen, which
// then shows the library. A port may call setInputs at once and redraw with the old view; the
// closing refresh settles the final state.
void DownloadManagerPanel::activateTab(FilterTab tab)
{
    if (m_ports.selectTab)
        m_ports.selectTab(tab);
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(std::nullopt);
    m_view = tab == FilterTab::playlist ? DownloadManagerView::playlist : DownloadManagerView::history;
    m_openPlaylistKey.reset();
    refresh();
}

// Returns to the downloads from the pelkin tabs. An empty scope keeps the status filters, while a
// given one replaces them with its own set. The selected tab changes only if it was the playlist
// tab, so a video or audio choice stays.
void DownloadManagerPanel::showDownloadsScope(std::optional<DownloadHistoryQuickScope> scope)
{
    if (m_inputs.filter.selectedTab == FilterTab::playlist && m_ports.selectTab)
        m_ports.selectTab(FilterTab::all);
    if (scope && m_ports.setStatusFilters)
        m_ports.setStatusFilters(quickScopeStatuses(*scope));
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(std::nullopt);
    m_view = DownloadManagerView::history;
    m_openPlaylistKey.reset();
    refresh();
}

void DownloadManagerPanel::openPlaylist(const PlaylistLibraryItem& item)
{
    // Has to be read before selectTab is called, since that can bring new inputs in which the
    // playlist tab is already selected.
    m_tabBeforePlaylist = m_inputs.filter.selectedTab;
    m_view = DownloadManagerView::playlist;
    // The panel's own state is set before the ports run, so a redraw they trigger already shows
    // the playlist.
    m_openPlaylistKey = item.key();
    if (m_ports.selectTab)
        m_ports.selectTab(FilterTab::playlist);
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(item.key());
    refresh();
}

void DownloadManagerPanel::closePlaylist()
{
    // Says whether there is another tab to go back to. Opened from the video tab, the playlist
    // closes to the history with video selected; opened from the library, it closes to the library
    // and the view stays on playlists.
    const bool restore = m_tabBeforePlaylist && *m_tabBeforePlaylist != FilterTab::playlist;
    m_openPlaylistKey.reset();
    if (restore)
        m_view = DownloadManagerView::history;
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(std::nullopt);
    if (restore && m_ports.selectTab)
        m_ports.selectTab(*m_tabBeforePlaylist);
    // Forgotten only after selectTab has used it. Keeping it would let a later close return to a
    // tab from an earlier visit.
    m_tabBeforePlaylist.reset();
    refresh();
}

// Clears search and filters together. Either the argument or the current view is enough to stay
// among the playlists, in which case an open playlist remains open; otherwise the panel goes back
// to the plain history.
void DownloadManagerPanel::clearManagerFilters(bool keepPlaylist)
{
    m_search->clear();
    if (m_ports.clearAllFilters)
        m_ports.clearAllFilters();
    if (keepPlaylist || m_view == DownloadManagerView::playlist) {
        // Called after clearAllFilters so that the playlist tab is the final choice, whatever tab
        // that call leaves selected.
        if (m_ports.selectTab)
            m_ports.selectTab(FilterTab::playlist);
        m_view = DownloadManagerView::playlist;
    } else {
        if (m_ports.setPlaylistContext)
            m_ports.setPlaylistContext(std::nullopt);
        m_view = DownloadManagerView::history;
        m_openPlaylistKey.reset();
    }
    refresh();
}

// Resets the panel's own view and open playlist without calling any port, so filters, search and
// the selected tab stay as they are. An open post is kept too.
void DownloadManagerPanel::resetNavigation()
{
    m_view = DownloadManagerView::history;
    m_openPlaylistKey.reset();
    refresh();
}

// ---- a TikTok post

void DownloadManagerPanel::setPostServices(std::function<void()> onPostOpened, TikTokPostDetailView::Callbacks callbacks)
{
    // Both are stored for later use. The callbacks are copied into a post view when it is created,
    // so a post already open keeps the earlier ones until it is closed and opened again.
    m_onPostOpened = std::move(onPostOpened);
    m_postCallbacks = std::move(callbacks);
}

void DownloadManagerPanel::openTikTokPost(const GroupedItem& post)
{
    if (post.kind != GroupedItemKind::tiktokPost)
        return;
    // List and post view share one selection, so it is emptied on entry; rows picked in the list
    // would otherwise be carried into the post.
    if (m_list)
        m_list->model()->setSelectedIds({});
    if (m_onPostOpened)
        m_onPostOpened();
    QString key = post.groupId;
    // The key has to be the source selection id, because rebuildBody gathers the post's downloads
    // by that field. The first download that has one decides.
    for (const DownloadEntity& d : post.downloads)
        if (d.sourceSelectionId) {
            key = *d.sourceSelectionId;
            break;
        }
    m_openPostKey = key;
    m_openPostTitle = post.title;
    refresh();
}

void DownloadManagerPanel::closeTikTokPost()
{
    // Cleared on leaving as well, so outputs picked inside the post do not stay selected in the
    // list.
    if (m_list)
        m_list->model()->setSelectedIds({});
    m_openPostKey.reset();
    m_openPostTitle.reset();
    if (m_postView) {
        m_body->removeWidget(m_postView);
        // Closing usually starts from the view's own back callback, so it must not be deleted on
        // the spot. Setting the pointer to null makes the next opened post build a new view.
        m_postView->deleteLater();
        m_postView = nullptr;
    }
    refresh();
}

// ---- the user's playlists

QCoro::Task<std::optional<QString>> showPlaylistNameDialog(QWidget* context, QString confirmLabel, QString initialText, QString title)
{
    // Asks for a playlist name without blocking: open() returns at once and the coroutine waits
    // for the dialog to finish. The result is the trimmed name, or nothing if the dialog was
    // cancelled or the name is blank.
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("playlist_name_dialog"));
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    auto* field = new QLineEdit(initialText, dialog);
    field->setObjectName(QStringLiteral("playlist_name_field"));
    field->setPlaceholderText(l10n(QStringLiteral("playlist.addDialog.nameHint")));
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(l10n(QStringLiteral("common.cancel")), QDialogButtonBox::RejectRole);
    QPushButton* confirm = buttons->addButton(confirmLabel, QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("playlist_name_confirm"));
    column->addWidget(buttons);
    // Keeps the confirm button disabled while the name is blank, counting spaces as blank. It is
    // called once by hand because textChanged does not fire for the initial text.
    auto refresh = [field, confirm] { confirm->setEnabled(!field->text().trimmed().isEmpty()); };
    refresh();
    QObject::connect(field, &QLineEdit::textChanged, dialog, refresh);
    // Return in the field takes its own route to accept(), so it repeats the check for a blank
    // name.
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog, field] {
        if (!field->text().trimmed().isEmpty())
            dialog->accept();
    });
    // The buttons are connected to the dialog directly; the button box's own accepted and rejected
    // signals are not used.
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    field->setFocus();
    QPointer<QLineEdit> guard(field);
    dialog->open();
    DialogFinished finished{QPointer<QDialog>(dialog)};
    const int result = co_await finished;
    std::optional<QString> name;
    if (result == QDialog::Accepted && guard && !guard->text().trimmed().isEmpty())
        name = guard->text().trimmed();
    dialog->deleteLater();
    co_return name;
}

void DownloadManagerPanel::setPlaylistServices(DownloadManagerPlaylistServices services)
{
    // The refresh is needed because the create, add and more buttons and the empty-state action
    // depend on which services are present.
    m_playlists = std::move(services);
    refresh();
}

// Hands the success flag back, so callers can show the error and decide whether to go on in a
// single condition. The message is ignored on success.
bool DownloadManagerPanel::reportResult(const QString& failureMessage, bool success)
{
    if (!success)
        AppSnackBar::error(this, failureMessage);
    return success;
}

// Common ending of the playlist edits: the owner is notified first so it can reload the library,
// then the success message appears. The changed playlist itself becomes visible with the inputs
// that follow.
void DownloadManagerPanel::playlistChanged(const QString& messageKey, const TrNamedArgs& named)
{
    if (m_playlists.playlistsChanged)
        m_playlists.playlistsChanged();
    AppSnackBar::success(this, l10n(messageKey, named));
}

namespace {

// Gives an empty text when there is no exception, so it can be called before the outcome is
// checked. For Result<void> this plain overload wins over the template below.
QString failureText(const Result<void>& r) { return r.exceptionOrNull() ? readableMessage(*r.exceptionOrNull()) : QString(); }
template <class T>
QString failureText(const Result<T>& r)
{
    return r.exceptionOrNull() ? readableMessage(*r.exceptionOrNull()) : QString();
}

} // namespace

QCoro::Task<> DownloadManagerPanel::createPlaylist()
{
    // Both services are needed, one to ask for the name and one to store the playlist. Without
    // them the call ends silently.
    if (!m_playlists.repository || !m_playlists.askName)
        co_return;
    QPointer<DownloadManagerPanel> self(this);
    QCoro::Task<std::optional<QString>> ask =
        m_playlists.askName(this, l10n(QStringLiteral("playlist.addDialog.createButton")), QString(), l10n(QStringLiteral("playlist.manage.createTitle")));
    const std::optional<QString> name = co_await ask;
    if (!name || !self)
        co_return;
    QCoro::Task<Result<UserPlaylistWriteResult>> create = m_playlists.repository->createUserPlaylist(*name);
    const Result<UserPlaylistWriteResult> created = co_await create;
    // The pointer is tested first on purpose: reportResult is a member call and must not run once
    // the panel is gone.
    if (!self || !reportResult(failureText(created), created.isSuccess()))
        co_return;
    // The new, empty playlist opens in detail; back returns to the tab chosen before.
    m_tabBeforePlaylist = m_inputs.filter.selectedTab;
    m_view = DownloadManagerView::playlist;
    // Has to equal the key the library will give the new playlist, or refresh would not find it.
    // An id of 42 gives "user:42".
    m_openPlaylistKey = QStringLiteral("user:") + created.dataOrNull()->playlistId;
    // Marks the key as just created. Without it, the refresh below would find the key missing from
    // the library and schedule its closing; refresh drops the mark once the playlist turns up.
    m_createdPlaylistKey = m_openPlaylistKey;
    if (m_ports.selectTab)
        m_ports.selectTab(FilterTab::playlist);
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(m_openPlaylistKey);
    playlistChanged(QStringLiteral("playlist.manage.created"), {{QStringLiteral("name"), created.dataOrNull()->title}});
    refresh();
}

// The item is taken by value because the coroutine outlives the caller's reference: the region it
// came from can be replaced while the dialog is open. The other playlist coroutines do the same.
QCoro::Task<> DownloadManagerPanel::renamePlaylist(PlaylistLibraryItem item)
{
    if (item.kind != PlaylistLibraryKind::user || !m_playlists.repository || !m_playlists.askName)
        co_return;
    QPointer<DownloadManagerPanel> self(this);
    QCoro::Task<std::optional<QString>> ask =
        m_playlists.askName(this, l10n(QStringLiteral("common.save")), item.title, l10n(QStringLiteral("playlist.manage.renameTitle")));
    const std::optional<QString> name = co_await ask;
    // An empty name means the user cancelled, so nothing is written and no message appears.
    if (!name || !self)
        co_return;
    QCoro::Task<Result<void>> rename = m_playlists.repository->renameUserPlaylist(item.id, *name);
    const Result<void> done = co_await rename;
    if (self && reportResult(failureText(done), done.isSuccess()))
        playlistChanged(QStringLiteral("playlist.manage.renamed"));
}

// Asks for confirmation before deleting, and only handles the user's own playlists. A failed
// deletion leaves the playlist open.
QCoro::Task<> DownloadManagerPanel::deletePlaylist(PlaylistLibraryItem item)
{
    if (item.kind != PlaylistLibraryKind::user || !m_playlists.repository || !m_playlists.confirm)
        co_return;
    QPointer<DownloadManagerPanel> self(this);
    QCoro::Task<bool> ask = m_playlists.confirm(this, l10n(QStringLiteral("playlist.manage.deleteTitle")),
                                                l10n(QStringLiteral("playlist.manage.deleteMessage"), {{QStringLiteral("name"), item.title}}),
                                                l10n(QStringLiteral("common.delete")));
    const bool confirmed = co_await ask;
    if (!confirmed || !self)
        co_return;
    QCoro::Task<Result<void>> remove = m_playlists.repository->deleteUserPlaylist(item.id);
    const Result<void> done = co_await remove;
    if (!self || !reportResult(failureText(done), done.isSuccess()))
        co_return;
    // Cleared before the owner is notified, so a reload that lacks this playlist is not treated as
    // one that vanished. The view is left on playlists, which brings the user to the library.
    m_openPlaylistKey.reset();
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(std::nullopt);
    playlistChanged(QStringLiteral("playlist.manage.deleted"));
    refresh();
}

QCoro::Task<> DownloadManagerPanel::addDownloadsToPlaylist(PlaylistLibraryItem item)
{
    if (item.kind != PlaylistLibraryKind::user || !m_playlists.addDownloads)
        co_return;
    QPointer<DownloadManagerPanel> self(this);
    QCoro::Task<std::optional<qint64>> add = m_playlists.addDownloads(this, item.id, item.title);
    const std::optional<qint64> added = co_await add;
    // An empty result ends quietly; a count, even 0, is announced. Unlike the other edits there is
    // no Result here, so the panel itself reports no error.
    if (added && self)
        playlistChanged(QStringLiteral("playlist.manage.addItemsAdded"),
                        {{QStringLiteral("count"), QString::number(*added)}, {QStringLiteral("name"), item.title}});
}

// Computes the complete new order of ids and sends it to the repository. The step counts places in
// the whole playlist, not among the filtered rows.
QCoro::Task<> DownloadManagerPanel::movePlaylistItem(PlaylistLibraryItem item, DownloadEntity download, int step)
{
    if (item.kind != PlaylistLibraryKind::user || !m_playlists.repository)
        co_return;
    QList<qint64> order;
    for (const DownloadEntity& d : item.downloads)
        order << d.id;
    const qsizetype from = order.indexOf(download.id);
    const qsizetype to = from + step;
    // Covers a download that is no longer in the playlist, where indexOf gives -1, and a move past
    // either end. With ids 5, 8, 9, moving 8 up goes from index 1 to 0 and gives 8, 5, 9; moving 5
    // up would need index -1 and does nothing.
    if (from < 0 || to < 0 || to >= order.size())
        co_return;
    order.move(from, to);
    QPointer<DownloadManagerPanel> self(this);
    QCoro::Task<Result<void>> reorder = m_playlists.repository->reorderUserPlaylist(order, item.id);
    const Result<void> done = co_await reorder;
    if (self && reportResult(failureText(done), done.isSuccess()))
        playlistChanged(QStringLiteral("playlist.manage.orderUpdated"));
}

QCoro::Task<> DownloadManagerPanel::removeFromPlaylist(PlaylistLibraryItem item, DownloadEntity download)
{
    if (item.kind != PlaylistLibraryKind::user || !m_playlists.repository)
        co_return;
    QPointer<DownloadManagerPanel> self(this);
    // Takes the download's id first and the playlist's id second; both are plain arguments, so
    // mind the order. No confirmation is asked, and the row disappears once new inputs arrive.
    QCoro::Task<Result<void>> remove = m_playlists.repository->removeFromUserPlaylist(download.id, item.id);
    const Result<void> done = co_await remove;
    if (self && reportResult(failureText(done), done.isSuccess()))
        playlistChanged(QStringLiteral("playlist.manage.removed"));
}

} // namespace tarvo
