#pragma once

#include "core/network/backend_records.h"
#include "core/providers/provider_container.h"
#include "core/providers/remote_value.h"
#include "core/providers/value_holder.h"
#include "features/assistant/domain/assistant_state.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>

namespace tarvo {

class BackendService;

// The device's sessions and each session's detail, fetched while an assistant view shows them.
// The container disposes nothing on its own, so the screen releases them when it goes and the
// next visit fetches afresh.
class AssistantSessionsStore : public QObject {
    Q_OBJECT
public:
    explicit AssistantSessionsStore(std::shared_ptr<BackendService> backend);

    // Created and fetched on first use; a refetch keeps the shown value until it answers.
    RemoteValue<QList<SessionListResponse>>& sessions();
    RemoteValue<SessionResponse>& detail(const QString& sessionId);
    void invalidateSessions();
    void invalidateDetail(const QString& sessionId);
    // Nothing watches them any more.
    void release();

private:
    std::shared_ptr<BackendService> m_backend;
    QPointer<RemoteValue<QList<SessionListResponse>>> m_sessions;
    std::map<QString, QPointer<RemoteValue<SessionResponse>>> m_details;
};

using AssistantSessionId = std::optional<QString>;

extern const Provider<AssistantSessionsStore> aiSessionsProvider;
inline const Provider<AssistantSessionsStore>& aiSessionDetailProvider = aiSessionsProvider;
inline const Provider<ValueHolder<AssistantSessionId>> activeAiChatProvider{
    [](ProviderRef&) { return std::make_shared<ValueHolder<AssistantSessionId>>(); }, "activeAiChatProvider"};
inline const Provider<ValueHolder<AssistantViewMode>> assistantViewModeProvider{
    [](ProviderRef&) { return std::make_shared<ValueHolder<AssistantViewMode>>(AssistantViewMode::welcome); },
    "assistantViewModeProvider"};
inline const Provider<ValueHolder<QString>> assistantSearchQueryProvider{
    [](ProviderRef&) { return std::make_shared<ValueHolder<QString>>(); }, "assistantSearchQueryProvider"};
inline const Provider<ValueHolder<AssistantHistoryFilter>> assistantHistoryFilterProvider{
    [](ProviderRef&) { return std::make_shared<ValueHolder<AssistantHistoryFilter>>(AssistantHistoryFilter::all); },
    "assistantHistoryFilterProvider"};
inline const Provider<ValueHolder<AssistantSessionId>> selectedHistorySessionProvider{
    [](ProviderRef&) { return std::make_shared<ValueHolder<AssistantSessionId>>(); }, "selectedHistorySessionProvider"};

} // namespace tarvo
