/*
 * Shows one execution in a stack of two layers: the content, with header, items page and footer,
 * and a post view that replaces it while a post is open. The session query and the page query
 * store what they deliver in members, and rebuild() then draws from those members and a fresh
 * reading of the downloads and the selection. Callbacks from the parts lead back into the dialog,
 * which changes the page, the selection or the open post and draws again. A change of the total or
 * of the page goes through watchPage() before rebuild(), so that the items drawn belong to the
 * page shown.
 */
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/playlist_execution_detail_dialog.h"

#include "core/database/app_database.h"
#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/utils/file_utils.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_detail_footer.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_detail_header.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_detail_rows.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_detail_rules.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_item_selection.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo {

namespace detail_rules = execution_detail_rules;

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

} // namespace

// The order of the steps matters. The downloads view comes first because the selection, the rows
// and the footer receive it, and the selection comes before the rows, which are given a reference
// to it. The sources are connected last: connectSources() may call onSessions() at once, and that
// uses the header, the list, the message and the footer.
PlaylistExecutionDetailDialog::PlaylistExecutionDetailDialog(QString executionId, PlaylistExecutionDetailServices services,
                                                             QWidget* parent)
    : DismissibleDialog(parent), m_executionId(std::move(executionId)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("download-history-execution-detail-") + m_executionId);
    ModalDialogShell::setWindowMargins(this, QMargins(32, 32, 32, 32));
    if (m_services.downloadsView)
        m_view = m_services.downloadsView(this);
    m_selection = std::make_unique<ExecutionItemSelection>(m_executionId, m_services.repository, m_services.downloads, m_view, this);
    setMinimumSize(720, 480);
    setMaximumSize(1120, 760);
    // Leaves 64 pixels of the parent window free, within the minimum and maximum above. A window
    // of 1000 by 500 gives 936 by 480: the width fits, while the height of 436 is raised to the
    // minimum.
    if (parent && parent->window())
        resize(qBound(720, parent->window()->width() - 64, 1120), qBound(480, parent->window()->height() - 64, 760));
    m_stack = new QStackedLayout(this);
    m_content = new QWidget(this);
    m_stack->addWidget(m_content);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ExecutionDetailHeader::Acts headerActs;
    headerActs.retry = m_services.onRetry;
    headerActs.action = m_services.onAction;
    headerActs.changeDestination = m_services.onChangeDestination;
    headerActs.close = [this] { reject(); };
    m_header = std::make_unique<ExecutionDetailHeader>(m_executionId, std::move(headerActs));
    layout->addWidget(m_header->buildHeader(this));
    layout->addWidget(m_header->buildBanner(this));
    layout->addWidget(detailRule(this));

    ExecutionDetailRows::Acts rowActs;
    rowActs.toggleItem = [this](const PlaylistExecutionItem& item, bool selected) { toggleItemSelection(item, selected); };
    rowActs.toggleItemByKey = [this](const QString& key, bool selected) { toggleItemByKey(key, selected); };
    rowActs.openPost = [this](const QString& key) { openPost(key); };
    rowActs.removeAccepted = [this](const QString& itemKey, const QSet<qint64>& accepted) {
        m_selection->removeAcceptedOutputs(itemKey, accepted);
    };
    rowActs.retryItem = m_services.onRetryItem;
    m_rows = std::make_unique<ExecutionDetailRows>(m_view, *m_selection, std::move(rowActs));
    m_list = m_rows->build(this);
    // The list, the message and the ring take turns in the same stretching space; rebuild() shows
    // one of them at a time.
    layout->addWidget(m_list, 1);
    layout->addWidget(buildMessage(), 1);
    layout->addWidget(buildLoading(), 1);
    layout->addWidget(detailRule(this));

    ExecutionDetailFooter::Acts footerActs;
    // Steps from the page on screen, not from m_pageIndex, which can lie beyond the last page
    // after the total shrank. With index 4 and three pages left, page 2 is shown and this goes to
    // page 1.
    footerActs.previousPage = [this] { setPage(shownPage() - 1); };
    footerActs.nextPage = [this] { setPage(shownPage() + 1); };
    footerActs.setPageSize = [this](int size) { setPageSize(size); };
    footerActs.clearSelection = [this] { clearSelection(); };
    // The deletion is a coroutine that can outlast the click. Nothing is left to do at its end,
    // since the selection's changed signal already leads to a rebuild.
    footerActs.deleteSelected = [this] { QCoro::connect(deleteSelectedExecutionItems(), this, [] {}); };
    footerActs.togglePageSelection = [this] { togglePageSelection(); };
    m_footer = std::make_unique<ExecutionDetailFooter>(m_view, std::move(footerActs));
    layout->addWidget(m_footer->build(this));
    connectSources();
    // Does nothing when onSessions() has already started the watch for this page. The rebuild
    // after it is still needed for the first drawing when no session value has arrived.
    watchPage();
    rebuild();
}

// Defined here because the header merely forward-declares the types held by unique_ptr, and
// destroying them needs their full definitions.
PlaylistExecutionDetailDialog::~PlaylistExecutionDetailDialog() = default;

// Built hidden and without text; rebuild() fills in the reason and shows it. The stretches above
// and below keep the icon and text in the middle.
QWidget* PlaylistExecutionDetailDialog::buildMessage()
{
    m_messageBox = new QWidget(this);
    auto* messageColumn = new QVBoxLayout(m_messageBox);
    messageColumn->addStretch(1);
    auto* messageMark = new QLabel(m_messageBox);
    messageMark->setObjectName(QStringLiteral("playlist-execution-detail-message-icon"));
    messageMark->setPixmap(AppIcon::icon(QStringLiteral("error_outline"), palette().color(QPalette::PlaceholderText), 36)
                               .pixmap(36, 36));
    messageColumn->addWidget(messageMark, 0, Qt::AlignHCenter);
    messageColumn->addSpacing(8);
    m_message = wrappedBodyLabel(QString(), m_messageBox);
    m_message->setObjectName(QStringLiteral("playlist-execution-detail-message"));
    m_message->setAlignment(Qt::AlignCenter);
    messageColumn->addWidget(m_message);
    messageColumn->addStretch(1);
    m_messageBox->hide();
    return m_messageBox;
}

QWidget* PlaylistExecutionDetailDialog::buildLoading()
{
    m_loading = new QWidget(this);
    auto* loadingColumn = new QVBoxLayout(m_loading);
    auto* ring = new TurningRing(3, 3, m_loading);
    ring->setObjectName(QStringLiteral("playlist-execution-detail-progress"));
    ring->setFixedSize(32, 32);
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    m_loading->hide();
    return m_loading;
}

// The execution's session, the queue's downloads and the shared selection: each change is shown.
void PlaylistExecutionDetailDialog::connectSources()
{
    connect(m_selection.get(), &ExecutionItemSelection::changed, this, [this] { rebuild(); });
    if (m_view)
        connect(m_view, &ExecutionDownloadsView::changed, this, [this] { rebuild(); });

    if (m_services.sessions) {
        connect(m_services.sessions, &db::WatchQuery::changed, this, &PlaylistExecutionDetailDialog::onSessions);
        // A query that already holds a value is handled now, so the dialog need not wait for the
        // next change to learn its session.
        if (m_services.sessions->current().isValid())
            onSessions(m_services.sessions->current());
    }
    if (m_services.onDownloadsChanged)
        m_services.onDownloadsChanged(this, [this] { rebuild(); });
}

// The resolved total wins over the reported one, and 0 stands for neither being known or for no
// session yet.
int PlaylistExecutionDetailDialog::total() const
{
    if (!m_session)
        return 0;
    return int(m_session->resolvedTotal.value_or(m_session->reportedTotal.value_or(0)));
}

// Rounds up and never returns less than 1, so shownPage() cannot become negative. With 20 per
// page, 40 items give 59 / 20 = 2 pages and 41 give 60 / 20 = 3. The page size must be above zero.
int PlaylistExecutionDetailDialog::pageCount() const
{
    const int t = total();
    return t == 0 ? 1 : (t + m_pageSize - 1) / m_pageSize;
}

// Limits the index to the last page without changing m_pageIndex, so the requested page returns if
// the total grows again.
int PlaylistExecutionDetailDialog::shownPage() const
{
    return m_pageIndex >= pageCount() ? pageCount() - 1 : m_pageIndex;
}

void PlaylistExecutionDetailDialog::setPage(int index)
{
    // Selecting all and deleting work on the items of the current page, so a selection is not
    // carried over to another one.
    clearSelection();
    // Just the lower end is limited here; shownPage() takes care of the upper one.
    m_pageIndex = qMax(0, index);
    m_list->scrollToTop();
    // Must come before the rebuild: for a new range it empties the items and marks the page
    // unread, so the ring appears instead of the former page's items.
    watchPage();
    rebuild();
}

void PlaylistExecutionDetailDialog::setPageSize(int size)
{
    clearSelection();
    m_pageSize = size;
    // An index means other items under another size: index 2 starts at item 40 with 20 per page,
    // but at item 100 with 50. Paging therefore starts over.
    m_pageIndex = 0;
    m_list->scrollToTop();
    watchPage();
    rebuild();
}

// Picks this execution out of the full list of sessions. A list without it clears m_session and
// closes the dialog, even if it is the first list received.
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
    // Stays true once set; until then rebuild() keeps showing the ring.
    if (found)
        m_sessionSeen = true;
    m_header->showSourceIcon(m_session);
    if (!found && !m_closeScheduled) {
        // Deleted elsewhere: close once, from the event loop.
        m_closeScheduled = true;
        // This handler can run inside the constructor, before the dialog has been opened, so the
        // rejection waits for the event loop. The flag set above keeps further lists without the
        // session from scheduling another.
        QTimer::singleShot(0, this, [this] { reject(); });
    }
    // A new total can move the shown page. At index 2 with 20 per page, a drop from 41 to 40 items
    // leaves two pages, so the watched offset goes from 40 to 20.
    watchPage();
    rebuild();
}

void PlaylistExecutionDetailDialog::watchPage()
{
    if (!m_services.repository)
        return;
    // Holds the offset first and the size second, whereas watchItemsPage() takes the size first.
    // Page 2 with 20 per page is {40, 20} and is requested as 20, 40.
    const std::pair<int, int> request{shownPage() * m_pageSize, m_pageSize};
    // Session changes arrive here too. Keeping the running watch for an unchanged range spares the
    // page from being emptied and read again each time.
    if (m_watchedRequest == request)
        return;
    m_watchedRequest = request;
    m_items.clear();
    m_pageLoaded = false;
    m_pageError.reset();
    // The assignment destroys the previous watch and its connections along with it, so the former
    // page's query no longer feeds m_items.
    m_pageWatch = m_services.repository->watchItemsPage(m_executionId, request.second, request.first);
    connect(m_pageWatch.get(), &db::WatchQuery::changed, this, [this](const QVariant& value) {
        m_items = value.value<QList<PlaylistExecutionItem>>();
        m_pageLoaded = true;
        m_pageError.reset();
        rebuild();
    });
    // A failed read also counts as loaded, otherwise the ring would never give way to the message.
    // The next successful result clears the error again.
    connect(m_pageWatch.get(), &db::WatchQuery::failed, this, [this](const QString& error) {
        m_items.clear();
        m_pageLoaded = true;
        m_pageError = readableMessageFromText(error);
        rebuild();
    });
    // Started after both connections are made, so that neither a first result nor an early failure
    // is missed.
    m_pageWatch->start();
}

// Draws the whole state anew and can be called at any time after construction. An open post takes
// precedence over the content, which then stays as it was until closePost() rebuilds it.
void PlaylistExecutionDetailDialog::rebuild()
{
    // Closing, or the page not read yet: only the ring.
    const bool waiting = m_closeScheduled || (m_services.sessions && !m_sessionSeen) || (m_services.repository && !m_pageLoaded);
    // A source that was not supplied is not waited for: without sessions or a repository, its part
    // of the condition is false.
    m_loading->setVisible(waiting);
    if (waiting) {
        m_list->hide();
        m_messageBox->hide();
        // Closing ends here, but a page still being read goes on, so the header and the pager
        // already show the new state beside the ring.
        if (m_closeScheduled)
            return;
    }
    // Read once per rebuild and handed on, so the post, the header, the rows and the footer agree
    // on the same downloads.
    const DownloadList downloads = m_services.downloads ? m_services.downloads() : DownloadList{};
    const QSet<qint64> pending = m_selection->pendingDeletionIds();
    if (m_openPostKey && showPost(downloads, pending))
        return;
    const QHash<QString, QList<DownloadEntity>> live = detail_rules::liveDownloadsOfItems(m_items, downloads);
    const QSet<qint64> selection = m_selection->batchSelection();
    const bool organisation = m_session && m_session->retryTarget() == PlaylistExecutionRetryTarget::organization;

    bool canPlay = false;
    bool anyGroup = false;
    bool anyRetryable = false;
    // One pass over the downloads of the session's group finds whether there are any, whether one
    // can be retried and whether a completed one is a video or audio file. Downloads without a
    // playlist id are skipped before the id is read.
    if (m_session) {
        const QString group = m_session->downloadGroupId();
        for (const DownloadEntity& download : downloads) {
            if (!download.playlistId || *download.playlistId != group)
                continue;
            anyGroup = true;
            anyRetryable = anyRetryable || download.canRetry();
            canPlay = canPlay || (download.status == DownloadStatus::completed &&
                                  (FileUtils::isVideoFile(download.filename) || FileUtils::isAudioFile(download.filename)));
        }
    }
    // Retrying is offered once the session has reached a terminal state; the session then decides,
    // knowing whether a download can be retried.
    const bool retryOffered = m_session && isTerminal(m_session->state) && m_session->shouldOfferRetry(anyRetryable);
    if (m_session)
        m_list->setAccessibleName(m_session->title);
    m_header->refresh(m_session, organisation, retryOffered, canPlay, anyGroup);
    const ExecutionDetailRows::Filled filled = m_rows->showItems(m_items, downloads, live, pending, selection, organisation);
    const bool failedEmpty = m_session && m_items.isEmpty() &&
                             (m_session->state == PlaylistExecutionState::failed ||
                              m_session->state == PlaylistExecutionState::needsAttention);
    // While a page is being read m_items is empty, so a failed session would look like one without
    // items. Checking for waiting keeps the message back until the page is known.
    const bool showMessage = (m_pageError || failedEmpty) && !waiting;
    m_list->setVisible(!showMessage && !waiting);
    m_messageBox->setVisible(showMessage);
    // A read failure goes before the session's own error, as it explains why the items are absent.
    if (m_pageError)
        m_message->setText(*m_pageError);
    else if (failedEmpty)
        m_message->setText(m_session->errorSummary.value_or(l10n(QStringLiteral("playlistExecution.couldNotAnalyze"))));

    // An empty page needs the extra check, since 0 selected of 0 items would otherwise count as
    // all. Of 20 items, 20 selected give Checked, 7 PartiallyChecked and 0 Unchecked.
    const bool allSelected = !m_items.isEmpty() && filled.selectedCount == m_items.size();
    m_pageSelection = allSelected ? Qt::Checked : filled.selectedCount > 0 ? Qt::PartiallyChecked : Qt::Unchecked;
    ExecutionDetailFooter::Page page;
    page.shown = shownPage();
    page.count = pageCount();
    page.size = m_pageSize;
    page.selectedCount = filled.selectedCount;
    page.showDelete = filled.showDelete;
    page.selection = m_pageSelection;
    m_footer->refresh(page, m_items, live, pending, selection);
}

// Returns true when the post view is in front, which ends the rebuild there; on false the content
// is drawn. The first call for a post creates the view and later ones update it. Downloads pending
// deletion are left out, so a post whose last download is being deleted counts as empty.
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
        // closePost() calls rebuild(), which is running now, so it is put off to the event loop.
        // Several rebuilds may queue this more than once; after the first close the key no longer
        // matches and the rest do nothing.
        QTimer::singleShot(0, this, [self, key] {
            if (self && self->m_openPostKey == key)
                self->closePost();
        });
        return false;
    }
    const std::optional<QString> title = post.first().title;
    if (!m_postView) {
        QPointer<PlaylistExecutionDetailDialog> self(this);
        // The view calls this to be closed, and closing disposes of that very view, so the work
        // waits until its handler has returned. The guarded pointer covers a dialog destroyed in
        // the meantime.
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
    clearSelection();
    m_openPostKey = key;
    rebuild();
}

void PlaylistExecutionDetailDialog::closePost()
{
    clearSelection();
    // The key must be gone before the rebuild below, or showPost() would bring the post up again.
    m_openPostKey.reset();
    if (m_postView) {
        m_stack->setCurrentWidget(m_content);
        // Deleted later because the view's own events may still be in progress; the cleared
        // pointer makes the next post get a view of its own.
        m_postView->deleteLater();
        m_postView = nullptr;
    }
    rebuild();
}

const QSet<QString>& PlaylistExecutionDetailDialog::selectedItemKeys() const
{
    return m_selection->selectedItemKeys();
}

const QSet<QString>& PlaylistExecutionDetailDialog::removingItemKeys() const
{
    return m_selection->removingItemKeys();
}

QSet<qint64> PlaylistExecutionDetailDialog::batchSelection() const
{
    return m_selection->batchSelection();
}

bool PlaylistExecutionDetailDialog::isItemSelected(const PlaylistExecutionItem& item) const
{
    return m_selection->isItemSelected(item);
}

void PlaylistExecutionDetailDialog::toggleItemSelection(const PlaylistExecutionItem& item, bool selected)
{
    m_selection->toggleItemSelection(item, selected);
}

// Matches the key against the video id and toggles the first item found. A key that is not on the
// current page changes nothing.
void PlaylistExecutionDetailDialog::toggleItemByKey(const QString& key, bool selected)
{
    for (const PlaylistExecutionItem& shownItem : std::as_const(m_items))
        if (shownItem.videoId == key) {
            toggleItemSelection(shownItem, selected);
            return;
        }
}

void PlaylistExecutionDetailDialog::togglePageSelection()
{
    m_selection->togglePageSelection(m_items);
}

void PlaylistExecutionDetailDialog::clearSelection()
{
    m_selection->clearSelection();
}

QCoro::Task<> PlaylistExecutionDetailDialog::deleteSelectedExecutionItems()
{
    // The items are passed by value, so the deletion keeps its own list even if the page changes
    // while it is suspended.
    return m_selection->deleteSelectedExecutionItems(m_items);
}

// Completes when the dialog has finished, whichever way it was closed: the result code is dropped.
// Without a context the dialog has no parent and keeps its default size.
QCoro::Task<> PlaylistExecutionDetailDialog::present(QWidget* context, QString executionId,
                                                  PlaylistExecutionDetailServices services)
{
    auto* dialog = new PlaylistExecutionDetailDialog(std::move(executionId), std::move(services),
                                                     context ? context->window() : nullptr);
    QCoro::Task<int> showing = openAndAwaitFinished(dialog);
    co_await std::move(showing);
}

} // namespace tarvo
