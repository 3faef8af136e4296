#include "core/update/auto_update_providers.h"

#include "core/network/network_monitor_service.h"
#include "core/services/backend_providers.h"
#include "core/services/error_reporter_service.h"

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
        auto notifier = std::make_shared<AutoUpdateNotifier>(std::move(config));
        if (retries)
            QObject::connect(monitor.get(), &NetworkMonitorService::onlineChanged, notifier.get(), [n = notifier.get()](bool online) {
                if (online)
                    n->wakeDownloadRecovery();
            });
        auto offers = ref.readShared(appUpdateProvider);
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
