/*
 * Wires up the following of sources: each provider builds one part from the others, starting from
 * the database, the clock and FollowingServices. The local data source needs only the database,
 * while the subscription repository also needs yt-dlp and is therefore an AsyncValue that callers
 * wait on. A scan goes from the poll through NotifierFollowedSources to that repository, which
 * calls back into followingLoadChannel or followingLoadInstagram. Those loaders take a cookie
 * lease for the URL of the call, hold it while the tool runs and turn an Exception into a failed
 * Result. The notifier and the poll's view share the same data source and repository, so both see
 * the same state.
 */
#include "features/youtube_channel/presentation/providers/youtube_channel_providers.h"

#include "core/binaries/yt_dlp_tools.h"
#include "core/database/app_database.h"
#include "core/errors/app_exception.h"
#include "core/errors/caught_error_text.h"
#include "core/utils/clock_provider.h"
#include "features/youtube_channel/data/channel_subscription_repository_impl.h"

namespace tarvo {

namespace {

// Used by two providers, so each gets a repository of its own from the same recipe. The lambda
// runs when ytDlpRepositoryValue hands it the tools, which may be after this function has
// returned; it captures the clock by value and leaves ref alone.
std::shared_ptr<AsyncValue<std::shared_ptr<YouTubeChannelRepository>>> followingChannelRepositoryValue(ProviderRef& ref)
{
    std::shared_ptr<Clock> clock = ref.readShared(clockProvider);
    return ytDlpRepositoryValue<YouTubeChannelRepository>(ref, [clock](const YtDlpRepositoryTools& tools) {
        // The nullopt is the cookie file: none is set at this point, and followingLoadChannel adds
        // one per call to a copy.
        return std::make_shared<YouTubeChannelRepository>(tools.ytdlp, std::nullopt, tools.deno, clock);
    });
}

// A second repository for the scans of followed sources, so that search never shares their cookies.
const Provider<AsyncValue<std::shared_ptr<YouTubeChannelRepository>>> subscriptionYoutubeChannelRepositoryProvider{
    followingChannelRepositoryValue, "subscriptionYoutubeChannelRepositoryProvider"};

// The lease for a URL, none on any failure; the lease must live as long as the run that reads it.
QCoro::Task<std::shared_ptr<const CookieFileLease>> followingCookieLease(DownloadCookieSources cookies, QString url)
{
    std::shared_ptr<const CookieFileLease> lease;
    // An empty function means no cookies were supplied; the null lease then makes the loaders run
    // without a cookie file.
    if (!cookies.fileForUrl)
        co_return lease;
    try {
        QCoro::Task<std::shared_ptr<const CookieFileLease>> reading = cookies.fileForUrl(url);
        lease = co_await reading;
    } catch (...) {
        // A failed read gives a null lease, so the scan goes on without cookies instead of ending
        // here.
        lease.reset();
    }
    co_return lease;
}

// Waits for the yt-dlp repository, takes a lease for this URL and lists the range through a copy
// that carries the lease's path. Parameters are taken by value because the coroutine may go on
// after its caller's own variables are gone.
QCoro::Task<Result<ChannelListing>> followingLoadChannel(
    std::shared_ptr<AsyncValue<std::shared_ptr<YouTubeChannelRepository>>> repositories, DownloadCookieSources cookies,
    QString url, int startIndex, int endIndex, std::optional<QString> proxy)
{
    try {
        QCoro::Task<std::shared_ptr<YouTubeChannelRepository>> waiting = repositories->get();
        const std::shared_ptr<YouTubeChannelRepository> repository = co_await waiting;
        QCoro::Task<std::shared_ptr<const CookieFileLease>> leasing = followingCookieLease(cookies, url);
        // This local holds the lease until the listing has ended; dropping it earlier could take
        // the cookie file away while yt-dlp still reads it.
        const std::shared_ptr<const CookieFileLease> lease = co_await leasing;
        // The cookie path goes into a copy that belongs to this call, so scans of two sources can
        // each use their own file while the shared repository stays without one.
        const YouTubeChannelRepository withCookies =
            repository->copyWith(lease ? std::optional<QString>(lease->path()) : std::nullopt);
        QCoro::Task<Result<ChannelListing>> listing = withCookies.getChannelInfo(url, startIndex, endIndex, proxy);
        // Awaited inside the try, so an Exception thrown during the listing also reaches the catch
        // below and becomes a failed Result.
        co_return co_await listing;
    } catch (const Exception& e) {
        co_return Result<ChannelListing>::failure(e);
    }
}

// The Instagram counterpart of followingLoadChannel: gallery-dl reads the profile page, with
// cookies from a leased file or else from a browser.
QCoro::Task<Result<InstagramProfilePage>> followingLoadInstagram(std::shared_ptr<GalleryDlDataSource> galleryDl,
                                                                DownloadCookieSources cookies, QString url,
                                                                int startIndex, int endIndex,
                                                                std::optional<QString> proxy)
{
    try {
        // Thrown rather than returned, so the absent tool takes the same way out as other errors:
        // the catch below makes it a failed Result.
        if (!galleryDl)
            throw Exception(QStringLiteral("gallery-dl is not part of this build"));
        QCoro::Task<std::shared_ptr<const CookieFileLease>> leasing = followingCookieLease(cookies, url);
        const std::shared_ptr<const CookieFileLease> lease = co_await leasing;
        std::optional<QString> browser;
        // The browser is asked for only when there is no leased file, so at most one of the two
        // cookie sources reaches gallery-dl. If asking throws, neither is passed and the page is
        // loaded without cookies.
        if (!lease && cookies.browser) {
            try {
                browser = cookies.browser();
            } catch (...) {
                browser.reset();
            }
        }
        QCoro::Task<InstagramProfilePage> loading = galleryDl->extractInstagramProfilePage(
            url, lease ? std::optional<QString>(lease->path()) : std::nullopt, browser, startIndex, endIndex, proxy);
        InstagramProfilePage page = co_await loading;
        co_return Result<InstagramProfilePage>::success(std::move(page));
    } catch (const Exception& e) {
        co_return Result<InstagramProfilePage>::failure(e);
    } catch (...) {
        // Something thrown that is no Exception has no message to pass on directly, so its text is
        // wrapped in an Exception and the caller still gets a Result.
        co_return Result<InstagramProfilePage>::failure(Exception(caughtErrorText(std::current_exception())));
    }
}

// Runs when the AsyncValue of channelSubscriptionRepositoryProvider is asked for its value. It
// waits for the yt-dlp repository first, so a failure to get that one makes this build fail as
// well.
QCoro::Task<std::shared_ptr<ChannelSubscriptionRepository>>
buildChannelSubscriptionRepository(std::shared_ptr<AsyncValue<std::shared_ptr<YouTubeChannelRepository>>> repositories,
                                   std::shared_ptr<ChannelSubscriptionLocalDataSource> local, FollowingServices services)
{
    QCoro::Task<std::shared_ptr<YouTubeChannelRepository>> waiting = repositories->get();
    const std::shared_ptr<YouTubeChannelRepository> youtube = co_await waiting;
    ChannelSubscriptionRepositoryImpl::Dependencies deps;
    deps.localDataSource = local;
    deps.youtubeChannelRepository = youtube;
    const DownloadCookieSources cookies = services.cookies;
    // The captures are values because the loader outlives this coroutine's frame. The lambda is an
    // ordinary function that hands copies to followingLoadChannel, so the running task does not
    // depend on the lambda's own storage.
    deps.channelLoader = [repositories, cookies](QString url, int start, int end, std::optional<QString> proxy) {
        return followingLoadChannel(repositories, cookies, url, start, end, proxy);
    };
    const std::shared_ptr<GalleryDlDataSource> galleryDl = services.galleryDl;
    // A null galleryDl is captured as it is: the subscription repository still gets built, and an
    // Instagram load then answers with a failed Result.
    deps.instagramProfileLoader = [galleryDl, cookies](QString url, int start, int end, std::optional<QString> proxy) {
        return followingLoadInstagram(galleryDl, cookies, url, start, end, proxy);
    };
    deps.proxyUrlResolver = services.proxyUrl;
    deps.clock = services.clock;
    co_return std::make_shared<ChannelSubscriptionRepositoryImpl>(std::move(deps));
}

// The poll's road through the notifier and the repository they share.
class NotifierFollowedSources : public FollowedSources {
public:
    NotifierFollowedSources(std::shared_ptr<ChannelSubscriptionNotifier> notifier,
                            std::shared_ptr<AsyncValue<std::shared_ptr<ChannelSubscriptionRepository>>> repository)
        : m_notifier(std::move(notifier)), m_repository(std::move(repository))
    {
    }
    QCoro::Task<int> recoverInterruptedAdmissions() override
    {
        // Goes straight to the local data source, as the other database reads in this class do, so
        // it does not wait for yt-dlp.
        QCoro::Task<int> recovering = m_notifier->localDataSource().recoverInterruptedAdmissions();
        co_return co_await recovering;
    }
    QCoro::Task<QStringList> interruptedAdmissionSources() override
    {
        QCoro::Task<QStringList> reading = m_notifier->localDataSource().interruptedAdmissionSources();
        co_return co_await reading;
    }
    QCoro::Task<SubscriptionScanSchedule> scanSchedule() override
    {
        QCoro::Task<SubscriptionScanSchedule> reading = m_notifier->localDataSource().getScanSchedule();
        co_return co_await reading;
    }
    // Passes the time on to the data source and reduces the due rows to their channelId, in the
    // order they came; checkChannel and admitAutomaticDownloads take ids of this kind.
    QCoro::Task<QStringList> dueSources(QDateTime now) override
    {
        QCoro::Task<QList<SubscribedChannel>> reading = m_notifier->localDataSource().getDueSubscriptions(now);
        const QList<SubscribedChannel> due = co_await reading;
        QStringList ids;
        for (const SubscribedChannel& source : due)
            ids << source.channelId;
        co_return ids;
    }
    QCoro::Task<> deliverPendingNotifications() override
    {
        QCoro::Task<> delivering = m_notifier->deliverPendingNotifications();
        co_await delivering;
    }
    QCoro::Task<int> checkChannel(QString channelId, SubscriptionScanSchedule schedule) override
    {
        // Here yt-dlp is needed: the call waits until the repository has been built and throws if
        // that fails.
        QCoro::Task<std::shared_ptr<ChannelSubscriptionRepository>> waiting = m_repository->get();
        const std::shared_ptr<ChannelSubscriptionRepository> repository = co_await waiting;
        QCoro::Task<Result<SubscriptionCheckResult>> checking = repository->checkChannel(channelId, schedule);
        const Result<SubscriptionCheckResult> result = co_await checking;
        // A failed check is thrown to the poll instead of being reported as zero new items; a
        // success gives the number of new items.
        co_return result.dataOrThrow().newItemCount;
    }
    QCoro::Task<> admitAutomaticDownloads(QStringList channelIds) override
    {
        QCoro::Task<> admitting = m_notifier->admitAutomaticDownloads(channelIds);
        co_await admitting;
    }

private:
    std::shared_ptr<ChannelSubscriptionNotifier> m_notifier;
    std::shared_ptr<AsyncValue<std::shared_ptr<ChannelSubscriptionRepository>>> m_repository;
};

// Turns each failure into false, whether the repository could not be built, the query threw or the
// Result is a failure. A false therefore means "not known to be followed".
QCoro::Task<bool> followingIsSubscribed(
    std::shared_ptr<AsyncValue<std::shared_ptr<ChannelSubscriptionRepository>>> repositories, QString sourceId)
{
    bool followed = false;
    try {
        QCoro::Task<std::shared_ptr<ChannelSubscriptionRepository>> waiting = repositories->get();
        const std::shared_ptr<ChannelSubscriptionRepository> repository = co_await waiting;
        QCoro::Task<Result<bool>> asking = repository->isSubscribed(sourceId);
        const Result<bool> answer = co_await asking;
        // The order of the two operands matters: dataOrThrow is reached only after isSuccess has
        // said yes.
        followed = answer.isSuccess() && answer.dataOrThrow();
    } catch (...) {
        followed = false;
    }
    co_return followed;
}

} // namespace

const Provider<SubscriptionWatch> subscribedChannelsStreamProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<SubscriptionWatch> watch = ref.read(channelSubscriptionLocalDataSourceProvider).watchSubscriptions();
        // Started before it is handed out, so a reader gets a running watch and need not start it.
        watch->start();
        return watch;
    },
    "subscribedChannelsStreamProvider"};

const Provider<ChannelSubscribedLookup> isChannelSubscribedProvider{
    [](ProviderRef& ref) {
        auto repositories = ref.readShared(channelSubscriptionRepositoryProvider);
        // The lookup holds the AsyncValue and not a finished repository, so making it waits for
        // nothing; each question waits on its own when asked.
        return std::make_shared<ChannelSubscribedLookup>(
            [repositories](QString sourceId) { return followingIsSubscribed(repositories, sourceId); });
    },
    "isChannelSubscribedProvider"};

const Provider<FollowingServices> followingServicesProvider{
    [](ProviderRef& ref) {
        // The default has nothing but a clock: without the composition root's values there are no
        // cookies, no gallery-dl, no proxy and no notices.
        auto services = std::make_shared<FollowingServices>();
        services->clock = ref.readShared(clockProvider);
        return services;
    },
    "followingServicesProvider"};

const Provider<ChannelSubscriptionLocalDataSource> channelSubscriptionLocalDataSourceProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<db::AppDatabase> database = ref.readShared(db::databaseProvider);
        // A FollowingServices filled elsewhere may leave the clock empty; the system clock then
        // steps in below.
        std::shared_ptr<Clock> clock = ref.read(followingServicesProvider).clock;
        // A plain new instead of make_shared, because the pointer needs the deleter below. That
        // deleter owns a reference to the database and deletes the data source first, so the
        // borrowed reference stays valid through the destructor.
        auto source = new ChannelSubscriptionLocalDataSource(*database, clock ? clock : systemClock());
        // The data source borrows the database; it keeps it alive for as long as it lives.
        return std::shared_ptr<ChannelSubscriptionLocalDataSource>(
            source, [database](ChannelSubscriptionLocalDataSource* p) { delete p; });
    },
    "channelSubscriptionLocalDataSourceProvider"};

const Provider<AsyncValue<std::shared_ptr<YouTubeChannelRepository>>> youtubeChannelRepositoryProvider{
    followingChannelRepositoryValue, "youtubeChannelRepositoryProvider"};

const Provider<AsyncValue<std::shared_ptr<ChannelSubscriptionRepository>>> channelSubscriptionRepositoryProvider{
    [](ProviderRef& ref) {
        // The repository for scans, not youtubeChannelRepositoryProvider, which serves search.
        auto repositories = ref.readShared(subscriptionYoutubeChannelRepositoryProvider);
        auto local = ref.readShared(channelSubscriptionLocalDataSourceProvider);
        // Copied, since the lambda below needs the services later, when the repository is first
        // asked for.
        const FollowingServices services = ref.read(followingServicesProvider);
        return std::make_shared<AsyncValue<std::shared_ptr<ChannelSubscriptionRepository>>>(
            [repositories, local, services] { return buildChannelSubscriptionRepository(repositories, local, services); });
    },
    "channelSubscriptionRepositoryProvider"};

const Provider<ChannelSubscriptionNotifier> channelSubscriptionNotifierProvider{
    [](ProviderRef& ref) {
        const FollowingServices services = ref.read(followingServicesProvider);
        auto repository = ref.readShared(channelSubscriptionRepositoryProvider);
        ChannelSubscriptionNotifier::Dependencies deps;
        deps.localDataSource = ref.readShared(channelSubscriptionLocalDataSourceProvider);
        // Given as a function, so the notifier can be made before yt-dlp is there and waits only
        // in the operations that need the repository.
        deps.repository = [repository] { return repository->get(); };
        deps.admissionRoads = ref.readShared(followingAutoAdmissionProvider);
        deps.notificationCenter = services.notificationCenter;
        deps.desktopNotificationsEnabled = services.desktopNotificationsEnabled;
        deps.showDesktopNotice = services.showDesktopNotice;
        deps.openFollowing = services.openFollowing;
        deps.clock = services.clock;
        return std::make_shared<ChannelSubscriptionNotifier>(std::move(deps));
    },
    "channelSubscriptionNotifierProvider"};

const Provider<FollowedSources> followedSourcesProvider{
    [](ProviderRef& ref) -> std::shared_ptr<FollowedSources> {
        // Reads the notifier and the repository from the same providers as the rest of the app, so
        // the poll works on shared state and not on a second set.
        return std::make_shared<NotifierFollowedSources>(ref.readShared(channelSubscriptionNotifierProvider),
                                                         ref.readShared(channelSubscriptionRepositoryProvider));
    },
    "followedSourcesProvider"};

// Starts as nullopt, which selects all sources.
const Provider<ValueHolder<std::optional<qint64>>> selectedSubscriptionIdProvider{
    [](ProviderRef&) { return std::make_shared<ValueHolder<std::optional<qint64>>>(); }, "selectedSubscriptionIdProvider"};

// The feed starts with 50 items.
const Provider<ValueHolder<int>> subscriptionFeedLimitProvider{
    [](ProviderRef&) { return std::make_shared<ValueHolder<int>>(50); }, "subscriptionFeedLimitProvider"};

} // namespace tarvo
