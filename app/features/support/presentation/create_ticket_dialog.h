#pragma once

#include "core/widgets/modal_dialog_shell.h"
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarvo {

class BackendService;

struct CreateTicketPrefill {
    QString subject;
    QString message;
    QString category; // empty: "general"
};

// The form that opens a support ticket on the maker's backend, with today's log lines unless the
// user clears the box.
class CreateTicketDialog : public DismissibleDialog {
    Q_OBJECT
public:
    CreateTicketDialog(std::shared_ptr<BackendService> backend, std::function<void()> onCreated,
                       CreateTicketPrefill prefill = {}, QWidget* parent = nullptr);
    ~CreateTicketDialog() override;

    // Opens the dialog modal over context; it deletes itself when closed.
    static CreateTicketDialog* open(QWidget* context, std::shared_ptr<BackendService> backend,
                                    std::function<void()> onCreated, CreateTicketPrefill prefill = {});
    // The recent log lines attached to a ticket; the application log unless a test sets another.
    static void setLogReader(std::function<QString()> reader);

    QString selectedCategory() const;
    bool isSubmitting() const { return m_submitting; }
    QCoro::Task<> submit();

    QLineEdit* subjectField() const { return m_subject; }
    QPlainTextEdit* messageField() const { return m_message; }
    QCheckBox* attachLogsBox() const { return m_attachLogs; }
    QComboBox* categoryMenu() const { return m_category; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool validate();
    void refreshBusy();

    std::shared_ptr<BackendService> m_backend;
    std::function<void()> m_onCreated;
    bool m_submitting = false;
    bool m_created = false;
    QLineEdit* m_subject = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QLabel* m_subjectError = nullptr;
    QLabel* m_messageError = nullptr;
    QComboBox* m_category = nullptr;
    QCheckBox* m_attachLogs = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
    std::shared_ptr<bool> m_alive;
};

} // namespace tarvo
