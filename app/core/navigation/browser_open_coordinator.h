#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tarvo {

// Opens a page for the user in the browser the program offers. The shell sets the opener of the
// in-app browser; the address is kept only as an http(s) address with a host.
class BrowserOpenCoordinator : public QObject {
    Q_OBJECT
public:
    enum class Outcome { inAppOpened, chromiumForkOpened, chromiumForkUnavailable, chromiumForkFailed };

    std::function<void(std::optional<QUrl> address)> openInApp;

    static std::optional<QUrl> pageAddress(const QString& url)
    {
        const QUrl parsed(url.trimmed(), QUrl::StrictMode);
        const QString scheme = parsed.scheme().toLower();
        if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || parsed.host().isEmpty())
            return std::nullopt;
        return parsed;
    }

    Outcome open(const QString& url)
    {
        const std::optional<QUrl> address = pageAddress(url);
        Q_EMIT opening(address ? address->toString() : QString());
        if (openInApp)
            openInApp(address);
        return Outcome::inAppOpened;
    }

Q_SIGNALS:
    void opening(const QString& address);
};

inline const Provider<BrowserOpenCoordinator> browserOpenCoordinatorProvider{
    [](ProviderRef&) { return std::make_shared<BrowserOpenCoordinator>(); }, "browserOpenCoordinatorProvider"};

} // namespace tarvo
