#pragma once

#include "features/vault/domain/vault_gate.h"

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
    QCoro::Task<std::optional<VaultInboxReservation>> reserveDownloadInbox() override;
    QCoro::Task<void> releaseDownloadInbox(QString reservationId) override;

private:
    ProviderContainer& m_container;
};

} // namespace tarvo
