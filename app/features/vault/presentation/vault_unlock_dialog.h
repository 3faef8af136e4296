#pragma once

#include <QCoroTask>
#include "core/widgets/modal_dialog_shell.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvo {

class TurningRing;
class VaultNotifier;

// Asks for the secret of an existing vault; closes once the vault is open and otherwise shows why
// the attempt failed, with the field already empty for the next one.
class VaultUnlockDialog : public DismissibleDialog {
    Q_OBJECT
public:
    explicit VaultUnlockDialog(VaultNotifier& notifier, QWidget* parent = nullptr);

    QString errorLine() const;
    QLineEdit* secretField() const { return m_secret; }

private:
    void retranslate();
    void refresh();
    QCoro::Task<void> unlock();

    VaultNotifier& m_notifier;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QLineEdit* m_secret = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_unlock = nullptr;
    TurningRing* m_busy = nullptr;
};

} // namespace tarvo
