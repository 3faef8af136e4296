/*
 * Shows the playlists as a table or a grid, opens one of them on a second view and carries out
 * what is asked: create, rename, delete, play, reorder, add and remove. m_overview feeds the first
 * view, while m_open and m_detail together stand for the open playlist. The acts are coroutines
 * started through run; a change is written first, then the controllers read again, and their
 * stateChanged draws the views. The workspace may be destroyed or another playlist opened during a
 * wait, so the coroutines test a QPointer to it before they touch members and compare playlist
 * ids.
 */
#include "features/library/presentation/playlist_workspace/playlist_library_workspace.h"
#include "core/theme/app_typography.h"

#include "features/library/presentation/playlist_workspace/playlist_detail_page.h"
#include "features/library/presentation/playlist_workspace/playlist_stacked_cover.h"
#include "features/library/presentation/playlist_workspace/playlist_workspace_kit.h"

#include "core/errors/app_exception.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "features/library/presentation/providers/library_explorer_state.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/modal_dialog_shell.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/reading_arrow.h"
#include "core/widgets/turning_ring.h"

#include <cmath>
#include <QCoroFuture>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

using namespace playlist_workspace;

namespace {

// Places in m_overviewBody, fixed by the order of the addWidget calls in buildOverview: 0 is the
// turning ring, 1 the message, then the table and the grid. A widget added between them shifts
// these numbers.
constexpr int kOverviewList = 2;
constexpr int kOverviewGrid = 3;
// Rows read at a time when a whole playlist is gathered for playing. It has no bearing on the
// pages shown.
constexpr int kPlaylistQueuePage = 500;

// Blocks in exec until the dialog closes, which is why the handler below may capture locals by
// reference. Returns the trimmed name, or nothing when the dialog was dismissed. A name of spaces
// alone counts as none and leaves the dialog open.
std::optional<QString> askPlaylistNameInDialog(QWidget* parent, QString title, QString initial)
{
    // A click beside the dialog closes it with no name, as Cancel does.
    DismissibleDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("playlist_name_dialog"));
    dialog.setWindowTitle(title);
    auto* column = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(title, &dialog);
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    auto* field = new QLineEdit(initial, &dialog);
    field->setPlaceholderText(wx(QStringLiteral("playlistName")));
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(l10n(QStringLiteral("common.cancel")), QDialogButtonBox::RejectRole);
    buttons->addButton(l10n(QStringLiteral("common.save")), QDialogButtonBox::AcceptRole)->setDefault(true);
    // Save and Enter close only with a name.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (!field->text().trimmed().isEmpty())
            dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text().trimmed();
}

// The overview's columns share its width 4 : 1 : 1 : 1 : 2 beside the actions' fixed 100.
class PlaylistOverviewTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTableWidget::resizeEvent(event);
        // A viewport 1000 wide leaves 900 to share: 400, 100, 100, 100 and 200. The division
        // rounds down, so a few pixels can stay free: of 905 the columns take 903. A viewport
        // narrower than 100 gives them 0.
        const int shared = std::max(0, viewport()->width() - 100);
        const int units[] = {4, 1, 1, 1, 2};
        // The table can be resized before its columns are set, so their count is checked.
        for (int column = 0; column < 5 && column < columnCount(); ++column)
            setColumnWidth(column, shared * units[column] / 9);
        if (columnCount() > 5)
            setColumnWidth(5, 100);
    }
};

} // namespace

PlaylistLibraryWorkspace::PlaylistLibraryWorkspace(PlaylistWorkspaceServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("library_playlist_workspace"));
    // A service that the caller left empty gets a standard one here, so the dialogs and snack bars
    // can be replaced from outside. addMedia gets none, and the method of that name returns when
    // it is empty.
    if (!m_services.askName)
        m_services.askName = askPlaylistNameInDialog;
    if (!m_services.confirm)
        m_services.confirm = [](QWidget* parent, QString title, QString message, QString label) {
            return AppConfirmDialog::exec(parent, title, message, label);
        };
    if (!m_services.showError)
        m_services.showError = [](QWidget* parent, QString message) { AppSnackBar::error(parent, message); };
    if (!m_services.showWarning)
        m_services.showWarning = [](QWidget* parent, QString message) { AppSnackBar::warning(parent, message); };
    // As the library's screen: its padding (16 at the sides, 28 from a window 1200 wide; 4 above,
    // 12 below) on the library's own ground.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 4, 16, 12);
    m_views = new QStackedWidget(this);
    // openPlaylistItem and closePlaylist switch by index, so the overview must be added first, as
    // 0, and the detail page second, as 1.
    m_views->addWidget(buildOverview());
    m_views->addWidget(buildDetail());
    outer->addWidget(m_views);
    // Comes after both views are built, since drawing the overview writes to the widgets that
    // buildOverview made.
    startOverview();
    // The texts follow a switch of language at once, the open playlist and the page with them.
    onLanguageChanged(this, [this] {
        // Fixed texts are set again by their stored functions; rows, messages and the pager get
        // theirs by being drawn anew.
        for (const std::function<void()>& apply : m_translatedTexts)
            apply();
        m_detailPage->retranslate();
        renderOverview();
        renderDetail();
    });
}

void PlaylistLibraryWorkspace::keepTranslated(std::function<void()> apply)
{
    // Called before it is moved into the list, since a moved-from function can no longer be relied
    // on. It stays there as long as the workspace, so it may capture widgets that live as long,
    // but not rows that a redraw replaces.
    apply();
    m_translatedTexts.push_back(std::move(apply));
}

PlaylistLibraryWorkspace::~PlaylistLibraryWorkspace() = default;

// Lets a task go on without anyone awaiting it. QCoro tasks start when they are called, so the
// part before the first wait is already done here. The empty callback drops the result.
template <class T> void PlaylistLibraryWorkspace::run(QCoro::Task<T> task)
{
    QCoro::connect(std::move(task), this, [](auto&&...) {});
}

// Builds and wires the widgets once; their contents come from renderOverview. The handlers look at
// m_overview when they fire and do not capture it, because startOverview replaces the controller.
QWidget* PlaylistLibraryWorkspace::buildOverview()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("library_playlist_overview"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    // The header wraps its parts onto a second line where the width runs out.
    auto* headerBar = new QWidget(view);
    headerBar->setObjectName(QStringLiteral("playlist_overview_header"));
    auto* header = new FlowLayout(headerBar, 12, 8);
    auto* title = plainLabel(QString(), headerBar);
    keepTranslated([title] { title->setText(wx(QStringLiteral("playlists"))); });
    QFont big = title->font();
    big = scaledFont(big, 1.4);
    big.setWeight(QFont::DemiBold);
    title->setFont(big);
    // As high as the search field, so that the parts of one line stand on one middle.
    title->setFixedHeight(40);
    title->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    m_overviewTitle = title;
    header->addWidget(title);
    m_overviewSearch = new QLineEdit(headerBar);
    m_overviewSearch->setObjectName(QStringLiteral("playlist_overview_search"));
    keepTranslated([this] { m_overviewSearch->setPlaceholderText(wx(QStringLiteral("searchPlaylists"))); });
    m_overviewSearch->setClearButtonEnabled(true);
    m_overviewSearch->setFixedHeight(40);
    m_overviewSearchIcon = m_overviewSearch->addAction(QIcon(), QLineEdit::LeadingPosition);
    connect(m_overviewSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        scheduleSearch([this, text] {
            if (m_overview)
                run(m_overview->setSearch(text));
        });
    });
    header->addWidget(m_overviewSearch);
    auto* sort = new QToolButton(view);
    sort->setText(QStringLiteral("⇅"));
    keepTranslated([sort] { sort->setToolTip(wx(QStringLiteral("sortByUpdated"))); });
    // A sign more than a control: it stays disabled and its tip names the order the list has.
    sort->setEnabled(false);
    header->addWidget(sort);
    m_listToggle = new QToolButton(view);
    m_listToggle->setText(QStringLiteral("☰"));
    keepTranslated([this] { m_listToggle->setToolTip(wx(QStringLiteral("listView"))); });
    m_listToggle->setCheckable(true);
    m_gridToggle = new QToolButton(view);
    m_gridToggle->setText(QStringLiteral("▦"));
    keepTranslated([this] { m_gridToggle->setToolTip(wx(QStringLiteral("gridView"))); });
    m_gridToggle->setCheckable(true);
    // clicked is used and not toggled, because renderOverview sets the checks itself and toggled
    // would call it again. A click on the toggle already checked unchecks it for a moment, until
    // that redraw checks it again.
    connect(m_listToggle, &QToolButton::clicked, this, [this] { setGridView(false); });
    connect(m_gridToggle, &QToolButton::clicked, this, [this] { setGridView(true); });
    header->addWidget(m_listToggle);
    header->addWidget(m_gridToggle);
    auto* create = new QPushButton(view);
    create->setObjectName(QStringLiteral("playlist_new"));
    keepTranslated([create] {
        create->setText(QStringLiteral("+  ") + wx(QStringLiteral("newPlaylist")));
        create->setAccessibleName(wx(QStringLiteral("newPlaylist")));
    });
    create->setDefault(true);
    create->setProperty("variant", QStringLiteral("filled"));
    connect(create, &QPushButton::clicked, this, [this] { run(createPlaylist()); });
    header->addWidget(create);
    for (QWidget* part : {static_cast<QWidget*>(sort), static_cast<QWidget*>(m_listToggle),
                          static_cast<QWidget*>(m_gridToggle), static_cast<QWidget*>(create)})
        part->setFixedHeight(40);
    column->addWidget(headerBar);
    auto* divider = new QFrame(view);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    m_overviewBody = new QStackedWidget(view);
    QWidget* spinner = centredTurningRing(32, 3, m_overviewBody);
    spinner->setObjectName(QStringLiteral("playlist_overview_loading"));
    keepTranslated([spinner] { spinner->setAccessibleName(l10n(QStringLiteral("common.loading"))); });
    m_overviewBody->addWidget(spinner);
    m_overviewBody->addWidget(playlistMessageView(m_overviewBody, m_overviewMessage, m_overviewMessageButton));
    // One button serves two messages, so the state decides: after a failure it reads the same page
    // again, and with an empty list it starts a new playlist.
    connect(m_overviewMessageButton, &QPushButton::clicked, this, [this] {
        if (m_overview && m_overview->state().error)
            run(m_overview->refresh());
        else
            run(createPlaylist());
    });
    m_overviewList = new PlaylistOverviewTable(m_overviewBody);
    m_overviewList->setObjectName(QStringLiteral("playlist_overview_list"));
    m_overviewList->setColumnCount(6);
    keepTranslated([this] {
        m_overviewList->setHorizontalHeaderLabels({wx(QStringLiteral("playlist")), wx(QStringLiteral("items")),
                                                   wx(QStringLiteral("duration")), wx(QStringLiteral("availability")),
                                                   wx(QStringLiteral("updated")), wx(QStringLiteral("actions"))});
    });
    m_overviewList->verticalHeader()->hide();
    m_overviewList->verticalHeader()->setDefaultSectionSize(86);
    m_overviewList->horizontalHeader()->setFixedHeight(38);
    m_overviewList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_overviewList->setSelectionMode(QAbstractItemView::NoSelection);
    m_overviewList->setShowGrid(false);
    QHeaderView* columns = m_overviewList->horizontalHeader();
    for (int c = 0; c < 6; ++c)
        columns->setSectionResizeMode(c, QHeaderView::Fixed);
    columns->resizeSection(5, 100);
    // Table rows stand in the order of state().items, so the row is the index. Column 5 holds the
    // row's own buttons and must not open the playlist.
    connect(m_overviewList, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column != 5 && m_overview && row < m_overview->state().items.size())
            openPlaylistItem(m_overview->state().items[row]);
    });
    // A row opens its playlist on a click, and the pointer says so.
    m_overviewList->viewport()->setCursor(Qt::PointingHandCursor);
    m_overviewBody->addWidget(m_overviewList);
    m_overviewGrid = new QListWidget(m_overviewBody);
    m_overviewGrid->setObjectName(QStringLiteral("playlist_overview_grid"));
    m_overviewGrid->setViewMode(QListView::IconMode);
    m_overviewGrid->setResizeMode(QListView::Adjust);
    m_overviewGrid->setMovement(QListView::Static);
    m_overviewGrid->setSpacing(8);
    m_overviewGrid->viewport()->setCursor(Qt::PointingHandCursor);
    connect(m_overviewGrid, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Cards are added in the order of the items, so the row leads back to the item here as
        // well.
        const int row = m_overviewGrid->row(item);
        if (m_overview && row < m_overview->state().items.size())
            openPlaylistItem(m_overview->state().items[row]);
    });
    m_overviewBody->addWidget(m_overviewGrid);
    column->addWidget(m_overviewBody, 1);

    m_pager = new QWidget(view);
    m_pager->setFixedHeight(54);
    auto* pagerRow = new QHBoxLayout(m_pager);
    m_pagerSize = plainLabel(QString(), m_pager);
    pagerRow->addWidget(m_pagerSize);
    pagerRow->addStretch();
    m_pagerPage = plainLabel(QString(), m_pager);
    pagerRow->addWidget(m_pagerPage);
    m_previous = new QPushButton(m_pager);
    m_previous->setObjectName(QStringLiteral("playlist_pager_previous"));
    m_next = new QPushButton(m_pager);
    m_next->setObjectName(QStringLiteral("playlist_pager_next"));
    connect(m_previous, &QPushButton::clicked, this, [this] {
        if (m_overview)
            run(m_overview->previous());
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_overview)
            run(m_overview->next());
    });
    pagerRow->addWidget(m_previous);
    pagerRow->addWidget(m_next);
    // Set up once both buttons exist, as nameSteps writes to them. The chevrons depend on the
    // reading direction and are chosen again when it changes.
    onReadingDirection(m_pager, [this] { nameSteps(); });
    column->addWidget(m_pager);
    return view;
}

void PlaylistLibraryWorkspace::startOverview()
{
    // A fresh overview each time it is shown: page 0, no search.
    delete m_overview;
    // A load that the deleted controller still waits for finds its QPointer empty and stops, so it
    // cannot draw into the new overview. connect comes before loadFirst, which publishes its
    // loading state before the first wait.
    m_overview = new PlaylistOverviewController(m_services.database, this);
    connect(m_overview, &PlaylistOverviewController::stateChanged, this, [this] { renderOverview(); });
    run(m_overview->loadFirst());
    renderOverview();
}

void PlaylistLibraryWorkspace::scheduleSearch(std::function<void()> apply)
{
    // Both search fields go through this one member, so a call replaces what the last one stored
    // there. The playlist may be closed by the time apply runs, which is why the callers test
    // their controller inside it.
    m_searchDebounce = m_services.clock->callAfter(kSearchDelay, this, std::move(apply));
}

void PlaylistLibraryWorkspace::setGridView(bool grid)
{
    m_gridView = grid;
    renderOverview();
}

// Makes the play button and the menu for a table row or a card. The item is captured by value: a
// new page replaces the list it came from while a dialog or a load may still be using it.
QWidget* PlaylistLibraryWorkspace::rowActions(const PlaylistOverviewItem& item, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* play = new QToolButton(box);
    play->setText(QStringLiteral("▶"));
    play->setToolTip(wx(QStringLiteral("playPlaylist")));
    // Without items there is nothing to play. A playlist with items but none playable keeps the
    // button; playPlaylist then finds an empty queue and returns.
    play->setEnabled(item.itemCount != 0);
    connect(play, &QToolButton::clicked, this, [this, item] { run(playPlaylist(item)); });
    row->addWidget(play);
    auto* more = new QToolButton(box);
    more->setText(QStringLiteral("⋯"));
    more->setToolTip(wx(QStringLiteral("playlistActions")));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    menu->addAction(wx(QStringLiteral("rename")), this, [this, item] { run(renamePlaylist(item)); });
    menu->addAction(wx(QStringLiteral("deletePlaylist")), this, [this, item] { run(deletePlaylist(item)); });
    more->setMenu(menu);
    row->addWidget(more);
    return box;
}

// A narrow pager names its steps by chevrons alone, which must point the way the pages are read.
void PlaylistLibraryWorkspace::nameSteps()
{
    // 32 is the two side margins of 16: a width of 731 leaves 699 and is narrow, 732 leaves 700
    // and is not. renderOverview uses the same measure for the page size text.
    const bool narrow = width() - 32 < 700;
    const Qt::LayoutDirection direction = m_pager->layoutDirection();
    m_previous->setText(narrow ? readingArrow(ReadingArrow::chevronBack, direction) : wx(QStringLiteral("previous")));
    m_next->setText(narrow ? readingArrow(ReadingArrow::chevronOn, direction) : wx(QStringLiteral("next")));
    // Wide, the steps are outlined buttons; narrow, bare chevrons.
    const QString variant = narrow ? QStringLiteral("text") : QStringLiteral("outlined");
    for (QPushButton* step : {m_previous, m_next}) {
        if (step->property("variant").toString() == variant)
            continue;
        // Style sheet rules that test a property are not applied again by setProperty, so the
        // style is taken off and put back. The check above spares the buttons this when nothing
        // has changed, as each full redraw of the overview comes here.
        step->setProperty("variant", variant);
        step->style()->unpolish(step);
        step->style()->polish(step);
    }
}

// Draws the overview from the controller's state. The cases are tried in order: the ring while
// loading with nothing to show, then an error, then an empty list, then the rows. Rows already
// shown therefore stay in view while another page loads, and after a failure the message takes
// their place although the state still holds them.
void PlaylistLibraryWorkspace::renderOverview()
{
    m_listToggle->setChecked(!m_gridView);
    m_gridToggle->setChecked(m_gridView);
    if (!m_overview)
        return;
    const PlaylistOverviewState& s = m_overview->state();
    if (s.loading && s.items.isEmpty()) {
        m_overviewBody->setCurrentIndex(0);
    } else if (s.error) {
        setPlaylistMessageIcon(m_overviewMessage, true);
        m_overviewMessage->setText(wx(QStringLiteral("couldNotLoadPlaylists")));
        m_overviewMessageButton->setText(l10n(QStringLiteral("common.retry")));
        m_overviewMessageButton->show();
        m_overviewBody->setCurrentIndex(1);
    } else if (s.items.isEmpty()) {
        // A search without matches offers no button, while a library without playlists offers to
        // make the first one.
        const bool searching = !s.search.isEmpty();
        setPlaylistMessageIcon(m_overviewMessage, false);
        m_overviewMessage->setText(wx(searching ? QStringLiteral("noMatchingPlaylists") : QStringLiteral("noPlaylists")));
        m_overviewMessageButton->setText(wx(QStringLiteral("newPlaylist")));
        m_overviewMessageButton->setVisible(!searching);
        m_overviewBody->setCurrentIndex(1);
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        // Table and grid are both filled, whichever is shown. A smaller row count drops the
        // surplus rows, setItem and setCellWidget replace what stood in a cell, and clear removes
        // the old entries with their cards.
        m_overviewList->setRowCount(int(s.items.size()));
        m_overviewGrid->clear();
        for (int row = 0; row < s.items.size(); ++row) {
            const PlaylistOverviewItem& item = s.items[row];
            auto cell = [&](int column, const QString& text) {
                auto* c = new QTableWidgetItem(text);
                c->setToolTip(text);
                m_overviewList->setItem(row, column, c);
            };
            QFont semi = m_overviewList->font();
            semi.setWeight(QFont::DemiBold);
            // The cover and the title in one cell; the entry keeps the title for assistive tools.
            auto* titleItem = new QTableWidgetItem();
            titleItem->setData(Qt::AccessibleTextRole, item.title);
            titleItem->setToolTip(item.title);
            m_overviewList->setItem(row, 0, titleItem);
            auto* titleCell = new QWidget(m_overviewList);
            auto* titleRow = new QHBoxLayout(titleCell);
            titleRow->setContentsMargins(8, 0, 8, 0);
            titleRow->setSpacing(12);
            titleRow->addWidget(new PlaylistStackedCover(item.primaryThumbnail, item.secondaryThumbnail, item.itemCount,
                                                         112, titleCell));
            // At most two lines, as far apart as the body style's line height, the second cut with an ellipsis.
            SpacedLabel* titleText = wrappedBodyLabel(item.title, titleCell);
            titleText->setFont(semi);
            titleText->setMaxLines(2);
            titleRow->addWidget(titleText, 1);
            m_overviewList->setCellWidget(row, 0, titleCell);
            cell(1, QString::number(item.itemCount));
            cell(2, playlistDurationText(item.totalDurationSeconds));
            cell(3, item.unavailableCount != 0 ? QString::number(item.unavailableCount) : QStringLiteral("–"));
            // The call of cell for column 3 must come first, as the icon is set on the entry it
            // made.
            if (item.unavailableCount != 0)
                m_overviewList->item(row, 3)->setIcon(
                    AppIcon::icon(QStringLiteral("cloud_off"), QColor::fromRgba(AppTheme::installed().roles.textMuted), 18));
            cell(4, playlistUpdatedText(item.updatedAt, now));
            m_overviewList->setCellWidget(row, 5, rowActions(item, m_overviewList));

            auto* card = new QWidget(m_overviewGrid);
            // The id makes the name differ from card to card. The style rule below addresses the
            // card by this name, so the border is not passed on to the labels and buttons inside.
            card->setObjectName(QStringLiteral("playlist_overview_card_") + item.playlistId);
            // A plain QWidget needs this attribute to paint what its style sheet says of
            // background and border.
            card->setAttribute(Qt::WA_StyledBackground);
            card->setStyleSheet(QStringLiteral("#%1 { border: 1px solid palette(mid); border-radius: 6px; }")
                                    .arg(card->objectName()));
            auto* cardColumn = new QVBoxLayout(card);
            cardColumn->setContentsMargins(16, 16, 16, 16);
            // 285 less the margin of 16 on each side leaves 253 for the cover. The 285 must stay
            // in step with the width of the size hint below.
            cardColumn->addWidget(new PlaylistStackedCover(item.primaryThumbnail, item.secondaryThumbnail,
                                                           item.itemCount, 285 - 32, card));
            cardColumn->addStretch();
            // Title and metadata keep one line each, cut with an ellipsis, so a long title never
            // widens the card.
            auto* cardTitle = new OneLineLabel(item.title, card);
            cardTitle->setObjectName(QStringLiteral("playlist_overview_card_title"));
            cardTitle->setFont(semi);
            cardTitle->setToolTip(item.title);
            cardColumn->addWidget(cardTitle);
            auto* cardRow = new QHBoxLayout();
            auto* cardMeta = new OneLineLabel(playlistMetadataText(item), card);
            cardMeta->setObjectName(QStringLiteral("playlist_overview_card_meta"));
            cardMeta->setStyleSheet(QStringLiteral("color: %1;").arg(
                QColor::fromRgba(AppTheme::installed().roles.textMuted).name(QColor::HexArgb)));
            cardRow->addWidget(cardMeta, 1);
            cardRow->addWidget(rowActions(item, card));
            cardColumn->addLayout(cardRow);
            // Made with the grid as its parent, the entry is appended at once, and setItemWidget
            // needs it to be in the list. Its size comes from the hint and not from the card's
            // layout.
            auto* entry = new QListWidgetItem(m_overviewGrid);
            entry->setSizeHint(QSize(285, 252));
            m_overviewGrid->setItemWidget(entry, card);
        }
        m_overviewBody->setCurrentIndex(m_gridView ? kOverviewGrid : kOverviewList);
    }
    // The pager spans the workspace, less its margins.
    const bool narrow = width() - 32 < 700;
    m_pagerSize->setText(wx(narrow ? QStringLiteral("perPageShort") : QStringLiteral("perPage")));
    // The state counts pages from 0, the reader from 1.
    m_pagerPage->setText(wx(QStringLiteral("page"), {{QStringLiteral("page"), QString::number(s.page + 1)}}));
    nameSteps();
    m_previous->setToolTip(wx(QStringLiteral("previousPage")));
    m_next->setToolTip(wx(QStringLiteral("nextPage")));
    // The same conditions as in previous() and next(), so a step that would be ignored cannot be
    // clicked.
    m_previous->setEnabled(s.page > 0 && !s.loading);
    m_next->setEnabled(s.hasNext && !s.loading);
}

bool PlaylistLibraryWorkspace::detailDragStartsAt(const QPoint& viewportPoint) const
{
    // A drag needs both: an order that may be changed now and a point on a row's handle.
    return canReorder() && m_detailPage->listStartsAt(viewportPoint);
}

bool PlaylistLibraryWorkspace::canReorder() const
{
    if (!m_detail)
        return false;
    const PlaylistDetailState& s = m_detail->state();
    // reorderItems writes the ids of the loaded rows as the playlist's order. With more pages to
    // come or a search set, some ids would be missing, so there is no reordering. Below two rows
    // there is nothing to move, and that also covers a reload, which starts with an empty list.
    return !s.hasMore && s.search.isEmpty() && s.items.size() >= 2;
}

QWidget* PlaylistLibraryWorkspace::buildDetail()
{
    m_detailPage = new PlaylistDetailPage(this);
    PlaylistDetailPage* page = m_detailPage;
    connect(page, &PlaylistDetailPage::backRequested, this, [this] { closePlaylist(); });
    // Turns a coroutine that takes a playlist into a slot that starts it with the open one. The
    // playlist is handed over as a copy, since m_open may be reset or replaced while the coroutine
    // waits.
    const auto onOpen = [this](auto act) {
        return [this, act] {
            if (m_open)
                run(act(*m_open));
        };
    };
    connect(page, &PlaylistDetailPage::playAllRequested, this,
            onOpen([this](PlaylistOverviewItem open) { return playPlaylist(std::move(open)); }));
    connect(page, &PlaylistDetailPage::renameRequested, this,
            onOpen([this](PlaylistOverviewItem open) { return renamePlaylist(std::move(open)); }));
    connect(page, &PlaylistDetailPage::deleteRequested, this,
            onOpen([this](PlaylistOverviewItem open) { return deletePlaylist(std::move(open)); }));
    connect(page, &PlaylistDetailPage::addMediaRequested, this, [this] { run(addMedia()); });
    connect(page, &PlaylistDetailPage::searchChanged, this, [this](const QString& text) {
        scheduleSearch([this, text] {
            if (m_detail)
                run(m_detail->setSearch(text));
        });
    });
    // reload without an argument keeps the search, so the read that failed is the one tried again.
    connect(page, &PlaylistDetailPage::retryRequested, this, [this] {
        if (m_detail)
            run(m_detail->reload());
    });
    connect(page, &PlaylistDetailPage::loadMoreRequested, this, [this] {
        if (m_detail)
            run(m_detail->loadMore());
    });
    // A drop moves the row in the view; the list is drawn again from the stored order at once, and
    // the new order is written and read back.
    connect(page, &PlaylistDetailPage::rowMoved, this, [this](int from, int to) {
        renderDetail();
        if (from != to)
            run(reorderItems(from, to));
    });
    connect(page, &PlaylistDetailPage::removeSelectedRequested, this, [this] {
        if (!m_detail)
            return;
        // m_selection holds download ids, not rows. They are matched against the loaded rows, so
        // an id whose row is not loaded is left alone, and the removal follows the order of the
        // list.
        QList<PlaylistDetailItem> chosen;
        for (const PlaylistDetailItem& item : m_detail->state().items)
            if (item.downloadId && m_selection.contains(*item.downloadId))
                chosen << item;
        run(removeItems(chosen));
    });
    connect(page, &PlaylistDetailPage::clearSelectionRequested, this, [this] {
        m_selection.clear();
        renderDetail();
    });
    connect(page, &PlaylistDetailPage::selectionToggled, this,
            [this](const PlaylistDetailItem& item) { toggleDetailSelection(item); });
    connect(page, &PlaylistDetailPage::playRequested, this, [this](const PlaylistDetailItem& item) { run(playItem(item)); });
    connect(page, &PlaylistDetailPage::removeRequested, this,
            [this](const PlaylistDetailItem& item) { run(removeItems({item})); });
    return page;
}

// m_open supplies the header and m_detail the rows. When either is missing no playlist is open,
// and a delayed redraw or a switch of language does nothing here.
void PlaylistLibraryWorkspace::renderDetail()
{
    if (!m_detail || !m_open)
        return;
    m_detailPage->render(*m_open, m_detail->state(), m_selection, canReorder());
}

void PlaylistLibraryWorkspace::openPlaylistItem(const PlaylistOverviewItem& item)
{
    // Must be set before reload, which publishes its loading state at once: renderDetail draws
    // nothing without an open playlist.
    m_open = item;
    // The ids chosen so far belong to the playlist shown before.
    m_selection.clear();
    delete m_detail;
    m_detail = new PlaylistDetailController(m_services.database, item.playlistId, this);
    connect(m_detail, &PlaylistDetailController::stateChanged, this, [this] { renderDetail(); });
    // The new controller starts without a search, so the field has to be empty to agree with it.
    m_detailPage->clearSearch();
    m_views->setCurrentIndex(1);
    run(m_detail->reload());
    renderDetail();
    // Sent last, when the open playlist, its controller and the view agree, as a listener may ask
    // for them at once.
    Q_EMIT openPlaylistChanged();
}

void PlaylistLibraryWorkspace::closePlaylist()
{
    m_open.reset();
    m_selection.clear();
    delete m_detail;
    // Set to null as well as deleted, because the handlers and delayed calls test m_detail before
    // they use it.
    m_detail = nullptr;
    m_views->setCurrentIndex(0);
    // Reads the overview anew, so that changes made in the playlist show in its title and counts.
    startOverview();
    Q_EMIT openPlaylistChanged();
}

void PlaylistLibraryWorkspace::toggleDetailSelection(const PlaylistDetailItem& item)
{
    if (!item.downloadId)
        return;
    // remove tells whether the id was there: if so it has now been taken out, and if not it is
    // added.
    if (!m_selection.remove(*item.downloadId))
        m_selection.insert(*item.downloadId);
    // Put off to the next turn of the event loop, so that the widget that sent the signal is done
    // with it before the rows are drawn again. While the page is drawing, no further pass is asked
    // for.
    if (!m_detailPage->rendering())
        QTimer::singleShot(0, this, [this] { renderDetail(); });
}

QCoro::Task<> PlaylistLibraryWorkspace::createPlaylist()
{
    // askName may run an event loop of its own and the write is awaited. The workspace can be
    // destroyed during either, so self is tested after both.
    QPointer<PlaylistLibraryWorkspace> self(this);
    const std::optional<QString> name = m_services.askName(this, wx(QStringLiteral("newPlaylist")), QString());
    if (!name || !self)
        co_return;
    QCoro::Task<Result<UserPlaylistWriteResult>> creating = m_services.playlists->createUserPlaylist(*name);
    const Result<UserPlaylistWriteResult> created = co_await creating;
    if (!self)
        co_return;
    if (created.isFailure()) {
        m_services.showError(this, readableMessage(*created.exceptionOrNull()));
        co_return;
    }
    if (m_overview)
        run(m_overview->loadFirst());
    // The playlist is opened without waiting for the overview: id and title come from the write,
    // and the counts keep their default of 0, which fits a playlist without items.
    PlaylistOverviewItem item;
    item.playlistId = created.dataOrNull()->playlistId;
    item.title = created.dataOrNull()->title;
    item.updatedAt = QDateTime::currentDateTime();
    openPlaylistItem(item);
}

QCoro::Task<> PlaylistLibraryWorkspace::renamePlaylist(PlaylistOverviewItem item)
{
    QPointer<PlaylistLibraryWorkspace> self(this);
    const std::optional<QString> name = m_services.askName(this, wx(QStringLiteral("renamePlaylist")), item.title);
    if (!name || !self)
        co_return;
    QCoro::Task<Result<void>> renaming = m_services.playlists->renameUserPlaylist(item.playlistId, *name);
    const Result<void> renamed = co_await renaming;
    if (!self)
        co_return;
    if (renamed.isFailure()) {
        m_services.showError(this, readableMessage(*renamed.exceptionOrNull()));
        co_return;
    }
    // The act can come from a row of the overview, and another playlist may have been opened
    // during the wait, so the ids decide whether the header is changed. It takes the name just
    // written without reading the playlist again.
    if (m_open && m_open->playlistId == item.playlistId) {
        m_open->title = name->trimmed();
        m_open->updatedAt = QDateTime::currentDateTime();
        m_detailPage->renderHeader(*m_open);
    }
    // Goes back to page 0 but keeps the search, as loadFirst without an argument takes it from the
    // state.
    if (m_overview)
        run(m_overview->loadFirst());
}

QCoro::Task<> PlaylistLibraryWorkspace::deletePlaylist(PlaylistOverviewItem item)
{
    QPointer<PlaylistLibraryWorkspace> self(this);
    const QString message = wx(QStringLiteral("deleteConfirm"), {{QStringLiteral("title"), item.title}});
    // Nothing is written without a yes. self is tested after the question, because the workspace
    // can go while the dialog is open.
    if (!m_services.confirm(this, wx(QStringLiteral("deletePlaylistTitle")), message, l10n(QStringLiteral("common.delete"))) ||
        !self)
        co_return;
    QCoro::Task<Result<void>> deleting = m_services.playlists->deleteUserPlaylist(item.playlistId);
    const Result<void> deleted = co_await deleting;
    if (!self)
        co_return;
    if (deleted.isFailure()) {
        m_services.showError(this, readableMessage(*deleted.exceptionOrNull()));
        co_return;
    }
    m_selection.clear();
    if (m_open && m_open->playlistId == item.playlistId) {
        // closePlaylist starts a fresh overview itself, so the load below is not needed on this
        // path.
        closePlaylist();
        co_return;
    }
    if (m_overview)
        run(m_overview->loadFirst());
}

// Gathers the downloads of a whole playlist in its order. It reads the database and not the loaded
// rows, so pages not yet shown are included and the search has no say. Items that are not playable
// are left out, as are downloads whose record cannot be fetched, so the queue can be shorter than
// the playlist or empty.
QCoro::Task<QList<DownloadEntity>> PlaylistLibraryWorkspace::loadPlaylistQueue(QString playlistId)
{
    QPointer<PlaylistLibraryWorkspace> self(this);
    // The coroutine holds its own shares in the database and the download records, so both outlast
    // a workspace destroyed during a read.
    std::shared_ptr<db::AppDatabase> database = m_services.database;
    std::shared_ptr<DownloadRecords> downloads = m_services.downloads;
    QList<PlaylistDetailItem> playable;
    db::UserPlaylistDetailPageQuery query;
    query.playlistId = playlistId;
    query.limit = kPlaylistQueuePage;
    for (;;) {
        QFuture<QList<db::UserPlaylistDetailRecord>> reading = db::getUserPlaylistDetailPage(*database, query);
        const QList<db::UserPlaylistDetailRecord> rows = co_await reading;
        for (const db::UserPlaylistDetailRecord& row : rows) {
            const PlaylistDetailItem item = PlaylistDetailItem::fromRecord(row);
            if (item.playable())
                playable << item;
        }
        // A short page is the last one. 1200 items come as 500, 500 and 200; 1000 come as 500, 500
        // and an empty page, which ends the loop before rows.last() is asked of an empty list.
        if (rows.size() < kPlaylistQueuePage)
            break;
        query.afterPosition = rows.last().position;
        query.afterMediaItemId = rows.last().mediaItemId;
    }
    QList<DownloadEntity> queue;
    // Fetched one after another, which keeps the queue in the playlist's order.
    for (const PlaylistDetailItem& item : playable) {
        QCoro::Task<Result<DownloadEntity>> fetching = downloads->getDownloadById(*item.downloadId);
        const Result<DownloadEntity> download = co_await fetching;
        if (download.isSuccess())
            queue << *download.dataOrNull();
    }
    co_return queue;
}

QCoro::Task<> PlaylistLibraryWorkspace::playPlaylist(PlaylistOverviewItem item)
{
    QPointer<PlaylistLibraryWorkspace> self(this);
    QCoro::Task<QList<DownloadEntity>> loading = loadPlaylistQueue(item.playlistId);
    const QList<DownloadEntity> queue = co_await loading;
    // With nothing playable, the player is not opened and the queue set earlier is not replaced.
    if (!self || queue.isEmpty())
        co_return;
    m_services.setQueue(queue, 0);
    QCoro::Task<> opening = m_services.openPlayer(queue.first());
    co_await opening;
}

QCoro::Task<> PlaylistLibraryWorkspace::playItem(PlaylistDetailItem item)
{
    // playable() also vouches for the downloadId that is read further down.
    if (!item.playable() || !m_open)
        co_return;
    QPointer<PlaylistLibraryWorkspace> self(this);
    QCoro::Task<QList<DownloadEntity>> loading = loadPlaylistQueue(m_open->playlistId);
    const QList<DownloadEntity> queue = co_await loading;
    if (!self)
        co_return;
    // The place in the queue is not the row in the list. With A unavailable and B and C playable,
    // C is row 2 but entry 1 of the queue, so it is found by its download id.
    const auto found = std::find_if(queue.begin(), queue.end(),
                                    [&](const DownloadEntity& d) { return d.id == *item.downloadId; });
    // The row was playable when it was drawn, but its download may have changed since or its
    // record could not be fetched.
    if (found == queue.end()) {
        m_services.showError(this, wx(QStringLiteral("notPlayable")));
        co_return;
    }
    m_services.setQueue(queue, int(found - queue.begin()));
    QCoro::Task<> opening = m_services.openPlayer(*found);
    co_await opening;
}

QCoro::Task<> PlaylistLibraryWorkspace::removeItems(QList<PlaylistDetailItem> items)
{
    if (!m_open)
        co_return;
    QPointer<PlaylistLibraryWorkspace> self(this);
    // Copied, as m_open may be reset or replaced while a removal is awaited, and the items must
    // all leave the same playlist.
    const QString playlistId = m_open->playlistId;
    for (const PlaylistDetailItem& item : items) {
        // Removal goes by download id, so an item without one is passed over.
        if (!item.downloadId)
            continue;
        QCoro::Task<Result<void>> removing = m_services.playlists->removeFromUserPlaylist(*item.downloadId, playlistId);
        const Result<void> removed = co_await removing;
        if (!self)
            co_return;
        if (removed.isFailure()) {
            m_services.showError(this, wx(QStringLiteral("couldNotRemove")));
            co_return;
        }
    }
    // The rows are gone from the playlist, so their ids must not stay chosen.
    m_selection.clear();
    QCoro::Task<> refreshing = refreshPlaylist(playlistId);
    co_await refreshing;
}

// Brings the list, the header and the overview in line with the database after a change, in that
// order. The playlist is named by its id and not taken from m_open, so a change that ends after
// another playlist was opened does not reload the wrong one.
QCoro::Task<> PlaylistLibraryWorkspace::refreshPlaylist(QString playlistId)
{
    QPointer<PlaylistLibraryWorkspace> self(this);
    if (m_detail && m_detail->playlistId() == playlistId) {
        QCoro::Task<> reloading = m_detail->reload();
        co_await reloading;
        if (!self)
            co_return;
    }
    db::UserPlaylistSummaryPageQuery query;
    // Uses the overview's query for a single playlist: the id picks it out and one row is enough.
    query.limit = 1;
    query.playlistId = playlistId;
    try {
        QFuture<QList<db::UserPlaylistSummaryPageRecord>> reading =
            db::getUserPlaylistSummaryPage(*m_services.database, query);
        const QList<db::UserPlaylistSummaryPageRecord> rows = co_await reading;
        if (!self)
            co_return;
        // Tested after the wait, since the playlist may have been closed meanwhile. The new record
        // also brings the revision that the next reorder sends. Without a row the header stays as
        // it is.
        if (!rows.isEmpty() && m_open && m_open->playlistId == playlistId) {
            m_open = PlaylistOverviewItem::fromRecord(rows.first());
            renderDetail();
        }
    } catch (const std::exception&) {
        // The header keeps the numbers it had; the list above is current.
    }
    // self is tested once more because the path through the catch block gets here without a test.
    if (self && m_overview)
        run(m_overview->loadFirst());
}

QCoro::Task<> PlaylistLibraryWorkspace::reorderItems(int oldIndex, int newIndex)
{
    if (!m_open || !m_detail)
        co_return;
    QList<PlaylistDetailItem> items = m_detail->state().items;
    // The places come from the view, so they are checked against the rows held now.
    if (oldIndex < 0 || oldIndex >= items.size() || newIndex < 0 || newIndex >= items.size())
        co_return;
    // Works on a copy; the state changes when the stored order is read back. Moving 0 to 2 in A,
    // B, C, D gives B, C, A, D.
    items.move(oldIndex, newIndex);
    QList<qint64> ids;
    for (const PlaylistDetailItem& item : items) {
        // The order is written as a list of download ids, so a single row without one means that
        // nothing is written.
        if (!item.downloadId)
            co_return;
        ids << *item.downloadId;
    }
    QPointer<PlaylistLibraryWorkspace> self(this);
    const QString playlistId = m_open->playlistId;
    // co_await is not allowed inside a catch block, so the outcome is noted here, and the message
    // and the awaited refresh follow after it.
    std::optional<QString> failure;
    bool conflict = false;
    try {
        // The write names the revision the open playlist was read at. A conflict with it has its
        // own handler and ends as a warning that the playlist has changed, while other failures
        // end as errors.
        QFuture<qint64> writing = db::reorderUserPlaylistAtRevision(*m_services.database, m_open->revision, ids, playlistId);
        co_await writing;
    } catch (const db::PlaylistRevisionConflict&) {
        conflict = true;
    } catch (const std::exception& error) {
        failure = readableMessage(error);
    }
    if (!self)
        co_return;
    if (conflict)
        m_services.showWarning(this, wx(QStringLiteral("playlistChanged")));
    else if (failure)
        m_services.showError(this, *failure);
    // The stored order and revision are read back in every case.
    QCoro::Task<> refreshing = refreshPlaylist(playlistId);
    co_await refreshing;
}

QCoro::Task<> PlaylistLibraryWorkspace::addMedia()
{
    if (!m_open || !m_services.addMedia)
        co_return;
    QPointer<PlaylistLibraryWorkspace> self(this);
    // Taken before the wait, so that the refresh goes to the playlist the media were added to even
    // if another one is open by then.
    const QString playlistId = m_open->playlistId;
    QCoro::Task<std::optional<qint64>> adding = m_services.addMedia(this, playlistId, m_open->title);
    // No value means that nothing was added, so no refresh follows. The number itself is not used.
    const std::optional<qint64> added = co_await adding;
    if (!self || !added)
        co_return;
    QCoro::Task<> refreshing = refreshPlaylist(playlistId);
    co_await refreshing;
}

void PlaylistLibraryWorkspace::applyCompact()
{
    // Goes by the window's width and not the workspace's: 1049 is compact, 1050 is not.
    const bool compact = window()->width() < 1050;
    m_overviewSearch->setFixedWidth(compact ? 210 : 280);
    m_overviewTitle->setFixedWidth(compact ? 220 : 300);
    // Drawn again on each call, so the icon takes the muted colour of the theme installed at that
    // time.
    m_overviewSearchIcon->setIcon(AppIcon::icon(QStringLiteral("search"), QColor::fromRgba(AppTheme::installed().roles.textMuted), 20));
    if (m_detailPage)
        m_detailPage->applyCompact(compact);
    // The pager's narrow form depends on the workspace's own width, so the overview is drawn again
    // after a resize.
    renderOverview();
}

void PlaylistLibraryWorkspace::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int side = int(libraryScreenSidePadding(window()->width()));
    // The side margins follow the window's width; those above and below keep the values set in the
    // constructor.
    layout()->setContentsMargins(side, 4, side, 12);
    applyCompact();
}

void PlaylistLibraryWorkspace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The brightness is read at each paint, so a repaint is enough for the ground to follow a
    // change of theme.
    painter.fillRect(rect(), QColor::fromRgb(AppTheme::installed().brightness == Brightness::dark ? AppColors::darkBg()
                                                                                                  : AppColors::lightBase()));
}

} // namespace tarvo
