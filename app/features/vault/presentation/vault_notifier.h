#pragma once

#include "core/utils/clock.h"
#include "features/vault/domain/vault_key_service.h"
#include "features/vault/presentation/vault_ui_state.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>

namespace tarvo {

class VaultPathResolver;
class VaultUnlockSignal;

// The vault's state for its dialogs and for the features that store into it. Locks by itself after
// 300 seconds without vault work (touch); after each unlock or setup it hands a copy of the key to
// the move of downloads that finished in the inbox while the vault was locked.
class VaultNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kIdleLock{300};

    struct Services {
        // Read when first needed, so that a failure to build them is a state, not a crash.
        std::function<std::shared_ptr<VaultKeyService>()> keyService;
        std::function<std::shared_ptr<VaultPathResolver>()> paths;
        // The temporary files moves are writing; a lock's sweep leaves them. None: all go.
        std::function<QSet<QString>()> temporaryFilesInUse;
        // Awaited before the first look at the keystore; shared with the start-up sequence.
        std::function<QCoro::Task<void>()> startupMaintenance;
        // Moves completed inbox downloads in with the key copy it is given; none: nothing to move.
        std::function<QCoro::Task<void>(std::shared_ptr<SecureBytes>)> drainCompletedInbox;
        std::shared_ptr<VaultUnlockSignal> unlockSignal;
        std::shared_ptr<Clock> clock;
    };

    explicit VaultNotifier(Services services);
    ~VaultNotifier() override;

    const VaultUiState& state() const { return m_state; }
    // Restarts the idle timer while open; nothing otherwise.
    void touch();
    QCoro::Task<void> lock();
    // The outcome is the new state; nothing is thrown.
    QCoro::Task<void> unlock(QString secret);
    // The key service's failures reach the caller and leave the state as it was.
    QCoro::Task<VaultSetupResult> setup(VaultUnlockMode mode, QString secret);
    std::shared_ptr<VaultKeyService> keyService() const { return m_services.keyService(); }
    // Whether the idle timer runs.
    bool idleTimerArmed() const { return m_idle && m_idle->isActive(); }

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> init();
    void setState(VaultUiState state);
    void becomeUnlocked(const VaultKey& key);
    void armIdleTimer();
    QCoro::Task<void> drain(std::shared_ptr<SecureBytes> key);

    Services m_services;
    VaultUiState m_state = VaultChecking{};
    std::unique_ptr<ScheduledCall> m_idle;
};

} // namespace tarvo
