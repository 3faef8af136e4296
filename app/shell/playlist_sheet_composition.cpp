/*
 * Connects the playlist sheet to the program's services. The provider builds the listing notifier
 * from loader functions, and bindPlaylistSheet() installs the function that opens the sheet over
 * that shared listing. A playlist submitted in the sheet goes through freshly built acceptance
 * services to acceptPlaylistExecution(), while a single video is handed back as an address and
 * preset once the sheet closes. Widgets are held through guarded pointers, because the screen can
 * vanish during any of the awaits.
 */
#include "shell/playlist_sheet_composition.h"
#include "features/settings/presentation/providers/proxy_route_providers.h"

#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/network/proxy_configuration.h"
#include "core/utils/platform_detector.h"
#include "core/utils/url_normalizer.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/repositories/cookie_files_for_urls.h"
#include "features/downloads/domain/repositories/yt_dlp_data_source.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "features/home/presentation/providers/download_login_dialog.h"
#include "features/home/presentation/providers/home_header_providers.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/library/presentation/providers/library_destination_roads.h"
#include "features/library/presentation/providers/library_download_collection_choice.h"
#include "features/settings/presentation/providers/browser_cookie_arguments.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/source_execution/data/home_execution_runtime.h"
#include "features/youtube_playlist/presentation/providers/youtube_playlist_providers.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/youtube_playlist_sheet.h"
#include "shell/home_header_composition.h"
#include "shell/playlist_execution_acceptance.h"

#include <QCoroFuture>
#include <QLineEdit>
#include <QPointer>

namespace tarvo {

// The loaders keep shared references to their services, so a load does not depend on the provider
// still holding them. The container is held by plain pointer and has to outlive the notifier.
const Provider<YouTubePlaylistNotifier> youtubePlaylistProvider{
    [](ProviderRef& ref) {
        YouTubePlaylistLoaders loaders;
        loaders.fetchPlaylist = playlistListingThrough(ref.readShared(youtubePlaylistRepositoryProvider));
        std::shared_ptr<SettingsNotifier> settings = ref.readShared(settingsProvider);
        loaders.resolveProxy = sharedProxyResolverOf(ref);
        std::shared_ptr<CookieFilesForUrls> cookies = ref.readShared(cookiesFileForUrlProvider);
        // Read through the root at each load, not as a dependency: a change of the cookie browser
        // must not rebuild the listing and lose what the open sheet shows.
        ProviderContainer* root = &ref.container();
        loaders.authentication = [cookies, root](QString url) -> QCoro::Task<PlaylistCookieLease> {
            PlaylistCookieLease out;
            // The browser the settings name now, read on every load like the cookie file.
            out.authentication.cookiesFromBrowser = browserCookieArgumentsOf(*root).chosen;
            // A fresh export for every load, so that a sign-in in the browser counts at once.
            cookies->invalidate(url);
            std::shared_ptr<const CookieFileLease> lease;
            // A failed export is not fatal: the lease stays null, the load goes on without a
            // cookie file, and the browser arguments set above still apply.
            try {
                QCoro::Task<std::shared_ptr<const CookieFileLease>> reading = cookies->read(url);
                lease = co_await std::move(reading);
            } catch (const std::exception&) {
                appLogger().debug(QStringLiteral("[Playlist] Fresh in-app browser cookies are unavailable; continuing with the "
                                                 "configured browser source"));
            }
            if (lease) {
                // The path is only useful while the lease lives, so the lease travels in the same
                // result and is held as long as the caller keeps that result.
                out.authentication.cookiesFile = lease->path();
                out.hold = lease;
            }
            co_return out;
        };
        std::shared_ptr<LightweightPreviewService> previews = ref.readShared(lightweightPreviewServiceProvider);
        // Adapts the service's QFuture to the task type the loader expects; a failure of the
        // future is rethrown at the await and reaches the notifier.
        loaders.preview = [previews](QString url) -> QCoro::Task<VideoPreview> {
            QFuture<VideoPreview> fetching = previews->fetchPreview(url);
            co_return co_await fetching;
        };
        std::shared_ptr<YtDlpDataSource> ytdlp = ref.readShared(ytdlpDataSourceProvider);
        // The caller decides on cookies and proxy for each call, and this loader only carries them
        // into the extractor's options. An empty optional is passed on as empty.
        loaders.anchor = [ytdlp](QString url, PlaylistAuthentication authentication, std::optional<QString> proxyUrl,
                                 bool allowCookieSnapshot) -> QCoro::Task<YtDlpVideoInfo> {
            YtDlpExtractOptions options;
            options.allowCookieSnapshot = allowCookieSnapshot;
            options.cookiesFile = authentication.cookiesFile;
            options.cookiesFromBrowser = authentication.cookiesFromBrowser;
            options.proxyUrl = proxyUrl;
            QCoro::Task<YtDlpVideoInfo> extracting = ytdlp->extractInfo(url, options);
            co_return co_await std::move(extracting);
        };
        return std::make_shared<YouTubePlaylistNotifier>(std::move(loaders));
    },
    "youtubePlaylistProvider"};

namespace {

// Answers true at once when a root is already confirmed. Otherwise it offers the download path
// from the settings, and the answer is true only if the user agrees and storing the confirmation
// succeeds.
QCoro::Task<bool> pscEnsureLibraryRoot(QPointer<QWidget> context, LibraryRootAccess roots,
                                       std::shared_ptr<SettingsNotifier> settings)
{
    QCoro::Task<std::optional<QString>> reading = roots.confirmedRoot();
    if (co_await std::move(reading))
        co_return true;
    // Copied once, so the path shown in the question is the very path confirmed afterwards, even
    // if the setting changes while the dialog is open.
    const QString root = settings->state().downloadPath;
    // With no widget to ask on, or a blank path, there is nothing to offer, and the request is
    // declined without a dialog.
    if (!context || root.trimmed().isEmpty())
        co_return false;
    QCoro::Task<bool> asking =
        AppConfirmDialog::show(context, l10n(QStringLiteral("library.confirmRootTitle")),
                               l10n(QStringLiteral("library.confirmRootBody"), {{QStringLiteral("path"), root}}),
                               l10n(QStringLiteral("common.ok")));
    if (!co_await std::move(asking))
        co_return false;
    QCoro::Task<Result<void>> confirming = roots.confirm(root);
    const Result<void> confirmed = co_await std::move(confirming);
    if (const Exception* failure = confirmed.exceptionOrNull()) {
        // The confirmation was awaited, so the screen may be gone by now; the failure then only
        // answers false.
        if (context)
            AppSnackBar::error(context, readableMessage(*failure));
        co_return false;
    }
    co_return true;
}

} // namespace

// Bundles what one acceptance needs for the given screen. The functions read the root, the
// collection and the field when they are called, not when the bundle is built.
PlaylistExecutionAcceptanceServices playlistExecutionAcceptanceServicesOf(ProviderContainer& container, QPointer<QWidget> screen)
{
    const std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    const LibraryRootAccess roots = libraryRootAccessOf(container);
    const std::shared_ptr<LibraryRepository> library = container.readShared(libraryRepositoryProvider);
    const std::shared_ptr<LibraryDownloadCollectionChoice> destination = container.readShared(downloadCollectionDestinationProvider);
    // If the screen is null or not a HomeScreen, no runtime is found and wake does nothing; the
    // execution is stored all the same.
    auto* home = qobject_cast<HomeScreen*>(screen.data());
    // Looked up once, when the bundle is built. The guarded pointer turns null if the home screen
    // takes its runtime down before the wake.
    QPointer<HomeExecutionRuntime> runtime = home ? home->findChild<HomeExecutionRuntime*>() : nullptr;
    PlaylistExecutionAcceptanceServices acceptance;
    acceptance.repository = container.readShared(playlistExecutionRepositoryProvider);
    acceptance.mounted = [screen] { return !screen.isNull(); };
    // Asking and reading share the same root access, so a root confirmed by the question is the
    // one libraryRoot is asked for next.
    acceptance.ensureLibraryRootConfirmed = [screen, roots, settings] { return pscEnsureLibraryRoot(screen, roots, settings); };
    acceptance.libraryRoot = roots.confirmedRoot;
    // The collection the destination popover chose: the execution files there, or makes its own
    // folder inside it.
    acceptance.destinationCollectionId = [destination] { return destination->collectionId(); };
    acceptance.resolveCollectionPath = [library](QString id, QString root) {
        return library->resolveCollectionPath(std::move(id), std::move(root));
    };
    // The field is cleared only if it still holds the submitted address. If the user typed another
    // address while the execution was being stored, that text stays.
    acceptance.clearUrlInput = [screen](QString sourceUrl) {
        if (auto* h = qobject_cast<HomeScreen*>(screen.data());
            h && h->urlField() && UrlNormalizer::same(h->urlField()->text().trimmed(), sourceUrl))
            h->setFieldText(QString());
    };
    acceptance.wake = [runtime](QString id) {
        if (runtime)
            runtime->wakeExecution(id);
    };
    acceptance.showError = [screen](QString message) {
        if (screen)
            AppSnackBar::error(screen, message);
    };
    return acceptance;
}

// Expects deps.activePreset to be set already, since it is copied here; a function assigned to it
// later would not be seen by the sheet.
void bindPlaylistSheet(ProviderContainer& container, HomeScreenDependencies& deps)
{
    // The sheet function copies this pointer, not the container, so the container must outlive the
    // dependencies that hold the function.
    ProviderContainer* root = &container;
    const std::shared_ptr<YouTubePlaylistNotifier> listing = container.readShared(youtubePlaylistProvider);
    const std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    const std::shared_ptr<DownloadLoginDialog> login = container.readShared(downloadLoginDialogProvider);
    const AdvancedDefaultsDialog advanced = advancedDefaultsDialogOf(container);
    const auto activePreset = deps.activePreset;

    // Everything is captured by value, because the function runs long after this one has returned.
    // The download folder and the preset are still read at each opening, so a changed setting
    // counts the next time.
    deps.showPlaylistSheet = [=](QWidget* context, QString url, bool deferPrimaryAnalysis)
        -> QCoro::Task<std::optional<std::pair<QString, FormatPresetExtended>>> {
        QPointer<QWidget> screen(context);
        // A shared box for the choice: the sheet's callback writes it and this coroutine reads it
        // after the sheet closes. Shared ownership keeps it valid for whichever of them lasts
        // longer.
        auto chosen = std::make_shared<std::optional<std::pair<QString, FormatPresetExtended>>>();
        YouTubePlaylistSheetServices services;
        services.listing = listing;
        // Without a preset source the sheet starts from a default-constructed preset.
        services.defaultPreset = activePreset ? activePreset().config : FormatPresetExtended{};
        services.downloadFolder = settings->state().downloadPath;
        services.deferPlaylistPrimaryAnalysis = deferPrimaryAnalysis;
        services.downloadVideo = [chosen](QString watchUrl, FormatPresetExtended preset) {
            *chosen = std::make_pair(std::move(watchUrl), std::move(preset));
        };
        services.advancedOptions = advanced;
        // Ignores the address the sheet passes and uses the YouTube login page. Without such a
        // page or a login dialog it answers false, the same as a sign-in that did not succeed.
        services.signIn = [login](QWidget* parent, QString) -> QCoro::Task<bool> {
            const std::optional<QString> address = PlatformDetector::getLoginUrl(VideoPlatform::youtube);
            if (!address || !login || !*login)
                co_return false;
            QCoro::Task<bool> signing = (*login)(parent, *address, VideoPlatform::youtube);
            co_return co_await std::move(signing);
        };
        services.isAuthenticationFailure = [](QString error) {
            return DownloadErrorClassifier::offersSignInButton(DownloadErrorClassifier::classifyMessage(error), error, true);
        };
        services.acceptPlaylistExecution = [root, screen](PlaylistExecutionSubmission submission) -> QCoro::Task<bool> {
            // Built anew for each submission, so the runtime is looked up at that moment and the
            // services match the screen the sheet was opened on.
            PlaylistExecutionAcceptanceServices acceptance = playlistExecutionAcceptanceServicesOf(*root, screen);
            QCoro::Task<bool> accepting = acceptPlaylistExecution(std::move(acceptance), std::move(submission));
            co_return co_await std::move(accepting);
        };
        QCoro::Task<> showing = YouTubePlaylistSheet::present(context, url, std::move(services));
        co_await std::move(showing);
        // Still empty if the sheet closed without a single-video download, which includes the case
        // where only a playlist was accepted; the caller then has no video to start.
        co_return *chosen;
    };
}

} // namespace tarvo
