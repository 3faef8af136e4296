#pragma once

#include "features/support/domain/entities/support_failures.h"

#include "core/widgets/modal_dialog_shell.h"
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QFrame;

namespace tarvo {

// A mail to the brand's support address: the description, the failing address when there is one,
// and the diagnostics report; copied to the clipboard and handed to the mail program.
class ContactSupportDialog : public DismissibleDialog {
    Q_OBJECT
public:
    ContactSupportDialog(SupportReport report, std::optional<QString> failingUrl = std::nullopt,
                         std::optional<QString> initialSubject = std::nullopt, QWidget* parent = nullptr);
    ~ContactSupportDialog() override;

    static void show(QWidget* context, SupportReport report, std::optional<QString> failingUrl = std::nullopt,
                     std::optional<QString> initialSubject = std::nullopt);

    // What opens a mailto: address; the desktop's handler unless a test sets another.
    static void setUrlLauncher(std::function<bool(const QUrl&)> launcher);

    QString subjectLine() const;
    QString body() const;
    QString previewText() const;
    // "mailto:<address>?subject=...&body=..." with both parts percent-encoded.
    QUrl mailAddress() const;
    bool isSending() const { return m_sending; }

    QLineEdit* subjectField() const { return m_subject; }
    QPlainTextEdit* descriptionField() const { return m_description; }

    // The send button's work; runs once at a time.
    QCoro::Task<> send();
    void copyMessage();

private:
    void refresh();

    SupportReport m_report;
    std::optional<QString> m_failingUrl;
    bool m_showDetails = false;
    bool m_submitted = false;
    bool m_sending = false;
    bool m_sendFailed = false;
    QLineEdit* m_subject = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLabel* m_describeError = nullptr;
    QLabel* m_sendError = nullptr;
    QPushButton* m_detailsToggle = nullptr;
    QFrame* m_preview = nullptr;
    QPushButton* m_openMail = nullptr;
    std::shared_ptr<bool> m_alive;
};

} // namespace tarvo
