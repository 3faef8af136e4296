// The real Pelkin program started after a run that was killed while it moved downloads into a
// folder, with the library opened at once: the folder's discovery runs only after the journal
// replay, however long the start's calls to the backend take, so each file has one item and none
// reads missing.
#include "core/database/app_database.h"
#include "core/database/queries/download_rows.h"
#include "core/database/queries/library_queries.h"
#include "core/l10n/localization.h"
#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/repositories/library_repository_impl.h"

#include "library_program/pelkin_program_test.h"
#include "support/await.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

class LibraryRecoveryOrderProgram : public PelkinProgramTest {};

TEST_F(LibraryRecoveryOrderProgram, AFolderOpenedAtOnceAfterAKilledMoveListsEachFileOnce)
{
    if (runCurrentTestInside(session()))
        return;
    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    confirmRootAfterAFirstRun();

    // Eight downloads in the root were being moved into "Target" when the run was killed: every
    // move was journaled, three files had arrived, no row had been rewritten yet.
    constexpr int kFiles = 8;
    constexpr int kArrived = 3;
    const QString clip = TestMedia::mp4(1);
    QString target;
    {
        auto database = std::make_shared<db::AppDatabase>(db::AppDatabase::Options{databaseFile(), {}});
        auto datasource = std::make_shared<LibraryLocalDatasource>(database);
        LibraryRepositoryImpl repository(datasource, std::make_shared<LibraryFileUsagePolicy>());
        const Result<LibraryCollection> created =
            awaitTask(repository.createCollection(root(), QStringLiteral("Target"), std::nullopt));
        ASSERT_TRUE(created.isSuccess());
        target = root() + QStringLiteral("/Target");
        ASSERT_TRUE(QFileInfo(target).isDir());
        for (int i = 1; i <= kFiles; ++i) {
            const QString stem = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
            const QString name = stem + QStringLiteral(".mp4");
            ASSERT_TRUE(QFile::copy(clip, root() + QLatin1Char('/') + name));
            db::DownloadsCompanion values;
            values.url = QStringLiteral("https://media.test/") + name;
            values.title = stem;
            values.filename = name;
            values.savePath = root();
            values.status = QStringLiteral("completed");
            values.downloadMethod = QStringLiteral("native");
            const QString oldPath = root() + QLatin1Char('/') + name;
            const QString newPath = target + QLatin1Char('/') + name;
            QFuture<void> seeding = database->run<void>([values, i, oldPath, newPath](db::SqliteConnection& c) {
                const qint64 id = db::insertDownload(c, values);
                db::insertLibraryFileOperation(c, {QStringLiteral("move-%1").arg(i), db::library_operation::downloadMove, id,
                                                   std::nullopt, oldPath, newPath});
            });
            awaitFuture(seeding);
            if (i <= kArrived) {
                ASSERT_TRUE(QFile::rename(oldPath, newPath));
            }
        }
        database->close();
    }
    // A file of the folder's own that no download knows: discovery brings it in.
    ASSERT_TRUE(QFile::copy(clip, target + QStringLiteral("/extra.mp4")));

    // A backend that takes every connection and never answers holds the start's registration.
    QTcpServer backend;
    ASSERT_TRUE(backend.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    QObject::connect(&backend, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = backend.nextPendingConnection())
            held << socket;
    });
    QProcessEnvironment e = programEnvironment();
    e.insert(QStringLiteral("TARVO_BACKEND_URL"), QStringLiteral("http://127.0.0.1:%1").arg(backend.serverPort()));

    QProcess pelkin;
    pelkin.setProcessEnvironment(e);
    pelkin.setProcessChannelMode(QProcess::MergedChannels);
    pelkin.start(program(), {});
    ASSERT_TRUE(pelkin.waitForStarted(30000));
    const QString folders = l10n.tr(QStringLiteral("navigation.folders"));
    ASSERT_EQ(drive({QStringLiteral("wait"), folders, QStringLiteral("60")}), 0) << pelkin.readAll().toStdString();
    ASSERT_EQ(drive({QStringLiteral("click"), folders}), 0);
    // The newest file heads the list in every state of the replay; the oldest may lie below the
    // window's last row.
    EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("m08"), QStringLiteral("30")}), 0);

    // The folder was read while the start's calls still hang, with the journal untouched; then the
    // backend goes away, the calls fail, and the replay follows them.
    const auto count = [&](const QString& sql) { return value(sql).toInt(); };
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_file_operations")), kFiles);
    EXPECT_FALSE(held.isEmpty()) << "the start's calls reached the backend";
    backend.close();
    qDeleteAll(held);
    held.clear();

    // The replay, then the discovery of the folder's own file.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return count(QStringLiteral("SELECT COUNT(*) FROM library_file_operations")) == 0 &&
                   count(QStringLiteral("SELECT COUNT(*) FROM physical_assets WHERE filename = 'extra.mp4'")) == 1;
        },
        120000))
        << pelkin.readAll().toStdString();
    screenshot(QStringLiteral("pelkin-library-after-killed-move"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM media_items")), kFiles + 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM physical_assets")), kFiles + 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT path || '/' || filename) FROM physical_assets")), kFiles + 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM physical_assets WHERE availability <> 'available'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM downloads WHERE save_path = '") + target + QStringLiteral("'")),
              kArrived);
    pelkin.kill();
    pelkin.waitForFinished();
    qDeleteAll(held);
}

} // namespace
