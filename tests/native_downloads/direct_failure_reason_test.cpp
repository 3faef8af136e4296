// Why a direct download failed, as the user reads it: native jobs against servers on 127.0.0.1,
// started through the real repository on a real database file, each failure stored with its error
// code and shown by the right panel with that code's title and hint.
#include "core/database/app_database.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "downloads_repository/repository_fixture.h"
#include "features/downloads/data/datasources/download_native_data_source_impl.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/home/presentation/right_panel/right_panel_item_view.h"
#include "native_downloads_support.h"
#include "native_downloads/native_repository_fixture.h"
#include "support/refusing_servers.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"

#include <QDir>
#include <QDirIterator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

using DirectFailureReasonTest = NativeRepositoryTest;

// Expected texts are looked up by key, so the tests hold the link from error code to text and not
// the wording itself.
QString tr(const QString& key) { return Localization::instance().tr(key); }

} // namespace

// Each row is one download run to its end, and the returned record is then checked three ways: the
// stored message, the files on disk and the card built from it. The rows run one after another
// against servers set up once, so a new cause needs a row and, where it applies, a route.
TEST_F(DirectFailureReasonTest, EachCauseIsStoredWithItsCodeAndThePanelTellsIt)
{
    server.route("GET", "/404.mp4", [](const HttpRequest&) { return HttpResponse::text(404, "no"); });
    server.route("GET", "/403.mp4", [](const HttpRequest&) { return HttpResponse::text(403, "no"); });
    server.route("GET", "/500.mp4", [](const HttpRequest&) { return HttpResponse::text(500, "oops"); });
    // This route and the next answer with success statuses but no bytes, so the failure has to
    // come from the missing body and not from the status.
    server.route("GET", "/nocontent.mp4", [](const HttpRequest&) { return HttpResponse::text(204, ""); });
    server.route("GET", "/empty.mp4", [](const HttpRequest&) { return HttpResponse::text(200, "", "video/mp4"); });
    // The clip is really served here, so the self-signed case cannot fail for want of a file: what
    // is left to fail is the TLS connection.
    tlsServer.routeBytes(QStringLiteral("/clip.mp4"), randomBytes(1000, 5), "video/mp4");
    const quint16 closedPort = tarvo::test::closedLocalPort();
    // Port 0 cannot be connected to, so with it the refused case would no longer show a refusal by
    // a closed port.
    ASSERT_NE(closedPort, 0);
    tarvo::test::PlainHttpAnswerer plainHttp;
    ASSERT_TRUE(plainHttp.isListening());
    // The https scheme is put on the port of the plain server, so the client opens with a TLS
    // handshake that is never answered in TLS. The server object has to live until the loop has
    // run this case.
    const QString plainAsTls = QStringLiteral("https://127.0.0.1:%1/clip.mp4").arg(plainHttp.serverPort());

    // The name serves twice: as the trace shown with a failed check and, with .mp4 added, as the
    // file name of the record.
    struct Case {
        const char* name;
        QString url;
        DownloadErrorCode code;
    };
    const std::vector<Case> cases{
        {"refused", QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(closedPort), DownloadErrorCode::connectionRefused},
        // A label longer than 63 characters cannot be asked for: the lookup fails on this machine.
        {"unresolvable", QStringLiteral("http://%1.invalid/clip.mp4").arg(QString(64, QLatin1Char('a'))),
         DownloadErrorCode::connectionRefused},
        {"tls-to-plain", plainAsTls, DownloadErrorCode::sslError},
        {"self-signed", tlsServer.url(QStringLiteral("/clip.mp4")).toString(), DownloadErrorCode::sslError},
        {"404", server.url(QStringLiteral("/404.mp4")).toString(), DownloadErrorCode::videoNotFound},
        {"403", server.url(QStringLiteral("/403.mp4")).toString(), DownloadErrorCode::accessDenied},
        {"500", server.url(QStringLiteral("/500.mp4")).toString(), DownloadErrorCode::serverError},
        // No media is empty: a server that sends nothing failed, and a later try may do better.
        {"204", server.url(QStringLiteral("/nocontent.mp4")).toString(), DownloadErrorCode::serverError},
        {"empty-200", server.url(QStringLiteral("/empty.mp4")).toString(), DownloadErrorCode::serverError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own file name, for example tls-to-plain.mp4. In the 404, 403 and 500
        // rows the name is also the last part of the address, so the check on the message below
        // catches a quoted address there too.
        const QString name = QString::fromLatin1(c.name) + QStringLiteral(".mp4");
        const DownloadEntity record = runToEnd(insertRecord(c.url, name));
        // A record without a message gives an empty string here, so the checks below can report it
        // instead of reading an empty optional.
        const QString stored = record.errorMessage.value_or(QString());
        EXPECT_EQ(record.status, DownloadStatus::failed) << stored.toStdString();
        // A message that yields no code gives an empty optional, which equals no code, so it fails
        // here as a wrong code would.
        EXPECT_EQ(DownloadErrorCodeX::fromStoredMessage(stored), c.code) << stored.toStdString();
        // The detail is the cause, never the job's file.
        EXPECT_FALSE(stored.contains(name)) << stored.toStdString();
        EXPECT_TRUE(record.canRetry());
        EXPECT_EQ(filesUnder(record.savePath), QStringList()) << "nothing is left where the file would go";

        const std::optional<RightPanelCard> card = rightPanelStatusCard(record, false, std::nullopt);
        // The card is dereferenced below, so a missing one ends the test at once and the rows
        // after it are not run.
        ASSERT_TRUE(card);
        // Title and hint are worked out from the expected code, while the card is given only the
        // record, so the panel must get the code back from what was stored.
        EXPECT_EQ(card->title, tr(DownloadErrorCodeX::titleKey(c.code)));
        EXPECT_EQ(card->subtitle, tr(DownloadErrorCodeX::hintKey(c.code)));
    }
    // Checked once after the loop, so a call made during any of the rows fails it.
    EXPECT_TRUE(calls->isEmpty()) << "no other engine was asked";
}

TEST_F(DirectFailureReasonTest, AnEmptyAnswerIsRetryableAndTheRetryGetsTheFile)
{
    const QByteArray content = randomBytes(50000, 9);
    // Captured by reference, so the count carries over from the first run to the retry.
    std::atomic<int> asked{0};
    server.route("GET", "/late.mp4", [&asked, content](const HttpRequest&) {
        // The first request makes the count 1 and gets the empty 204; the second makes it 2 and
        // gets the content, as does any later one.
        return ++asked == 1 ? HttpResponse::text(204, "") : HttpResponse::text(200, content, "video/mp4");
    });
    const qint64 id = insertRecord(server.url(QStringLiteral("/late.mp4")).toString(), QStringLiteral("late.mp4"));
    const DownloadEntity failed = runToEnd(id);
    // The second run is a retry only if the first one failed, so the test stops here otherwise.
    ASSERT_EQ(failed.status, DownloadStatus::failed);
    const std::optional<DownloadErrorCode> code = DownloadErrorCodeX::fromStoredMessage(failed.errorMessage.value_or(QString()));
    ASSERT_TRUE(code);
    EXPECT_TRUE(DownloadErrorCodeX::isRetryable(*code));
    EXPECT_TRUE(failed.errorMessage->contains(QLatin1String("sent no data"))) << failed.errorMessage->toStdString();

    // The queue's automatic retry of a retryable failure.
    const DownloadEntity done = runToEnd(id, true);
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or(QString()).toStdString();
    // Folder and name are taken from the finished record and not from the name passed in, so the
    // file is looked for where the record says it is.
    EXPECT_EQ(readFile(QDir(done.savePath).filePath(done.filename)), content);
}

// A failure the database refuses to store is logged, and the finished job is still let go (the
// fixture's end waits for every job to be released).
TEST_F(DirectFailureReasonTest, AFailureTheDatabaseRefusesStillLetsTheJobGo)
{
    // Awaited before the job starts, so the trigger is in place when the failure is written. It
    // aborts only updates that set the status to failed; inserting the record and moving it to
    // other states still work.
    awaitFuture(database->run<void>([](db::SqliteConnection& c) {
        c.executeScript(QStringLiteral("CREATE TRIGGER refuse_failure BEFORE UPDATE ON downloads WHEN NEW.status = 'failed' "
                                       "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    }));
    server.route("GET", "/gone.mp4", [](const HttpRequest&) { return HttpResponse::text(404, "no"); });
    const qint64 id = insertRecord(server.url(QStringLiteral("/gone.mp4")).toString(), QStringLiteral("gone.mp4"));
    // Starting succeeds although the server will answer 404: the transfer fails later, in the
    // background. The record can never reach the failed state here, so the test follows the log
    // instead of the status.
    ASSERT_TRUE(awaitTask(repository->startDownload(id, {})).isSuccess());
    const QString line = QStringLiteral("Could not record the failure of download %1").arg(id);
    QString log;
    // qWaitFor keeps the event loop running between looks, so work queued to this thread can go
    // on. It returns as soon as the line appears, and the last log read is kept for the checks
    // below.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        log = appLogger().getRecentLogs();
        return log.contains(line);
    }, 60000)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("disk says no")));
    // The refused write has to be reported as a failure to record, not come out as an error of the
    // progress monitoring.
    EXPECT_FALSE(log.contains(QStringLiteral("Progress monitoring failed")));
}
