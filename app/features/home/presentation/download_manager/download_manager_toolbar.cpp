// The manager's toolbar: the tab row, the controls beside it and the row of batch operations
// that takes their place while downloads are selected; built once, brought up to date on each
// change of the inputs.
#include "features/home/presentation/download_manager/download_manager_panel.h"
#include "features/home/presentation/download_manager/download_manager_widgets.h"

#include "core/config/brand_look.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/download_manager/download_manager_controls.h"
#include "features/home/presentation/list/batch_operations_bar.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

using download_manager_widgets::toolButton;
using download_manager_widgets::managerAccentTint;

// The toolbar: the tab row and the controls, side by side while they fit, else stacked, and the
// row of batch operations that takes the controls' place while downloads are selected.
void DownloadManagerPanel::buildToolbar(QVBoxLayout* column)
{
    auto* toolbar = new QWidget(this);
    m_toolbar = toolbar;
    toolbar->setObjectName(QStringLiteral("download_manager_toolbar"));
    auto* toolbarColumn = new QVBoxLayout(toolbar);
    toolbarColumn->setContentsMargins(12, 8, 12, 8);
    toolbarColumn->setSpacing(8);
    // The tabs and the controls share this one holder, so rebuildControls can hide both at once
    // when the pelkin downloads view gives the whole toolbar to a selection.
    m_toolbarParts = new QWidget(toolbar);
    auto* parts = new DownloadManagerToolbarLayout(m_toolbarParts);
    m_tabsRow = new QWidget(m_toolbarParts);
    m_tabsRow->setObjectName(QStringLiteral("download_manager_tabs"));
    // Tab walks the tabs in their order.
    m_tabsRow->setFocusPolicy(Qt::NoFocus);
    // The buttons come later from rebuildTabs, as direct children of this row; tabButtons() finds
    // them by that parentage.
    auto* tabsLayout = new QHBoxLayout(m_tabsRow);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(4);

    // This call creates m_controls, which the scroll below is built around, so it has to come
    // first.
    buildToolbarControls();
    m_controlsScroll = new DownloadManagerControlsScroll(m_controls, m_toolbarParts);
    // The pelkin status scopes slide sideways instead of being cut when the toolbar is narrow.
    m_tabsScroll = new DownloadManagerControlsScroll(nullptr, m_toolbarParts);
    m_tabsScroll->setObjectName(QStringLiteral("download_manager_tabs_scroll"));
    m_tabsScroll->setPreserveLeading(true);
    // The tabs scroll starts hidden and without a widget, with the tab row placed directly among
    // the parts. placeTabsRow moves the row into the scroll when the pelkin layout needs it.
    m_tabsScroll->hide();
    parts->setParts(m_tabsRow, m_controlsScroll);
    toolbarColumn->addWidget(m_toolbarParts);

    // While downloads are selected the batch operations take the controls' place.
    m_selectionRow = new QWidget(toolbar);
    m_selectionRow->setObjectName(QStringLiteral("selection_toolbar"));
    auto* selectionLayout = new QHBoxLayout(m_selectionRow);
    selectionLayout->setContentsMargins(0, 0, 0, 0);
    selectionLayout->setSpacing(8);
    // The row stays empty until setSelectionBar puts a bar in it, and hidden until rebuildControls
    // finds both a bar and a selection.
    m_selectionRow->hide();
    toolbarColumn->addWidget(m_selectionRow);
    column->addWidget(toolbar);
}

// Creates each control once, whichever view is on show; which of them are visible, checked or
// highlighted is left to rebuildControls. The classes of the sort and filter buttons are chosen
// here from the layout and the brand, so m_layout and m_brand must be set before this runs. The
// handlers look up their port at the time of the click and do nothing while it is unset.
void DownloadManagerPanel::buildToolbarControls()
{
    const bool pelkin = m_layout == DownloadManagerLayout::pelkin;
    const int controlHeight = toolbarControlHeight(m_brand);
    m_controls = new QWidget;
    m_controls->setObjectName(QStringLiteral("download_manager_controls"));
    auto* controlRow = new QHBoxLayout(m_controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(8);
    m_search = new CollapsibleDownloadSearch(brandLook(m_brand).home.searchExpandedWidth, controlHeight, m_controls);
    m_search->field()->setObjectName(QStringLiteral("home-download-search"));
    // The query goes out trimmed while the field keeps what was typed: "cat " sends "cat".
    // rebuildControls trims the field in the same way before comparing, so a trailing space does
    // not count as a difference.
    connect(m_search->field(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_ports.updateSearchQuery)
            m_ports.updateSearchQuery(text.trimmed());
    });
    m_search->field()->installEventFilter(this);
    // The icon buttons' ink follows the palette (an invalid colour is the ink).
    const QColor ink;
    m_createPlaylist = new ToolbarTextButton(QStringLiteral("add"), l10n(QStringLiteral("playlist.manage.createTitle")), managerAccentTint,
                                             m_brand, m_controls);
    m_createPlaylist->setObjectName(QStringLiteral("playlist_create"));
    connect(m_createPlaylist, &QToolButton::clicked, this, [this] { QCoro::connect(createPlaylist(), this, [] {}); });
    // m_sort holds one of two classes, and rebuildControls tells them apart with a cast: the
    // control surface is given a face naming the sort order, while the pelkin icon button keeps
    // its icon.
    if (pelkin) {
        m_sort = toolButton(QStringLiteral("download_sort_menu"), QStringLiteral("south"), QString(), 40, m_controls);
        m_sort->setObjectName(QStringLiteral("pelkin-sort-icon-trigger"));
        m_sort->setIcon(AppIcon::icon(QStringLiteral("swap_vert"), palette().color(QPalette::WindowText), 18));
        // The icon is drawn in the ink: a theme switched while the toolbar stands draws it again.
        m_sort->installEventFilter(this);
    } else {
        m_sort = new ToolbarControlSurface(m_controls);
        m_sort->setObjectName(QStringLiteral("download_sort_menu"));
    }
    m_sort->setToolTip(l10n(QStringLiteral("downloads.sortBy")));
    // The menu is built anew on each press. popup() returns at once, so the menu has to outlive
    // this handler, and WA_DeleteOnClose frees it when it closes. It opens with its corner at the
    // button's lower left.
    connect(m_sort, &QToolButton::pressed, this, [this] {
        QMenu* menu = buildSortMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_sort->mapToGlobal(QPoint(0, m_sort->height())));
    });
    // Here too one member stands for two classes under the same object name; rebuildControls casts
    // to find out whether it updates a chip or an icon button.
    if (brandLook(m_brand).home.filterToggleShowsTitle) {
        m_filterToggle = new DownloadFilterChip(l10n(QStringLiteral("downloadFilter.title")), controlHeight, m_controls);
        m_filterToggle->setObjectName(QStringLiteral("download_filter_toggle"));
    } else {
        m_filterToggle = new ToolbarIconButton(QStringLiteral("filter_list"), l10n(QStringLiteral("downloadFilter.title")), ink, m_brand, m_controls);
        m_filterToggle->setObjectName(QStringLiteral("download_filter_toggle"));
    }
    // A click flips the check by itself, but rebuildControls sets it again from the number of
    // active filters and the open panel. A checked toggle therefore does not mean that the panel
    // is open, which is why the click handler goes by m_filterOpen instead.
    m_filterToggle->setCheckable(true);
    connect(m_filterToggle, &QToolButton::clicked, this, [this] {
        // The pelkin panel has no watch chips: opening it drops a watch filter.
        if (m_layout == DownloadManagerLayout::pelkin && !m_filterOpen && m_ports.setWatchFilter)
            m_ports.setWatchFilter(WatchFilter::all);
        setFilterPanelOpen(!m_filterOpen);
    });
    m_clearAll = new ToolbarIconButton(QStringLiteral("clear_all"), l10n(QStringLiteral("downloadFilter.clearAll")), ink, m_brand, m_controls);
    m_clearAll->setObjectName(QStringLiteral("download_filter_clear_all"));
    connect(m_clearAll, &QToolButton::clicked, this, [this] { clearManagerFilters(m_view == DownloadManagerView::playlist); });
    // Pausing everything reads in the colour of running work, resuming in that of paused work.
    m_pauseAll = new ToolbarTextButton(
        QStringLiteral("pause"), l10n(QStringLiteral("home.pauseAll")),
        [] { return QColor::fromRgba(AppColors::statusActive(AppTheme::installed().brightness)); }, m_brand, m_controls);
    m_pauseAll->setObjectName(QStringLiteral("download_pause_all"));
    connect(m_pauseAll, &QToolButton::clicked, this, [this] {
        if (!m_ports.pauseAll)
            return;
        // Pausing finishes later, and the panel may be gone by then. The guarded pointer reads
        // null in that case and no message is shown.
        QPointer<DownloadManagerPanel> self(this);
        QCoro::connect(m_ports.pauseAll(), this, [self] {
            if (self)
                AppSnackBar::info(self, l10n(QStringLiteral("home.pausedAll")));
        });
    });
    m_resumeAll = new ToolbarTextButton(
        QStringLiteral("play_arrow"), l10n(QStringLiteral("home.resumeAll")),
        [] { return QColor::fromRgba(AppColors::statusPaused(AppTheme::installed().brightness)); }, m_brand, m_controls);
    m_resumeAll->setObjectName(QStringLiteral("download_resume_all"));
    connect(m_resumeAll, &QToolButton::clicked, this, [this] {
        if (!m_ports.resumeAll)
            return;
        QPointer<DownloadManagerPanel> self(this);
        QCoro::connect(m_ports.resumeAll(), this, [self] {
            if (self)
                AppSnackBar::info(self, l10n(QStringLiteral("home.resumedAll")));
        });
    });
    m_batchActions = new ToolbarIconButton(QStringLiteral("delete_sweep"), l10n(QStringLiteral("home.batchActions")), ink, m_brand, m_controls);
    m_batchActions->setObjectName(QStringLiteral("download_batch_actions"));
    connect(m_batchActions, &QToolButton::pressed, this, [this] {
        QMenu* menu = buildBatchActionsMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_batchActions->mapToGlobal(QPoint(0, m_batchActions->height())));
    });
    m_viewMode = new DownloadViewModeMenu(m_controls);
    // The choice is only passed on here. The mode the menu shows comes back through
    // m_inputs.viewMode on the next rebuildControls.
    connect(m_viewMode, &DownloadViewModeMenu::selected, this, [this](const QString& mode) {
        if (m_ports.setViewMode)
            m_ports.setViewMode(mode);
    });
    m_overflow = new ToolbarIconButton(QStringLiteral("more_vert"), l10n(QStringLiteral("common.more")), ink, m_brand, m_controls);
    m_overflow->setObjectName(QStringLiteral("download_history_overflow"));
    connect(m_overflow, &QToolButton::pressed, this, [this] {
        QMenu* menu = buildHistoryOverflowMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_overflow->mapToGlobal(QPoint(0, m_overflow->height())));
    });
    m_selectVisible = new ToolbarSelectButton(m_brand, m_controls);
    if (pelkin)
        m_selectVisible->setObjectName(QStringLiteral("download-list-check-all"));
    // The list's model holds the selection, so the new set is written there, worked out from the
    // ids selected now and the ids on show. Without a list there is nothing to select in.
    connect(m_selectVisible, &ToolbarSelectButton::clicked, this, [this] {
        if (!m_list)
            return;
        m_list->model()->setSelectedIds(toggleVisibleSelection(m_list->model()->selectedIds(), visibleIds()));
    });
    // Room the row does not need stays before its first control: the controls stand together at the end.
    controlRow->addStretch(1);
    // This order is the order on screen. The sort stands before the filter, and rebuildControls
    // swaps the two for the pelkin downloads view. The select toggle is last, so that
    // rebuildControls can bring it back from the selection row by simply appending it.
    for (QWidget* w : std::initializer_list<QWidget*>{m_createPlaylist, m_search, m_sort, m_filterToggle, m_clearAll, m_pauseAll, m_resumeAll,
                                                      m_batchActions, m_viewMode, m_overflow, m_selectVisible})
        controlRow->addWidget(w);
}

// The buttons come in the order they were created, which is also their order in the row, because
// rebuildTabs adds and removes only at the end. Its matching by index depends on this.
QList<DownloadManagerTabButton*> DownloadManagerPanel::tabButtons() const
{
    return m_tabsRow->findChildren<DownloadManagerTabButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// Works out the wanted tabs first, then fits the existing buttons to them by position, creating or
// dropping buttons only for the difference. A button that is kept holds on to its keyboard focus
// and can ease its underline, which a button built anew would not do. The standard layout has four
// tabs, pelkin downloads three and pelkin playlist mode one.
void DownloadManagerPanel::rebuildTabs()
{
    // What one button is to show, and what its click runs. A count of 0 draws no pill.
    struct Tab {
        QString label;
        int count;
        bool selected;
        std::function<void()> activate;
    };
    QList<Tab> tabs;
    const FilterState& f = m_inputs.filter;
    if (m_layout == DownloadManagerLayout::standard) {
        // A total that was counted as 0 must stay 0, hence contains() rather than a default test
        // on the value: with five downloads loaded, an entry of 0 gives 0, and a missing entry
        // gives 5. The other tabs simply fall back to 0.
        const int all = m_counts.tabCounts.contains(FilterTab::all) ? m_counts.tabCounts.value(FilterTab::all) : int(m_inputs.downloads.size());
        // Playlist mode outranks the filter's tab: if selectedTab is still video while
        // playlistMode is on, the playlist tab alone is marked as selected.
        tabs << Tab{l10n(QStringLiteral("home.downloads.allTab")), all, !m_region.playlistMode && f.selectedTab == FilterTab::all,
                    [this] { activateTab(FilterTab::all); }};
        tabs << Tab{l10n(QStringLiteral("navigation.video")), m_counts.tabCounts.value(FilterTab::video, 0),
                    !m_region.playlistMode && f.selectedTab == FilterTab::video, [this] { activateTab(FilterTab::video); }};
        tabs << Tab{l10n(QStringLiteral("navigation.audio")), m_counts.tabCounts.value(FilterTab::audio, 0),
                    !m_region.playlistMode && f.selectedTab == FilterTab::audio, [this] { activateTab(FilterTab::audio); }};
        tabs << Tab{l10n(QStringLiteral("navigation.playlist")), m_counts.tabCounts.value(FilterTab::playlist, 0), m_region.playlistMode,
                    [this] { activateTab(FilterTab::playlist); }};
    } else if (!m_region.playlistMode) {
        // A history knows how many entries match, which can differ from the number of downloads
        // loaded here, so its count is preferred when there is one.
        const int all = m_inputs.history ? m_inputs.history->matchingCount : int(m_inputs.downloads.size());
        // The result is empty when the status filters fit none of the scopes. An empty optional
        // equals no scope, so no tab is underlined then.
        const std::optional<DownloadHistoryQuickScope> selected = selectedQuickScope(f.statusFilters);
        // Only the first scope carries a number; the other two pass 0 and so show no pill. Each
        // handler captures its scope by value, since the loop variable is gone by the time of a
        // click.
        for (DownloadHistoryQuickScope scope :
             {DownloadHistoryQuickScope::all, DownloadHistoryQuickScope::active, DownloadHistoryQuickScope::needsAttention})
            tabs << Tab{l10n(quickScopeLabelKey(scope)), scope == DownloadHistoryQuickScope::all ? all : 0, selected == scope,
                        [this, scope] { showDownloadsScope(scope); }};
    } else {
        // Playlist mode in the pelkin layout leaves a single tab that is never selected; its click
        // asks for the downloads without naming a scope.
        tabs << Tab{l10n(QStringLiteral("downloads.title")), int(m_inputs.downloads.size()), false, [this] { showDownloadsScope(std::nullopt); }};
    }
    QList<DownloadManagerTabButton*> buttons = tabButtons();
    // A tab may be the one whose click led here: it goes after its signal returns.
    while (buttons.size() > tabs.size()) {
        // Going from three tabs to one drops the last two. Taking away the parent removes the
        // button from tabButtons() at once, so a rebuild that comes before the deferred deletion
        // does not count it again.
        DownloadManagerTabButton* gone = buttons.takeLast();
        gone->hide();
        gone->setParent(nullptr);
        gone->deleteLater();
    }
    for (int i = 0; i < tabs.size(); ++i) {
        if (i >= buttons.size()) {
            auto* button = new DownloadManagerTabButton(tabs[i].label, tabs[i].count, tabs[i].selected, m_brand, m_tabsRow);
            m_tabsRow->layout()->addWidget(button);
            buttons << button;
        }
        // For a button that is kept, this is where the selection moves: the old tab's underline
        // eases out while the new one's eases in. A button just created gets the values it already
        // has, so nothing eases.
        buttons[i]->setState(tabs[i].label, tabs[i].count, tabs[i].selected);
        // A kept button still has the handler of its previous tab. Without this, each rebuild
        // would add one more connection, and a single click would run all of them, outdated ones
        // included.
        buttons[i]->disconnect(this);
        connect(buttons[i], &DownloadManagerTabButton::clicked, this, tabs[i].activate);
    }
    // Comes last, when the row already holds its final buttons. The row scrolls in the pelkin
    // layout except at the playlist root.
    placeTabsRow(m_layout == DownloadManagerLayout::pelkin && !m_region.playlistRoot());
}

// Moves the tab row between its two homes: directly among the toolbar's parts, or inside the tabs
// scroll. The buttons, their state and their connections move along untouched.
void DownloadManagerPanel::placeTabsRow(bool scrolling)
{
    // Where the row stands now is read from the scroll itself, not from a flag, so most rebuilds
    // end here. When scrolling is asked for and the scroll is still empty, the two sides differ
    // and the move goes ahead.
    if (scrolling == (m_tabsScroll->widget() == m_tabsRow))
        return;
    auto* parts = static_cast<DownloadManagerToolbarLayout*>(m_toolbarParts->layout());
    if (scrolling) {
        m_tabsScroll->setWidget(m_tabsRow);
        m_tabsRow->installEventFilter(m_tabsScroll);
        parts->setParts(m_tabsScroll, m_controlsScroll);
        m_tabsScroll->show();
    } else {
        // Undoes the other branch step by step: the scroll stops watching the row, lets go of it,
        // and the row gets the parts as its parent again before it is placed among them.
        m_tabsRow->removeEventFilter(m_tabsScroll);
        m_tabsScroll->takeWidget();
        m_tabsRow->setParent(m_toolbarParts);
        parts->setParts(m_tabsRow, m_controlsScroll);
        m_tabsScroll->hide();
    }
    // Changing a widget's parent hides it, so after either move the row has to be shown again or
    // the tabs would vanish.
    m_tabsRow->show();
}

// Brings the controls in line with the inputs, the region, the open filter panel and the list's
// selection. It can run any number of times: widgets change place only when their place really
// differs. The select toggle is dealt with in two steps, first its visibility among the controls,
// then a possible move to the selection row.
void DownloadManagerPanel::rebuildControls()
{
    const bool playlistRoot = m_region.playlistRoot();
    const bool pelkin = m_layout == DownloadManagerLayout::pelkin;
    // The pelkin downloads view has its own controls; its playlist root keeps the standard ones.
    const bool pelkinDownloads = pelkin && !playlistRoot;
    const FilterState& f = m_inputs.filter;
    m_search->setHintText(l10n(playlistRoot ? QStringLiteral("home.playlistSearchPlaceholder")
                                            : (pelkin ? QStringLiteral("common.search") : QStringLiteral("home.searchPlaceholder"))));
    m_search->setAlwaysExpanded(pelkinDownloads || !f.searchQuery.isEmpty());
    QLineEdit* field = m_search->field();
    // The filter's query is written back only when it differs and the user is not in the field,
    // since replacing the text while someone types would disturb the cursor and the input.
    if (field->text().trimmed() != f.searchQuery && !field->hasFocus()) {
        // Without the blocker setText would emit textChanged and send the query straight back out
        // through updateSearchQuery.
        const QSignalBlocker quiet(field);
        field->setText(f.searchQuery);
    }
    const SortOption shown = shownSortOption(f.sortOption);
    // The pelkin sort button is a plain tool button, so the cast gives null and its icon stays as
    // it is.
    if (auto* face = qobject_cast<ToolbarControlSurface*>(m_sort))
        face->setFace(sortOptionIcon(shown), sortShortLabel(displayName(shown)), palette().color(QPalette::WindowText));
    const int count = activeFilterCount(f, m_layout);
    m_filterToggle->setChecked(count > 0 || m_filterOpen);
    m_filterToggle->setToolTip(l10n(m_filterOpen ? QStringLiteral("common.close") : QStringLiteral("downloadFilter.title")));
    const QString title = l10n(QStringLiteral("downloadFilter.title"));
    if (auto* chip = qobject_cast<DownloadFilterChip*>(m_filterToggle))
        chip->setChipState(count, m_filterOpen);
    else if (auto* toggle = qobject_cast<ToolbarIconButton*>(m_filterToggle)) {
        // Highlighted in the accent while filters are active or the panel is open.
        toggle->setIconName(m_filterOpen ? QStringLiteral("filter_list_off") : QStringLiteral("filter_list"));
        // An invalid colour stands for the ordinary ink, so the icon loses the accent again once
        // the panel is closed and no filter is active.
        toggle->setIconColour(count > 0 || m_filterOpen ? QColor::fromRgb(AppTheme::installed().roles.accent) : QColor());
        toggle->setActive(count > 0 || m_filterOpen);
    }
    // The number is given only while the panel is closed: two active filters give "2", and opening
    // the panel empties it.
    m_filterToggle->setProperty("badge", count > 0 && !m_filterOpen ? QString::number(count) : QString());
    m_filterToggle->setAccessibleName(title);

    // The order of the controls: the pelkin downloads view puts the filter before the sort.
    if (pelkinDownloads != m_pelkinControlOrder) {
        // Remembering the order last applied keeps the row from being taken apart on each rebuild.
        m_pelkinControlOrder = pelkinDownloads;
        auto* row = static_cast<QHBoxLayout*>(m_controls->layout());
        row->removeWidget(m_filterToggle);
        // The sort's index is looked up after the filter has been taken out. With the stretch at
        // 0, the playlist button at 1, the search at 2 and the sort at 3, the pelkin view inserts
        // the filter at 3, which pushes the sort to 4; the other views insert it at 4, behind the
        // sort.
        row->insertWidget(row->indexOf(m_sort) + (pelkinDownloads ? 0 : 1), m_filterToggle);
    }
    m_createPlaylist->setVisible(playlistRoot && m_playlists.repository);
    m_clearAll->setVisible(!pelkinDownloads && f.hasActiveFilters());
    // Both this and the resume button are judged by all the downloads in the inputs, not by those
    // a filter leaves on show.
    m_pauseAll->setVisible(!pelkinDownloads && DownloadManagerActionPolicy::shouldShowPauseAll(m_inputs.downloads));
    m_resumeAll->setVisible(!pelkinDownloads && DownloadManagerActionPolicy::shouldShowResumeAll(m_inputs.downloads));
    bool finishedOrFailed = false;
    for (const DownloadEntity& d : std::as_const(m_inputs.downloads))
        finishedOrFailed = finishedOrFailed || d.status == DownloadStatus::completed || d.status == DownloadStatus::failed;
    // The batch menu needs at least one completed or failed download, and it is not offered in the
    // pelkin layout at all, its playlist root included.
    m_batchActions->setVisible(!pelkin && !playlistRoot && finishedOrFailed);
    m_viewMode->setVisible(pelkinDownloads);
    m_viewMode->setValue(m_inputs.viewMode);
    m_overflow->setVisible(pelkinDownloads);
    m_selectVisible->setVisible(!playlistRoot);
    // While the search is in use an overflowing row keeps it in view, else its end.
    m_controlsScroll->setPreserveLeading(shouldPreserveDownloadSearch(field->hasFocus(), f, m_layout, playlistRoot));

    // This can run before there is a list; an empty selection stands in for it then.
    const SelectVisibleState select = selectVisibleState(m_list ? m_list->model()->selectedIds() : QSet<qint64>{}, visibleIds());
    m_selectVisible->setSelectionState(select.allSelected, select.partlySelected, select.disabled);

    // A selection among the shown downloads: the batch operations take the controls' place (the
    // tabs too in the pelkin downloads view, whose select toggle goes beside the operations).
    const bool selecting = m_selectionBar && hasSelection();
    auto* selectionLayout = static_cast<QHBoxLayout*>(m_selectionRow->layout());
    const bool toggleInSelectionRow = selecting && pelkinDownloads;
    // The toggle's parent tells which row it is in, so it is moved only when it has to change
    // rows. Adding it to the other layout also gives it the new parent, and it lands at the end of
    // that row, after the bar.
    if (toggleInSelectionRow && m_selectVisible->parentWidget() != m_selectionRow) {
        selectionLayout->addWidget(m_selectVisible);
    } else if (!toggleInSelectionRow && m_selectVisible->parentWidget() != m_controls) {
        static_cast<QHBoxLayout*>(m_controls->layout())->addWidget(m_selectVisible);
        // The visibility set further up was lost with the change of parent, so it is given again.
        m_selectVisible->setVisible(!playlistRoot);
    }
    // With a selection in the pelkin downloads view, tabs and controls disappear together. In the
    // other views this holder stays, and only the controls' scroll is hidden below, so the tabs
    // remain above the batch operations.
    m_toolbarParts->setVisible(!toggleInSelectionRow);
    // Sharing its row with the select toggle the bar is drawn inside the toolbar; alone in its row
    // under the tabs it stands on its own background.
    if (auto* batch = qobject_cast<BatchOperationsBar*>(m_selectionBar); batch && selecting)
        batch->setEmbedded(toggleInSelectionRow);
    // With nothing to show and nothing filtered only the bare tab row stands.
    m_controlsScroll->setVisible(!selecting && (m_region.hasContent || m_region.filtering));
    m_selectionRow->setVisible(selecting);
}

// True when at least one selected id belongs to a download that can be selected now. Ids that have
// dropped out of that list do not count: with 7 selected and only 3 and 5 in the list the answer
// is false, and the toolbar keeps its controls.
bool DownloadManagerPanel::hasSelection() const
{
    if (!m_list)
        return false;
    const QSet<qint64> selected = m_list->model()->selectedIds();
    for (const DownloadEntity& d : std::as_const(m_region.selectableList))
        if (selected.contains(d.id))
            return true;
    return false;
}

// Takes the widget with the batch operations, or null for none. The toolbar must already be built,
// because the bar goes into the selection row.
void DownloadManagerPanel::setSelectionBar(QWidget* bar)
{
    m_selectionBar = bar;
    // Keyed where the manager hosts it, so the selection's actions are found under one name.
    if (bar) {
        bar->setObjectName(QStringLiteral("selection_toolbar_actions"));
        // The bar goes first and takes all the spare width, so a select toggle sharing the row
        // stands at its end in its own size.
        static_cast<QHBoxLayout*>(m_selectionRow->layout())->insertWidget(0, bar, 1);
    }
    // A selection counts only while there is a bar, so downloads selected before the bar arrived
    // bring up the selection row now, and passing null brings the controls back.
    rebuildControls();
}

QLineEdit* DownloadManagerPanel::searchField() const { return m_search->field(); }

} // namespace tarvo
