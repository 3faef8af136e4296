#pragma once

#include "features/vault/presentation/vault_setup_dialog.h"
#include "features/vault/presentation/vault_ui_state.h"

#include <QCoroTask>

#include <optional>

class QWidget;

namespace tarvo {

class VaultNotifier;

// Opens whichever dialog the vault needs (setup when none exists, unlock when locked) over the
// caller and answers with the open state, or none: still being checked, cancelled, or the caller
// went away meanwhile.
QCoro::Task<std::optional<VaultUnlocked>> ensureVaultUnlocked(QWidget* context, VaultNotifier& notifier,
                                                              VaultSaveFileChooser chooser = platformSaveFileChooser());

// Opens the setup dialog over the caller when no vault exists yet, once the vault's state has
// settled; true when a vault exists afterwards (locked or open). False when the setup was
// cancelled or the caller went away meanwhile.
QCoro::Task<bool> ensureVaultSetUp(QWidget* context, VaultNotifier& notifier,
                                   VaultSaveFileChooser chooser = platformSaveFileChooser());

} // namespace tarvo
