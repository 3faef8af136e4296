/*
 * Builds the callbacks through which the home screen and the header choose, save and apply a
 * TikTok download profile. One function gathers the dialog's services from the container; the home
 * chooser uses them as they are, while the header's opener first wraps the save so that a failure
 * is logged and shown. The post organizer is separate: it wraps the start of a post's downloads
 * and resolves the library folder before handing over. The closures own the notifiers they use
 * through shared pointers, but the organizer keeps a plain pointer to the container, which must
 * outlive it.
 */
#include "shell/tiktok_profile_composition.h"
#include "features/settings/presentation/providers/proxy_route_providers.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/network/proxy_configuration.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/presentation/providers/download_engine_access.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/source_analysis/domain/rules/tiktok_post_library_organizer.h"
#include "features/source_analysis/presentation/providers/tiktok_download_profile_providers.h"

namespace tarvo {

TikTokProfileDialogServices tiktokProfileDialogServicesOf(ProviderContainer& container)
{
    TikTokCatalogReader catalog = tiktokCatalogReaderOf(container);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    std::shared_ptr<TikTokDownloadProfileNotifier> profile = container.readShared(tiktokDownloadProfileProvider);
    const ProxyResolver proxies = sharedProxyResolverOf(container);
    TikTokProfileDialogServices services;
    services.extractCatalog = [catalog, proxies](QString url) {
        // The route is captured inside the callback, so each catalogue extraction takes the proxy
        // in force when it starts, not the one from when the services were built.
        const ProxyRouteSnapshot route = captureProxyRoute(proxies);
        return catalog(std::move(url), route.proxyUrl);
    };
    // This and the download path are callbacks that read the notifier's state when called, so a
    // dialog opened later sees changes made since.
    services.defaultProfile = [profile] { return profile->state(); };
    services.saveDefault = [profile](TikTokDownloadOptions options) { return profile->apply(std::move(options)); };
    services.downloadPath = [settings] { return settings->state().downloadPath; };
    // A plain value, in contrast to the callbacks around it: it is settled when the services are
    // built.
    services.libraryAvailable = BrandConfig::current().keepsLibrary();
    return services;
}

std::function<QCoro::Task<std::optional<TikTokDownloadOptions>>(QWidget* context, QString url, bool ask)>
homeTikTokProfileChooser(ProviderContainer& container)
{
    const TikTokProfileDialogServices services = tiktokProfileDialogServicesOf(container);
    return [services](QWidget* context, QString url, bool ask) -> QCoro::Task<std::optional<TikTokDownloadOptions>> {
        // Without asking, the saved default is returned as it is at this moment, and neither the
        // context widget nor the link is used.
        if (!ask)
            co_return services.defaultProfile();
        QCoro::Task<std::optional<TikTokDownloadOptions>> asking =
            showTikTokPostDownloadDialog(context, services, std::move(url));
        co_return co_await std::move(asking);
    };
}

namespace {

// Takes its arguments by value, because a coroutine's frame must own what it still needs after the
// caller's statement has ended.
QCoro::Task<bool> tpOrganizePost(std::shared_ptr<LibraryRepository> library, std::shared_ptr<LibraryRootService> root,
                                 std::optional<QString> destination, VideoInfo info, TikTokDownloadOptions profile,
                                 int outputs, DownloadCallContext context,
                                 std::function<QCoro::Task<bool>(DownloadCallContext)> start)
{
    // The parameters are moved into this structure, so from here on the checks read
    // arguments.options and not the emptied profile.
    TikTokPostLibraryOrganizer::Arguments arguments;
    arguments.libraryAvailable = BrandConfig::current().keepsLibrary();
    arguments.options = std::move(profile);
    arguments.outputCount = outputs;
    arguments.destinationCollectionId = std::move(destination);
    arguments.repository = std::move(library);
    arguments.info = std::move(info);
    arguments.context = std::move(context);
    // Without a library that is in use there is no collection to file into.
    if (arguments.libraryAvailable && arguments.options.createLibraryFolder && outputs > 1) {
        // The library root is asked for only when a folder will be needed. A post with one output
        // goes straight to the organizer; one with three outputs and the folder option on waits
        // here, and without a confirmed root it continues with the library switched off.
        QCoro::Task<std::optional<QString>> rooting = root->confirmedRoot();
        const std::optional<QString> folder = co_await std::move(rooting);
        if (folder)
            arguments.libraryRoot = *folder;
        else
            arguments.libraryAvailable = false;
    }
    QCoro::Task<bool> running = TikTokPostLibraryOrganizer::run<bool>(std::move(start), std::move(arguments));
    co_return co_await std::move(running);
}

} // namespace

std::function<QCoro::Task<bool>(VideoInfo info, TikTokDownloadOptions profile, int outputs, DownloadCallContext context,
                                std::function<QCoro::Task<bool>(DownloadCallContext)> start)>
homeTikTokPostOrganizer(ProviderContainer& container)
{
    ProviderContainer* root = &container;
    // This closure is not a coroutine itself: it picks one of two tasks and returns it, so the
    // container is read before the organizing coroutine begins.
    return [root](VideoInfo info, TikTokDownloadOptions profile, int outputs, DownloadCallContext context,
                  std::function<QCoro::Task<bool>(DownloadCallContext)> start) {
        // Read when a post starts: a brand without a library never builds the library's services.
        if (!BrandConfig::current().keepsLibrary()) {
            // Here the start runs directly with the caller's context, and the profile and the
            // output count play no part.
            std::function<QCoro::Task<bool>(DownloadCallContext)> plain = std::move(start);
            return plain(std::move(context));
        }
        // The destination collection is read once, at the start, so choosing another one while the
        // post is running does not move it.
        return tpOrganizePost(root->readShared(libraryRepositoryProvider), root->readShared(libraryRootServiceProvider),
                              root->read(downloadCollectionDestinationProvider).collectionId(), std::move(info),
                              std::move(profile), outputs, std::move(context), std::move(start));
    };
}

namespace {

// Holds its own copy of the services, and with them the save callback, for as long as the dialog
// is open.
QCoro::Task<> tpOpenDefaultProfile(TikTokProfileDialogServices services, QPointer<QWidget> view, QString link)
{
    QCoro::Task<std::optional<TikTokDownloadOptions>> showing = showTikTokDownloadProfileDialog(view, services, link);
    // Awaited only to know when the dialog has finished; the chosen options are not used here.
    const std::optional<TikTokDownloadOptions> applied = co_await std::move(showing);
    Q_UNUSED(applied);
}

} // namespace

std::function<void(QString link)> headerTikTokProfileOpener(ProviderContainer& container, QPointer<QWidget> view)
{
    TikTokProfileDialogServices services = tiktokProfileDialogServicesOf(container);
    // A failed save keeps the dialog open; the user hears why.
    const std::function<QCoro::Task<>(TikTokDownloadOptions)> save = services.saveDefault;
    // The original callback was copied out before this assignment. Calling services.saveDefault
    // from inside the wrapper would make it call itself.
    services.saveDefault = [save, view](TikTokDownloadOptions options) -> QCoro::Task<> {
        try {
            QCoro::Task<> saving = save(std::move(options));
            co_await std::move(saving);
        } catch (const std::exception& error) {
            // Logged before the view is looked at, so the failure leaves a trace even when the
            // view was destroyed while the save was running.
            appLogger().warning(QStringLiteral("[TikTok] The download profile was not saved: %1")
                                    .arg(QString::fromUtf8(error.what())));
            if (view)
                AppSnackBar::error(view, QString::fromUtf8(error.what()));
            // Thrown again so that whoever awaits the save also learns of the failure; swallowing
            // it would look like a successful save.
            throw;
        }
    };
    return [services, view](QString link) {
        if (!view)
            return;
        // The view is the context of the connection as well as the dialog's parent argument. The
        // task is not awaited, so the opener returns while the dialog is still showing.
        QCoro::connect(tpOpenDefaultProfile(services, view, std::move(link)), view.data(), [] {});
    };
}

} // namespace tarvo
