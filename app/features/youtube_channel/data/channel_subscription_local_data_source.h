#pragma once

#include "core/database/app_database.h"
#include "core/database/schema_tables.h"
#include "core/utils/clock.h"
#include "features/source_analysis/domain/entities/channel_info.h"
#include "features/youtube_channel/domain/entities/subscribed_channel.h"
#include "features/youtube_channel/domain/subscription_auto_download_config.h"
#include "features/youtube_channel/domain/entities/subscription_values.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// A watch over the feature's tables whose rows arrive as domain values: `changed` carries a
// QList<SubscribedChannel>, a QList<SubscriptionDiscoveredItem>, a QMap<qint64, qint64> or a qint64.
class SubscriptionWatch : public QObject {
    Q_OBJECT
public:
    using Mapping = std::function<QVariant(const QVariant&)>;
    SubscriptionWatch(std::unique_ptr<db::WatchQuery> query, Mapping mapping, QObject* parent = nullptr);
    void start();
    const QVariant& current() const { return m_current; }

Q_SIGNALS:
    void changed(const QVariant& value);
    void failed(const QString& error);

private:
    std::unique_ptr<db::WatchQuery> m_query;
    Mapping m_mapping;
    QVariant m_current;
};

// The feature's only road to its tables (subscribed_channels, subscription_discovered_items) and
// its app_settings entries; each call is one query or one transaction.
class ChannelSubscriptionLocalDataSource {
public:
    static inline const QString kScanScheduleKey = QStringLiteral("subscription_scan_schedule");
    static inline const QString kBackfillMarkerPrefix = QStringLiteral("subscription_published_date_backfill_");
    static constexpr int kPendingAutoDownloadLimit = 20;

    explicit ChannelSubscriptionLocalDataSource(db::AppDatabase& database, std::shared_ptr<Clock> clock = systemClock());

    static SubscribedChannel mapToDomain(const db::SubscribedChannel& row);
    static SubscriptionDiscoveredItem mapDiscovery(const db::SubscriptionDiscoveredItem& item,
                                                   const db::SubscribedChannel& source,
                                                   std::optional<QString> downloadStatus = std::nullopt);

    // Followed sources.
    QCoro::Task<std::optional<SubscribedChannel>> getByChannelId(QString sourceId);
    QCoro::Task<bool> isSubscribed(QString sourceId);
    // Throws ArgumentError for a blank id, URL or title; an id already followed fails on its uniqueness.
    QCoro::Task<> subscribe(ChannelInfo info);
    QCoro::Task<> unsubscribe(QString sourceId);
    QCoro::Task<QList<SubscribedChannel>> getAllSubscriptions();
    std::unique_ptr<SubscriptionWatch> watchSubscriptions();
    QCoro::Task<QList<SubscribedChannel>> getDueSubscriptions(QDateTime now);
    QCoro::Task<> setPaused(QString sourceId, bool paused);
    // Throws StateError when the source is gone and ArgumentError ("configuration") when automatic
    // settings do not validate.
    QCoro::Task<> setWatchConfiguration(QString sourceId, std::optional<SubscriptionAutoDownloadConfig> configuration,
                                        qint64 lookbackHours, SubscriptionWatchMode mode);

    // Scan bookkeeping.
    QCoro::Task<> recordCheckFailure(QDateTime now, QString sourceId, QString errorCode,
                                     std::optional<QDateTime> nextCheckAt);
    struct Discovery {
        QList<SubscriptionDiscoveryCandidate> candidates;
        QString sourceId;
        QDateTime now;
        QString latestVideoId;
        QString latestVideoTitle;
        std::optional<QDateTime> nextCheckAt;
        std::optional<QDateTime> latestVideoDate;
        std::optional<QString> warningCode;
    };
    // The items stored as new and unread.
    QCoro::Task<QList<SubscriptionDiscoveredItem>> reconcileDiscovery(Discovery discovery);
    QCoro::Task<bool> needsPublishedDateBackfill(QString sourceId);
    QCoro::Task<> markPublishedDateBackfillCompleted(QString sourceId);

    // Feed and notices.
    QCoro::Task<> markItemsSeenByIds(QList<qint64> itemIds);
    std::unique_ptr<SubscriptionWatch> watchFeed(int limit, std::optional<qint64> subscriptionId = std::nullopt);
    std::unique_ptr<SubscriptionWatch> watchUnreadCounts();
    std::unique_ptr<SubscriptionWatch> watchNewVideosCount();
    QCoro::Task<QList<SubscriptionDiscoveredItem>> getUnnotifiedItems();
    QCoro::Task<> markItemsNotified(QList<qint64> itemIds, QDateTime now, bool shownOnDesktop);
    QCoro::Task<QList<SubscriptionDiscoveredItem>> getPendingAutoDownloadItems(SubscribedChannel source, QDateTime now);
    // Midnight UTC of the day on which the source's lookback starts.
    static QDateTime autoDownloadLowerBound(const QDateTime& now, qint64 lookbackHours);

    // Admission of discovered items.
    QCoro::Task<bool> tryBeginAdmission(qint64 itemId);
    QCoro::Task<> completeAdmission(qint64 downloadId, qint64 itemId);
    QCoro::Task<> failAdmission(QString errorCode, qint64 itemId);
    QCoro::Task<> resetAdmission(qint64 itemId);
    QCoro::Task<int> recoverInterruptedAdmissions();
    QCoro::Task<QStringList> interruptedAdmissionSources();

    // Scan schedule.
    QCoro::Task<SubscriptionScanSchedule> getScanSchedule();
    QCoro::Task<> setScanSchedule(SubscriptionScanSchedule schedule);

private:
    db::AppDatabase& m_database;
    std::shared_ptr<Clock> m_clock;
};

} // namespace tarvo

Q_DECLARE_METATYPE(QList<tarvo::SubscribedChannel>)
Q_DECLARE_METATYPE(QList<tarvo::SubscriptionDiscoveredItem>)
