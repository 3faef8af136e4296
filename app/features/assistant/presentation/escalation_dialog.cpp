/*
 * Builds a form asking for a subject, sends it with the session id to the backend and passes the
 * ticket id to the opener's callback. open() creates and shows the dialog; the confirm button and
 * the Return key both lead to escalate(), which locks the buttons through setLoading(), awaits the
 * call, then either accepts the dialog or shows an error and unlocks it. The dialog may be deleted
 * during that wait, so escalate() holds its own reference to the shared m_alive flag, which the
 * destructor clears, and tests it before using the dialog again.
 */
#include "features/assistant/presentation/escalation_dialog.h"

#include "core/config/brand_look.h"
#include "core/l10n/localization.h"
#include "core/network/backend_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/modal_dialog_shell.h"
#include "core/widgets/turning_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvo {

EscalationDialog::EscalationDialog(std::shared_ptr<BackendService> backend, Brand brand, QString sessionId,
                                   Escalated onEscalated, QWidget* parent)
    : DismissibleDialog(parent), m_backend(std::move(backend)), m_sessionId(std::move(sessionId)), m_onEscalated(std::move(onEscalated))
{
    setObjectName(QStringLiteral("assistant-escalation-dialog"));
    setWindowTitle(l10n(QStringLiteral("assistant.escalateTitle")));
    const bool dark = AppTheme::installed().brightness == Brightness::dark;
    const BrandColors& colours = BrandColors::forBrand(brand);
    // One radius serves the subject field, the confirm button and the window itself, so the three
    // keep matching corners.
    const int radius = brandLook(brand).screens.cardRadius;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The whole form sits in a scroll area, so the buttons stay reachable when the window is
    // shorter than its content.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setMaximumWidth(480);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    auto* title = new QLabel(l10n(QStringLiteral("assistant.escalateTitle")), content);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title->setFont(titleFont);
    QLabel* description = wrappedBodyLabel(l10n(QStringLiteral("assistant.escalateDescription")), content);
    description->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(dark ? colours.darkMetaText : colours.lightMetaText).name()));
    column->addWidget(title);
    column->addWidget(description);
    column->addSpacing(16);
    auto* label = new QLabel(l10n(QStringLiteral("assistant.escalateSubject")), content);
    m_subject = new QLineEdit(content);
    m_subject->setObjectName(QStringLiteral("assistant-escalation-subject"));
    m_subject->setPlaceholderText(l10n(QStringLiteral("assistant.escalateSubjectHint")));
    m_subject->setStyleSheet(QStringLiteral("QLineEdit { border-radius: %1px; padding: 8px; } QLineEdit:focus { border: 2px solid %2; }")
                                 .arg(radius)
                                 .arg(QColor::fromRgba(colours.brandGlow).name()));
    label->setBuddy(m_subject);
    column->addWidget(label);
    column->addWidget(m_subject);
    column->addSpacing(16);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), content);
    m_cancel->setFlat(true);
    m_confirm = new QPushButton(l10n(QStringLiteral("assistant.escalateConfirm")), content);
    m_confirm->setObjectName(QStringLiteral("assistant-escalation-confirm"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in the field
    // would then click one as well as emit returnPressed. With an empty subject that would show
    // the warning twice.
    m_confirm->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: #B45309; color: white; border-radius: %1px; padding: 8px 16px; }"
                                            "QPushButton:disabled { background: rgba(180,83,9,0.5); }")
                                 .arg(radius));
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    column->addLayout(actions);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // A top-level dialog ignores a style sheet's corners: the shell cuts and outlines the window to
    // the brand's card corners instead of the theme's dialog ones.
    ModalDialogShell::setCardLook(this, {radius});
    ModalDialogShell::setWindowMargins(this, QMargins(24, 32, 24, 32));
    resize(480, sizeHint().height());

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The empty continuation is enough because escalate() handles its own outcome.
    connect(m_confirm, &QPushButton::clicked, this, [this] { QCoro::connect(escalate(), this, [] {}); });
    // setLoading() leaves the field enabled, so Return can still arrive while a call is running
    // and is ignored here.
    connect(m_subject, &QLineEdit::returnPressed, this, [this] {
        if (!m_loading)
            QCoro::connect(escalate(), this, [] {});
    });
    m_subject->setFocus(Qt::OtherFocusReason);
}

// Coroutines still waiting share this flag, so they see false after the members are gone.
EscalationDialog::~EscalationDialog() { *m_alive = false; }

EscalationDialog* EscalationDialog::open(QWidget* context, std::shared_ptr<BackendService> backend, Brand brand, QString sessionId,
                                         Escalated onEscalated)
{
    // Uses the top-level window of context as parent, or none when context is null. The returned
    // pointer is valid only until the dialog closes.
    auto* dialog = new EscalationDialog(std::move(backend), brand, std::move(sessionId), std::move(onEscalated),
                                        context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->show();
    // Focus is asked for again now that the window is shown, so the user can type at once.
    dialog->m_subject->setFocus(Qt::OtherFocusReason);
    return dialog;
}

// Every true must be followed by a false while the dialog lives, or both buttons stay disabled.
// The label is passed again for the busy display of the confirm button.
void EscalationDialog::setLoading(bool loading)
{
    m_loading = loading;
    m_confirm->setEnabled(!loading);
    m_cancel->setEnabled(!loading);
    showButtonBusy(m_confirm, loading, l10n(QStringLiteral("assistant.escalateConfirm")), 20, Qt::white);
}

QCoro::Task<> EscalationDialog::escalate()
{
    if (m_loading)
        co_return;
    // Surrounding spaces are dropped before the check: "  Billing " is sent as "Billing", while "
    // " counts as empty and only brings the warning.
    const QString subject = m_subject->text().trimmed();
    if (subject.isEmpty()) {
        AppSnackBar::warning(this, l10n(QStringLiteral("assistant.escalateSubjectRequired")));
        co_return;
    }
    // Set before the first suspension, so a second press during the call returns at the check
    // above.
    setLoading(true);
    std::shared_ptr<bool> alive = m_alive;
    // The callback belongs to the opener and outlives a dialog closed while the call runs.
    Escalated onEscalated = m_onEscalated;
    QCoro::Task<Result<EscalationResponse>> escalating = m_backend->escalateSession(m_sessionId, subject);
    const Result<EscalationResponse> result = co_await escalating;
    // On success the opener is told first, even if the dialog has been closed meanwhile. The flag
    // is read after the callback, since the callback itself may destroy the dialog.
    if (const EscalationResponse* answer = result.dataOrNull()) {
        if (onEscalated)
            onEscalated(answer->ticketId);
        if (*alive) {
            setLoading(false);
            accept();
        }
        co_return;
    }
    // A failure after the dialog was closed stays silent, as there is no window left to show it
    // in.
    if (!*alive)
        co_return;
    // The dialog stays open with the subject kept, so the user can try again once the buttons are
    // enabled.
    AppSnackBar::error(this, l10n(QStringLiteral("assistant.loadError")));
    setLoading(false);
}

} // namespace tarvo
