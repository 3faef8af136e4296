#include "features/youtube_channel/data/channel_subscription_local_data_source.h"

#include "core/database/queries/automatic_download_admission.h"
#include "core/database/queries/discovered_item_queries.h"
#include "core/database/queries/feed_queries.h"
#include "core/database/queries/followed_channel_queries.h"
#include "core/database/queries/notification_queries.h"
#include "core/database/queries/settings_queries.h"
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"

#include <QCoroFuture>

#include <algorithm>

namespace tarvo {

namespace {

QList<SubscribedChannel> channelsToDomain(const QList<db::SubscribedChannel>& rows)
{
    QList<SubscribedChannel> out;
    out.reserve(rows.size());
    for (const db::SubscribedChannel& row : rows)
        out.append(ChannelSubscriptionLocalDataSource::mapToDomain(row));
    return out;
}

void requireText(const QString& value, const char* message)
{
    if (value.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("channel"), QString::fromUtf8(message));
}

} // namespace

SubscriptionWatch::SubscriptionWatch(std::unique_ptr<db::WatchQuery> query, Mapping mapping, QObject* parent)
    : QObject(parent), m_query(std::move(query)), m_mapping(std::move(mapping))
{
    connect(m_query.get(), &db::WatchQuery::changed, this, [this](const QVariant& rows) {
        m_current = m_mapping(rows);
        Q_EMIT changed(m_current);
    });
    connect(m_query.get(), &db::WatchQuery::failed, this, &SubscriptionWatch::failed);
}

void SubscriptionWatch::start() { m_query->start(); }

ChannelSubscriptionLocalDataSource::ChannelSubscriptionLocalDataSource(db::AppDatabase& database,
                                                                       std::shared_ptr<Clock> clock)
    : m_database(database), m_clock(std::move(clock))
{
}

SubscribedChannel ChannelSubscriptionLocalDataSource::mapToDomain(const db::SubscribedChannel& row)
{
    return SubscribedChannel{.id = row.id,
                             .channelId = row.channelId,
                             .channelName = row.channelName,
                             .channelHandle = row.channelHandle,
                             .thumbnail = row.thumbnail,
                             .subscriberCount = row.subscriberCount,
                             .videoCount = row.videoCount,
                             .webpageUrl = row.webpageUrl,
                             .description = row.description,
                             .subscribedAt = row.subscribedAt,
                             .lastChecked = row.lastChecked,
                             .latestVideoId = row.latestVideoId,
                             .latestVideoTitle = row.latestVideoTitle,
                             .latestVideoDate = row.latestVideoDate,
                             .hasNewVideos = row.hasNewVideos,
                             .isPaused = row.isPaused,
                             .watchMode = watchModeFromDbString(row.watchMode),
                             .autoDownloadLookbackHours = row.autoDownloadLookbackHours,
                             .autoDownloadOptionsJson = row.autoDownloadOptionsJson,
                             .autoDownloadEnabledAt = row.autoDownloadEnabledAt,
                             .lastSuccessfulCheck = row.lastSuccessfulCheck,
                             .nextCheckAt = row.nextCheckAt,
                             .consecutiveFailureCount = row.consecutiveFailureCount,
                             .lastCheckErrorCode = row.lastCheckErrorCode};
}

SubscriptionDiscoveredItem ChannelSubscriptionLocalDataSource::mapDiscovery(const db::SubscriptionDiscoveredItem& item,
                                                                             const db::SubscribedChannel& source,
                                                                             std::optional<QString> downloadStatus)
{
    return SubscriptionDiscoveredItem{.id = item.id,
                                      .subscriptionId = item.subscriptionId,
                                      .channelId = source.channelId,
                                      .channelName = source.channelName,
                                      .videoId = item.remoteMediaId,
                                      .sourceUrl = item.sourceUrl,
                                      .title = item.title,
                                      .thumbnailUrl = item.thumbnailUrl,
                                      .publishedAt = item.publishedAt,
                                      .readState = readStateFromDbString(item.readState),
                                      .admissionState = admissionStateFromDbString(item.admissionState),
                                      .downloadStatus = std::move(downloadStatus)};
}

QCoro::Task<std::optional<SubscribedChannel>> ChannelSubscriptionLocalDataSource::getByChannelId(QString sourceId)
{
    QFuture<std::optional<db::SubscribedChannel>> reading = db::getSubscribedChannelByChannelId(m_database, sourceId);
    const std::optional<db::SubscribedChannel> row = co_await reading;
    if (!row)
        co_return std::nullopt;
    co_return mapToDomain(*row);
}

QCoro::Task<bool> ChannelSubscriptionLocalDataSource::isSubscribed(QString sourceId)
{
    QFuture<bool> reading = db::isChannelSubscribed(m_database, sourceId);
    co_return co_await reading;
}

QCoro::Task<> ChannelSubscriptionLocalDataSource::subscribe(ChannelInfo info)
{
    requireText(info.id, "Cannot subscribe: Channel ID is required");
    requireText(info.webpageUrl, "Cannot subscribe: Channel URL is required");
    requireText(info.title, "Cannot subscribe: Channel title is required");
    appLogger().info(QStringLiteral("Subscribing to a channel"));
    db::SubscribedChannelsCompanion row;
    row.channelId = info.id;
    row.channelName = info.title;
    row.channelHandle = info.channelHandle();
    row.thumbnail = info.thumbnail;
    row.subscriberCount = info.subscriberCount;
    row.videoCount = info.videoCount;
    row.webpageUrl = info.webpageUrl;
    row.description = info.description;
    row.subscribedAt = m_clock->now();
    row.hasNewVideos = false;
    QFuture<qint64> inserting = db::subscribeToChannel(m_database, row);
    co_await inserting;
    appLogger().info(QStringLiteral("Channel subscription saved"));
}

QCoro::Task<> ChannelSubscriptionLocalDataSource::unsubscribe(QString sourceId)
{
    QFuture<qint64> deleting = db::unsubscribeFromChannel(m_database, sourceId);
    co_await deleting;
    QFuture<qint64> marker = db::deleteSetting(m_database, kBackfillMarkerPrefix + sourceId);
    co_await marker;
    appLogger().info(QStringLiteral("Channel subscription removed"));
}

QCoro::Task<QList<SubscribedChannel>> ChannelSubscriptionLocalDataSource::getAllSubscriptions()
{
    QFuture<QList<db::SubscribedChannel>> reading = db::getAllSubscribedChannels(m_database);
    const QList<db::SubscribedChannel> rows = co_await reading;
    co_return channelsToDomain(rows);
}

std::unique_ptr<SubscriptionWatch> ChannelSubscriptionLocalDataSource::watchSubscriptions()
{
    return std::make_unique<SubscriptionWatch>(db::watchSubscribedChannels(m_database), [](const QVariant& rows) {
        return QVariant::fromValue(channelsToDomain(rows.value<QList<db::SubscribedChannel>>()));
    });
}

QCoro::Task<QList<SubscribedChannel>> ChannelSubscriptionLocalDataSource::getDueSubscriptions(QDateTime now)
{
    QFuture<QList<db::SubscribedChannel>> reading = db::getDueSubscribedChannels(m_database, now);
    const QList<db::SubscribedChannel> rows = co_await reading;
    co_return channelsToDomain(rows);
}

QCoro::Task<> ChannelSubscriptionLocalDataSource::setPaused(QString sourceId, bool paused)
{
    QFuture<void> writing = db::setSubscriptionPaused(m_database, sourceId, paused, m_clock->now());
    co_await writing;
}

QCoro::Task<> ChannelSubscriptionLocalDataSource::setWatchConfiguration(
    QString sourceId, std::optional<SubscriptionAutoDownloadConfig> configuration, qint64 lookbackHours,
    SubscriptionWatchMode mode)
{
    QFuture<std::optional<db::SubscribedChannel>> reading = db::getSubscribedChannelByChannelId(m_database, sourceId);
    const std::optional<db::SubscribedChannel> row = co_await reading;
    if (!row)
        throw StateError(QStringLiteral("Followed source no longer exists"));
    if (mode == SubscriptionWatchMode::notifyOnly) {
        const qint64 lookback = std::clamp(lookbackHours, SubscriptionAutoDownloadPolicy::kMinLookbackHours,
                                           SubscriptionAutoDownloadPolicy::kMaxLookbackHours);
        const std::optional<QString> options =
            configuration ? std::optional(configuration->toJsonString()) : row->autoDownloadOptionsJson;
        QFuture<void> writing = db::setSubscriptionWatchConfiguration(m_database, sourceId, std::nullopt, lookback,
                                                                      options, toDbString(mode));
        co_await writing;
        co_return;
    }
    const bool alreadyAutomatic = watchModeFromDbString(row->watchMode) == SubscriptionWatchMode::notifyAndAutoDownload;
    const QDateTime enabledAt =
        alreadyAutomatic && row->autoDownloadEnabledAt ? *row->autoDownloadEnabledAt : m_clock->now();
    if (const auto code = SubscriptionAutoDownloadPolicy::validate(configuration, enabledAt, lookbackHours))
        throw ArgumentError(QStringLiteral("configuration"), QStringLiteral("Invalid automatic download configuration"),
                            *code);
    QFuture<void> writing = db::setSubscriptionWatchConfiguration(m_database, sourceId, enabledAt, lookbackHours,
                                                                  configuration->toJsonString(), toDbString(mode));
    co_await writing;
}

QCoro::Task<> ChannelSubscriptionLocalDataSource::recordCheckFailure(QDateTime now, QString sourceId, QString errorCode,
                                                                    std::optional<QDateTime> nextCheckAt)
{
    QFuture<void> writing = db::recordSubscriptionCheckFailure(m_database, now, sourceId, errorCode, nextCheckAt);
    co_await writing;
}

QCoro::Task<QList<SubscriptionDiscoveredItem>> ChannelSubscriptionLocalDataSource::reconcileDiscovery(Discovery discovery)
{
    const db::SubscriptionCheckOutcome outcome{.checkedAt = discovery.now,
                                               .latestVideoDate = discovery.latestVideoDate,
                                               .latestVideoId = discovery.latestVideoId,
                                               .latestVideoTitle = discovery.latestVideoTitle,
                                               .nextCheckAt = discovery.nextCheckAt,
                                               .warningCode = discovery.warningCode};
    QFuture<QList<db::SubscriptionDiscoveredItem>> reconciling =
        db::reconcileSubscriptionDiscovery(m_database, discovery.candidates, discovery.sourceId, outcome);
    const QList<db::SubscriptionDiscoveredItem> inserted = co_await reconciling;
    QList<SubscriptionDiscoveredItem> out;
    if (inserted.isEmpty())
        co_return out;
    QFuture<std::optional<db::SubscribedChannel>> reading =
        db::getSubscribedChannelByChannelId(m_database, discovery.sourceId);
    const std::optional<db::SubscribedChannel> source = co_await reading;
    if (!source)
        co_return out;
    for (const db::SubscriptionDiscoveredItem& item : inserted)
        out.append(mapDiscovery(item, *source));
    co_return out;
}

QCoro::Task<bool> ChannelSubscriptionLocalDataSource::needsPublishedDateBackfill(QString sourceId)
{
    QFuture<std::optional<QString>> marker = db::getSetting(m_database, kBackfillMarkerPrefix + sourceId);
    const std::optional<QString> stored = co_await marker;
    if (stored == QStringLiteral("1"))
        co_return false;
    QFuture<bool> missing = db::hasSubscriptionItemsMissingPublishedDate(m_database, sourceId);
    co_return co_await missing;
}

QCoro::Task<> ChannelSubscriptionLocalDataSource::markPublishedDateBackfillCompleted(QString sourceId)
{
    QFuture<void> writing = db::setSetting(m_database, kBackfillMarkerPrefix + sourceId, QStringLiteral("1"));
    co_await writing;
}

QCoro::Task<> ChannelSubscriptionLocalDataSource::markItemsSeenByIds(QList<qint64> itemIds)
{
    QFuture<void> writing = db::markSubscriptionItemsSeenByIds(m_database, itemIds, m_clock->now());
    co_await writing;
}

std::unique_ptr<SubscriptionWatch> ChannelSubscriptionLocalDataSource::watchFeed(int limit,
                                                                                std::optional<qint64> subscriptionId)
{
    return std::make_unique<SubscriptionWatch>(
        db::watchSubscriptionFeed(m_database, limit, subscriptionId), [](const QVariant& rows) {
            QList<SubscriptionDiscoveredItem> items;
            for (const db::SubscriptionFeedEntry& entry : rows.value<QList<db::SubscriptionFeedEntry>>())
                items.append(mapDiscovery(entry.item, entry.source,
                                          entry.download ? std::optional(entry.download->status) : std::nullopt));
            return QVariant::fromValue(items);
        });
}

std::unique_ptr<SubscriptionWatch> ChannelSubscriptionLocalDataSource::watchUnreadCounts()
{
    return std::make_unique<SubscriptionWatch>(db::watchSubscriptionUnreadCounts(m_database),
                                               [](const QVariant& counts) { return counts; });
}

std::unique_ptr<SubscriptionWatch> ChannelSubscriptionLocalDataSource::watchNewVideosCount()
{
    return std::make_unique<SubscriptionWatch>(db::watchNewVideosCount(m_database),
                                               [](const QVariant& count) { return count; });
}

QCoro::Task<QList<SubscriptionDiscoveredItem>> ChannelSubscriptionLocalDataSource::getUnnotifiedItems()
{
    QFuture<QList<db::UnnotifiedSubscriptionItem>> reading = db::getUnnotifiedSubscriptionItems(m_database);
    const QList<db::UnnotifiedSubscriptionItem> rows = co_await reading;
    QList<SubscriptionDiscoveredItem> out;
    for (const db::UnnotifiedSubscriptionItem& row : rows)
        out.append(mapDiscovery(row.item, row.source));
    co_return out;
}

QCoro::Task<> ChannelSubscriptionLocalDataSource::markItemsNotified(QList<qint64> itemIds, QDateTime now,
                                                                   bool shownOnDesktop)
{
    QFuture<void> writing = db::markSubscriptionItemsNotified(m_database, itemIds, now, shownOnDesktop);
    co_await writing;
}

QDateTime ChannelSubscriptionLocalDataSource::autoDownloadLowerBound(const QDateTime& now, qint64 lookbackHours)
{
    const QDateTime start = now.toUTC().addSecs(-lookbackHours * 3600);
    return QDateTime(start.date(), QTime(0, 0), Qt::UTC);
}

QCoro::Task<QList<SubscriptionDiscoveredItem>>
ChannelSubscriptionLocalDataSource::getPendingAutoDownloadItems(SubscribedChannel source, QDateTime now)
{
    QList<SubscriptionDiscoveredItem> out;
    if (source.watchMode != SubscriptionWatchMode::notifyAndAutoDownload || !source.autoDownloadEnabledAt
        || source.lastCheckErrorCode == subscriptionCheckCode::boundedCursorMiss)
        co_return out;
    QFuture<db::PendingAutoDownloadItems> reading = db::getPendingSubscriptionAutoDownloadItems(
        m_database, autoDownloadLowerBound(now, source.autoDownloadLookbackHours), *source.autoDownloadEnabledAt, now,
        source.id);
    const db::PendingAutoDownloadItems rows = co_await reading;
    for (const auto& [item, owner] : rows)
        out.append(mapDiscovery(item, owner));
    co_return out;
}

QCoro::Task<bool> ChannelSubscriptionLocalDataSource::tryBeginAdmission(qint64 itemId)
{
    QFuture<bool> writing = db::tryBeginSubscriptionAdmission(m_database, itemId);
    co_return co_await writing;
}

QCoro::Task<> ChannelSubscriptionLocalDataSource::completeAdmission(qint64 downloadId, qint64 itemId)
{
    QFuture<void> writing = db::completeSubscriptionAdmission(m_database, downloadId, itemId);
    co_await writing;
}

QCoro::Task<> ChannelSubscriptionLocalDataSource::failAdmission(QString errorCode, qint64 itemId)
{
    QFuture<void> writing = db::failSubscriptionAdmission(m_database, errorCode, itemId);
    co_await writing;
}

QCoro::Task<> ChannelSubscriptionLocalDataSource::resetAdmission(qint64 itemId)
{
    QFuture<void> writing = db::resetSubscriptionAdmission(m_database, itemId);
    co_await writing;
}

QCoro::Task<int> ChannelSubscriptionLocalDataSource::recoverInterruptedAdmissions()
{
    QFuture<qint64> writing = db::recoverInterruptedSubscriptionAdmissions(m_database);
    co_return int(co_await writing);
}

QCoro::Task<QStringList> ChannelSubscriptionLocalDataSource::interruptedAdmissionSources()
{
    QFuture<QStringList> reading = db::interruptedSubscriptionAdmissionSources(m_database);
    co_return co_await reading;
}

QCoro::Task<SubscriptionScanSchedule> ChannelSubscriptionLocalDataSource::getScanSchedule()
{
    QFuture<std::optional<QString>> reading = db::getSetting(m_database, kScanScheduleKey);
    const std::optional<QString> stored = co_await reading;
    co_return parseScanSchedule(stored);
}

QCoro::Task<> ChannelSubscriptionLocalDataSource::setScanSchedule(SubscriptionScanSchedule schedule)
{
    QFuture<void> storing = db::setSetting(m_database, kScanScheduleKey, toDbString(schedule));
    co_await storing;
    const auto interval = scanInterval(schedule);
    const std::optional<std::chrono::seconds> seconds =
        interval ? std::optional<std::chrono::seconds>(*interval) : std::nullopt;
    QFuture<void> rescheduling = db::rescheduleActiveSubscriptions(m_database, seconds, m_clock->now());
    co_await rescheduling;
}

} // namespace tarvo
