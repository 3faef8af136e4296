#pragma once

// The real repository on a real database file over the native library's direct jobs, with a
// browser direct request vault on an in-memory store; records are inserted as native direct
// downloads and run to their end.
#include "core/database/app_database.h"
#include "core/l10n/localization.h"
#include "core/storage/secure_credential_store.h"
#include "downloads_repository/repository_fixture.h"
#include "features/browser/data/handoff/secure_browser_direct_request_vault.h"
#include "features/downloads/data/datasources/download_native_data_source_impl.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "native_downloads_support.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {

class NativeRepositoryTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        Localization::instance().load(QStringLiteral("en"));
        ensureNativeLibrary();
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(tlsServer.start());
        database = std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")});
        local = std::make_shared<DownloadLocalDataSource>(*database);
        calls = std::make_shared<QStringList>();
        DownloadNativeDataSourceImpl::Timing timing;
        timing.pollInterval = std::chrono::milliseconds(50);
        DownloadRepositoryDependencies deps;
        deps.localDataSource = local;
        deps.ytDlp = std::make_shared<RecordingYtDlp>(calls);
        deps.native = std::make_shared<DownloadNativeDataSourceImpl>(timing);
        deps.galleryDl = std::make_shared<RecordingGalleryDl>(calls);
        deps.fileIntegrity = std::make_shared<FixedIntegrity>();
        deps.directRequestVault = directVault;
        repository = std::make_unique<DownloadRepositoryImpl>(std::move(deps));
    }

    // The repository's follower of a job goes on after its record reads ended: it promotes the
    // file, drops the job's stored request and lets the native job go, all on the repository and
    // its dependencies. They go with this fixture, so the test ends only when every job it
    // started has been let go; a job never let go is a follower that stopped half way.
    void TearDown() override
    {
        for (const QString& nativeId : std::as_const(nativeIds)) {
            QString failure;
            const bool letGo = pollUntil([&] {
                failure = failureOf(downloadGetProgress(nativeId));
                return failure.contains(QLatin1String("download not found"), Qt::CaseInsensitive);
            });
            EXPECT_TRUE(letGo) << "native job " << nativeId.toStdString() << " still held: "
                               << failure.toStdString();
        }
    }

    // A native direct download of url saved as name in a folder of its own; answers its id.
    qint64 insertRecord(const QString& url, const QString& name, const QString& method = download_method::native)
    {
        NewDownloadRow row;
        row.url = url;
        row.sourceUrl = url;
        row.filename = name;
        row.savePath = env.path(QStringLiteral("save-") + name);
        QDir().mkpath(row.savePath);
        row.platform = QStringLiteral("unknown");
        row.downloadMethod = method;
        nativeIds << DownloadNativeDataSource::generateNativeId(url, name);
        return awaitFuture(local->insertDownload(row));
    }

    // Starts the record (or retries it) and waits until it has ended; answers it as the screens
    // read it.
    DownloadEntity runToEnd(qint64 id, bool retry = false)
    {
        const Result<void> started = retry ? awaitTask(repository->retryDownload(id, false, true))
                                           : awaitTask(repository->startDownload(id, {}));
        EXPECT_TRUE(started.isSuccess()) << started.toString().toStdString();
        DownloadEntity record;
        const bool ended = QTest::qWaitFor(
            [&] {
                record = *awaitTask(repository->getDownloadById(id)).dataOrNull();
                return record.status == DownloadStatus::failed || record.status == DownloadStatus::completed ||
                       record.status == DownloadStatus::waitingForNetwork;
            },
            60000);
        EXPECT_TRUE(ended) << "download " << id << " still " << toDbString(record.status).toStdString();
        return record;
    }

    // Every file under the record's save folder (its transfer workspace included).
    static QStringList filesUnder(const QString& folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    TestHttpServer server;
    TestHttpServer tlsServer{TestHttpServer::Scheme::https};
    std::unique_ptr<db::AppDatabase> database;
    std::shared_ptr<DownloadLocalDataSource> local;
    CallLog calls;
    std::shared_ptr<InMemorySecureCredentialStore> secureStore = std::make_shared<InMemorySecureCredentialStore>();
    std::shared_ptr<SecureBrowserDirectRequestVault> directVault = std::make_shared<SecureBrowserDirectRequestVault>(secureStore);
    std::unique_ptr<DownloadRepositoryImpl> repository;
    // The native job of every record inserted, by the id the repository gives it.
    QStringList nativeIds;
};

} // namespace tarvo::test
