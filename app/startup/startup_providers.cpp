#include "startup/startup_providers.h"

#include "core/logging/app_logger.h"
#include "core/navigation/pending_website_download_deep_link.h"
#include "core/providers/provider_failure_observer.h"
#include "core/errors/app_exception.h"

namespace tarvo {

namespace {

QString modeName(WebsiteDownloadQualityMode mode)
{
    switch (mode) {
    case WebsiteDownloadQualityMode::appDefault:
        return QStringLiteral("appDefault");
    case WebsiteDownloadQualityMode::bestAvailable:
        return QStringLiteral("bestAvailable");
    case WebsiteDownloadQualityMode::resolution:
        return QStringLiteral("resolution");
    case WebsiteDownloadQualityMode::unsupported:
        return QStringLiteral("unsupported");
    }
    return {};
}

} // namespace

const Provider<DeepLinkCallbackHolder> downloadDeepLinkCallbackProvider{
    [](ProviderRef& ref) {
        ProviderContainer* container = &ref.container();
        auto subsystems = ref.readShared(startupSubsystemsProvider);
        auto pending = ref.readShared(pendingWebsiteDownloadDeepLinkProvider);
        std::weak_ptr<StartupSubsystems> weakSubsystems = subsystems;
        std::weak_ptr<PendingWebsiteDownloadDeepLink> weakPending = pending;
        auto dispatcher = std::make_shared<DownloadDeepLinkDispatcher>(
            [container, weakSubsystems](QUrl uri) -> QCoro::Task<> {
                if (auto s = weakSubsystems.lock()) {
                    QCoro::Task<> inbox = s->handleDownloadInbox(*container, uri);
                    co_await inbox;
                }
            },
            [weakPending](WebsiteDownloadDeepLinkRequest request) -> QCoro::Task<> {
                // Field diagnosis: what was asked, never the address itself.
                appLogger().warning(QStringLiteral("[DeepLink] website download request: valid=%1 url_len=%2 mode=%3 height=%4")
                                        .arg(request.error ? QStringLiteral("false") : QStringLiteral("true"))
                                        .arg(request.url ? request.url->size() : 0)
                                        .arg(modeName(request.quality.mode))
                                        .arg(request.quality.height ? QString::number(*request.quality.height)
                                                                    : QStringLiteral("-")));
                if (auto p = weakPending.lock())
                    p->publish(std::move(request));
                co_return;
            });
        auto holder = std::make_shared<DeepLinkCallbackHolder>();
        holder->callback = [dispatcher](QUrl uri) { return dispatcher->dispatch(std::move(uri)); };
        return holder;
    },
    "downloadDeepLinkCallbackProvider"};

const Provider<DeepLinkCallbackHolder> browserUpdateDeepLinkCallbackProvider{
    [](ProviderRef& ref) {
        ProviderContainer* container = &ref.container();
        std::weak_ptr<StartupSubsystems> weakSubsystems = ref.readShared(startupSubsystemsProvider);
        auto holder = std::make_shared<DeepLinkCallbackHolder>();
        holder->callback = [container, weakSubsystems](QUrl uri) -> QCoro::Task<> {
            if (auto s = weakSubsystems.lock()) {
                QCoro::Task<> inbox = s->handleBrowserUpdateInbox(*container, uri);
                co_await inbox;
            }
        };
        return holder;
    },
    "browserUpdateDeepLinkCallbackProvider"};

void installAppProviderObserver(ProviderContainer& container)
{
    setProviderFailureObserver(container, [](const ProviderBase& provider, std::exception_ptr error) {
        QString text;
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            text = e.toString();
        } catch (const std::exception& e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
            text = QStringLiteral("unknown failure");
        }
        appLogger().error(QStringLiteral("Provider ") + providerDisplayName(provider) + QStringLiteral(" failed"), text);
    });
}

} // namespace tarvo
