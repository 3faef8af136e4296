/*
 * Declares the repository that follows sources, scans them and changes their settings, on top of
 * the local data source and injected loaders. Public calls return a Result, while the private
 * coroutines throw and rely on the public ones to convert. The set of running scans is the only
 * state that changes after construction.
 */
#pragma once

#include "core/utils/clock.h"
#include "features/downloads/domain/entities/instagram_profile_page.h"
#include "features/youtube_channel/data/channel_subscription_local_data_source.h"
#include "features/youtube_channel/data/youtube_channel_repository.h"
#include "features/youtube_channel/domain/channel_subscription_repository.h"

#include <QSet>

#include <functional>
#include <memory>

namespace tarvo {

// The coroutines use this object after each suspension, so it must outlive every task it returns.
// The set of running scans has no lock, so calls belong on one thread.
class ChannelSubscriptionRepositoryImpl : public ChannelSubscriptionRepository {
public:
    // Lists a YouTube channel or a TikTok profile between two indices.
    using ChannelLoader = std::function<QCoro::Task<Result<ChannelListing>>(QString url, int startIndex, int endIndex,
                                                                            std::optional<QString> proxyUrl)>;
    // Loads posts startIndex to endIndex (from 1, inclusive) of an Instagram profile.
    using InstagramProfileLoader = std::function<QCoro::Task<Result<InstagramProfilePage>>(
        QString url, int startIndex, int endIndex, std::optional<QString> proxyUrl)>;
    using ProxyUrlResolver = std::function<std::optional<QString>()>;

    static constexpr int kFirstPageEnd = 15;
    static constexpr int kDeeperPageStart = 16;
    // Together with the first page this bounds a scan to the newest 100 entries.
    static constexpr int kDeeperPageEnd = 100;
    // Equals the first page's end, so a page that reaches it may have more behind it; change the
    // two together.
    static constexpr int kFullFirstPage = 15;
    static constexpr int kParallelScans = 2;
    static constexpr std::chrono::milliseconds kBatchPause{500};

    // The data source must be set, and calling an empty loader throws std::bad_function_call. The
    // YouTube repository, the proxy resolver and the clock may be left empty.
    struct Dependencies {
        std::shared_ptr<ChannelSubscriptionLocalDataSource> localDataSource;
        std::shared_ptr<YouTubeChannelRepository> youtubeChannelRepository;
        ChannelLoader channelLoader;
        InstagramProfileLoader instagramProfileLoader;
        ProxyUrlResolver proxyUrlResolver;
        std::shared_ptr<Clock> clock;
    };
    explicit ChannelSubscriptionRepositoryImpl(Dependencies dependencies);

    QCoro::Task<Result<void>> subscribe(ChannelInfo info) override;
    QCoro::Task<Result<void>> unsubscribe(QString sourceId) override;
    QCoro::Task<Result<bool>> isSubscribed(QString sourceId) override;
    // A failed scan is recorded for the source before the failure is returned.
    QCoro::Task<Result<SubscriptionCheckResult>> checkChannel(QString sourceId,
                                                              SubscriptionScanSchedule schedule) override;
    QCoro::Task<Result<int>> checkAllChannelsForNewVideos() override;
    QCoro::Task<Result<void>> setPaused(QString sourceId, bool paused) override;
    QCoro::Task<Result<void>> setWatchConfiguration(QString sourceId,
                                                    std::optional<SubscriptionAutoDownloadConfig> configuration,
                                                    qint64 lookbackHours, SubscriptionWatchMode mode) override;

    // The error code a failed scan records for its exception.
    static QString failureCodeOf(const std::exception_ptr& error);
    // A profile page as a channel listing; `fallback` fills what the page lacks.
    static ChannelListing instagramListingOf(const InstagramProfilePage& page, const ChannelInfo& fallback);

private:
    std::optional<QString> resolveProxy() const;
    QCoro::Task<> subscribeYouTube(ChannelInfo info);
    QCoro::Task<> subscribeTikTok(ChannelInfo info);
    QCoro::Task<> subscribeInstagram(ChannelInfo info);
    // Needs the source row to be stored first, under the same id as in info.
    QCoro::Task<> establishBaseline(ChannelInfo info, QList<PlaylistVideo> videos);
    QCoro::Task<ChannelListing> loadSource(SubscribedChannel source, int startIndex, int endIndex,
                                           std::optional<QString> proxy);
    QCoro::Task<ChannelListing> loadInstagram(QString url, ChannelInfo fallback, int startIndex, int endIndex,
                                              std::optional<QString> proxy);
    // Call through checkChannel, which keeps scans of one source from overlapping and records
    // failures.
    QCoro::Task<SubscriptionCheckResult> checkOnce(QString sourceId, SubscriptionScanSchedule schedule, QDateTime now);
    QCoro::Task<> recordFailure(QString sourceId, SubscriptionScanSchedule schedule, QDateTime now,
                                std::exception_ptr error);

    Dependencies m_deps;
    // Ids of sources whose scan has started but not yet finished, including the recording of a
    // failure.
    QSet<QString> m_activeSourceChecks;
};

} // namespace tarvo
