#pragma once

#include "core/network/backend_records.h"
#include "core/services/process_work_admission_gate.h"
#include "core/update/app_updater.h"
#include "core/utils/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;
class QNetworkRequest;

namespace tarvo {

class SharedHttpClient;

using UpdateStatus = AppUpdateStatus;

// What every update surface watches: the phase of the self-update and the artifact it handles.
struct UpdateState {
    UpdateStatus status = UpdateStatus::idle;
    double progress = 0.0;
    std::optional<QString> version;
    std::optional<QString> error;
    // The verified package; present only from readyToInstall on.
    std::optional<QString> filePath;
    qint64 totalBytes = 0;
    qint64 receivedBytes = 0;
    QString source = QStringLiteral("unknown");
    std::optional<QString> checksum;

    bool operator==(const UpdateState&) const = default;
};

// "content-range: bytes <start>-<end>/<total>"; nothing for any other form.
struct UpdateContentRange {
    qint64 start = 0;
    qint64 end = 0;
    qint64 total = 0;
    static std::optional<UpdateContentRange> parse(const std::optional<QString>& text);
};

// True only for a ready package of exactly the offered version and checksum (case of the hex ignored).
bool hasCurrentUpdateInstallAuthority(const UpdateState& state, const std::optional<UpdateCheckResponse>& offer);
QString formatBytes(qint64 bytes);
// The cause reported with a failed download ("timeout", "socket", "hash_mismatch", ...).
QString classifyUpdateDownloadFailure(const std::exception& failure);
// Nothing when the package still has the checksum; else "update_artifact_hash_not_configured",
// "update_artifact_changed_after_verification" or "update_artifact_unavailable".
QCoro::Task<std::optional<QString>> validateUpdateArtifactIntegrity(QString checksum, QString path);
// The code a failed install is reported under: a state failure's message ("state_error" when it
// has none), "update_artifact_unavailable" for a file-system failure, nothing for the rest.
std::optional<QString> classifyInstallFailure(const std::exception& failure);
bool installFailureDropsArtifact(const std::optional<QString>& code);
// The arguments tarvo-update-installer is started with.
QStringList buildUpdateInstallerArguments(qint64 pid, const QString& packagePath, const QString& checksum,
                                          const QString& installRoot, const QString& version);
// "<package without its last extension>.install.log", beside the package.
QString updateInstallLogPath(const QString& packagePath);

// Ends the process at once with exit code 0, without its teardown; never returns.
[[noreturn]] void hardKillSelf();

// An offered version names a file, so only plain "<major>.<minor>.<patch>" is taken.
bool isAcceptableUpdateVersion(const QString& version);

struct AutoUpdateNotifierConfig {
    std::shared_ptr<Clock> clock = systemClock();
    // Sends a GET; the notifier's client by default.
    std::function<QNetworkReply*(const QNetworkRequest&)> get;
    // Where packages are kept (made 0700); $XDG_CACHE_HOME/<brand>/updates by default.
    QString updatesFolder;
    QString brandWord;
    // Automatic retries of retryable failures; empty when the brand does not retry.
    QList<std::chrono::milliseconds> retryDelays;
    // Whether the network is up; a failure or no answer within 5 s counts as online.
    std::function<QCoro::Task<bool>()> connectivityProbe;
    std::function<void(const QString& name, const QVariantMap& properties)> lifecycleEventSink;
    std::function<void(const QString& version, const QString& source)> downloadStartTracker;
    std::function<void(const QString& message, const QVariantMap& data)> breadcrumb;
    // Ed25519 key that must have signed a package; without one nothing is installable.
    QByteArray signingPublicKey;
    // Whether the ready package is still the published offer (install authority).
    std::function<bool(const UpdateState&)> installAuthority;
    // Records the hand-off (the pending-install marker) before the program ends.
    std::function<void(const QString& version, const QString& source)> handoffRecorder;
    // Flushes analytics and closes the database; given at most 3 s.
    std::function<QCoro::Task<void>()> preExitCleanup;
    // The running program; its folder holds the installer, its place decides the scope.
    QString executablePath;
    // Starts the installer detached; false when it could not start. Ends the process after a
    // successful start (hardKillSelf by default). Both have working defaults; tests replace them.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    std::function<void()> endProcess;
    // Started first at the hand-off, before the cleanup: whatever the cleanup and the exit do,
    // the process is gone 5 s later. Defaults to the real watchdog when endProcess is not given.
    std::function<void()> armExitWatchdog;
    qint64 maxArtifactBytes = 536'870'912;
    std::chrono::milliseconds responseTimeout{30'000};
    std::chrono::milliseconds stallTimeout{45'000};

    // The brand's retry list, the shared client, the pinned key and the cache folder.
    static AutoUpdateNotifierConfig forCurrentBrand();
};

// Downloads an offered version of the program into the updates folder (resuming with ranges,
// bounded in size and time), verifies its SHA-256 and the maker's detached Ed25519 signature
// ("<package>.sig", fetched from the download address + ".sig"), and retries retryable failures
// after the brand's delays, waiting for the network.
class AutoUpdateNotifier : public QObject, public AppUpdater {
    Q_OBJECT
public:
    struct Offer {
        QString url;
        QString checksum;
        QString version;
        std::optional<qint64> expectedSize;
        QString source;
    };

    // The main window's consent right before an install: a held install lease, or none when the
    // install must wait. Resuming is what it paused, once an install it admitted has failed.
    using InstallAdmission = std::function<QCoro::Task<ProcessWorkAdmissionGate::Lease>()>;
    using ResumePausedWork = std::function<QCoro::Task<void>()>;

    // client: the HTTP client the GETs go out through unless the config sends them itself.
    AutoUpdateNotifier(SharedHttpClient& client, AutoUpdateNotifierConfig config, QObject* parent = nullptr);
    ~AutoUpdateNotifier() override;

    const UpdateState& state() const { return m_state; }
    const AutoUpdateNotifierConfig& config() const { return m_config; }
    AppUpdateStatus status() const override { return m_state.status; }
    bool prepareForOffer(const QString& version) override;
    void downloadUpdate(const QString& url, const QString& checksum, const QString& version,
                        std::optional<qint64> fileSize, const QString& source) override;
    // Completes when the first attempt has settled; later retries run on timers.
    QCoro::Task<void> startDownload(QString url, QString checksum, QString version, std::optional<qint64> fileSize,
                                    QString source);
    void reset() override;
    // Hands the ready package to tarvo-update-installer and ends the program; returns only when
    // the install did not happen (the state then says why).
    QCoro::Task<void> installAndRestart();
    void reconcileDownloadOffer(const std::optional<UpdateCheckResponse>& offer);
    // The smoke run's package, presented as the verified download of the version (source "ci_smoke").
    void seedReadyInstallerForSmoke(const QString& path, const QString& checksum, qint64 size, const QString& version);
    void wakeDownloadRecovery();
    void dispose();

    // Without an admission an install asks for no lease. `owner` marks whose hooks they are, so
    // that a window going away takes back only hooks it set itself.
    void setInstallAdmission(InstallAdmission admission, const void* owner = nullptr);
    void setResumePausedWork(ResumePausedWork resume, const void* owner = nullptr);
    void releaseInstallHooks(const void* owner);
    bool hasInstallAdmission() const { return bool(m_installAdmission); }
    bool hasResumePausedWork() const { return bool(m_resumePausedWork); }
    // The lease an install that went ahead holds until the process ends.
    const ProcessWorkAdmissionGate::Lease& heldInstallLease() const { return m_installLease; }

    bool isBusy() const { return m_busy; }
    bool hasTrackedOffer() const { return m_offer.has_value(); }
    QString packagePath(const QString& version) const;
    static QString signaturePathFor(const QString& packagePath) { return packagePath + QStringLiteral(".sig"); }

Q_SIGNALS:
    void stateChanged();

private:
    void setState(UpdateState state);
    void emitLifecycleEvent(const QString& name, const QString& source, const std::optional<QString>& version,
                            QVariantMap properties = {});
    QCoro::Task<void> downloadAttempt(QString url, QString checksum, QString version, std::optional<qint64> expectedSize,
                                      QString source);
    QCoro::Task<bool> transfer(QString url, QString path, QString version, std::optional<qint64> announced, qint64 offset);
    // After the SHA-256 matched: the signature beside the package, fetched when absent.
    QCoro::Task<std::optional<QString>> checkSignature(QString url, QString path);
    QCoro::Task<void> runDownloadRecovery(Offer offer);
    QCoro::Task<void> retryDownload();
    void scheduleRecovery(std::optional<std::chrono::milliseconds> delay);
    void cancelRecovery();
    void abortRequest();
    // The HTTP status of a reply whose wait ended (arrived or not): cancelled, timed out and
    // status-less replies throw.
    int answeredStatus(QNetworkReply* reply, bool arrived);
    void keep(QCoro::Task<void> task);
    // Gives back the lease of an install that did not happen and resumes what was paused for it.
    QCoro::Task<void> abortInstall(ProcessWorkAdmissionGate::Lease lease);

    AutoUpdateNotifierConfig m_config;
    UpdateState m_state;
    std::optional<Offer> m_offer;
    int m_retryCount = 0;
    bool m_lastFailureRetryable = false;
    std::optional<std::chrono::milliseconds> m_retryAfter;
    std::optional<QDateTime> m_nextRetryAt;
    std::unique_ptr<ScheduledCall> m_recoveryTimer;
    std::optional<QDateTime> m_recoveryDue;
    bool m_probeBusy = false;
    quint64 m_recoveryGeneration = 0;
    bool m_busy = false;
    bool m_disposed = false;
    QPointer<QNetworkReply> m_reply;
    bool m_aborted = false;
    InstallAdmission m_installAdmission;
    const void* m_installAdmissionOwner = nullptr;
    ResumePausedWork m_resumePausedWork;
    const void* m_resumePausedWorkOwner = nullptr;
    ProcessWorkAdmissionGate::Lease m_installLease;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // What the default start of the installer last failed with (the system's message).
    std::shared_ptr<QString> m_launchError = std::make_shared<QString>();
};

} // namespace tarvo
