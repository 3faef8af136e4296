#pragma once

// Owns the companion browser on disk: finds the current release and proves it intact, tells
// whether the signed manifest offers a newer one, installs a release beside the running one and
// moves the pointer only once it is proven, and starts it. At most the new and the prior release
// stay.

#include "features/browser/data/companion/tarvo_browser_artifact_source.h"
#include "features/browser/domain/companion/tarvo_browser_install_state.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

struct TarvoBrowserInstallation {
    QString version;
    std::optional<qint64> releaseSequence;
    QString directory;
    QString executable;
    std::optional<QString> previousVersion;
    std::optional<qint64> previousReleaseSequence;
    std::optional<QString> previousDirectory;
};

class TarvoBrowserInstaller {
public:
    using RootResolver = std::function<QString()>;
    using DevelopmentExecutableResolver = std::function<std::optional<QString>()>;
    // Starts program detached with the argument list in the working folder; throws when it cannot.
    using ProcessStarter = std::function<void(const QString& program, const QStringList& arguments, const QString& workingDirectory)>;
    // Gets each state as it comes; false stops the run at its next state.
    using StateSink = std::function<bool(const TarvoBrowserInstallState&)>;

    explicit TarvoBrowserInstaller(TarvoBrowserReleaseSettings settings);
    ~TarvoBrowserInstaller();

    void setInstallRootResolver(RootResolver resolver) { m_root = std::move(resolver); }
    void setDevelopmentExecutableResolver(DevelopmentExecutableResolver resolver) { m_development = std::move(resolver); }
    void setProcessStarter(ProcessStarter starter) { m_start = std::move(starter); }

    QCoro::Task<TarvoBrowserInstallState> inspect();
    QCoro::Task<TarvoBrowserInstallState> checkForUpdate(TarvoBrowserInstallState state);
    // Gives the final state, which the sink has also received; never fails.
    QCoro::Task<TarvoBrowserInstallState> install(StateSink sink);
    QCoro::Task<> open(std::optional<QString> url);
    void cancel();

    // $XDG_DATA_HOME/halvern/Tarvo Browser/Application; StateError "browser_install_root_unavailable"
    // when the variable is unset or blank.
    static QString defaultInstallRoot();
    static std::optional<TarvoBrowserInstallation> readCurrentInstallation(const QString& root);
    static std::optional<TarvoBrowserInstallation> resolvePreviousInstallation(const QString& root,
                                                                               const TarvoBrowserInstallation& current);
    // One synced rename over current.json: a pointer always exists once one was written.
    static void writeCurrentPointer(const QString& root, const TarvoBrowserInstallation& release,
                                    const std::optional<TarvoBrowserInstallation>& previous);
    static void removeObsoleteVersions(const QString& root, const QStringList& keep);
    static QStringList developmentLaunchArguments(const QString& executable);

    static constexpr std::chrono::seconds kChunkIdleLimit{45};

private:
    struct Run;
    QCoro::Task<> verifyInstallation(const TarvoBrowserInstallation& release);
    QCoro::Task<> verifyProgramFiles(QString directory);
    QCoro::Task<TarvoBrowserInstallState> installSteps(Run& run);
    QCoro::Task<std::optional<TarvoBrowserInstallation>> survivingRelease(Run& run);
    void throwIfCancelled() const;

    TarvoBrowserReleaseSettings m_settings;
    std::unique_ptr<HttpTarvoBrowserArtifactSource> m_source;
    SignedTarvoBrowserArtifactVerifier m_verifier;
    RootResolver m_root;
    DevelopmentExecutableResolver m_development;
    ProcessStarter m_start;
    std::shared_ptr<bool> m_cancelled = std::make_shared<bool>(false);
};

} // namespace tarvo
