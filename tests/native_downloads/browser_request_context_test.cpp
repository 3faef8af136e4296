// A browser's direct download carries what its request needed (headers, a cookie, a one-time
// POST) from the direct request vault to the native job: the real repository and native library
// against a server on 127.0.0.1 that refuses every request without them.
#include "native_downloads/native_repository_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

using BrowserRequestContextTest = NativeRepositoryTest;

// The server route compares these raw bytes, while the vault is given them in base64, so a match
// at the route shows that the body was decoded on its way to the wire.
const QByteArray kPostBody = R"({"q":1})";

// A file that cannot be opened reads as empty bytes. The tests compare the result with non-empty
// content, so a missing download shows up as a mismatch.
QByteArray fileAt(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(BrowserRequestContextTest, AStoredCookieAndHeaderReachTheServerAndGoWithTheCompletedDownload)
{
    const QByteArray content = randomBytes(300 * 1024, 9);
    server.route("GET", "/private.mp4", [content](const HttpRequest& request) {
        // Both parts sit in one condition, so a request that brings just the cookie or just the
        // header is still answered with 403.
        if (!request.header("Cookie").contains("sid=cookie-secret") || request.header("X-Trace") != "t1")
            return HttpResponse::text(403, "no");
        HttpResponse response = HttpResponse::text(200, content, "video/mp4");
        return response;
    });
    const QString url = server.url(QStringLiteral("/private.mp4")).toString();

    // The control run: this record gets no vault entry and must fail, which ties the later success
    // to the stored context and not to a lenient route.
    const qint64 bare = insertRecord(url, QStringLiteral("bare.mp4"));
    EXPECT_EQ(runToEnd(bare).status, DownloadStatus::failed);

    // The record comes first because its id keys the vault entry, and the entry is written before
    // the run so that the job can find it when it starts.
    const qint64 id = insertRecord(url, QStringLiteral("private.mp4"));
    ASSERT_TRUE(awaitTask(directVault->write(
        {.downloadId = id, .headers = {{"X-Trace", "t1"}}, .url = url, .cookiesString = "sid=cookie-secret"})));
    const DownloadEntity done = runToEnd(id);
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(fileAt(QDir(done.savePath).filePath(done.filename)), content);
    // Its secrets end with it (the record is completed first).
    EXPECT_TRUE(QTest::qWaitFor([&] { return !secureStore->values().count(SecureBrowserDirectRequestVault::recordKey(id)); }, 10000));
    // The read uses the same id and URL as the write, so an empty result cannot be put down to a
    // different key.
    EXPECT_FALSE(awaitTask(directVault->read(id, url)));
}

TEST_F(BrowserRequestContextTest, AOneShotPostRunsOnceFromItsStoredRequest)
{
    const QByteArray content = randomBytes(64 * 1024, 4);
    server.route("POST", "/manifest", [content](const HttpRequest& request) {
        return request.body == kPostBody ? HttpResponse::text(200, content) : HttpResponse::text(400, "bad body");
    });
    const QString url = server.url(QStringLiteral("/manifest")).toString();
    const QString body = QString::fromLatin1(kPostBody.toBase64());

    const qint64 id = insertRecord(url, QStringLiteral("manifest.bin"), download_method::nativePostOnce);
    ASSERT_TRUE(awaitTask(directVault->write({.downloadId = id, .url = url, .requestMethod = "POST", .bodyBase64 = body})));
    // A restart keeps a waiting one-shot whose request is stored.
    ASSERT_TRUE(awaitTask(repository->recoverDownloadsOnStartup()).isSuccess());
    // Counterpart of the lost record below: the same recovery call leaves this one startable,
    // because its request is in the vault.
    EXPECT_NE(awaitTask(repository->getDownloadById(id)).dataOrNull()->status, DownloadStatus::failed);

    const DownloadEntity done = runToEnd(id);
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(fileAt(QDir(done.savePath).filePath(done.filename)), content);
    EXPECT_EQ(server.requestCount(QStringLiteral("/manifest")), 1);

    // Taken once: it cannot run again, and a restart fails one that has lost its request.
    const Result<void> again = awaitTask(repository->startDownload(id, {}));
    // The proof is the server's count, which must stay at 1 whatever result the second start
    // returned.
    EXPECT_EQ(server.requestCount(QStringLiteral("/manifest")), 1);
    // Same method and URL as before but no vault write, which plays the part of a one-shot that
    // has lost its request.
    const qint64 lost = insertRecord(url, QStringLiteral("lost.bin"), download_method::nativePostOnce);
    const Result<void> lostStart = awaitTask(repository->startDownload(lost, {}));
    ASSERT_TRUE(lostStart.isFailure());
    EXPECT_TRUE(lostStart.exceptionOrNull()->toString().contains("The one-shot browser POST request is no longer available."));
    ASSERT_TRUE(awaitTask(repository->recoverDownloadsOnStartup()).isSuccess());
    // Read again after the recovery, since the loss is worded differently there: the refused start
    // returned one text, and the record now carries another.
    const DownloadEntity failed = *awaitTask(repository->getDownloadById(lost)).dataOrNull();
    EXPECT_EQ(failed.status, DownloadStatus::failed);
    EXPECT_TRUE(failed.errorMessage.value_or(QString()).contains("The browser POST request is no longer available; replay is disabled."));
    EXPECT_EQ(server.requestCount(QStringLiteral("/manifest")), 1);
    Q_UNUSED(again);
}
