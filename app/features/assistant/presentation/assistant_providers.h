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

// The device's sessions and each session's detail, fetched while an assistant view watches them.
// Each value lives while some watcher (a view, or a part of one) does and is dropped once the last
// has gone, so coming back to a view fetches its data again; a watcher that moves to another
// value while it stays is unwatched from the old one explicitly.
class AssistantSessionsStore : public QObject {
    Q_OBJECT
public:
    explicit AssistantSessionsStore(std::shared_ptr<BackendService> backend);

    // Created and fetched on first use; a refetch keeps the shown value until it answers. The
    // watcher keeps the value alive until it goes or unwatches it.
    RemoteValue<QList<SessionListResponse>>& sessions(QObject* watcher);
    RemoteValue<SessionResponse>& detail(const QString& sessionId, QObject* watcher);
    void unwatchDetail(const QString& sessionId, QObject* watcher);
    void invalidateSessions();
    void invalidateDetail(const QString& sessionId);
    // Whether the value is held now (a test's view of what has been dropped).
    bool holdsSessions() const { return !m_sessions.isNull(); }
    bool holdsDetail(const QString& sessionId) const;

private:
    struct Watcher {
        QPointer<QObject> object;
        QMetaObject::Connection gone;
    };
    struct Watched {
        QList<Watcher> watchers;
    };
    void watch(const QString& key, QObject* watcher);
    void unwatch(const QString& key, QObject* watcher);
    void dropIfUnwatched(const QString& key);

    std::shared_ptr<BackendService> m_backend;
    QPointer<RemoteValue<QList<SessionListResponse>>> m_sessions;
    std::map<QString, QPointer<RemoteValue<SessionResponse>>> m_details;
    // By value: the sessions list under an empty key, a session's detail under its id.
    std::map<QString, Watched> m_watched;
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
