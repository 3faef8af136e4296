// The self-update download against a fake release host over TLS on 127.0.0.1: resume, broken
// ranges, retries on a fake clock, limits, and the SHA-256 and Ed25519 checks with a fixture key.

#include "core/logging/app_logger.h"
#include "core/network/shared_http_client.h"
#include "core/update/auto_update_notifier.h"

#include "update/release_fixture.h"

#include "support/await.h"
#include "support/fake_clock.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <functional>
#include <vector>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// The updates folder's package path is derived from this version through packagePath(), so the
// tests find the file on disk by asking the notifier with the same value.
const QString kVersion = QStringLiteral("1.0.1");
// The detached signature is served under this same path with ".sig" appended, so a test that
// routes the package alone makes the signature request fail.
const QString kPackagePath = QStringLiteral("/releases/tarvo_1.0.1.tar.xz");

// What a release host with working ranges answers.
HttpResponse servedWithRanges(const QByteArray& content, const HttpRequest& request)
{
    // A request without a Range header fails the prefix test below and falls through to the whole
    // body, as does one with a unit other than bytes.
    const QByteArray range = request.header("range");
    if (range.startsWith("bytes=")) {
        // For "bytes=1000-" the dash sits at index 10, so mid(6, 4) yields "1000". Anything after
        // the dash is ignored: the answer runs to the end of the content.
        const qint64 start = range.mid(6, range.indexOf('-') - 6).toLongLong();
        // Offsets count from 0, so a start equal to the size already lies one past the last byte.
        // A client that holds the complete file and still asks for more gets 416 here.
        if (start >= content.size())
            return HttpResponse::text(416, "");
        HttpResponse partial;
        partial.status = 206;
        partial.body = content.mid(start);
        // The end position in Content-Range is inclusive, hence size - 1. With 5000 bytes and a
        // start of 1000 the header reads "bytes 1000-4999/5000" and the body holds 4000 bytes.
        partial.withHeader("Content-Range", "bytes " + QByteArray::number(start) + '-' +
                                                QByteArray::number(content.size() - 1) + '/' +
                                                QByteArray::number(content.size()));
        return partial;
    }
    HttpResponse whole;
    whole.body = content;
    return whole;
}

// The package route answers the n-th request (from 0) with this.
using PackageResponder = std::function<HttpResponse(int n, const HttpRequest&, const QByteArray& content)>;

// One row of the table below. Rows are filled by position, so the order of the fields matters, and
// a row that sets a late field such as maxArtifactBytes has to spell out every field before it.
struct DownloadCase {
    const char* name;
    // A null array means no file is written before the download starts; the test checks isNull(),
    // not isEmpty().
    QByteArray leftover;  // a partial or complete package left from an earlier run
    PackageResponder respond;
    UpdateStatus expected;
    // Empty means the final state must carry no error at all; otherwise the error has to contain
    // this text.
    QString errorContains;
    // Whether the package file exists at the end. It can be true for a failed download too: a
    // leftover survives a server that sends bad ranges, while a failed hash or signature check
    // removes the file.
    bool packageKept;
    QList<QByteArray> rangesSent;  // "" for a request without Range
    // Time moved after the first attempt, with the package requests seen after each step.
    std::vector<std::pair<std::chrono::seconds, int>> advances = {};
    // The right hash unless a row overrides it. A null string stands for an offer that came
    // without a checksum.
    QString checksum = sha256Hex(packageContent());
    bool signatureServed = true;
    // When true the signature is valid for the content but made with a freshly generated key, so
    // the mismatch with the configured public key is the one thing wrong.
    bool foreignSignature = false;
    qint64 maxArtifactBytes = 536'870'912;
    // The waits announced before each automatic retry, when the case names them.
    QList<qint64> waitsMs = {};
};

// The TEST_F tests in this file share this fixture, so its members must not call GetParam(), which
// works only while a TEST_P test runs. The event sinks capture this, so a notifier has to be gone
// before the fixture; the tests ensure that by holding it in a local variable.
class AutoUpdateDownloadTest : public ::testing::TestWithParam<DownloadCase> {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs without its folder
    // or its server.
    void SetUp() override
    {
        trustTestCertificateInProcess();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(server.start());
    }

    // Builds a notifier whose outside dependencies are replaced: time comes from the fake clock,
    // connectivity is reported as present, and lifecycle events go to the events list. The HTTP
    // client is the real shared one, so requests do travel over TLS to the test server.
    std::unique_ptr<AutoUpdateNotifier> makeNotifier(qint64 maxArtifactBytes = 536'870'912)
    {
        AutoUpdateNotifierConfig config;
        config.clock = clock;
        config.updatesFolder = folder.filePath(QStringLiteral("updates"));
        config.brandWord = QStringLiteral("tarvo");
        // These delays elapse on the fake clock, so a retry fires when a test advances it and not
        // through real waiting. A row that expects a retry after an ordinary failure advances by
        // the first entry, 5 s.
        config.retryDelays = {5s, 15s, 30s};
        config.connectivityProbe = []() -> QCoro::Task<bool> { co_return true; };
        config.lifecycleEventSink = [this](const QString& name, const QVariantMap& properties) {
            events.append({name, properties});
        };
        // Only packages signed with the secret half of maker can pass the signature check.
        config.signingPublicKey = maker.publicKey;
        config.maxArtifactBytes = maxArtifactBytes;
        return std::make_unique<AutoUpdateNotifier>(SharedHttpClient::instance(), config);
    }

    // True when nothing is in flight. Waiting for a retry counts as settled, which the cases rely
    // on when they move the clock by less than the wait and expect no new request.
    static bool settled(const AutoUpdateNotifier& notifier)
    {
        const UpdateStatus s = notifier.status();
        return !notifier.isBusy() && s != UpdateStatus::downloading && s != UpdateStatus::verifying;
    }

    // The Range header of each package request in the order received, empty where none was sent.
    // Signature requests use another path and are left out.
    QList<QByteArray> packageRanges() const
    {
        QList<QByteArray> ranges;
        for (const HttpRequest& request : server.requests())
            if (request.path == kPackagePath)
                ranges.append(request.header("range"));
        return ranges;
    }

    QTemporaryDir folder;
    TestHttpServer server{TestHttpServer::Scheme::https};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    KeyPair maker = KeyPair::make();
    QList<std::pair<QString, QVariantMap>> events;
};

TEST_P(AutoUpdateDownloadTest, EndsAsTheCaseSays)
{
    const DownloadCase& c = GetParam();
    const QByteArray content = packageContent();
    // Shared ownership lets the route handler and the test body use one counter, and it is atomic
    // so that both may touch it from different threads.
    auto served = std::make_shared<std::atomic<int>>(0);
    // Capturing c by value copies the whole row into the handler, although c is a reference in
    // this scope.
    server.route("GET", kPackagePath, [c, content, served](const HttpRequest& request) {
        // fetch_add returns the value before the increment, so the first request is answered with
        // n = 0 while served already reads 1.
        return c.respond(served->fetch_add(1), request, content);
    });
    const QByteArray signature = c.foreignSignature ? KeyPair::make().sign(content) : maker.sign(content);
    if (c.signatureServed)
        server.routeBytes(kPackagePath + QStringLiteral(".sig"), signature);

    auto notifier = makeNotifier(c.maxArtifactBytes);
    const QString path = notifier->packagePath(kVersion);
    if (!c.leftover.isNull()) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        // The file object closes at the end of this block, so the leftover bytes are on disk
        // before the download looks for them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.leftover);
    }

    // The checksum is passed in upper case to show that the hash comparison ignores letter case.
    // The task also ends when the download merely goes into its retry wait, which is why the clock
    // can be advanced afterwards.
    awaitTask(notifier->startDownload(server.url(kPackagePath).toString(), c.checksum.toUpper(), kVersion, 5000,
                                      QStringLiteral("dialog_click")));
    for (const auto& [step, requestsAfter] : c.advances) {
        clock->advance(step);
        // Reaching the count is not enough: the notifier must also have finished with the answer,
        // or the next step would move the clock in the middle of a transfer. The 20000 ms here is
        // real time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return served->load() >= requestsAfter && settled(*notifier); }, 20000))
            << "after " << step.count() << " s";
        // The wait above accepts a higher count, so this equality is what catches a retry that
        // came too early or one request too many.
        EXPECT_EQ(served->load(), requestsAfter) << "after " << step.count() << " s";
    }

    // Checks the announced delay itself, and not merely that the request came after the clock had
    // passed it.
    if (!c.waitsMs.isEmpty()) {
        QList<qint64> waits;
        for (const auto& [name, properties] : events)
            if (name == QLatin1String("update_download_retry_waiting"))
                waits << properties.value(QStringLiteral("delay_ms")).toLongLong();
        EXPECT_EQ(waits, c.waitsMs);
    }

    const UpdateState& state = notifier->state();
    EXPECT_EQ(state.status, c.expected) << state.error.value_or(QString()).toStdString();
    if (c.errorContains.isEmpty()) {
        EXPECT_FALSE(state.error.has_value()) << state.error->toStdString();
    } else {
        EXPECT_TRUE(state.error.value_or(QString()).contains(c.errorContains)) << state.error.value_or(QString()).toStdString();
    }
    EXPECT_EQ(packageRanges(), c.rangesSent);
    EXPECT_EQ(QFileInfo::exists(path), c.packageKept);
    if (c.expected == UpdateStatus::readyToInstall) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Comparing the full bytes catches a resume that appended at the wrong offset or kept
        // stale data in front of the new body.
        EXPECT_EQ(file.readAll(), content);
        EXPECT_EQ(state.filePath, path);
        // Bytes taken over from a leftover count as received, so a resumed download also ends at
        // the full size.
        EXPECT_EQ(state.receivedBytes, content.size());
        EXPECT_DOUBLE_EQ(state.progress, 1.0);
        EXPECT_TRUE(QFileInfo::exists(AutoUpdateNotifier::signaturePathFor(path)));
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last().first, QStringLiteral("update_download_verified"));
        EXPECT_EQ(events.last().second.value(QStringLiteral("platform")), QStringLiteral("linux"));
    } else {
        // Nothing unverified is left where an install would look for its signature.
        EXPECT_FALSE(QFileInfo::exists(AutoUpdateNotifier::signaturePathFor(path)));
    }
    // Holds for success and failure alike. The test of a withdrawn offer, which goes through
    // downloadUpdate, expects a tracked offer while its transfer runs.
    EXPECT_FALSE(notifier->hasTrackedOffer());
}

// Adapts servedWithRanges to the responder signature for rows whose host behaves the same on every
// request.
HttpResponse ranged(int, const HttpRequest& request, const QByteArray& content)
{
    return servedWithRanges(content, request);
}

// The lambda at the end turns each row's name into the test name, so names must be unique and
// consist of letters and digits. Rows without advances must finish within the first attempt: a
// restart from byte 0 after a bad range or a 416 happens at once, without a retry delay.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoUpdateDownloadTest,
    ::testing::Values(
        DownloadCase{"FreshDownload", QByteArray(), ranged, UpdateStatus::readyToInstall, {}, true, {""}},
        DownloadCase{"AlreadyCompleteMakesNoRequest", packageContent(), ranged, UpdateStatus::readyToInstall, {}, true,
                     {}},
        DownloadCase{"LeftoverResumesWithRange", packageContent().left(1000), ranged, UpdateStatus::readyToInstall, {},
                     true, {"bytes=1000-"}},
        DownloadCase{"CutBodyIsResumedByTheRetry", QByteArray(),
                     [](int n, const HttpRequest& request, const QByteArray& content) {
                         HttpResponse response = servedWithRanges(content, request);
                         // The first answer breaks off after 2000 bytes. Those bytes stay on disk,
                         // so the retry 5 s later asks for "bytes=2000-" and receives only the
                         // rest.
                         if (n == 0)
                             response.cutAfterBytes = 2000;
                         return response;
                     },
                     UpdateStatus::readyToInstall, {}, true, {"", "bytes=2000-"}, {{5s, 2}}},
        DownloadCase{"RangeNotSatisfiableRestartsFromZero", packageContent().left(1000),
                     [](int, const HttpRequest& request, const QByteArray& content) {
                         // The 416 answers the resume alone. The second request carries no Range
                         // and gets the whole body, so the leftover is replaced and not extended.
                         return request.header("range").isEmpty() ? servedWithRanges(content, request)
                                                                  : HttpResponse::text(416, "");
                     },
                     UpdateStatus::readyToInstall, {}, true, {"bytes=1000-", ""}},
        DownloadCase{"NotSatisfiableWithoutRangeIsFinal", QByteArray(),
                     [](int, const HttpRequest&, const QByteArray&) { return HttpResponse::text(416, ""); },
                     UpdateStatus::failed, QStringLiteral("Download failed: HTTP 416"), false, {""}},
        DownloadCase{"BadContentRangeRestartsOnce", packageContent().left(1000),
                     [](int, const HttpRequest& request, const QByteArray& content) {
                         if (request.header("range").isEmpty())
                             return servedWithRanges(content, request);
                         HttpResponse wrong;
                         wrong.status = 206;
                         // Body and header agree with each other, but both begin at 999 while the
                         // client asked for 1000. Appending this would repeat one byte, so the
                         // answer has to be rejected.
                         wrong.body = content.mid(999);
                         wrong.withHeader("Content-Range", "bytes 999-4999/5000");
                         return wrong;
                     },
                     UpdateStatus::readyToInstall, {}, true, {"bytes=1000-", ""}},
        DownloadCase{"BadContentRangeTwiceFails", packageContent().left(1000),
                     [](int, const HttpRequest&, const QByteArray& content) {
                         HttpResponse wrong;
                         wrong.status = 206;
                         // The 4000 bytes fit the span 1000-4999, yet the stated total of 6000
                         // contradicts the size of 5000 the test passes in. This host gives the
                         // same 206 to the restarted request, which ends the download, and the
                         // leftover stays on disk.
                         wrong.body = content.left(4000);
                         wrong.withHeader("Content-Range", "bytes 1000-4999/6000");
                         return wrong;
                     },
                     UpdateStatus::failed, QStringLiteral("Update server returned an invalid partial response."), true,
                     {"bytes=1000-", ""}},
        DownloadCase{"WholeBodyToARangeRequestStartsOver", QByteArray(1000, 'x'),
                     [](int, const HttpRequest&, const QByteArray& content) {
                         // The leftover is 1000 bytes of 'x', not a prefix of the package. If the
                         // whole body were appended to it and not written from the start, size,
                         // hash and content would all be wrong.
                         HttpResponse whole;
                         whole.body = content;
                         return whole;
                     },
                     UpdateStatus::readyToInstall, {}, true, {"bytes=1000-"}},
        DownloadCase{"ServiceUnavailableWaitsForRetryAfter", QByteArray(),
                     [](int n, const HttpRequest& request, const QByteArray& content) {
                         // Retry-After replaces the first 5 s delay. The steps add up to 5 + 114 =
                         // 119 s with still one request, and the last second reaches 120 s and
                         // brings the second.
                         if (n == 0)
                             return HttpResponse::text(503, "busy").withHeader("Retry-After", "120");
                         return servedWithRanges(content, request);
                     },
                     UpdateStatus::readyToInstall, {}, true, {"", ""}, {{5s, 1}, {114s, 1}, {1s, 2}},
                     sha256Hex(packageContent()), true, false, 536'870'912, {120'000}},
        DownloadCase{"ServiceUnavailableWaitsForAnHttpDateRetryAfter", QByteArray(),
                     [](int n, const HttpRequest& request, const QByteArray& content) {
                         // Two minutes after the fake clock's start, as a release host writes the date.
                         const QDateTime due = FakeClock().now().addSecs(120).toUTC();
                         // The C locale keeps day and month names in English whatever the system
                         // language, as the HTTP date format requires.
                         const QByteArray date =
                             QLocale::c().toString(due, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
                         if (n == 0)
                             return HttpResponse::text(503, "busy").withHeader("Retry-After", date);
                         return servedWithRanges(content, request);
                     },
                     UpdateStatus::readyToInstall, {}, true, {"", ""}, {{5s, 1}, {114s, 1}, {1s, 2}},
                     sha256Hex(packageContent()), true, false, 536'870'912, {120'000}},
        DownloadCase{"NotFoundIsFinal", QByteArray(),
                     [](int, const HttpRequest&, const QByteArray&) { return HttpResponse::text(404, "gone"); },
                     UpdateStatus::failed, QStringLiteral("Download failed: HTTP 404"), false, {""}, {{60s, 1}}},
        DownloadCase{"DeclaredLengthAboveTheCapIsRefused", QByteArray(), ranged, UpdateStatus::failed,
                     QStringLiteral("Update source exceeded the allowed artifact size."), false, {""}, {},
                     sha256Hex(packageContent()), true,
                     false, 4096},
        DownloadCase{"CapItselfIsAllowed", QByteArray(), ranged, UpdateStatus::readyToInstall, {}, true, {""}, {},
                     sha256Hex(packageContent()), true, false, 5000},
        DownloadCase{"WrongHashDropsThePackage", QByteArray(), ranged, UpdateStatus::failed,
                     QStringLiteral("Integrity check failed — file hash does not match"), false, {""}, {},
                     sha256Hex("other")},
        DownloadCase{"MissingChecksumDropsThePackage", QByteArray(), ranged, UpdateStatus::failed,
                     QStringLiteral("Update cannot be verified (missing checksum)"), false, {""}, {}, QString()},
        DownloadCase{"MissingSignatureDropsThePackage", QByteArray(), ranged, UpdateStatus::failed,
                     QStringLiteral("Update signature check failed"), false, {""}, {}, sha256Hex(packageContent()),
                     false},
        DownloadCase{"ForeignSignatureDropsThePackage", QByteArray(), ranged, UpdateStatus::failed,
                     QStringLiteral("Update signature check failed"), false, {""}, {}, sha256Hex(packageContent()),
                     true, true}),
    [](const ::testing::TestParamInfo<DownloadCase>& info) { return std::string(info.param.name); });

TEST_F(AutoUpdateDownloadTest, WithdrawnOfferStopsTheTransferAndKeepsThePartialFile)
{
    const QByteArray content = packageContent();
    server.route("GET", kPackagePath, [content](const HttpRequest& request) {
        HttpResponse slow = servedWithRanges(content, request);
        // With 500 bytes per 200 ms a 5000-byte package takes about two seconds, which leaves time
        // to act while the transfer is still running.
        slow.trickleBytes = 500;
        slow.trickleInterval = 200ms;
        return slow;
    });
    auto notifier = makeNotifier();
    // Unlike startDownload in the other tests, this call is not awaited; the test goes on while
    // the transfer runs and watches the state.
    notifier->downloadUpdate(server.url(kPackagePath).toString(), sha256Hex(content), kVersion, 5000,
                             QStringLiteral("dialog_click"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().receivedBytes >= 500; }, 20000));

    // An unrelated state change keeps it; a withdrawn offer stops it.
    UpdateCheckResponse same;
    same.updateAvailable = true;
    same.latestVersion = kVersion;
    // The upper-case checksum makes the offer differ in spelling only, so reconciling must treat
    // it as the same one.
    same.checksum = sha256Hex(content).toUpper();
    notifier->reconcileDownloadOffer(same);
    EXPECT_TRUE(notifier->hasTrackedOffer());
    notifier->reconcileDownloadOffer(std::nullopt);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->isBusy(); }, 20000));
    // Lets events that are still queued run, so that a late progress or failure update would show
    // up in the state comparison below.
    QTest::qWait(50);
    EXPECT_EQ(notifier->state(), UpdateState{});
    EXPECT_FALSE(notifier->hasTrackedOffer());
    // At least the 500 bytes seen earlier must be on disk and fewer than the full package, so a
    // later download can resume from them.
    const qint64 partial = QFileInfo(notifier->packagePath(kVersion)).size();
    EXPECT_GE(partial, 500);
    EXPECT_LT(partial, content.size());
    // A withdrawn offer must not leave a retry scheduled on the clock.
    EXPECT_EQ(clock->pendingCalls(), 0);
}

// The version becomes part of the file name, so "../../1.0.1" would lead out of the updates
// folder. The refusal has to come before any request is sent and before the folder is created.
TEST_F(AutoUpdateDownloadTest, VersionThatIsNotPlainDigitsNamesNoFile)
{
    auto notifier = makeNotifier();
    awaitTask(notifier->startDownload(server.url(kPackagePath).toString(), sha256Hex("x"), QStringLiteral("../../1.0.1"),
                                      5000, QStringLiteral("dialog_click")));
    EXPECT_EQ(notifier->status(), UpdateStatus::failed);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("updates"))));
}

// A release host whose TLS handshake never completes is given up on as a connection that failed:
// a socket failure, so the download waits to try again.
TEST_F(AutoUpdateDownloadTest, AReleaseHostThatNeverConnectsIsASocketFailureRetriedLater)
{
    // Accepts TCP connections but sends nothing, so the client's TLS handshake waits for an answer
    // that does not come.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> kept;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { kept << silent.nextPendingConnection(); });
    // A client of its own with a 300 ms limit keeps the test short and leaves the shared instance
    // alone. It is declared before the notifier that uses it and so outlives it.
    SharedHttpClient client(SharedHttpClient::Limits{std::chrono::milliseconds(300), 8});
    AutoUpdateNotifierConfig config;
    config.clock = clock;
    config.updatesFolder = folder.filePath(QStringLiteral("updates"));
    config.brandWord = QStringLiteral("tarvo");
    config.retryDelays = {5s, 15s, 30s};
    config.signingPublicKey = maker.publicKey;
    config.lifecycleEventSink = [this](const QString& name, const QVariantMap& properties) { events.append({name, properties}); };
    AutoUpdateNotifier notifier(client, config);
    awaitTask(notifier.startDownload(QStringLiteral("https://127.0.0.1:%1/tarvo_1.0.1.tar.xz").arg(silent.serverPort()),
                                     sha256Hex(packageContent()), kVersion, 5000, QStringLiteral("dialog_click")));
    EXPECT_EQ(notifier.status(), UpdateStatus::waitingToRetry);
    // Ends up with the cause of the last failure event, or empty if there was none, which fails
    // the comparison.
    QString cause;
    for (const auto& [name, properties] : events)
        if (name == QLatin1String("update_download_failed"))
            cause = properties.value(QStringLiteral("cause")).toString();
    EXPECT_EQ(cause, QStringLiteral("socket"));
    // The download is still waiting for its retry here, so the notifier is shut down while the
    // client and the silent server exist.
    notifier.dispose();
}

// What went wrong with an update download reaches the log file that support tickets and crash
// reports attach, not only the console.
TEST_F(AutoUpdateDownloadTest, RefusedAndFailedDownloadsAreWrittenToTheLogFile)
{
    // A row passes when each of its lines appears somewhere in what the log gained during that
    // row; the order of the lines is not checked.
    struct Row {
        const char* name;
        QString checksum;
        bool brokenRanges;
        QStringList lines;
    };
    const QByteArray content = packageContent();
    const Row rows[] = {
        {"bad ranges twice", sha256Hex(content), true,
         {QStringLiteral("Invalid Content-Range from update server; restarting from byte 0"),
          QStringLiteral("Update download failed"), QStringLiteral("Update server returned an invalid partial response.")}},
        {"no checksum", QString(), false,
         {QStringLiteral("Refusing update 1.0.1 from dialog_click \u2014 no integrity checksum.")}},
    };
    const QString logPath = appLogger().currentFilePath();
    ASSERT_FALSE(logPath.isEmpty());
    for (const Row& row : rows) {
        server.route("GET", kPackagePath, [row, content](const HttpRequest& request) {
            if (!row.brokenRanges)
                return servedWithRanges(content, request);
            HttpResponse wrong;
            wrong.status = 206;
            wrong.body = content.left(4000);
            wrong.withHeader("Content-Range", "bytes 1000-4999/6000");
            return wrong;
        });
        auto notifier = makeNotifier();
        const QString path = notifier->packagePath(kVersion);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile leftover(path);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        // The 1000-byte leftover makes the first request a range request, which the broken answer
        // needs in order to go through the restart and then fail.
        leftover.write(content.left(1000));
        leftover.close();
        // The log file is shared by the whole process. Reading from its previous size onward keeps
        // messages of earlier rows or tests from satisfying this one.
        const qint64 before = QFileInfo(logPath).size();

        awaitTask(notifier->startDownload(server.url(kPackagePath).toString(), row.checksum, kVersion, 5000,
                                          QStringLiteral("dialog_click")));
        EXPECT_EQ(notifier->status(), UpdateStatus::failed) << row.name;
        QFile log(logPath);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        log.seek(before);
        const QString written = QString::fromUtf8(log.readAll());
        for (const QString& line : row.lines)
            EXPECT_TRUE(written.contains(line)) << row.name << ": " << line.toStdString() << "\n" << written.toStdString();
        QFile::remove(path);
    }
}

// A range is accepted only with the bytes unit, a start not after the end, an end below the total,
// and all three numbers given. "bytes 0-10/10" fails because the last of ten bytes is 9. The forms
// with '*' are valid HTTP but do not say where the data belongs or how long the file is.
// Surrounding spaces are tolerated.
TEST(UpdateContentRangeTest, ParsesOnlyTheWholeForm)
{
    struct Row {
        const char* text;
        std::optional<std::tuple<qint64, qint64, qint64>> parsed;
    };
    const Row rows[] = {
        {"bytes 1000-4999/5000", std::tuple<qint64, qint64, qint64>{1000, 4999, 5000}},
        {"  bytes 0-0/1 ", std::tuple<qint64, qint64, qint64>{0, 0, 1}},
        {"bytes 5-4/10", std::nullopt},
        {"bytes 0-10/10", std::nullopt},
        {"bytes */5000", std::nullopt},
        {"bytes 0-4999/*", std::nullopt},
        {"items 0-1/2", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto range = UpdateContentRange::parse(QString::fromLatin1(row.text));
        // ASSERT and not EXPECT, so that the dereference of row.parsed below runs only when it
        // holds a value.
        ASSERT_EQ(range.has_value(), row.parsed.has_value()) << row.text;
        if (range) {
            EXPECT_EQ(std::make_tuple(range->start, range->end, range->total), *row.parsed) << row.text;
        }
    }
    EXPECT_FALSE(UpdateContentRange::parse(std::nullopt));
}

TEST(UpdateFormattingTest, BytesAndInstallAuthority)
{
    // Units step at powers of 1024: 1023 stays in bytes, 1024 becomes "1.0 KB", and 1024 cubed is
    // "1.00 GB", with two decimals for gigabytes and one for kilobytes.
    EXPECT_EQ(formatBytes(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(formatBytes(1024), QStringLiteral("1.0 KB"));
    EXPECT_EQ(formatBytes(1073741824), QStringLiteral("1.00 GB"));

    UpdateState ready;
    ready.status = UpdateStatus::readyToInstall;
    ready.version = QStringLiteral("1.0.1");
    ready.checksum = QStringLiteral("abcd");
    UpdateCheckResponse offer;
    offer.updateAvailable = true;
    offer.latestVersion = QStringLiteral("1.0.1");
    offer.checksum = QStringLiteral("ABCD");
    // "abcd" and "ABCD" count as the same checksum, whereas the version below must match exactly:
    // "v1.0.1" does not authorize installing "1.0.1". With no current offer a finished download
    // may not be installed either.
    EXPECT_TRUE(hasCurrentUpdateInstallAuthority(ready, offer));
    offer.latestVersion = QStringLiteral("v1.0.1");
    EXPECT_FALSE(hasCurrentUpdateInstallAuthority(ready, offer));
    EXPECT_FALSE(hasCurrentUpdateInstallAuthority(ready, std::nullopt));
}

} // namespace

namespace {

// Adds recorders for what an install does to the outside, so that no installer is started and the
// test process does not exit. Each test first runs a real download, since installing starts from a
// verified package.
class AutoUpdateInstallTest : public AutoUpdateDownloadTest {
protected:
    std::unique_ptr<AutoUpdateNotifier> readyNotifier(const QString& executablePath)
    {
        const QByteArray content = packageContent();
        server.routeBytes(kPackagePath, content);
        server.routeBytes(kPackagePath + QStringLiteral(".sig"), maker.sign(content));
        AutoUpdateNotifierConfig config;
        config.clock = clock;
        config.updatesFolder = folder.filePath(QStringLiteral("updates"));
        config.brandWord = QStringLiteral("tarvo");
        config.signingPublicKey = maker.publicKey;
        config.lifecycleEventSink = [this](const QString& name, const QVariantMap& properties) {
            events.append({name, properties});
        };
        config.executablePath = executablePath;
        // Program and arguments go into one flat list: the first entry is the program and the rest
        // are its arguments. Returning true reports a successful launch.
        config.startDetached = [this](const QString& program, const QStringList& arguments) {
            started.append(program);
            started.append(arguments);
            return true;
        };
        config.handoffRecorder = [this](const QString& version, const QString&) { handedOff = version; };
        // Sets a flag where the application would exit, which lets the test go on and check the
        // state after the handover.
        config.endProcess = [this] { ended = true; };
        auto notifier = std::make_unique<AutoUpdateNotifier>(SharedHttpClient::instance(), config);
        awaitTask(notifier->startDownload(server.url(kPackagePath).toString(), sha256Hex(content), kVersion, 5000,
                                          QStringLiteral("dialog_click")));
        // EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
        // value; on failure the test carries on with a notifier that is not ready.
        EXPECT_EQ(notifier->status(), UpdateStatus::readyToInstall);
        return notifier;
    }

    // Searches from the back, so the latest event of that name wins. With no match the map is
    // empty, its values are invalid, and the comparisons in the tests fail.
    QVariantMap lastEvent(const QString& name) const
    {
        for (auto it = events.crbegin(); it != events.crend(); ++it)
            if (it->first == name)
                return it->second;
        return {};
    }

    QStringList started;
    QString handedOff;
    bool ended = false;
};

TEST_F(AutoUpdateInstallTest, UserInstallHandsOverToTheInstallerAndEnds)
{
    const QString root = folder.filePath(QStringLiteral("root"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/versions/1.0.0/bin")));
    // Lays out an installed copy as root/versions/1.0.0/bin with the application and its installer
    // side by side. The files are empty but executable; they are looked at and not run.
    for (const char* name : {"tarvo", "tarvo-update-installer"}) {
        QFile file(root + QStringLiteral("/versions/1.0.0/bin/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    auto notifier = readyNotifier(root + QStringLiteral("/versions/1.0.0/bin/tarvo"));
    const QString package = *notifier->state().filePath;

    awaitTask(notifier->installAndRestart());
    EXPECT_TRUE(ended);
    EXPECT_EQ(handedOff, kVersion);
    EXPECT_EQ(notifier->status(), UpdateStatus::installing);
    ASSERT_FALSE(started.isEmpty());
    EXPECT_EQ(started.first(), root + QStringLiteral("/versions/1.0.0/bin/tarvo-update-installer"));
    const QStringList arguments = started.mid(1);
    // Takes the argument that follows the flag. If the flag is missing, indexOf gives -1 and the
    // first argument is compared instead, so the check fails without reading out of range.
    EXPECT_EQ(arguments.value(arguments.indexOf(QStringLiteral("--root")) + 1), QDir(root).absolutePath());
    EXPECT_EQ(arguments.value(arguments.indexOf(QStringLiteral("--package")) + 1), package);
    EXPECT_EQ(arguments.value(arguments.indexOf(QStringLiteral("--log")) + 1),
              folder.filePath(QStringLiteral("updates/tarvo_update_1.0.1.install.log")));
    // The installer is told the id of the running process, here the test itself.
    EXPECT_EQ(arguments.value(arguments.indexOf(QStringLiteral("--pid")) + 1),
              QString::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(lastEvent(QStringLiteral("update_install_launched")).value(QStringLiteral("scope")), QStringLiteral("user"));
}

// The executable lies in a plain bin folder and not under versions, and the install is reported
// with system scope. No installer is started, so the notifier returns to readyToInstall with an
// error and keeps the verified package for another try.
TEST_F(AutoUpdateInstallTest, BuildFolderInstallIsSystemScopeAndKeepsThePackage)
{
    auto notifier = readyNotifier((tarvo::test::buildDir() + QStringLiteral("/bin/tarvo")));
    awaitTask(notifier->installAndRestart());
    EXPECT_FALSE(ended);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(notifier->status(), UpdateStatus::readyToInstall);
    EXPECT_EQ(notifier->state().error, QStringLiteral("Install failed: update_installer_launch_failed"));
    EXPECT_TRUE(QFileInfo::exists(*notifier->state().filePath));
    EXPECT_EQ(lastEvent(QStringLiteral("update_install_launch_failed")).value(QStringLiteral("scope")),
              QStringLiteral("system"));
    EXPECT_EQ(lastEvent(QStringLiteral("update_install_failed")).value(QStringLiteral("artifact_dropped")), false);
}

// The package is checked again at install time, so passing verification after the download is not
// enough. A changed file is removed together with its signature and the status falls back to idle,
// which means a new install needs a new download.
TEST_F(AutoUpdateInstallTest, PackageChangedAfterVerificationIsDropped)
{
    auto notifier = readyNotifier((tarvo::test::buildDir() + QStringLiteral("/bin/tarvo")));
    const QString package = *notifier->state().filePath;
    {
        // The inner block closes the file, so the added bytes are on disk before the install reads
        // the package.
        QFile file(package);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("tampered");
    }
    awaitTask(notifier->installAndRestart());
    EXPECT_FALSE(ended);
    EXPECT_EQ(notifier->status(), UpdateStatus::idle);
    EXPECT_EQ(notifier->state().error, QStringLiteral("Install failed: update_artifact_changed_after_verification"));
    EXPECT_FALSE(QFileInfo::exists(package));
    EXPECT_FALSE(QFileInfo::exists(AutoUpdateNotifier::signaturePathFor(package)));
    EXPECT_EQ(lastEvent(QStringLiteral("update_install_failed")).value(QStringLiteral("artifact_dropped")), true);
}

} // namespace
