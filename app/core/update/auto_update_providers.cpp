/*
 * Builds the process's self-updater and joins it to the services around it. The config is filled
 * with callbacks first and then moved into the notifier, so the notifier reaches analytics, the
 * error reporter, the network monitor and the published offer only through those functions.
 * Signals drive it from the other side: a changed offer makes it reconcile its download, and
 * coming online or to the foreground wakes a waiting retry. The cleanup run before the process
 * ends for an installer is here too.
 */
#include "core/update/auto_update_providers.h"

#include "core/network/network_monitor_service.h"
#include "core/network/shared_http_client_providers.h"
#include "core/services/backend_providers.h"
#include "core/config/brand_config.h"
#include "core/services/error_reporter_service.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "core/update/update_install_ack_service.h"
#include "core/database/app_database.h"
#include "core/logging/app_logger.h"
#include "core/database/sqlite_connection.h"
#include "core/services/analytics_service.h"

#include <QCoroFuture>

#include <QGuiApplication>

namespace tarvo {

// The pointers are taken by value so that the coroutine's frame keeps the services alive while it
// is suspended. A null pointer skips its step, and a failed step does not keep the later ones from
// running.
QCoro::Task<void> cleanUpBeforeUpdateExit(std::shared_ptr<AnalyticsService> analytics, std::shared_ptr<db::AppDatabase> database,
                                          std::shared_ptr<PreferencesStore> preferences)
{
    // Each step's failure is swallowed: the hand-off goes on whatever happens here.
    try {
        if (analytics) {
            QCoro::Task<bool> flushing = analytics->flush();
            co_await flushing;
        }
    } catch (...) {
        appLogger().warning(QStringLiteral("Pre-exit cleanup: the analytics flush failed"));
    }
    try {
        if (database && !database->isClosed()) {
            // The jobs sent before have run once this one has; then the connection closes.
            QFuture<int> drained = database->run<int>([](db::SqliteConnection&) { return 0; });
            // Awaiting the empty job also rethrows its failure, which skips the close below and
            // leaves it to the handler.
            co_await drained;
            database->close();
        }
    } catch (...) {
        // A failed drain must not leave the connection open, so the handler closes it as well.
        appLogger().warning(QStringLiteral("Pre-exit cleanup: closing the database failed"));
        if (database)
            database->close();
    }
    // The process is ended without its teardown: preferences still waiting for their coalesced
    // write (watch progress, player choices) go to disk now or never.
    if (preferences && !preferences->flushPendingWrites())
        appLogger().warning(QStringLiteral("Pre-exit cleanup: the preferences could not be written"));
}

// Sources are compared exactly, case included. "startup_mandatory" gives
// "update_install_auto_started", while a source not listed, such as "unknown", falls through to
// "update_install_started".
QString downloadStartEventFor(const QString& source)
{
    if (source == QLatin1String("banner_click"))
        return QStringLiteral("update_install_clicked");
    if (source == QLatin1String("dialog_click"))
        return QStringLiteral("update_install_dialog_clicked");
    if (source == QLatin1String("mandatory_auto") || source == QLatin1String("startup_mandatory"))
        return QStringLiteral("update_install_auto_started");
    return QStringLiteral("update_install_started");
}

const Provider<AutoUpdateNotifier> autoUpdateProvider{
    [](ProviderRef& ref) {
        AutoUpdateNotifierConfig config = AutoUpdateNotifierConfig::forCurrentBrand();
        // Read now because the config is moved into the notifier further down, after which its
        // retry list can no longer be relied on here.
        const bool retries = !config.retryDelays.isEmpty();
        // The callbacks capture shared pointers, so each service lives at least as long as the
        // config that calls it.
        auto monitor = ref.readShared(networkMonitorServiceProvider);
        config.connectivityProbe = [monitor]() { return monitor->isOnline(true); };
        auto analytics = ref.readShared(analyticsServiceProvider);
        config.lifecycleEventSink = [analytics](const QString& name, const QVariantMap& properties) {
            analytics->track(name, properties);
        };
        config.downloadStartTracker = [analytics](const QString& version, const QString& source) {
            analytics->track(downloadStartEventFor(source),
                             {{QStringLiteral("version"), version}, {QStringLiteral("source"), source}});
        };
        auto reporter = ref.readShared(errorReporterServiceProvider);
        config.breadcrumb = [reporter](const QString& message, const QVariantMap& data) {
            reporter->addBreadcrumb(message, data);
        };
        // The holder is captured, not its present offer: the check asks for the offer at the
        // moment of the install, so a package whose offer was replaced or withdrawn since the
        // download is refused.
        auto offers = ref.readShared(appUpdateProvider);
        // Only the package of the offer that still stands may be installed.
        config.installAuthority = [offers](const UpdateState& state) {
            return hasCurrentUpdateInstallAuthority(state, offers->offer());
        };
        auto preferences = ref.readShared(sharedPreferencesProvider);
        // The installed version goes in before the source, and the version being installed comes
        // last; swapping the two texts would still compile.
        config.handoffRecorder = [preferences](const QString& version, const QString& source) {
            UpdateInstallAckService::markHandoffStarted(*preferences, AppConstants::appVersion(), source, version);
        };
        // The events of this run reach the backend and the database is closed before the
        // process ends.
        ProviderContainer* container = &ref.container();
        config.preExitCleanup = [analytics, container, preferences]() -> QCoro::Task<void> {
            // The captures belong to the closure, not to this coroutine's frame. They are used up
            // before the first suspension, and the inner task holds its own copies.
            QCoro::Task<void> cleaning =
                cleanUpBeforeUpdateExit(analytics, container->readShared(db::databaseProvider), preferences);
            co_await cleaning;
        };
        auto notifier = std::make_shared<AutoUpdateNotifier>(ref.read(sharedHttpClientProvider), std::move(config));
        // Coming back to the foreground wakes a download that waits to retry.
        if (retries && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, notifier.get(),
                             [n = notifier.get()](Qt::ApplicationState state) {
                                 if (state == Qt::ApplicationActive)
                                     n->wakeDownloadRecovery();
                             });
        // Without retries nothing waits to be woken, so neither wake-up is connected. The notifier
        // is the context object of these connections: Qt drops them when it is destroyed, which is
        // why a raw pointer is enough in the lambdas.
        if (retries)
            QObject::connect(monitor.get(), &NetworkMonitorService::onlineChanged, notifier.get(), [n = notifier.get()](bool online) {
                if (online)
                    n->wakeDownloadRecovery();
            });
        QObject::connect(offers.get(), &AppUpdateOfferHolder::offerChanged, notifier.get(),
                         [n = notifier.get(), holder = offers.get()] { n->reconcileDownloadOffer(holder->offer()); });
        // A weak pointer, since a shared one would let the dispose handler itself keep the
        // notifier alive.
        ref.onDispose([weak = std::weak_ptr<AutoUpdateNotifier>(notifier)] {
            if (auto n = weak.lock())
                n->dispose();
        });
        return notifier;
    },
    "autoUpdateProvider"};

// Hands out the notifier of the provider above under its interface, so callers that know only
// AppUpdater act on the same download state.
const Provider<AppUpdater> appUpdaterProvider{
    [](ProviderRef& ref) -> std::shared_ptr<AppUpdater> { return ref.readShared(autoUpdateProvider); },
    "appUpdaterProvider"};

} // namespace tarvo
