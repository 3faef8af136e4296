#include "features/assistant/presentation/assistant_providers.h"

#include "core/network/backend_service.h"
#include "core/services/backend_providers.h"

namespace tarvo {

const Provider<AssistantSessionsStore> aiSessionsProvider{
    [](ProviderRef& ref) { return std::make_shared<AssistantSessionsStore>(ref.readShared(backendServiceProvider)); },
    "aiSessionsProvider"};

AssistantSessionsStore::AssistantSessionsStore(std::shared_ptr<BackendService> backend) : m_backend(std::move(backend)) {}

namespace {

// The key under which the sessions list is watched; a session id is never empty.
const QString kAssistantSessionsKey;

QString assistantDetailKey(const QString& sessionId) { return QStringLiteral("detail:") + sessionId; }

} // namespace

RemoteValue<QList<SessionListResponse>>& AssistantSessionsStore::sessions(QObject* watcher)
{
    if (!m_sessions) {
        std::shared_ptr<BackendService> backend = m_backend;
        m_sessions = new RemoteValue<QList<SessionListResponse>>([backend] { return backend->listAiSessions(); }, this);
        m_sessions->refetch();
    }
    watch(kAssistantSessionsKey, watcher);
    return *m_sessions;
}

RemoteValue<SessionResponse>& AssistantSessionsStore::detail(const QString& sessionId, QObject* watcher)
{
    QPointer<RemoteValue<SessionResponse>>& entry = m_details[sessionId];
    if (!entry) {
        std::shared_ptr<BackendService> backend = m_backend;
        entry = new RemoteValue<SessionResponse>([backend, sessionId] { return backend->getAiSession(sessionId); }, this);
        entry->refetch();
    }
    watch(assistantDetailKey(sessionId), watcher);
    return *entry;
}

void AssistantSessionsStore::unwatchDetail(const QString& sessionId, QObject* watcher)
{
    unwatch(assistantDetailKey(sessionId), watcher);
}

bool AssistantSessionsStore::holdsDetail(const QString& sessionId) const
{
    const auto found = m_details.find(sessionId);
    return found != m_details.end() && !found->second.isNull();
}

void AssistantSessionsStore::watch(const QString& key, QObject* watcher)
{
    if (!watcher)
        return;
    Watched& watched = m_watched[key];
    for (const Watcher& known : watched.watchers)
        if (known.object == watcher)
            return;
    watched.watchers << Watcher{QPointer<QObject>(watcher),
                                connect(watcher, &QObject::destroyed, this, [this, key] { dropIfUnwatched(key); })};
}

void AssistantSessionsStore::unwatch(const QString& key, QObject* watcher)
{
    const auto found = m_watched.find(key);
    if (found == m_watched.end())
        return;
    found->second.watchers.removeIf([watcher](const Watcher& known) {
        if (known.object != watcher)
            return false;
        QObject::disconnect(known.gone);
        return true;
    });
    dropIfUnwatched(key);
}

void AssistantSessionsStore::dropIfUnwatched(const QString& key)
{
    // Looked at once the current change is done: a view made in place of the one that went
    // watches the value before then and keeps it.
    QMetaObject::invokeMethod(
        this,
        [this, key] {
            const auto found = m_watched.find(key);
            if (found != m_watched.end()) {
                found->second.watchers.removeIf([](const Watcher& known) { return known.object.isNull(); });
                if (!found->second.watchers.isEmpty())
                    return;
                m_watched.erase(found);
            }
            if (key == kAssistantSessionsKey) {
                delete m_sessions.data();
                return;
            }
            const QString id = key.mid(QStringLiteral("detail:").size());
            const auto entry = m_details.find(id);
            if (entry != m_details.end()) {
                delete entry->second.data();
                m_details.erase(entry);
            }
        },
        Qt::QueuedConnection);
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

} // namespace tarvo
