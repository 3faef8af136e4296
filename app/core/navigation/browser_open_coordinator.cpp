#include "core/navigation/browser_open_coordinator.h"

#include "core/utils/url_parsing.h"

#include <QCoroSignal>
#include <QPointer>

namespace tarvo {

std::optional<QUrl> BrowserOpenCoordinator::normalizeHttpUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl parsed(trimmed, QUrl::TolerantMode);
    if (!url::isWebAddress(parsed))
        return std::nullopt;
    return QUrl(parsed.toString());
}

QCoro::Task<BrowserOpenResult> BrowserOpenCoordinator::open(QString url)
{
    const std::optional<QUrl> address = normalizeHttpUrl(url);
    Q_EMIT opening(address ? address->toString() : QString());
    if (experience == BrowserExperience::inApp) {
        if (openInApp)
            openInApp(address);
        co_return BrowserOpenResult::inAppOpened;
    }
    if (!address) {
        if (showLauncher)
            showLauncher(std::nullopt);
        co_return BrowserOpenResult::chromiumForkUnavailable;
    }
    const QString text = address->toString();
    QPointer<BrowserOpenCoordinator> self(this);
    bool started = false;
    bool failed = false;
    try {
        if (openInstalled) {
            QCoro::Task<bool> starting = openInstalled(text);
            started = co_await starting;
        }
    } catch (const std::exception& failure) {
        failed = true;
        if (self && onOpenFailed)
            onOpenFailed(failure);
    }
    if (started)
        co_return BrowserOpenResult::chromiumForkOpened;
    if (self && showLauncher)
        showLauncher(text);
    co_return failed ? BrowserOpenResult::chromiumForkFailed : BrowserOpenResult::chromiumForkUnavailable;
}

void BrowserOpenCoordinator::openLater(const QString& url)
{
    QCoro::connect(open(url), this, [](BrowserOpenResult) {});
}

} // namespace tarvo
