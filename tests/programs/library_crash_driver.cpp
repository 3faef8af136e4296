// Runs one library operation on a database file and a Library Root, and stops at a chosen step
// of it so that the test can kill the process there:
//   library_crash_driver <database> <root> prepare
//       two collections "A" and "B" with three completed downloads in "A", and "C" for the rest
//   library_crash_driver <database> <root> <scenario> <stop-at>
//       scenario: move (the three downloads to "B"), rename ("A" to "A2"), reparent ("A" under
//       "B"), provisional (a provisional collection "P" under the root), delete ("A" with
//       everything in it), root <new root> (a copying change of the confirmed Library Root)
// At the stop-at'th step it prints "STOPPED <step>" and waits to be killed; an operation with
// fewer steps prints "DONE" and exits 0. A failure prints "FAILED <message>" and exits 1.
#include "core/database/app_database.h"
#include "core/database/queries/library_queries.h"
#include "core/database/queries/media_identity_queries.h"
#include "core/database/table_writes.h"
#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/repositories/library_repository_impl.h"
#include "features/library/data/services/library_folder_deletion_service.h"
#include "features/library/data/services/library_root_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace tarvo;

namespace {

// Drives one library operation to a numbered step and freezes the process there. main starts run
// inside the event loop, and run builds the database, the datasource and the repository and then
// picks the branch for the scenario. One StoppingFileOperations object goes to the repository and
// to the root and deletion services, so a single counter numbers the steps they report. A stop
// never returns to the caller, which leaves files and database as they stand at that step. Failed
// results become exceptions through check, and main turns those into the FAILED line.
class StoppingFileOperations : public LibraryFileOperations {
public:
    explicit StoppingFileOperations(int stopAt) : m_stopAt(stopAt) {}
    void step(const QString& name) override
    {
        // Counts from 1: with a stop-at of 3, the first two calls return at once and the third
        // blocks. A stop-at of 0 never matches, so the operation runs to its end.
        if (++m_steps != m_stopAt)
            return;
        std::printf("STOPPED %s\n", qPrintable(name));
        // The process ends by a kill, which discards buffered output, so the line has to leave now
        // or the test would never read it.
        std::fflush(stdout);
        // pause returns after a signal handler has run; the loop keeps the process at this step
        // even then.
        for (;;)
            ::pause();
    }

private:
    int m_stopAt;
    int m_steps = 0;
};

// Blocks the calling thread until the query is done, unlike the awaited calls in run. The lookup
// is by name alone, so the name has to be unique in the database. std::get throws if the value
// found is not text.
QString idOf(db::AppDatabase& database, const QString& name)
{
    QFuture<QString> f = database.run<QString>([name](db::SqliteConnection& c) {
        const db::SqlValue v = c.selectValue(QStringLiteral("SELECT id FROM library_collections WHERE name = ?"), {name});
        return std::get<QString>(v);
    });
    f.waitForFinished();
    return f.result();
}

// Lets run stay a straight sequence: the first failure leaves it as an exception carrying the
// result's text.
template <class T> void check(const Result<T>& result)
{
    if (result.isFailure())
        throw std::runtime_error(result.exceptionOrNull()->toString().toStdString());
}

// The arguments are taken by value so that they live in the coroutine's frame across suspensions.
// A missing one reads as an empty string through value().
QCoro::Task<void> run(QStringList args)
{
    const QString databasePath = args.value(1);
    const QString root = args.value(2);
    const QString scenario = args.value(3);
    auto database = std::make_shared<db::AppDatabase>(db::AppDatabase::Options{databasePath, {}});
    auto datasource = std::make_shared<LibraryLocalDatasource>(database);
    // "prepare" is called without a stop-at; the empty string converts to 0, so it never stops.
    auto files = std::make_shared<StoppingFileOperations>(args.value(4).toInt());
    auto shared = std::make_shared<LibraryRepositoryImpl>(datasource, std::make_shared<LibraryFileUsagePolicy>(), files);
    LibraryRepositoryImpl& repository = *shared;

    if (scenario == QLatin1String("prepare")) {
        QCoro::Task<Result<LibraryCollection>> a = repository.createCollection(root, QStringLiteral("A"), std::nullopt);
        const Result<LibraryCollection> created = co_await a;
        check(created);
        for (const char* name : {"B", "C"}) {
            QCoro::Task<Result<LibraryCollection>> other =
                repository.createCollection(root, QString::fromLatin1(name), std::nullopt);
            check(co_await other);
        }
        const QString folder = root + QStringLiteral("/A");
        const QString collectionId = created.dataOrNull()->id;
        for (const char* name : {"one.mp4", "two.mp4", "three.mp4"}) {
            QFile file(folder + QLatin1Char('/') + QString::fromLatin1(name));
            file.open(QIODevice::WriteOnly);
            // Each file holds its own name, so "one.mp4" is 7 bytes long and the three contents
            // differ.
            file.write(name);
            file.close();
            db::DownloadsCompanion values;
            values.url = QStringLiteral("https://media.test/") + QString::fromLatin1(name);
            values.filename = QString::fromLatin1(name);
            values.savePath = folder;
            values.status = QStringLiteral("completed");
            values.downloadMethod = QStringLiteral("native");
            // The download is inserted first, as an argument, and its result is what gets assigned
            // to collection "A", all within one database call.
            QFuture<void> insert = database->run<void>([values, collectionId](db::SqliteConnection& c) {
                db::upsertCollectionAssignment(c, collectionId, db::insertInto(c, values));
            });
            co_await insert;
        }
    } else if (scenario == QLatin1String("move")) {
        QFuture<QList<qint64>> read = database->run<QList<qint64>>([](db::SqliteConnection& c) {
            QList<qint64> ids;
            // The fixed order hands the downloads to the move in the same sequence on each run, so
            // a step number keeps its meaning.
            for (const auto& row : c.select(QStringLiteral("SELECT id FROM downloads ORDER BY id")))
                ids << std::get<qint64>(row.value(QStringLiteral("id")));
            return ids;
        });
        const QList<qint64> ids = co_await read;
        QCoro::Task<Result<void>> move = repository.moveCompletedDownloads(idOf(*database, QStringLiteral("B")), ids, root);
        check(co_await move);
    } else if (scenario == QLatin1String("rename")) {
        QCoro::Task<Result<LibraryCollection>> rename =
            repository.renameCollection(idOf(*database, QStringLiteral("A")), root, QStringLiteral("A2"));
        check(co_await rename);
    } else if (scenario == QLatin1String("reparent")) {
        QCoro::Task<Result<LibraryCollection>> move = repository.moveCollection(
            idOf(*database, QStringLiteral("A")), root, idOf(*database, QStringLiteral("B")), std::nullopt);
        check(co_await move);
    } else if (scenario == QLatin1String("provisional")) {
        QCoro::Task<Result<LibraryCollection>> create = repository.createProvisionalCollection(
            QStringLiteral("col_exec_crash"), root, QStringLiteral("P"), std::nullopt);
        check(co_await create);
    } else if (scenario == QLatin1String("root")) {
        LibraryRootService roots(datasource, {}, std::nullopt, files);
        // The change starts from a confirmed root, so this comes first. It shares the counter: any
        // step reported here counts towards stop-at too.
        QCoro::Task<Result<void>> confirming = roots.confirm(root);
        check(co_await confirming);
        // The new root follows the stop-at on the command line, hence index 5.
        QCoro::Task<Result<void>> changing = roots.changeRoot(true, args.value(5));
        check(co_await changing);
    } else if (scenario == QLatin1String("delete")) {
        LibraryFolderDeletionService deletions(datasource, shared, files);
        LibraryCollection a;
        // Only the id is filled in; the other fields keep their defaults.
        a.id = idOf(*database, QStringLiteral("A"));
        QCoro::Task<Result<void>> deleting = deletions.deleteCollection(a, root, LibraryFolderDeleteMode::deleteContents);
        check(co_await deleting);
    } else {
        throw std::runtime_error("unknown scenario");
    }
    database->close();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int code = 0;
    // Deferred until the event loop runs, because QCoreApplication::exit has no effect before
    // exec.
    QTimer::singleShot(0, &app, [&] {
        // The lambda captures nothing: it is a temporary that is gone once the coroutine first
        // suspends, while parameters are kept in the coroutine's frame. The pointer stays valid
        // because main is still inside exec.
        [](QStringList args, int* out) -> QCoro::Task<void> {
            try {
                QCoro::Task<void> work = run(args);
                co_await work;
                std::printf("DONE\n");
            } catch (const std::exception& e) {
                std::printf("FAILED %s\n", e.what());
                *out = 1;
            }
            std::fflush(stdout);
            QCoreApplication::exit(*out);
        }(QCoreApplication::arguments(), &code);
    });
    const int rc = app.exec();
    return rc != 0 ? rc : code;
}
