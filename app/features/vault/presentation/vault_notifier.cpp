/*
 * Holds the vault's visible state and moves it between checking, setup required, locked, unlocking
 * and unlocked. A start-up task picks the first settled state; unlock and setup both end in
 * becomeUnlocked, which starts the idle wait and the drain of finished downloads. Touches restart
 * that wait, and its expiry leads to lock, which has the key service drop the key before it
 * announces the locked state. Coroutines that use the notifier after a wait check first that it
 * still exists.
 */
#include "features/vault/presentation/vault_notifier.h"

#include "core/logging/app_logger.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/domain/vault_exceptions.h"
#include "features/vault/domain/repositories/vault_gate.h"

#include <QPointer>
#include <QTimer>

namespace tarvo {

VaultNotifier::VaultNotifier(Services services) : m_services(std::move(services))
{
    // The first look waits until the current synchronous work (the container's build) is done.
    QTimer::singleShot(0, this, [this] {
        // A QCoro task starts at once and runs on after its handle is dropped, so leaving this
        // scope does not cancel it.
        QCoro::Task<void> starting = init();
        Q_UNUSED(starting);
    });
}

VaultNotifier::~VaultNotifier() = default;

void VaultNotifier::setState(VaultUiState state)
{
    // Stored before the signal, so a listener that reads the state finds the new one.
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

QCoro::Task<void> VaultNotifier::init()
{
    QPointer<VaultNotifier> self(this);
    bool failed = false;
    bool configured = false;
    try {
        if (m_services.startupMaintenance) {
            QCoro::Task<void> maintenance = m_services.startupMaintenance();
            co_await maintenance;
        }
        if (!self)
            co_return;
        const std::shared_ptr<VaultKeyService> keys = m_services.keyService();
        QCoro::Task<bool> checking = keys->isConfigured();
        configured = co_await checking;
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // A failed check shows as locked with a code and not as setup required, so an error never
    // offers to create a vault where one may exist.
    if (failed)
        setState(VaultLocked{QStringLiteral("service_unavailable"), std::nullopt});
    else if (configured)
        setState(VaultLocked{});
    else
        setState(VaultSetupRequired{});
}

void VaultNotifier::touch()
{
    // A late touch, such as a progress report after a lock, must not start a timer on a closed
    // vault.
    if (std::holds_alternative<VaultUnlocked>(m_state))
        armIdleTimer();
}

void VaultNotifier::armIdleTimer()
{
    // Replaces the previous wait, so the time counts from the latest touch.
    m_idle = m_services.clock->callAfter(kIdleLock, this, [this] {
        // From the event loop: the lock drops the very timer whose expiry is being delivered.
        QMetaObject::invokeMethod(
            this,
            [this] {
                QCoro::Task<void> locking = lock();
                Q_UNUSED(locking);
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<void> VaultNotifier::lock()
{
    // Dropped first, so that a lock by hand leaves no expiry waiting for the next unlock.
    m_idle.reset();
    try {
        m_services.keyService()->lock();
    } catch (...) {
        // No key service means no key is held.
    }
    setState(VaultLocked{});
    try {
        // Files named as in use are spared; without that hook the set is empty.
        m_services.paths()->sweepTmp(m_services.temporaryFilesInUse ? m_services.temporaryFilesInUse() : QSet<QString>());
    } catch (...) {
        // A leftover temporary file is swept again at the next lock or start.
    }
    co_return;
}

QCoro::Task<void> VaultNotifier::unlock(QString secret)
{
    QPointer<VaultNotifier> self(this);
    setState(VaultUnlocking{});
    VaultKey key;
    // Every outcome is collected in locals, so one check for a vanished notifier covers success
    // and failure alike.
    std::optional<VaultLocked> failure;
    try {
        const std::shared_ptr<VaultKeyService> keys = m_services.keyService();
        QCoro::Task<VaultKey> unlocking = keys->unlock(secret);
        key = co_await unlocking;
    } catch (const VaultAuthException& e) {
        failure = VaultLocked{e.code(), std::nullopt};
    } catch (const VaultThrottledException& e) {
        // A throttled try carries the seconds to wait in place of a code.
        failure = VaultLocked{std::nullopt, e.retryAfterSeconds()};
    } catch (...) {
        failure = VaultLocked{QStringLiteral("service_unavailable"), std::nullopt};
    }
    if (!self)
        co_return;
    // A null key without an exception counts as a failed service too.
    if (failure || !key)
        setState(failure.value_or(VaultLocked{QStringLiteral("service_unavailable"), std::nullopt}));
    else
        becomeUnlocked(key);
}

QCoro::Task<VaultSetupResult> VaultNotifier::setup(VaultUnlockMode mode, QString secret)
{
    QPointer<VaultNotifier> self(this);
    const std::shared_ptr<VaultKeyService> keys = m_services.keyService();
    // An exception from here reaches the caller and leaves the state as it was.
    QCoro::Task<VaultSetupResult> creating = keys->setup(mode, secret);
    VaultSetupResult result = co_await creating;
    // The result is returned even when the notifier is gone, because the recovery code is handed
    // out only once.
    if (self) {
        if (const VaultKey key = keys->masterKey())
            becomeUnlocked(key);
    }
    co_return result;
}

void VaultNotifier::becomeUnlocked(const VaultKey& key)
{
    setState(VaultUnlocked{key});
    armIdleTimer();
    if (m_services.unlockSignal)
        m_services.unlockSignal->raise();
    if (m_services.drainCompletedInbox) {
        // A copy of its own: an idle lock meanwhile wipes the shared key, not the drain's.
        QCoro::Task<void> draining = drain(std::make_shared<SecureBytes>(key->clone()));
        Q_UNUSED(draining);
    }
}

// The coroutine shares ownership of the key, which therefore outlives the call that started it.
QCoro::Task<void> VaultNotifier::drain(std::shared_ptr<SecureBytes> key)
{
    // Kept for later, so that the wipe below runs after a failure as well.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> moving = m_services.drainCompletedInbox(key);
        co_await moving;
    } catch (...) {
        failure = std::current_exception();
    }
    key->wipe();
    // Only the code from the scrubbed error is logged, not the exception's own text.
    if (failure)
        appLogger().error(QStringLiteral("Vault inbox drain failed"), scrubVaultError(failure).code());
}

} // namespace tarvo
