#pragma once

#include "core/config/brand_config.h"

#include "core/widgets/modal_dialog_shell.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tarvo {

class BackendService;

// Hands an assistant session to human support under a subject; tells the opener the new ticket.
class EscalationDialog : public DismissibleDialog {
    Q_OBJECT
public:
    using Escalated = std::function<void(std::optional<QString> ticketId)>;
    EscalationDialog(std::shared_ptr<BackendService> backend, Brand brand, QString sessionId, Escalated onEscalated,
                     QWidget* parent = nullptr);
    ~EscalationDialog() override;

    // Opens the dialog modal over context; it deletes itself when closed.
    static EscalationDialog* open(QWidget* context, std::shared_ptr<BackendService> backend, Brand brand, QString sessionId,
                                  Escalated onEscalated);

    QLineEdit* subjectField() const { return m_subject; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool isLoading() const { return m_loading; }
    QCoro::Task<> escalate();

private:
    void setLoading(bool loading);

    std::shared_ptr<BackendService> m_backend;
    QString m_sessionId;
    Escalated m_onEscalated;
    QLineEdit* m_subject = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_loading = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo
