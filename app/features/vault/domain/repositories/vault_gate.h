#pragma once

#include "core/providers/provider_container.h"
#include "features/vault/domain/repositories/vault_move.h"

#include <QCoroTask>
#include <QObject>

#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

// A counter raised by one on every successful unlock and setup: whatever waited for the vault
// (downloads into it) listens and goes on.
class VaultUnlockSignal : public QObject {
    Q_OBJECT
public:
    int value() const { return m_value; }
    void raise()
    {
        ++m_value;
        Q_EMIT changed(m_value);
    }

Q_SIGNALS:
    void changed(int value);

private:
    int m_value = 0;
};

inline const Provider<VaultUnlockSignal> vaultUnlockSignalProvider{
    [](ProviderRef&) { return std::make_shared<VaultUnlockSignal>(); }, "vaultUnlockSignalProvider"};

// A direct-download reservation with the folder that download writes into until it is moved in.
struct VaultInboxReservation {
    QString reservationId;
    QString inboxDir;
};

// What other features may ask of the vault without reaching its screens.
class VaultGate {
public:
    virtual ~VaultGate() = default;
    // A vault exists (locked or open).
    virtual bool isConfigured() const = 0;
    virtual bool isUnlocked() const = 0;
    // Vault work is going on: keeps an open vault from its idle lock.
    virtual void touch() = 0;
    // Opens whichever of the setup and unlock dialogs is needed over `context` (a widget); true when
    // the vault is open afterwards. False at once while the vault is still being checked.
    virtual QCoro::Task<bool> ensureUnlocked(QObject* context) = 0;
    // Opens the setup dialog over `context` when no vault exists yet (waiting for the vault's
    // state to settle first); true when a vault exists afterwards, locked or open.
    virtual QCoro::Task<bool> ensureSetUp(QObject* context) = 0;
    // Sets capacity aside for one download into the vault and makes its inbox folder; none when
    // the reservation or the folder could not be made.
    virtual QCoro::Task<std::optional<VaultInboxReservation>> reserveDownloadInbox() = 0;
    // Gives back a reservation no download took, with its inbox folder.
    virtual QCoro::Task<void> releaseDownloadInbox(QString reservationId) = 0;

    // The path lies in the vault's real inbox, not only in a folder that looks like one.
    virtual bool isInboxPath(const QString& path) const = 0;
    // Moves a completed inbox download in with the open vault's key, keeping the vault awake while
    // it runs; none while the vault is not open (the file waits in the inbox for the next unlock).
    virtual QCoro::Task<std::optional<VaultMoveOutcome>> moveCompletedDownload(qint64 downloadId) = 0;
    // A direct download stopped for good: its reservation and files go. True when nothing is left.
    virtual QCoro::Task<bool> releaseAfterFinalStop(qint64 downloadId) = 0;
    // Before a retry of a download into the vault: none when it may run again into its
    // reservation (a manual retry takes a released one back), else the refusal's code (empty when
    // the capacity was not granted for a reason that has no code).
    virtual QCoro::Task<std::optional<QString>> reacquireForRetry(qint64 downloadId, bool manual) = 0;
};

// Bound by the composition root; null in a build (or a window) without the vault.
inline const Provider<VaultGate> vaultGateProvider{[](ProviderRef&) { return std::shared_ptr<VaultGate>(); },
                                                   "vaultGateProvider"};

} // namespace tarvo
