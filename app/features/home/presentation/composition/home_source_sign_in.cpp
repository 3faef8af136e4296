#include "features/home/presentation/providers/home_source_sign_in.h"

#include "core/providers/provider_container.h"
#include "features/home/presentation/header/download_login_providers.h"
#include "features/home/presentation/header/download_login_retry.h"

namespace tarvo {

SourceSignInAndRetry sourceSignInAndRetryOf(ProviderContainer& container)
{
    ProviderContainer* root = &container;
    return [root](QWidget* context, QStringList addresses, std::function<QCoro::Task<>()> retry) -> QCoro::Task<> {
        LoginRetryServices login = loginRetryServicesOf(*root);
        // The cookie files kept for the author's addresses are built anew from the signed-in session.
        const auto invalidate = login.invalidateCookiesFile;
        std::function<QCoro::Task<>()> afterSignIn = [invalidate, addresses, retry]() -> QCoro::Task<> {
            if (invalidate)
                for (const QString& address : addresses)
                    invalidate(address);
            QCoro::Task<> retrying = retry();
            co_await std::move(retrying);
        };
        const QString address = addresses.value(0);
        QCoro::Task<> flow = showSourceLoginAndRetry(context, afterSignIn, QStringLiteral("source:") + address, login, address,
                                                     VideoPlatform::instagram);
        co_await std::move(flow);
    };
}

} // namespace tarvo
