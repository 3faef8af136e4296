#pragma once

#include "core/navigation/following_admission.h"
#include "core/services/notification_center_service.h"
#include "core/utils/clock.h"
#include "features/youtube_channel/data/channel_subscription_local_data_source.h"
#include "features/youtube_channel/domain/channel_subscription_repository.h"

#include <QObject>

#include <functional>
#include <memory>

namespace tarvo {

// The state holder through which screens and the background poll reach followed sources:
// following, scans, pausing, watch settings, admission of found items and the notices of new ones.
class ChannelSubscriptionNotifier : public QObject {
    Q_OBJECT
public:
    enum class Status { idle, loading, error };
    struct State {
        Status status = Status::idle;
        QString error;
        bool operator==(const State&) const = default;
    };
    using Admission = std::function<QCoro::Task<std::optional<qint64>>(QString sourceUrl)>;

    struct Dependencies {
        std::shared_ptr<ChannelSubscriptionLocalDataSource> localDataSource;
        // Waits for the repository (it needs yt-dlp); throws when it cannot be built.
        std::function<QCoro::Task<std::shared_ptr<ChannelSubscriptionRepository>>()> repository;
        std::shared_ptr<FollowingAdmissionRoads> admissionRoads;
        std::shared_ptr<NotificationCenterService> notificationCenter;
        std::function<bool()> desktopNotificationsEnabled;
        // Shows or replaces the one desktop notice of new uploads; whether it was shown.
        std::function<QCoro::Task<bool>(QString title, QString body, std::function<void()> onOpen)> showDesktopNotice;
        // Opening the notice: the following destination with that source selected (none: all).
        std::function<void(std::optional<qint64> sourceRowId)> openFollowing;
        std::shared_ptr<Clock> clock;
    };
    static constexpr int kUnnotifiedBatch = 100;

    explicit ChannelSubscriptionNotifier(Dependencies dependencies, QObject* parent = nullptr);

    const State& state() const { return m_state; }

    QCoro::Task<Result<void>> subscribe(ChannelInfo info);
    QCoro::Task<> unsubscribe(QString sourceId);
    // New items of that source; throws the scan's failure.
    QCoro::Task<int> checkSourceNow(QString sourceId);
    // New items of all sources; throws when any scan failed, after the others were handled.
    QCoro::Task<int> checkAllForNewVideos();
    QCoro::Task<> admitAutomaticDownloads(QStringList sourceIds);
    // Whether the item is admitted. Without a failure code an admission that gives no download
    // leaves the item as not requested; with one, failed with that code.
    QCoro::Task<bool> admitDiscoveredItem(SubscriptionDiscoveredItem item, Admission admission,
                                          std::optional<QString> nullFailureCode = std::nullopt);
    QCoro::Task<> deliverPendingNotifications();
    QCoro::Task<> markItemsSeen(QList<qint64> itemIds);
    QCoro::Task<> setPaused(QString sourceId, bool paused);
    QCoro::Task<bool> setWatchConfiguration(QString sourceId, std::optional<SubscriptionAutoDownloadConfig> configuration,
                                            qint64 lookbackHours, SubscriptionWatchMode mode);

    // The desktop notice's title and body for these items (several sources count once each).
    static std::pair<QString, QString> desktopNoticeText(const QList<SubscriptionDiscoveredItem>& items);
    static QString inAppTitle(const SubscriptionDiscoveredItem& item);

    ChannelSubscriptionLocalDataSource& localDataSource() const { return *m_deps.localDataSource; }

Q_SIGNALS:
    void stateChanged();

private:
    void setState(Status status, QString error = {});
    QCoro::Task<std::shared_ptr<ChannelSubscriptionRepository>> repository();
    // Runs a repository call under the loading state; idle or error after it.
    QCoro::Task<Result<void>> underLoading(std::function<QCoro::Task<Result<void>>(ChannelSubscriptionRepository&)> call);
    QCoro::Task<> processPersistedDiscoveries();

    Dependencies m_deps;
    State m_state;
};

} // namespace tarvo
