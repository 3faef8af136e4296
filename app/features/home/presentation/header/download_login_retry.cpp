/*
 * Runs one sign-in flow per key: find the login page, claim the key, show the dialog, then drop
 * the cookie file and retry. The download variant builds the key and the retry and awaits the
 * general flow. Parameters other than the context are taken by value because the coroutines use
 * them after suspending, and the context is watched through a QPointer for the same reason.
 */
#include "features/home/presentation/header/download_login_retry.h"

#include "core/errors/app_exception.h"
#include "core/utils/platform_detector.h"
#include "core/widgets/app_snack_bar.h"

#include <QPointer>
#include <QWidget>

#include <exception>

namespace tarvo {

namespace {

QCoro::Task<> retryOne(std::function<QCoro::Task<>(qint64 id)> retryDownload, qint64 id)
{
    if (!retryDownload)
        co_return;
    QCoro::Task<> again = retryDownload(id);
    co_await again;
}

} // namespace

QCoro::Task<> showSourceLoginAndRetry(QWidget* context, std::function<QCoro::Task<>()> retry, QString key,
                                      LoginRetryServices services, QString address, std::optional<VideoPlatform> platform)
{
    // A given platform wins over the one detected from the address.
    const VideoPlatform target = platform.value_or(PlatformDetector::detectPlatform(address));
    const std::optional<QString> loginUrl = PlatformDetector::getLoginUrl(target);
    if (!loginUrl)
        co_return;
    QPointer<QWidget> view(context);
    if (!view || !services.running || !services.loginDialog)
        co_return;
    // Claimed after the checks above, so those early returns leave no key behind.
    if (!services.running->claim(key))
        co_return;
    // The key is released however the flow ends, also when the view is gone by then.
    struct Claim {
        std::shared_ptr<ActiveLoginRetries> running;
        QString key;
        ~Claim() { running->release(key); }
    } claim{services.running, key};
    std::optional<QString> failure;
    try {
        QCoro::Task<bool> dialog = services.loginDialog(context, *loginUrl, target);
        const bool signedIn = co_await dialog;
        // The context may have been destroyed while the dialog was open, in which case neither the
        // cookie file nor the retry is touched.
        if (signedIn && view) {
            // Dropped before the retry, so that the retry can't read cookies from before the
            // sign-in.
            if (services.invalidateCookiesFile)
                services.invalidateCookiesFile(address);
            if (retry) {
                QCoro::Task<> again = retry();
                co_await again;
            }
        }
    } catch (const std::exception& error) {
        failure = readableMessage(error);
    }
    if (failure && view)
        AppSnackBar::error(view, *failure);
}

QCoro::Task<> showDownloadLoginAndRetry(QWidget* context, DownloadEntity download, std::optional<VideoPlatform> platform,
                                        LoginRetryServices services, std::function<QCoro::Task<>(qint64 id)> retryDownload)
{
    const qint64 id = download.id;
    // The lambda is no coroutine itself: it passes its captures by value to retryOne, whose frame
    // then owns them.
    std::function<QCoro::Task<>()> retry = [retryDownload, id] { return retryOne(retryDownload, id); };
    // Download 42 gets the key "download:42".
    QCoro::Task<> flow = showSourceLoginAndRetry(context, std::move(retry), QStringLiteral("download:") + QString::number(id),
                                                 std::move(services), download.browserUrl().trimmed(), platform);
    co_await flow;
}

} // namespace tarvo
