// The open playlist's header above the list: back, its title and kind, and its actions, which
// stand on a row of their own in a narrow header; and the row actions its downloads take.
#include "features/home/presentation/download_manager/download_manager_panel.h"
#include "features/home/presentation/download_manager/download_manager_widgets.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/tinted_menu.h"
#include "features/home/presentation/download_manager/download_manager_controls.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/playlist_library_view.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

using download_manager_widgets::toolButton;
using download_manager_widgets::managerAccentTint;

// Builds the header on the first call and returns at once on later ones, so the header members are
// null until a playlist has been opened. The handlers are connected once and serve whichever
// playlist is open later: they read m_region.openPlaylist at the click and must not capture a
// playlist here. Texts that depend on the playlist are left empty for rebuildPlaylistHeader.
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
    // Back is a square outlined button: the sheet's minimum for buttons with text would widen it.
    auto* back = new QPushButton(m_playlistHeader);
    back->setObjectName(QStringLiteral("playlist_back"));
    back->setProperty("variant", QStringLiteral("outlined"));
    back->setStyleSheet(QStringLiteral("QPushButton { min-width: 36px; max-width: 36px; min-height: 36px; max-height: 36px; padding: 0px; }"));
    back->setFixedSize(38, 38);
    back->setIcon(AppIcon::icon(QStringLiteral("arrow_back"), QColor::fromRgb(AppTheme::installed().roles.accent), 18));
    back->setIconSize(QSize(18, 18));
    back->setCursor(Qt::PointingHandCursor);
    back->setProperty("tintIcon", QStringLiteral("arrow_back"));
    back->installEventFilter(this);
    back->setToolTip(l10n(QStringLiteral("common.back")));
    back->setAccessibleName(l10n(QStringLiteral("common.back")));
    connect(back, &QPushButton::clicked, this, &DownloadManagerPanel::closePlaylist);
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
    // The title column takes the spare width; back and the actions keep the width they ask for.
    m_playlistHeaderGrid->setColumnStretch(1, 1);
    m_playlistActions = new QWidget(m_playlistHeader);
    auto* actionRow = new QHBoxLayout(m_playlistActions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    m_addItems = new ToolbarTextButton(QStringLiteral("playlist_add"), l10n(QStringLiteral("playlist.manage.addItemsButton")),
                                       managerAccentTint, m_brand, m_playlistActions);
    m_addItems->setObjectName(QStringLiteral("playlist_add_items"));
    connect(m_addItems, &QToolButton::clicked, this, [this] {
        // The coroutine takes its playlist by value, so it keeps working on this one even if
        // another is opened while it waits. The callback is empty because the coroutine shows its
        // own outcome.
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
        // A copy, so that narrowing its downloads to the shown rows leaves the open playlist as it
        // is. playPlaylist still gets the playlist's key from it.
        PlaylistLibraryItem shown = *m_region.openPlaylist;
        shown.downloads = m_region.shownList.toList();
        playPlaylist(shown);
    });
    m_playlistPlay->setProperty("tintIcon", QStringLiteral("play_arrow"));
    m_playlistPlay->installEventFilter(this);
    actionRow->addWidget(m_playlistPlay);
    m_playlistMore = toolButton(QStringLiteral("playlist_more"), QStringLiteral("more_vert"), QString(), 38, m_playlistActions);
    m_playlistMore->setToolTip(l10n(QStringLiteral("common.more")));
    m_playlistMore->setAccessibleName(l10n(QStringLiteral("common.more")));
    // InstantPopup opens the menu on a press, so the button needs no clicked handler of its own.
    m_playlistMore->setPopupMode(QToolButton::InstantPopup);
    // The three dots alone, as on every other more button: no menu arrow in its corner.
    m_playlistMore->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    // The button is the menu's parent and so deletes it; setMenu below doesn't take ownership.
    auto* playlistMenu = new TintedMenu(m_playlistMore);
    playlistMenu->setObjectName(QStringLiteral("playlist_more_menu"));
    QAction* rename = playlistMenu->addAction(l10n(QStringLiteral("batchOps.rename")));
    // A fixed name beside the translated label, which changes with the language.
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
    // The scroll area doesn't size the row itself; fitPlaylistActions has to resize it whenever
    // its buttons change.
    m_playlistActionsScroll->setWidgetResizable(false);
    m_playlistActionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_playlistActionsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_playlistActionsScroll->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_playlistActionsScroll->viewport()->setAutoFillBackground(false);
    m_playlistActionsScroll->setWidget(m_playlistActions);
    // Has to come after setWidget, which switches the widget's background filling on.
    m_playlistActions->setAutoFillBackground(false);
    // This is the wide arrangement; arrangePlaylistHeader moves the scroll area to row 1 when the
    // panel is narrow.
    m_playlistHeaderGrid->addWidget(m_playlistActionsScroll, 0, 2, Qt::AlignTop);
    m_playlistHeader->hide();
    // Between the filter strip and the body.
    m_column->insertWidget(m_column->indexOf(m_body), m_playlistHeader);
}

// Fills the header from m_region: title, kind with count, and which actions are offered. Without
// an open playlist it changes nothing, and doesn't build the header either.
void DownloadManagerPanel::rebuildPlaylistHeader()
{
    const std::optional<PlaylistLibraryItem>& open = m_region.openPlaylist;
    if (!open)
        return;
    // Comes before the first use of the title, the kind label and the buttons, which don't exist
    // until it has run once.
    ensurePlaylistHeader();
    m_playlistTitle->setFullText(open->title);
    QString kind;
    // There is no default case, so a new kind would show an empty name until it gets a line here.
    switch (open->kind) {
    case PlaylistLibraryKind::batch: kind = l10n(QStringLiteral("homeBatchDownload.title")); break;
    case PlaylistLibraryKind::user: kind = l10n(QStringLiteral("rightPanel.tabs.playlist")); break;
    case PlaylistLibraryKind::source: kind = l10n(QStringLiteral("youtubePlaylist.title")); break;
    }
    // Counts the rows on show, not the whole playlist: with 10 downloads of which the list shows
    // 3, the header says 3.
    const int shown = int(m_region.shownList.size());
    m_playlistKind->setText(kind + QStringLiteral("  ·  ") +
                            l10nPlural(QStringLiteral("rightPanel.playlistTab.itemCount"), shown,
                                                {{QStringLiteral("count"), QString::number(shown)}}));
    // Batches and sources get neither button. For a user playlist, adding depends on the
    // addDownloads service and the menu on the repository, so one can show without the other.
    const bool user = open->kind == PlaylistLibraryKind::user;
    m_addItems->setVisible(user && m_playlists.addDownloads);
    m_playlistMore->setVisible(user && m_playlists.repository);
    // The same narrowed copy the play button makes on a click, so that the button is enabled
    // exactly when that click would find something to play.
    PlaylistLibraryItem visible = *open;
    visible.downloads = m_region.shownList.toList();
    m_playlistPlay->setEnabled(!playablePlaylistDownloads(visible).isEmpty());
    // Comes last because hiding or showing a button changes the width of the row, which is
    // measured in there.
    arrangePlaylistHeader();
}

void DownloadManagerPanel::arrangePlaylistHeader()
{
    // From 720 of width the actions stand beside the title (two title lines), else below it,
    // right-aligned (four title lines).
    if (!m_playlistHeader)
        return;
    // The same limit stands in fitPlaylistActions; the two must change together, or the row would
    // be sized for one arrangement and placed in the other. A width of 719 wraps, 720 doesn't.
    const bool wrap = width() < 720;
    const int lines = wrap ? 4 : 2;
    m_playlistTitle->setMaxLines(lines);
    // Runs before the early return, since the panel's width or the visible buttons can change
    // while the arrangement stays the same.
    fitPlaylistActions();
    // Moving the widget within the grid is skipped when it already stands in the right place. The
    // indexOf test makes sure that it is in the grid at all.
    if (wrap == m_actionsWrapped && m_playlistHeaderGrid->indexOf(m_playlistActionsScroll) >= 0)
        return;
    m_actionsWrapped = wrap;
    // Takes the scroll area out of the layout only; it stays a child of the header. Without this
    // the grid would hold it twice.
    m_playlistHeaderGrid->removeWidget(m_playlistActionsScroll);
    // Row 1 from column 0 across all three columns, so the actions get the full width under back
    // and title.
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
    // Measured after the invalidate above, so a button that was just hidden or shown counts
    // correctly. Hidden buttons take no room in the hint.
    const QSize needed = m_playlistActions->sizeHint();
    m_playlistActions->resize(needed);
    const bool wrap = width() < 720;
    // Beside the title, minimum and maximum are equal and pin the width. On its own row the
    // minimum of 0 lets the header become narrower than the buttons, and QWIDGETSIZE_MAX lifts the
    // limit again.
    m_playlistActionsScroll->setMinimumWidth(wrap ? 0 : needed.width());
    m_playlistActionsScroll->setMaximumWidth(wrap ? QWIDGETSIZE_MAX : needed.width());
    // The 24 is the header's left and right margin of 12 each. At a width of 300 there is room for
    // 276, so a row needing 320 has to scroll.
    const int room = wrap ? std::max(0, width() - 24) : needed.width();
    // The scroll bar's height is added when the row has to scroll, so that the bar doesn't cover
    // the lower part of the buttons.
    const int bar = room < needed.width() ? m_playlistActionsScroll->horizontalScrollBar()->sizeHint().height() : 0;
    m_playlistActionsScroll->setFixedHeight(needed.height() + bar);
}

void DownloadManagerPanel::updatePlaylistRowActions()
{
    if (!m_list)
        return;
    // Works on the list's present callbacks and replaces three of them, so the others stay as they
    // were set. The three are cleared first, which takes the actions away when the open playlist
    // is not the user's own or none is open.
    DownloadsList::Callbacks callbacks = m_list->callbacks();
    callbacks.removeFromPlaylist = nullptr;
    callbacks.movePlaylistItemUp = nullptr;
    callbacks.movePlaylistItemDown = nullptr;
    const std::optional<PlaylistLibraryItem>& open = m_region.openPlaylist;
    if (open && open->kind == PlaylistLibraryKind::user && m_playlists.repository) {
        // Copied because the callbacks outlive this call, while `open` refers to m_region, which
        // can change under them.
        const PlaylistLibraryItem item = *open;
        QPointer<DownloadManagerPanel> self(this);
        callbacks.removeFromPlaylist = [self, item](const DownloadEntity& d) {
            if (self)
                QCoro::connect(self->removeFromPlaylist(item, d), self.data(), [] {});
        };
        // Moving is offered only while the list shows the playlist as it is, in its own order.
        if (sameDownloadOrder(m_region.shownList, open->downloads)) {
            // The new order is worked out from the downloads in this copy, so the callbacks have
            // to be set anew once the playlist's order has changed.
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

} // namespace tarvo
