#pragma once

#include "features/youtube_playlist/domain/repositories/playlist_execution_repository.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class LibraryRepository;
class SourceExecutionRepository;

namespace db {
class AppDatabase;
}

// Makes an execution's own library folder (a provisional collection under its destination) and
// its own player playlist once, before its first item, records both on the execution and rolls back
// what it made when the preparation cannot be committed.
class ExecutionOrganization : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<PlaylistExecutionRepository> repository;
        std::shared_ptr<SourceExecutionRepository> sourceRepository;
        std::shared_ptr<LibraryRepository> library;
        // The confirmed library root; none while there is none.
        std::function<QCoro::Task<std::optional<QString>>()> libraryRoot;
        std::shared_ptr<db::AppDatabase> database;
    };

    explicit ExecutionOrganization(Dependencies dependencies, QObject* parent = nullptr);

    // Single flight per execution: every caller awaits the first organisation; a success is kept
    // for the object's life, a failure is forgotten so that a retry organises again.
    QCoro::Task<PlaylistExecutionSession> ensure(PlaylistExecutionSession session);
    // True when organised; false after a failure recorded as needs_attention.
    QCoro::Task<bool> prepare(PlaylistExecutionSession session);

    // prefix + "_" + the id with every character outside [A-Za-z0-9_-] as "_"; ArgumentError "id"
    // for an empty id.
    static QString executionOwnedId(const QString& prefix, const QString& executionId);
    static QString safeCollectionName(const QString& wanted, const QString& executionId);

private:
    QCoro::Task<PlaylistExecutionSession> organize(QString executionId);
    QCoro::Task<> rollback(std::optional<QString> collectionId, std::optional<QString> libraryRoot,
                           std::optional<QString> playerPlaylistId);

    Dependencies m_deps;
    QHash<QString, QFuture<PlaylistExecutionSession>> m_flights;
    QHash<QString, quint64> m_flightSerials;
    quint64 m_flightSerial = 0;
};

} // namespace tarvo
