/*
 * Carries out the actions on followed sources as coroutines and publishes idle, loading or error
 * through stateChanged(). A check runs the repository's scan, then delivers notices, then offers
 * pending items to the automatic download callback. The two later steps read the local data source
 * and not the scan's result, so items left over from an earlier run are taken up as well.
 * Subscribing, unsubscribing and the watch settings share underLoading(), while notices, admission
 * and pausing leave the state alone.
 */
#include "features/youtube_channel/presentation/channel_subscription_notifier.h"

#include "core/errors/caught_error_text.h"
#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "features/youtube_channel/domain/entities/followed_source_identity.h"

#include <QPointer>
#include <QSet>

namespace tarvo {

ChannelSubscriptionNotifier::ChannelSubscriptionNotifier(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    // The clock and the admission roads get defaults here because later code dereferences both
    // without a test. The notification center and the desktop callbacks may stay empty and are
    // tested where they are used.
    if (!m_deps.clock)
        m_deps.clock = systemClock();
    if (!m_deps.admissionRoads)
        m_deps.admissionRoads = std::make_shared<FollowingAdmissionRoads>();
}

void ChannelSubscriptionNotifier::setState(Status status, QString error)
{
    State next{status, std::move(error)};
    // An unchanged state emits nothing, so setting loading twice in a row reaches listeners once.
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

QCoro::Task<std::shared_ptr<ChannelSubscriptionRepository>> ChannelSubscriptionNotifier::repository()
{
    QCoro::Task<std::shared_ptr<ChannelSubscriptionRepository>> waiting = m_deps.repository();
    co_return co_await waiting;
}

QCoro::Task<Result<void>> ChannelSubscriptionNotifier::underLoading(
    std::function<QCoro::Task<Result<void>>(ChannelSubscriptionRepository&)> call)
{
    setState(Status::loading);
    // This object can be deleted while the coroutine waits; the state is set afterwards only if
    // the pointer still holds.
    QPointer<ChannelSubscriptionNotifier> self(this);
    Result<void> result;
    try {
        QCoro::Task<std::shared_ptr<ChannelSubscriptionRepository>> waiting = repository();
        const std::shared_ptr<ChannelSubscriptionRepository> repo = co_await waiting;
        QCoro::Task<Result<void>> running = call(*repo);
        result = co_await running;
    } catch (const Exception& e) {
        // A repository that cannot be built throws, and ends as the same kind of failed result as
        // a call that fails.
        result = Result<void>::failure(e);
    }
    // The result still goes to the caller when the notifier is gone; only the state change is
    // dropped.
    if (!self)
        co_return result;
    if (const Exception* error = result.exceptionOrNull())
        setState(Status::error, error->message());
    else
        setState(Status::idle);
    co_return result;
}

QCoro::Task<Result<void>> ChannelSubscriptionNotifier::subscribe(ChannelInfo info)
{
    // The lambda holds its own copy of the channel, since it is called only after the repository
    // has been waited for.
    QCoro::Task<Result<void>> following =
        underLoading([info](ChannelSubscriptionRepository& repo) { return repo.subscribe(info); });
    co_return co_await following;
}

QCoro::Task<> ChannelSubscriptionNotifier::unsubscribe(QString sourceId)
{
    QCoro::Task<Result<void>> leaving =
        underLoading([sourceId](ChannelSubscriptionRepository& repo) { return repo.unsubscribe(sourceId); });
    co_await leaving;
}

QCoro::Task<int> ChannelSubscriptionNotifier::checkSourceNow(QString sourceId)
{
    setState(Status::loading);
    QPointer<ChannelSubscriptionNotifier> self(this);
    try {
        // Read anew for each check, so a changed schedule counts from the next one.
        QCoro::Task<SubscriptionScanSchedule> reading = m_deps.localDataSource->getScanSchedule();
        const SubscriptionScanSchedule schedule = co_await reading;
        QCoro::Task<std::shared_ptr<ChannelSubscriptionRepository>> waiting = repository();
        const std::shared_ptr<ChannelSubscriptionRepository> repo = co_await waiting;
        QCoro::Task<Result<SubscriptionCheckResult>> checking = repo->checkChannel(sourceId, schedule);
        const Result<SubscriptionCheckResult> result = co_await checking;
        // A failed scan throws here, so no notices or downloads are attempted and the handler
        // below sets the error state.
        const SubscriptionCheckResult found = result.dataOrThrow();
        // No source is named here, so waiting items of other sources can be announced too; the
        // admission that follows is limited to this source.
        QCoro::Task<> delivering = deliverPendingNotifications();
        co_await delivering;
        QCoro::Task<> admitting = admitAutomaticDownloads({sourceId});
        co_await admitting;
        if (self)
            setState(Status::idle);
        co_return found.newItemCount;
    } catch (const Exception& e) {
        if (self)
            setState(Status::error, e.message());
        throw;
    }
}

QCoro::Task<int> ChannelSubscriptionNotifier::checkAllForNewVideos()
{
    setState(Status::loading);
    QPointer<ChannelSubscriptionNotifier> self(this);
    try {
        QCoro::Task<std::shared_ptr<ChannelSubscriptionRepository>> waiting = repository();
        const std::shared_ptr<ChannelSubscriptionRepository> repo = co_await waiting;
        QCoro::Task<Result<int>> checking = repo->checkAllChannelsForNewVideos();
        const Result<int> result = co_await checking;
        // A failure is only logged at this point, because the sources that did succeed may have
        // stored new items. Those are processed first, and dataOrThrow() raises the failure
        // afterwards.
        if (const Exception* error = result.exceptionOrNull())
            appLogger().error(QStringLiteral("Failed to check followed sources"), error->toString());
        bool processed = true;
        try {
            QCoro::Task<> processing = processPersistedDiscoveries();
            co_await processing;
        } catch (...) {
            processed = false;
            // If the scan succeeded, the processing error is the one to report. If the scan failed
            // too, the processing error is just logged, so that the caller receives the scan's
            // failure.
            if (result.isSuccess())
                throw;
            appLogger().warning(QStringLiteral("Could not process discoveries after a partial source failure"),
                                caughtErrorText(std::current_exception()));
        }
        Q_UNUSED(processed);
        const int total = result.dataOrThrow();
        if (self)
            setState(Status::idle);
        co_return total;
    } catch (const Exception& e) {
        if (self)
            setState(Status::error, e.message());
        throw;
    }
}

QCoro::Task<> ChannelSubscriptionNotifier::processPersistedDiscoveries()
{
    // Delivery catches its own exceptions, so a notice that cannot be shown does not hold up the
    // downloads.
    QCoro::Task<> delivering = deliverPendingNotifications();
    co_await delivering;
    QCoro::Task<QList<SubscribedChannel>> listing = m_deps.localDataSource->getAllSubscriptions();
    const QList<SubscribedChannel> sources = co_await listing;
    QStringList ids;
    // Paused and notify-only sources are listed as well; admitAutomaticDownloads() leaves them
    // out.
    for (const SubscribedChannel& source : sources)
        ids << source.channelId;
    QCoro::Task<> admitting = admitAutomaticDownloads(ids);
    co_await admitting;
}

namespace {

// Whether a source may download by itself right now. An empty value, as for a source no longer
// followed, is not eligible, nor is one whose last check ended in a demand for sign-in.
bool followingAutoEligible(const std::optional<SubscribedChannel>& source)
{
    return source && !source->isPaused && source->lastCheckErrorCode != subscriptionCheckCode::authenticationRequired
           && source->watchMode == SubscriptionWatchMode::notifyAndAutoDownload;
}

} // namespace

QCoro::Task<> ChannelSubscriptionNotifier::admitAutomaticDownloads(QStringList sourceIds)
{
    // Read from the shared roads at the start of each run and kept as a copy until its end.
    // Without a callback no item is touched, so all of them stay pending for a later run.
    const FollowingAutoDownloadAdmission callback = m_deps.admissionRoads->automatic;
    if (!callback)
        co_return;
    ChannelSubscriptionLocalDataSource& local = *m_deps.localDataSource;
    for (const QString& sourceId : sourceIds) {
        QCoro::Task<std::optional<SubscribedChannel>> reading = local.getByChannelId(sourceId);
        const std::optional<SubscribedChannel> source = co_await reading;
        if (!followingAutoEligible(source))
            continue;
        const std::optional<SubscriptionAutoDownloadConfig> config =
            SubscriptionAutoDownloadConfig::tryParse(source->autoDownloadOptionsJson);
        // Lookbacks from 1 to 720 hours pass, both ends included. validate() returns an error
        // code, so a value means the configuration is unusable; `!config` has to be tested before
        // it.
        if (!source->autoDownloadEnabledAt || source->autoDownloadLookbackHours < SubscriptionAutoDownloadPolicy::kMinLookbackHours
            || source->autoDownloadLookbackHours > SubscriptionAutoDownloadPolicy::kMaxLookbackHours || !config
            || config->validate())
            continue;
        QCoro::Task<QList<SubscriptionDiscoveredItem>> pending =
            local.getPendingAutoDownloadItems(*source, m_deps.clock->now());
        const QList<SubscriptionDiscoveredItem> items = co_await pending;
        for (const SubscriptionDiscoveredItem& item : items) {
            // Each admission waits, and meanwhile the source can be paused, removed or given other
            // settings, so it is read again before every item.
            QCoro::Task<std::optional<SubscribedChannel>> again = local.getByChannelId(sourceId);
            const std::optional<SubscribedChannel> now = co_await again;
            // Both the item list and `config` come from the first reading. Any difference makes
            // them outdated, so the rest of this source's items are left for a later run and the
            // loop goes on to the next source.
            if (!followingAutoEligible(now) || now->autoDownloadEnabledAt != source->autoDownloadEnabledAt
                || now->autoDownloadLookbackHours != source->autoDownloadLookbackHours
                || now->autoDownloadOptionsJson != source->autoDownloadOptionsJson)
                break;
            // The address stays blank in this shared part; the callback below fills it in for its
            // item.
            const FollowingAdmissionRequest base{QString(), config->presetId, config->preset, config->destinationPath,
                                                 config->collectionId};
            // This lambda is itself a coroutine, and its captures live in the lambda object, not
            // in the coroutine's frame. The object must therefore outlive the task, which holds
            // because admitDiscoveredItem() takes it by value and waits for the task.
            Admission admission = [callback, base](QString url) -> QCoro::Task<std::optional<qint64>> {
                FollowingAdmissionRequest request = base;
                request.sourceUrl = url;
                QCoro::Task<std::optional<qint64>> admitting = callback(request);
                co_return co_await admitting;
            };
            // With the code "interrupted", a callback that gives no download id leaves the item
            // failed instead of not requested. The answer is not used: one failed item does not
            // stop the next.
            QCoro::Task<bool> admitting = admitDiscoveredItem(item, admission, QStringLiteral("interrupted"));
            co_await admitting;
        }
    }
}

QCoro::Task<bool> ChannelSubscriptionNotifier::admitDiscoveredItem(SubscriptionDiscoveredItem item, Admission admission,
                                                                  std::optional<QString> nullFailureCode)
{
    // This goes by the caller's copy of the item, which may be out of date; tryBeginAdmission()
    // then decides on the stored one.
    if (item.admissionState == SubscriptionAdmissionState::admitted)
        co_return true;
    ChannelSubscriptionLocalDataSource& local = *m_deps.localDataSource;
    // Tells the failure path whether the item was claimed. If claiming itself throws, this is
    // still false and no failure is written for the item.
    bool begun = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> beginning = local.tryBeginAdmission(item.id);
        begun = co_await beginning;
        // The claim was refused, so the item's stored state is left as it is and the callback does
        // not run.
        if (!begun)
            co_return false;
        QCoro::Task<std::optional<qint64>> admitting = admission(item.sourceUrl);
        const std::optional<qint64> downloadId = co_await admitting;
        if (!downloadId) {
            if (nullFailureCode) {
                QCoro::Task<> failing = local.failAdmission(*nullFailureCode, item.id);
                co_await failing;
            } else {
                QCoro::Task<> resetting = local.resetAdmission(item.id);
                co_await resetting;
            }
            co_return false;
        }
        QCoro::Task<> completing = local.completeAdmission(*downloadId, item.id);
        co_await completing;
        co_return true;
    } catch (...) {
        // Only kept here and handled after the block, because C++ does not allow co_await inside a
        // catch handler and storing the failure has to be awaited.
        failure = std::current_exception();
    }
    appLogger().error(QStringLiteral("Following download admission failed"), caughtErrorText(failure));
    if (begun) {
        // If this write fails as well, it is logged and the caller still gets false, not an
        // exception.
        try {
            QCoro::Task<> failing = local.failAdmission(QStringLiteral("admission_failed"), item.id);
            co_await failing;
        } catch (...) {
            appLogger().error(QStringLiteral("Following admission failure state could not be persisted"),
                              caughtErrorText(std::current_exception()));
        }
    }
    co_return false;
}

// The wording depends on the platform, which is derived from the source's id; YouTube uses the
// text after the switch.
QString ChannelSubscriptionNotifier::inAppTitle(const SubscriptionDiscoveredItem& item)
{
    const TrNamedArgs channel{{QStringLiteral("channel"), item.channelName}};
    switch (FollowedSourceIdentity::platformOf(item.channelId)) {
    case FollowedSourcePlatform::tiktok: return l10n(QStringLiteral("following.noticePostedVideo"), channel);
    case FollowedSourcePlatform::instagram: return l10n(QStringLiteral("following.noticePostedInstagram"), channel);
    case FollowedSourcePlatform::youtube: break;
    }
    return l10n(QStringLiteral("following.noticeUploadedVideo"), channel);
}

std::pair<QString, QString> ChannelSubscriptionNotifier::desktopNoticeText(const QList<SubscriptionDiscoveredItem>& items)
{
    // A single item is announced by its channel and title. Five items from two sources give a
    // title counting 5 and a body counting 2.
    if (items.size() == 1)
        return {items.first().channelName, items.first().title};
    QSet<QString> sources;
    for (const SubscriptionDiscoveredItem& item : items)
        sources.insert(item.channelId);
    // The count is passed twice: as a number it selects the plural form, as text it fills the
    // placeholder.
    const auto counted = [](const QString& key, qsizetype count) {
        return l10nPlural(key, count, {{QStringLiteral("count"), QString::number(count)}});
    };
    return {counted(QStringLiteral("following.noticeNewUploads"), items.size()),
            counted(QStringLiteral("following.noticeFromSources"), sources.size())};
}

// Announces the unnotified items in the app and, if enabled, on the desktop, then marks them.
// Marking comes last, so an exception on the way leaves them unnotified and the next delivery
// takes them up again. Exceptions end here and do not reach the caller.
QCoro::Task<> ChannelSubscriptionNotifier::deliverPendingNotifications()
{
    try {
        QCoro::Task<QList<SubscriptionDiscoveredItem>> reading = m_deps.localDataSource->getUnnotifiedItems();
        const QList<SubscriptionDiscoveredItem> items = co_await reading;
        if (items.isEmpty())
            co_return;
        // A missing callback counts as switched off.
        const bool desktop = m_deps.desktopNotificationsEnabled && m_deps.desktopNotificationsEnabled();
        QList<qint64> ids;
        for (const SubscriptionDiscoveredItem& item : items) {
            // Collected before the test for a notification center, so items are marked as notified
            // even when there is none.
            ids << item.id;
            if (!m_deps.notificationCenter)
                continue;
            const QMap<QString, QString> metadata{
                {QStringLiteral("channelId"), item.channelId},
                {QStringLiteral("videoId"), item.videoId},
                {QStringLiteral("sourceUrl"), item.sourceUrl},
                {QStringLiteral("followingItemId"), QString::number(item.id)},
                {QStringLiteral("platform"), followedSourcePlatformName(FollowedSourceIdentity::platformOf(item.channelId))}};
            // The key is built from the item's id, so a repeated delivery passes the same key for
            // the same item.
            m_deps.notificationCenter->add(AppNotificationType::followingNewUpload, inAppTitle(item), item.title,
                                           QStringLiteral("following:") + QString::number(item.id), metadata);
        }
        bool shown = false;
        if (desktop && m_deps.showDesktopNotice) {
            const auto [title, body] = desktopNoticeText(items);
            // Goes by the number of items, not of sources: two items from one source still open
            // the list without a selection.
            const std::optional<qint64> selected =
                items.size() == 1 ? std::optional<qint64>(items.first().subscriptionId) : std::nullopt;
            // Copied into the notice's handler so that a click long after this coroutine has ended
            // needs neither its frame nor this object.
            auto open = m_deps.openFollowing;
            // The body is read as markup by notification servers: a title's own "<" stays text.
            QCoro::Task<bool> showing = m_deps.showDesktopNotice(title, body.toHtmlEscaped(), [open, selected] {
                if (open)
                    open(selected);
            });
            shown = co_await showing;
        }
        // The items are marked even if no desktop notice appeared; `shown` passes on whether one
        // did.
        QCoro::Task<> marking = m_deps.localDataSource->markItemsNotified(ids, m_deps.clock->now(), shown);
        co_await marking;
    } catch (...) {
        appLogger().debug(QStringLiteral("Following notification bridge failed: ") +
                          caughtErrorText(std::current_exception()));
    }
}

QCoro::Task<> ChannelSubscriptionNotifier::markItemsSeen(QList<qint64> itemIds)
{
    QCoro::Task<> marking = m_deps.localDataSource->markItemsSeenByIds(itemIds);
    co_await marking;
}

QCoro::Task<> ChannelSubscriptionNotifier::setPaused(QString sourceId, bool paused)
{
    // Runs outside underLoading(), so pausing shows neither loading nor an error; an exception is
    // only logged.
    try {
        QCoro::Task<std::shared_ptr<ChannelSubscriptionRepository>> waiting = repository();
        const std::shared_ptr<ChannelSubscriptionRepository> repo = co_await waiting;
        QCoro::Task<Result<void>> pausing = repo->setPaused(sourceId, paused);
        co_await pausing;
    } catch (...) {
        appLogger().debug(QStringLiteral("Following pause failed: ") + caughtErrorText(std::current_exception()));
    }
}

QCoro::Task<bool> ChannelSubscriptionNotifier::setWatchConfiguration(
    QString sourceId, std::optional<SubscriptionAutoDownloadConfig> configuration, qint64 lookbackHours,
    SubscriptionWatchMode mode)
{
    // The settings are captured by value because the call runs only once the repository is ready.
    // The caller gets a plain yes or no, and the message of a failure is found in the state.
    QCoro::Task<Result<void>> storing = underLoading([=](ChannelSubscriptionRepository& repo) {
        return repo.setWatchConfiguration(sourceId, configuration, lookbackHours, mode);
    });
    const Result<void> stored = co_await storing;
    co_return stored.isSuccess();
}

} // namespace tarvo
