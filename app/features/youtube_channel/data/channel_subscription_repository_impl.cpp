/*
 * Follows YouTube, TikTok and Instagram sources and scans them for new videos, turning failures
 * into Result values. Following a source stores its row, then a baseline of its first page, so
 * that later scans have a cursor to compare with. A scan loads the first page, goes deeper when
 * the cursor is missing or dates need a backfill, and hands the candidates to the local data
 * source to reconcile. The scan of all sources runs the single-source check in small batches. The
 * platforms differ in how a page is loaded and how the storage id is derived, and share the rest.
 */
#include "features/youtube_channel/data/channel_subscription_repository_impl.h"

#include "core/errors/caught_error_text.h"
#include "core/logging/app_logger.h"
#include "core/utils/clock_waits.h"
#include "features/downloads/domain/entities/gallery_dl_exception.h"
#include "features/youtube_channel/domain/entities/followed_source_identity.h"
#include "features/youtube_channel/domain/subscription_check_timing.h"
#include "features/youtube_channel/domain/subscription_discovery_candidates.h"

#include <QObject>

#include <vector>

namespace tarvo {

namespace {

// Gives the checks on input and on resolved identities one exception type, whether it is returned
// as a failure or thrown inside a guarded coroutine.
ValidationException subscriptionInvalid(const QString& message)
{
    return ValidationException(AppException::validation(message));
}

// Runs a forwarding call so that any failure becomes the result's.
template <class T, class Body>
QCoro::Task<Result<T>> subscriptionGuarded(Body body)
{
    // The body is a by-value parameter, so it lives in this coroutine's frame until the inner task
    // ends. A lambda that is itself a coroutine, as in the scan of all sources, reads its captures
    // from there after each suspension; a reference to a temporary lambda would dangle.
    try {
        if constexpr (std::is_void_v<T>) {
            QCoro::Task<> running = body();
            co_await running;
            co_return Result<T>::success();
        } else {
            QCoro::Task<T> running = body();
            T value = co_await running;
            co_return Result<T>::success(std::move(value));
        }
    } catch (const Exception& e) {
        co_return Result<T>::failure(e);
    } catch (...) {
        // Anything that isn't an Exception is reduced to its text, so callers have a single error
        // type to handle.
        co_return Result<T>::failure(Exception(caughtErrorText(std::current_exception())));
    }
}

// Blank text counts as absent, but text that passes is returned untrimmed, so a cursor is compared
// exactly as it was stored.
std::optional<QString> nonBlank(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// Drops entries without a usable id, since the id serves as cursor and as the key for removing
// duplicates. The order is kept, because callers take the first entry as the latest video.
QList<PlaylistVideo> withIds(const QList<PlaylistVideo>& videos)
{
    QList<PlaylistVideo> kept;
    for (const PlaylistVideo& video : videos)
        if (!video.id.trimmed().isEmpty())
            kept << video;
    return kept;
}

} // namespace

ChannelSubscriptionRepositoryImpl::ChannelSubscriptionRepositoryImpl(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    // The other methods dereference the clock without a check, so a missing one has to be replaced
    // here.
    if (!m_deps.clock)
        m_deps.clock = systemClock();
}

std::optional<QString> ChannelSubscriptionRepositoryImpl::resolveProxy() const
{
    // The resolver is asked on each call and its answer isn't kept, so a changed proxy setting
    // applies from the next operation. Without a resolver there is no proxy.
    return m_deps.proxyUrlResolver ? m_deps.proxyUrlResolver() : std::nullopt;
}

QCoro::Task<Result<void>> ChannelSubscriptionRepositoryImpl::subscribe(ChannelInfo info)
{
    // Trimming comes before the checks, so an id of spaces is rejected before any request is made,
    // and the lambda below captures the trimmed values.
    info.id = info.id.trimmed();
    info.webpageUrl = info.webpageUrl.trimmed();
    info.title = info.title.trimmed();
    if (info.id.isEmpty())
        co_return Result<void>::failure(subscriptionInvalid(QStringLiteral("Channel ID is required")));
    if (info.webpageUrl.isEmpty())
        co_return Result<void>::failure(subscriptionInvalid(QStringLiteral("Channel URL is required")));
    if (info.title.isEmpty())
        co_return Result<void>::failure(subscriptionInvalid(QStringLiteral("Channel title is required")));
    QCoro::Task<Result<void>> guarded = subscriptionGuarded<void>([this, info]() -> QCoro::Task<> {
        // The URL alone picks the platform; whatever is neither TikTok nor Instagram is treated as
        // YouTube.
        if (FollowedSourceIdentity::isTikTokUrl(info.webpageUrl))
            return subscribeTikTok(info);
        if (FollowedSourceIdentity::isInstagramUrl(info.webpageUrl))
            return subscribeInstagram(info);
        return subscribeYouTube(info);
    });
    co_return co_await guarded;
}

// The caller's id is already the storage id here, so the duplicate check can run before any
// network request. The row is stored before the listing is loaded, and a failed listing leaves the
// channel followed without a baseline.
QCoro::Task<> ChannelSubscriptionRepositoryImpl::subscribeYouTube(ChannelInfo info)
{
    QCoro::Task<bool> known = m_deps.localDataSource->isSubscribed(info.id);
    if (co_await known)
        co_return;
    const std::optional<QString> proxy = resolveProxy();
    ChannelInfo merged = info;
    // Metadata is optional enrichment: with no repository or a failed request, the caller's values
    // stay. Merging goes field by field, so metadata with a description but no thumbnail replaces
    // the first and keeps the caller's second. Id, title and URL are never taken from it.
    if (m_deps.youtubeChannelRepository) {
        QCoro::Task<Result<ChannelInfo>> asking = m_deps.youtubeChannelRepository->getChannelMetadata(info.webpageUrl, proxy);
        const Result<ChannelInfo> metadata = co_await asking;
        if (const ChannelInfo* m = metadata.dataOrNull()) {
            merged.uploader = m->uploader ? m->uploader : info.uploader;
            merged.uploaderId = m->uploaderId ? m->uploaderId : info.uploaderId;
            merged.thumbnail = m->thumbnail ? m->thumbnail : info.thumbnail;
            merged.description = m->description ? m->description : info.description;
            merged.subscriberCount = m->subscriberCount ? m->subscriberCount : info.subscriberCount;
        }
    }
    QCoro::Task<> storing = m_deps.localDataSource->subscribe(merged);
    co_await storing;
    QCoro::Task<Result<ChannelListing>> listing = m_deps.channelLoader(merged.webpageUrl, 0, kFirstPageEnd, proxy);
    const Result<ChannelListing> listed = co_await listing;
    // Only logged, because the channel row already exists at this point and following it has
    // succeeded. The next scan then finds no cursor and works without one.
    if (const Exception* error = listed.exceptionOrNull()) {
        appLogger().warning(QStringLiteral("Subscription baseline failed: ") + error->toString());
        co_return;
    }
    QCoro::Task<> baseline = establishBaseline(merged, listed.dataOrNull()->second);
    co_await baseline;
}

// The listing has to come first, because the storage id is built from the creator id it reports. A
// failed listing therefore throws before anything is stored, unlike the YouTube path.
QCoro::Task<> ChannelSubscriptionRepositoryImpl::subscribeTikTok(ChannelInfo info)
{
    QCoro::Task<Result<ChannelListing>> listing = m_deps.channelLoader(info.webpageUrl, 0, kFirstPageEnd, std::nullopt);
    const Result<ChannelListing> listed = co_await listing;
    const ChannelListing& page = listed.dataOrThrow();
    const QString creatorId = page.first.id.trimmed();
    if (creatorId.isEmpty())
        throw subscriptionInvalid(QStringLiteral("TikTok creator identity could not be resolved"));
    const QString sourceId = FollowedSourceIdentity::tiktokStorageId(creatorId);
    QCoro::Task<bool> known = m_deps.localDataSource->isSubscribed(sourceId);
    // A source that is already followed ends as a success and leaves its row and cursor untouched;
    // storing it again would fail on the unique id.
    if (co_await known)
        co_return;
    const QString title = (page.first.title.trimmed().isEmpty() ? info.title : page.first.title).trimmed();
    if (title.isEmpty())
        throw subscriptionInvalid(QStringLiteral("TikTok creator title could not be resolved"));
    // Uploader fields and description prefer the fresh listing, while thumbnail and counts prefer
    // what the caller passed in. The other side fills a field only when the preferred one has no
    // value.
    ChannelInfo stored;
    stored.id = sourceId;
    stored.title = title;
    stored.uploader = page.first.uploader ? page.first.uploader : info.uploader;
    stored.uploaderId = page.first.uploaderId ? page.first.uploaderId : info.uploaderId;
    stored.description = page.first.description ? page.first.description : info.description;
    stored.thumbnail = info.thumbnail ? info.thumbnail : page.first.thumbnail;
    stored.subscriberCount = info.subscriberCount ? info.subscriberCount : page.first.subscriberCount;
    stored.videoCount = info.videoCount ? info.videoCount : page.first.videoCount;
    stored.webpageUrl = info.webpageUrl;
    QCoro::Task<> storing = m_deps.localDataSource->subscribe(stored);
    co_await storing;
    // The baseline gets the stored record rather than the caller's, so its candidates and cursor
    // are filed under the storage id.
    QCoro::Task<> baseline = establishBaseline(stored, page.second);
    co_await baseline;
}

// As with TikTok, the profile must load before its storage id is known, so a failed load stores
// nothing. The caller's info also serves as fallback for what the page lacks.
QCoro::Task<> ChannelSubscriptionRepositoryImpl::subscribeInstagram(ChannelInfo info)
{
    const std::optional<QString> proxy = resolveProxy();
    QCoro::Task<ChannelListing> loading = loadInstagram(info.webpageUrl, info, 1, kFirstPageEnd, proxy);
    const ChannelListing page = co_await loading;
    const QString profileId = page.first.id.trimmed();
    if (profileId.isEmpty())
        throw subscriptionInvalid(QStringLiteral("Instagram profile identity could not be resolved"));
    const QString sourceId = FollowedSourceIdentity::instagramStorageId(profileId);
    QCoro::Task<bool> known = m_deps.localDataSource->isSubscribed(sourceId);
    if (co_await known)
        co_return;
    const QString title = (page.first.title.trimmed().isEmpty() ? info.title : page.first.title).trimmed();
    if (title.isEmpty())
        throw subscriptionInvalid(QStringLiteral("Instagram profile title could not be resolved"));
    ChannelInfo stored;
    stored.id = sourceId;
    stored.title = title;
    stored.uploader = page.first.uploader ? page.first.uploader : info.uploader;
    stored.uploaderId = page.first.uploaderId ? page.first.uploaderId : info.uploaderId;
    stored.thumbnail = page.first.thumbnail ? page.first.thumbnail : info.thumbnail;
    stored.description = page.first.description ? page.first.description : info.description;
    stored.subscriberCount = info.subscriberCount ? info.subscriberCount : page.first.subscriberCount;
    // The caller's count goes first because the page's count is just the number of posts loaded,
    // at most the requested 15, and not the size of the profile.
    stored.videoCount = info.videoCount ? info.videoCount : page.first.videoCount;
    stored.webpageUrl = page.first.webpageUrl.trimmed().isEmpty() ? info.webpageUrl : page.first.webpageUrl;
    QCoro::Task<> storing = m_deps.localDataSource->subscribe(stored);
    co_await storing;
    QCoro::Task<> baseline = establishBaseline(stored, page.second);
    co_await baseline;
}

// Records the videos that exist at the time of following, and the first of them as cursor. The
// list returned by the reconciliation is dropped, so nothing is reported as new to the caller.
QCoro::Task<> ChannelSubscriptionRepositoryImpl::establishBaseline(ChannelInfo info, QList<PlaylistVideo> videos)
{
    const QList<PlaylistVideo> kept = withIds(videos);
    const QDateTime now = m_deps.clock->now();
    QCoro::Task<SubscriptionScanSchedule> reading = m_deps.localDataSource->getScanSchedule();
    const SubscriptionScanSchedule schedule = co_await reading;
    const std::optional<std::chrono::hours> interval = scanInterval(schedule);
    ChannelSubscriptionLocalDataSource::Discovery discovery;
    for (const PlaylistVideo& video : kept)
        discovery.candidates << SubscriptionDiscoveryCandidates::candidateOf(video, info.id, info.webpageUrl, false);
    discovery.sourceId = info.id;
    discovery.now = now;
    // An empty source still gets a cursor value, the shared marker for an empty channel, in place
    // of a video id. The checks for an empty list also keep first() from being called on one,
    // which is not allowed.
    discovery.latestVideoId = kept.isEmpty() ? kEmptyChannelBaseline : kept.first().id;
    discovery.latestVideoTitle = kept.isEmpty() ? QString() : kept.first().title;
    // The interval is in hours and addSecs takes seconds: 6 hours become 6 * 3600 = 21600. A
    // schedule that yields no interval falls back to one hour.
    discovery.nextCheckAt = now.addSecs(interval ? interval->count() * 3600 : 3600);
    if (!kept.isEmpty())
        discovery.latestVideoDate = SubscriptionDiscoveryCandidates::publishedAtOf(kept.first());
    QCoro::Task<QList<SubscriptionDiscoveredItem>> reconciling = m_deps.localDataSource->reconcileDiscovery(discovery);
    co_await reconciling;
}

ChannelListing ChannelSubscriptionRepositoryImpl::instagramListingOf(const InstagramProfilePage& page,
                                                                     const ChannelInfo& fallback)
{
    // The handle comes from the page's username or else from the fallback's uploader id without
    // its leading @, so "@studio" gives "studio". A lone "@" leaves no handle, and the fallback's
    // own uploader fields are used further down.
    std::optional<QString> handle;
    if (page.username && !page.username->trimmed().isEmpty())
        handle = page.username->trimmed();
    else if (fallback.uploaderId) {
        QString text = *fallback.uploaderId;
        if (text.startsWith(QLatin1Char('@')))
            text.remove(0, 1);
        if (!text.isEmpty())
            handle = text;
    }
    // The id is taken from the owner id, then the handle, then the fallback's id. It can still be
    // empty when all three are, which is why following a profile checks it again.
    ChannelInfo channel;
    if (page.ownerId && !page.ownerId->trimmed().isEmpty())
        channel.id = page.ownerId->trimmed();
    else if (handle)
        channel.id = *handle;
    else
        channel.id = fallback.id.trimmed();
    channel.title = page.title.trimmed().isEmpty() ? fallback.title : page.title.trimmed();
    channel.uploader = handle ? handle : fallback.uploader;
    channel.uploaderId = handle ? handle : fallback.uploaderId;
    channel.thumbnail = page.thumbnailUrl ? page.thumbnailUrl : fallback.thumbnail;
    channel.description = fallback.description;
    channel.subscriberCount = fallback.subscriberCount;
    // Counts the posts on this page only, so the value depends on the range that was requested.
    channel.videoCount = page.posts.size();
    channel.webpageUrl = page.profileUrl.trimmed().isEmpty() ? fallback.webpageUrl : page.profileUrl;
    QList<PlaylistVideo> videos;
    for (const InstagramProfilePost& post : page.posts) {
        PlaylistVideo video;
        video.id = post.id;
        video.title = post.title;
        video.url = post.permalink;
        video.thumbnail = post.thumbnailUrl;
        if (post.duration)
            video.durationSeconds = post.duration->count();
        video.channel = channel.title;
        video.channelId = channel.id;
        video.releaseTimestamp = post.uploadDate;
        videos << video;
    }
    return {channel, videos};
}

QCoro::Task<ChannelListing> ChannelSubscriptionRepositoryImpl::loadInstagram(QString url, ChannelInfo fallback,
                                                                             int startIndex, int endIndex,
                                                                             std::optional<QString> proxy)
{
    QCoro::Task<Result<InstagramProfilePage>> loading =
        m_deps.instagramProfileLoader(url, std::max(startIndex, 1), endIndex, proxy);
    const Result<InstagramProfilePage> page = co_await loading;
    co_return instagramListingOf(page.dataOrThrow(), fallback);
}

QCoro::Task<ChannelListing> ChannelSubscriptionRepositoryImpl::loadSource(SubscribedChannel source, int startIndex,
                                                                          int endIndex, std::optional<QString> proxy)
{
    // The stored row is turned into a fallback, so a page without title, handle or thumbnail still
    // yields a complete listing. It carries the canonical source id, as the profile loader's
    // results use platform ids and not storage ids.
    if (source.sourcePlatform() == FollowedSourcePlatform::instagram) {
        ChannelInfo fallback;
        fallback.id = source.canonicalSourceId();
        fallback.title = source.channelName;
        fallback.uploaderId = source.channelHandle;
        fallback.thumbnail = source.thumbnail;
        fallback.description = source.description;
        fallback.subscriberCount = source.subscriberCount;
        fallback.videoCount = source.videoCount;
        fallback.webpageUrl = source.webpageUrl;
        QCoro::Task<ChannelListing> loading = loadInstagram(source.webpageUrl, fallback, startIndex, endIndex, proxy);
        co_return co_await loading;
    }
    QCoro::Task<Result<ChannelListing>> listing = m_deps.channelLoader(source.webpageUrl, startIndex, endIndex, proxy);
    const Result<ChannelListing> listed = co_await listing;
    co_return listed.dataOrThrow();
}

// One scan from stored cursor to reconciled result. It reports problems by throwing, and leaves
// recording them to the caller. Nothing is written until the reconciliation, so a failed load
// keeps the old cursor.
QCoro::Task<SubscriptionCheckResult> ChannelSubscriptionRepositoryImpl::checkOnce(QString sourceId,
                                                                                 SubscriptionScanSchedule schedule,
                                                                                 QDateTime now)
{
    ChannelSubscriptionLocalDataSource& local = *m_deps.localDataSource;
    QCoro::Task<std::optional<SubscribedChannel>> reading = local.getByChannelId(sourceId);
    const std::optional<SubscribedChannel> source = co_await reading;
    if (!source)
        throw subscriptionInvalid(QStringLiteral("Followed channel no longer exists"));
    // A paused source is neither loaded nor written to, so its next check time stays as it was.
    if (source->isPaused)
        co_return SubscriptionCheckResult{};
    if (source->webpageUrl.trimmed().isEmpty())
        throw subscriptionInvalid(QStringLiteral("Followed channel has no source URL"));

    const std::optional<QString> proxy = resolveProxy();
    QCoro::Task<ChannelListing> first = loadSource(*source, 0, kFirstPageEnd, proxy);
    const ChannelListing firstPage = co_await first;
    QList<PlaylistVideo> entries = withIds(firstPage.second);
    const qsizetype firstPageCount = firstPage.second.size();

    const std::optional<QString> cursor = nonBlank(source->latestVideoId);
    bool backfill = false;
    if (cursor) {
        QCoro::Task<bool> asking = local.needsPublishedDateBackfill(sourceId);
        backfill = co_await asking;
    }
    std::optional<QString> warning;
    // The first page is enough when it contains the cursor and no date backfill is due. Otherwise
    // older entries are needed, either to find the cursor or to obtain their dates.
    if (cursor && (!SubscriptionDiscoveryCandidates::cursorPosition(entries, *cursor) || backfill)) {
        // Fewer than 15 usable entries skip the second load; the cursor is then looked for in the
        // first page alone.
        if (entries.size() >= kFullFirstPage) {
            QCoro::Task<ChannelListing> deeper = loadSource(*source, kDeeperPageStart, kDeeperPageEnd, proxy);
            const ChannelListing deeperPage = co_await deeper;
            // The two loads happen at different times, so their ranges can overlap: a video
            // published in between pushes entry 15 to position 16, where the second load returns
            // it again. The set keeps it from becoming two candidates.
            QSet<QString> seen;
            for (const PlaylistVideo& video : entries)
                seen.insert(video.id);
            for (const PlaylistVideo& video : withIds(deeperPage.second))
                if (!seen.contains(video.id)) {
                    seen.insert(video.id);
                    entries << video;
                }
        }
        // Looked up again in the merged list, since the deeper page may have supplied the cursor.
        // If it is still missing, the scan succeeds but stores a warning that its bounded range
        // did not reach the last known video.
        if (!SubscriptionDiscoveryCandidates::cursorPosition(entries, *cursor))
            warning = subscriptionCheckCode::boundedCursorMiss;
    }

    // The loads above suspend, and the user may remove or pause the source meanwhile. Reading it
    // again discards the findings in that case instead of storing them for a source no longer
    // watched.
    QCoro::Task<std::optional<SubscribedChannel>> rereading = local.getByChannelId(sourceId);
    const std::optional<SubscribedChannel> current = co_await rereading;
    if (!current || current->isPaused)
        co_return SubscriptionCheckResult{};

    const std::optional<QDateTime> next = SubscriptionCheckTiming::nextAfterSuccess(now, schedule);
    ChannelSubscriptionLocalDataSource::Discovery discovery;
    discovery.sourceId = sourceId;
    discovery.now = now;
    discovery.nextCheckAt = next;
    if (entries.isEmpty()) {
        // An empty listing keeps the old cursor, so a later listing is still compared with the
        // last known video. Only a source without one gets the empty-channel marker. No warning is
        // passed on and a due backfill stays unmarked.
        discovery.latestVideoId = cursor.value_or(kEmptyChannelBaseline);
        QCoro::Task<QList<SubscriptionDiscoveredItem>> reconciling = local.reconcileDiscovery(discovery);
        co_await reconciling;
        co_return SubscriptionCheckResult{};
    }
    discovery.candidates = SubscriptionDiscoveryCandidates::build(entries, cursor, firstPageCount, current->channelId,
                                                                  current->webpageUrl);
    // Deeper entries were appended behind the first page, so the first entry is still the head of
    // the listing and becomes the next cursor.
    discovery.latestVideoId = entries.first().id;
    discovery.latestVideoTitle = entries.first().title;
    discovery.latestVideoDate = SubscriptionDiscoveryCandidates::publishedAtOf(entries.first());
    discovery.warningCode = warning;
    QCoro::Task<QList<SubscriptionDiscoveredItem>> reconciling = local.reconcileDiscovery(discovery);
    const QList<SubscriptionDiscoveredItem> fresh = co_await reconciling;
    // Marked only after the reconciliation has succeeded, so a scan that fails earlier leaves the
    // backfill due. Failing to write the marker is just logged, because the scan's results are
    // already stored.
    if (backfill) {
        try {
            QCoro::Task<> marking = local.markPublishedDateBackfillCompleted(sourceId);
            co_await marking;
        } catch (...) {
            appLogger().warning(QStringLiteral("Could not persist subscription date backfill marker"),
                                caughtErrorText(std::current_exception()));
        }
    }
    co_return SubscriptionCheckResult{int(fresh.size())};
}

QString ChannelSubscriptionRepositoryImpl::failureCodeOf(const std::exception_ptr& error)
{
    try {
        // Rethrowing is the way to reach the type behind an exception_ptr, so the pointer must not
        // be null. Kinds other than Network and Validation leave their handler without returning
        // and end at the general code below.
        std::rethrow_exception(error);
    } catch (const GalleryDlException& e) {
        return e.type() == GalleryDlErrorType::loginRequired ? subscriptionCheckCode::authenticationRequired
                                                             : subscriptionCheckCode::sourceCheckFailed;
    } catch (const AppException& e) {
        if (e.kind() == AppException::Kind::Network)
            return subscriptionCheckCode::network;
        if (e.kind() == AppException::Kind::Validation)
            return subscriptionCheckCode::invalidSubscription;
    } catch (...) {
    }
    return subscriptionCheckCode::sourceCheckFailed;
}

// The failure count stored before this failure feeds the choice of the next check time; a source
// that has vanished counts as 0.
QCoro::Task<> ChannelSubscriptionRepositoryImpl::recordFailure(QString sourceId, SubscriptionScanSchedule schedule,
                                                               QDateTime now, std::exception_ptr error)
{
    QCoro::Task<std::optional<SubscribedChannel>> reading = m_deps.localDataSource->getByChannelId(sourceId);
    const std::optional<SubscribedChannel> source = co_await reading;
    const qint64 failures = source ? source->consecutiveFailureCount : 0;
    const std::optional<QDateTime> next = SubscriptionCheckTiming::nextAfterFailure(now, schedule, failures);
    QCoro::Task<> recording =
        m_deps.localDataSource->recordCheckFailure(now, sourceId, failureCodeOf(error), next);
    co_await recording;
    appLogger().error(QStringLiteral("Followed channel check failed"), caughtErrorText(error));
}

QCoro::Task<Result<SubscriptionCheckResult>> ChannelSubscriptionRepositoryImpl::checkChannel(
    QString sourceId, SubscriptionScanSchedule schedule)
{
    // A source already being scanned gives an empty success instead of a second scan, so two scans
    // never move the same cursor at once. Each way out below must remove the id again, or the
    // source would be skipped for as long as this object lives.
    if (m_activeSourceChecks.contains(sourceId))
        co_return Result<SubscriptionCheckResult>::success(SubscriptionCheckResult{});
    m_activeSourceChecks.insert(sourceId);
    // Taken once before loading, so the recorded check time and the next one derived from it both
    // count from the start of the scan.
    const QDateTime now = m_deps.clock->now();
    std::exception_ptr failure;
    std::optional<SubscriptionCheckResult> result;
    try {
        QCoro::Task<SubscriptionCheckResult> scanning = checkOnce(sourceId, schedule, now);
        result = co_await scanning;
    } catch (const Exception&) {
        // C++ forbids co_await inside a handler, so the exception is kept here and the failure
        // recorded after the try block.
        failure = std::current_exception();
    } catch (...) {
        m_activeSourceChecks.remove(sourceId);
        throw;
    }
    if (failure) {
        try {
            QCoro::Task<> recording = recordFailure(sourceId, schedule, now, failure);
            co_await recording;
        } catch (...) {
            // An error while recording is logged and goes no further, so the caller still receives
            // the scan's own failure. The id stays in the active set until recording is done.
            appLogger().error(QStringLiteral("Followed channel check failed"), caughtErrorText(std::current_exception()));
        }
        m_activeSourceChecks.remove(sourceId);
        try {
            std::rethrow_exception(failure);
        } catch (const Exception& e) {
            co_return Result<SubscriptionCheckResult>::failure(e);
        }
    }
    m_activeSourceChecks.remove(sourceId);
    co_return Result<SubscriptionCheckResult>::success(*result);
}

QCoro::Task<Result<int>> ChannelSubscriptionRepositoryImpl::checkAllChannelsForNewVideos()
{
    QCoro::Task<Result<int>> guarded = subscriptionGuarded<int>([this]() -> QCoro::Task<int> {
        QCoro::Task<QList<SubscribedChannel>> listing = m_deps.localDataSource->getAllSubscriptions();
        const QList<SubscribedChannel> sources = co_await listing;
        QCoro::Task<SubscriptionScanSchedule> reading = m_deps.localDataSource->getScanSchedule();
        const SubscriptionScanSchedule schedule = co_await reading;
        int total = 0;
        int failed = 0;
        auto context = std::make_shared<QObject>();
        // Five sources run as batches of 2, 2 and 1, with a pause before the second and the third
        // batch.
        for (qsizetype at = 0; at < sources.size(); at += kParallelScans) {
            if (at > 0) {
                QCoro::Task<> pausing = delayOn(*m_deps.clock, context.get(), kBatchPause);
                co_await pausing;
            }
            std::vector<QCoro::Task<Result<SubscriptionCheckResult>>> batch;
            // A QCoro task starts running when it is called, so the scans of a batch overlap
            // although they are awaited one by one below.
            for (qsizetype i = at; i < std::min<qsizetype>(at + kParallelScans, sources.size()); ++i)
                batch.push_back(checkChannel(sources.at(i).channelId, schedule));
            for (QCoro::Task<Result<SubscriptionCheckResult>>& scan : batch) {
                const Result<SubscriptionCheckResult> outcome = co_await scan;
                // A failed scan is counted rather than thrown, so one bad source does not stop the
                // rest from being checked.
                if (const SubscriptionCheckResult* r = outcome.dataOrNull())
                    total += r->newItemCount;
                else
                    ++failed;
            }
        }
        // One failure makes the whole call fail and drops the total, though the successful scans
        // have stored their items. With 1 failure among 5 sources the message reads "Failed to
        // check 1 of 5 followed sources".
        if (failed > 0)
            throw Exception(QStringLiteral("Failed to check %1 of %2 followed sources").arg(failed).arg(sources.size()));
        co_return total;
    });
    co_return co_await guarded;
}

// A scan under way notices the removal when it reads the source again before storing, and ends
// with an empty result.
QCoro::Task<Result<void>> ChannelSubscriptionRepositoryImpl::unsubscribe(QString sourceId)
{
    QCoro::Task<Result<void>> guarded = subscriptionGuarded<void>([this, sourceId] { return m_deps.localDataSource->unsubscribe(sourceId); });
    co_return co_await guarded;
}

// Expects the storage id. For TikTok and Instagram that is the derived id, not the platform's own.
QCoro::Task<Result<bool>> ChannelSubscriptionRepositoryImpl::isSubscribed(QString sourceId)
{
    QCoro::Task<Result<bool>> guarded = subscriptionGuarded<bool>([this, sourceId] { return m_deps.localDataSource->isSubscribed(sourceId); });
    co_return co_await guarded;
}

QCoro::Task<Result<void>> ChannelSubscriptionRepositoryImpl::setPaused(QString sourceId, bool paused)
{
    QCoro::Task<Result<void>> guarded = subscriptionGuarded<void>(
        [this, sourceId, paused] { return m_deps.localDataSource->setPaused(sourceId, paused); });
    co_return co_await guarded;
}

// The data source validates the settings and checks that the source exists; what it throws reaches
// the caller as a failed Result.
QCoro::Task<Result<void>> ChannelSubscriptionRepositoryImpl::setWatchConfiguration(
    QString sourceId, std::optional<SubscriptionAutoDownloadConfig> configuration, qint64 lookbackHours,
    SubscriptionWatchMode mode)
{
    QCoro::Task<Result<void>> guarded = subscriptionGuarded<void>([this, sourceId, configuration, lookbackHours, mode] {
        return m_deps.localDataSource->setWatchConfiguration(sourceId, configuration, lookbackHours, mode);
    });
    co_return co_await guarded;
}

} // namespace tarvo
