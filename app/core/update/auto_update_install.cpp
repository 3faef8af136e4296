#include "core/update/auto_update_notifier.h"
#include "core/update/auto_update_internals.h"

#include "core/binaries/reply_waits.h"
#include "core/logging/app_logger.h"
#include "core/update/update_install_scope.h"
#include "core/utils/file_system_exception.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace tarvo {

namespace {

// The system's error code behind a start failure, read back from the message Qt gives for it
// ("execv: Exec format error"): Qt reports the message of the code, not the code.
std::optional<int> systemErrorCodeOf(const QString& message)
{
    const qsizetype colon = message.lastIndexOf(QLatin1String(": "));
    const QString text = colon >= 0 ? message.mid(colon + 2).trimmed() : message.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (int code = 1; code < 256; ++code)
        if (text == QString::fromLocal8Bit(std::strerror(code)))
            return code;
    return std::nullopt;
}

} // namespace

std::optional<QString> classifyInstallFailure(const std::exception& failure)
{
    if (auto* state = dynamic_cast<const StateError*>(&failure))
        return state->message().isEmpty() ? QStringLiteral("state_error") : state->message();
    if (dynamic_cast<const std::logic_error*>(&failure)) {
        const QString message = QString::fromUtf8(failure.what());
        return message.isEmpty() ? QStringLiteral("state_error") : message;
    }
    if (dynamic_cast<const FileSystemException*>(&failure))
        return QStringLiteral("update_artifact_unavailable");
    return std::nullopt;
}

bool installFailureDropsArtifact(const std::optional<QString>& code)
{
    return code == QLatin1String("update_artifact_unavailable") ||
           code == QLatin1String("update_artifact_changed_after_verification");
}

QStringList buildUpdateInstallerArguments(qint64 pid, const QString& packagePath, const QString& checksum,
                                          const QString& installRoot, const QString& version)
{
    return {QStringLiteral("--package"), packagePath, QStringLiteral("--checksum"), checksum,
            QStringLiteral("--root"), installRoot, QStringLiteral("--version"), version,
            QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--log"), updateInstallLogPath(packagePath)};
}

QString updateInstallLogPath(const QString& packagePath)
{
    QString base = packagePath;
    if (base.endsWith(QLatin1String(".tar.xz"))) {
        base.chop(7);
    } else {
        const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
        if (dot > base.lastIndexOf(QLatin1Char('/')))
            base.truncate(dot);
    }
    return base + QStringLiteral(".install.log");
}

QCoro::Task<void> AutoUpdateNotifier::installAndRestart()
{
    const std::weak_ptr<bool> alive = m_alive;
    if (m_disposed || m_state.status != UpdateStatus::readyToInstall || !m_state.filePath)
        co_return;
    if (m_config.installAuthority && !m_config.installAuthority(m_state)) {
        UpdateState state = m_state;
        state.error = QStringLiteral("Update is no longer available. Check for updates again.");
        setState(state);
        co_return;
    }
    ProcessWorkAdmissionGate::Lease lease;
    if (m_installAdmission) {
        const UpdateState asked = m_state;
        InstallAdmission admission = m_installAdmission;
        try {
            QCoro::Task<ProcessWorkAdmissionGate::Lease> asking = admission();
            lease = co_await asking;
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("Install admission failed: ") + QString::fromUtf8(e.what()));
            lease.reset();
        } catch (...) {
            lease.reset();
        }
        if (alive.expired())
            co_return;
        // The package may have changed while the window decided; what it paused is given back.
        if (lease && (m_disposed || m_state != asked)) {
            QCoro::Task<void> aborting = abortInstall(lease);
            co_await aborting;
            co_return;
        }
        if (!lease) {
            UpdateState waiting = m_state;
            waiting.error = QStringLiteral("Waiting for active downloads or conversions to finish before installing");
            setState(waiting);
            emitLifecycleEvent(QStringLiteral("update_install_waiting_for_idle"), m_state.source,
                               m_state.version.value_or(QString()));
            co_return;
        }
    }
    const QString path = *m_state.filePath;
    const QString version = m_state.version.value_or(QString());
    const QString source = m_state.source;
    const QString checksum = m_state.checksum.value_or(QString());
    UpdateState installing = m_state;
    installing.status = UpdateStatus::installing;
    installing.error.reset();
    setState(installing);
    emitLifecycleEvent(QStringLiteral("update_install_started"), source, m_state.version);

    std::optional<QString> code;
    QString failure;
    // Whatever throws from here on ends as a failed install: the state leaves `installing`, the
    // lease goes back and the paused work resumes, instead of the updater staying stuck.
    try {
        QCoro::Task<std::optional<QString>> integrity = validateUpdateArtifactIntegrity(checksum, path);
        code = co_await integrity;
        if (alive.expired())
            co_return;
        if (!code) {
            // The signature is checked again too: nothing unsigned reaches the installer.
            QCoro::Task<std::optional<QString>> signing = auto_update::signatureOffThread(
                path, [&] {
                    QFile f(signaturePathFor(path));
                    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
                }(),
                m_config.signingPublicKey);
            const std::optional<QString> verdict = co_await signing;
            if (alive.expired())
                co_return;
            if (verdict || m_config.signingPublicKey.isEmpty())
                code = QStringLiteral("update_artifact_changed_after_verification");
        }
        if (!code) {
            const QString scope = updateInstallScope(m_config.executablePath);
            const QString installRoot = updateInstallRoot(m_config.executablePath);
            const QString program =
                QFileInfo(m_config.executablePath).absolutePath() + QStringLiteral("/tarvo-update-installer");
            // Package-manager and build-folder installs are not ours to replace, and nothing is elevated.
            if (scope != QLatin1String("user") || !QFileInfo(program).isExecutable() ||
                !m_config.startDetached(program, buildUpdateInstallerArguments(QCoreApplication::applicationPid(), path,
                                                                               checksum, installRoot, version))) {
                QVariantMap properties{{QStringLiteral("error_code"), QStringLiteral("installer_launch_failed")},
                                       {QStringLiteral("scope"), scope}};
                if (const std::optional<int> osError = systemErrorCodeOf(*m_launchError))
                    properties.insert(QStringLiteral("os_error"), *osError);
                emitLifecycleEvent(QStringLiteral("update_install_launch_failed"), source, m_state.version, properties);
                code = QStringLiteral("update_installer_launch_failed");
            } else {
                emitLifecycleEvent(QStringLiteral("update_install_launched"), source, m_state.version,
                                   {{QStringLiteral("scope"), scope}});
                appLogger().warning(
                    QStringLiteral("Update: installer launched, waits on pid %1; exiting").arg(QCoreApplication::applicationPid()));
                if (!version.isEmpty() && m_config.handoffRecorder) {
                    try {
                        m_config.handoffRecorder(version, source);
                    } catch (...) {
                    }
                }
                emitLifecycleEvent(QStringLiteral("update_install_handoff_started"), source, m_state.version);
                // First the watchdog, so that no cleanup step can keep the process alive.
                try {
                    if (m_config.armExitWatchdog)
                        m_config.armExitWatchdog();
                } catch (const std::exception& e) {
                    appLogger().warning(QStringLiteral("Exit watchdog could not be armed: ") + QString::fromUtf8(e.what()));
                } catch (...) {
                    appLogger().warning(QStringLiteral("Exit watchdog could not be armed: unknown error"));
                }
                if (m_config.preExitCleanup) {
                    auto cleanup = m_config.preExitCleanup;
                    const std::function<void(QObject&, std::function<void(bool)>)> connectCleanup =
                        [cleanup](QObject& guard, std::function<void(bool)> settle) {
                            auto safe = [](std::function<QCoro::Task<void>()> c) -> QCoro::Task<void> {
                                try {
                                    QCoro::Task<void> inner = c();
                                    co_await inner;
                                } catch (const std::exception& e) {
                                    appLogger().warning(QStringLiteral("Pre-exit cleanup error (proceeding with exit): ") +
                                                        auto_update::failureText(e));
                                } catch (...) {
                                    appLogger().warning(QStringLiteral("Pre-exit cleanup error (proceeding with exit): unknown failure"));
                                }
                            };
                            QCoro::connect(safe(cleanup), &guard, [settle] { settle(true); });
                        };
                    QCoro::Task<bool> cleaned = awaitSettled(connectCleanup, std::chrono::milliseconds(3000));
                    if (!co_await cleaned)
                        appLogger().warning(QStringLiteral("Pre-exit cleanup error (proceeding with exit): timed out"));
                    if (alive.expired())
                        co_return;
                }
                appLogger().warning(QStringLiteral("Update: cleanup done, terminating"));
                // The process ends holding the lease: no work may start behind the installer's back.
                m_installLease = lease;
                m_config.endProcess();
                co_return;
            }
        }
        failure = *code;
    } catch (const std::exception& e) {
        code = classifyInstallFailure(e);
        failure = auto_update::failureText(e);
    }
    if (alive.expired())
        co_return;

    {
        QCoro::Task<void> aborting = abortInstall(std::move(lease));
        co_await aborting;
        if (alive.expired())
            co_return;
    }
    appLogger().error(QStringLiteral("Update install failed"), failure);
    const bool dropped = installFailureDropsArtifact(code);
    if (dropped) {
        auto_update::removeIfExists(path);
        auto_update::removeIfExists(signaturePathFor(path));
        UpdateState idle;
        idle.version = m_state.version;
        idle.source = source;
        idle.error = QStringLiteral("Install failed: ") + failure;
        setState(idle);
    } else {
        UpdateState ready = m_state;
        ready.status = UpdateStatus::readyToInstall;
        ready.error = QStringLiteral("Install failed: ") + failure;
        setState(ready);
    }
    emitLifecycleEvent(QStringLiteral("update_install_failed"), source, version.isEmpty() ? std::nullopt : std::optional<QString>(version),
                       {{QStringLiteral("error_code"), code.value_or(QStringLiteral("exception"))},
                        {QStringLiteral("artifact_dropped"), dropped},
                        {QStringLiteral("error"), failure}});
}

QCoro::Task<void> AutoUpdateNotifier::abortInstall(ProcessWorkAdmissionGate::Lease lease)
{
    if (!lease)
        co_return;
    lease->release();
    if (!m_resumePausedWork)
        co_return;
    ResumePausedWork resume = m_resumePausedWork;
    try {
        QCoro::Task<void> resuming = resume();
        co_await resuming;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Could not resume work after a failed install: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        appLogger().warning(QStringLiteral("Could not resume work after a failed install: unknown failure"));
    }
}

void AutoUpdateNotifier::setInstallAdmission(InstallAdmission admission, const void* owner)
{
    m_installAdmission = std::move(admission);
    m_installAdmissionOwner = m_installAdmission ? owner : nullptr;
}

void AutoUpdateNotifier::setResumePausedWork(ResumePausedWork resume, const void* owner)
{
    m_resumePausedWork = std::move(resume);
    m_resumePausedWorkOwner = m_resumePausedWork ? owner : nullptr;
}

void AutoUpdateNotifier::releaseInstallHooks(const void* owner)
{
    if (owner && m_installAdmissionOwner == owner)
        setInstallAdmission({});
    if (owner && m_resumePausedWorkOwner == owner)
        setResumePausedWork({});
}

} // namespace tarvo
