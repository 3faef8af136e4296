/*
 * Shows a modal form that composes a support message from the user's description, an optional
 * failing address and a diagnostics report. Sending first copies the message to the clipboard and
 * then hands a mailto address to the mail launcher, so the text can still be pasted when no mail
 * program opens. The visible state follows from a few flags that refresh() applies to the widgets.
 * Sending is a coroutine that can outlive the dialog, so it checks a shared flag, a guarded
 * pointer and the visibility after each wait or outside call.
 */
#include "features/support/presentation/contact_support_dialog.h"

#include "core/config/brand_config.h"
#include "core/desktop/clipboard_service.h"
#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"
#include "features/support/presentation/support_look.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvo {

namespace {

// One launcher shared by all dialogs, created on first use; the reference returned lets
// setUrlLauncher() replace it.
std::function<bool(const QUrl&)>& mailLauncher()
{
    static std::function<bool(const QUrl&)> launcher = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return launcher;
}

QString supportAddress() { return BrandConfig::current().supportEmail(); }

} // namespace

void ContactSupportDialog::setUrlLauncher(std::function<bool(const QUrl&)> launcher)
{
    // An empty function brings back the desktop default, so send() has a callable launcher in
    // either case.
    mailLauncher() = launcher ? std::move(launcher) : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

ContactSupportDialog::ContactSupportDialog(SupportReport report, std::optional<QString> failingUrl,
                                           std::optional<QString> initialSubject, QWidget* parent)
    : DismissibleDialog(parent), m_report(std::move(report)), m_alive(std::make_shared<bool>(true))
{
    // The address leaves the device with the message: no user information, no credential values.
    if (failingUrl && !failingUrl->trimmed().isEmpty())
        m_failingUrl = redactedFailingUrl(*failingUrl);
    setObjectName(QStringLiteral("contact-support-dialog"));
    setWindowTitle(l10n(QStringLiteral("support.emailTitle")));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(l10n(QStringLiteral("support.emailTitle")), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    outer->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setFixedWidth(560);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(supportMutedLabel(l10nArgs(QStringLiteral("support.emailIntro"), {supportAddress()}), content));

    column->addWidget(new QLabel(l10n(QStringLiteral("support.subject")), content));
    m_subject = new QLineEdit(initialSubject.value_or(QString()), content);
    m_subject->setObjectName(QStringLiteral("contact-support-subject"));
    column->addWidget(m_subject);

    column->addWidget(new QLabel(l10n(QStringLiteral("support.whatHappened")), content));
    m_description = new QPlainTextEdit(content);
    m_description->setObjectName(QStringLiteral("contact-support-description"));
    m_description->setPlaceholderText(l10n(QStringLiteral("support.whatHappenedHint")));
    // Four lines from the start, growing with the description to eight, past which it scrolls.
    m_description->ensurePolished();
    // The fixed vertical policy leaves the height to the setFixedHeight() calls below and not to
    // the layout.
    m_description->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const int line = m_description->fontMetrics().lineSpacing();
    m_description->setFixedHeight(line * 4 + 12);
    connect(m_description, &QPlainTextEdit::textChanged, this, [this, line] {
        // The document of a QPlainTextEdit gives its height in lines and not in pixels. Six lines
        // at a spacing of 20 give 6 * 20 + 12 = 132 pixels; one line still gets the height of
        // four.
        const int lines = std::clamp(int(m_description->document()->size().height()), 4, 8);
        m_description->setFixedHeight(lines * line + 12);
    });
    column->addWidget(m_description);
    m_describeError = new QLabel(l10n(QStringLiteral("support.describeFirst")), content);
    m_describeError->setObjectName(QStringLiteral("contact-support-describe-error"));
    m_describeError->setStyleSheet(QStringLiteral("color: #DC2626;"));
    column->addWidget(m_describeError);

    // Built once with the support address in its text, so a user whose message could not be handed
    // over still knows where to write. refresh() decides when it shows.
    m_sendError = wrappedBodyLabel(l10n(QStringLiteral("common.error")) + QStringLiteral(": ") +
                                       l10nArgs(QStringLiteral("support.contactBody"), {supportAddress()}),
                                   content);
    m_sendError->setObjectName(QStringLiteral("contact-support-send-error"));
    m_sendError->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(AppTheme::installed().roles.danger).name()));
    column->addWidget(m_sendError);

    m_detailsToggle = new QPushButton(l10n(QStringLiteral("support.whatWillBeSent")), content);
    m_detailsToggle->setObjectName(QStringLiteral("contact-support-details-toggle"));
    m_detailsToggle->setProperty("variant", QStringLiteral("text"));
    m_detailsToggle->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_detailsToggle, 0, Qt::AlignLeft);
    m_preview = new QFrame(content);
    m_preview->setObjectName(QStringLiteral("contact-support-preview"));
    m_preview->setFrameShape(QFrame::StyledPanel);
    auto* previewColumn = new QVBoxLayout(m_preview);
    auto* previewLabel = new QLabel(m_preview);
    previewLabel->setObjectName(QStringLiteral("contact-support-preview-text"));
    // Failure details may contain angle brackets; plain text shows them as written instead of
    // letting the label guess at markup.
    previewLabel->setTextFormat(Qt::PlainText);
    // Filled once, because the address and the report are settled by now. The typed subject and
    // description are not part of it.
    previewLabel->setText(previewText());
    previewLabel->setWordWrap(true);
    previewLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    previewLabel->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    previewColumn->addWidget(previewLabel);
    column->addWidget(m_preview);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* copy = new QPushButton(l10n(QStringLiteral("support.copyMessage")), this);
    copy->setObjectName(QStringLiteral("contact-support-copy"));
    copy->setProperty("variant", QStringLiteral("text"));
    m_openMail = new QPushButton(l10n(QStringLiteral("support.openMailApp")), this);
    m_openMail->setObjectName(QStringLiteral("contact-support-open-mail"));
    m_openMail->setProperty("variant", QStringLiteral("filled"));
    // Enter in the subject field triggers this button.
    m_openMail->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(copy);
    buttons->addWidget(m_openMail);
    outer->addLayout(buttons);
    resize(600, 560);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(copy, &QPushButton::clicked, this, &ContactSupportDialog::copyMessage);
    // send() handles its own outcome, so there is nothing to do when the task ends.
    connect(m_openMail, &QPushButton::clicked, this, [this] { QCoro::connect(send(), this, [] {}); });
    connect(m_detailsToggle, &QPushButton::clicked, this, [this] {
        m_showDetails = !m_showDetails;
        refresh();
    });
    // Before the first attempt to send, typing brings up no complaint; after it, the error comes
    // and goes with the text.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (m_submitted)
            refresh();
    });
    // The widgets were built without regard to the flags, so this call sets their first visibility
    // and icon.
    refresh();
}

// send() keeps its own share of the flag and can read it after the dialog is gone.
ContactSupportDialog::~ContactSupportDialog() { *m_alive = false; }

void ContactSupportDialog::show(QWidget* context, SupportReport report, std::optional<QString> failingUrl,
                                std::optional<QString> initialSubject)
{
    // The dialog deletes itself on closing, so the pointer must not be kept or deleted elsewhere.
    // open() returns at once and does not wait for an answer.
    auto* dialog = new ContactSupportDialog(std::move(report), std::move(failingUrl), std::move(initialSubject), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// The one place where the flags reach the widgets; code that changes m_submitted, m_sending,
// m_sendFailed or m_showDetails has to call it afterwards.
void ContactSupportDialog::refresh()
{
    m_describeError->setVisible(m_submitted && m_description->toPlainText().trimmed().isEmpty());
    m_sendError->setVisible(m_sendFailed);
    m_preview->setVisible(m_showDetails);
    const AppThemeData theme = AppTheme::installed();
    m_detailsToggle->setIcon(AppIcon::icon(m_showDetails ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                           QColor::fromRgba(theme.roles.textMuted), 18));
    // Greys the button out while a message is under way; send() also guards itself against a
    // second start.
    m_openMail->setEnabled(!m_sending);
    showButtonBusy(m_openMail, m_sending, l10n(QStringLiteral("support.openMailApp")), 16, QColor());
}

// With a brand called "App", a blank subject gives "App support" and "Crash" gives "App: Crash".
QString ContactSupportDialog::subjectLine() const
{
    const QString subject = m_subject->text().trimmed();
    const QString app = BrandConfig::current().displayName();
    return subject.isEmpty() ? app + QStringLiteral(" support") : app + QStringLiteral(": ") + subject;
}

// Blank lines separate the description, the address and the report. Copying does not require a
// description; the final trim then removes the leading line breaks, so the text starts with the
// address or the report.
QString ContactSupportDialog::body() const
{
    QString text = m_description->toPlainText().trimmed() + QLatin1Char('\n');
    if (m_failingUrl)
        text += QStringLiteral("\nURL: ") + *m_failingUrl + QLatin1Char('\n');
    text += QLatin1Char('\n') + m_report.toPlainText() + QLatin1Char('\n');
    return text.trimmed();
}

// Keeps the order and wording body() uses, so a change to one belongs in the other as well.
QString ContactSupportDialog::previewText() const
{
    if (m_failingUrl)
        return QStringLiteral("URL: ") + *m_failingUrl + QStringLiteral("\n\n") + m_report.toPlainText();
    return m_report.toPlainText();
}

QUrl ContactSupportDialog::mailAddress() const
{
    // Subject and body are encoded separately, so their own characters cannot end a parameter: "A
    // & B" becomes "A%20%26%20B". The result is already encoded, hence fromEncoded(), which would
    // otherwise have to be fed decoded text.
    const QByteArray encoded = "mailto:" + supportAddress().toUtf8() + "?subject=" + QUrl::toPercentEncoding(subjectLine()) +
                               "&body=" + QUrl::toPercentEncoding(body());
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

// Copies the body without the subject line, and works even when the description is empty.
void ContactSupportDialog::copyMessage()
{
    QPointer<ContactSupportDialog> self(this);
    QCoro::Task<bool> copying = ClipboardService::setText(body());
    QCoro::connect(std::move(copying), this, [self](bool copied) {
        // The dialog may have been closed while the copy ran. The notice goes to the parent if
        // there is one, else to the dialog itself.
        if (copied && self && self->isVisible())
            AppSnackBar::success(self->parentWidget() ? self->parentWidget() : self.data(), l10n(QStringLiteral("support.copied")));
    });
}

QCoro::Task<> ContactSupportDialog::send()
{
    if (m_sending)
        co_return;
    // Set before the check below, so that refresh() can show the error for an empty description.
    m_submitted = true;
    refresh();
    if (m_description->toPlainText().trimmed().isEmpty())
        co_return;
    m_sending = true;
    // Clears the error of an earlier attempt before the new one starts.
    m_sendFailed = false;
    refresh();
    // These locals live in the coroutine's frame and survive the dialog. After a wait, *alive has
    // to be tested before any member is touched.
    std::shared_ptr<bool> alive = m_alive;
    QPointer<ContactSupportDialog> self(this);
    QCoro::Task<bool> copying = ClipboardService::setText(body());
    const bool copied = co_await copying;
    // Closing the dialog during the copy cancels the rest: no mail program is opened.
    if (!*alive || !self || !self->isVisible())
        co_return;
    const QUrl address = mailAddress();
    bool opened = false;
    try {
        // A launcher that throws counts as one that did not open anything, so the fallback below
        // applies.
        opened = mailLauncher()(address);
    } catch (...) {
        opened = false;
    }
    // The launcher is replaceable outside code and may have closed the dialog, so the check is
    // repeated.
    if (!*alive || !self || !self->isVisible())
        co_return;
    m_sending = false;
    // Fetched before accept(), because notices must appear on the parent, which stays when the
    // dialog closes.
    QWidget* host = parentWidget();
    // With the mail program open the dialog closes, and the notice appears if the copy worked too.
    // With the copy alone it also closes and names the address to paste the message to. With
    // neither it stays open, keeps the text and shows the error.
    if (opened) {
        accept();
        if (copied && host)
            AppSnackBar::success(host, l10n(QStringLiteral("support.mailOpened")));
    } else if (copied) {
        accept();
        if (host)
            AppSnackBar::info(host, l10nArgs(QStringLiteral("support.mailNoClient"), {supportAddress()}),
                              std::nullopt, 6000);
    } else {
        m_sendFailed = true;
        refresh();
    }
}

} // namespace tarvo
