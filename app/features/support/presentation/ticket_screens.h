#pragma once

#include "core/network/backend_records.h"
#include "core/providers/provider_container.h"
#include "core/providers/remote_value.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QTimer;
class QVBoxLayout;

namespace tarvo {

class BackendService;
class ElidedLabel;
class Clock;
class ScheduledCall;

// The device's tickets as a table; a row opens its conversation, the header starts a new ticket.
class TicketsListScreen : public QWidget {
    Q_OBJECT
public:
    explicit TicketsListScreen(ProviderContainer& container, QWidget* parent = nullptr);

    RemoteValue<QList<TicketListResponse>>& tickets() { return *m_tickets; }
    // "skeleton", "error", "empty" or "rows": what the content area shows.
    QString shownState() const { return m_shown; }
    void openTicket(const QString& id);
    void openCreateDialog();

private:
    void rebuild();

    ProviderContainer& m_container;
    std::shared_ptr<BackendService> m_backend;
    std::shared_ptr<Clock> m_clock;
    RemoteValue<QList<TicketListResponse>>* m_tickets = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_shownWidget = nullptr;
    QString m_shown;
};

// One ticket's conversation with a composer; refreshed every 3 seconds while shown.
class TicketChatScreen : public QWidget {
    Q_OBJECT
public:
    TicketChatScreen(ProviderContainer& container, QString ticketId, QWidget* parent = nullptr);

    RemoteValue<TicketResponse>& ticket() { return *m_ticket; }
    // The backend's messages, then the replies sent from here that it does not carry yet.
    QList<MessageResponse> mergedMessages() const;
    QString shownState() const { return m_shown; }
    bool isSending() const { return m_sending; }
    QPlainTextEdit* replyField() const { return m_reply; }
    QCoro::Task<> sendMessage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void refreshHeader();
    QString conversationSource() const;
    // The next refresh, 3 seconds on the container's clock.
    void schedulePoll();

    ProviderContainer& m_container;
    QString m_ticketId;
    std::shared_ptr<BackendService> m_backend;
    RemoteValue<TicketResponse>* m_ticket = nullptr;
    QList<MessageResponse> m_sentMessages;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<ScheduledCall> m_poll;
    bool m_sending = false;
    bool m_didInitialScroll = false;
    ElidedLabel* m_title = nullptr;
    QWidget* m_subtitle = nullptr;
    QLabel* m_category = nullptr;
    QLabel* m_statusBadge = nullptr;
    QWidget* m_conversation = nullptr;
    QVBoxLayout* m_conversationLayout = nullptr;
    QWidget* m_shownWidget = nullptr;
    // What m_shownWidget was built from; a refresh that brings the same leaves it standing.
    QString m_shownSource;
    QScrollArea* m_scroll = nullptr;
    QPlainTextEdit* m_reply = nullptr;
    QPushButton* m_send = nullptr;
    QString m_shown;
    std::shared_ptr<bool> m_alive;

public:
    ~TicketChatScreen() override;
};

// Pushes a page over the shell when a navigator is bound, else shows it as a window of its own.
void pushSupportPage(ProviderContainer& container, QWidget* page);

} // namespace tarvo
