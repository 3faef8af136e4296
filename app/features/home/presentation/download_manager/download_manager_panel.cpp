#include "features/home/presentation/download_manager/download_manager_panel.h"
#include "features/home/presentation/download_manager/download_manager_widgets.h"

#include "core/config/brand_look.h"
#include "core/errors/app_exception.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/tinted_menu.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/entities/tiktok_post_output.h"
#include "features/home/presentation/list/batch_operations_bar.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/download_manager/download_manager_controls.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/list/playlist_library_view.h"
#include "core/widgets/platform_icon.h"
#include "core/utils/file_utils.h"

#include <QGridLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QResizeEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

using download_manager_widgets::clearLayout;
using download_manager_widgets::toolButton;

namespace {

// The accent of the theme installed when the button paints, not the one the toolbar was built in.
QColor managerAccentTint() { return QColor::fromRgb(AppTheme::installed().roles.accent); }

} // namespace

DownloadManagerPanel::DownloadManagerPanel(DownloadManagerLayout layout, DownloadManagerPorts ports, DownloadsList* list,
                                           std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_layout(layout), m_brand(layout == DownloadManagerLayout::pelkin ? Brand::pelkin : BrandConfig::current().brand()),
      m_ports(std::move(ports)), m_list(list), m_clock(clock ? std::move(clock) : systemClock())
{
    setObjectName(QStringLiteral("download_manager_panel"));
    if (brandLook(m_brand).home.pagesDownloadHistory)
        m_layout = DownloadManagerLayout::pelkin;
    auto* column = new QVBoxLayout(this);
    // The standard layout is a card: its pieces stand inside the border, clear of the shadow below.
    if (m_layout == DownloadManagerLayout::standard)
        column->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset + kCardShadow);
    else
        column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildToolbar(column);
    buildFilterStrip(column);
    // The open playlist's header is built when a playlist first opens: until then it would only
    // hold its widgets and their style caches (some ten kilobytes each) for nothing.
    m_column = column;
    buildBody(column);
    connectList();
    refresh();
}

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
    m_toolbarParts = new QWidget(toolbar);
    auto* parts = new DownloadManagerToolbarLayout(m_toolbarParts);
    m_tabsRow = new QWidget(m_toolbarParts);
    m_tabsRow->setObjectName(QStringLiteral("download_manager_tabs"));
    // Tab walks the tabs in their order.
    m_tabsRow->setFocusPolicy(Qt::NoFocus);
    auto* tabsLayout = new QHBoxLayout(m_tabsRow);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(4);

    buildToolbarControls();
    m_controlsScroll = new DownloadManagerControlsScroll(m_controls, m_toolbarParts);
    // The pelkin status scopes slide sideways instead of being cut when the toolbar is narrow.
    m_tabsScroll = new DownloadManagerControlsScroll(nullptr, m_toolbarParts);
    m_tabsScroll->setObjectName(QStringLiteral("download_manager_tabs_scroll"));
    m_tabsScroll->setPreserveLeading(true);
    m_tabsScroll->hide();
    parts->setParts(m_tabsRow, m_controlsScroll);
    toolbarColumn->addWidget(m_toolbarParts);

    // While downloads are selected the batch operations take the controls' place.
    m_selectionRow = new QWidget(toolbar);
    m_selectionRow->setObjectName(QStringLiteral("selection_toolbar"));
    auto* selectionLayout = new QHBoxLayout(m_selectionRow);
    selectionLayout->setContentsMargins(0, 0, 0, 0);
    selectionLayout->setSpacing(8);
    m_selectionRow->hide();
    toolbarColumn->addWidget(m_selectionRow);
    column->addWidget(toolbar);
}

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
    connect(m_sort, &QToolButton::pressed, this, [this] {
        QMenu* menu = buildSortMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_sort->mapToGlobal(QPoint(0, m_sort->height())));
    });
    if (brandLook(m_brand).home.filterToggleShowsTitle) {
        m_filterToggle = new DownloadFilterChip(l10n(QStringLiteral("downloadFilter.title")), controlHeight, m_controls);
        m_filterToggle->setObjectName(QStringLiteral("download_filter_toggle"));
    } else {
        m_filterToggle = new ToolbarIconButton(QStringLiteral("filter_list"), l10n(QStringLiteral("downloadFilter.title")), ink, m_brand, m_controls);
        m_filterToggle->setObjectName(QStringLiteral("download_filter_toggle"));
    }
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
    connect(m_selectVisible, &ToolbarSelectButton::clicked, this, [this] {
        if (!m_list)
            return;
        m_list->model()->setSelectedIds(toggleVisibleSelection(m_list->model()->selectedIds(), visibleIds()));
    });
    // Room the row does not need stays before its first control: the controls stand together at the end.
    controlRow->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{m_createPlaylist, m_search, m_sort, m_filterToggle, m_clearAll, m_pauseAll, m_resumeAll,
                                                      m_batchActions, m_viewMode, m_overflow, m_selectVisible})
        controlRow->addWidget(w);
}

// The rule under the toolbar, the folding filter panel and the results announcer.
void DownloadManagerPanel::buildFilterStrip(QVBoxLayout* column)
{
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setFixedHeight(1);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::WindowText, rulePalette.color(QPalette::Mid));
    rule->setPalette(rulePalette);
    m_divider = rule;
    m_divider->setObjectName(QStringLiteral("download_manager_divider"));
    column->addWidget(m_divider);

    auto* reveal = new DownloadFilterReveal(this);
    m_filterPanel = reveal;
    m_filterPanel->setObjectName(QStringLiteral("download_filter_panel"));
    auto* filterContent = new QWidget(m_filterPanel);
    auto* filterMargin = new QVBoxLayout(filterContent);
    filterMargin->setContentsMargins(16, 4, 16, 4);
    // The rows sit in a frame: outlined in the pelkin layout, borderless in the standard one.
    const bool pelkinFrame = m_layout == DownloadManagerLayout::pelkin;
    auto* frame = new QFrame(filterContent);
    frame->setObjectName(pelkinFrame ? QStringLiteral("pelkin-filter-panel") : QStringLiteral("download_filter_frame"));
    const int radius = brandLook(m_brand).home.menuRadius;
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: %2; border-radius: %3px; }")
                             .arg(frame->objectName(),
                                  pelkinFrame ? QStringLiteral("1px solid ") + QColor::fromRgb(AppTheme::installed().scheme.outline).name()
                                              : QStringLiteral("none"))
                             .arg(radius));
    filterMargin->addWidget(frame);
    m_filterRows = new QVBoxLayout(frame);
    if (pelkinFrame)
        m_filterRows->setContentsMargins(20, 12, 20, 12);
    else
        m_filterRows->setContentsMargins(12, 8, 12, 8);
    m_filterRows->setSpacing(0);
    reveal->setContent(filterContent);
    column->addWidget(m_filterPanel);

    m_announcer = new DownloadResultsAnnouncer(m_clock, this);
    column->addWidget(m_announcer);
}

void DownloadManagerPanel::ensurePlaylistHeader()
{
    if (m_playlistHeader)
        return;
    // The open playlist's header: back, title over its kind and count, and its actions (beside
    // the title from 720 of width, else on a row of their own).
    m_playlistHeader = new QWidget(this);
    m_playlistHeader->setObjectName(QStringLiteral("playlist_detail_header"));
    m_playlistHeaderGrid = new QGridLayout(m_playlistHeader);
    m_playlistHeaderGrid->setContentsMargins(12, 6, 12, 6);
    m_playlistHeaderGrid->setHorizontalSpacing(12);
    m_playlistHeaderGrid->setVerticalSpacing(8);
    auto* back = toolButton(QStringLiteral("playlist_back"), QStringLiteral("arrow_back"), QString(), 38, m_playlistHeader);
    back->setToolTip(l10n(QStringLiteral("common.back")));
    back->setAccessibleName(l10n(QStringLiteral("common.back")));
    connect(back, &QToolButton::clicked, this, &DownloadManagerPanel::closePlaylist);
    m_playlistHeaderGrid->addWidget(back, 0, 0, Qt::AlignTop);
    m_playlistTitleColumn = new QWidget(m_playlistHeader);
    auto* titleColumn = new QVBoxLayout(m_playlistTitleColumn);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    m_playlistTitle = new ElidedLabel(QString(), 2, m_playlistTitleColumn);
    m_playlistTitle->setObjectName(QStringLiteral("playlist_detail_title"));
    QFont headerFont = m_playlistTitle->font();
    headerFont.setPixelSize(18);
    headerFont.setWeight(QFont::DemiBold);
    m_playlistTitle->setFont(headerFont);
    titleColumn->addWidget(m_playlistTitle);
    m_playlistKind = new QLabel(m_playlistTitleColumn);
    m_playlistKind->setObjectName(QStringLiteral("playlist_detail_kind"));
    m_playlistKind->setTextFormat(Qt::PlainText);
    titleColumn->addWidget(m_playlistKind);
    m_playlistHeaderGrid->addWidget(m_playlistTitleColumn, 0, 1);
    m_playlistHeaderGrid->setColumnStretch(1, 1);
    m_playlistActions = new QWidget(m_playlistHeader);
    auto* actionRow = new QHBoxLayout(m_playlistActions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    m_addItems = new ToolbarTextButton(QStringLiteral("playlist_add"), l10n(QStringLiteral("playlist.manage.addItemsButton")),
                                       managerAccentTint, m_brand, m_playlistActions);
    m_addItems->setObjectName(QStringLiteral("playlist_add_items"));
    connect(m_addItems, &QToolButton::clicked, this, [this] {
        if (m_region.openPlaylist)
            QCoro::connect(addDownloadsToPlaylist(*m_region.openPlaylist), this, [] {});
    });
    actionRow->addWidget(m_addItems);
    m_playlistPlay = toolButton(QStringLiteral("playlist_play"), QStringLiteral("play_arrow"), l10n(QStringLiteral("player.play")), 38,
                                m_playlistActions);
    connect(m_playlistPlay, &QToolButton::clicked, this, [this] {
        // The header plays what the list shows.
        if (!m_region.openPlaylist)
            return;
        PlaylistLibraryItem shown = *m_region.openPlaylist;
        shown.downloads = m_region.shownList.toList();
        playPlaylist(shown);
    });
    actionRow->addWidget(m_playlistPlay);
    m_playlistMore = toolButton(QStringLiteral("playlist_more"), QStringLiteral("more_vert"), QString(), 38, m_playlistActions);
    m_playlistMore->setToolTip(l10n(QStringLiteral("common.more")));
    m_playlistMore->setAccessibleName(l10n(QStringLiteral("common.more")));
    m_playlistMore->setPopupMode(QToolButton::InstantPopup);
    auto* playlistMenu = new TintedMenu(m_playlistMore);
    playlistMenu->setObjectName(QStringLiteral("playlist_more_menu"));
    QAction* rename = playlistMenu->addAction(l10n(QStringLiteral("batchOps.rename")));
    rename->setData(QStringLiteral("rename"));
    connect(rename, &QAction::triggered, this, [this] {
        if (m_region.openPlaylist)
            QCoro::connect(renamePlaylist(*m_region.openPlaylist), this, [] {});
    });
    const QColor error = QColor::fromRgb(AppTheme::installed().scheme.error);
    QAction* remove = playlistMenu->addAction(AppIcon::icon(QStringLiteral("delete_outline"), error, 16),
                                              l10n(QStringLiteral("common.delete")));
    TintedMenu::tint(remove, error);
    remove->setData(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, [this] {
        if (m_region.openPlaylist)
            QCoro::connect(deletePlaylist(*m_region.openPlaylist), this, [] {});
    });
    m_playlistMore->setMenu(playlistMenu);
    actionRow->addWidget(m_playlistMore);
    m_playlistActionsScroll = new QScrollArea(m_playlistHeader);
    m_playlistActionsScroll->setObjectName(QStringLiteral("playlist_detail_actions"));
    m_playlistActionsScroll->setFrameShape(QFrame::NoFrame);
    m_playlistActionsScroll->setWidgetResizable(false);
    m_playlistActionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_playlistActionsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_playlistActionsScroll->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_playlistActionsScroll->viewport()->setAutoFillBackground(false);
    m_playlistActionsScroll->setWidget(m_playlistActions);
    m_playlistActions->setAutoFillBackground(false);
    m_playlistHeaderGrid->addWidget(m_playlistActionsScroll, 0, 2, Qt::AlignTop);
    m_playlistHeader->hide();
    // Between the filter strip and the body.
    m_column->insertWidget(m_column->indexOf(m_body), m_playlistHeader);
}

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
    auto* spinner = new QProgressBar(m_loadingPage);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(32, 4);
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
    m_stateTitle = new QLabel(m_stateBox);
    m_stateTitle->setObjectName(QStringLiteral("download_manager_state_title"));
    m_stateTitle->setTextFormat(Qt::PlainText);
    m_stateTitle->setAlignment(Qt::AlignCenter);
    m_stateTitle->setWordWrap(true);
    stateColumn->addWidget(m_stateTitle);
    m_stateMessage = new QLabel(m_stateBox);
    m_stateMessage->setObjectName(QStringLiteral("download_manager_state_message"));
    m_stateMessage->setTextFormat(Qt::PlainText);
    m_stateMessage->setAlignment(Qt::AlignCenter);
    m_stateMessage->setWordWrap(true);
    m_stateMessage->setMaximumWidth(420);
    stateColumn->addWidget(m_stateMessage, 0, Qt::AlignHCenter);
    m_stateAction = new QPushButton(m_stateBox);
    m_stateAction->setObjectName(QStringLiteral("download_manager_state_action"));
    stateColumn->addWidget(m_stateAction, 0, Qt::AlignHCenter);
    stateColumn->addStretch(1);
    stateScroll->setWidget(m_stateBox);
    m_body->insertWidget(1, m_statePage);
}

void DownloadManagerPanel::connectList()
{
    if (m_list) {
        DownloadsList::Callbacks callbacks = m_list->callbacks();
        callbacks.openTikTokPost = [this](const GroupedItem& post) { openTikTokPost(post); };
        callbacks.openPlaylist = [this](const QString& key) { openPlaylistByKey(key); };
        m_list->setCallbacks(callbacks);
    }
    if (m_list)
        connect(m_list->model(), &DownloadsListModel::selectionChanged, this, [this] {
            rebuildControls();
            schedulePrune();
        });
}

DownloadManagerPanel::~DownloadManagerPanel() = default;

void DownloadManagerPanel::setInputs(const DownloadManagerInputs& inputs, const DownloadManagerCounts& counts)
{
    m_inputs = inputs;
    m_counts = counts;
    refresh();
}

void DownloadManagerPanel::refresh()
{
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
    if (m_filterOpen)
        rebuildFilterPanel();
    const bool isFiltering = !m_inputs.filter.searchQuery.isEmpty() || m_inputs.filter.hasActiveFilters();
    m_announcer->update(isFiltering, m_region.resultCount);
    rebuildBody();
    updateGroupDialog();
    schedulePrune();
}

QList<DownloadManagerTabButton*> DownloadManagerPanel::tabButtons() const
{
    return m_tabsRow->findChildren<DownloadManagerTabButton*>(QString(), Qt::FindDirectChildrenOnly);
}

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
        const int all = m_inputs.history ? m_inputs.history->matchingCount : int(m_inputs.downloads.size());
        const std::optional<DownloadHistoryQuickScope> selected = selectedQuickScope(f.statusFilters);
        for (DownloadHistoryQuickScope scope :
             {DownloadHistoryQuickScope::all, DownloadHistoryQuickScope::active, DownloadHistoryQuickScope::needsAttention})
            tabs << Tab{l10n(quickScopeLabelKey(scope)), scope == DownloadHistoryQuickScope::all ? all : 0, selected == scope,
                        [this, scope] { showDownloadsScope(scope); }};
    } else {
        tabs << Tab{l10n(QStringLiteral("downloads.title")), int(m_inputs.downloads.size()), false, [this] { showDownloadsScope(std::nullopt); }};
    }
    QList<DownloadManagerTabButton*> buttons = tabButtons();
    // A tab may be the one whose click led here: it goes after its signal returns.
    while (buttons.size() > tabs.size()) {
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
        buttons[i]->setState(tabs[i].label, tabs[i].count, tabs[i].selected);
        buttons[i]->disconnect(this);
        connect(buttons[i], &DownloadManagerTabButton::clicked, this, tabs[i].activate);
    }
    placeTabsRow(m_layout == DownloadManagerLayout::pelkin && !m_region.playlistRoot());
}

void DownloadManagerPanel::placeTabsRow(bool scrolling)
{
    if (scrolling == (m_tabsScroll->widget() == m_tabsRow))
        return;
    auto* parts = static_cast<DownloadManagerToolbarLayout*>(m_toolbarParts->layout());
    if (scrolling) {
        m_tabsScroll->setWidget(m_tabsRow);
        m_tabsRow->installEventFilter(m_tabsScroll);
        parts->setParts(m_tabsScroll, m_controlsScroll);
        m_tabsScroll->show();
    } else {
        m_tabsRow->removeEventFilter(m_tabsScroll);
        m_tabsScroll->takeWidget();
        m_tabsRow->setParent(m_toolbarParts);
        parts->setParts(m_tabsRow, m_controlsScroll);
        m_tabsScroll->hide();
    }
    m_tabsRow->show();
}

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
    if (field->text().trimmed() != f.searchQuery && !field->hasFocus()) {
        const QSignalBlocker quiet(field);
        field->setText(f.searchQuery);
    }
    const SortOption shown = shownSortOption(f.sortOption);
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
        toggle->setIconColour(count > 0 || m_filterOpen ? QColor::fromRgb(AppTheme::installed().roles.accent) : QColor());
        toggle->setActive(count > 0 || m_filterOpen);
    }
    m_filterToggle->setProperty("badge", count > 0 && !m_filterOpen ? QString::number(count) : QString());
    m_filterToggle->setAccessibleName(title);

    // The order of the controls: the pelkin downloads view puts the filter before the sort.
    if (pelkinDownloads != m_pelkinControlOrder) {
        m_pelkinControlOrder = pelkinDownloads;
        auto* row = static_cast<QHBoxLayout*>(m_controls->layout());
        row->removeWidget(m_filterToggle);
        row->insertWidget(row->indexOf(m_sort) + (pelkinDownloads ? 0 : 1), m_filterToggle);
    }
    m_createPlaylist->setVisible(playlistRoot && m_playlists.repository);
    m_clearAll->setVisible(!pelkinDownloads && f.hasActiveFilters());
    m_pauseAll->setVisible(!pelkinDownloads && DownloadManagerActionPolicy::shouldShowPauseAll(m_inputs.downloads));
    m_resumeAll->setVisible(!pelkinDownloads && DownloadManagerActionPolicy::shouldShowResumeAll(m_inputs.downloads));
    bool finishedOrFailed = false;
    for (const DownloadEntity& d : std::as_const(m_inputs.downloads))
        finishedOrFailed = finishedOrFailed || d.status == DownloadStatus::completed || d.status == DownloadStatus::failed;
    m_batchActions->setVisible(!pelkin && !playlistRoot && finishedOrFailed);
    m_viewMode->setVisible(pelkinDownloads);
    m_viewMode->setValue(m_inputs.viewMode);
    m_overflow->setVisible(pelkinDownloads);
    m_selectVisible->setVisible(!playlistRoot);
    // While the search is in use an overflowing row keeps it in view, else its end.
    m_controlsScroll->setPreserveLeading(shouldPreserveDownloadSearch(field->hasFocus(), f, m_layout, playlistRoot));

    const SelectVisibleState select = selectVisibleState(m_list ? m_list->model()->selectedIds() : QSet<qint64>{}, visibleIds());
    m_selectVisible->setSelectionState(select.allSelected, select.partlySelected, select.disabled);

    // A selection among the shown downloads: the batch operations take the controls' place (the
    // tabs too in the pelkin downloads view, whose select toggle goes beside the operations).
    const bool selecting = m_selectionBar && hasSelection();
    auto* selectionLayout = static_cast<QHBoxLayout*>(m_selectionRow->layout());
    const bool toggleInSelectionRow = selecting && pelkinDownloads;
    if (toggleInSelectionRow && m_selectVisible->parentWidget() != m_selectionRow) {
        selectionLayout->addWidget(m_selectVisible);
    } else if (!toggleInSelectionRow && m_selectVisible->parentWidget() != m_controls) {
        static_cast<QHBoxLayout*>(m_controls->layout())->addWidget(m_selectVisible);
        m_selectVisible->setVisible(!playlistRoot);
    }
    m_toolbarParts->setVisible(!toggleInSelectionRow);
    // Sharing its row with the select toggle the bar is drawn inside the toolbar; alone in its row
    // under the tabs it stands on its own background.
    if (auto* batch = qobject_cast<BatchOperationsBar*>(m_selectionBar); batch && selecting)
        batch->setEmbedded(toggleInSelectionRow);
    // With nothing to show and nothing filtered only the bare tab row stands.
    m_controlsScroll->setVisible(!selecting && (m_region.hasContent || m_region.filtering));
    m_selectionRow->setVisible(selecting);
}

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

void DownloadManagerPanel::setSelectionBar(QWidget* bar)
{
    m_selectionBar = bar;
    if (bar)
        static_cast<QHBoxLayout*>(m_selectionRow->layout())->insertWidget(0, bar, 1);
    rebuildControls();
}

QLineEdit* DownloadManagerPanel::searchField() const { return m_search->field(); }

bool DownloadManagerPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_sort && event->type() == QEvent::PaletteChange && m_layout == DownloadManagerLayout::pelkin)
        m_sort->setIcon(AppIcon::icon(QStringLiteral("swap_vert"), m_sort->palette().color(QPalette::WindowText), 18));
    if (watched == m_search->field() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_controlsScroll->setPreserveLeading(
            shouldPreserveDownloadSearch(event->type() == QEvent::FocusIn, m_inputs.filter, m_layout, m_region.playlistRoot()));
    return QWidget::eventFilter(watched, event);
}

void DownloadManagerPanel::rebuildBody()
{
    const DownloadManagerRegion& r = m_region;
    // An open post replaces the toolbar, the filter panel and the list.
    if (m_openPostKey && !r.playlistMode) {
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
            return;
        }
    }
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
    // The action is outlined with its icon, except the tonal one that fills an empty playlist.
    auto showState = [this](const QString& icon, const QString& title, const QString& message, const QString& action,
                            std::function<void()> run, const QString& actionIcon = QString(), bool tonal = false) {
        ensureStatePage();
        m_stateIconName = icon;
        m_stateTitle->setText(title);
        m_stateMessage->setText(message);
        m_stateAction->setVisible(!action.isEmpty());
        m_stateAction->setText(action);
        m_stateAction->setIcon(actionIcon.isEmpty() ? QIcon()
                                                    : AppIcon::icon(actionIcon, QColor::fromRgb(AppTheme::installed().roles.accent), 18));
        m_stateAction->setProperty("variant", tonal ? QVariant() : QVariant(QStringLiteral("outlined")));
        m_stateAction->style()->unpolish(m_stateAction);
        m_stateAction->style()->polish(m_stateAction);
        m_stateAction->disconnect(this);
        if (run)
            connect(m_stateAction, &QPushButton::clicked, this, run);
        applyStateCompactness();
        m_body->setCurrentWidget(m_statePage);
    };
    auto showNoResults = [&](bool keepPlaylist) {
        const bool searching = !m_inputs.filter.searchQuery.isEmpty();
        showState(QStringLiteral("search_off_rounded"), l10n(QStringLiteral("home.noResultsTitle")), l10n(QStringLiteral("home.noResultsSubtitle")),
                  l10n(searching ? QStringLiteral("common.clear") : QStringLiteral("downloadFilter.clearAll")),
                  [this, searching, keepPlaylist] {
                      if (searching)
                          m_search->field()->clear();
                      else
                          clearManagerFilters(keepPlaylist);
                      setFilterPanelOpen(false);
                  },
                  searching ? QStringLiteral("close_rounded") : QStringLiteral("clear_all"));
    };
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
            showState(QStringLiteral("playlist_play"), l10n(QStringLiteral("navigation.playlist")), l10n(QStringLiteral("playlist.manage.emptyDescription")),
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
            showState(QStringLiteral("playlist_play"), r.openPlaylist->title, l10n(QStringLiteral("playlist.addDialog.empty")),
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
            showState(QStringLiteral("error_outline"), l10n(QStringLiteral("common.error")), l10n(QStringLiteral("errors.unexpectedError")),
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
        auto* spinner = new QProgressBar(m_footer);
        spinner->setObjectName(QStringLiteral("download_history_footer_loading"));
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(15, 15);
        row->addWidget(spinner);
    } else if (h->loadMoreError) {
        auto* retry = toolButton(QStringLiteral("download_history_load_more_retry"), QStringLiteral("refresh"), l10n(QStringLiteral("common.retry")), 32,
                                 m_footer);
        connect(retry, &QToolButton::clicked, this, [this] {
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

void DownloadManagerPanel::rebuildPlaylistHeader()
{
    const std::optional<PlaylistLibraryItem>& open = m_region.openPlaylist;
    if (!open)
        return;
    ensurePlaylistHeader();
    m_playlistTitle->setFullText(open->title);
    QString kind;
    switch (open->kind) {
    case PlaylistLibraryKind::batch: kind = l10n(QStringLiteral("homeBatchDownload.title")); break;
    case PlaylistLibraryKind::user: kind = l10n(QStringLiteral("rightPanel.tabs.playlist")); break;
    case PlaylistLibraryKind::source: kind = l10n(QStringLiteral("youtubePlaylist.title")); break;
    }
    const int shown = int(m_region.shownList.size());
    m_playlistKind->setText(kind + QStringLiteral("  ·  ") +
                            l10nPlural(QStringLiteral("rightPanel.playlistTab.itemCount"), shown,
                                                {{QStringLiteral("count"), QString::number(shown)}}));
    const bool user = open->kind == PlaylistLibraryKind::user;
    m_addItems->setVisible(user && m_playlists.addDownloads);
    m_playlistMore->setVisible(user && m_playlists.repository);
    PlaylistLibraryItem visible = *open;
    visible.downloads = m_region.shownList.toList();
    m_playlistPlay->setEnabled(!playablePlaylistDownloads(visible).isEmpty());
    arrangePlaylistHeader();
}

void DownloadManagerPanel::arrangePlaylistHeader()
{
    // From 720 of width the actions stand beside the title (two title lines), else below it,
    // right-aligned (four title lines).
    if (!m_playlistHeader)
        return;
    const bool wrap = width() < 720;
    const int lines = wrap ? 4 : 2;
    m_playlistTitle->setMaxLines(lines);
    fitPlaylistActions();
    if (wrap == m_actionsWrapped && m_playlistHeaderGrid->indexOf(m_playlistActionsScroll) >= 0)
        return;
    m_actionsWrapped = wrap;
    m_playlistHeaderGrid->removeWidget(m_playlistActionsScroll);
    if (wrap)
        m_playlistHeaderGrid->addWidget(m_playlistActionsScroll, 1, 0, 1, 3);
    else
        m_playlistHeaderGrid->addWidget(m_playlistActionsScroll, 0, 2, Qt::AlignTop);
    fitPlaylistActions();
}

void DownloadManagerPanel::fitPlaylistActions()
{
    // Beside the title the row takes the width it needs; on a row of its own it is right-aligned
    // and scrolls sideways when the header is narrower than its buttons.
    m_playlistActions->layout()->invalidate();
    const QSize needed = m_playlistActions->sizeHint();
    m_playlistActions->resize(needed);
    const bool wrap = width() < 720;
    m_playlistActionsScroll->setMinimumWidth(wrap ? 0 : needed.width());
    m_playlistActionsScroll->setMaximumWidth(wrap ? QWIDGETSIZE_MAX : needed.width());
    const int room = wrap ? std::max(0, width() - 24) : needed.width();
    const int bar = room < needed.width() ? m_playlistActionsScroll->horizontalScrollBar()->sizeHint().height() : 0;
    m_playlistActionsScroll->setFixedHeight(needed.height() + bar);
}

QRectF DownloadManagerPanel::cardRect() const
{
    if (m_layout != DownloadManagerLayout::standard)
        return {};
    return QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - kCardShadow);
}

void DownloadManagerPanel::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    const QRectF card = cardRect();
    if (card.isEmpty())
        return;
    // Drawn here rather than by a shadow effect, which would render the whole list off screen on
    // every change of a row.
    const AppThemeData theme = AppTheme::installed();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = theme.brightness == Brightness::dark;
    for (int step = 1; step <= kCardShadow; ++step) {
        QColor shade(0, 0, 0, (dark ? 36 : 14) / step);
        p.setPen(QPen(shade, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.translated(0, step), kCardRadius, kCardRadius);
    }
    p.setPen(QPen(QColor::fromRgb(theme.scheme.outlineVariant), 1));
    p.drawRoundedRect(card, kCardRadius, kCardRadius);
}

void DownloadManagerPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangePlaylistHeader();
    applyStateCompactness();
}

void DownloadManagerPanel::updatePlaylistRowActions()
{
    if (!m_list)
        return;
    DownloadsList::Callbacks callbacks = m_list->callbacks();
    callbacks.removeFromPlaylist = nullptr;
    callbacks.movePlaylistItemUp = nullptr;
    callbacks.movePlaylistItemDown = nullptr;
    const std::optional<PlaylistLibraryItem>& open = m_region.openPlaylist;
    if (open && open->kind == PlaylistLibraryKind::user && m_playlists.repository) {
        const PlaylistLibraryItem item = *open;
        QPointer<DownloadManagerPanel> self(this);
        callbacks.removeFromPlaylist = [self, item](const DownloadEntity& d) {
            if (self)
                QCoro::connect(self->removeFromPlaylist(item, d), self.data(), [] {});
        };
        // Moving is offered only while the list shows the playlist as it is, in its own order.
        if (sameDownloadOrder(m_region.shownList, open->downloads)) {
            callbacks.movePlaylistItemUp = [self, item](const DownloadEntity& d) {
                if (self)
                    QCoro::connect(self->movePlaylistItem(item, d, -1), self.data(), [] {});
            };
            callbacks.movePlaylistItemDown = [self, item](const DownloadEntity& d) {
                if (self)
                    QCoro::connect(self->movePlaylistItem(item, d, +1), self.data(), [] {});
            };
        }
    }
    m_list->setCallbacks(callbacks);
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

void DownloadManagerPanel::dropOpenPost()
{
    m_openPostKey.reset();
    m_openPostTitle.reset();
    if (m_postView) {
        m_body->removeWidget(m_postView);
        m_postView->deleteLater();
        m_postView = nullptr;
    }
}

void DownloadManagerPanel::openPlaylist(const PlaylistLibraryItem& item)
{
    // A post left open under the playlist would come back when the playlist closes.
    dropOpenPost();
    m_tabBeforePlaylist = m_inputs.filter.selectedTab;
    m_view = DownloadManagerView::playlist;
    m_openPlaylistKey = item.key();
    if (m_ports.selectTab)
        m_ports.selectTab(FilterTab::playlist);
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(item.key());
    refresh();
}

void DownloadManagerPanel::closePlaylist()
{
    const bool restore = m_tabBeforePlaylist && *m_tabBeforePlaylist != FilterTab::playlist;
    m_openPlaylistKey.reset();
    if (restore)
        m_view = DownloadManagerView::history;
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(std::nullopt);
    if (restore && m_ports.selectTab)
        m_ports.selectTab(*m_tabBeforePlaylist);
    m_tabBeforePlaylist.reset();
    refresh();
}

void DownloadManagerPanel::clearManagerFilters(bool keepPlaylist)
{
    m_search->field()->clear();
    if (m_ports.clearAllFilters)
        m_ports.clearAllFilters();
    if (keepPlaylist || m_view == DownloadManagerView::playlist) {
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

void DownloadManagerPanel::resetNavigation()
{
    // Coming back to home starts from the downloads: no open playlist or post, no playlist
    // context, and the playlist tab gives way to all.
    if (m_openPostKey)
        closeTikTokPost();
    if (m_inputs.filter.selectedTab == FilterTab::playlist && m_ports.selectTab)
        m_ports.selectTab(FilterTab::all);
    if (m_ports.setPlaylistContext)
        m_ports.setPlaylistContext(std::nullopt);
    m_view = DownloadManagerView::history;
    m_openPlaylistKey.reset();
    m_tabBeforePlaylist.reset();
    refresh();
}

void DownloadManagerPanel::revealDownloadHistoryForRequest()
{
    if (m_view != DownloadManagerView::history || m_openPlaylistKey || m_openPostKey) {
        if (m_openPostKey)
            closeTikTokPost();
        m_view = DownloadManagerView::history;
        m_openPlaylistKey.reset();
        m_tabBeforePlaylist.reset();
        if (m_ports.setPlaylistContext)
            m_ports.setPlaylistContext(std::nullopt);
        refresh();
    }
    if (m_inputs.filter.selectedTab == FilterTab::playlist && m_ports.selectTab)
        m_ports.selectTab(FilterTab::all);
}

QCoro::Task<> DownloadManagerPanel::synchronizeDownloadHistoryForHandoff()
{
    if (!m_search->field()->text().isEmpty())
        m_search->field()->clear();
    if (m_inputs.filter.selectedTab != FilterTab::all && m_ports.selectTab)
        m_ports.selectTab(FilterTab::all);
    if (m_inputs.filter.hasActiveFilters() && m_ports.clearAllFilters)
        m_ports.clearAllFilters();
    if (brandLook(m_brand).home.pagesDownloadHistory && m_ports.refreshHistory) {
        QCoro::Task<> refreshing = m_ports.refreshHistory();
        co_await std::move(refreshing);
    }
}

// ---- a TikTok post

void DownloadManagerPanel::setPostServices(std::function<void()> onPostOpened, TikTokPostDetailView::Callbacks callbacks)
{
    m_onPostOpened = std::move(onPostOpened);
    m_postCallbacks = std::move(callbacks);
}

void DownloadManagerPanel::openTikTokPost(const GroupedItem& post)
{
    if (post.kind != GroupedItemKind::tiktokPost)
        return;
    if (m_list)
        m_list->model()->setSelectedIds({});
    if (m_onPostOpened)
        m_onPostOpened();
    QString key = post.groupId;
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
    if (m_list)
        m_list->model()->setSelectedIds({});
    dropOpenPost();
    refresh();
}

} // namespace tarvo
