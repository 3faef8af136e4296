#include "features/assistant/presentation/assistant_screen.h"

#include "core/config/brand_look.h"
#include "core/l10n/localization.h"
#include "core/network/backend_service.h"
#include "core/services/backend_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "features/assistant/presentation/ai_chat_view.h"
#include "features/assistant/presentation/assistant_panels.h"
#include "features/assistant/presentation/assistant_providers.h"
#include "features/assistant/presentation/assistant_views.h"
#include "features/assistant/presentation/escalation_dialog.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo {

namespace {

constexpr int kAssistantPanelWidth = 980;

// The chat with the context panel at its right once the content is 980 wide.
class AssistantChatRow : public QWidget {
public:
    AssistantChatRow(AiChatView* chat, ChatContextPanel* panel, QWidget* parent) : QWidget(parent), m_panel(panel)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        chat->setParent(this);
        panel->setParent(this);
        row->addWidget(chat, 1);
        row->addWidget(panel);
        m_panel->setVisible(false);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        m_panel->setVisible(event->size().width() >= kAssistantPanelWidth);
        QWidget::resizeEvent(event);
    }

private:
    ChatContextPanel* m_panel;
};

} // namespace

AssistantScreen::AssistantScreen(ProviderContainer& container, Brand brand, QWidget* parent)
    : QWidget(parent), m_container(container), m_brand(brand), m_backend(container.readShared(backendServiceProvider)),
      m_store(container.readShared(aiSessionsProvider))
{
    setObjectName(QStringLiteral("assistant-screen"));
    setAttribute(Qt::WA_StyledBackground);
    const BrandColors& colours = BrandColors::forBrand(brand);
    const bool dark = AppTheme::installed().brightness == Brightness::dark;
    setStyleSheet(QStringLiteral("#assistant-screen { background: %1; }").arg(QColor::fromRgba(dark ? colours.darkBg : colours.lightBase).name()));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    connect(&container.read(assistantViewModeProvider), &ValueHolderBase::changed, this, &AssistantScreen::rebuild);
    connect(&container.read(activeAiChatProvider), &ValueHolderBase::changed, this, &AssistantScreen::rebuild);
    rebuild();
}

AssistantScreen::~AssistantScreen()
{
    *m_alive = false;
    // The fetched sessions go with the last view that watches them, here or in another screen
    // still shown; the next visit fetches afresh.
}

AiChatView* AssistantScreen::chatView() const { return m_content ? m_content->findChild<AiChatView*>() : nullptr; }
ChatContextPanel* AssistantScreen::contextPanel() const { return m_content ? m_content->findChild<ChatContextPanel*>() : nullptr; }

void AssistantScreen::rebuild()
{
    const AssistantViewMode mode = m_container.read(assistantViewModeProvider).value();
    const AssistantSessionId active = m_container.read(activeAiChatProvider).value();
    const bool inChat = active.has_value() && mode == AssistantViewMode::chat;
    std::optional<QString> title;
    std::optional<QString> status;
    // The shown chat's detail gives the title and the status; out of that chat the screen stops
    // watching it, and it goes once no view of it is left.
    if (!m_watchedDetail.isEmpty() && (!inChat || m_watchedDetail != *active)) {
        m_store->unwatchDetail(m_watchedDetail, this);
        m_watchedDetail.clear();
    }
    if (inChat) {
        RemoteValue<SessionResponse>& detail = m_store->detail(*active, this);
        if (m_watchedDetail != *active) {
            m_watchedDetail = *active;
            connect(&detail, &ValueHolderBase::changed, this, [this, id = *active] {
                if (m_watchedDetail == id)
                    rebuild();
            });
        }
        title = l10n(QStringLiteral("assistant.chat"));
        if (detail.phase() == RemoteValue<SessionResponse>::Phase::ready) {
            if (!detail.value()->title.isEmpty())
                title = detail.value()->title;
            status = detail.value()->status;
        }
    }
    AssistantTopBar::Inputs inputs;
    QPointer<AssistantScreen> self(this);
    inputs.onHistory = [self] {
        if (self)
            self->switchToHistory();
    };
    inputs.onNewChat = [self] {
        if (self)
            self->switchToWelcome();
    };
    if (mode != AssistantViewMode::welcome)
        inputs.onBack = inputs.onNewChat;
    if (inChat) {
        inputs.title = title;
        inputs.trailing = buildTrailing(status);
    }
    inputs.history = mode == AssistantViewMode::history;
    auto* bar = new AssistantTopBar(m_brand, std::move(inputs), this);
    if (m_topBar) {
        m_column->replaceWidget(m_topBar, bar);
        m_topBar->deleteLater();
    } else {
        m_column->addWidget(bar);
    }
    m_topBar = bar;

    QString identity;
    if (mode == AssistantViewMode::history)
        identity = QStringLiteral("history");
    else if (mode == AssistantViewMode::welcome)
        identity = QStringLiteral("welcome");
    else if (active)
        identity = QStringLiteral("chat_") + *active;
    if (identity == m_identity && m_content)
        return;
    m_identity = identity;
    QWidget* next = nullptr;
    if (mode == AssistantViewMode::history) {
        next = new HistoryPanel(m_container, m_brand, [self](QString id) {
            if (!self)
                return;
            self->m_container.read(activeAiChatProvider).set(id);
            self->m_container.read(assistantViewModeProvider).set(AssistantViewMode::chat);
        }, this);
    } else if (mode == AssistantViewMode::welcome) {
        next = new AssistantWelcomeView(m_brand, *m_container.readShared(clockProvider), [self](QString message) -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            QCoro::Task<bool> starting = self->startNewChat(std::move(message));
            co_return co_await starting;
        }, this);
    } else if (active) {
        const QString id = *active;
        auto* chat = new AiChatView(m_container, m_brand, id, nullptr);
        auto* panel = new ChatContextPanel(m_container, m_brand, id, [self, id] {
            if (self)
                self->showEscalationDialog(id);
        }, nullptr);
        next = new AssistantChatRow(chat, panel, this);
    } else {
        // A chat without a session shows nothing and turns to the welcome view after this frame.
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_container.read(assistantViewModeProvider).value() == AssistantViewMode::chat &&
                !self->m_container.read(activeAiChatProvider).value())
                self->m_container.read(assistantViewModeProvider).set(AssistantViewMode::welcome);
        });
    }
    // What was shown fades out under the new content as that fades in: a picture of it, so the
    // views it held go at once and nothing can reach them meanwhile.
    QLabel* leaving = nullptr;
    if (m_content && next && m_content->isVisible() && !m_content->size().isEmpty()) {
        leaving = new QLabel(this);
        leaving->setObjectName(QStringLiteral("assistant-leaving-content"));
        leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
        leaving->setPixmap(m_content->grab());
        leaving->setGeometry(m_content->geometry());
    }
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = next;
    if (leaving) {
        leaving->show();
        leaving->stackUnder(next);
        auto* effect = new QGraphicsOpacityEffect(leaving);
        leaving->setGraphicsEffect(effect);
        auto* fadeOut = new QPropertyAnimation(effect, "opacity", leaving);
        fadeOut->setDuration(200);
        fadeOut->setStartValue(1.0);
        fadeOut->setEndValue(0.0);
        connect(fadeOut, &QPropertyAnimation::finished, leaving, &QObject::deleteLater);
        fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (next) {
        m_column->addWidget(next, 1);
        auto* effect = new QGraphicsOpacityEffect(next);
        effect->setOpacity(0.0);
        next->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", next);
        fade->setDuration(200);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // The effect goes once the fade ends: the list and the fields paint directly again.
        connect(fade, &QPropertyAnimation::finished, next, [next] { next->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

QWidget* AssistantScreen::buildTrailing(const std::optional<QString>& status)
{
    if (status == QStringLiteral("escalated")) {
        const QColor warning = QColor::fromRgba(AppTheme::installed().roles.warning);
        auto* badge = new QPushButton(l10n(QStringLiteral("assistant.escalated")));
        badge->setObjectName(QStringLiteral("assistant-escalated-badge"));
        badge->setIcon(AppIcon::icon(QStringLiteral("support_agent"), warning, 14));
        badge->setIconSize(QSize(14, 14));
        badge->setFlat(true);
        badge->setFocusPolicy(Qt::NoFocus);
        badge->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; background: rgba(180,83,9,0.12);"
                                            " border-radius: %2px; padding: 4px 10px; margin: 0 12px; }")
                                 .arg(warning.name())
                                 .arg(brandLook(m_brand).screens.cardRadius));
        return badge;
    }
    if (status == QStringLiteral("active")) {
        auto* escalate = new QPushButton(l10n(QStringLiteral("assistant.escalate")));
        escalate->setObjectName(QStringLiteral("assistant-escalate"));
        escalate->setFlat(true);
        escalate->setCursor(Qt::PointingHandCursor);
        const BrandColors& colours = BrandColors::forBrand(m_brand);
        const bool dark = AppTheme::installed().brightness == Brightness::dark;
        const QColor muted = QColor::fromRgba(dark ? colours.darkMetaText : colours.lightMetaText);
        escalate->setIcon(AppIcon::icon(QStringLiteral("support_agent"), muted, 16));
        escalate->setIconSize(QSize(16, 16));
        escalate->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 10px; }").arg(muted.name()));
        const QString id = *m_container.read(activeAiChatProvider).value();
        connect(escalate, &QPushButton::clicked, this, [this, id] { showEscalationDialog(id); });
        return escalate;
    }
    return nullptr;
}

void AssistantScreen::switchToWelcome()
{
    m_container.read(activeAiChatProvider).set(std::nullopt);
    m_container.read(assistantViewModeProvider).set(AssistantViewMode::welcome);
}

void AssistantScreen::switchToHistory() { m_container.read(assistantViewModeProvider).set(AssistantViewMode::history); }

QCoro::Task<bool> AssistantScreen::startNewChat(QString message)
{
    std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<Result<SessionResponse>> creating = m_backend->createAiSession(message);
    const Result<SessionResponse> result = co_await creating;
    if (!*alive)
        co_return result.isSuccess();
    const SessionResponse* session = result.dataOrNull();
    if (!session) {
        AppSnackBar::error(this, l10n(QStringLiteral("assistant.loadError")));
        co_return false;
    }
    m_container.read(activeAiChatProvider).set(session->id);
    m_container.read(assistantViewModeProvider).set(AssistantViewMode::chat);
    m_store->invalidateSessions();
    co_return true;
}

void AssistantScreen::showEscalationDialog(const QString& sessionId)
{
    QPointer<AssistantScreen> self(this);
    std::shared_ptr<AssistantSessionsStore> store = m_store;
    EscalationDialog::open(this, m_backend, m_brand, sessionId, [self, store, sessionId](std::optional<QString> ticketId) {
        if (!self)
            return;
        store->invalidateDetail(sessionId);
        store->invalidateSessions();
        if (ticketId)
            AppSnackBar::success(self, l10n(QStringLiteral("assistant.escalatedSuccess")));
    });
}

} // namespace tarvo
