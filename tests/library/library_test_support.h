/*
 * Wires a database, datasource, repository and recovery service together for each test and turns
 * their asynchronous calls into plain values. Repository tasks go through ok or failure, which
 * wait for the result and record a test failure when the outcome is the wrong one. The SQL helpers
 * bypass the repository and run on the database's own connection through onConnection, so a test
 * can compare stored rows with what the operations reported and with the files on disk.
 */
#pragma once

#include "core/database/app_database.h"
#include "core/database/queries/library_queries.h"
#include "core/database/queries/media_identity_queries.h"
#include "core/database/table_writes.h"
#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/repositories/library_repository_impl.h"
#include "features/library/data/services/library_file_operation_recovery_service.h"

#include "database/database_test_support.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tarvo::test {

// A real database file and a Library Root folder per test, with the repository and the recovery
// over them.
class LibraryTest : public TempEnvTest {
protected:
    // The members initialise in declaration order and each takes the ones above it, so database,
    // datasource, usage and repository must keep this order.
    std::shared_ptr<db::AppDatabase> database =
        std::make_shared<db::AppDatabase>(db::AppDatabase::Options{env.path(QStringLiteral("library.db")), {}});
    std::shared_ptr<LibraryLocalDatasource> datasource = std::make_shared<LibraryLocalDatasource>(database);
    // Read through the lambda below whenever the policy calls it, so a test can set or clear it
    // after the repository is built.
    std::optional<QString> playing;
    std::shared_ptr<LibraryFileUsagePolicy> usage =
        std::make_shared<LibraryFileUsagePolicy>([this] { return playing; });
    std::shared_ptr<LibraryRepositoryImpl> repository = std::make_shared<LibraryRepositoryImpl>(datasource, usage);
    // Recovery gets a usage policy of its own, so a value in playing does not reach it.
    LibraryFileOperationRecoveryService recovery{datasource, std::make_shared<LibraryFileUsagePolicy>()};
    QString root = env.path(QStringLiteral("Library"));

    // Records a failure rather than asserting, because the ASSERT macros cannot be used in a
    // function that returns a value. The test goes on with a default-constructed T, so T must have
    // a default constructor unless it is void.
    template <class T> T ok(QCoro::Task<Result<T>> task)
    {
        const Result<T> result = awaitTask(std::move(task));
        if (result.isFailure()) {
            ADD_FAILURE() << result.exceptionOrNull()->toString().toStdString();
            if constexpr (std::is_void_v<T>)
                return;
            else
                return T{};
        }
        if constexpr (!std::is_void_v<T>)
            return *result.dataOrNull();
    }
    // The message of the failure the operation ends in.
    template <class T> QString failure(QCoro::Task<Result<T>> task)
    {
        const Result<T> result = awaitTask(std::move(task));
        if (result.isSuccess()) {
            ADD_FAILURE() << "no failure";
            return {};
        }
        return result.exceptionOrNull()->message();
    }

    LibraryCollection create(const QString& name, std::optional<QString> parent = std::nullopt)
    {
        return ok(repository->createCollection(root, name, std::move(parent)));
    }
    QString folder(const QString& collectionId) { return ok(repository->resolveCollectionPath(collectionId, root)); }
    LibraryRecoveryReport recover() { return awaitTask(recovery.recover(root)); }

    // The result type follows from what f returns. The callable goes into a std::function, so it
    // must be copyable: a lambda that captures a move-only object will not compile.
    template <class F> auto onConnection(F f)
    {
        using T = std::invoke_result_t<F, db::SqliteConnection&>;
        return awaitFuture(database->run<T>(std::function<T(db::SqliteConnection&)>(std::move(f))));
    }
    qint64 count(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        return onConnection([sql, binds](db::SqliteConnection& c) {
            const db::SqlValue v = c.selectValue(sql, binds);
            // An SQL NULL, such as SUM over no rows, counts as 0. A value that is not an integer
            // makes std::get throw.
            return db::isNull(v) ? qint64(0) : std::get<qint64>(v);
        });
    }
    QString textValue(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        return onConnection([sql, binds](db::SqliteConnection& c) { return text(c.selectValue(sql, binds)); });
    }
    qint64 execute(const QString& sql, const db::SqliteConnection::Binds& binds = {})
    {
        return onConnection([sql, binds](db::SqliteConnection& c) { return c.execute(sql, binds); });
    }

    static void writeFile(const QString& path, const QByteArray& content = QByteArrayLiteral("media"))
    {
        // QFile does not create missing directories, so the parents are made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A failed assertion leaves this helper only; the calling test keeps running.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened and an empty one both give an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A completed download whose file lies in folder (written with content unless it exists),
    // with its media identity; filed into collectionId when given.
    qint64 completedDownload(const QString& folder, const QString& filename, std::optional<QString> collectionId = {},
                             db::DownloadsCompanion values = {})
    {
        const QString path = QDir(folder).filePath(filename);
        // A file already there keeps its bytes, so a test can write its own content first.
        if (!QFileInfo::exists(path))
            writeFile(path, filename.toUtf8());
        // The url, filename and folder replace whatever the caller put in values, while status and
        // method below are filled only when absent. The url depends on the filename alone, so
        // equal names in two folders share one.
        values.url = QStringLiteral("https://media.test/") + filename;
        values.filename = filename;
        values.savePath = folder;
        if (!values.status.present())
            values.status = QStringLiteral("completed");
        if (!values.downloadMethod.present())
            values.downloadMethod = QStringLiteral("native");
        return onConnection([values, collectionId](db::SqliteConnection& c) {
            const qint64 id = db::insertInto(c, values);
            if (collectionId)
                db::upsertCollectionAssignment(c, *collectionId, id);
            else
                db::mediaItemIdForDownload(c, id);
            return id;
        });
    }
    QString downloadPath(qint64 id)
    {
        return textValue(QStringLiteral("SELECT save_path || '/' || filename FROM downloads WHERE id = ?"), {id});
    }
    // Reaches the asset through the media item it shares with the download. With several assets
    // for one item, the query sets no order between them.
    QString assetPath(qint64 id)
    {
        return textValue(QStringLiteral("SELECT a.path || '/' || a.filename FROM physical_assets a JOIN downloads d "
                                        "ON d.media_item_id = a.media_item_id WHERE d.id = ?"),
                         {id});
    }
    QString assignment(qint64 id)
    {
        return textValue(QStringLiteral("SELECT collection_id FROM library_collection_assignments WHERE download_id = ?"),
                         {id});
    }
    qint64 journalRows() { return count(QStringLiteral("SELECT COUNT(*) FROM library_file_operations")); }
};

} // namespace tarvo::test
