#pragma once

#include "core/config/brand_config.h"
#include "core/network/backend_records.h"
#include "core/providers/provider_container.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tarvo {

class ElidedLabel;

class Clock;
template <class T> class RemoteValue;

// The bar over every assistant view: where the user is, the way back, new chat and history.
class AssistantTopBar : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::function<void()> onHistory;
        std::function<void()> onNewChat;
        std::function<void()> onBack; // none in the welcome view
        std::optional<QString> title;
        QWidget* trailing = nullptr;
        bool history = false;
    };
    AssistantTopBar(Brand brand, Inputs inputs, QWidget* parent = nullptr);

    // The middle text shown, empty when there is none.
    QString middleText() const;
    QPushButton* backButton() const { return m_back; }
    QPushButton* newChatButton() const { return m_newChat; }
    QPushButton* historyButton() const { return m_history; }

private:
    ElidedLabel* m_middle = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_newChat = nullptr;
    QPushButton* m_history = nullptr;
};

// The first view: a greeting, the first message's field and the ready-made requests.
class AssistantWelcomeView : public QWidget {
    Q_OBJECT
public:
    // Completes once the start was handled; true when the chat was created.
    using Submit = std::function<QCoro::Task<bool>(QString)>;
    AssistantWelcomeView(Brand brand, const Clock& clock, Submit submit, QWidget* parent = nullptr);
    ~AssistantWelcomeView() override;

    QString greeting() const;
    QPlainTextEdit* field() const { return m_field; }
    QPushButton* sendButton() const { return m_send; }
    QList<QPushButton*> quickActions() const { return m_actions; }
    bool isSubmitting() const { return m_submitting; }
    QCoro::Task<> submit();
    QCoro::Task<> submitFromChip(QString message);

    // The six ready-made requests: label key, message key.
    static QList<std::pair<QString, QString>> quickActionKeys();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<bool> run(QString message);
    void setSubmitting(bool submitting);

    Submit m_submit;
    QLabel* m_greeting = nullptr;
    QPlainTextEdit* m_field = nullptr;
    QPushButton* m_send = nullptr;
    QWidget* m_spinner = nullptr;
    QList<QPushButton*> m_actions;
    bool m_submitting = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo
