#pragma once

#include "core/l10n/localization.h"
#include "features/vault/domain/vault_key_service.h"

#include <QDialog>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tarvo {

class TurningRing;
class VaultNotifier;

// Asks where to save a file: the title and the proposed name in, the chosen path or none out.
using VaultSaveFileChooser = std::function<std::optional<QString>(QWidget* parent, QString title, QString proposedName)>;
// The platform's save-file dialog.
VaultSaveFileChooser platformSaveFileChooser();

// Creates the vault: PIN or passphrase, typed twice; then shows the recovery code once and has the
// recovery file saved. Once the vault exists the dialog closes only through its OK button.
class VaultSetupDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kRecoveryFileName = "tarvo-vault-recovery.json";

    VaultSetupDialog(VaultNotifier& notifier, VaultSaveFileChooser chooser, QWidget* parent = nullptr);

    VaultUnlockMode mode() const { return m_mode; }
    bool pinAvailable() const { return m_pinAvailable; }
    bool availabilityResolved() const { return m_availabilityResolved; }
    bool busy() const { return m_busy; }
    bool inRecoveryStep() const { return m_result.has_value(); }
    bool recoverySaved() const { return m_recoverySaved; }
    QString errorText() const;
    QString recoveryCode() const { return m_result ? m_result->recoveryCode : QString(); }

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildSecretStep(QWidget* page);
    void buildRecoveryStep(QWidget* page);
    void retranslate();
    void refresh();
    void setMode(VaultUnlockMode mode);
    QCoro::Task<void> resolvePinAvailability();
    QCoro::Task<void> create();
    void saveRecoveryFile();

    VaultNotifier& m_notifier;
    VaultSaveFileChooser m_chooser;

    VaultUnlockMode m_mode = VaultUnlockMode::pin;
    bool m_pinAvailable = false;
    bool m_availabilityResolved = false;
    bool m_busy = false;
    // A translated error (key and arguments, so that it follows the language), or a plain code.
    QString m_errorKey;
    TrNamedArgs m_errorArgs;
    QString m_errorText;
    std::optional<VaultSetupResult> m_result;
    bool m_recoverySaved = false;

    QStackedWidget* m_steps = nullptr;
    // Secret step.
    QLabel* m_title = nullptr;
    QLabel* m_intro = nullptr;
    QPushButton* m_pinSegment = nullptr;
    QPushButton* m_passphraseSegment = nullptr;
    QButtonGroup* m_segments = nullptr;
    QLabel* m_pinUnavailable = nullptr;
    QLineEdit* m_secret = nullptr;
    QLineEdit* m_confirm = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_create = nullptr;
    TurningRing* m_createBusy = nullptr;
    // Recovery step.
    QLabel* m_recoveryTitle = nullptr;
    QLabel* m_recoveryIntro = nullptr;
    QLabel* m_codeLabel = nullptr;
    QLabel* m_code = nullptr;
    QPushButton* m_save = nullptr;
    QCheckBox* m_done = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace tarvo
