/*
 * Shows one execution with its items page by page, and lets the user select, retry, open and
 * delete them. Two watched queries feed it, one for the sessions and one for the current page;
 * their changes, and those of the downloads, end in rebuild(), which derives the whole screen from
 * the stored state. Selection lives in two places, item keys held here and download ids held by
 * the downloads view when there is one, and both are changed together. Deleting runs as a
 * coroutine that locks the affected rows, has the downloads deleted first and then removes the
 * items.
 */
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog.h"

#include "core/database/app_database.h"
#include "core/l10n/localization.h"
#include "core/utils/file_utils.h"
#include "core/utils/formatters.h"
#include "core/errors/caught_error_text.h"
#include "core/errors/app_exception.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/shimmer.h"
#include "core/widgets/platform_icon.h"
#include "core/widgets/turning_ring.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/label_direction.h"
#include "core/logging/app_logger.h"
#include "features/youtube_playlist/presentation/playlist_icon_button.h"
#include "features/youtube_playlist/presentation/playlist_execution_actions_menu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// The one-pixel rule between the header, the items and the footer.
QFrame* detailRule(QWidget* parent)
{
    auto* rule = new QFrame(parent);
    rule->setObjectName(QStringLiteral("playlist-execution-detail-divider"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setFixedHeight(1);
    return rule;
}

// The item list, its rows padded from its edges inside the scroll bar.
class PaddedItemList : public QListWidget {
public:
    PaddedItemList(int padding, QWidget* parent) : QListWidget(parent)
    {
        // setViewportMargins is protected in QAbstractScrollArea, so a subclass is needed to reach
        // it.
        setViewportMargins(padding, padding, padding, padding);
    }
};

// The name the playlist icon takes while the platform icon carries the header icon's usual name,
// so that a lookup by that name finds one widget.
const QString kCollectionIconName = QStringLiteral("playlist-execution-detail-collection-icon");

} // namespace

// Keeps the order of the item's id list, drops repeats and appends the single id if it is new. Ids
// 5, 5, 8 with a single id of 3 give 5, 8, 3. Selection, cards and deletion go through this
// function, so they agree on which downloads belong to an item.
QList<qint64> PlaylistExecutionDetailDialog::downloadIdsFor(const PlaylistExecutionItem& item)
{
    QList<qint64> ids;
    for (const qint64 id : item.downloadIds)
        if (!ids.contains(id))
            ids << id;
    if (item.downloadId && !ids.contains(*item.downloadId))
        ids << *item.downloadId;
    return ids;
}

// Builds the widgets first and connects the data last, because onSessions and rebuild use the
// labels, the list and the footer without checking them for null. The downloads view comes before
// the footer, which asks it for the batch bar.
PlaylistExecutionDetailDialog::PlaylistExecutionDetailDialog(QString executionId, PlaylistExecutionDetailServices services,
                                                             QWidget* parent)
    : DismissibleDialog(parent), m_executionId(std::move(executionId)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("download-history-execution-detail-") + m_executionId);
    ModalDialogShell::setWindowMargins(this, QMargins(32, 32, 32, 32));
    // The view is optional. Without it the dialog keeps its own selection set, makes no cards and
    // no batch bar, and rows with downloads show as plain text.
    if (m_services.downloadsView)
        m_view = m_services.downloadsView(this);
    setMinimumSize(720, 480);
    setMaximumSize(1120, 760);
    // The dialog takes the parent window's size less 64, held within its limits. A window of 1000
    // by 700 gives 936 by 636; one 700 wide would give 636 and is raised to 720.
    if (parent && parent->window())
        resize(qBound(720, parent->window()->width() - 64, 1120), qBound(480, parent->window()->height() - 64, 760));
    // The item page is the first layer of the stack. showPost adds the post view as a second one
    // and switches to it, so the item page with its scroll position stays in place underneath.
    m_stack = new QStackedLayout(this);
    m_content = new QWidget(this);
    m_stack->addWidget(m_content);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("playlist-execution-detail-header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 8, 24, 8);
    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("playlist-execution-detail-icon-") + m_executionId);
    icon->setPixmap(AppIcon::icon(QStringLiteral("playlist_play"), palette().color(QPalette::Highlight), 24).pixmap(24, 24));
    headerRow->addWidget(icon);
    // The icon and its row are kept because showSourceIcon later hides this icon or puts the
    // platform icon right after it.
    m_collectionIcon = icon;
    m_headerRow = headerRow;
    auto* titles = new QVBoxLayout;
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("playlist-execution-detail-title"));
    // Titles come from outside the program. Plain text format makes the label show characters such
    // as angle brackets as they are, where the default format could read them as markup.
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    titles->setSpacing(2);
    titles->addWidget(m_title);
    m_subtitle = new QLabel(header);
    m_subtitle->setObjectName(QStringLiteral("playlist-execution-detail-subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    // A source's title and uploader are often Latin inside an Arabic screen: they start at the
    // screen's reading start, not where their letters would put them.
    followLayoutDirection(m_title);
    followLayoutDirection(m_subtitle);
    titles->addWidget(m_subtitle);
    headerRow->addLayout(titles, 1);
    m_retry = new QPushButton(AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 18),
                              l10n(QStringLiteral("common.retry")), header);
    m_retry->setObjectName(QStringLiteral("playlist-execution-retry-failed"));
    m_retry->setProperty("variant", QStringLiteral("outlined"));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_services.onRetry)
            m_services.onRetry();
    });
    headerRow->addWidget(m_retry);
    PlaylistExecutionActionsMenu::Inputs inputs;
    // Until a session arrives the menu knows just the id, and its permissions are false. rebuild()
    // hands it the full session later.
    inputs.session.id = m_executionId;
    m_menu = new PlaylistExecutionActionsMenu(inputs, [this](PlaylistExecutionAction action) {
        if (m_services.onAction)
            m_services.onAction(action);
    }, header);
    headerRow->addWidget(m_menu);
    QToolButton* close =
        playlistIconButton(QStringLiteral("playlist-execution-detail-close"), QStringLiteral("close_rounded"),
                      l10n(QStringLiteral("common.close")), header);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(close);
    layout->addWidget(header);

    // The banner: a bordered box 24 in from the sides and 8 from the header and the rule.
    auto* bannerHolder = new QWidget(this);
    auto* bannerPlace = new QVBoxLayout(bannerHolder);
    bannerPlace->setContentsMargins(24, 8, 24, 8);
    auto* banner = new QFrame(bannerHolder);
    banner->setObjectName(QStringLiteral("playlist-execution-organization-recovery"));
    banner->setFrameShape(QFrame::StyledPanel);
    bannerPlace->addWidget(banner);
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(12, 12, 12, 12);
    auto* bannerMark = new QLabel(banner);
    bannerMark->setObjectName(QStringLiteral("playlist-execution-organization-icon"));
    bannerMark->setPixmap(AppIcon::icon(QStringLiteral("folder_off"), palette().color(QPalette::WindowText), 24).pixmap(24, 24));
    bannerRow->addWidget(bannerMark, 0, Qt::AlignTop);
    auto* bannerText = new QVBoxLayout;
    auto* unavailable = new QLabel(l10n(QStringLiteral("playlistExecution.destinationUnavailable")), banner);
    unavailable->setFont(bold);
    bannerText->addWidget(unavailable);
    m_bannerPath = new QLabel(banner);
    m_bannerPath->setObjectName(QStringLiteral("playlist-execution-organization-destination"));
    m_bannerPath->setTextFormat(Qt::PlainText);
    m_bannerPath->setForegroundRole(QPalette::PlaceholderText);
    bannerText->addWidget(m_bannerPath);
    bannerRow->addLayout(bannerText, 1);
    auto* bannerRetry = new QPushButton(AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 18),
                                        l10n(QStringLiteral("common.retry")), banner);
    bannerRetry->setObjectName(QStringLiteral("playlist-execution-organization-retry"));
    bannerRetry->setProperty("variant", QStringLiteral("outlined"));
    connect(bannerRetry, &QPushButton::clicked, this, [this] {
        if (m_services.onRetry)
            m_services.onRetry();
    });
    bannerRow->addWidget(bannerRetry);
    auto* change = new QPushButton(AppIcon::icon(QStringLiteral("folder"),
                                                 QColor::fromRgb(AppTheme::installed().scheme.onPrimary), 18),
                                   l10n(QStringLiteral("playlistExecution.changeLocation")), banner);
    change->setObjectName(QStringLiteral("playlist-execution-change-destination"));
    change->setProperty("variant", QStringLiteral("filled"));
    // A first setting from the service alone; rebuild() narrows it to sessions that create a
    // folder.
    change->setVisible(bool(m_services.onChangeDestination));
    connect(change, &QPushButton::clicked, this, [this] {
        if (m_services.onChangeDestination)
            m_services.onChangeDestination();
    });
    bannerRow->addWidget(change);
    m_banner = bannerHolder;
    layout->addWidget(bannerHolder);
    layout->addWidget(detailRule(this));

    // Rows 4 apart; the spacing also pads the edges, so the margins add the rest of 16 around.
    m_list = new PaddedItemList(12, this);
    m_list->setObjectName(QStringLiteral("playlist-execution-items"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(false);
    m_list->setSpacing(4);
    m_list->setFrameShape(QFrame::NoFrame);
    // A scroll bar that stays visible keeps the row width the same whether the page holds two
    // items or a hundred.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Serves rows that show their own check box, which are those with downloads when there is no
    // downloads view. Rows with a widget have their check state cleared and report through the
    // widget's box. The signal also fires for other data changes, which is why rebuild() blocks it
    // while it writes the rows.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* row) {
        const QString key = row->data(Qt::UserRole).toString();
        for (const PlaylistExecutionItem& item : std::as_const(m_items))
            if (item.videoId == key) {
                const bool selected = row->checkState() == Qt::Checked;
                // Deferred: the row is rebuilt, and so deleted, by the toggle.
                QTimer::singleShot(0, this, [this, item, selected] { toggleItemSelection(item, selected); });
                return;
            }
    });
    layout->addWidget(m_list, 1);
    // The message, the ring and the list have the same stretch and take turns in the same space;
    // rebuild() shows one of them at a time.
    m_messageBox = new QWidget(this);
    auto* messageColumn = new QVBoxLayout(m_messageBox);
    messageColumn->addStretch(1);
    auto* messageMark = new QLabel(m_messageBox);
    messageMark->setObjectName(QStringLiteral("playlist-execution-detail-message-icon"));
    messageMark->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), palette().color(QPalette::PlaceholderText), 36)
                               .pixmap(36, 36));
    messageColumn->addWidget(messageMark, 0, Qt::AlignHCenter);
    messageColumn->addSpacing(8);
    m_message = new QLabel(m_messageBox);
    m_message->setObjectName(QStringLiteral("playlist-execution-detail-message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    messageColumn->addWidget(m_message);
    messageColumn->addStretch(1);
    m_messageBox->hide();
    layout->addWidget(m_messageBox, 1);
    m_loading = new QWidget(this);
    auto* loadingColumn = new QVBoxLayout(m_loading);
    auto* ring = new TurningRing(3, 3, m_loading);
    ring->setObjectName(QStringLiteral("playlist-execution-detail-progress"));
    ring->setFixedSize(32, 32);
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    m_loading->hide();
    layout->addWidget(m_loading, 1);
    layout->addWidget(detailRule(this));

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("playlist-execution-footer"));
    auto* footerRow = new QHBoxLayout(footer);
    m_footerRow = footerRow;
    footer->setFixedHeight(64);
    footerRow->setContentsMargins(16, 0, 16, 0);
    footerRow->setSpacing(0);
    auto* pagination = new QWidget(footer);
    pagination->setObjectName(QStringLiteral("playlist-execution-pagination"));
    auto* pager = new QHBoxLayout(pagination);
    pager->setContentsMargins(0, 0, 0, 0);
    m_previous = playlistIconButton(QStringLiteral("playlist-execution-previous-page"), QStringLiteral("chevron_left"),
                               l10n(QStringLiteral("playlistExecution.previousPage")), pagination);
    // Steps from the page on screen and not from m_pageIndex, which may lie beyond the last page
    // after the total has shrunk.
    connect(m_previous, &QToolButton::clicked, this, [this] { setPage(shownPage() - 1); });
    pager->addWidget(m_previous);
    m_pager = new QLabel(pagination);
    m_pager->setObjectName(QStringLiteral("playlist-execution-page-label"));
    m_pager->setFixedWidth(72);
    m_pager->setAlignment(Qt::AlignCenter);
    pager->addWidget(m_pager);
    m_next = playlistIconButton(QStringLiteral("playlist-execution-next-page"), QStringLiteral("chevron_right"),
                           l10n(QStringLiteral("playlistExecution.nextPage")), pagination);
    connect(m_next, &QToolButton::clicked, this, [this] { setPage(shownPage() + 1); });
    pager->addWidget(m_next);
    footerRow->addWidget(pagination);
    footerRow->addSpacing(8);
    m_sizes = new QComboBox(footer);
    m_sizes->setObjectName(QStringLiteral("playlist-execution-page-size"));
    m_sizes->setToolTip(l10n(QStringLiteral("youtubePlaylistSurface.chooseDisplayCount")));
    for (const int size : {10, 20, 50, 100})
        m_sizes->addItem(QString::number(size), size);
    m_sizes->setCurrentIndex(1);
    // activated comes from the user's choice alone, so the setCurrentIndex call in rebuild() does
    // not come back here as a new page size.
    connect(m_sizes, &QComboBox::activated, this, [this](int index) { setPageSize(m_sizes->itemData(index).toInt()); });
    footerRow->addWidget(m_sizes);
    footerRow->addSpacing(16);
    // The shared actions over the page's selected downloads, the dialog's delete among them.
    if (m_view) {
        // The bar keeps this callback, so it holds a guarded pointer and does nothing once the
        // dialog is gone.
        QPointer<PlaylistExecutionDetailDialog> self(this);
        m_batchBar = m_view->makeBatchBar(
            [self] {
                if (self)
                    self->clearSelection();
            },
            footer);
    }
    if (m_batchBar)
        footerRow->addWidget(m_batchBar, 1);
    // Holds the width only while the shared actions are hidden; the delete then follows it here.
    m_footerGap = new QWidget(footer);
    m_footerGap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    footerRow->addWidget(m_footerGap, 1);
    const AppThemeData theme = AppTheme::installed();
    m_delete = new QPushButton(AppIcon::icon(QStringLiteral("delete_outline"), theme.scheme.onError, 18),
                               l10n(QStringLiteral("batchOps.delete")), footer);
    m_delete->setObjectName(QStringLiteral("playlist-execution-delete-selected"));
    drawAsDestructive(m_delete);
    // The click starts the coroutine and returns at its first real wait; the rest runs from the
    // event loop.
    connect(m_delete, &QPushButton::clicked, this,
            [this] { QCoro::connect(deleteSelectedExecutionItems(), this, [] {}); });
    footerRow->addSpacing(8);
    footerRow->addWidget(m_delete);
    footerRow->addSpacing(4);
    m_checkAll = new QToolButton(footer);
    m_checkAll->setObjectName(QStringLiteral("playlist-execution-check-all"));
    m_checkAll->setAutoRaise(true);
    m_checkAll->setIconSize(QSize(22, 22));
    connect(m_checkAll, &QToolButton::clicked, this, [this] { togglePageSelection(); });
    footerRow->addWidget(m_checkAll);
    layout->addWidget(footer);
    if (m_view)
        connect(m_view, &ExecutionDownloadsView::changed, this, [this] { rebuild(); });

    // The signal is connected before the current value is read. A query that already has a result
    // is taken over at once, since it may send no further change for a long time.
    if (m_services.sessions) {
        connect(m_services.sessions, &db::WatchQuery::changed, this, &PlaylistExecutionDetailDialog::onSessions);
        if (m_services.sessions->current().isValid())
            onSessions(m_services.sessions->current());
    }
    if (m_services.onDownloadsChanged)
        m_services.onDownloadsChanged(this, [this] { rebuild(); });
    // If onSessions has already subscribed to the page, this call finds the same request and
    // returns. Without a session watch it is the call that starts the first page.
    watchPage();
    rebuild();
}

PlaylistExecutionDetailDialog::~PlaylistExecutionDetailDialog() = default;

// The resolved count wins over the reported one, and 0 stands for a missing session or for no
// count at all.
int PlaylistExecutionDetailDialog::total() const
{
    if (!m_session)
        return 0;
    return int(m_session->resolvedTotal.value_or(m_session->reportedTotal.value_or(0)));
}

// Rounds up: 41 items at 20 a page give (41 + 19) / 20 = 3 pages. An empty or unknown total still
// counts as one page, so the pager reads "1 / 1" and page 0 is watched.
int PlaylistExecutionDetailDialog::pageCount() const
{
    const int t = total();
    return t == 0 ? 1 : (t + m_pageSize - 1) / m_pageSize;
}

// Limits the index for display without changing it. With index 2 and a total that falls from 41 to
// 30 at 20 a page, page index 1 is shown; if the total grows back, index 2 applies again.
int PlaylistExecutionDetailDialog::shownPage() const
{
    return m_pageIndex >= pageCount() ? pageCount() - 1 : m_pageIndex;
}

// The selection belongs to the page being left, so it goes first. The index must be set before
// watchPage(), which derives its request from it. Values below 0 become 0, and values past the end
// are limited by shownPage().
void PlaylistExecutionDetailDialog::setPage(int index)
{
    clearSelection();
    m_pageIndex = qMax(0, index);
    m_list->scrollToTop();
    watchPage();
    rebuild();
}

void PlaylistExecutionDetailDialog::setPageSize(int size)
{
    clearSelection();
    m_pageSize = size;
    // An index means other items at another size: index 2 starts at item 40 with 20 a page but at
    // item 100 with 50, so the view goes back to the first page.
    m_pageIndex = 0;
    m_list->scrollToTop();
    watchPage();
    rebuild();
}

// Picks this dialog's execution out of the full session list. It keeps a copy, so the rest of the
// dialog reads m_session without depending on the query's value. A missing entry clears m_session
// and starts the closing.
void PlaylistExecutionDetailDialog::onSessions(const QVariant& value)
{
    const QList<PlaylistExecutionSession> sessions = value.value<QList<PlaylistExecutionSession>>();
    std::optional<PlaylistExecutionSession> found;
    for (const PlaylistExecutionSession& session : sessions)
        if (session.id == m_executionId) {
            found = session;
            break;
        }
    m_session = found;
    // Stays true once a session has come; until then rebuild() shows the ring.
    if (found)
        m_sessionSeen = true;
    showSourceIcon();
    if (!found && !m_closeScheduled) {
        // Deleted elsewhere: close once, from the event loop.
        m_closeScheduled = true;
        // The constructor can call this method too, before the dialog has been opened, so reject()
        // has to wait for the event loop. The flag also keeps later rebuilds at the ring.
        QTimer::singleShot(0, this, [this] { reject(); });
    }
    // A changed total can move the page that shownPage() gives, so the request is checked again.
    // An unchanged one costs nothing.
    watchPage();
    rebuild();
}

// Shows either the playlist icon or the platform icon and moves the shared object name to the one
// in use. Without a session it falls back to the playlist icon, so the code after the early return
// can rely on m_session being set.
void PlaylistExecutionDetailDialog::showSourceIcon()
{
    // A playlist reads as a playlist; a channel, an author or a single media as its platform.
    const bool collection = !m_session || m_session->sourceKind == QLatin1String("fixed_collection");
    m_collectionIcon->setVisible(collection);
    // The header icon's name goes with whichever icon the header shows.
    const QString iconName = QStringLiteral("playlist-execution-detail-icon-") + m_executionId;
    m_collectionIcon->setObjectName(collection ? iconName : kCollectionIconName);
    if (collection) {
        if (m_platformIcon) {
            m_platformIcon->hide();
            m_platformIcon->setObjectName(QStringLiteral("playlist-execution-detail-platform-icon"));
        }
        return;
    }
    // The icon is remade just when the platform differs from the one stored in its property;
    // otherwise the existing widget is renamed and shown again.
    if (!m_platformIcon || m_platformIcon->property("platform").toString() != m_session->sourcePlatform) {
        delete m_platformIcon.data();
        m_platformIcon = new PlatformIcon(m_session->sourcePlatform, 24, palette().color(QPalette::Highlight), m_collectionIcon->parentWidget());
        m_platformIcon->setProperty("platform", m_session->sourcePlatform);
        m_headerRow->insertWidget(m_headerRow->indexOf(m_collectionIcon) + 1, m_platformIcon);
    }
    m_platformIcon->setObjectName(iconName);
    m_platformIcon->show();
}

// Follows the page that is due to be shown. The page state is reset before the new query starts,
// so rows of the old page cannot appear under the new page number, and the ring shows until the
// first answer. Without a repository there is nothing to watch.
void PlaylistExecutionDetailDialog::watchPage()
{
    if (!m_services.repository)
        return;
    // Offset and size of the page: index 2 at 20 a page gives {40, 20}.
    const std::pair<int, int> request{shownPage() * m_pageSize, m_pageSize};
    // onSessions comes here at every session change. Leaving an equal request alone keeps the
    // loaded rows from being dropped and read again each time.
    if (m_watchedRequest == request)
        return;
    m_watchedRequest = request;
    m_items.clear();
    m_pageLoaded = false;
    m_pageError.reset();
    // The repository takes the size before the offset, the reverse of the order in the pair. Both
    // are integers, so a mix-up would compile.
    m_pageWatch = m_services.repository->watchItemsPage(m_executionId, request.second, request.first);
    connect(m_pageWatch.get(), &db::WatchQuery::changed, this, [this](const QVariant& value) {
        m_items = value.value<QList<PlaylistExecutionItem>>();
        m_pageLoaded = true;
        m_pageError.reset();
        rebuild();
    });
    connect(m_pageWatch.get(), &db::WatchQuery::failed, this, [this](const QString& error) {
        // A failed read counts as loaded too. Otherwise the ring would keep turning and rebuild()
        // would not reach the error message.
        m_items.clear();
        m_pageLoaded = true;
        m_pageError = readableMessageFromText(error);
        rebuild();
    });
    // Started after both signals are connected, so that an early result or error is not missed.
    m_pageWatch->start();
}

// Maps an item's state to a localization key. rebuild() also compares the result with the key for
// a waiting live watch to decide on the planned time, so a renamed key has to change there too.
QString PlaylistExecutionDetailDialog::itemLabelKey(const PlaylistExecutionItem& item)
{
    using S = PlaylistExecutionItemState;
    switch (item.state) {
    case S::skeleton:
        // A live watch is a skeleton with three stages, tested in order: a recovery retry wins
        // over a running check, and a check is running when a lease owner is set. An owner made up
        // of blanks counts as none.
        if (item.isLiveWatch()) {
            if (item.archiveFallbackState == QLatin1String("startup_grace_retry"))
                return QStringLiteral("playlistExecution.recovering");
            if (!item.probeLeaseOwnerId.value_or(QString()).trimmed().isEmpty())
                return QStringLiteral("playlistExecution.checkingLive");
            return QStringLiteral("playlistExecution.waitingForLive");
        }
        return QStringLiteral("playlistExecution.waiting");
    case S::enriching: return QStringLiteral("playlistExecution.loadingDetails");
    case S::extracting: return QStringLiteral("playlistExecution.analyzing");
    case S::queued: return QStringLiteral("downloadStatus.queued");
    case S::downloading: return QStringLiteral("downloadStatus.active");
    case S::postProcessing: return QStringLiteral("downloadStatus.postProcessing");
    case S::completed: return QStringLiteral("downloadStatus.completed");
    case S::failed:
    case S::needsAttention: return QStringLiteral("downloadStatus.failed");
    case S::missed: return QStringLiteral("playlistExecution.missed");
    case S::skipped: return QStringLiteral("playlistExecution.skipped");
    case S::cancelled: return QStringLiteral("downloadStatus.cancelled");
    case S::awaitingChoice: return QStringLiteral("downloadStatus.awaitingChoice");
    }
    // Reached just by a value outside the listed states. The switch has no default, so compilers
    // that warn about unhandled enum values can point out a new state.
    return QStringLiteral("playlistExecution.waiting");
}

// Uses what is known of the target, blanks counting as missing. Destination "/media" with the name
// "Mix" gives "/media/Mix"; one of them alone stands by itself; with neither, the session's title
// is shown.
QString PlaylistExecutionDetailDialog::plannedFolderLabel(const PlaylistExecutionSession& session)
{
    const QString destination = session.destinationPath.value_or(QString()).trimmed();
    const QString name = session.requestedCollectionName.value_or(QString()).trimmed();
    if (!destination.isEmpty() && !name.isEmpty())
        return QDir(destination).filePath(name);
    if (!destination.isEmpty())
        return destination;
    if (!name.isEmpty())
        return name;
    return session.title;
}

// Gives for each item the downloads that are still in the queue, in the order of downloadIdsFor.
// Ids without a download are skipped, and an item with none gets an empty list.
QHash<QString, QList<DownloadEntity>> PlaylistExecutionDetailDialog::liveDownloadsOfItems(
    const QList<PlaylistExecutionItem>& items, const DownloadList& downloads)
{
    // The index stores pointers into the caller's list, which stays unchanged during the call. The
    // result holds copies, so it does not depend on that list afterwards.
    QHash<qint64, const DownloadEntity*> byId;
    byId.reserve(downloads.size());
    for (const DownloadEntity& download : downloads)
        byId.insert(download.id, &download);
    QHash<QString, QList<DownloadEntity>> out;
    for (const PlaylistExecutionItem& item : items) {
        QList<DownloadEntity>& mine = out[item.videoId];
        for (const qint64 id : downloadIdsFor(item))
            if (const DownloadEntity* download = byId.value(id))
                mine << *download;
    }
    return out;
}

// Writes the whole screen from the current state and may be called at any time after construction.
// It goes from the waiting state over an open post to the header, the rows and the footer. It runs
// on many signals, so rows and cards that still fit are updated in place.
void PlaylistExecutionDetailDialog::rebuild()
{
    // Closing, or the page not read yet: only the ring.
    const bool waiting = m_closeScheduled || (m_services.sessions && !m_sessionSeen) || (m_services.repository && !m_pageLoaded);
    m_loading->setVisible(waiting);
    if (waiting) {
        m_list->hide();
        m_messageBox->hide();
        // While closing nothing more is drawn. While merely waiting the method goes on, so that
        // header, pager and buttons already follow the session.
        if (m_closeScheduled)
            return;
    }
    const DownloadList downloads = m_services.downloads ? m_services.downloads() : DownloadList{};
    const QSet<qint64> pending = pendingDeletionIds();
    // An open post covers the item page, so the rest can be skipped; closePost() rebuilds the
    // items when it returns to them. If the post can no longer be shown, the items are drawn right
    // away.
    if (m_openPostKey && showPost(downloads, pending))
        return;
    const QHash<QString, QList<DownloadEntity>> live = liveDownloadsOfItems(m_items, downloads);
    const QSet<qint64> selection = batchSelection();
    // In this state the retry concerns the target folder and not the downloads. The banner with
    // its own retry then replaces the header's button, and the item statuses give way to the one
    // for waiting on a location.
    const bool organisation = m_session && m_session->retryTarget() == PlaylistExecutionRetryTarget::organization;

    bool canPlay = false;
    bool anyGroup = false;
    bool anyRetryable = false;
    if (m_session) {
        const QString group = m_session->downloadGroupId();
        // Looks at the downloads of the whole execution, not just those of the page, so that play,
        // folder and retry do not change when the user turns the page.
        for (const DownloadEntity& download : downloads) {
            if (!download.playlistId || *download.playlistId != group)
                continue;
            anyGroup = true;
            anyRetryable = anyRetryable || download.canRetry();
            canPlay = canPlay || (download.status == DownloadStatus::completed &&
                                  (FileUtils::isVideoFile(download.filename) || FileUtils::isAudioFile(download.filename)));
        }
    }
    // A retry is offered after the session has ended. The session itself weighs whether one is
    // worthwhile, told whether some download of the group can be retried.
    const bool retryOffered = m_session && isTerminal(m_session->state) && m_session->shouldOfferRetry(anyRetryable);
    if (m_session) {
        m_title->setText(m_session->title);
        m_list->setAccessibleName(m_session->title);
        if (organisation)
            m_subtitle->setText(l10n(QStringLiteral("playlistExecution.organizationWaiting"),
                                     {{QStringLiteral("count"),
                                       QString::number(m_session->resolvedTotal.value_or(m_session->reportedTotal.value_or(0)))}}));
        else
            m_subtitle->setText(m_session->uploader.value_or(QString()).trimmed());
        m_subtitle->setVisible(!m_subtitle->text().isEmpty());
        PlaylistExecutionActionsMenu::Inputs inputs;
        inputs.session = *m_session;
        inputs.canRetry = retryOffered && !organisation;
        inputs.canPlay = canPlay;
        // One download in the group is enough to open a folder; without one a known collection
        // path does as well.
        inputs.canOpenFolder = anyGroup || !m_session->resolvedCollectionPath.value_or(QString()).trimmed().isEmpty();
        m_menu->setInputs(inputs);
        // The path keeps its own left-to-right order inside a right-to-left sentence.
        const QString path = QChar(0x2066) + plannedFolderLabel(*m_session) + QChar(0x2069);
        m_bannerPath->setText(l10n(QStringLiteral("playlistExecution.plannedFolder"), {{QStringLiteral("path"), path}}));
    }
    m_retry->setVisible(retryOffered && !organisation);
    m_banner->setVisible(organisation);
    // A new place is offered only for an execution that makes a folder of its own.
    if (auto* change = m_banner->findChild<QPushButton*>(QStringLiteral("playlist-execution-change-destination")))
        change->setVisible(bool(m_services.onChangeDestination) && m_session && m_session->createFolder);
    if (auto* again = m_banner->findChild<QPushButton*>(QStringLiteral("playlist-execution-organization-retry")))
        again->setVisible(retryOffered);

    // Writing texts, data and check marks emits itemChanged, which would be taken for a click by
    // the user and schedule another toggle and rebuild. The block covers the list widget's own
    // signals; the model still tells the view to repaint.
    const QSignalBlocker quiet(m_list);
    // The rows stay while they show the same items, so their cards are not made anew on every
    // change of the queue.
    bool sameRows = m_list->count() == m_items.size();
    // Compares the keys position by position, so the same items in another order also count as
    // different rows.
    for (int i = 0; sameRows && i < m_items.size(); ++i)
        sameRows = m_list->item(i)->data(Qt::UserRole).toString() == m_items.at(i).videoId;
    if (!sameRows)
        m_list->clear();
    int rowIndex = 0;
    QSet<qint64> pageDownloadIds;
    // Holds the ids of the full queue, including those waiting to be deleted.
    // hasDeletableSelection uses it to tell a download that still exists from one that is gone.
    QSet<qint64> knownIds;
    for (const DownloadEntity& download : downloads)
        knownIds.insert(download.id);
    QSet<qint64> deletableIds;
    int selectedCount = 0;
    bool showDelete = false;
    for (const PlaylistExecutionItem& item : std::as_const(m_items))
        for (const DownloadEntity& download : live.value(item.videoId))
            if (!pending.contains(download.id)) {
                pageDownloadIds.insert(download.id);
                // A download can be deleted from here if it is selected, allows deletion and is
                // not already on its way out.
                if (selection.contains(download.id) && download.canDelete())
                    deletableIds.insert(download.id);
            }
    // Fills one row per item in page order: first the texts, then the selection, then the roles,
    // and last the widget, which reads what was stored before.
    for (const PlaylistExecutionItem& item : std::as_const(m_items)) {
        QStringList lines;
        // An item without a title is named by its place. Positions count from 0, so position 0 is
        // shown as number 1.
        QString title = item.title.value_or(QString()).trimmed();
        if (title.isEmpty())
            title = l10n(QStringLiteral("playlistExecution.videoPosition"),
                         {{QStringLiteral("position"), QString::number(item.position + 1)}});
        QStringList meta;
        if (!item.author.value_or(QString()).trimmed().isEmpty())
            meta << item.author->trimmed();
        // A platform's own video id helps tell two items apart; the composite keys of media found
        // on a page ("structured:2:http://...") are the program's bookkeeping and stay unshown.
        if (!item.videoId.contains(QLatin1Char(':')))
            meta << item.videoId;
        QString status = organisation ? l10n(QStringLiteral("playlistExecution.waitingForLocation")) : l10n(itemLabelKey(item));
        // Only a watch that waits for its stream says when the stream is planned.
        if (!organisation && itemLabelKey(item) == QLatin1String("playlistExecution.waitingForLive") && item.scheduledStartAt)
            status += QStringLiteral("  \u00b7  ") + Formatters::formatDateTime(item.scheduledStartAt->toLocalTime());
        lines << title << meta.join(QStringLiteral("  \u2022  ")) + QStringLiteral("    ") + status;
        // A reader names the row as a person reads it: by its title, never by the item's internal id.
        QStringList spoken{title};
        if (!item.author.value_or(QString()).trimmed().isEmpty())
            spoken << item.author->trimmed();
        spoken << status;
        QList<DownloadEntity> shownDownloads;
        for (const DownloadEntity& download : live.value(item.videoId)) {
            // A download waiting to be deleted is treated as gone already. If it was the item's
            // last one, the row falls back to the placeholder.
            if (pending.contains(download.id))
                continue;
            shownDownloads << download;
            lines << QStringLiteral("    ") + download.filename + QStringLiteral("  \u2014  ") +
                         l10n(displayLabelKey(download.status));
        }
        const bool anyLive = !shownDownloads.isEmpty();
        const bool selected = isItemSelected(item);
        selectedCount += selected ? 1 : 0;
        showDelete = showDelete || hasDeletableSelection(item, selection, deletableIds, knownIds);
        // An item constructed with the list as parent appends itself to it, so creating the rows
        // in page order puts them in page order.
        QListWidgetItem* row = sameRows ? m_list->item(rowIndex) : new QListWidgetItem(m_list);
        ++rowIndex;
        row->setText(lines.join(QLatin1Char('\n')));
        // The key under UserRole identifies the row for the check above and for itemChanged. The
        // next three roles carry title, details and status to placePlaceholderRow, so they must be
        // set before placeCard runs.
        row->setData(Qt::UserRole, item.videoId);
        row->setData(Qt::UserRole + 1, title);
        row->setData(Qt::UserRole + 2, meta.join(QStringLiteral("  \u2022  ")));
        row->setData(Qt::UserRole + 3, status);
        // A row with downloads selects them; one without only when it ended without a file.
        const bool selectable = !m_removingKeys.contains(item.videoId) && (anyLive || isPlaceholderDeletable(item));
        if (selectable) {
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
        } else {
            row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
        }
        row->setData(Qt::AccessibleTextRole, spoken.join(QStringLiteral(", ")));
        placeCard(row, item, shownDownloads, selectable);
    }
    // An execution that failed before it found items has an empty page without a read error; this
    // case gives it a message in place of an empty list.
    const bool failedEmpty = m_session && m_items.isEmpty() &&
                             (m_session->state == PlaylistExecutionState::failed ||
                              m_session->state == PlaylistExecutionState::needsAttention);
    // A page error goes before the session's failure text, and neither shows while the ring is
    // turning.
    const bool showMessage = (m_pageError || failedEmpty) && !waiting;
    m_list->setVisible(!showMessage && !waiting);
    m_messageBox->setVisible(showMessage);
    if (m_pageError)
        m_message->setText(*m_pageError);
    else if (failedEmpty)
        m_message->setText(m_session->errorSummary.value_or(l10n(QStringLiteral("playlistExecution.couldNotAnalyze"))));

    const int shown = shownPage();
    m_pager->setText(QString::number(shown + 1) + QStringLiteral(" / ") + QString::number(pageCount()));
    m_previous->setEnabled(shown > 0);
    m_next->setEnabled(shown + 1 < pageCount());
    m_sizes->setCurrentIndex(m_sizes->findData(m_pageSize));

    // An empty page does not count as fully selected, although its two counts of 0 are equal.
    const bool allSelected = !m_items.isEmpty() && selectedCount == m_items.size();
    if (m_batchBar) {
        QList<DownloadEntity> pageDownloads;
        for (const PlaylistExecutionItem& item : std::as_const(m_items))
            for (const DownloadEntity& download : live.value(item.videoId))
                if (!pending.contains(download.id))
                    pageDownloads << download;
        // Shown only while a page item is selected and the selection holds one of its downloads;
        // the delete then stands among its actions.
        m_view->updateBatchBar(m_batchBar, selectedCount > 0 ? pageDownloads : QList<DownloadEntity>{}, selection, m_delete);
    }
    // Without the shared actions the delete closes the free space of the footer.
    if ((!m_batchBar || m_batchBar->isHidden()) && m_delete->parentWidget() != m_footerGap->parentWidget())
        m_footerRow->insertWidget(m_footerRow->indexOf(m_footerGap) + 1, m_delete);
    // Needs both a selected item on this page and something in the selection that can go. Selected
    // downloads that do not allow deletion leave the button hidden.
    m_delete->setVisible(selectedCount > 0 && showDelete);
    // The gap and the batch bar have the same stretch, and just one of them is visible, so the
    // buttons at the end keep their place.
    m_footerGap->setVisible(!m_batchBar || m_batchBar->isHidden());
    m_checkAll->setEnabled(!m_items.isEmpty());
    // With 20 items on the page, 20 selected gives checked, 3 gives partly checked and 0
    // unchecked. The partly checked state offers "select all", as togglePageSelection() does.
    m_pageSelection = allSelected ? Qt::Checked : selectedCount > 0 ? Qt::PartiallyChecked : Qt::Unchecked;
    // The box drawn as an icon: ticked, part-ticked or empty as the page's selection is.
    m_checkAll->setIcon(AppIcon::icon(m_pageSelection == Qt::Checked            ? QStringLiteral("check_box")
                                      : m_pageSelection == Qt::PartiallyChecked ? QStringLiteral("indeterminate_check_box")
                                                                                : QStringLiteral("check_box_outline_blank"),
                                      palette().color(QPalette::WindowText), 22));
    const QString toggleText = l10n(allSelected ? QStringLiteral("batchOps.deselectAll") : QStringLiteral("batchOps.selectAll"));
    m_checkAll->setToolTip(toggleText);
    m_checkAll->setAccessibleName(toggleText);
}

// Draws an item that has no downloads to show. The widget is remade just when its signature
// changes, because rebuild() comes here often and a new widget would load the picture again and
// lose the focus.
void PlaylistExecutionDetailDialog::placePlaceholderRow(QListWidgetItem* row, const PlaylistExecutionItem& item, bool selectable)
{
    // The row's own box would lie under the widget: the widget carries the box, the picture, the
    // lines, the status and the item's retry.
    const bool selected = isItemSelected(item);
    // A retry needs the service and a state that ended without success; a cancelled item gets no
    // button here.
    const bool retryable = bool(m_services.onRetryItem) &&
                           (item.state == PlaylistExecutionItemState::failed ||
                            item.state == PlaylistExecutionItemState::needsAttention ||
                            item.state == PlaylistExecutionItemState::missed);
    const bool working = item.state == PlaylistExecutionItemState::enriching || item.state == PlaylistExecutionItemState::extracting;
    const QString picture = item.thumbnail.value_or(QString()).trimmed();
    // An item not yet read shows only the outline of its texts.
    const bool unread = item.state == PlaylistExecutionItemState::skeleton && item.title.value_or(QString()).trimmed().isEmpty() &&
                        picture.isEmpty();
    const QString title = row->data(Qt::UserRole + 1).toString();
    const QString meta = row->data(Qt::UserRole + 2).toString();
    const QString status = row->data(Qt::UserRole + 3).toString();
    // Lists what decides the widget's look, so a new visible detail has to be added here or the
    // row would keep its old look. The separator character keeps neighbouring texts apart: "ab"
    // and "c" do not read the same as "a" and "bc".
    const QString signature = QStringList{QStringLiteral("placeholder"), title, meta, status, picture,
                                          playlistExecutionItemStateName(item.state),
                                          selectable ? QStringLiteral("box") : QString(), selected ? QStringLiteral("on") : QString(),
                                          retryable ? QStringLiteral("retry") : QString()}
                                  .join(QChar(0x1f));
    // The widget's own box stands for the row's, which would be drawn beside it.
    row->setData(Qt::CheckStateRole, QVariant());
    if (QWidget* current = m_list->itemWidget(row); current && current->property("cardSignature").toString() == signature)
        return;
    // Copied because the lambdas below run long after the reference to the item has ended.
    const QString key = item.videoId;
    // An opaque holder, so that the row's own text never shows through around the rounded box.
    auto* holder = new QWidget;
    holder->setAutoFillBackground(true);
    holder->setBackgroundRole(QPalette::Base);
    holder->setProperty("cardSignature", signature);
    auto* holding = new QVBoxLayout(holder);
    holding->setContentsMargins(0, 0, 0, 0);
    auto* made = new QFrame(holder);
    made->setObjectName(QStringLiteral("playlist-execution-placeholder"));
    made->setMinimumHeight(88);
    const QColor edge = QColor::fromRgb(AppTheme::installed().scheme.outlineVariant);
    // The selector names the frame by its object name. A bare QFrame rule would also draw the
    // border around child labels, since QLabel derives from QFrame.
    made->setStyleSheet(QStringLiteral("QFrame#playlist-execution-placeholder { border: 1px solid %1; border-radius: 10px; }")
                            .arg(edge.name()));
    holding->addWidget(made);
    auto* line = new QHBoxLayout(made);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(12);
    QPointer<PlaylistExecutionDetailDialog> self(this);
    if (selectable) {
        auto* box = new QCheckBox(made);
        box->setObjectName(QStringLiteral("playlist-execution-item-selection-") + key);
        box->setFixedWidth(32);
        // Set before toggled is connected, so building the box does not count as a choice.
        box->setChecked(selected);
        box->setAccessibleName(row->data(Qt::AccessibleTextRole).toString());
        connect(box, &QCheckBox::toggled, this, [self, key](bool on) {
            // The toggle ends in a rebuild that can replace this very box while its signal is
            // still running, so it waits for the event loop. The item is then looked up by key, as
            // the page may have changed in between; if it is gone, nothing happens.
            QTimer::singleShot(0, self.data(), [self, key, on] {
                if (!self)
                    return;
                for (const PlaylistExecutionItem& shownItem : std::as_const(self->m_items))
                    if (shownItem.videoId == key) {
                        self->toggleItemSelection(shownItem, on);
                        return;
                    }
            });
        });
        line->addWidget(box);
    }
    // The picture: a muted block until it comes, and in its place when it cannot.
    auto* frame = new QWidget(made);
    frame->setObjectName(QStringLiteral("playlist-execution-item-thumbnail"));
    frame->setFixedSize(128, 72);
    auto* frameStack = new QStackedLayout(frame);
    // The first widget of a stacked layout is the current one, so the muted block shows until the
    // picture is switched in.
    frameStack->addWidget(new SkeletonBox(128, 72, 8, frame));
    if (!picture.isEmpty()) {
        auto* shown = new QLabel(frame);
        shown->setFixedSize(128, 72);
        frameStack->addWidget(shown);
        DecodeBound bound;
        bound.width = 256;
        // Loading can end after the row has been rebuilt. The guarded pointers turn null with
        // their widgets, and the late result is dropped.
        QPointer<QLabel> target(shown);
        QPointer<QStackedLayout> stack(frameStack);
        widgetImageCache().load(picture, bound, shown, [target, stack](const QImage& image, const QString&) {
            if (!target || !stack || image.isNull())
                return;
            // Fills the frame and cuts off the surplus. A picture of 256 by 192 is scaled to 128
            // by 96, and the copy keeps the upper 72 lines; one of 256 by 144 fits exactly.
            const QImage scaled = image.scaled(QSize(128, 72), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                      .copy(QRect(QPoint(0, 0), QSize(128, 72)));
            QPixmap rounded(QSize(128, 72));
            // A new pixmap has undefined content, so without this fill the corners outside the
            // rounded clip could show stray pixels.
            rounded.fill(Qt::transparent);
            QPainter painter(&rounded);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(0, 0, 128, 72), 8, 8);
            painter.setClipPath(clip);
            painter.drawImage(QPoint(0, 0), scaled);
            // The painter has to let go of the pixmap before the label takes it.
            painter.end();
            target->setPixmap(rounded);
            stack->setCurrentWidget(target);
        });
    }
    line->addWidget(frame);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(unread ? 10 : 4);
    texts->addStretch(1);
    if (unread) {
        texts->addWidget(new SkeletonLine(280, 10, made));
        texts->addWidget(new SkeletonLine(150, 10, made));
    } else {
        auto* name = new OneLineLabel(title, made);
        name->setObjectName(QStringLiteral("playlist-execution-item-title"));
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        followLayoutDirection(name);
        texts->addWidget(name);
        auto* sub = new OneLineLabel(meta, made);
        sub->setObjectName(QStringLiteral("playlist-execution-item-meta"));
        sub->setForegroundRole(QPalette::PlaceholderText);
        followLayoutDirection(sub);
        // With neither an author nor a key to show, the title stands alone in the middle.
        sub->setVisible(!meta.isEmpty());
        texts->addWidget(sub);
    }
    texts->addStretch(1);
    // The text column takes the spare width, also when it holds only fixed outline lines.
    texts->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    line->addLayout(texts, 1);
    if (working) {
        auto* ring = new TurningRing(2, 1, made);
        ring->setObjectName(QStringLiteral("playlist-execution-item-progress"));
        ring->setFixedSize(18, 18);
        line->addWidget(ring);
    }
    auto* state = new OneLineLabel(status, made);
    state->setObjectName(QStringLiteral("playlist-execution-item-status-") + key);
    state->setMaximumWidth(220);
    QFont semi = state->font();
    semi.setWeight(QFont::DemiBold);
    state->setFont(semi);
    state->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(state);
    if (retryable) {
        auto* retry = new QToolButton(made);
        retry->setObjectName(QStringLiteral("playlist-execution-item-retry"));
        retry->setIcon(AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 20));
        retry->setToolTip(l10n(QStringLiteral("common.retry")));
        retry->setAccessibleName(retry->toolTip() + QStringLiteral(" ") + row->data(Qt::AccessibleTextRole).toString());
        retry->setAutoRaise(true);
        // The click uses copies of the callback and the key, so it needs neither the item nor the
        // service struct at that time.
        const auto again = m_services.onRetryItem;
        connect(retry, &QToolButton::clicked, this, [again, key] { again(key); });
        line->addWidget(retry);
    }
    // The list takes ownership of the holder and disposes of the widget that was there before.
    m_list->setItemWidget(row, holder);
    // Width 0 makes no demand of its own, so the row follows the list's width. The height has to
    // be given, because a view does not ask an item widget for it.
    row->setSizeHint(QSize(0, holder->sizeHint().height()));
}

// Finds the one post that several downloads belong to. Fewer than two downloads make no group.
// Downloads without a post key are passed over, so keys A, A and none give A, while A, A and B
// give nothing.
std::optional<QString> PlaylistExecutionDetailDialog::groupedPostKey(const QList<DownloadEntity>& downloads)
{
    if (downloads.size() < 2)
        return std::nullopt;
    std::optional<QString> key;
    for (const DownloadEntity& download : downloads) {
        if (download.sourceKind.value_or(QString()) != QLatin1String("tiktok_post") || !download.sourceSelectionId)
            continue;
        if (key && *key != *download.sourceSelectionId)
            return std::nullopt;
        key = *download.sourceSelectionId;
    }
    return key;
}

// Chooses what a row shows: the placeholder without downloads, the plain row text without a
// downloads view, and otherwise a card. An existing card is updated while its signature holds,
// which keeps its widgets and their state.
void PlaylistExecutionDetailDialog::placeCard(QListWidgetItem* row, const PlaylistExecutionItem& item,
                                              const QList<DownloadEntity>& shown, bool selectable)
{
    QWidget* current = m_list->itemWidget(row);
    if (shown.isEmpty()) {
        placePlaceholderRow(row, item, selectable);
        return;
    }
    if (!m_view) {
        // A placeholder from an earlier rebuild would cover the row's text, so it is removed. The
        // invalid size clears the stored hint and leaves the height to the delegate again.
        if (current) {
            m_list->removeItemWidget(row);
            row->setSizeHint(QSize());
        }
        return;
    }
    const std::optional<QString> postKey = groupedPostKey(shown);
    QStringList ids;
    for (const DownloadEntity& download : shown)
        ids << QString::number(download.id);
    // Names the post, the download ids and whether the row is locked, for example "post:K:12,13"
    // or "12:removing". Progress and status are left out on purpose of the comparison: they reach
    // the card through updateCard, while a change of these parts needs new callbacks and so a new
    // card.
    const QString signature = (postKey ? QStringLiteral("post:") + *postKey + QLatin1Char(':') : QString()) +
                              ids.join(QLatin1Char(',')) + (selectable ? QString() : QStringLiteral(":removing"));
    // The card's own boxes select the item: the row's box would lie under it.
    row->setData(Qt::CheckStateRole, QVariant());
    const QSet<qint64> selection = batchSelection();
    if (current && current->property("cardSignature").toString() == signature) {
        m_view->updateCard(current, shown, selection);
    } else {
        ExecutionDownloadsView::Card card;
        card.downloads = shown;
        card.postKey = postKey;
        // The item's own title, as it was offered for picking; a post without one is named by its
        // first output, a single download by its own name.
        if (!item.title.value_or(QString()).trimmed().isEmpty())
            card.title = item.title;
        else if (postKey)
            card.title = shown.first().title;
        card.selection = selection;
        QPointer<PlaylistExecutionDetailDialog> self(this);
        // A single download, or downloads of different posts, have no post view, so the callback
        // stays empty.
        if (postKey)
            // Later: the card that asks is replaced by the post view.
            card.openPost = [self, key = *postKey] {
                QTimer::singleShot(0, self.data(), [self, key] {
                    if (self)
                        self->openPost(key);
                });
            };
        // An item being removed takes no new choice.
        if (selectable)
            card.onSelect = [self, key = item.videoId](bool selected) {
                // Waits for the event loop for the same reason as the placeholder's box: the
                // rebuild may replace the card that is calling.
                QTimer::singleShot(0, self.data(), [self, key, selected] {
                    if (!self)
                        return;
                    for (const PlaylistExecutionItem& shownItem : std::as_const(self->m_items))
                        if (shownItem.videoId == key) {
                            self->toggleItemSelection(shownItem, selected);
                            return;
                        }
                });
            };
        // Covers deletions started from the card itself; those of the dialog are recognised and
        // skipped in removeAcceptedOutputs.
        card.onAccepted = [self, itemKey = item.videoId](QSet<qint64> accepted) {
            if (self)
                self->removeAcceptedOutputs(itemKey, accepted);
        };
        QWidget* made = m_view->makeCard(std::move(card), nullptr);
        // Without a card the row falls back to its own text, so a widget left from before must not
        // cover it.
        if (!made) {
            if (current)
                m_list->removeItemWidget(row);
            return;
        }
        // The row's text is still painted beneath the widget, so the card needs an opaque
        // background to hide it.
        made->setAutoFillBackground(true);
        made->setBackgroundRole(QPalette::Base);
        made->setProperty("cardSignature", signature);
        m_list->setItemWidget(row, made);
        current = made;
    }
    row->setSizeHint(QSize(0, current->sizeHint().height()));
}

// Brings the item in line after its downloads were deleted from its card. An empty set changes
// nothing, and a key under removal is left to commitItemRemoval, so the repository is not asked
// twice for the same item.
void PlaylistExecutionDetailDialog::removeAcceptedOutputs(const QString& itemKey, const QSet<qint64>& accepted)
{
    // The dialog's own deletion removes its items itself.
    if (accepted.isEmpty() || m_removingKeys.contains(itemKey) || !m_services.repository)
        return;
    // The watched page brings the change; a failure is only logged, as the downloads are gone.
    auto remove = [](std::shared_ptr<PlaylistExecutionRepository> repository, QString executionId, QString key,
                     QSet<qint64> ids) -> QCoro::Task<> {
        // The coroutine may outlive this call and the dialog, so repository, ids and keys come in
        // as parameters by value and live in its frame. The lambda captures nothing, because
        // captures would end with the lambda object when the surrounding method returns.
        try {
            QFuture<PlaylistExecutionItemRemovalResult> removing =
                repository->removeItemsAfterDownloadDeletion(executionId, {key}, ids);
            co_await removing;
        } catch (...) {
            appLogger().warning(QStringLiteral("[Playlist execution] Removing item %1 of %2 after its deletion failed: %3")
                                    .arg(key, executionId, caughtErrorText(std::current_exception())));
        }
    };
    QCoro::connect(remove(m_services.repository, m_executionId, itemKey, accepted), this, [] {});
}

// Shows the downloads of the open post and returns true if they cover the page. On false rebuild()
// goes on with the items in the same pass. Membership is worked out anew from the queue, so
// outputs that arrive or leave are followed.
bool PlaylistExecutionDetailDialog::showPost(const DownloadList& downloads, const QSet<qint64>& pending)
{
    const QString key = *m_openPostKey;
    QList<DownloadEntity> post;
    for (const DownloadEntity& download : downloads)
        if (!pending.contains(download.id) && download.sourceKind.value_or(QString()) == QLatin1String("tiktok_post") &&
            download.sourceSelectionId == key)
            post << download;
    if (post.isEmpty() || !m_view) {
        // The post's downloads are gone: back to the items, unless another post opened since.
        QPointer<PlaylistExecutionDetailDialog> self(this);
        // closePost() calls rebuild(), and this code is itself running inside rebuild(), so the
        // closing has to wait until that has finished.
        QTimer::singleShot(0, this, [self, key] {
            if (self && self->m_openPostKey == key)
                self->closePost();
        });
        return false;
    }
    const std::optional<QString> title = post.first().title;
    // The view is made at the first showing and then updated, so it survives the many rebuilds.
    // closePost() clears the pointer, which makes the next post start with a new view.
    if (!m_postView) {
        QPointer<PlaylistExecutionDetailDialog> self(this);
        m_postView = m_view->makePostView(key, title, post, m_session ? m_session->title : QString(), [self] {
            if (self)
                QTimer::singleShot(0, self.data(), [self] {
                    if (self)
                        self->closePost();
                });
        }, this);
        if (!m_postView)
            return false;
        m_stack->addWidget(m_postView);
    } else {
        m_view->updatePostView(m_postView, title, post);
    }
    m_stack->setCurrentWidget(m_postView);
    return true;
}

void PlaylistExecutionDetailDialog::openPost(const QString& key)
{
    // The page's selection must not carry over to the post, where the chosen items are not
    // visible. It is cleared before the key is set, and the rebuild at the end makes the switch.
    clearSelection();
    m_openPostKey = key;
    rebuild();
}

void PlaylistExecutionDetailDialog::closePost()
{
    clearSelection();
    // The key has to be gone before the last rebuild(), or showPost would open the same post
    // again.
    m_openPostKey.reset();
    if (m_postView) {
        m_stack->setCurrentWidget(m_content);
        // Deleted from the event loop, so that handlers of the view that are still running can
        // finish. The pointer is cleared at once, so later rebuilds no longer use it.
        m_postView->deleteLater();
        m_postView = nullptr;
    }
    rebuild();
}

// The one place that decides where selected download ids live: in the shared view if there is one,
// otherwise in the dialog. Reading and writing through this pair keeps the two stores from being
// mixed.
QSet<qint64> PlaylistExecutionDetailDialog::batchSelection() const
{
    return m_view ? m_view->selection() : m_ownSelection;
}

void PlaylistExecutionDetailDialog::setBatchSelection(QSet<qint64> ids)
{
    if (m_view)
        m_view->setSelection(std::move(ids));
    else
        m_ownSelection = std::move(ids);
}

QSet<qint64> PlaylistExecutionDetailDialog::pendingDeletionIds() const
{
    return m_view ? m_view->pendingDeletionIds() : QSet<qint64>{};
}

// An item counts as selected by its key or by a single one of its downloads. With ids 5 and 8 and
// a selection of {8} the row is ticked. The key covers items that have no downloads.
bool PlaylistExecutionDetailDialog::isItemSelected(const PlaylistExecutionItem& item) const
{
    if (m_selectedKeys.contains(item.videoId))
        return true;
    const QSet<qint64> selection = batchSelection();
    for (const qint64 id : downloadIdsFor(item))
        if (selection.contains(id))
            return true;
    return false;
}

// Changes the key and the ids together; a key or id left behind would keep the item ticked in
// isItemSelected. The ids go into the caller's copy, which has to be written back with
// setBatchSelection.
void PlaylistExecutionDetailDialog::markItem(QSet<qint64>& selection, const PlaylistExecutionItem& item, bool selected)
{
    for (const qint64 id : downloadIdsFor(item)) {
        if (selected)
            selection.insert(id);
        else
            selection.remove(id);
    }
    if (selected)
        m_selectedKeys.insert(item.videoId);
    else
        m_selectedKeys.remove(item.videoId);
}

void PlaylistExecutionDetailDialog::toggleItemSelection(const PlaylistExecutionItem& item, bool selected)
{
    QSet<qint64> selection = batchSelection();
    markItem(selection, item, selected);
    setBatchSelection(std::move(selection));
    rebuild();
}

// Deselects the page if it is fully selected and otherwise selects all of it, so 3 of 20 ticked
// leads to 20. The copy is written back once after the loop, and ids selected outside this page
// stay as they are.
void PlaylistExecutionDetailDialog::togglePageSelection()
{
    if (m_items.isEmpty())
        return;
    bool allSelected = true;
    for (const PlaylistExecutionItem& item : std::as_const(m_items))
        allSelected = allSelected && isItemSelected(item);
    QSet<qint64> selection = batchSelection();
    for (const PlaylistExecutionItem& item : std::as_const(m_items))
        markItem(selection, item, !allSelected);
    setBatchSelection(std::move(selection));
    rebuild();
}

void PlaylistExecutionDetailDialog::clearSelection()
{
    // The keys are known just to this dialog, so dropping them calls for a rebuild here. If there
    // were none, the page and post methods that call this rebuild on their own afterwards.
    const bool hadKeys = !m_selectedKeys.isEmpty();
    m_selectedKeys.clear();
    if (!batchSelection().isEmpty())
        setBatchSelection({});
    if (hadKeys)
        rebuild();
}

// States in which an item ended without a file, so its row can be removed without a download.
// Skipped and completed items are not among them.
bool PlaylistExecutionDetailDialog::isPlaceholderDeletable(const PlaylistExecutionItem& item)
{
    using S = PlaylistExecutionItemState;
    return item.state == S::failed || item.state == S::needsAttention || item.state == S::missed ||
           item.state == S::cancelled;
}

// Decides whether a delete would do something for this item. It must be selected and not already
// being removed; then either one of its downloads can be deleted, or the item ended without a file
// and none of its downloads exists any more.
bool PlaylistExecutionDetailDialog::hasDeletableSelection(const PlaylistExecutionItem& item,
                                                          const QSet<qint64>& selection,
                                                          const QSet<qint64>& deletableIds,
                                                          const QSet<qint64>& knownIds) const
{
    if (m_removingKeys.contains(item.videoId))
        return false;
    bool selected = m_selectedKeys.contains(item.videoId);
    const QList<qint64> ids = downloadIdsFor(item);
    for (const qint64 id : ids)
        selected = selected || selection.contains(id);
    if (!selected)
        return false;
    if (ids.isEmpty())
        return isPlaceholderDeletable(item);
    for (const qint64 id : ids)
        if (selection.contains(id) && deletableIds.contains(id))
            return true;
    if (!isPlaceholderDeletable(item))
        return false;
    // A failed item with id 7 can be removed as a placeholder if 7 is no longer in the queue. If 7
    // is still there but cannot be deleted, the item stays, as it would otherwise leave that
    // download without its row.
    for (const qint64 id : ids)
        if (knownIds.contains(id))
            return false;
    return true;
}

// Unlocks the rows and redraws them, so their boxes return. Each way out of a removal with the
// dialog still open has to come through here, or the rows would stay locked.
void PlaylistExecutionDetailDialog::releaseRemoving(const QSet<QString>& keys)
{
    m_removingKeys -= keys;
    rebuild();
}

void PlaylistExecutionDetailDialog::failRemoval(const QSet<QString>& keys, std::exception_ptr failure)
{
    releaseRemoving(keys);
    AppSnackBar::error(this, readableMessageFromText(caughtErrorText(failure)));
}

// Picks the targets, locks their rows, asks the repository which downloads belong to them and has
// the view delete those. The items themselves are removed by commitItemRemoval, once the deletion
// has been accepted or if there was nothing to delete.
QCoro::Task<> PlaylistExecutionDetailDialog::deleteSelectedExecutionItems()
{
    if (!m_services.repository)
        co_return;
    // Selection, downloads and items are copied before the first wait, since signals may change
    // the members while the coroutine is suspended.
    const QSet<qint64> selection = batchSelection();
    const DownloadList downloads = m_services.downloads ? m_services.downloads() : DownloadList{};
    const QList<PlaylistExecutionItem> items = m_items;
    QSet<qint64> candidates;
    for (const PlaylistExecutionItem& item : items)
        for (const qint64 id : downloadIdsFor(item))
            candidates.insert(id);
    QSet<qint64> deletableIds;
    QSet<qint64> knownIds;
    for (const DownloadEntity& download : downloads) {
        knownIds.insert(download.id);
        if (candidates.contains(download.id) && selection.contains(download.id) && download.canDelete())
            deletableIds.insert(download.id);
    }
    QList<PlaylistExecutionItem> targets;
    for (const PlaylistExecutionItem& item : items)
        if (hasDeletableSelection(item, selection, deletableIds, knownIds))
            targets << item;
    if (targets.isEmpty())
        co_return;
    QSet<QString> keys;
    // Starts from the full selection and adds the remaining ids of items chosen by key. An item
    // with ids 5 and 8, chosen by key while the selection holds just 5, asks for both.
    QSet<qint64> requested = selection;
    for (const PlaylistExecutionItem& item : std::as_const(targets)) {
        keys.insert(item.videoId);
        if (m_selectedKeys.contains(item.videoId))
            for (const qint64 id : downloadIdsFor(item))
                requested.insert(id);
    }
    // Locked before the first wait: a second click meanwhile finds no targets, because
    // hasDeletableSelection refuses these keys.
    m_removingKeys += keys;
    rebuild();

    // The dialog may be destroyed during a wait, so this pointer is checked before members are
    // touched again. The repository is held by its own shared pointer.
    QPointer<PlaylistExecutionDetailDialog> self(this);
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_services.repository;
    QList<DownloadEntity> toDelete;
    std::exception_ptr failure;
    try {
        QFuture<QList<DownloadEntity>> reading = repository->getItemDeletionDownloads(m_executionId, keys, requested);
        toDelete = co_await reading;
    } catch (...) {
        // Kept for later, because the dialog must first be known to exist before it can show the
        // error.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        failRemoval(keys, failure);
        co_return;
    }
    if (toDelete.isEmpty() || !m_view) {
        // Nothing of the queue to ask about: the items go without touching any download.
        QCoro::Task<> committing = commitItemRemoval(targets, requested, {});
        co_await std::move(committing);
        co_return;
    }
    auto onAccepted = [self, targets, requested](QSet<qint64> accepted) {
        // The callbacks may run after this coroutine has ended, so they own copies of targets and
        // ids. The commit is started here and not awaited.
        if (self)
            QCoro::connect(self->commitItemRemoval(targets, requested, accepted), self.data(), [] {});
    };
    auto onUndone = [self, keys] {
        if (self)
            self->releaseRemoving(keys);
    };
    QCoro::Task<bool> deleting = m_view->deleteDownloads(toDelete, onAccepted, onUndone);
    // False means that the deletion did not go ahead, so the rows are unlocked here. On true the
    // two callbacks take over, and the rows stay locked until one of them runs.
    const bool asked = co_await std::move(deleting);
    if (!asked && self)
        self->releaseRemoving(keys);
}

// Removes the items once it is known which downloads were accepted for deletion. The repository
// reports which items went and which it kept, and a warning counts the kept ones with a refused
// download. An empty accepted set is valid and comes from the path without downloads.
QCoro::Task<> PlaylistExecutionDetailDialog::commitItemRemoval(QList<PlaylistExecutionItem> targets,
                                                               QSet<qint64> requested, QSet<qint64> accepted)
{
    QSet<QString> keys;
    QStringList videoIds;
    for (const PlaylistExecutionItem& item : std::as_const(targets)) {
        keys.insert(item.videoId);
        videoIds << item.videoId;
    }
    QPointer<PlaylistExecutionDetailDialog> self(this);
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_services.repository;
    PlaylistExecutionItemRemovalResult result;
    std::exception_ptr failure;
    try {
        QFuture<PlaylistExecutionItemRemovalResult> removing =
            repository->removeItemsAfterDownloadDeletion(m_executionId, videoIds, accepted);
        result = co_await removing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        failRemoval(keys, failure);
        co_return;
    }
    // Just the removed items lose their key, so one that was kept stays selected and can be tried
    // again.
    m_selectedKeys -= result.removedVideoIds;
    releaseRemoving(keys);
    int failed = 0;
    for (const PlaylistExecutionItem& item : std::as_const(targets)) {
        // A kept item counts as failed if one of its requested downloads was not accepted, and the
        // break counts it once however many were refused. With 5 targets and 2 such items the
        // warning names 3 succeeded and 2 failed.
        if (!result.retainedVideoIds.contains(item.videoId))
            continue;
        for (const qint64 id : downloadIdsFor(item))
            if (requested.contains(id) && !accepted.contains(id)) {
                ++failed;
                break;
            }
    }
    if (failed > 0)
        AppSnackBar::warning(this, l10n(QStringLiteral("batchOps.partialFailure"),
                                        {{QStringLiteral("succeeded"), QString::number(targets.size() - failed)},
                                         {QStringLiteral("failed"), QString::number(failed)}}));
}

// Opens the dialog over the window of the given widget, or without a parent if there is none, and
// completes when the dialog has finished. It returns no result, since changes are reported through
// the services.
QCoro::Task<> PlaylistExecutionDetailDialog::present(QWidget* context, QString executionId,
                                                  PlaylistExecutionDetailServices services)
{
    auto* dialog = new PlaylistExecutionDetailDialog(std::move(executionId), std::move(services),
                                                     context ? context->window() : nullptr);
    QCoro::Task<int> showing = openAndAwaitFinished(dialog);
    co_await std::move(showing);
}

} // namespace tarvo
