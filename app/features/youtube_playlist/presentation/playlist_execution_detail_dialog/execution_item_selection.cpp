/*
 * Tracks which items of an execution are selected and carries out their deletion. An item can be
 * selected by its key, which also covers items without downloads, or through any of its download
 * ids, which live in the downloads view's selection or in a set kept here when there is no view.
 * Deletion marks the items as being removed, lets the view delete their downloads and then has the
 * repository drop the items. Every way out of that sequence must release the mark, since a marked
 * item can be neither selected in its row nor deleted again.
 */
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_item_selection.h"

#include "core/errors/app_exception.h"
#include "core/errors/caught_error_text.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/widgets/app_snack_bar.h"
#include "features/youtube_playlist/domain/repositories/playlist_execution_repository.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/execution_detail_rules.h"
#include "features/youtube_playlist/presentation/providers/execution_downloads_view.h"

#include <QCoroFuture>
#include <QPointer>

namespace tarvo {

namespace detail_rules = execution_detail_rules;

// The repository and the view may be null: without the first nothing is deleted, without the
// second the selection is kept here. The host is where messages about failures appear.
ExecutionItemSelection::ExecutionItemSelection(QString executionId, std::shared_ptr<PlaylistExecutionRepository> repository,
                                               std::function<DownloadList()> downloads, ExecutionDownloadsView* view,
                                               QWidget* host)
    : m_executionId(std::move(executionId)),
      m_repository(std::move(repository)),
      m_downloads(std::move(downloads)),
      m_view(view),
      m_host(host)
{
}

ExecutionItemSelection::~ExecutionItemSelection() = default;

// Returns a copy, so callers change it freely and hand it back through setBatchSelection.
QSet<qint64> ExecutionItemSelection::batchSelection() const
{
    return m_view ? m_view->selection() : m_ownSelection;
}

void ExecutionItemSelection::setBatchSelection(QSet<qint64> ids)
{
    if (m_view)
        m_view->setSelection(std::move(ids));
    else
        m_ownSelection = std::move(ids);
}

QSet<qint64> ExecutionItemSelection::pendingDeletionIds() const
{
    return m_view ? m_view->pendingDeletionIds() : QSet<qint64>{};
}

// One selected download out of several is enough for the whole item to count as selected.
bool ExecutionItemSelection::isItemSelected(const PlaylistExecutionItem& item) const
{
    if (m_selectedKeys.contains(item.videoId))
        return true;
    const QSet<qint64> selection = batchSelection();
    for (const qint64 id : detail_rules::downloadIdsFor(item))
        if (selection.contains(id))
            return true;
    return false;
}

// Changes the caller's copy of the id set but the key set directly. The caller has to store the
// ids with setBatchSelection afterwards, which lets a whole page be marked with one store.
void ExecutionItemSelection::markItem(QSet<qint64>& selection, const PlaylistExecutionItem& item, bool selected)
{
    for (const qint64 id : detail_rules::downloadIdsFor(item)) {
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

void ExecutionItemSelection::toggleItemSelection(const PlaylistExecutionItem& item, bool selected)
{
    QSet<qint64> selection = batchSelection();
    markItem(selection, item, selected);
    setBatchSelection(std::move(selection));
    // Emitted after both the ids and the keys are stored, so listeners read a consistent
    // selection.
    Q_EMIT changed();
}

void ExecutionItemSelection::togglePageSelection(const QList<PlaylistExecutionItem>& items)
{
    if (items.isEmpty())
        return;
    // Unless every item is selected, all of them become selected: with A on and B off the first
    // call selects both, and the next one clears both.
    bool allSelected = true;
    for (const PlaylistExecutionItem& item : items)
        allSelected = allSelected && isItemSelected(item);
    QSet<qint64> selection = batchSelection();
    for (const PlaylistExecutionItem& item : items)
        markItem(selection, item, !allSelected);
    setBatchSelection(std::move(selection));
    Q_EMIT changed();
}

void ExecutionItemSelection::clearSelection()
{
    const bool hadKeys = !m_selectedKeys.isEmpty();
    // The keys go first, so whatever reacts to the view's new selection no longer finds them.
    m_selectedKeys.clear();
    if (!batchSelection().isEmpty())
        setBatchSelection({});
    if (hadKeys)
        Q_EMIT changed();
}

// Tells whether deleting now would do something for this item. `deletableIds` holds downloads that
// are selected and may be deleted, `knownIds` every download still in the queue.
bool ExecutionItemSelection::hasDeletableSelection(const PlaylistExecutionItem& item, const QSet<qint64>& selection,
                                                   const QSet<qint64>& deletableIds, const QSet<qint64>& knownIds) const
{
    if (m_removingKeys.contains(item.videoId))
        return false;
    bool selected = m_selectedKeys.contains(item.videoId);
    const QList<qint64> ids = detail_rules::downloadIdsFor(item);
    for (const qint64 id : ids)
        selected = selected || selection.contains(id);
    if (!selected)
        return false;
    // An item that never had a download can be removed on the strength of its state alone.
    if (ids.isEmpty())
        return detail_rules::isPlaceholderDeletable(item);
    for (const qint64 id : ids)
        if (selection.contains(id) && deletableIds.contains(id))
            return true;
    if (!detail_rules::isPlaceholderDeletable(item))
        return false;
    // A failed item with downloads 4 and 5 can go once neither is in the queue. If 5 is still
    // there but cannot be deleted, the item stays.
    for (const qint64 id : ids)
        if (knownIds.contains(id))
            return false;
    return true;
}

void ExecutionItemSelection::releaseRemoving(const QSet<QString>& keys)
{
    m_removingKeys -= keys;
    Q_EMIT changed();
}

void ExecutionItemSelection::failRemoval(const QSet<QString>& keys, std::exception_ptr failure)
{
    // Released before the message is shown, so the items can be chosen again for another attempt.
    releaseRemoving(keys);
    AppSnackBar::error(m_host, readableMessageFromText(caughtErrorText(failure)));
}

// The items are taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<> ExecutionItemSelection::deleteSelectedExecutionItems(QList<PlaylistExecutionItem> items)
{
    if (!m_repository)
        co_return;
    const QSet<qint64> selection = batchSelection();
    const DownloadList downloads = m_downloads ? m_downloads() : DownloadList{};
    // Limits the deletable ids to the given items; the batch selection may also hold downloads
    // that belong to none of them.
    QSet<qint64> candidates;
    for (const PlaylistExecutionItem& item : items)
        for (const qint64 id : detail_rules::downloadIdsFor(item))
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
    // An item selected by its key brings in all its downloads: with 4 and 5 on the item and only 4
    // in the batch selection, both are requested.
    QSet<qint64> requested = selection;
    for (const PlaylistExecutionItem& item : std::as_const(targets)) {
        keys.insert(item.videoId);
        if (m_selectedKeys.contains(item.videoId))
            for (const qint64 id : detail_rules::downloadIdsFor(item))
                requested.insert(id);
    }
    // Set before the first wait. A second call made meanwhile finds these items not deletable, so
    // nothing is requested twice.
    m_removingKeys += keys;
    Q_EMIT changed();

    // This object can be destroyed during a wait. The weak pointer reveals that afterwards, and
    // the local copy keeps the repository alive until its answer arrives.
    QPointer<ExecutionItemSelection> self(this);
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_repository;
    QList<DownloadEntity> toDelete;
    std::exception_ptr failure;
    try {
        QFuture<QList<DownloadEntity>> reading = repository->getItemDeletionDownloads(m_executionId, keys, requested);
        toDelete = co_await reading;
    } catch (...) {
        // The exception is carried out of the handler so that the check for a destroyed object
        // comes before any member is used.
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
    // Both callbacks hold copies and the weak pointer, so they do not depend on this coroutine's
    // frame or on this object still existing.
    auto onAccepted = [self, targets, requested](QSet<qint64> accepted) {
        if (self)
            QCoro::connect(self->commitItemRemoval(targets, requested, accepted), self.data(), [] {});
    };
    auto onUndone = [self, keys] {
        // Only the removal mark is lifted; items selected by key stay selected.
        if (self)
            self->releaseRemoving(keys);
    };
    QCoro::Task<bool> deleting = m_view->deleteDownloads(toDelete, onAccepted, onUndone);
    const bool asked = co_await std::move(deleting);
    // On true the items stay marked, and the mark is lifted later by the accepted or the undone
    // callback.
    if (!asked && self)
        self->releaseRemoving(keys);
}

// Has the repository remove the targets, given the downloads whose deletion was accepted. Then it
// lifts the mark, whether the removal succeeded or failed, as long as this object still exists.
QCoro::Task<> ExecutionItemSelection::commitItemRemoval(QList<PlaylistExecutionItem> targets,
                                                               QSet<qint64> requested, QSet<qint64> accepted)
{
    QSet<QString> keys;
    QStringList videoIds;
    for (const PlaylistExecutionItem& item : std::as_const(targets)) {
        keys.insert(item.videoId);
        videoIds << item.videoId;
    }
    QPointer<ExecutionItemSelection> self(this);
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_repository;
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
    // Items the repository kept stay selected by key. This comes before the release, whose signal
    // makes listeners read the new state.
    m_selectedKeys -= result.removedVideoIds;
    releaseRemoving(keys);
    int failed = 0;
    // A kept item counts as failed, once, if one of its requested downloads was not accepted. With
    // three targets of which one is kept, requested 4 and 5 and accepted only 4, the message says
    // two succeeded and one failed.
    for (const PlaylistExecutionItem& item : std::as_const(targets)) {
        if (!result.retainedVideoIds.contains(item.videoId))
            continue;
        for (const qint64 id : detail_rules::downloadIdsFor(item))
            if (requested.contains(id) && !accepted.contains(id)) {
                ++failed;
                break;
            }
    }
    if (failed > 0)
        AppSnackBar::warning(m_host, l10n(QStringLiteral("batchOps.partialFailure"),
                                        {{QStringLiteral("succeeded"), QString::number(targets.size() - failed)},
                                         {QStringLiteral("failed"), QString::number(failed)}}));
}

// Handles deletions started from a card instead of from the selection, for one item at a time.
void ExecutionItemSelection::removeAcceptedOutputs(const QString& itemKey, const QSet<qint64>& accepted)
{
    // The dialog's own deletion removes its items itself.
    if (accepted.isEmpty() || m_removingKeys.contains(itemKey) || !m_repository)
        return;
    // The watched page brings the change; a failure is only logged, as the downloads are gone.
    auto remove = [](std::shared_ptr<PlaylistExecutionRepository> repository, QString executionId, QString key,
                     QSet<qint64> ids) -> QCoro::Task<> {
        // Everything needed comes in as a parameter by value and so lives in the coroutine's
        // frame. Captures would live in the closure, a local that is gone once the outer function
        // returns.
        try {
            QFuture<PlaylistExecutionItemRemovalResult> removing =
                repository->removeItemsAfterDownloadDeletion(executionId, {key}, ids);
            co_await removing;
        } catch (...) {
            appLogger().warning(QStringLiteral("[Playlist execution] Removing item %1 of %2 after its deletion failed: %3")
                                    .arg(key, executionId, caughtErrorText(std::current_exception())));
        }
    };
    // Started and not waited for; with `this` as its context, the empty continuation is dropped if
    // this object goes first.
    QCoro::connect(remove(m_repository, m_executionId, itemKey, accepted), this, [] {});
}

} // namespace tarvo
