#include "core/widgets/app_confirm_dialog.h"

#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/widgets/elided_label.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/dialog_finished.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

AppConfirmDialog::AppConfirmDialog(const QString& title, const QString& message, const QString& confirmLabel,
                                   QWidget* parent)
    : DismissibleDialog(parent)
{
    const AppThemeData theme = AppTheme::installed();
    const AppTextTheme& text = AppTypography::textTheme();
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(360);
    setMaximumWidth(520);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 16, 16);
    column->setSpacing(16);
    auto* titleLabel = new SpacedLabel(title, text.titleLarge.lineHeight, this);
    titleLabel->setObjectName(QStringLiteral("confirm-title"));
    // Questions name downloads, files and channels as they were given: shown as written.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(text.titleLarge.font(font()));
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* messageLabel = new SpacedLabel(message, text.bodyMedium.lineHeight);
    messageLabel->setObjectName(QStringLiteral("confirm-message"));
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setFont(text.bodyMedium.font(font()));
    messageLabel->setWordWrap(true);
    messageLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(theme.roles.textSecondary)));
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    messageLabel->setAutoFillBackground(false);
    scroll->setWidget(messageLabel);
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    column->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    m_cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    m_cancel->setObjectName(QStringLiteral("confirm-cancel"));
    m_cancel->setProperty("variant", QStringLiteral("text"));
    m_cancel->setDefault(true);
    m_confirm = new QPushButton(confirmLabel, this);
    m_confirm->setObjectName(QStringLiteral("confirm-confirm"));
    m_confirm->setProperty("variant", QStringLiteral("filled"));
    m_confirm->setAutoDefault(false);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                                 .arg(AppColors::css(theme.scheme.error), AppColors::css(theme.scheme.onError)));
    actions->addWidget(m_cancel);
    actions->addSpacing(8);
    actions->addWidget(m_confirm);
    column->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    m_cancel->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<bool> AppConfirmDialog::show(QWidget* context, const QString& title, const QString& message,
                                         const QString& confirmLabel, bool useRootNavigator)
{
    QWidget* parent = context ? (useRootNavigator ? context->window() : context) : nullptr;
    QPointer<AppConfirmDialog> dialog = new AppConfirmDialog(title, message, confirmLabel, parent);
    dialog->open();
    dialog->cancelButton()->setFocus(Qt::OtherFocusReason);
    // A named awaiter: g++ 12 may destroy a temporary in a co_await expression twice.
    DialogFinished finished{QPointer<QDialog>(dialog.data())};
    const int result = co_await finished;
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

bool AppConfirmDialog::exec(QWidget* context, const QString& title, const QString& message, const QString& confirmLabel)
{
    AppConfirmDialog dialog(title, message, confirmLabel, context ? context->window() : nullptr);
    return dialog.QDialog::exec() == QDialog::Accepted;
}

QDialog* questionDialog(QWidget* context, const QString& objectName, const QString& title, const QString& message)
{
    auto* dialog = new QDialog(context);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 16, 16);
    column->setSpacing(16);
    auto* heading = new SpacedLabel(title, AppTypography::textTheme().titleLarge.lineHeight, dialog);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(AppTypography::textTheme().titleLarge.font(heading->font()));
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* text = new SpacedLabel(message, AppTypography::textTheme().bodyMedium.lineHeight, dialog);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    column->addWidget(text);
    return dialog;
}

void addQuestionAnswers(QDialog* question, std::initializer_list<QPushButton*> answers)
{
    auto* column = static_cast<QVBoxLayout*>(question->layout());
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    for (QPushButton* button : answers) {
        button->ensurePolished();
        button->setMinimumWidth(button->sizeHint().width());
        row->addWidget(button);
    }
    column->addLayout(row);
    question->setMinimumWidth(std::max(360, column->minimumSize().width()));
}

void drawAsDestructive(QPushButton* answer)
{
    const AppThemeData theme = AppTheme::installed();
    answer->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                              .arg(AppColors::css(theme.scheme.error), AppColors::css(theme.scheme.onError)));
}

} // namespace tarvo
