#pragma once

#include "core/errors/app_exception.h"
#include "core/services/web_view_environment.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// Where the shared web-view profile lives: the folder of older builds (under the application
// support folder) and the current one (under the user's data folder), and the two derived paths.
struct WebViewProfileLayout {
    QString legacyPath;
    QString targetPath;
    QString verifiedMarkerPath() const { return targetPath + QStringLiteral("/.migration_verified_v1"); }
    QString stagingPath() const { return targetPath + QStringLiteral(".migrating"); }

    // legacy: <application support>/webview_data/<brand>; target: <data folder>/Pelkin/WebEngine/<brand>
    // (the "Pelkin" folder is shared by every brand's build).
    static WebViewProfileLayout forFolders(const QString& applicationSupport, const QString& localData, const QString& brand);
};

// Moves the profile of older builds to the current folder without losing sign-ins: a copy through
// a staging folder renamed into place; the old folder goes only once the copy has opened (marker).
class WebViewProfileMigrator {
public:
    explicit WebViewProfileMigrator(WebViewProfileLayout layout) : m_layout(std::move(layout)) {}
    // The folder to open. Throws (after removing the staging folder) when the copy fails.
    QCoro::Task<QString> prepare();
    QCoro::Task<> markVerified();

private:
    WebViewProfileLayout m_layout;
};

// Runs its work once; every call, also after a failure, shares that first run's outcome.
class OneShotAsyncInitializer {
public:
    QCoro::Task<> run(std::function<QCoro::Task<>()> work);

private:
    struct Outcome;
    std::shared_ptr<Outcome> m_outcome;
};

class WebViewEnvironmentInitializationException : public Exception {
public:
    explicit WebViewEnvironmentInitializationException(QString message, std::optional<QString> cause = std::nullopt);
    const std::optional<QString>& cause() const { return m_cause; }
    QString toString() const override;
    std::shared_ptr<const Exception> clone() const override
    {
        return std::make_shared<WebViewEnvironmentInitializationException>(*this);
    }
    [[noreturn]] void raise() const override { throw *this; }

private:
    std::optional<QString> m_cause;
};

// Creates the shared environment once per process, on the migrated profile folder, falling back to
// the folder of older builds when the new one cannot be used. Nothing of it runs at start-up: the
// web views call init before they read the environment.
class WebViewEnvironmentService {
public:
    // Opens an environment on a folder; throws when it cannot.
    using Factory = std::function<std::shared_ptr<WebViewEnvironment>(const QString& userDataFolder)>;
    struct Folders {
        QString applicationSupport;
        std::optional<QString> localData; // none or blank: the user's data folder is unavailable
        QString brand;
    };

    // The process's service on the platform's folders. Its environments come from the web engine's
    // library beside the executable unless another factory was set; the library is opened at the
    // first init, never on the way to the first window.
    static WebViewEnvironmentService& instance();
    static void setDefaultFactory(Factory factory);
    // Environments made by the web engine's library at the path (beside the executable when empty).
    // Each call throws when the library cannot be opened or refuses the folder.
    static Factory engineFactory(QString libraryPath = {});

    WebViewEnvironmentService(std::function<Folders()> folders, Factory factory);

    // Throws WebViewEnvironmentInitializationException; a failed run is not retried.
    QCoro::Task<> init();
    std::shared_ptr<WebViewEnvironment> environment() const { return m_environment; }
    // Whether a profile exists to open: the environment is open, or a profile folder of this or an
    // older build is on disk. Without one nobody has signed in yet.
    bool hasProfile() const;

private:
    QCoro::Task<> initialize();

    std::function<Folders()> m_folders;
    Factory m_factory;
    OneShotAsyncInitializer m_initializer;
    std::shared_ptr<WebViewEnvironment> m_environment;
};

} // namespace tarvo
