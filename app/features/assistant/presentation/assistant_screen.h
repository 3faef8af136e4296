#pragma once

#include "core/config/brand_config.h"
#include "core/providers/provider_container.h"

#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace tarvo {

class AiChatView;
class AssistantSessionsStore;
class AssistantTopBar;
class BackendService;
class ChatContextPanel;

// The assistant destination: the welcome view, a chat with its context panel, or the history,
// under the top bar. All it shows is read from the assistant's shared state.
class AssistantScreen : public QWidget {
    Q_OBJECT
public:
    explicit AssistantScreen(ProviderContainer& container, Brand brand = BrandConfig::current().brand(), QWidget* parent = nullptr);
    ~AssistantScreen() override;

    // "welcome", "history" or "chat_<id>"; empty while nothing is shown.
    QString contentIdentity() const { return m_identity; }
    QWidget* content() const { return m_content; }
    AssistantTopBar* topBar() const { return m_topBar; }
    AiChatView* chatView() const;
    ChatContextPanel* contextPanel() const;
    QCoro::Task<bool> startNewChat(QString message);
    void showEscalationDialog(const QString& sessionId);

private:
    void rebuild();
    void switchToWelcome();
    void switchToHistory();
    QWidget* buildTrailing(const std::optional<QString>& status);

    ProviderContainer& m_container;
    Brand m_brand;
    std::shared_ptr<BackendService> m_backend;
    std::shared_ptr<AssistantSessionsStore> m_store;
    QVBoxLayout* m_column = nullptr;
    AssistantTopBar* m_topBar = nullptr;
    QWidget* m_content = nullptr;
    QString m_identity;
    QString m_watchedDetail;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo
