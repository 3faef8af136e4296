#include <gtest/gtest.h>

#include "core/errors/general_errors.h"
#include "core/storage/secure_credential_store.h"
#include "features/browser/data/handoff/secure_browser_session_cookie_vault.h"

#include "support/await.h"
#include "core/logging/app_logger.h"
#include "support/losable_credential_store.h"
#include "support/refusing_secure_store.h"
#include "support/temp_environment.h"
#include "support/fake_clock.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace tarvo;
using test::awaitTask;
using Vault = SecureBrowserSessionCookieVault;

namespace {

QString intentNo(int n) { return QStringLiteral("intent_%1").arg(n, 24, 16, QLatin1Char('0')); }

const QString kJar = QStringLiteral("# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tsecret-cookie\n");

class BrowserSessionCookieVaultTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemorySecureCredentialStore> store = std::make_shared<InMemorySecureCredentialStore>();
    test::FakeClock clock;
    Vault vault{store, clock.timeSource()};

    bool write(const QString& id, std::optional<QString> jar = kJar, BrowserHeaderScopes scopes = {},
               BrowserHeaderEntries headers = {})
    {
        return awaitTask(vault.write(id, std::move(jar), std::move(scopes), std::move(headers)));
    }
    QJsonObject index() const
    {
        return QJsonDocument::fromJson(store->values().at(Vault::indexKey()).toUtf8()).object();
    }
};

TEST_F(BrowserSessionCookieVaultTest, StoresReadsAndDeletesOneIntent)
{
    const BrowserHeaderScopes scopes{{"http://127.0.0.1:8080", {{"X-Token", " t1 "}}}};
    ASSERT_TRUE(write(intentNo(1), kJar, scopes, {{"Authorization", "Bearer b"}}));
    const auto read = awaitTask(vault.readCredentials(intentNo(1)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->cookies, kJar);
    EXPECT_EQ(read->sensitiveHeaders, (BrowserHeaderEntries{{"authorization", "Bearer b"}}));
    EXPECT_EQ(read->requestHeaderScopes, (BrowserHeaderScopes{{"http://127.0.0.1:8080", {{"x-token", "t1"}}}}));
    EXPECT_TRUE(index().contains(intentNo(1)));

    awaitTask(vault.remove(intentNo(1)));
    EXPECT_FALSE(awaitTask(vault.readCredentials(intentNo(1))));
    EXPECT_FALSE(store->values().count(Vault::recordKey(intentNo(1))));
    EXPECT_FALSE(index().contains(intentNo(1)));

    // Refusals store nothing.
    EXPECT_FALSE(write(QStringLiteral("intent_XYZ")));
    EXPECT_FALSE(write(intentNo(2), std::nullopt));
    EXPECT_FALSE(write(intentNo(2), QStringLiteral("sid=1")));
    EXPECT_FALSE(write(intentNo(2), kJar, {}, {{"Host", "a"}}));
    EXPECT_FALSE(write(intentNo(2), kJar, {{"http://127.0.0.1:80", {{"a", "b"}}}}));
    EXPECT_FALSE(store->values().count(Vault::recordKey(intentNo(2))));
}

TEST_F(BrowserSessionCookieVaultTest, ExpiryAndEvictionKeepTheIndexBounded)
{
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(write(intentNo(i)));
        clock.setNow(clock.now().addMSecs(1));
    }
    EXPECT_EQ(index().size(), 256);
    ASSERT_TRUE(write(intentNo(256)));
    EXPECT_EQ(index().size(), 256);
    EXPECT_FALSE(index().contains(intentNo(0)));
    EXPECT_FALSE(store->values().count(Vault::recordKey(intentNo(0))));
    EXPECT_TRUE(awaitTask(vault.readCredentials(intentNo(1))));

    // A day later every record is gone, from reads and from the purge.
    clock.setNow(clock.now().addSecs(86401));
    EXPECT_FALSE(awaitTask(vault.readCredentials(intentNo(256))));
    awaitTask(vault.purgeExpired());
    EXPECT_EQ(index().size(), 0);
    EXPECT_EQ(store->values().size(), 1u);
}

TEST_F(BrowserSessionCookieVaultTest, AFailingStoreLeavesNothingAndSaysSo)
{
    auto refusing = std::make_shared<test::RefusingSecureStore>();
    Vault failing{refusing, clock.timeSource()};
    EXPECT_FALSE(awaitTask(failing.write(intentNo(1), kJar, {})));
    EXPECT_TRUE(refusing->values().empty());
    EXPECT_FALSE(awaitTask(failing.deleteForVaultReset(intentNo(1))));
    EXPECT_TRUE(awaitTask(vault.deleteForVaultReset(intentNo(1))));
}

// A record the store holds but can no longer read, behind a locked keyring or in a damaged
// private file, reads as none and the log says why.
TEST_F(BrowserSessionCookieVaultTest, ARecordTheStoreCannotReadGivesNoneAndALogLine)
{
    for (const bool withKeyring : {true, false}) {
        SCOPED_TRACE(withKeyring ? "locked keyring" : "damaged private file");
        test::TempEnvironment env;
        test::LosableCredentialStore losable(env.path(QStringLiteral("support")), withKeyring);
        Vault onDisk{losable.store(), clock.timeSource()};
        ASSERT_TRUE(awaitTask(onDisk.write(intentNo(1), kJar, {})));
        ASSERT_TRUE(awaitTask(onDisk.readCredentials(intentNo(1))));
        losable.lose();
        std::optional<BrowserSessionCredentials> read;
        EXPECT_NO_THROW(read = awaitTask(onDisk.readCredentials(intentNo(1))));
        EXPECT_FALSE(read);
        EXPECT_TRUE(appLogger().getRecentLogs().contains(QStringLiteral("Browser cookie secure storage read failed")))
            << appLogger().getRecentLogs().toStdString();
    }
}

// While the keyring cannot be read, a change that cannot see the index changes nothing: the
// index is not written back without the ids it could not see, so their records are still purged
// once they are a day old.
TEST_F(BrowserSessionCookieVaultTest, ChangesThatCannotReadTheIndexLeaveItWhole)
{
    test::TempEnvironment env;
    test::LosableCredentialStore losable(env.path(QStringLiteral("support")), true);
    const auto onDiskStore = losable.store();
    Vault onDisk{onDiskStore, clock.timeSource()};
    ASSERT_TRUE(awaitTask(onDisk.write(intentNo(1), kJar, {})));
    ASSERT_TRUE(awaitTask(onDisk.write(intentNo(3), kJar, {})));
    losable.lose();
    awaitTask(onDisk.purgeExpired());
    EXPECT_FALSE(awaitTask(onDisk.write(intentNo(2), kJar, {})));
    EXPECT_FALSE(awaitTask(onDisk.deleteForVaultReset(intentNo(3))));
    awaitTask(onDisk.remove(intentNo(3)));

    losable.regain();
    const auto listed = awaitTask(onDiskStore->read(Vault::indexKey()));
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->contains(intentNo(1))) << listed->toStdString();
    EXPECT_FALSE(awaitTask(onDiskStore->read(Vault::recordKey(intentNo(2)))));
    clock.setNow(clock.now().addSecs(86401));
    awaitTask(onDisk.purgeExpired());
    EXPECT_FALSE(awaitTask(onDiskStore->read(Vault::recordKey(intentNo(1)))));
}

TEST(BrowserSessionCookieRules, HeadersScopesAndCookieMerge)
{
    BrowserHeaderEntries many;
    for (int i = 0; i < 129; ++i)
        many.append({QStringLiteral("x-h%1").arg(i), "v"});
    EXPECT_TRUE(BrowserSessionCookieVault::sanitizeSensitiveHeaders(many).isEmpty());
    EXPECT_EQ(BrowserSessionCookieVault::sanitizeSensitiveHeaders(
                  {{"Host", "a"}, {"X-A", "1"}, {"x-a", "2"}, {"Sec-WebSocket-Key", "k"}, {"Range", "bytes=0-"},
                   {"Authorization", QString(4097, 'a')}, {"accept", "a\nb"}}),
              (BrowserHeaderEntries{{"x-a", "1"}}));

    const BrowserHeaderScopes scopes{{"http://127.0.0.1:8080", {{"a", "origin"}}},
                                     {"http://127.0.0.1:8080/media/a.m3u8", {{"a", "url"}}}};
    EXPECT_EQ(BrowserSessionCookieVault::sanitizeRequestHeaderScopes(scopes), scopes);
    for (const QString& bad : {QStringLiteral("HTTP://127.0.0.1"), QStringLiteral("http://127.0.0.1:80"),
                               QStringLiteral("http://u@127.0.0.1"), QStringLiteral("ftp://127.0.0.1"),
                               QStringLiteral("http://127.0.0.1/a#f")})
        EXPECT_TRUE(BrowserSessionCookieVault::sanitizeRequestHeaderScopes({{bad, {{"a", "b"}}}}).isEmpty())
            << bad.toStdString();
    EXPECT_EQ(BrowserSessionCookieVault::requestHeadersForUrl(scopes, "http://127.0.0.1:8080/media/a.m3u8"),
              (BrowserHeaderEntries{{"a", "url"}}));
    EXPECT_EQ(BrowserSessionCookieVault::requestHeadersForUrl(scopes, "http://127.0.0.1:8080/media/b.ts"),
              (BrowserHeaderEntries{{"a", "origin"}}));
    EXPECT_TRUE(BrowserSessionCookieVault::requestHeadersForUrl(scopes, "http://127.0.0.1:9090/").isEmpty());

    const auto merged = BrowserSessionCookieVault::scopeCookieHeaderForYtDlp(
        {.cookies = kJar, .sensitiveHeaders = {{"cookie", "sid=new; lang=de"}, {"x-a", "1"}}},
        "https://127.0.0.1/v.mp4");
    EXPECT_EQ(merged.cookies, QStringLiteral("# Netscape HTTP Cookie File\n"
                                             "127.0.0.1\tFALSE\t/\tTRUE\t0\tsid\tnew\n"
                                             "127.0.0.1\tFALSE\t/\tTRUE\t0\tlang\tde\n"));
    EXPECT_EQ(merged.sensitiveHeaders, (BrowserHeaderEntries{{"x-a", "1"}}));
    const auto scoped = BrowserSessionCookieVault::scopeCookieHeaderForYtDlp(
        {.requestHeaderScopes = {{"http://127.0.0.1:8080", {{"cookie", "a=1"}}},
                                 {"http://127.0.0.1:8080/x", {{"cookie", "b=2"}}}}},
        "http://127.0.0.1:8080/x");
    EXPECT_EQ(scoped.cookies, QStringLiteral("# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\ta\t1\n"));
    EXPECT_TRUE(scoped.requestHeaderScopes[0].second.isEmpty());
    EXPECT_EQ(scoped.requestHeaderScopes[1].second, (BrowserHeaderEntries{{"cookie", "b=2"}}));
    for (const QString& bad : {QStringLiteral("a=1;"), QStringLiteral("=1"), QStringLiteral("a=1; a=2")})
        EXPECT_THROW(BrowserSessionCookieVault::scopeCookieHeaderForYtDlp({.sensitiveHeaders = {{"cookie", bad}}},
                                                                          "https://127.0.0.1/"),
                     FormatException);
}

} // namespace
