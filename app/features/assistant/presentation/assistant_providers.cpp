#include "features/assistant/presentation/assistant_providers.h"

#include "core/network/backend_service.h"
#include "core/services/backend_providers.h"

namespace tarvo {

const Provider<AssistantSessionsStore> aiSessionsProvider{
    [](ProviderRef& ref) { return std::make_shared<AssistantSessionsStore>(ref.readShared(backendServiceProvider)); },
    "aiSessionsProvider"};

AssistantSessionsStore::AssistantSessionsStore(std::shared_ptr<BackendService> backend) : m_backend(std::move(backend)) {}

RemoteValue<QList<SessionListResponse>>& AssistantSessionsStore::sessions()
{
    if (!m_sessions) {
        std::shared_ptr<BackendService> backend = m_backend;
        m_sessions = new RemoteValue<QList<SessionListResponse>>([backend] { return backend->listAiSessions(); }, this);
        m_sessions->refetch();
    }
    return *m_sessions;
}

RemoteValue<SessionResponse>& AssistantSessionsStore::detail(const QString& sessionId)
{
    QPointer<RemoteValue<SessionResponse>>& entry = m_details[sessionId];
    if (!entry) {
        std::shared_ptr<BackendService> backend = m_backend;
        entry = new RemoteValue<SessionResponse>([backend, sessionId] { return backend->getAiSession(sessionId); }, this);
        entry->refetch();
    }
    return *entry;
}

void AssistantSessionsStore::invalidateSessions()
{
    if (m_sessions)
        m_sessions->refetch();
}

void AssistantSessionsStore::invalidateDetail(const QString& sessionId)
{
    const auto found = m_details.find(sessionId);
    if (found != m_details.end() && found->second)
        found->second->refetch();
}

void AssistantSessionsStore::release()
{
    delete m_sessions.data();
    for (auto& [id, entry] : m_details)
        delete entry.data();
    m_details.clear();
}

} // namespace tarvo
