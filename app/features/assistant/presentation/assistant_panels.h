#pragma once

#include "core/config/brand_config.h"
#include "core/providers/provider_container.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tarvo {

class AssistantSessionsStore;
class Clock;

// A session row of the history; a click selects it, a double click opens it.
class AssistantSessionCard : public QFrame {
    Q_OBJECT
public:
    AssistantSessionCard(QString sessionId, QWidget* parent = nullptr) : QFrame(parent), m_id(std::move(sessionId)) {}
    QString sessionId() const { return m_id; }
Q_SIGNALS:
    void tapped();
    void doubleTapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString m_id;
};

// Past sessions searched, filtered and grouped by date, with a reading pane for the selected one.
class HistoryPanel : public QWidget {
    Q_OBJECT
public:
    HistoryPanel(ProviderContainer& container, Brand brand, std::function<void(QString)> onOpenSession, QWidget* parent = nullptr);

    // "skeleton", "error", "empty" or "rows".
    QString shownState() const { return m_shown; }
    QList<AssistantSessionCard*> cards() const;
    QStringList groupLabels() const { return m_groupLabels; }
    QLineEdit* searchField() const { return m_search; }
    QList<QPushButton*> filterChips() const { return m_chips; }
    QWidget* readingPane() const { return m_pane; }

private:
    void rebuildList();
    void rebuildPane();
    // Marks the selected card on the cards already shown, so the list keeps its scroll.
    void showSelection();

    ProviderContainer& m_container;
    Brand m_brand;
    std::function<void(QString)> m_onOpen;
    std::shared_ptr<AssistantSessionsStore> m_store;
    std::shared_ptr<Clock> m_clock;
    QLineEdit* m_search = nullptr;
    QList<QPushButton*> m_chips;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QWidget* m_listContent = nullptr;
    QWidget* m_pane = nullptr;
    QVBoxLayout* m_paneLayout = nullptr;
    QWidget* m_paneContent = nullptr;
    QString m_shown;
    QStringList m_groupLabels;
};

// The side panel beside a chat: what the session is, suggested topics, and the way to support.
class ChatContextPanel : public QWidget {
    Q_OBJECT
public:
    ChatContextPanel(ProviderContainer& container, Brand brand, QString sessionId, std::function<void()> onEscalate,
                     QWidget* parent = nullptr);
    // The escalation card, while the session is not escalated.
    QWidget* escalationCard() const { return m_escalation; }
    QString shownState() const { return m_shown; }

private:
    void rebuild();

    ProviderContainer& m_container;
    Brand m_brand;
    QString m_sessionId;
    std::function<void()> m_onEscalate;
    std::shared_ptr<AssistantSessionsStore> m_store;
    std::shared_ptr<Clock> m_clock;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
    QPointer<QWidget> m_escalation;
    QString m_shown;
};

} // namespace tarvo
