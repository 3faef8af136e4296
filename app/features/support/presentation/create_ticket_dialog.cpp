#include "features/support/presentation/create_ticket_dialog.h"

#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/network/backend_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/turning_ring.h"
#include "features/support/presentation/support_look.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

std::function<QString()>& ticketLogReader()
{
    static std::function<QString()> reader = [] { return appLogger().getRecentLogs(); };
    return reader;
}

constexpr std::pair<const char*, const char*> kTicketCategories[] = {
    {"general", "createTicket.categoryGeneral"},
    {"billing", "createTicket.categoryBilling"},
    {"technical", "createTicket.categoryTechnical"},
    {"feature_request", "createTicket.categoryFeatureRequest"},
};

QLabel* fieldError(const QString& key, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(l10n(key), parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: #DC2626;"));
    label->hide();
    return label;
}

// Asks for the whole form, so the dialog opens as tall as its fields, and gives way to a few lines
// with a scroll bar where the window is smaller. A plain scroll area caps its wish at a fixed number
// of lines and keeps the size of its first content.
class TicketFormScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        const QSize form = widget()->sizeHint();
        return QSize(std::clamp(form.width(), kLeastWidth, widget()->maximumWidth()) + frame, form.height() + frame);
    }
    QSize minimumSizeHint() const override
    {
        const int frame = 2 * frameWidth();
        return QSize(kLeastWidth + frame, 3 * fontMetrics().lineSpacing() + frame);
    }

    // The least width is the area's, not the form's: a scroll bar then narrows the form instead of
    // pushing its right edge out of sight.
    static constexpr int kLeastWidth = 440;

protected:
    // The message field grows with its text: the dialog must hear of the form's new wish.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

void CreateTicketDialog::setLogReader(std::function<QString()> reader)
{
    ticketLogReader() = reader ? std::move(reader) : [] { return appLogger().getRecentLogs(); };
}

CreateTicketDialog::CreateTicketDialog(std::shared_ptr<BackendService> backend, std::function<void()> onCreated,
                                       CreateTicketPrefill prefill, QWidget* parent)
    : DismissibleDialog(parent), m_backend(std::move(backend)), m_onCreated(std::move(onCreated)), m_alive(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("create-ticket-dialog"));
    setWindowTitle(l10n(QStringLiteral("support.newTicket")));
    setModal(true);
    const AppThemeData theme = AppTheme::installed();
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    auto* tile = new QLabel(this);
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(AppIcon::icon(QStringLiteral("mail"), QColor::fromRgba(theme.roles.brand), 22).pixmap(22, 22));
    QColor tint = QColor::fromRgba(theme.roles.brand);
    tint.setAlphaF(0.12);
    tile->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: 8px;")
                            .arg(tint.red()).arg(tint.green()).arg(tint.blue()).arg(tint.alphaF()));
    titleRow->addWidget(tile);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(l10n(QStringLiteral("support.newTicket")), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(supportMutedLabel(l10n(QStringLiteral("createTicket.subtitleDirectLine")), this));
    titleRow->addLayout(titles, 1);
    outer->addLayout(titleRow);

    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("create-ticket-form"));
    form->setMaximumWidth(520);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new QLabel(l10n(QStringLiteral("support.subject")), form));
    m_subject = new QLineEdit(prefill.subject, form);
    m_subject->setObjectName(QStringLiteral("create-ticket-subject"));
    m_subject->setAccessibleName(l10n(QStringLiteral("support.subject")));
    column->addWidget(m_subject);
    m_subjectError = fieldError(QStringLiteral("support.subjectRequired"), QStringLiteral("create-ticket-subject-error"), form);
    column->addWidget(m_subjectError);

    column->addWidget(new QLabel(l10n(QStringLiteral("support.category")), form));
    m_category = new QComboBox(form);
    m_category->setObjectName(QStringLiteral("create-ticket-category"));
    for (const auto& [value, key] : kTicketCategories)
        m_category->addItem(l10n(QLatin1String(key)), QString::fromLatin1(value));
    // A value outside the four is not offered; the menu then starts on "general".
    const int preset = m_category->findData(prefill.category.isEmpty() ? QStringLiteral("general") : prefill.category);
    m_category->setCurrentIndex(preset < 0 ? 0 : preset);
    column->addWidget(m_category);

    column->addWidget(new QLabel(l10n(QStringLiteral("support.message")), form));
    m_message = new QPlainTextEdit(form);
    m_message->setObjectName(QStringLiteral("create-ticket-message"));
    m_message->setAccessibleName(l10n(QStringLiteral("support.message")));
    m_message->setPlainText(prefill.message);
    // Three lines high, growing with the text to five, and scrolling past them.
    const int line = m_message->fontMetrics().lineSpacing();
    auto fitMessage = [this, line] {
        const int lines = std::clamp(int(m_message->document()->size().height()), 3, 5);
        m_message->setFixedHeight(lines * line + 12);
    };
    fitMessage();
    // After the text is laid out: the document knows its new lines only then.
    connect(m_message, &QPlainTextEdit::textChanged, this, [this, fitMessage] { QTimer::singleShot(0, this, fitMessage); });
    column->addWidget(m_message);
    m_messageError = fieldError(QStringLiteral("support.messageRequired"), QStringLiteral("create-ticket-message-error"), form);
    column->addWidget(m_messageError);

    m_attachLogs = new QCheckBox(l10n(QStringLiteral("bugReport.attachDiagnosticLogs")), form);
    m_attachLogs->setObjectName(QStringLiteral("create-ticket-attach-logs"));
    m_attachLogs->setChecked(true);
    column->addWidget(m_attachLogs);
    auto* scroll = new TicketFormScrollArea(this);
    scroll->setObjectName(QStringLiteral("create-ticket-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form);
    scroll->setStyleSheet(QStringLiteral("#create-ticket-scroll, #create-ticket-scroll > QWidget, #create-ticket-form { background: transparent; }"));
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    m_cancel->setProperty("variant", QStringLiteral("text"));
    m_submit = new QPushButton(l10n(QStringLiteral("support.submit")), this);
    m_submit->setObjectName(QStringLiteral("create-ticket-submit"));
    m_submit->setProperty("variant", QStringLiteral("filled"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_submit);
    outer->addLayout(buttons);
    // Shown in a dialog, a button would otherwise become the default one, and a plain Enter in a
    // field would press Cancel and lose what was typed: only Ctrl+Enter submits.
    m_cancel->setAutoDefault(false);
    m_submit->setAutoDefault(false);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, [this] { QCoro::connect(submit(), this, [] {}); });
    // Ctrl+Enter in the message field must not become a line break.
    m_message->installEventFilter(this);
    m_subject->installEventFilter(this);
}

CreateTicketDialog::~CreateTicketDialog() { *m_alive = false; }

CreateTicketDialog* CreateTicketDialog::open(QWidget* context, std::shared_ptr<BackendService> backend,
                                             std::function<void()> onCreated, CreateTicketPrefill prefill)
{
    auto* dialog = new CreateTicketDialog(std::move(backend), std::move(onCreated), std::move(prefill), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->QDialog::open();
    return dialog;
}

QString CreateTicketDialog::selectedCategory() const
{
    const QString value = m_category->currentData().toString();
    return value.isEmpty() ? QStringLiteral("general") : value;
}

bool CreateTicketDialog::event(QEvent* event)
{
    const bool handled = DismissibleDialog::event(event);
    // Shown, the dialog follows the form's height as the message grows or shrinks, up to the room
    // its window leaves; past that the form scrolls.
    if (event->type() == QEvent::LayoutRequest && isVisible() && parentWidget()) {
        QWidget* host = parentWidget()->window();
        const int wanted = sizeHint().height();
        if (host && host != this && host->isVisible() && wanted != height()) {
            const QRect placed = ModalDialogShell::placement(host->geometry(), QRect(geometry().topLeft(), QSize(width(), wanted)),
                                                             ModalDialogShell::windowMargins(this));
            if (placed != geometry())
                setGeometry(placed);
        }
    }
    return handled;
}

bool CreateTicketDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            if (!m_submitting)
                QCoro::connect(submit(), this, [] {});
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CreateTicketDialog::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
        if (!m_submitting)
            QCoro::connect(submit(), this, [] {});
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CreateTicketDialog::validate()
{
    const bool subjectOk = !m_subject->text().trimmed().isEmpty();
    const bool messageOk = !m_message->toPlainText().trimmed().isEmpty();
    m_subjectError->setVisible(!subjectOk);
    m_messageError->setVisible(!messageOk);
    m_subject->setStyleSheet(subjectOk ? QString() : QStringLiteral("border: 1px solid #DC2626;"));
    m_message->setStyleSheet(messageOk ? QString() : QStringLiteral("border: 1px solid #DC2626;"));
    return subjectOk && messageOk;
}

void CreateTicketDialog::refreshBusy()
{
    m_cancel->setEnabled(!m_submitting);
    m_submit->setEnabled(!m_submitting);
    // The disabled button is pale: the accent shows on it where the text colour would not.
    showButtonBusy(m_submit, m_submitting, l10n(QStringLiteral("support.submit")), 20, QColor());
}

QCoro::Task<> CreateTicketDialog::submit()
{
    // Once the backend took the ticket, a late key press must not send a second one.
    if (m_submitting || m_created || !validate())
        co_return;
    m_submitting = true;
    refreshBusy();
    std::shared_ptr<bool> alive = m_alive;
    // Also when a step throws: the error goes on to the caller, the dialog back to idle.
    const auto ending = qScopeGuard([this, alive] {
        if (*alive) {
            m_submitting = false;
            refreshBusy();
        }
    });
    std::optional<QString> log;
    if (m_attachLogs->isChecked()) {
        const QString lines = ticketLogReader()();
        if (!lines.isEmpty())
            log = lines;
    }
    std::shared_ptr<BackendService> backend = m_backend;
    std::function<void()> onCreated = m_onCreated;
    QPointer<QWidget> host(parentWidget());
    QCoro::Task<Result<TicketResponse>> creating =
        backend->createTicket(m_subject->text().trimmed(), selectedCategory(), m_message->toPlainText().trimmed(), log);
    const Result<TicketResponse> result = co_await creating;
    if (result.isFailure()) {
        appLogger().error(QStringLiteral("Create ticket submit failed"), result.exceptionOrNull()->toString());
        if (*alive && isVisible())
            AppSnackBar::error(host ? host.data() : this, l10n(QStringLiteral("errorFeedback.hint.unknown")));
    } else {
        if (*alive)
            m_created = true;
        if (onCreated)
            onCreated();
        if (*alive && isVisible())
            accept();
    }
}

} // namespace tarvo
