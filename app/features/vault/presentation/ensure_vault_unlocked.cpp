#include "features/vault/presentation/ensure_vault_unlocked.h"

#include "core/widgets/dialog_finished.h"
#include "features/vault/presentation/vault_notifier.h"
#include "features/vault/presentation/vault_unlock_dialog.h"

#include <QPointer>
#include <QWidget>

namespace tarvo {

QCoro::Task<std::optional<VaultUnlocked>> ensureVaultUnlocked(QWidget* context, VaultNotifier& notifier,
                                                              VaultSaveFileChooser chooser)
{
    QPointer<QWidget> caller(context);
    QPointer<VaultNotifier> holder(&notifier);
    QWidget* parent = context ? context->window() : nullptr;
    if (std::holds_alternative<VaultChecking>(notifier.state()))
        co_return std::nullopt;
    if (std::holds_alternative<VaultSetupRequired>(notifier.state())) {
        auto* dialog = new VaultSetupDialog(notifier, std::move(chooser), parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        DialogFinished finished{QPointer<QDialog>(dialog)};
        co_await finished;
        if (!holder)
            co_return std::nullopt;
    }
    if (std::holds_alternative<VaultLocked>(notifier.state()) || std::holds_alternative<VaultUnlocking>(notifier.state())) {
        if (context && !caller)
            co_return std::nullopt;
        auto* dialog = new VaultUnlockDialog(notifier, parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        DialogFinished finished{QPointer<QDialog>(dialog)};
        co_await finished;
        if (!holder)
            co_return std::nullopt;
    }
    if (const auto* unlocked = std::get_if<VaultUnlocked>(&holder->state())) {
        VaultUnlocked open = *unlocked;
        holder->touch();
        co_return open;
    }
    co_return std::nullopt;
}

} // namespace tarvo
