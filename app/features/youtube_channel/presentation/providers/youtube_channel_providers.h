#pragma once

#include "core/binaries/binary_providers.h"
#include "core/providers/provider_container.h"
#include "core/providers/value_holder.h"
#include "core/services/followed_sources.h"
#include "features/downloads/domain/repositories/gallery_dl_data_source.h"
#include "features/downloads/domain/entities/download_cookie_sources.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/youtube_channel/data/channel_subscription_local_data_source.h"
#include "features/youtube_channel/data/youtube_channel_repository.h"
#include "features/youtube_channel/domain/channel_subscription_repository.h"
#include "features/youtube_channel/presentation/channel_subscription_notifier.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// What followed sources take from other subsystems; the composition root fills it. A member left
// empty gives none (no cookies, no gallery-dl, no proxy, no desktop notice).
struct FollowingServices {
    DownloadCookieSources cookies;
    std::shared_ptr<GalleryDlDataSource> galleryDl;
    std::function<std::optional<QString>()> proxyUrl;
    std::function<bool()> desktopNotificationsEnabled;
    std::function<QCoro::Task<bool>(QString title, QString body, std::function<void()> onOpen)> showDesktopNotice;
    std::function<void(std::optional<qint64> sourceRowId)> openFollowing;
    std::shared_ptr<NotificationCenterService> notificationCenter;
    std::shared_ptr<Clock> clock;

    // What the watch settings start from: the active preset, Ask first, the download folder and
    // whether downloads start by themselves.
    struct PresetChoice {
        QString presetId;
        FormatPresetExtended preset;
        bool useManualMode = false;
    };
    std::function<PresetChoice()> activePreset;
    std::function<QString()> downloadPath;
    std::function<bool()> autoStartDownloads;
    // Instagram's sign-in in the app's own dialog; true when the user signed in. Then the cached
    // cookie file of the page is dropped.
    std::function<QCoro::Task<bool>(QWidget* context, QString platform, QString loginUrl)> signIn;
    std::function<void(QString url)> dropCookieFile;
};
extern const Provider<FollowingServices> followingServicesProvider;

extern const Provider<ChannelSubscriptionLocalDataSource> channelSubscriptionLocalDataSourceProvider;
// For search and source analysis; fails with "yt-dlp binary not found" when yt-dlp never appears.
extern const Provider<AsyncValue<std::shared_ptr<YouTubeChannelRepository>>> youtubeChannelRepositoryProvider;
extern const Provider<AsyncValue<std::shared_ptr<ChannelSubscriptionRepository>>> channelSubscriptionRepositoryProvider;
extern const Provider<ChannelSubscriptionNotifier> channelSubscriptionNotifierProvider;
// The poll loop's view of the feature.
extern const Provider<FollowedSources> followedSourcesProvider;

// Every followed source, shared by the screens that list them or mark results as followed; the
// watch is running when read.
extern const Provider<SubscriptionWatch> subscribedChannelsStreamProvider;
// Whether a source id is followed; false when the repository cannot be built or cannot say.
using ChannelSubscribedLookup = std::function<QCoro::Task<bool>(QString sourceId)>;
extern const Provider<ChannelSubscribedLookup> isChannelSubscribedProvider;

// The selected source row (none: all sources) and how many feed items are loaded.
extern const Provider<ValueHolder<std::optional<qint64>>> selectedSubscriptionIdProvider;
extern const Provider<ValueHolder<int>> subscriptionFeedLimitProvider;

} // namespace tarvo
