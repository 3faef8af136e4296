/*
 * Builds and refreshes the widgets that show an execution's downloads in its dialog: cards of
 * small lists, the view of one post and a batch bar. All of them work through one
 * DownloadListActions, so a card also hears of deletions begun elsewhere in the dialog. The ticked
 * ids live in m_selection, and changed() tells listeners that the selection or the pending
 * deletions are different now. A card carries its post key and title as dynamic properties, which
 * updateCard reads back, so it can refresh only cards that makeCard built.
 */
#include "features/home/presentation/home/home_execution_downloads_view.h"

#include "features/downloads/domain/entities/tiktok_post_output.h"
#include "features/home/presentation/list/batch_operations_bar.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/right_panel/tiktok_post_detail_view.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

namespace tarvo {

HomeExecutionDownloadsView::HomeExecutionDownloadsView(DownloadListQueue queue, QWidget* dialog)
    : ExecutionDownloadsView(dialog), m_actions(new DownloadListActions(std::move(queue), dialog))
{
    // The dialog warns of the items a deletion kept; the queue's count of downloads would repeat it.
    m_actions->setReportsPartialDeletion(false);
    // pendingDeletionIds() reads straight from the actions object, so a change there has to be
    // passed on as changed(); otherwise listeners would keep showing the old pending set.
    connect(m_actions, &DownloadListActions::pendingDeletionIdsChanged, this, &ExecutionDownloadsView::changed);
    // A file taken to the converter from a card closes the dialog first: the converter opens in
    // the main window, which the dialog would cover.
    QPointer<QWidget> closing(dialog);
    // The actions object keeps this callback and may call it when the dialog is already gone; the
    // QPointer then reads null and nothing is closed.
    m_actions->setOnNavigateAway([closing] {
        if (closing)
            closing->close();
    });
}

void HomeExecutionDownloadsView::setSelection(QSet<qint64> ids)
{
    // An equal set emits nothing, so a listener that answers changed() by handing the same
    // selection back does not start a loop.
    if (ids == m_selection)
        return;
    m_selection = std::move(ids);
    Q_EMIT changed();
}

// The outcome comes by one of two routes: deletionFinished leads to onAccepted with the removed
// ids, the undo callback leads to onUndone. Whichever comes first sets the shared flag and drops
// the connection, which silences the other. The returned bool is only the answer of
// deleteDownloadsWithFileAwareness. The outcome may come after this coroutine has ended, so the
// flag and the connection are held by shared pointers and not by its frame.
QCoro::Task<bool> HomeExecutionDownloadsView::deleteDownloads(QList<DownloadEntity> downloads,
                                                              std::function<void(QSet<qint64>)> onAccepted,
                                                              std::function<void()> onUndone)
{
    // The ids keep the order of downloads because the handler below compares whole lists: after a
    // request for 4 and 7, a signal carrying 7 and 4, or only 4, counts as the answer to another
    // deletion.
    QList<qint64> requested;
    for (const DownloadEntity& download : std::as_const(downloads))
        requested << download.id;
    // Exactly one ending per deletion: the queue's answer for these ids, or the undo.
    auto ended = std::make_shared<bool>(false);
    // The handle is allocated first and filled by connect, because the lambda needs it to
    // disconnect itself. Connecting before the deletion starts also catches an answer emitted
    // while that call is still running.
    auto finished = std::make_shared<QMetaObject::Connection>();
    *finished = connect(m_actions, &DownloadListActions::deletionFinished, this,
                        [ended, finished, requested, onAccepted](const QList<qint64>& ids, const QSet<qint64>& removed) {
                            if (*ended || ids != requested)
                                return;
                            *ended = true;
                            QObject::disconnect(*finished);
                            if (onAccepted)
                                onAccepted(removed);
                        });
    auto undone = [ended, finished, onUndone] {
        if (*ended)
            return;
        *ended = true;
        QObject::disconnect(*finished);
        if (onUndone)
            onUndone();
    };
    QPointer<HomeExecutionDownloadsView> self(this);
    QCoro::Task<bool> deleting = m_actions->deleteDownloadsWithFileAwareness(downloads, undone);
    const bool asked = co_await std::move(deleting);
    // A false answer ends the request without onAccepted or onUndone; the flag and the disconnect
    // keep a later signal with the same ids from being counted for it.
    if (!asked) {
        *ended = true;
        QObject::disconnect(*finished);
    }
    co_return asked;
}

namespace {

// Property names under which makeCard stores the card's post key and title on its column widget. A
// property that was not set reads back as an invalid QVariant, which is how the code below tells a
// plain card from a post.
const char* const kCardPostKey = "executionPostKey";
const char* const kCardTitle = "executionPostTitle";

// A list of the card's rows that does not scroll: as tall as its rows.
DownloadsList* hedvCardList(const QString& name, QWidget* parent)
{
    auto* list = new DownloadsList(parent);
    list->setObjectName(name);
    list->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One row is enough, since each list of a card holds either one grouped post or one download.
    // With a row height of 60 and a frame width of 1 the list is 62 pixels tall.
    list->setFixedHeight(DownloadRowPainter::rowHeight(DownloadRowState{}) + 2 * list->view()->frameWidth());
    return list;
}

// Turns downloads into list rows. A valid post key folds all of them into one grouped row,
// whatever their number; without it each download becomes a row of its own. The loop works on
// copies, so a replaced title stays in the row and does not reach the caller's downloads.
QList<DownloadListItem> hedvRows(const QList<DownloadEntity>& downloads, const QVariant& postKey, const QVariant& title)
{
    if (postKey.isValid()) {
        GroupedItem post;
        post.kind = GroupedItemKind::tiktokPost;
        post.groupId = postKey.toString();
        post.downloads = downloads;
        if (title.isValid())
            post.title = title.toString();
        return {post};
    }
    QList<DownloadListItem> rows;
    for (DownloadEntity download : downloads) {
        // A card of one download shows the title its item was offered under (the page's own name for
        // it), not the name the engine found for the file.
        if (downloads.size() == 1 && !title.toString().trimmed().isEmpty())
            download.title = title.toString().trimmed();
        rows << SingleItem{download};
    }
    return rows;
}

// The card's boxes as the dialog's selection has them; not a choice of the user's.
void hedvShowSelection(DownloadsList& list, const QList<DownloadEntity>& downloads, const QSet<qint64>& selection)
{
    // Only the ids this list shows are kept: with 3 and 8 selected in the dialog, a list holding
    // just 8 gets 8.
    QSet<qint64> mine;
    for (const DownloadEntity& download : downloads)
        if (selection.contains(download.id))
            mine.insert(download.id);
    if (list.model()->selectedIds() == mine)
        return;
    // The blocker keeps selectionChanged from reaching the onSelect connection made in makeCard,
    // which would otherwise take this refresh for a click and write it back to the dialog.
    const QSignalBlocker quiet(list.model());
    list.model()->setSelectedIds(mine);
}

} // namespace

// Builds a column with one list for a post, or one list per download otherwise, and returns null
// when there are no downloads. The object names given here matter later: updateCard finds a plain
// download's list again by the id at the end of its name.
QWidget* HomeExecutionDownloadsView::makeCard(Card card, QWidget* parent)
{
    if (card.downloads.isEmpty())
        return nullptr;
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (card.postKey)
        column->setProperty(kCardPostKey, *card.postKey);
    // Several downloads of one item keep their own names; one stands for the item itself.
    if (card.title && (card.postKey || card.downloads.size() == 1))
        column->setProperty(kCardTitle, *card.title);
    auto addList = [&](const QString& name, const QList<DownloadEntity>& downloads) {
        DownloadsList* list = hedvCardList(name, column);
        DownloadsList::Callbacks callbacks;
        if (card.openPost)
            callbacks.openTikTokPost = [open = card.openPost](GroupedItem) { open(); };
        list->setCallbacks(callbacks);
        list->setFileMissingIds(fileMissingIds());
        list->setItems(hedvRows(downloads, column->property(kCardPostKey), column->property(kCardTitle)));
        hedvShowSelection(*list, downloads, card.selection);
        attachDownloadListActions(*list, *m_actions);
        // Connected after the items and selection are in place, so filling the list does not call
        // onSelect. The callback gets only whether something is ticked, not which rows: one ticked
        // id gives true, an empty set gives false.
        if (card.onSelect)
            connect(list->model(), &DownloadsListModel::selectionChanged, column,
                    [select = card.onSelect](const QSet<qint64>& ids) { select(!ids.isEmpty()); });
        layout->addWidget(list);
    };
    if (card.postKey)
        addList(QStringLiteral("execution-tiktok-post-") + *card.postKey, card.downloads);
    else
        for (const DownloadEntity& download : std::as_const(card.downloads))
            addList(QStringLiteral("execution-download-") + QString::number(download.id), {download});

    // A deletion made from the card: the ids of its downloads the queue took away.
    QSet<qint64> ids;
    for (const DownloadEntity& download : std::as_const(card.downloads))
        ids.insert(download.id);
    // The column is the context object, so the connection ends with the card. The ids requested
    // are ignored and only the removed ones are matched: if 3 and 9 were removed and the card
    // holds 3 and 4, onAccepted gets 3, and a deletion that touched none of them is passed over.
    if (card.onAccepted)
        connect(m_actions, &DownloadListActions::deletionFinished, column,
                [ids, accepted = card.onAccepted](const QList<qint64>&, const QSet<qint64>& removed) {
                    const QSet<qint64> mine = QSet<qint64>(removed).intersect(ids);
                    if (!mine.isEmpty())
                        accepted(mine);
                });
    return column;
}

void HomeExecutionDownloadsView::updateCard(QWidget* card, QList<DownloadEntity> downloads, QSet<qint64> selection)
{
    if (!card)
        return;
    const QVariant postKey = card->property(kCardPostKey);
    const QSet<qint64> missing = fileMissingIds();
    // Only direct children are visited, which are the lists makeCard put into the column. A post's
    // single list takes all the downloads; any other list takes just its own.
    for (DownloadsList* list : card->findChildren<DownloadsList*>(Qt::FindDirectChildrenOnly)) {
        list->setFileMissingIds(missing);
        if (postKey.isValid()) {
            list->setItems(hedvRows(downloads, postKey, card->property(kCardTitle)));
            hedvShowSelection(*list, downloads, selection);
            continue;
        }
        // The last part of the name is the id, so "execution-download-42" gives "42". A list whose
        // id is not among the downloads keeps the rows it has.
        const QString id = list->objectName().section(QLatin1Char('-'), -1);
        for (const DownloadEntity& download : std::as_const(downloads))
            if (QString::number(download.id) == id) {
                // Passing a list of one lets hedvRows apply the card's title. A plain card of
                // several downloads has no title property, so its rows keep their own names here
                // as well.
                list->setItems(hedvRows({download}, {}, card->property(kCardTitle)));
                hedvShowSelection(*list, {download}, selection);
            }
    }
}

QWidget* HomeExecutionDownloadsView::makePostView(QString postKey, std::optional<QString> title,
                                                  QList<DownloadEntity> downloads, QString backLabel,
                                                  std::function<void()> onBack, QWidget* parent)
{
    TikTokPostDetailView::Callbacks callbacks;
    callbacks.onBack = std::move(onBack);
    // The callbacks below are stored in the post view and may be called after the actions object
    // is gone, so each goes through this pointer and checks it first.
    QPointer<DownloadListActions> actions(m_actions);
    callbacks.retry = [actions](qint64 id) {
        if (!actions)
            return;
        // The queue holds its retry service weakly, so a retry does nothing once that service has
        // been released. The result is not looked at here.
        if (const auto retries = actions->queue().retries.lock())
            QCoro::connect(retries->retryDownloadAccepted(id), actions.data(), [](bool) {});
    };
    callbacks.openFolder = [actions](const DownloadEntity& download) {
        if (actions)
            QCoro::connect(actions->openFileLocation(download), actions.data(), [] {});
    };
    callbacks.copyUrl = DownloadListActions::homePreviewCopy(actions);
    callbacks.ensureThumbnails = m_ensureThumbnails;
    QPointer<HomeExecutionDownloadsView> self(this);
    callbacks.fileMissingIds = [self] { return self ? self->fileMissingIds() : QSet<qint64>{}; };
    // The post's own footer bar, over what is ticked in the post.
    callbacks.makeBatchBar = [actions](QWidget* parent) -> BatchOperationsBar* {
        if (!actions)
            return nullptr;
        BatchOperationsBar::Fields fields;
        fields.embedded = true;
        fields.showSelectionCount = false;
        return new BatchOperationsBar(actions, &actions->queue(), std::move(fields), parent);
    };
    auto* view = new TikTokPostDetailView(std::move(postKey), std::move(title), std::move(downloads), callbacks,
                                          std::move(backLabel), parent);
    // The list is optional in the post view; when there is one, it gets the same actions as the
    // cards' lists.
    if (view->list())
        attachDownloadListActions(*view->list(), *m_actions);
    return view;
}

void HomeExecutionDownloadsView::updatePostView(QWidget* view, std::optional<QString> title, QList<DownloadEntity> downloads)
{
    // The given downloads are put in post order before the comparison, since the same downloads in
    // another order would otherwise look like a change and reset the view. A widget of another
    // type, or null, is left alone.
    if (auto* post = qobject_cast<TikTokPostDetailView*>(view); post && post->downloads() != orderTikTokPostDownloads(downloads))
        post->setPost(std::move(title), std::move(downloads));
}


QWidget* HomeExecutionDownloadsView::makeBatchBar(std::function<void()> onDismiss, QWidget* parent)
{
    // The dialog counts and deletes on its own; its delete joins the bar as the trailing action.
    BatchOperationsBar::Fields fields;
    fields.embedded = true;
    fields.showSelectionCount = false;
    fields.showDelete = false;
    fields.onClearSelection = std::move(onDismiss);
    auto* bar = new BatchOperationsBar(m_actions, &m_actions->queue(), std::move(fields), parent);
    bar->setObjectName(QStringLiteral("playlist-execution-batch-actions"));
    // What a bulk action leaves selected is the dialog's selection.
    connect(bar, &BatchOperationsBar::selectionChanged, this, [this](const QSet<qint64>& ids) { setSelection(ids); });
    return bar;
}

void HomeExecutionDownloadsView::updateBatchBar(QWidget* bar, QList<DownloadEntity> downloads, QSet<qint64> selection,
                                                QWidget* trailingAction)
{
    // The trailing action is set on each update, also when it is null. The missing ids are read
    // anew here, so the bar's state matches the files known to be missing at this moment.
    if (auto* shown = qobject_cast<BatchOperationsBar*>(bar)) {
        shown->setTrailingAction(trailingAction);
        shown->setState(DownloadList(downloads), selection, fileMissingIds());
    }
}

} // namespace tarvo
