/*
 * Runs readBoundedReply against a local HTTP server and checks how each read ends, what status it
 * reports and how much it kept. One table covers bodies read into memory, a second covers bodies
 * written to a file, and both swap the handler behind a single path for every row. Separate tests
 * cover a refused connection and replies deleted while the read is still going. Many responses are
 * sent slowly on purpose, so that stopping early and reading to the end give different results.
 */
#include "core/network/bounded_reply_reader.h"

#include "support/await.h"
#include "support/qt_printers.h"
#include "support/refusing_servers.h"
#include "support/test_http_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace tarvo::test {
namespace {

using Ending = BoundedRead::Ending;
using namespace std::chrono_literals;

// Small enough that bodies of exactly the cap and of one byte more are cheap to serve; nearly
// every size below is derived from it.
constexpr qint64 kCap = 1000;

// Turns an ending into text so that a failed comparison prints a word. The switch has no default,
// which lets a compiler warn when an enumerator is added without a name here.
const char* endingName(Ending ending)
{
    switch (ending) {
    case Ending::complete: return "complete";
    case Ending::tooLarge: return "tooLarge";
    case Ending::timedOut: return "timedOut";
    case Ending::refusedStatus: return "refusedStatus";
    case Ending::transportError: return "transportError";
    case Ending::dropped: return "dropped";
    }
    return "?";
}

// A body in HTTP/1.1 chunks of the given size, with its last chunk.
QByteArray chunkedBody(qint64 total, qint64 piece)
{
    QByteArray out;
    for (qint64 sent = 0; sent < total; sent += piece) {
        // The last piece is whatever remains: 1,000 bytes in pieces of 300 give 300, 300, 300 and
        // 100.
        const qint64 size = std::min(piece, total - sent);
        // HTTP chunk sizes are written in hexadecimal, so a 300-byte chunk is announced as "12c".
        out += QByteArray::number(size, 16) + "\r\n" + QByteArray(size, 'c') + "\r\n";
    }
    // A chunk of size zero followed by an empty line marks the end of the body; without it the
    // reader would go on waiting for more.
    return out + "0\r\n\r\n";
}

// Trickles in pieces so slow that only a reader that stopped early finishes in time.
HttpResponse slowly(HttpResponse response, qint64 piece = 100)
{
    response.trickleBytes = piece;
    // At the default 100 bytes per piece, a 1,000-byte body takes about four seconds and a
    // 10,000-byte body about forty.
    response.trickleInterval = 400ms;
    return response;
}

// One row of the in-memory table: what the server answers, the rules for the read and the outcome
// expected.
struct ReadCase {
    const char* label;
    std::function<HttpResponse()> respond;
    BoundedReadRules rules;
    Ending ending;
    // The status of the final head, after any redirects that were followed; 0 where no head
    // arrived.
    int status;
    // The body's size once read; -1 where it is not fixed.
    qint64 bodySize;
    bool manualRedirects = false;
};

// Base rules for the tests. The 60-second total is far longer than a passing read needs, so a row
// that expects a timeout has to set a shorter limit itself. The change runs last and can therefore
// override the cap and the total.
BoundedReadRules capped(std::function<void(BoundedReadRules&)> change = {})
{
    BoundedReadRules rules;
    rules.maxBytes = kCap;
    rules.totalLimit = 60s;
    // The default argument is an empty std::function, and calling one throws
    // std::bad_function_call.
    if (change)
        change(rules);
    return rules;
}

// Used as an acceptStatus rule. Rows that set no such rule accept any status, which is why a 500
// can end as complete.
bool isSuccess(int status) { return status >= 200 && status <= 299; }

TEST(BoundedReplyReader, EndsEachReadByItsRules)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    // These fixed routes are the targets of the redirect rows. The rows themselves are all
    // requested under /case.
    server.routeRedirect(QStringLiteral("/moved"), QStringLiteral("/exact"));
    server.routeRedirect(QStringLiteral("/moved-big"), QStringLiteral("/declared-big"));
    server.route("GET", QStringLiteral("/exact"), [](const HttpRequest&) { return HttpResponse::text(200, QByteArray(kCap, 'e')); });
    server.route("GET", QStringLiteral("/declared-big"), [](const HttpRequest&) {
        // Announced far past the cap, trickled so that reading on would take minutes.
        return slowly(HttpResponse::text(200, QByteArray(kCap * 10, 'd')).withHeader("Content-Length", "10000000"));
    });
    const std::vector<ReadCase> cases{
        {"a body of exactly the cap", [] { return HttpResponse::text(200, QByteArray(kCap, 'e')); }, capped(), Ending::complete, 200, kCap},
        {"an empty body", [] { return HttpResponse::text(204, {}); }, capped(), Ending::complete, 204, 0},
        {"a cap past any buffer still reads the body", [] { return HttpResponse::text(200, QByteArray(kCap, 'e')); },
         capped([](BoundedReadRules& r) { r.maxBytes = std::numeric_limits<qint64>::max() - 1; }), Ending::complete, 200, kCap},
        {"declared past the cap: refused at the head, nothing read",
         [] { return slowly(HttpResponse::text(200, QByteArray(kCap * 10, 'd')).withHeader("Content-Length", "10000000")); },
         capped(), Ending::tooLarge, 200, 0},
        {"chunked past the cap: cut one byte past it",
         [] {
             // 50,000 bytes in 300-byte chunks, sent in 400-byte pieces, so chunk borders and
             // network pieces do not line up.
             HttpResponse response = HttpResponse::text(200, chunkedBody(kCap * 50, 300)).withHeader("Transfer-Encoding", "chunked");
             // With no length announced, the head gives no warning; only counting the bytes as
             // they arrive can reveal that the cap is passed.
             response.omitContentLength = true;
             response.trickleBytes = 400;
             // The whole body would need more than six seconds, so the read is cut while the
             // server is still sending.
             response.trickleInterval = 50ms;
             return response;
         },
         capped(), Ending::tooLarge, 200, kCap + 1},
        {"chunked within the cap",
         [] {
             // The counterpart of the row above: chunk framing must not count towards the cap, or
             // a body of exactly 1,000 bytes would be refused.
             HttpResponse response = HttpResponse::text(200, chunkedBody(kCap, 300)).withHeader("Transfer-Encoding", "chunked");
             response.omitContentLength = true;
             return response;
         },
         capped(), Ending::complete, 200, kCap},
        {"closed at its end without a length, one byte past the cap",
         [] {
             // With neither a length nor chunks, the closing of the connection is what ends the
             // body. The single extra byte must not pass as a complete read just because the end
             // follows at once.
             HttpResponse response = HttpResponse::text(200, QByteArray(kCap + 1, 'u'));
             response.omitContentLength = true;
             return response;
         },
         capped(), Ending::tooLarge, 200, kCap + 1},
        {"a trickle past the total budget",
         [] {
             // 900 bytes stay under the cap, yet at 10 bytes every 100 ms they need about nine
             // seconds against a budget of 300 ms. How much has arrived by then depends on timing,
             // hence the -1.
             HttpResponse response = HttpResponse::text(200, QByteArray(900, 't'));
             response.trickleBytes = 10;
             response.trickleInterval = 100ms;
             return response;
         },
         capped([](BoundedReadRules& r) { r.totalLimit = 300ms; }), Ending::timedOut, 200, -1},
        {"no head within the head limit",
         [] {
             HttpResponse response = HttpResponse::text(200, "late");
             // Three seconds without a head against a head limit of 200 ms.
             response.headerDelay = 3s;
             return response;
         },
         capped([](BoundedReadRules& r) {
             // The idle limit is raised out of the way in the same row, so that the head limit
             // alone can end this read.
             r.headLimit = 200ms;
             r.idleLimit = 60s;
         }),
         Ending::timedOut, 0, 0},
        {"silence after the head past the idle limit", [] { return slowly(HttpResponse::text(200, QByteArray(500, 's'))); },
         capped([](BoundedReadRules& r) { r.idleLimit = 100ms; }), Ending::timedOut, 200, -1},
        {"an error status refused at the head, its body unread",
         [] { return slowly(HttpResponse::text(404, QByteArray(kCap, 'n'))); }, capped([](BoundedReadRules& r) { r.acceptStatus = isSuccess; }),
         Ending::refusedStatus, 404, 0},
        {"an error status read like any other body without a status rule", [] { return HttpResponse::text(500, "broken"); },
         capped(), Ending::complete, 500, 6},
        {"a redirect followed to a body of the cap", [] { return HttpResponse::redirect(QStringLiteral("/exact")); },
         capped([](BoundedReadRules& r) { r.acceptStatus = isSuccess; }), Ending::complete, 200, kCap},
        {"a redirect followed to a body declared past the cap", [] { return HttpResponse::redirect(QStringLiteral("/declared-big")); },
         capped(), Ending::tooLarge, 200, 0},
        {"a redirect not followed is the final head", [] { return HttpResponse::redirect(QStringLiteral("/exact")); },
         capped([](BoundedReadRules& r) { r.acceptStatus = isSuccess; }), Ending::refusedStatus, 302, 0, true},
        {"only the head", [] { return slowly(HttpResponse::text(200, QByteArray(kCap * 10, 'h'))); },
         capped([](BoundedReadRules& r) { r.headOnly = true; }), Ending::complete, 200, 0},
    };
    QNetworkAccessManager client;
    for (const ReadCase& c : cases) {
        // Copied out of the row so that the handler owns its function and does not refer back into
        // the table.
        const auto respond = c.respond;
        server.route("GET", QStringLiteral("/case"), [respond](const HttpRequest&) { return respond(); });
        QNetworkRequest request(server.url(QStringLiteral("/case")));
        // Without this attribute the redirect would be followed, as the other redirect rows rely
        // on.
        if (c.manualRedirects)
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // The test owns the reply and the reader only borrows it, so the reply is still there to
        // be checked after the read.
        std::unique_ptr<QNetworkReply> reply(client.get(request));
        const BoundedRead read = awaitTask(readBoundedReply(reply.get(), c.rules));
        EXPECT_STREQ(endingName(read.ending), endingName(c.ending)) << c.label;
        EXPECT_EQ(read.status, c.status) << c.label;
        if (c.bodySize >= 0) {
            EXPECT_EQ(read.body.size(), c.bodySize) << c.label;
        }
        // Covers the rows with no fixed size as well. One byte over the cap is the most a read
        // keeps: enough to tell "too large" from "exactly full".
        EXPECT_LE(read.body.size(), kCap + 1) << c.label;
        // Whatever ended the read, the reply is over: nothing more comes in behind it.
        EXPECT_TRUE(reply->isFinished()) << c.label;
    }
}

TEST(BoundedReplyReader, AFailedOrDroppedReplyEndsTheRead)
{
    QNetworkAccessManager client;
    {
        // Nothing listens on this port, so the connection is refused before any head exists and
        // the status stays 0.
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedLocalPort())));
        std::unique_ptr<QNetworkReply> reply(client.get(request));
        const BoundedRead read = awaitTask(readBoundedReply(reply.get(), capped()));
        EXPECT_STREQ(endingName(read.ending), endingName(Ending::transportError));
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.error, QNetworkReply::ConnectionRefusedError);
        EXPECT_FALSE(read.errorText.isEmpty());
    }
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.route("GET", QStringLiteral("/slow"), [](const HttpRequest&) { return slowly(HttpResponse::text(200, QByteArray(kCap, 's'))); });
    // A raw pointer, because the reply is disposed of through deleteLater; a unique_ptr would
    // delete it a second time.
    QNetworkReply* reply = client.get(QNetworkRequest(server.url(QStringLiteral("/slow"))));
    // Its owner lets it go while the body is on its way.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, &QObject::deleteLater);
    // The reply is gone once this returns, so from here on only the result may be looked at.
    const BoundedRead read = awaitTask(readBoundedReply(reply, capped()));
    EXPECT_STREQ(endingName(read.ending), endingName(Ending::dropped));
    EXPECT_EQ(read.error, QNetworkReply::OperationCanceledError);
}

// A file that cannot be opened gives empty bytes, the same as an empty file. The comparisons below
// all expect content, so a missing file fails them.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct FileCase {
    const char* label;
    std::function<HttpResponse()> respond;
    // Applied after the file sink has been set up, which is why a row may reach through r.file
    // without checking it.
    std::function<void(BoundedReadRules&)> change;
    bool placed;
    // The file is there before the read: only a read that places its own may replace it.
    bool existing = false;
    // The reply itself ended well; only the file sink refused or failed.
    BoundedRead::FileFault fault = BoundedRead::FileFault::none;
};

TEST(BoundedReplyReader, AFileSinkPlacesOnlyAWholeBodyAndLeavesNothingElse)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    const QByteArray served(kCap, 'f');
    // Differs from the served body in both content and length, so a partly overwritten file cannot
    // be mistaken for it.
    const QByteArray old("the file that was there before");
    // Fields left out of a row mean no file beforehand and no file fault. Every failing row except
    // the unwritable path starts with an old file, to prove that a failure leaves it alone. The
    // 404 row sets no status rule: with a file sink, an error body is still not placed.
    const std::vector<FileCase> cases{
        {"a whole body is placed", [served] { return HttpResponse::text(200, served); }, {}, true},
        {"a whole body replaces the file that was there", [served] { return HttpResponse::text(200, served); }, {}, true, true},
        {"a whole body under a cap past any buffer", [served] { return HttpResponse::text(200, served); },
         [](BoundedReadRules& r) { r.maxBytes = std::numeric_limits<qint64>::max() - 1; }, true},
        {"declared past the bound",
         [] { return slowly(HttpResponse::text(200, QByteArray(kCap * 10, 'd')).withHeader("Content-Length", "10000000")); },
         {}, false, true},
        {"sent past the bound without a length",
         [] {
             HttpResponse response = HttpResponse::text(200, QByteArray(kCap * 3, 'u'));
             response.omitContentLength = true;
             response.trickleBytes = 400;
             // At 400 bytes a piece the bound of 1,000 is crossed in the third, so earlier bytes
             // may already be in the temporary file and have to be cleaned up.
             response.trickleInterval = 20ms;
             return response;
         },
         {}, false, true},
        {"the connection dropped halfway",
         [served] {
             HttpResponse response = HttpResponse::text(200, served);
             // Only 500 of the 1,000 bytes are sent. Staying under the cap is not enough: a body
             // that breaks off must not be placed.
             response.cutAfterBytes = kCap / 2;
             return response;
         },
         {}, false, true},
        {"the body stalls past the idle limit", [] { return slowly(HttpResponse::text(200, QByteArray(500, 's'))); },
         [](BoundedReadRules& r) { r.idleLimit = 100ms; }, false, true},
        {"an error status's body is no file", [] { return HttpResponse::text(404, "not here"); }, {}, false, true},
        {"a body the vet refuses",
         [served] { return HttpResponse::text(200, served); },
         [](BoundedReadRules& r) {
             // The vet is given the size of the body, and the text it returns is the refusal,
             // which comes back as fileError: "refused 1000".
             r.file->vet = [](qint64 size) { return std::optional<QString>(QStringLiteral("refused %1").arg(size)); };
         },
         false, true, BoundedRead::FileFault::refused},
        {"a file that cannot be written", [served] { return HttpResponse::text(200, served); },
         [](BoundedReadRules& r) { r.file->path = QDir(QFileInfo(r.file->path).absolutePath()).filePath(QStringLiteral("missing/file.bin")); },
         false, false, BoundedRead::FileFault::open},
    };
    QNetworkAccessManager client;
    for (const FileCase& c : cases) {
        // A new folder for each row, so that nothing left by one case can pass for the result of
        // the next.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString target = folder.filePath(QStringLiteral("file.bin"));
        if (c.existing) {
            QFile before(target);
            ASSERT_TRUE(before.open(QIODevice::WriteOnly));
            before.write(old);
        }
        // A temporary left by an earlier run is taken over, not appended to.
        QFile stale(target + QStringLiteral(".part"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        // If these five bytes were kept, a placed file would hold 1,005 bytes and fail the
        // comparison with the served body.
        stale.write("stale");
        stale.close();

        const auto respond = c.respond;
        server.route("GET", QStringLiteral("/file"), [respond](const HttpRequest&) { return respond(); });
        BoundedReadRules rules = capped();
        rules.file = BoundedFileSink{};
        rules.file->path = target;
        qint64 lastProgress = 0;
        bool progressInOrder = true;
        rules.file->progress = [&](qint64 written, qint64) {
            // Strictly greater, starting from 0: a repeated or falling count, or a first report of
            // zero bytes, would clear the flag.
            progressInOrder = progressInOrder && written > lastProgress;
            lastProgress = written;
        };
        if (c.change)
            c.change(rules);
        // Read after the change has run, since one row points the sink at a folder that does not
        // exist; leftovers have to be looked for at that path.
        const QString written = rules.file->path;
        std::unique_ptr<QNetworkReply> reply(client.get(QNetworkRequest(server.url(QStringLiteral("/file")))));
        const BoundedRead read = awaitTask(readBoundedReply(reply.get(), rules));

        EXPECT_EQ(read.placed, c.placed) << c.label;
        EXPECT_TRUE(read.body.isEmpty()) << c.label << ": a file sink keeps nothing in memory";
        EXPECT_FALSE(QFile::exists(written + QStringLiteral(".part"))) << c.label << ": the temporary stays behind";
        EXPECT_EQ(int(read.fileFault), int(c.fault)) << c.label << ": " << read.fileError.toStdString();
        if (c.fault == BoundedRead::FileFault::refused) {
            EXPECT_EQ(read.fileError, QStringLiteral("refused %1").arg(served.size())) << c.label;
        }
        if (c.placed) {
            EXPECT_EQ(fileBytes(target), served) << c.label;
            // The received count covers bytes that went to the file, although body stays empty.
            EXPECT_EQ(read.received, served.size()) << c.label;
            EXPECT_TRUE(progressInOrder) << c.label;
            EXPECT_EQ(lastProgress, served.size()) << c.label;
        } else if (c.existing) {
            EXPECT_EQ(fileBytes(target), old) << c.label << ": a failed read must leave the old file as it was";
        } else {
            // No old file and nothing placed: the target must not have been created, not even
            // empty.
            EXPECT_FALSE(QFile::exists(written)) << c.label;
        }
        EXPECT_TRUE(reply->isFinished()) << c.label;
    }
}

TEST(BoundedReplyReader, AFileSinkOfADroppedReplyLeavesNothing)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.route("GET", QStringLiteral("/slow"), [](const HttpRequest&) { return slowly(HttpResponse::text(200, QByteArray(kCap, 's'))); });
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("file.bin"));
    QNetworkAccessManager client;
    // Left as a raw pointer because the progress callback disposes of it. deleteLater acts from
    // the event loop, so the reply outlives the callback that asks for its deletion, and repeated
    // calls do no harm.
    QNetworkReply* reply = client.get(QNetworkRequest(server.url(QStringLiteral("/slow"))));
    BoundedReadRules rules = capped();
    rules.file = BoundedFileSink{};
    rules.file->path = target;
    // Its owner lets it go once the first piece is on disk.
    rules.file->progress = [reply](qint64, qint64) { reply->deleteLater(); };
    const BoundedRead read = awaitTask(readBoundedReply(reply, rules));
    EXPECT_STREQ(endingName(read.ending), endingName(Ending::dropped));
    EXPECT_FALSE(read.placed);
    EXPECT_FALSE(QFile::exists(target));
    // The temporary has to go too, even though bytes had been written to it when the reply
    // vanished.
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
}

} // namespace
} // namespace tarvo::test
