#pragma once

#include "core/providers/provider_container.h"
#include "core/providers/value_holder.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

namespace tarvo {

// Which browser shows the program's web pages. This build always uses its own.
enum class BrowserExperience { inApp, chromiumFork };

enum class BrowserOpenResult { inAppOpened, chromiumForkOpened, chromiumForkFailed, chromiumForkUnavailable };

// The address that waits for the companion browser's launcher; none when nothing waits.
using BrowserPendingChromiumUrlHolder = ValueHolder<std::optional<QString>>;

inline const Provider<BrowserExperience> browserExperienceProvider{
    [](ProviderRef&) { return std::make_shared<BrowserExperience>(BrowserExperience::inApp); }, "browserExperienceProvider"};
inline const Provider<BrowserPendingChromiumUrlHolder> browserPendingChromiumUrlProvider{
    [](ProviderRef&) { return std::make_shared<BrowserPendingChromiumUrlHolder>(); }, "browserPendingChromiumUrlProvider"};

// The one way features open a web address for the user: in the in-app browser, in the installed
// companion browser, or on the companion browser's launcher with the address waiting there. The
// composition root binds the callbacks.
class BrowserOpenCoordinator : public QObject {
    Q_OBJECT
public:
    using Outcome = BrowserOpenResult;

    BrowserExperience experience = BrowserExperience::inApp;
    // Sets the in-app browser's address and publishes a navigation request, then shows it.
    std::function<void(std::optional<QUrl> address)> openInApp;
    // True when the companion browser started, false when nothing is installed; throws otherwise.
    std::function<QCoro::Task<bool>(QString address)> openInstalled;
    std::function<void(std::optional<QString> address)> showLauncher;
    std::function<void(const std::exception& failure)> onOpenFailed;

    // An http(s) address with an authority, in its normalised form; none otherwise.
    static std::optional<QUrl> normalizeHttpUrl(const QString& text);

    QCoro::Task<BrowserOpenResult> open(QString url);
    // For callers that do not look at the result.
    void openLater(const QString& url);

Q_SIGNALS:
    void opening(const QString& address);
};

inline const Provider<BrowserOpenCoordinator> browserOpenCoordinatorProvider{
    [](ProviderRef& ref) {
        auto coordinator = std::make_shared<BrowserOpenCoordinator>();
        coordinator->experience = ref.read(browserExperienceProvider);
        return coordinator;
    },
    "browserOpenCoordinatorProvider"};

} // namespace tarvo
