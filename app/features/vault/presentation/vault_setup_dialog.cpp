#include "features/vault/presentation/vault_setup_dialog.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/turning_ring.h"
#include "features/vault/domain/vault_exceptions.h"
#include "features/vault/presentation/vault_notifier.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tarvo {

namespace {

constexpr int kSetupContentWidth = 420;

QString vaultSecretFieldStyle() { return QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"); }

} // namespace

QString VaultSetupDialog::errorText() const
{
    return m_errorKey.isEmpty() ? m_errorText : l10n(m_errorKey, m_errorArgs);
}

VaultSaveFileChooser platformSaveFileChooser()
{
    return [](QWidget* parent, QString title, QString proposedName) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(parent, title, proposedName);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
}

VaultSetupDialog::VaultSetupDialog(VaultNotifier& notifier, VaultSaveFileChooser chooser, QWidget* parent)
    : QDialog(parent), m_notifier(notifier), m_chooser(std::move(chooser))
{
    setObjectName(QStringLiteral("vault-setup-dialog"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    // Sized by its content: wrapped texts get the height they need in every language.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(24, 24, 24, 16);
    m_steps = new QStackedWidget(this);
    m_steps->setFixedWidth(kSetupContentWidth);
    auto* secretPage = new QWidget(m_steps);
    auto* recoveryPage = new QWidget(m_steps);
    buildSecretStep(secretPage);
    buildRecoveryStep(recoveryPage);
    m_steps->addWidget(secretPage);
    m_steps->addWidget(recoveryPage);
    column->addWidget(m_steps);

    onLanguageChanged(this, [this] { retranslate(); });
    retranslate();
    refresh();
    m_secret->setFocus(Qt::OtherFocusReason);
    QCoro::Task<void> resolving = resolvePinAvailability();
    Q_UNUSED(resolving);
}

void VaultSetupDialog::buildSecretStep(QWidget* page)
{
    const AppThemeData theme = AppTheme::installed();
    const AppTextTheme& text = AppTypography::textTheme();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_title = new SpacedLabel(QString(), text.titleLarge, page);
    m_title->setObjectName(QStringLiteral("vault-setup-title"));
    column->addWidget(m_title);
    m_intro = wrappedBodyLabel(QString(), page);
    m_intro->setObjectName(QStringLiteral("vault-setup-intro"));
    m_intro->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.textSecondary)));
    column->addWidget(m_intro);

    auto* segments = new QHBoxLayout();
    segments->setSpacing(0);
    m_segments = new QButtonGroup(page);
    m_segments->setExclusive(true);
    m_pinSegment = new QPushButton(page);
    m_pinSegment->setObjectName(QStringLiteral("vault-mode-pin"));
    m_passphraseSegment = new QPushButton(page);
    m_passphraseSegment->setObjectName(QStringLiteral("vault-mode-passphrase"));
    const QString segmentStyle =
        QStringLiteral("QPushButton { border: 1px solid %1; padding: 8px 12px; background: transparent; color: %2; border-radius: 0; }"
                       "QPushButton:checked { background: %3; color: %4; border-color: %5; }"
                       "QPushButton:disabled { color: %6; }")
            .arg(AppColors::css(theme.roles.border), AppColors::css(theme.roles.textPrimary),
                 AppColors::css(theme.roles.selectionBg), AppColors::css(theme.roles.onSelectionBg),
                 AppColors::css(theme.roles.accent), AppColors::css(theme.roles.textMuted));
    for (QPushButton* segment : {m_pinSegment, m_passphraseSegment}) {
        segment->setStyleSheet(segmentStyle);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setProperty("variant", QStringLiteral("segment"));
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_segments->addButton(segment);
        segments->addWidget(segment);
    }
    connect(m_pinSegment, &QPushButton::clicked, this, [this] { setMode(VaultUnlockMode::pin); });
    connect(m_passphraseSegment, &QPushButton::clicked, this, [this] { setMode(VaultUnlockMode::passphrase); });
    column->addLayout(segments);

    m_pinUnavailable = new SpacedLabel(QString(), text.bodySmall, page);
    m_pinUnavailable->setObjectName(QStringLiteral("vault-pin-unavailable"));
    m_pinUnavailable->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.textSecondary)));
    column->addWidget(m_pinUnavailable);

    m_secret = new QLineEdit(page);
    m_secret->setObjectName(QStringLiteral("vault-secret"));
    m_confirm = new QLineEdit(page);
    m_confirm->setObjectName(QStringLiteral("vault-confirm"));
    for (QLineEdit* field : {m_secret, m_confirm}) {
        field->setEchoMode(QLineEdit::Password);
        field->setStyleSheet(vaultSecretFieldStyle());
        column->addWidget(field);
    }
    connect(m_confirm, &QLineEdit::returnPressed, this, [this] {
        if (m_create->isEnabled() && m_create->isVisible()) {
            QCoro::Task<void> creating = create();
            Q_UNUSED(creating);
        }
    });

    m_error = wrappedBodyLabel(QString(), page);
    m_error->setObjectName(QStringLiteral("vault-setup-error"));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.scheme.error)));
    column->addWidget(m_error);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    m_cancel = new QPushButton(page);
    m_cancel->setObjectName(QStringLiteral("vault-setup-cancel"));
    m_cancel->setProperty("variant", QStringLiteral("text"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    m_create = new QPushButton(page);
    m_create->setObjectName(QStringLiteral("vault-setup-create"));
    m_create->setProperty("variant", QStringLiteral("filled"));
    m_create->setAutoDefault(false);
    connect(m_create, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> creating = create();
        Q_UNUSED(creating);
    });
    m_createBusy = new TurningRing(2.5, 2, page);
    m_createBusy->setObjectName(QStringLiteral("vault-setup-busy"));
    m_createBusy->setFixedSize(20, 20);
    actions->addWidget(m_cancel);
    actions->addSpacing(8);
    actions->addWidget(m_create);
    actions->addWidget(m_createBusy);
    column->addLayout(actions);
}

void VaultSetupDialog::buildRecoveryStep(QWidget* page)
{
    const AppThemeData theme = AppTheme::installed();
    const AppTextTheme& text = AppTypography::textTheme();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_recoveryTitle = new SpacedLabel(QString(), text.titleLarge, page);
    m_recoveryTitle->setObjectName(QStringLiteral("vault-recovery-title"));
    column->addWidget(m_recoveryTitle);
    m_recoveryIntro = wrappedBodyLabel(QString(), page);
    m_recoveryIntro->setObjectName(QStringLiteral("vault-recovery-intro"));
    m_recoveryIntro->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.textSecondary)));
    column->addWidget(m_recoveryIntro);
    m_codeLabel = new QLabel(page);
    m_codeLabel->setObjectName(QStringLiteral("vault-recovery-code-label"));
    column->addWidget(m_codeLabel);

    m_code = new QLabel(page);
    m_code->setObjectName(QStringLiteral("vault-recovery-code"));
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Figures of equal width keep the groups lined up for reading aloud or copying by hand.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(20);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    m_code->setFont(mono);
    m_code->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; padding: 14px; }")
                              .arg(AppColors::css(theme.scheme.surfaceContainerHigh))
                              .arg(int(theme.cardRadius)));
    column->addWidget(m_code);

    m_save = new QPushButton(page);
    m_save->setObjectName(QStringLiteral("vault-recovery-save"));
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, [this] { saveRecoveryFile(); });
    column->addWidget(m_save);

    m_done = new QCheckBox(page);
    m_done->setObjectName(QStringLiteral("vault-recovery-done"));
    connect(m_done, &QCheckBox::toggled, this, [this] { refresh(); });
    column->addWidget(m_done);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    m_ok = new QPushButton(page);
    m_ok->setObjectName(QStringLiteral("vault-recovery-ok"));
    m_ok->setProperty("variant", QStringLiteral("filled"));
    m_ok->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });
    actions->addWidget(m_ok);
    column->addLayout(actions);
}

void VaultSetupDialog::retranslate()
{
    setWindowTitle(l10n(QStringLiteral("vault.setupTitle")));
    m_title->setText(l10n(QStringLiteral("vault.setupTitle")));
    m_intro->setText(l10n(QStringLiteral("vault.setupIntro")));
    m_pinSegment->setText(l10n(QStringLiteral("vault.modePin")));
    m_passphraseSegment->setText(l10n(QStringLiteral("vault.modePassphrase")));
    m_pinUnavailable->setText(l10n(QStringLiteral("vault.pinUnavailable")));
    m_confirm->setPlaceholderText(l10n(QStringLiteral("vault.confirmHint")));
    m_cancel->setText(l10n(QStringLiteral("common.cancel")));
    m_create->setText(l10n(QStringLiteral("vault.setupButton")));
    m_recoveryTitle->setText(l10n(QStringLiteral("vault.recoveryTitle")));
    m_recoveryIntro->setText(l10n(QStringLiteral("vault.recoveryIntro")));
    m_codeLabel->setText(l10n(QStringLiteral("vault.recoveryCodeLabel")));
    m_save->setText(l10n(QStringLiteral("vault.saveRecoveryFile")));
    m_done->setText(l10n(QStringLiteral("vault.recoveryDone")));
    m_ok->setText(l10n(QStringLiteral("common.ok")));
    refresh();
}

void VaultSetupDialog::refresh()
{
    const bool pin = m_mode == VaultUnlockMode::pin;
    m_pinSegment->setEnabled(m_pinAvailable);
    m_pinSegment->setChecked(pin);
    m_passphraseSegment->setChecked(!pin);
    m_pinUnavailable->setVisible(m_availabilityResolved && !m_pinAvailable);
    m_secret->setPlaceholderText(l10n(pin ? QStringLiteral("vault.pinHint") : QStringLiteral("vault.passphraseHint")));
    for (QLineEdit* field : {m_secret, m_confirm}) {
        if (pin && !field->validator()) {
            field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
            field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        } else if (!pin && field->validator()) {
            delete field->validator();
            field->setValidator(nullptr);
            field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        }
    }
    m_error->setText(errorText());
    m_error->setVisible(!errorText().isEmpty());
    m_cancel->setEnabled(!m_busy);
    m_create->setVisible(!m_busy);
    m_create->setEnabled(!m_busy && m_availabilityResolved);
    m_createBusy->setVisible(m_busy);

    m_steps->setCurrentIndex(m_result ? 1 : 0);
    if (m_result) {
        m_code->setText(m_result->recoveryCode);
        const QColor iconColor = palette().color(QPalette::ButtonText);
        m_save->setIcon(AppIcon::icon(m_recoverySaved ? QStringLiteral("check") : QStringLiteral("save"), iconColor, 18));
        m_ok->setEnabled(m_recoverySaved && m_done->isChecked());
    }
}

void VaultSetupDialog::setMode(VaultUnlockMode mode)
{
    if (mode == VaultUnlockMode::pin && !m_pinAvailable)
        mode = VaultUnlockMode::passphrase;
    if (m_mode != mode) {
        m_mode = mode;
        // A PIN field keeps digits only: what was typed for the other mode is dropped.
        m_secret->clear();
        m_confirm->clear();
    }
    refresh();
}

QCoro::Task<void> VaultSetupDialog::resolvePinAvailability()
{
    QPointer<VaultSetupDialog> self(this);
    bool available = false;
    try {
        const std::shared_ptr<VaultKeyService> keys = m_notifier.keyService();
        QCoro::Task<bool> asking = keys->isPinModeAvailable();
        available = co_await asking;
    } catch (...) {
        available = false;
    }
    if (!self)
        co_return;
    m_availabilityResolved = true;
    m_pinAvailable = available;
    if (!available)
        m_mode = VaultUnlockMode::passphrase;
    refresh();
}

QCoro::Task<void> VaultSetupDialog::create()
{
    if (m_busy)
        co_return;
    QPointer<VaultSetupDialog> self(this);
    const QString secret = m_secret->text();
    const int minimum = m_mode == VaultUnlockMode::pin ? 4 : 8;
    if (secret.size() < minimum) {
        m_errorKey = QStringLiteral("vault.tooShort");
        m_errorArgs = {{QStringLiteral("min"), QString::number(minimum)}};
        m_errorText.clear();
        refresh();
        co_return;
    }
    if (secret != m_confirm->text()) {
        m_errorKey = QStringLiteral("vault.mismatch");
        m_errorArgs.clear();
        m_errorText.clear();
        refresh();
        co_return;
    }
    m_busy = true;
    m_errorText.clear();
    m_errorKey.clear();
    refresh();
    std::optional<VaultSetupResult> result;
    QString failure;
    try {
        QCoro::Task<VaultSetupResult> creating = m_notifier.setup(m_mode, secret);
        result = co_await creating;
    } catch (const VaultSetupException& e) {
        failure = e.code();
    } catch (...) {
        // Anything else (a keystore that could not be written) is shown by its scrubbed code.
        failure = scrubVaultError(std::current_exception()).code();
    }
    if (!self)
        co_return;
    m_busy = false;
    if (result) {
        m_secret->clear();
        m_confirm->clear();
        m_result = std::move(result);
    } else if (failure == QStringLiteral("secure_storage_unavailable")) {
        m_errorKey = QStringLiteral("vault.pinUnavailable");
        m_errorArgs.clear();
    } else {
        // A code the user can quote; no translated text names it.
        m_errorText = failure;
    }
    refresh();
    if (m_result)
        m_save->setFocus(Qt::OtherFocusReason);
}

void VaultSetupDialog::saveRecoveryFile()
{
    if (!m_result || !m_chooser)
        return;
    QPointer<VaultSetupDialog> self(this);
    const std::optional<QString> path =
        m_chooser(this, l10n(QStringLiteral("vault.saveRecoveryFile")), QString::fromLatin1(kRecoveryFileName));
    if (!self || !path || path->isEmpty())
        return;
    QSaveFile file(*path);
    bool saved = file.open(QIODevice::WriteOnly);
    // The file holds a wrapped copy of the master key: for its owner only.
    saved = saved && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    saved = saved && file.write(m_result->recoveryFileBytes) == m_result->recoveryFileBytes.size();
    // QSaveFile flushes and syncs before its rename.
    saved = saved && file.commit();
    if (!saved)
        file.cancelWriting();
    m_recoverySaved = m_recoverySaved || saved;
    refresh();
}

void VaultSetupDialog::reject()
{
    // The vault exists once the recovery step shows: only OK leaves it, after the file is saved.
    if (m_result || m_busy)
        return;
    QDialog::reject();
}

void VaultSetupDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter is wired to the fields themselves; it must not press a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tarvo
