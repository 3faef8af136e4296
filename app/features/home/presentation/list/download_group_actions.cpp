// The grouped rows' actions of DownloadListActions: open, reveal, copy, delete and the bulk
// start, pause, resume, retry and cancel over every member of a group.

#include "features/home/presentation/list/download_list_actions.h"

#include "features/home/presentation/list/download_grid_card.h"

#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/utils/file_utils.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/tinted_menu.h"
#include "core/theme/app_theme.h"
#include "features/home/presentation/list/download_group_card.h"

#include <QMenu>
#include <QPointer>

#include <stdexcept>

namespace tarvo {


// Resolves the members an action applies to from the group itself and the queue's current
// downloads. The snapshot source is held weakly, so once its owner is gone the group is resolved
// against an empty queue instead of failing.
QList<DownloadEntity> DownloadListActions::groupActionDownloads(const GroupedItem& group) const
{
    const auto snapshot = m_queue.snapshot.lock();
    const DownloadList queue = snapshot ? snapshot->currentDownloads() : DownloadList{};
    return resolveGroupedActionDownloads(group, queue);
}

// Feeds a group's members to the visitor, page by page where the history can supply pages, and
// otherwise in one call. Both parameters are taken by value because the coroutine outlives the
// caller's statement. The visitor in particular has to stay in this frame: the visitors passed in
// are coroutine lambdas, which read their captures from the closure whenever they resume.
QCoro::Task<> DownloadListActions::visitGroupPages(GroupedItem group,
                                                   std::function<QCoro::Task<>(QList<DownloadEntity>)> visitor)
{
    // Without a history entry or a page loader there is nothing to page through, so the members
    // known right now are visited once, possibly as an empty list.
    if (!group.entry || !m_memberPages) {
        QCoro::Task<> visit = visitor(groupActionDownloads(group));
        co_await visit;
        co_return;
    }
    // What the loop needs is copied into the frame: the entry, the loader and a guarded pointer.
    // The object may be destroyed during a co_await, and the loop then ends without touching its
    // fields.
    QPointer<DownloadListActions> self(this);
    const DownloadHistoryEntry entry = *group.entry;
    // An empty cursor asks for the first page; each later request passes the cursor that came with
    // the page before.
    std::optional<DownloadHistoryMemberCursor> cursor;
    auto load = m_memberPages;
    while (true) {
        // Each page only after the visitor is done with the previous one: the members may change
        // under a bulk action, and the cursor follows what was read.
        QCoro::Task<std::optional<DownloadHistoryMemberPage>> next = load(entry, cursor);
        const std::optional<DownloadHistoryMemberPage> page = co_await next;
        // A loader that yields no page ends the walk quietly; members of earlier pages keep what
        // was done to them.
        if (!self || !page)
            co_return;
        QCoro::Task<> visit = visitor(page->downloads);
        co_await visit;
        // Both the flag and the cursor are required. Going on with an empty cursor would request
        // the first page again and repeat the walk.
        if (!self || !page->hasMore || !page->nextCursor)
            co_return;
        cursor = page->nextCursor;
    }
}

// Starts the waiting members one after another, each awaited before the next. For members that are
// pending, downloading and queued, startNow runs for the first and third only. Nothing is loaded
// when the queue is already gone.
QCoro::Task<> DownloadListActions::startGroup(GroupedItem group)
{
    std::weak_ptr<DownloadStartRequests> starts = m_queue.starts;
    if (starts.expired())
        co_return;
    // The closure holds a weak pointer and not this, so the walk does not depend on the list
    // object while a member is being started.
    QCoro::Task<> walk = visitGroupPages(std::move(group), [starts](QList<DownloadEntity> page) -> QCoro::Task<> {
        for (const DownloadEntity& d : std::as_const(page)) {
            if (d.status != DownloadStatus::pending && d.status != DownloadStatus::queued)
                continue;
            // Locked anew for each member. The shared pointer keeps the queue alive across the
            // await below and lets go of it before the next member; a queue that has gone ends
            // this page.
            const auto queue = starts.lock();
            if (!queue)
                co_return;
            QCoro::Task<> one = queue->startNow(d.id);
            co_await one;
        }
    });
    co_await walk;
}

// Pauses members whose status is exactly downloading. Those being merged or converted are passed
// over, as are one-shot browser posts, which keep running. The result of each pause is dropped, so
// a refusal does not stop the walk.
QCoro::Task<> DownloadListActions::pauseGroup(GroupedItem group)
{
    std::weak_ptr<DownloadControl> control = m_queue.control;
    if (control.expired())
        co_return;
    QCoro::Task<> walk = visitGroupPages(std::move(group), [control](QList<DownloadEntity> page) -> QCoro::Task<> {
        for (const DownloadEntity& d : std::as_const(page)) {
            if (d.status != DownloadStatus::downloading || d.isOneShotBrowserPost())
                continue;
            const auto queue = control.lock();
            if (!queue)
                co_return;
            QCoro::Task<bool> one = queue->pauseDownload(d.id);
            co_await one;
        }
    });
    co_await walk;
}

// Resumes members whose status is paused. A member waiting for the network is left alone here,
// although the card's status text counts it among the paused ones.
QCoro::Task<> DownloadListActions::resumeGroup(GroupedItem group)
{
    std::weak_ptr<DownloadControl> control = m_queue.control;
    if (control.expired())
        co_return;
    QCoro::Task<> walk = visitGroupPages(std::move(group), [control](QList<DownloadEntity> page) -> QCoro::Task<> {
        for (const DownloadEntity& d : std::as_const(page)) {
            if (d.status != DownloadStatus::paused)
                continue;
            const auto queue = control.lock();
            if (!queue)
                co_return;
            QCoro::Task<bool> one = queue->resumeDownload(d.id);
            co_await one;
        }
    });
    co_await walk;
}

// Retries the failed members with one bulk call per page, adds up the outcome over the whole walk
// and reports it once at the end. Example: a page with 4 accepted and 1 refused, then a page with
// 3 accepted, gives 7 and 1, which shows the partial failure text.
QCoro::Task<> DownloadListActions::retryGroup(GroupedItem group)
{
    std::weak_ptr<DownloadBulkActions> bulk = m_queue.bulk;
    if (bulk.expired())
        co_return;
    QPointer<DownloadListActions> self(this);
    // First is the accepted count, second the refused one. The pair is shared because the visitor
    // adds to it from its own coroutine and the totals are read here after the walk.
    auto totals = std::make_shared<std::pair<int, int>>(0, 0);
    QCoro::Task<> walk = visitGroupPages(std::move(group), [bulk, totals](QList<DownloadEntity> page) -> QCoro::Task<> {
        QList<qint64> ids;
        for (const DownloadEntity& d : std::as_const(page))
            if (d.status == DownloadStatus::failed)
                ids.append(d.id);
        // A page without failed members makes no bulk call and leaves the totals as they are.
        if (ids.isEmpty())
            co_return;
        const auto queue = bulk.lock();
        if (!queue) {
            // A queue gone mid-walk took none of these.
            totals->second += int(ids.size());
            co_return;
        }
        QCoro::Task<DownloadBulkActions::BulkCount> run = queue->bulkRetry(ids);
        const DownloadBulkActions::BulkCount counts = co_await run;
        totals->first += counts.accepted;
        totals->second += counts.notAccepted;
    });
    co_await walk;
    // The walk may have taken long enough for the list or its view to go away; the snack bar needs
    // both this object and its context.
    if (!self || !mounted())
        co_return;
    if (totals->second < 1)
        AppSnackBar::success(m_context, l10n(QStringLiteral("batchOps.successRetry"), {{QStringLiteral("count"), QString::number(totals->first)}}));
    else
        AppSnackBar::warning(m_context, l10n(QStringLiteral("batchOps.partialFailure"),
                                           {{QStringLiteral("succeeded"), QString::number(totals->first)},
                                            {QStringLiteral("failed"), QString::number(totals->second)}}));
}

namespace {

// Cancels one download if the queue still exists, and otherwise does nothing. As a free coroutine
// it keeps its arguments in its own frame, so the plain lambda in cancelGroup can return the task
// without its captures being needed later. The locked pointer holds the queue until the
// cancellation is done.
QCoro::Task<> cancelOneThroughQueue(std::weak_ptr<DownloadControl> queue, qint64 id)
{
    if (const auto control = queue.lock()) {
        QCoro::Task<> one = control->cancelDownload(id);
        co_await one;
    }
}

} // namespace

// Ends an active batch session and then cancels its members one at a time. It reaches the queue
// and the session tracker through the two callbacks alone, and either may be empty: without
// endSession the members are still cancelled, without cancelOne the session still ends.
QCoro::Task<> cancelActivePlaylistGroup(GroupedItem group, std::function<QCoro::Task<>(qint64)> cancelOne,
                                        std::function<void(QString)> endSession)
{
    // A batch that has finished meanwhile is left alone: its members are the user's downloads now.
    if (!group.session || !group.session->isActive)
        co_return;
    // Taken before the session ends, which may change what the members can still do.
    QList<qint64> ids;
    // Members that can no longer be cancelled, judged at this moment, are dropped. Just the ids
    // are kept, as the statuses in the group are copies that go stale while the loop below awaits.
    for (const DownloadEntity& d : std::as_const(group.downloads))
        if (d.canCancel())
            ids.append(d.id);
    // The session ends first, so that no further member is queued while the others are cancelled.
    if (endSession)
        endSession(group.session->id);
    if (!cancelOne)
        co_return;
    for (const qint64 id : std::as_const(ids)) {
        QCoro::Task<> one = cancelOne(id);
        co_await one;
    }
}

// Supplies cancelActivePlaylistGroup with the real queue and session tracker. The flag chooses how
// the session closes: true ends it as finished, false cancels it. A group without an active
// session passes through without effect.
QCoro::Task<> DownloadListActions::cancelGroup(GroupedItem group, bool endSessionAsFinished)
{
    // Replaces the members by the resolved ones before the group is moved away, so the cancellable
    // ids come from the queue's current state.
    group.downloads = groupActionDownloads(group);
    // Weak copies for the two callbacks, which therefore work without this while the cancellations
    // are running.
    const std::weak_ptr<DownloadControl> control = m_queue.control;
    const std::weak_ptr<PlaylistSessionControl> sessions = m_queue.playlistSessions;
    // The row stops the batch; the tile closes it as finished, so the batch leaves the list with it.
    QCoro::Task<> run = cancelActivePlaylistGroup(
        std::move(group), [control](qint64 id) { return cancelOneThroughQueue(control, id); },
        [sessions, endSessionAsFinished](QString id) {
            if (const auto tracker = sessions.lock()) {
                if (endSessionAsFinished)
                    tracker->endPlaylistSession(id);
                else
                    tracker->cancelPlaylistSession(id);
            }
        });
    co_await run;
}

// Carries out the action of the row's main button. Each case moves the group into its own
// coroutine and awaits it, so this task completes when the whole action has; none completes at
// once.
QCoro::Task<> DownloadListActions::runGroupPrimaryAction(GroupedPrimaryAction action, GroupedItem group)
{
    switch (action) {
    case GroupedPrimaryAction::cancelSession: {
        QCoro::Task<> run = cancelGroup(std::move(group));
        co_await run;
        break;
    }
    case GroupedPrimaryAction::openCarousel: {
        QCoro::Task<> run = openGroup(std::move(group));
        co_await run;
        break;
    }
    case GroupedPrimaryAction::retry: {
        QCoro::Task<> run = retryGroup(std::move(group));
        co_await run;
        break;
    }
    case GroupedPrimaryAction::resume: {
        QCoro::Task<> run = resumeGroup(std::move(group));
        co_await run;
        break;
    }
    case GroupedPrimaryAction::pause: {
        QCoro::Task<> run = pauseGroup(std::move(group));
        co_await run;
        break;
    }
    case GroupedPrimaryAction::start: {
        QCoro::Task<> run = startGroup(std::move(group));
        co_await run;
        break;
    }
    case GroupedPrimaryAction::remove: {
        QCoro::Task<> run = deleteGroup(std::move(group));
        co_await run;
        break;
    }
    case GroupedPrimaryAction::none: break;
    }
}

// Opens the group in the image viewer or in the player, starting at the member chosen by
// decideGroupedCardOpenAction. The steps run from cheap to costly: the post handler, the choice of
// screen, the path check, the look at the file, and then the screen itself.
QCoro::Task<> DownloadListActions::openGroup(GroupedItem group)
{
    // A post handler that returns true has taken over the opening. If it is not set or returns
    // false, the post goes on like any other group.
    if (group.kind == GroupedItemKind::tiktokPost && m_openPost && m_openPost(group))
        co_return;
    const QList<DownloadEntity> downloads = groupActionDownloads(group);
    // This return has to stay ahead of decideGroupedCardOpenAction, which throws on an empty list.
    if (downloads.isEmpty())
        co_return;
    const std::optional<GroupedCardOpenAction> open = decideGroupedCardOpenAction(downloads, group.kind);
    if (!open)
        co_return;
    const DownloadEntity start = groupedCardOpenStart(*open);
    const bool carousel = std::holds_alternative<OpenImageCarousel>(*open);
    // A carousel needs the image viewer callback; a video or audio queue needs both the queue
    // callback and the player screen callback, since one without the other could not play the
    // group.
    if (carousel ? !m_menu.openImageViewer : !(m_menu.replacePlayQueue && m_menu.openPlayerScreen)) {
        // Without the player's screens here the start opens as a single download would.
        QCoro::Task<> run = openDownload(start);
        co_await run;
        co_return;
    }
    // No path means the start's file was not accepted as lying within its save folder, and nothing
    // is opened.
    const std::optional<QString> path = downloadFileWithinSaveFolder(start, QStringLiteral("open"));
    if (!path)
        co_return;
    QPointer<DownloadListActions> self(this);
    // Just the starting file is looked for, so other members of the queue may still be missing.
    // The object is checked again after the await because m_menu is read next.
    QCoro::Task<bool> check = filePresent(start, *path);
    if (!co_await check || !self)
        co_return;
    if (carousel) {
        m_menu.openImageViewer(start, std::get<OpenImageCarousel>(*open).downloads);
        co_return;
    }
    // The queue is the group's, so that the screen's next and previous stay inside it.
    const auto* video = std::get_if<OpenVideoQueue>(&*open);
    m_menu.replacePlayQueue(video ? video->downloads : std::get<OpenAudioQueue>(*open).downloads);
    // The queue is replaced before the screen opens, so the screen finds the group's members in
    // place. The flag tells it whether this is video; the pointer behind it refers to the local
    // open action, which stays in this frame during the await.
    QCoro::Task<> playing = m_menu.openPlayerScreen(start, video != nullptr);
    co_await playing;
}

QCoro::Task<> DownloadListActions::openGroupFolder(GroupedItem group)
{
    if (group.downloads.isEmpty())
        co_return;
    const DownloadEntity first = group.first();
    if (!FileUtils::resolvePathWithinRoot(first.filename, first.savePath)) {
        appLogger().warning(QStringLiteral("Refused to reveal grouped download outside its save directory: #%1").arg(first.id));
        co_return;
    }
    QCoro::Task<> reveal = revealDownloadFile(first, false);
    co_await reveal;
}

// Hands over the resolved members in one call, so the group is deleted as a unit. The returned
// bool is not used.
QCoro::Task<> DownloadListActions::deleteGroup(GroupedItem group)
{
    QCoro::Task<bool> remove = deleteDownloadsWithFileAwareness(groupActionDownloads(group));
    co_await remove;
}

// Retries failed members one by one and shows no message, unlike retryGroup, which sends whole
// pages and reports the totals. The tile's menu uses this variant.
QCoro::Task<> DownloadListActions::retryFailedMembers(GroupedItem group)
{
    std::weak_ptr<DownloadRetryRequests> retries = m_queue.retries;
    if (retries.expired())
        co_return;
    QCoro::Task<> walk = visitGroupPages(std::move(group), [retries](QList<DownloadEntity> page) -> QCoro::Task<> {
        for (const DownloadEntity& d : std::as_const(page)) {
            if (d.status != DownloadStatus::failed)
                continue;
            const auto queue = retries.lock();
            if (!queue)
                co_return;
            QCoro::Task<bool> one = queue->retryDownloadAccepted(d.id);
            co_await one;
        }
    });
    co_await walk;
}

// Builds the tile's menu for the caller to show; it is owned by parent. The group is copied into
// every action, so a choice acts on the group as it was when the menu was built. Opening goes
// through the caller's callback instead of openGroup.
QMenu* DownloadListActions::buildGroupGridMenu(const GroupedItem& group, std::function<void()> open, QWidget* parent)
{
    // Entries of one touch-friendly height; deleting reads in the theme's error colour, label and
    // icon alike, and a label too long for the menu is cut with an ellipsis.
    auto* menu = new TintedMenu(parent);
    menu->setObjectName(QStringLiteral("download_group_grid_menu_") + group.groupId);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding-top: 0; padding-bottom: 0; }"
                                       "QMenu::separator { height: 1px; margin-top: 7px; margin-bottom: 8px; }"));
    QPointer<DownloadListActions> self(this);
    const QColor iconColor = menu->palette().color(QPalette::Text);
    const QColor danger = QColor::fromRgba(AppTheme::installed().scheme.error);
    // The values decide which entries appear and in what order. Whatever is not open, retryFailed
    // or cancel falls into the last branch and becomes the delete entry, with a separator above
    // it.
    for (const QString& value : downloadGroupGridMenuValues(group)) {
        QString icon, label;
        QColor color = iconColor;
        if (value == QLatin1String("open")) {
            icon = QStringLiteral("open_in_new");
            label = l10n(QStringLiteral("playlistExecution.open"));
        } else if (value == QLatin1String("retryFailed")) {
            icon = QStringLiteral("refresh");
            label = l10n(QStringLiteral("common.retry"));
        } else if (value == QLatin1String("cancel")) {
            icon = QStringLiteral("cancel");
            label = l10n(QStringLiteral("downloads.cancel"));
        } else {
            menu->addSeparator();
            icon = QStringLiteral("delete_outline");
            label = l10n(QStringLiteral("common.delete"));
            color = danger;
        }
        QAction* action = menu->addAction(AppIcon::icon(icon, color, 20), label);
        action->setData(value);
        action->setObjectName(QStringLiteral("download_group_grid_action_") + value);
        // Delete is the entry given a colour of its own, so the label tint is applied to it and
        // the others keep the palette's text colour.
        if (color != iconColor)
            TintedMenu::tint(action, color);
        QObject::connect(action, &QAction::triggered, this, [self, value, group, open] {
            if (!self)
                return;
            if (value == QLatin1String("open")) {
                if (open)
                    open();
            } else if (value == QLatin1String("retryFailed")) {
                QCoro::connect(self->retryFailedMembers(group), self.data(), [] {});
            } else if (value == QLatin1String("cancel")) {
                // True closes the session as finished, so the batch leaves the list together with
                // the tile.
                QCoro::connect(self->cancelGroup(group, true), self.data(), [] {});
            } else {
                QCoro::connect(self->deleteGroup(group), self.data(), [] {});
            }
        });
    }
    menu->fitLabels();
    return menu;
}

// Builds the row's menu for the caller to show, owned by parent. anyFileMissing is passed on to
// groupCardMenuValues, which withholds the open and folder entries when a file is gone.
QMenu* DownloadListActions::buildGroupMenu(const GroupedItem& group, bool anyFileMissing, QWidget* parent)
{
    // Entries of one touch-friendly height, as the tile's menu; deleting reads in the danger
    // colour, its label as well as its icon.
    auto* menu = new TintedMenu(parent);
    menu->setObjectName(QStringLiteral("download-group-menu"));
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding-top: 0; padding-bottom: 0; }"));
    QPointer<DownloadListActions> self(this);
    const QColor iconColor = menu->palette().color(QPalette::Text);
    // Adds one entry and wires it up. The helper captures by reference and is used just while the
    // menu is being built; the connected slot copies what it needs.
    auto add = [&](const QString& value, const QString& icon, const QString& label, const QColor& color,
                   std::function<QCoro::Task<>()> run) {
        QAction* action = menu->addAction(AppIcon::icon(icon, color, 20), label);
        action->setData(value);
        action->setObjectName(QStringLiteral("download-group-action-") + value);
        if (value == QLatin1String("delete"))
            TintedMenu::tint(action, QColor::fromRgba(AppTheme::installed().roles.danger));
        // The run functions hold a plain this, so self is tested before one is called. It is also
        // the context for the coroutine's completion.
        QObject::connect(action, &QAction::triggered, this, [self, run] {
            if (self)
                QCoro::connect(run(), self.data(), [] {});
        });
    };
    for (const QString& value : groupCardMenuValues(group, anyFileMissing)) {
        if (value == QLatin1String("open")) {
            // One member that is not an image by file name is enough to turn the entry from
            // viewing images into playing.
            const bool images = std::all_of(group.downloads.begin(), group.downloads.end(),
                                            [](const DownloadEntity& d) { return FileUtils::isImageFile(d.filename); });
            add(value, images ? QStringLiteral("collections") : QStringLiteral("play_arrow"),
                images ? l10n(QStringLiteral("contextMenu.viewImages")) : l10n(QStringLiteral("player.play")), iconColor,
                [this, group] { return openGroup(group); });
        } else if (value == QLatin1String("folder")) {
            add(value, QStringLiteral("folder_open"), l10n(QStringLiteral("contextMenu.showInFolder")), iconColor,
                [this, group] { return openGroupFolder(group); });
            menu->addSeparator();
        } else if (value == QLatin1String("copyUrl")) {
            // Copied out of the group, so the action carries a single download instead of the full
            // member list.
            const DownloadEntity first = group.first();
            add(value, QStringLiteral("content_copy"), l10n(QStringLiteral("contextMenu.copyUrl")), iconColor,
                [this, first] { return copyDownloadUrl(first); });
            menu->addSeparator();
        } else if (value == QLatin1String("delete")) {
            add(value, QStringLiteral("delete_outline"), l10n(QStringLiteral("contextMenu.deleteAll")), QColor::fromRgba(0xFFDC2626),
                [this, group] { return deleteGroup(group); });
        }
    }
    menu->fitLabels();
    return menu;
}

} // namespace tarvo
