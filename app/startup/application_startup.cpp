#include "startup/application_startup.h"
#include "core/services/due_work_wake.h"

#include "core/errors/error_reporter.h"
#include "core/services/web_view_host.h"
#include "features/converter/presentation/providers/conversion_queue_provider.h"

#include "core/binaries/binary_manager.h"
#include "core/binaries/binary_providers.h"
#include "core/config/brand_config.h"
#include "core/database/app_database.h"
#include "core/desktop/keyboard_service.h"
#include "core/errors/unhandled_errors.h"
#include "core/services/error_reporter_service.h"
#include "core/desktop/desktop_service_providers.h"
#include "shell/app_theme_controller_provider.h"
#include "core/desktop/window_service.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/logging/startup_profiler.h"
#include "core/services/backend_startup.h"
#include "core/network/telemetry_policy.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "core/services/stale_credential_temp_sweeper.h"
#include "core/utils/video_platform.h"
#include "core/widgets/image_cache_providers.h"
#include "features/settings/data/migrations/clear_hidden_download_filters.h"
#include "features/settings/data/migrations/format_preset_schema_upgrade.h"
#include "features/settings/data/migrations/platform_choices_preset_importer.h"
#include "startup/desktop_secondary_windows.h"
#include "startup/native_bridge_startup.h"
#include "startup/startup_providers.h"
#include "startup/startup_service.h"
#include "startup/subsystem_bindings.h"
#include "startup/tarvo_app.h"
#include "core/theme/app_typography.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QLocale>
#include <QPromise>
#include <QTimer>
#include <QWindow>
#include <QtConcurrent>

#include <cstdio>

namespace tarvo {

namespace {

// Marks the start-up's steps, the first ones before the root container exists.
StartupProfiler& profiler() { return StartupProfiler::instance(); }

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

std::shared_ptr<const Exception> asException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.clone();
    } catch (const std::exception& e) {
        return std::make_shared<Exception>(QString::fromUtf8(e.what()));
    } catch (...) {
        return std::make_shared<Exception>(QStringLiteral("unknown failure"));
    }
}

} // namespace

ApplicationStartup::ApplicationStartup(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_container(std::make_unique<ProviderContainer>())
{
    if (!m_options.subsystems)
        m_options.subsystems = std::make_shared<StartupSubsystems>();
    installAppProviderObserver(*m_container);
}

ApplicationStartup::~ApplicationStartup()
{
    m_uriHandler.reset();
    m_downloadQueue.reset();
    if (m_window)
        m_window->removeEventFilter(this);
    delete m_window;
    setWidgetImageCache(nullptr);
    m_container->dispose();
}

QCoro::Task<> ApplicationStartup::run()
{
    // The native library and what it links take some milliseconds to map and relocate: a worker
    // does it while the steps before the bridge run.
    preloadNativeLibrary(m_options.nativeLibraryPath);

    // 5-6: launch intent and build constants.
    m_intent = AppLaunchIntent::parse(m_options.arguments);
    AppConstants::init();
    profiler().mark(QStringLiteral("app_constants_ready"));

    // 7: the browser vaults drop what has expired.
    {
        QCoro::Task<> purge = m_options.subsystems->purgeExpiredBrowserVaults();
        co_await purge;
    }

    // 8-11: preferences, telemetry policy and error reporter.
    // The entry point opens the one store and hands it to the root container and the window.
    std::shared_ptr<PreferencesStore> preferences = PreferencesStore::instance();
    m_container->overrideWithValue(sharedPreferencesProvider, preferences);
    bindSubsystems(*m_container, m_options.subsystems);
    setWidgetImageCache(m_container->readShared(imageCacheProvider));
    m_container->overrideWith(secondaryWindowsProvider, [subsystems = m_options.subsystems,
                                                         attached = m_options.secondaryWindowAttached](ProviderRef&) {
        return std::make_shared<DesktopSecondaryWindows>(subsystems, attached);
    });
    WindowService::setPreferences(preferences);
    installTelemetry(*m_container, preferences);
    auto policy = m_container->readShared(telemetryPolicyProvider);
    policy->addListener([](bool enabled) { configureNativeTelemetry(enabled); });
    profiler().mark(QStringLiteral("error_reporter_ready"));

    // 13-14.
    appLogger().info(BrandConfig::current().displayName() + QStringLiteral(" starting..."));
    static_cast<void>(QtConcurrent::run([] { AppLogger::cleanOldLogs(); }));

    // 15: localisation and notifications.
    {
        NotificationService& notifications = m_container->read(notificationServiceProvider);
        notifications.setFallback([tray = &m_container->read(trayServiceProvider)](const QString& title, const QString& body) {
            return tray->showMessage(title, body);
        });
        QCoro::Task<> notificationsReady = notifications.initialize();
        // Before anything is built: every text after this reads the chosen language.
        Localization::instance().load(Localization::chooseLanguage(preferences.get(), QLocale::system().name()));
        co_await notificationsReady;
    }
    profiler().mark(QStringLiteral("bootstrap_io_ready"));

    // 16: preference migrations, one after the other.
    {
        QCoro::Task<> migrations = runMigrations(preferences);
        co_await migrations;
    }

    // 17: media engine.
    {
        QElapsedTimer timer;
        timer.start();
        const QString engine = m_options.subsystems->initializeMediaEngine();
        profiler().mark(QStringLiteral("media_engine_ready"));
        appLogger().info(engine + QStringLiteral(" initialized duration_ms=") + QString::number(timer.elapsed()));
    }

    // 18: window and native bridge side by side; the database starts opening meanwhile.
    m_bridgeFailure = {};
    {
        QCoro::Task<> window = prepareWindow();
        QCoro::Task<> bridge = startNativeBridge(policy->optionalTelemetryEnabled());
        QCoro::Task<> database = watchDatabaseOpen();
        co_await window;
        co_await bridge;
        Q_UNUSED(database);
    }
    profiler().mark(QStringLiteral("critical_boot_ready"));

    // 19: the rest of the composition root.
    m_container->overrideWithValue(nativeBridgeFailureProvider, std::make_shared<NativeBridgeFailure>(m_bridgeFailure));

    // 20: links of the brand's scheme.
    const BrandConfig& brand = BrandConfig::current();
    m_uriHandler = std::make_unique<UriSchemeHandler>(brand.applicationId() + QStringLiteral("/uri_scheme"), brand.brandWord(),
                                                      m_container->read(downloadDeepLinkCallbackProvider).callback,
                                                      m_container->read(browserUpdateDeepLinkCallbackProvider).callback);
    {
        QCoro::Task<> init = m_uriHandler->initialize();
        co_await init;
    }

    // 21: the root view, drawn in the theme the user chose. The library it may show is read only
    // after the background start has replayed its journal.
    m_options.subsystems->holdLibraryUntilRecovered(*m_container);
    m_container->read(appThemeControllerProvider);
    // Due work waits for the shell the root view shows once the tools are ready.
    m_container->read(dueWorkWakeProvider).expectShell();
    m_rootView = new TarvoApp(*m_container);
    m_window->setCentralWidget(m_rootView);
    // The user set the damaged file aside: the queue now has an empty database to run on.
    connect(m_rootView, &TarvoApp::databaseReplaced, this, [this] {
        m_databaseFailure.clear();
        if (m_firstFrameSeen)
            startDownloadQueue();
    });
    if (!m_databaseFailure.isEmpty())
        m_rootView->showDatabaseFailure(m_databaseFailure);
    profiler().mark(QStringLiteral("run_app_dispatched"));

    // 22: the first frame starts the deferred work. A window started hidden draws no frame, so its
    // deferred work starts from the event loop.
    if (m_window->isVisible() && m_window->windowHandle() && m_window->windowHandle()->isExposed())
        QTimer::singleShot(0, this, &ApplicationStartup::onFirstFrame);
    else if (m_intent.mode == AppLaunchMode::backgroundLiveWatch)
        QTimer::singleShot(0, this, &ApplicationStartup::onFirstFrame);
}

QCoro::Task<> ApplicationStartup::runMigrations(std::shared_ptr<PreferencesStore> preferences)
{
    try {
        FormatPresetSchemaUpgrade migration(preferences);
        QCoro::Task<FormatPresetSchemaUpgradeResult> run = migration.run();
        co_await run;
        profiler().mark(QStringLiteral("v2_format_preset_migration_done"));
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("V2FormatPresetMigration unexpectedly threw"), errorText(e));
    }
    try {
        PlatformChoicesPresetImporter importer(preferences, [](VideoPlatform platform) {
            return l10n(QStringLiteral("home.importedPresetName"),
                           {{QStringLiteral("platform"), l10n(videoPlatformDisplayNameKey(platform))}});
        });
        QCoro::Task<int> run = importer.run();
        co_await run;
        profiler().mark(QStringLiteral("v2_savedpref_import_done"));
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("V2SavedPrefToPresetImporter unexpectedly threw"), errorText(e));
    }
    {
        QCoro::Task<> clear = ClearHiddenDownloadFilters::run(*preferences);
        co_await clear;
    }
    RemoveLegacyPreloadCache::run();
}

QCoro::Task<> ApplicationStartup::prepareWindow()
{
    m_window = new QMainWindow();
    m_window->setObjectName(QStringLiteral("main-window"));
    // The brand's mark stands for the program in the task bar, the window switcher and the
    // dialogs, which take the application's icon.
    const QIcon icon(AppAssets::resource(AppAssets::logoMark()));
    QGuiApplication::setWindowIcon(icon);
    m_window->setWindowIcon(icon);
    // The opening geometry; the window service then restores what the user left.
    m_window->setGeometry(10, 10, 1280, 720);
    // The shell draws its own caption strip where the platform lets a window move and resize
    // itself; elsewhere the system frame stays.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
        m_window->setWindowFlag(Qt::FramelessWindowHint);
    m_window->installEventFilter(this);
    Q_EMIT mainWindowCreated(m_window);
    WindowService::setWindow(m_window);
    QCoro::Task<> init = WindowService::initialize(m_intent.mode == AppLaunchMode::backgroundLiveWatch);
    co_await init;
    if (m_window->windowHandle())
        m_window->windowHandle()->installEventFilter(this);
    profiler().mark(QStringLiteral("desktop_shell_ready"));
}

QCoro::Task<> ApplicationStartup::startNativeBridge(bool telemetryEnabled)
{
    try {
        QCoro::Task<> init = initNativeBridge(telemetryEnabled, m_options.nativeLibraryPath);
        co_await init;
        profiler().mark(QStringLiteral("bridge_ready"));
    } catch (...) {
        m_bridgeFailure.error = asException(std::current_exception());
        appLogger().fatal(QStringLiteral("Native bridge failed to initialize; downloads and search will not work"),
                          m_bridgeFailure.text());
    }
}

QCoro::Task<> ApplicationStartup::watchDatabaseOpen()
{
    // The first job opens the file and creates or upgrades the schema; nothing waits for it here.
    QFuture<int> opened = m_container->read(db::databaseProvider).run<int>([](db::SqliteConnection&) { return 0; });
    QPointer<ApplicationStartup> self(this);
    try {
        co_await opened;
    } catch (...) {
        const QString text = asException(std::current_exception())->toString();
        appLogger().fatal(QStringLiteral("Database could not be opened"), text);
        if (!self)
            co_return;
        self->m_databaseFailure = text;
        if (self->m_rootView)
            self->m_rootView->showDatabaseFailure(text);
    }
}

bool ApplicationStartup::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_firstFrameSeen && event->type() == QEvent::Expose && m_window && watched == m_window->windowHandle() &&
        m_window->windowHandle()->isExposed() && m_rootView)
        QTimer::singleShot(0, this, &ApplicationStartup::onFirstFrame);
    return QObject::eventFilter(watched, event);
}

void ApplicationStartup::onFirstFrame()
{
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    profiler().mark(QStringLiteral("first_frame_presented"));
    // Smoke runs and the start-up benchmark time the first frame from outside.
    if (qEnvironmentVariable("TARVO_SMOKE_QUIT") == QLatin1String("1")) {
        std::printf("first frame\n");
        std::fflush(stdout);
    }
    profiler().logSummary(QStringLiteral("first_frame"));
    runPostFrameStartupWork();
    bootFloatingCapture();
    if (m_rootView) {
        m_rootView->checkBinaries();
        m_rootView->followThemeMode();
    }
}

void ApplicationStartup::runPostFrameStartupWork()
{
    profiler().logSummary(QStringLiteral("post_frame"));
    m_options.subsystems->kickExtractionHistory(*m_container);
    profiler().mark(QStringLiteral("extraction_cache_kicked"));
    m_options.subsystems->kickClipboardRadar(*m_container);
    profiler().mark(QStringLiteral("clipboard_radar_kicked"));
    startDownloadQueue();

    auto promise = std::make_shared<QPromise<void>>();
    m_launchHandled = promise->future();
    promise->start();
    [](ApplicationStartup* self, std::shared_ptr<QPromise<void>> done) -> QCoro::Task<> {
        QCoro::Task<> handling = self->handleLaunchArguments();
        co_await handling;
        done->finish();
    }(this, promise);
    profiler().mark(QStringLiteral("launch_uri_checked"));

    // Both chains run on their own; an error that escapes one ends that chain and is reported.
    QPointer<ApplicationStartup> self(this);
    const auto reporter = [self]() -> std::shared_ptr<ErrorReporter> {
        return self ? self->m_container->readShared(errorReporterServiceProvider) : nullptr;
    };
    // Web-view lifecycle events go to the reporter's breadcrumbs as well as the log.
    setWebViewBreadcrumbSink([reporter](const QString& message, const QVariantMap& data) {
        const std::shared_ptr<ErrorReporter> sink = reporter();
        safeBreadcrumb(sink.get(), message, data);
    });
    QCoro::Task<> background = reportUnhandledErrors(runPhasedBackgroundStartup(), reporter);
    QCoro::Task<> integrations = reportUnhandledErrors(initializeDesktopIntegrations(), reporter);
    Q_UNUSED(background);
    Q_UNUSED(integrations);
}

void ApplicationStartup::startDownloadQueue()
{
    // Without its database the queue has nothing to run; the failure screen says why.
    if (!m_databaseFailure.isEmpty() || m_downloadQueue)
        return;
    try {
        m_downloadQueue = std::make_unique<DownloadQueueStartup>(*m_container);
        m_downloadQueue->start();
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Download queue failed to start"), errorText(e));
    }
    // The conversion queue reads its jobs back, settles those a previous run left running and
    // starts the queued ones.
    try {
        m_container->read(conversionQueueProvider);
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Conversion queue failed to start"), errorText(e));
    }
}

QCoro::Task<> ApplicationStartup::handleLaunchArguments()
{
    try {
        QCoro::Task<bool> handled = m_uriHandler->handleLaunchArguments(m_options.arguments);
        co_await handled;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Launch URI handling failed: ") + errorText(e));
    }
}

QCoro::Task<> ApplicationStartup::runPhasedBackgroundStartup()
{
    QPointer<ApplicationStartup> self(this);
    ProviderContainer& container = *m_container;
    auto subsystems = m_options.subsystems;

    auto components = [](std::shared_ptr<BinaryManager> manager) -> QCoro::Task<> {
        try {
            QCoro::Task<> init = manager->initialize();
            co_await init;
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("App component check failed: ") + QString::fromUtf8(e.what()));
        }
    };
    auto backend = [](ProviderContainer& c, QStringList arguments) -> QCoro::Task<> {
        try {
            QCoro::Task<> start = c.read(startupServiceProvider).initialize(arguments);
            co_await start;
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Backend startup failed: ") + QString::fromUtf8(e.what()));
        }
    };
    QCoro::Task<> componentsTask = components(container.readShared(binaryManagerProvider));
    QCoro::Task<> backendTask = backend(container, m_options.arguments);
    co_await componentsTask;
    co_await backendTask;
    if (!self)
        co_return;
    profiler().mark(QStringLiteral("app_components_ready"));
    profiler().mark(QStringLiteral("backend_startup_ready"));

    QFuture<void> launch = m_launchHandled;
    co_await launch;
    if (!self)
        co_return;

    try {
        QCoro::Task<> vault = subsystems->vaultStartupMaintenance(container);
        co_await vault;
        profiler().mark(QStringLiteral("vault_startup_maintenance_done"));
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Vault startup maintenance failed"), errorText(e));
    }
    if (!self)
        co_return;

    QCoro::Task<> inbox = subsystems->cleanupStaleInbox(container);
    static_cast<void>(QtConcurrent::run([] { StaleCredentialTempSweeper::run(); }));
    QCoro::Task<StartupSubsystems::LibraryRecoveryReport> recovery = subsystems->libraryRecovery(container);
    const StartupSubsystems::LibraryRecoveryReport report = co_await recovery;
    co_await inbox;
    if (!self)
        co_return;
    // The log file keeps warnings and worse only, so a line meant for diagnosis in the field is
    // written at warning level, or it would never reach the file.
    if (report.recovered > 0 || report.discarded > 0 || report.unresolved > 0)
        appLogger().warning(QStringLiteral("Library recovery: %1 recovered, %2 discarded, %3 unresolved")
                             .arg(report.recovered)
                             .arg(report.discarded)
                             .arg(report.unresolved));
    profiler().mark(QStringLiteral("user_files_checked"));
    profiler().logSummary(QStringLiteral("background"));
    Q_EMIT backgroundStartFinished();
}

QCoro::Task<> ApplicationStartup::initializeDesktopIntegrations()
{
    QPointer<ApplicationStartup> self(this);
    QCoro::Task<> keyboard = KeyboardService::initialize();
    QCoro::Task<> tray = m_container->read(trayServiceProvider).initialize();
    co_await keyboard;
    co_await tray;
    if (!self)
        co_return;
    profiler().mark(QStringLiteral("desktop_integrations_ready"));
    Q_EMIT desktopIntegrationsReady();
    co_return;
}

QCoro::Task<> ApplicationStartup::bootFloatingCapture()
{
    try {
        QCoro::Task<> boot = m_options.subsystems->bootFloatingCapture(*m_container);
        co_await boot;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("[Boot] floating capture init failed"), errorText(e));
    }
}

QCoro::Task<bool> openSecondaryWindow(QString launchJson, std::shared_ptr<StartupSubsystems> subsystems,
                                      SecondaryWindowContext context)
{
    bool opened = false;
    try {
        const QJsonDocument document = QJsonDocument::fromJson(launchJson.toUtf8());
        const QJsonObject args = document.isObject() ? document.object() : QJsonObject();
        const QString type = args.value(QStringLiteral("windowType")).toString();
        if (type == QLatin1String("floating_capture")) {
            QCoro::Task<bool> run = subsystems->runFloatingWindow(args, std::move(context));
            opened = co_await run;
        } else if (type == QLatin1String("picture_in_picture")) {
            QCoro::Task<bool> run = subsystems->runPictureInPictureWindow(args, std::move(context));
            opened = co_await run;
        }
        if (!opened && type != QLatin1String("floating_capture") && type != QLatin1String("picture_in_picture"))
            std::fprintf(stderr, "[MultiWindow] Unknown child arguments: %s\n", qPrintable(launchJson));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[MultiWindow] Child bootstrap failed: %s\n", e.what());
        opened = false;
    }
    co_return opened;
}

} // namespace tarvo
