#include "core/update/auto_update_providers.h"

#include "core/network/network_monitor_service.h"
#include "core/network/shared_http_client_providers.h"
#include "core/services/backend_providers.h"
#include "core/config/brand_config.h"
#include "core/services/error_reporter_service.h"
#include "core/storage/preferences_providers.h"
#include "core/update/update_install_ack_service.h"

#include <QGuiApplication>

namespace tarvo {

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
        const bool retries = !config.retryDelays.isEmpty();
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
        auto offers = ref.readShared(appUpdateProvider);
        // Only the package of the offer that still stands may be installed.
        config.installAuthority = [offers](const UpdateState& state) {
            return hasCurrentUpdateInstallAuthority(state, offers->offer());
        };
        auto preferences = ref.readShared(sharedPreferencesProvider);
        config.handoffRecorder = [preferences](const QString& version, const QString& source) {
            UpdateInstallAckService::markHandoffStarted(*preferences, AppConstants::appVersion(), source, version);
        };
        // The events of this run reach the backend before the process ends.
        config.preExitCleanup = [analytics]() -> QCoro::Task<void> {
            QCoro::Task<bool> flushing = analytics->flush();
            co_await flushing;
        };
        auto notifier = std::make_shared<AutoUpdateNotifier>(ref.read(sharedHttpClientProvider), std::move(config));
        // Coming back to the foreground wakes a download that waits to retry.
        if (retries && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, notifier.get(),
                             [n = notifier.get()](Qt::ApplicationState state) {
                                 if (state == Qt::ApplicationActive)
                                     n->wakeDownloadRecovery();
                             });
        if (retries)
            QObject::connect(monitor.get(), &NetworkMonitorService::onlineChanged, notifier.get(), [n = notifier.get()](bool online) {
                if (online)
                    n->wakeDownloadRecovery();
            });
        QObject::connect(offers.get(), &AppUpdateOfferHolder::offerChanged, notifier.get(),
                         [n = notifier.get(), holder = offers.get()] { n->reconcileDownloadOffer(holder->offer()); });
        ref.onDispose([weak = std::weak_ptr<AutoUpdateNotifier>(notifier)] {
            if (auto n = weak.lock())
                n->dispose();
        });
        return notifier;
    },
    "autoUpdateProvider"};

const Provider<AppUpdater> appUpdaterProvider{
    [](ProviderRef& ref) -> std::shared_ptr<AppUpdater> { return ref.readShared(autoUpdateProvider); },
    "appUpdaterProvider"};

} // namespace tarvo
