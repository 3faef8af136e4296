#pragma once
// A real database file with the execution repository over it, and plain SQL helpers that seed and
// read rows the way an earlier run of the program would have left them.

#include "core/database/app_database.h"
#include "core/database/sqlite_connection.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/youtube_playlist/data/playlist_execution_repository_impl.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QSet>

#include <functional>
#include <memory>

namespace tarvo::test {

struct SeededItem {
    QString videoId;
    QString state = QStringLiteral("skeleton");
    std::optional<qint64> downloadId = std::nullopt;
    std::optional<QString> downloadIdsJson = std::nullopt;
    std::optional<QString> triggerKind = std::nullopt;
    std::optional<QString> owner = std::nullopt;
};

class ExecutionDbTest : public TempEnvTest {
protected:
    ExecutionDbTest();

    // Runs one statement; answers the changed row count.
    qint64 exec(const QString& sql, const db::SqliteConnection::Binds& binds = {});
    db::SqlValue value(const QString& sql, const db::SqliteConnection::Binds& binds = {});
    QString text(const QString& sql, const db::SqliteConnection::Binds& binds = {});
    qint64 number(const QString& sql, const db::SqliteConnection::Binds& binds = {});

    // A session row as accept writes it, in `state`, with the given extra column values.
    void seedSession(const QString& id, const QString& state = QStringLiteral("preparing"),
                     const QList<std::pair<QString, db::SqlValue>>& columns = {});
    void seedItems(const QString& executionId, const QList<SeededItem>& items);
    qint64 insertDownload(const QString& status, bool vaulted = false);
    void setDownloadStatus(qint64 id, const QString& status);
    // A one-byte file in the test's media folder; answers the folder.
    QString writeMediaFile(const QString& name);
    // The queue's deletion over `state`: the ids it accepts (all but the refused) leave the
    // database and the state.
    std::function<QCoro::Task<QSet<qint64>>(QList<qint64>, bool)> deletingQueue(DownloadList& state,
                                                                               QSet<qint64> refused = {});

    // The repository as the services take it, owned by the fixture.
    std::shared_ptr<PlaylistExecutionRepository> sharedRepository()
    {
        return std::shared_ptr<PlaylistExecutionRepository>(std::shared_ptr<void>{}, &repository);
    }
    QString sessionState(const QString& id);
    QString itemState(const QString& executionId, const QString& videoId);

    FakeClock clock;
    std::shared_ptr<db::AppDatabase> database;
    PlaylistExecutionRepositoryImpl repository;
};

PlaylistExecutionCommand explicitCommand(const QString& id, const QStringList& videoIds);

} // namespace tarvo::test
