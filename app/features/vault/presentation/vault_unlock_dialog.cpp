#include "features/vault/presentation/vault_unlock_dialog.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"
#include "features/vault/presentation/vault_notifier.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

constexpr int kUnlockContentWidth = 360;

} // namespace

VaultUnlockDialog::VaultUnlockDialog(VaultNotifier& notifier, QWidget* parent) : DismissibleDialog(parent), m_notifier(notifier)
{
    setObjectName(QStringLiteral("vault-unlock-dialog"));
    setModal(true);
    const AppThemeData theme = AppTheme::installed();
    const AppTextTheme& text = AppTypography::textTheme();
    auto* outer = new QVBoxLayout(this);
    // Sized by its content: wrapped texts get the height they need in every language.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->setContentsMargins(24, 24, 24, 16);
    auto* content = new QWidget(this);
    content->setFixedWidth(kUnlockContentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    outer->addWidget(content);

    m_title = new QLabel(content);
    m_title->setObjectName(QStringLiteral("vault-unlock-title"));
    m_title->setFont(text.titleLarge.font(font()));
    column->addWidget(m_title);
    m_message = wrappedBodyLabel(QString(), content);
    m_message->setObjectName(QStringLiteral("vault-unlock-message"));
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.textSecondary)));
    column->addWidget(m_message);
    m_secret = new QLineEdit(content);
    m_secret->setObjectName(QStringLiteral("vault-unlock-secret"));
    m_secret->setEchoMode(QLineEdit::Password);
    m_secret->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_secret->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    connect(m_secret, &QLineEdit::returnPressed, this, [this] {
        QCoro::Task<void> unlocking = unlock();
        Q_UNUSED(unlocking);
    });
    column->addWidget(m_secret);
    m_error = wrappedBodyLabel(QString(), content);
    m_error->setObjectName(QStringLiteral("vault-unlock-error"));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.scheme.error)));
    column->addWidget(m_error);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    m_cancel = new QPushButton(content);
    m_cancel->setObjectName(QStringLiteral("vault-unlock-cancel"));
    m_cancel->setProperty("variant", QStringLiteral("text"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_unlock = new QPushButton(content);
    m_unlock->setObjectName(QStringLiteral("vault-unlock-button"));
    m_unlock->setProperty("variant", QStringLiteral("filled"));
    m_unlock->setAutoDefault(false);
    connect(m_unlock, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> unlocking = unlock();
        Q_UNUSED(unlocking);
    });
    m_busy = new TurningRing(2.5, 2, content);
    m_busy->setObjectName(QStringLiteral("vault-unlock-busy"));
    m_busy->setFixedSize(20, 20);
    actions->addWidget(m_cancel);
    actions->addSpacing(8);
    actions->addWidget(m_unlock);
    actions->addWidget(m_busy);
    column->addLayout(actions);

    connect(&m_notifier, &VaultNotifier::stateChanged, this, [this] { refresh(); });
    onLanguageChanged(this, [this] { retranslate(); });
    retranslate();
    m_secret->setFocus(Qt::OtherFocusReason);
}

QString VaultUnlockDialog::errorLine() const
{
    const auto* locked = std::get_if<VaultLocked>(&m_notifier.state());
    if (!locked)
        return {};
    if (locked->retryAfterSeconds)
        return l10n(QStringLiteral("vault.throttled"), {{QStringLiteral("seconds"), QString::number(*locked->retryAfterSeconds)}});
    if (locked->errorCode == QStringLiteral("wrong_secret"))
        return l10n(QStringLiteral("vault.wrongSecret"));
    return locked->errorCode.value_or(QString());
}

void VaultUnlockDialog::retranslate()
{
    setWindowTitle(l10n(QStringLiteral("navigation.vault")));
    m_title->setText(l10n(QStringLiteral("navigation.vault")));
    m_message->setText(l10n(QStringLiteral("vault.lockedMessage")));
    m_secret->setPlaceholderText(l10n(QStringLiteral("vault.secretHint")));
    m_cancel->setText(l10n(QStringLiteral("common.cancel")));
    m_unlock->setText(l10n(QStringLiteral("vault.unlock")));
    refresh();
}

void VaultUnlockDialog::refresh()
{
    const bool busy = std::holds_alternative<VaultUnlocking>(m_notifier.state());
    m_secret->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_unlock->setVisible(!busy);
    m_unlock->setEnabled(!busy);
    m_busy->setVisible(busy);
    const QString line = errorLine();
    m_error->setText(line);
    m_error->setVisible(!line.isEmpty());
    if (!busy && !m_secret->hasFocus() && isVisible())
        m_secret->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> VaultUnlockDialog::unlock()
{
    if (m_secret->text().isEmpty() || std::holds_alternative<VaultUnlocking>(m_notifier.state()))
        co_return;
    QPointer<VaultUnlockDialog> self(this);
    const QString secret = m_secret->text();
    // Cleared at once: whatever happens, the secret is not left in the field.
    m_secret->clear();
    QCoro::Task<void> unlocking = m_notifier.unlock(secret);
    co_await unlocking;
    if (self && std::holds_alternative<VaultUnlocked>(m_notifier.state()))
        accept();
}

} // namespace tarvo
