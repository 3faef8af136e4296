/*
 * Declares the gate through which other features query, open and fill the vault, with each call
 * forwarded to services looked up in a provider container.
 */
#pragma once

#include "features/vault/domain/repositories/vault_gate.h"

namespace tarvo {

class ProviderContainer;

// The vault as other features see it, over the notifier of one container.
class VaultGateImpl : public VaultGate {
public:
    explicit VaultGateImpl(ProviderContainer& container) : m_container(container) {}
    bool isConfigured() const override;
    bool isUnlocked() const override;
    void touch() override;
    QCoro::Task<bool> ensureUnlocked(QObject* context) override;
    QCoro::Task<bool> ensureSetUp(QObject* context) override;
    QCoro::Task<std::optional<VaultInboxReservation>> reserveDownloadInbox() override;
    QCoro::Task<void> releaseDownloadInbox(QString reservationId) override;
    bool isInboxPath(const QString& path) const override;
    QCoro::Task<std::optional<VaultMoveOutcome>> moveCompletedDownload(qint64 downloadId) override;
    QCoro::Task<bool> releaseAfterFinalStop(qint64 downloadId) override;
    QCoro::Task<std::optional<QString>> reacquireForRetry(qint64 downloadId, bool manual) override;

private:
    // Not owned, so the container must outlive the gate. Services are looked up in it on each call
    // and not stored here.
    ProviderContainer& m_container;
};

} // namespace tarvo
