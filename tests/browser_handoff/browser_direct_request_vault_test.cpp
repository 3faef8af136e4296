/*
 * Checks how the vault files a browser request under its download id and hands it back for the
 * address it was written for. Each context lives in the credential store as one record per id plus
 * a shared JSON index of those ids, so the tests go through the vault's tasks and then look at the
 * raw store to see what was left behind. Time comes from a fake clock moved by hand, which lets
 * expiry and eviction run without waiting. Other stores stand in to refuse writes or to lose and
 * regain their key. A separate test matches cookie jar rows to addresses without a vault.
 */
#include <gtest/gtest.h>

#include "core/logging/app_logger.h"
#include "core/storage/secure_credential_store.h"
#include "features/browser/data/handoff/secure_browser_direct_request_vault.h"

#include "support/await.h"
#include "support/fake_clock.h"
#include "support/losable_credential_store.h"
#include "support/refusing_secure_store.h"
#include "support/temp_environment.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace tarvo;
using test::awaitTask;
using DirectVault = SecureBrowserDirectRequestVault;

namespace {

const QString kFileUrl = QStringLiteral("http://127.0.0.1:8080/media/clip.mp4");
const QString kBody = QStringLiteral("eyJxIjoxfQ=="); // {"q":1}

class BrowserDirectRequestVaultTest : public ::testing::Test {
protected:
    // The vault's initializer uses both the store and the clock, and members are built in
    // declaration order, so these two have to stay above it.
    std::shared_ptr<InMemorySecureCredentialStore> store = std::make_shared<InMemorySecureCredentialStore>();
    test::FakeClock clock;
    DirectVault vault{store, clock.timeSource()};

    // The Referer is there to give the request something to keep: a write with neither headers,
    // cookies nor body succeeds but stores nothing.
    static BrowserDirectRequestWrite get(qint64 id, BrowserHeaderEntries headers = {{"Referer", "http://127.0.0.1:8080/"}})
    {
        return {.downloadId = id, .headers = std::move(headers), .url = kFileUrl};
    }
    // Carries no headers, as the body alone is worth keeping. The method can be passed in to try
    // other spellings of it.
    static BrowserDirectRequestWrite post(qint64 id, QString method = QStringLiteral("POST"))
    {
        return {.downloadId = id, .url = kFileUrl, .requestMethod = std::move(method), .bodyBase64 = kBody};
    }
    bool write(BrowserDirectRequestWrite request) { return awaitTask(vault.write(std::move(request))); }
    std::optional<BrowserDirectRequestContext> read(qint64 id, const QString& url = kFileUrl)
    {
        return awaitTask(vault.read(id, url));
    }
    // An absent index and an index that does not parse both come back as an empty object, so a
    // check that an id is missing also holds when there is no index at all.
    QJsonObject index() const
    {
        const auto it = store->values().find(DirectVault::indexKey());
        return it == store->values().end() ? QJsonObject() : QJsonDocument::fromJson(it->second.toUtf8()).object();
    }
};

TEST_F(BrowserDirectRequestVaultTest, RefusedWritesStoreNothing)
{
    struct Case {
        const char* what;
        BrowserDirectRequestWrite request;
    };
    // Bare requests with nothing to keep are accepted at the end of this test, so the address and
    // PUT cases carry an x-a header: what turns them down is the detail named in the case. The
    // unpadded body is the same as kBody with its two equals signs cut off, leaving 10 characters
    // where base64 with padding comes in groups of four.
    const std::vector<Case> cases{
        {"id below 1", get(0)},
        {"ftp address", {.downloadId = 1, .headers = {{"x-a", "1"}}, .url = "ftp://127.0.0.1/clip.mp4"}},
        {"user information", {.downloadId = 1, .headers = {{"x-a", "1"}}, .url = "http://u:p@127.0.0.1/clip.mp4"}},
        {"fragment", {.downloadId = 1, .headers = {{"x-a", "1"}}, .url = kFileUrl + "#t"}},
        {"dropped header", get(1, {{"Host", "elsewhere"}})},
        {"scope for another origin",
         {.downloadId = 1, .requestHeaderScopes = {{"http://127.0.0.2:8080", {{"x-a", "1"}}}}, .url = kFileUrl}},
        {"cookie header with a line break", {.downloadId = 1, .url = kFileUrl, .cookiesString = "a=1\nb=2"}},
        {"jar without its header line", {.netscapeCookies = "127.0.0.1\tFALSE\t/\tFALSE\t0\ta\t1\n", .downloadId = 1, .url = kFileUrl}},
        {"PUT", {.downloadId = 1, .headers = {{"x-a", "1"}}, .url = kFileUrl, .requestMethod = "PUT"}},
        {"origin scoped without headers", {.downloadId = 1, .url = kFileUrl, .cookiesString = "a=1", .originScopedHeaders = true}},
        {"POST with scopes",
         {.downloadId = 1, .requestHeaderScopes = {{"http://127.0.0.1:8080", {{"x-a", "1"}}}}, .url = kFileUrl,
          .requestMethod = "POST", .bodyBase64 = kBody}},
        {"POST without padding", {.downloadId = 1, .url = kFileUrl, .requestMethod = "POST", .bodyBase64 = "eyJxIjoxfQ"}},
        {"POST without a body", {.downloadId = 1, .url = kFileUrl, .requestMethod = "POST"}},
        {"GET with a body", {.downloadId = 1, .headers = {{"x-a", "1"}}, .url = kFileUrl, .bodyBase64 = kBody}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(write(c.request));
    }
    // One look after the loop covers every case, since a record or an index entry left by any of
    // them would still be here.
    EXPECT_TRUE(store->values().empty());

    // Nothing to keep is kept as nothing.
    EXPECT_TRUE(write({.downloadId = 2, .url = kFileUrl}));
    // Not even an empty index is created for such a write.
    EXPECT_TRUE(store->values().empty());
    EXPECT_FALSE(read(2));
}

TEST_F(BrowserDirectRequestVaultTest, AContextAnswersForItsUrlOnly)
{
    // The base and the scoped header differ in case and value on purpose: names are folded to
    // lower case, and for an address in the scope's origin the scoped value wins, so x-token comes
    // out once, as "scoped". The cookie's path /media covers /media/clip.mp4, and its expiry of 0
    // does not count as lapsed.
    ASSERT_TRUE(write({.netscapeCookies = "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/media\tFALSE\t0\tsid\tjar-secret\n",
                       .downloadId = 3,
                       .headers = {{"Referer", "http://127.0.0.1:8080/page"}, {"X-Token", "base"}},
                       .requestHeaderScopes = {{"http://127.0.0.1:8080", {{"x-token", "scoped"}}}},
                       .url = kFileUrl}));
    EXPECT_TRUE(index().contains("3"));
    const auto context = read(3);
    ASSERT_TRUE(context);
    // The write left this flag unset; giving header scopes is enough to turn it on.
    EXPECT_TRUE(context->originScopedHeaders);
    EXPECT_EQ(context->headersForUrl(kFileUrl),
              (BrowserHeaderEntries{{"referer", "http://127.0.0.1:8080/page"}, {"x-token", "scoped"}}));
    EXPECT_EQ(context->cookieHeaderForUrl(kFileUrl), QString("sid=jar-secret"));

    // Read for another address, the context is gone.
    EXPECT_FALSE(read(3, "http://127.0.0.1:8080/media/other.mp4"));
    // The read with the wrong address deletes the record, so the next read fails even with the
    // right address.
    EXPECT_FALSE(store->values().count(DirectVault::recordKey(3)));
    EXPECT_FALSE(read(3));
}

TEST_F(BrowserDirectRequestVaultTest, AOneShotPostIsTakenOnceAndAGetStays)
{
    // The method is trimmed and put in upper case before it is stored, which the record itself
    // shows below.
    ASSERT_TRUE(write(post(4, QStringLiteral("  post "))));
    const auto stored = QJsonDocument::fromJson(store->values().at(DirectVault::recordKey(4)).toUtf8()).object();
    EXPECT_EQ(stored["method"].toString(), "POST");
    const auto taken = awaitTask(vault.consumeOneShotPost(4, kFileUrl));
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->isOneShotPost());
    EXPECT_EQ(taken->bodyBase64, kBody);
    // Taking the request removes both its record and its index entry, so a second take finds
    // nothing and the body cannot be sent twice from here.
    EXPECT_FALSE(awaitTask(vault.consumeOneShotPost(4, kFileUrl)));
    EXPECT_FALSE(index().contains("4"));

    ASSERT_TRUE(write(get(5)));
    // Asking for a one-shot POST under the id of a GET gives none and must leave the GET in place.
    EXPECT_FALSE(awaitTask(vault.consumeOneShotPost(5, kFileUrl)));
    EXPECT_TRUE(read(5));

    // A one-shot taken for another address is dropped, not handed out.
    ASSERT_TRUE(write(post(6)));
    EXPECT_FALSE(awaitTask(vault.consumeOneShotPost(6, "http://127.0.0.1:8080/other")));
    EXPECT_FALSE(store->values().count(DirectVault::recordKey(6)));
}

TEST_F(BrowserDirectRequestVaultTest, ExpiryEvictionAndPurgeKeepTheIndexBounded)
{
    ASSERT_TRUE(write(get(7)));
    // One second more than the 86400 of a day. The read that finds the context too old also
    // deletes its record, without a purge.
    clock.setNow(clock.now().addSecs(86401));
    EXPECT_FALSE(read(7));
    EXPECT_FALSE(store->values().count(DirectVault::recordKey(7)));

    // The millisecond between writes gives every entry its own time, so id 1 is clearly the
    // oldest. All 256 together take about a quarter of a second, far from expiring.
    for (qint64 id = 1; id <= 256; ++id) {
        ASSERT_TRUE(write(get(id)));
        clock.setNow(clock.now().addMSecs(1));
    }
    // The 257th entry pushes out the oldest one, record included. That id 2 can still be read
    // shows that eviction stops at one.
    ASSERT_TRUE(write(get(257)));
    EXPECT_EQ(index().size(), 256);
    EXPECT_FALSE(index().contains("1"));
    EXPECT_FALSE(store->values().count(DirectVault::recordKey(1)));
    EXPECT_TRUE(read(2));

    // Every remaining entry is now over a day old, so the purge has to clear them all.
    clock.setNow(clock.now().addSecs(86401));
    awaitTask(vault.purgeExpired());
    EXPECT_TRUE(index().isEmpty());
    EXPECT_EQ(store->values().size(), 1u); // the index alone
}

TEST_F(BrowserDirectRequestVaultTest, AFailingStoreRefusesOrKeepsTheContextInMemory)
{
    auto refusing = std::make_shared<test::RefusingSecureStore>();
    DirectVault failing(refusing, clock.timeSource());
    EXPECT_FALSE(awaitTask(failing.write(get(8))));
    // Without this flag a store failure refuses the write. With it the same vault object holds the
    // context in memory, and the store stays empty.
    BrowserDirectRequestWrite fallback = get(8);
    fallback.allowEphemeralFallback = true;
    EXPECT_TRUE(awaitTask(failing.write(fallback)));
    EXPECT_TRUE(refusing->values().empty());
    const auto context = awaitTask(failing.read(8, kFileUrl));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->headers, (BrowserHeaderEntries{{"referer", "http://127.0.0.1:8080/"}}));
    // The reset deletion reports false over the refusing store, while the working store below
    // confirms it with true.
    EXPECT_FALSE(awaitTask(failing.deleteForVaultReset(8)));

    // Id 8 was written to the other vault, so here this removes an id that does not exist, and the
    // writes after it must still work.
    awaitTask(vault.remove(8));
    ASSERT_TRUE(write(get(9)));
    EXPECT_TRUE(awaitTask(vault.deleteForVaultReset(9)));
    EXPECT_FALSE(read(9));
}

// A context the store holds but can no longer read, behind a locked keyring or in a damaged
// private file, reads as none and the log says why.
TEST_F(BrowserDirectRequestVaultTest, AContextTheStoreCannotReadGivesNoneAndALogLine)
{
    for (const bool withKeyring : {true, false}) {
        SCOPED_TRACE(withKeyring ? "locked keyring" : "damaged private file");
        test::TempEnvironment env;
        test::LosableCredentialStore losable(env.path(QStringLiteral("support")), withKeyring);
        DirectVault onDisk(losable.store(), clock.timeSource());
        ASSERT_TRUE(awaitTask(onDisk.write(get(5))));
        // A good read before the loss ties the later empty result to the lost key or file and not
        // to a failed write.
        ASSERT_TRUE(awaitTask(onDisk.read(5, kFileUrl)));
        losable.lose();
        EXPECT_FALSE(awaitTask(onDisk.read(5, kFileUrl)));
        EXPECT_TRUE(appLogger().getRecentLogs().contains(QStringLiteral("Browser direct request secure storage read failed")))
            << appLogger().getRecentLogs().toStdString();
    }
}

// While the keyring cannot be read, a change that cannot see the index changes nothing: the
// index is not written back without the ids it could not see, so their records are still purged
// once they are a day old.
TEST_F(BrowserDirectRequestVaultTest, ChangesThatCannotReadTheIndexLeaveItWhole)
{
    test::TempEnvironment env;
    test::LosableCredentialStore losable(env.path(QStringLiteral("support")), true);
    // Kept beside the vault so that the index and records can be read directly once the keyring is
    // back.
    const auto onDiskStore = losable.store();
    DirectVault onDisk(onDiskStore, clock.timeSource());
    ASSERT_TRUE(awaitTask(onDisk.write(get(1))));
    ASSERT_TRUE(awaitTask(onDisk.write(get(3))));
    ASSERT_TRUE(awaitTask(onDisk.write(post(4))));
    losable.lose();
    // Each kind of change is tried once while the index is unreadable. Those that report a result
    // must report failure, including the one-shot take, which hands out nothing.
    awaitTask(onDisk.purgeExpired());
    EXPECT_FALSE(awaitTask(onDisk.write(get(2))));
    EXPECT_FALSE(awaitTask(onDisk.deleteForVaultReset(3)));
    awaitTask(onDisk.remove(3));
    EXPECT_FALSE(awaitTask(onDisk.consumeOneShotPost(4, kFileUrl)));

    losable.regain();
    const auto listed = awaitTask(onDiskStore->read(DirectVault::indexKey()));
    ASSERT_TRUE(listed);
    // Id 1 still being listed is what lets the purge below find its record.
    EXPECT_TRUE(QJsonDocument::fromJson(listed->toUtf8()).object().contains(QStringLiteral("1"))) << listed->toStdString();
    // The refused write must not leave a record behind that no index entry points to.
    EXPECT_FALSE(awaitTask(onDiskStore->read(DirectVault::recordKey(2))));
    clock.setNow(clock.now().addSecs(86401));
    awaitTask(onDisk.purgeExpired());
    EXPECT_FALSE(awaitTask(onDiskStore->read(DirectVault::recordKey(1))));
}

TEST(BrowserDirectRequestCookieJar, CookiesApplyByDomainPathSecureAndExpiry)
{
    // A fixed time in seconds, later than the 1700000000 of the "old" row, so the result does not
    // depend on the day the test runs.
    const qint64 now = 1'800'000'000;
    // The columns are domain, subdomain flag, path, secure flag, expiry, name and value. The row
    // starting with #HttpOnly_ is a cookie and not a comment, and the row whose expiry is "soon"
    // is dropped because that is not a number.
    const QString jar = QStringLiteral("# Netscape HTTP Cookie File\n"
                                       "# a comment\n"
                                       "example.test\tFALSE\t/\tFALSE\t0\thost\tonly\n"
                                       ".example.test\tTRUE\t/\tFALSE\t0\twide\tall\n"
                                       "#HttpOnly_example.test\tTRUE\t/media/deep\tFALSE\t0\tdeep\ttwo\n"
                                       "example.test\tTRUE\t/media\tFALSE\t0\tseg\tone\n"
                                       "example.test\tTRUE\t/\tTRUE\t0\tsafe\ts\n"
                                       "example.test\tTRUE\t/\tFALSE\t1700000000\told\to\n"
                                       "example.test\tTRUE\t/\tFALSE\tsoon\tbad\tb\n");
    struct Case {
        const char* url;
        std::optional<QString> header;
    };
    // Longer paths come first and equal ones keep the jar's order: /media/deep, then /media, then
    // the two rows for the root. On cdn.example.test "host" falls away because its subdomain flag
    // is FALSE, while "seg" applies even without a leading dot. "safe" needs https, and /mediax is
    // not below /media although the text begins the same. When nothing applies the result is no
    // header at all, not an empty one.
    const std::vector<Case> cases{
        {"http://example.test/media/deep/clip.mp4", "deep=two; seg=one; host=only; wide=all"},
        {"https://example.test/", "host=only; wide=all; safe=s"},
        {"http://cdn.example.test/media/x", "seg=one; wide=all"},
        {"http://example.test/mediax", "host=only; wide=all"},
        {"http://other.test/", std::nullopt},
        {"ftp://example.test/", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(BrowserDirectRequestVault::cookieHeaderForUrl(jar, c.url, now), c.header);
    }
}

} // namespace
