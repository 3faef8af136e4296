/*
 * Brings the vault into the state a caller needs by showing dialogs and then reading the
 * notifier's state again. The dialogs' own results are not used: they work on the notifier, and
 * what it holds after they close decides the answer. Caller and notifier can both disappear while
 * a dialog is open, so each wait is followed by a check of guarded pointers.
 */
#include "features/vault/presentation/ensure_vault_unlocked.h"

#include "core/widgets/dialog_finished.h"
#include "features/vault/presentation/vault_notifier.h"
#include "features/vault/presentation/vault_unlock_dialog.h"

#include <QCoroSignal>
#include <QPointer>
#include <QWidget>

namespace tarvo {

namespace {

// Shows the dialog over the caller and waits until it has closed (it deletes itself then).
QCoro::Task<void> showVaultDialogUntilClosed(QDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once; the wait below is what holds the coroutine until the dialog is
    // closed.
    dialog->open();
    DialogFinished finished{QPointer<QDialog>(dialog)};
    co_await finished;
}

} // namespace

QCoro::Task<std::optional<VaultUnlocked>> ensureVaultUnlocked(QWidget* context, VaultNotifier& notifier,
                                                              VaultSaveFileChooser chooser)
{
    // The raw pointer and the reference are reliable only up to the first wait; afterwards these
    // two tell whether the objects still exist.
    QPointer<QWidget> caller(context);
    QPointer<VaultNotifier> holder(&notifier);
    QWidget* parent = context ? context->window() : nullptr;
    if (std::holds_alternative<VaultChecking>(notifier.state()))
        co_return std::nullopt;
    if (std::holds_alternative<VaultSetupRequired>(notifier.state())) {
        QCoro::Task<void> setup = showVaultDialogUntilClosed(new VaultSetupDialog(notifier, std::move(chooser), parent));
        co_await setup;
        if (!holder)
            co_return std::nullopt;
    }
    // Read afresh after the setup dialog: a finished setup has normally opened the vault and skips
    // this step, while a cancelled one still needs setup and falls through to the empty answer.
    if (std::holds_alternative<VaultLocked>(notifier.state()) || std::holds_alternative<VaultUnlocking>(notifier.state())) {
        // A null context was never a caller that could go away, so it does not end the request.
        if (context && !caller)
            co_return std::nullopt;
        QCoro::Task<void> unlock = showVaultDialogUntilClosed(new VaultUnlockDialog(notifier, parent));
        co_await unlock;
        if (!holder)
            co_return std::nullopt;
    }
    if (const auto* unlocked = std::get_if<VaultUnlocked>(&holder->state())) {
        // Copied because the pointer looks into the notifier's own state, which the next state
        // change replaces.
        VaultUnlocked open = *unlocked;
        holder->touch();
        co_return open;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ensureVaultSetUp(QWidget* context, VaultNotifier& notifier, VaultSaveFileChooser chooser)
{
    QPointer<QWidget> caller(context);
    QPointer<VaultNotifier> holder(&notifier);
    // Until start-up maintenance has read the keystore nobody knows whether a vault exists.
    while (holder && std::holds_alternative<VaultChecking>(holder->state())) {
        auto settled = qCoro(holder.data(), &VaultNotifier::stateChanged);
        co_await settled;
        if (context && !caller)
            co_return false;
    }
    if (!holder)
        co_return false;
    if (std::holds_alternative<VaultSetupRequired>(holder->state())) {
        // Taken after the waiting loop, so it is the window the caller has now.
        QWidget* parent = caller ? caller->window() : nullptr;
        QCoro::Task<void> setup = showVaultDialogUntilClosed(new VaultSetupDialog(*holder, std::move(chooser), parent));
        co_await setup;
        if (!holder || (context && !caller))
            co_return false;
    }
    co_return !std::holds_alternative<VaultSetupRequired>(holder->state()) && !std::holds_alternative<VaultChecking>(holder->state());
}

} // namespace tarvo
