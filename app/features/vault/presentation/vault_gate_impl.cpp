#include "features/vault/presentation/vault_gate_impl.h"

#include "features/vault/presentation/ensure_vault_unlocked.h"
#include "features/vault/presentation/vault_providers.h"

#include <QWidget>

namespace tarvo {

bool VaultGateImpl::isConfigured() const
{
    const VaultUiState& state = m_container.read(vaultNotifierProvider).state();
    return std::holds_alternative<VaultLocked>(state) || std::holds_alternative<VaultUnlocking>(state)
           || std::holds_alternative<VaultUnlocked>(state);
}

bool VaultGateImpl::isUnlocked() const
{
    return std::holds_alternative<VaultUnlocked>(m_container.read(vaultNotifierProvider).state());
}

void VaultGateImpl::touch() { m_container.read(vaultNotifierProvider).touch(); }

QCoro::Task<bool> VaultGateImpl::ensureUnlocked(QObject* context)
{
    std::shared_ptr<VaultNotifier> notifier = m_container.readShared(vaultNotifierProvider);
    QCoro::Task<std::optional<VaultUnlocked>> asking = ensureVaultUnlocked(qobject_cast<QWidget*>(context), *notifier);
    const std::optional<VaultUnlocked> open = co_await asking;
    co_return open.has_value();
}

} // namespace tarvo
