#include "core/logging/app_logger.h"
#include "core/utils/pii_scrubber.h"
#include "network_test_support.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

struct Row {
    const char* name;
    QString input;
    QString expected;
};

} // namespace

TEST(PiiScrubber, ScrubStringTable)
{
    const std::vector<Row> rows = {
        {"empty", QString(), QString()},
        {"no match", QStringLiteral("Download finished in 3 s"), QStringLiteral("Download finished in 3 s")},
        {"authorization header to end of line", QStringLiteral("Authorization: Bearer abcdefghijklmnop\nnext"),
         QStringLiteral("[AUTH_REDACTED]\nnext")},
        {"x-api-key field", QStringLiteral("x-api-key=trv_ABCDEFGHIJKLMNOPQRS"), QStringLiteral("[AUTH_REDACTED]")},
        {"cookie header", QStringLiteral("Cookie: sid=abc123; theme=dark"), QStringLiteral("[COOKIE_REDACTED]")},
        {"quoted json secret", QStringLiteral(R"({"access_token": "abc.def"})"), QStringLiteral("{[SECRET_REDACTED]}")},
        {"bare secret", QStringLiteral("access_token=abcdef123 rest"), QStringLiteral("[SECRET_REDACTED] rest")},
        {"password in query", QStringLiteral("login password: hunter2, retry"), QStringLiteral("login [SECRET_REDACTED], retry")},
        {"jwt", QStringLiteral("got eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.c2lnbmF0dXJl end"),
         QStringLiteral("got [JWT_REDACTED] end")},
        {"bearer token", QStringLiteral("sent with Bearer abcdefgh12345678"), QStringLiteral("sent with [TOKEN_REDACTED]")},
        {"backend api key", QStringLiteral("key trv_ABCDEFGHIJKLMNOP1234 used"), QStringLiteral("key [API_KEY_REDACTED] used")},
        {"stripe key", QStringLiteral("customer sk_live_abcdefghijklmnop1234"), QStringLiteral("customer [STRIPE_ID_REDACTED]")},
        {"email", QStringLiteral("contact john.doe@example.com now"), QStringLiteral("contact [EMAIL_REDACTED] now")},
        {"email inside url goes first", QStringLiteral("see https://user@example.com/path?q=1"),
         QStringLiteral("see [URL_REDACTED]]/path?q=1")},
        {"url", QStringLiteral("fetching https://example.com/watch?v=abc failed"), QStringLiteral("fetching [URL_REDACTED] failed")},
        {"socks proxy", QStringLiteral("via socks5://10.0.0.1:1080"), QStringLiteral("via [URL_REDACTED]")},
        {"windows folder with spaces before OS error", QStringLiteral(R"(Cannot open C:\Users\John Smith\Videos (OS Error: access denied))"),
         QStringLiteral("Cannot open [PATH_REDACTED] (OS Error: access denied)")},
        {"unix file path", QStringLiteral("Saved to /home/alice/Videos/clip.mp4 ok"), QStringLiteral("Saved to [PATH_REDACTED] ok")},
        {"quoted path", QStringLiteral(R"(open "/tmp/my file.txt" failed)"), QStringLiteral("open [PATH_REDACTED] failed")},
        {"path without extension", QStringLiteral("cwd=/home/alice/projects"), QStringLiteral("cwd=[PATH_REDACTED]")},
        {"spaced folder runs to the end of the line", QStringLiteral("in /home/alice/My Videos"), QStringLiteral("in [PATH_REDACTED]")},
        {"uuid", QStringLiteral("job 123e4567-e89b-12d3-a456-426614174000 done"), QStringLiteral("job [UUID_REDACTED] done")},
        {"media name with spaces after delimiter", QStringLiteral("Downloading: My Holiday Video.mp4"),
         QStringLiteral("Downloading[MEDIA_REDACTED]")},
        {"labelled media name", QStringLiteral("(x) processing=clip.mkv"), QStringLiteral("(x) [MEDIA_REDACTED]")},
        {"bare media name", QStringLiteral("(clip.webm)"), QStringLiteral("([MEDIA_REDACTED])")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(scrubString(row.input), row.expected) << row.name;
}

TEST(PiiScrubber, StructuredJsonRedactsSensitiveKeysAndWalksValues)
{
    const QString input = QStringLiteral(
        R"({"Api-Key":"abc","apikey":null,"nested":{"password":"x","note":"mail bob@example.com"},"ids":[1,2,3],"tags":["bob@example.com","ok"]})");
    EXPECT_EQ(scrubStructuredJson(input),
              QStringLiteral(R"({"Api-Key":"[REDACTED]","apikey":null,"nested":{"password":"[REDACTED]","note":"mail [EMAIL_REDACTED]"},"ids":[1,2,3],"tags":["[EMAIL_REDACTED]","ok"]})"));
    // Members come out in the order they were written, not sorted.
    EXPECT_EQ(scrubStructuredJson(QStringLiteral(R"({"z":1,"b":{"y":"a","x":2.5},"a":[true]})")),
              QStringLiteral(R"({"z":1,"b":{"y":"a","x":2.5},"a":[true]})"));
    // Not JSON: scrubbed as plain text.
    EXPECT_EQ(scrubStructuredJson(QStringLiteral("{broken bob@example.com")), QStringLiteral("{broken [EMAIL_REDACTED]"));
}

TEST(PiiScrubber, StructuredMapKeepsNullUnderSensitiveKey)
{
    const QVariantMap in{{QStringLiteral("session_id"), QStringLiteral("s-1")},
                         {QStringLiteral("token"), QVariant()},
                         {QStringLiteral("list"), QVariantList{QStringLiteral("a@b.io"), 3}}};
    const QVariantMap out = scrubStructuredMap(in);
    EXPECT_EQ(out.value(QStringLiteral("session_id")).toString(), QStringLiteral("[REDACTED]"));
    EXPECT_FALSE(out.value(QStringLiteral("token")).isValid());
    EXPECT_EQ(out.value(QStringLiteral("list")).toList(), (QVariantList{QStringLiteral("[EMAIL_REDACTED]"), 3}));
    EXPECT_FALSE(scrubStructuredMap(std::optional<QVariantMap>()).has_value());
}

TEST(PiiScrubber, HttpUrlKeepsOnlySchemeHostPortAndScrubbedPath)
{
    const QUrl url(QStringLiteral("https://user:pw@api.example.com:8443/v1/users/123e4567-e89b-12d3-a456-426614174000/"
                                  "abcdefghijklmnopqrstu/abcdefghijklmnopqrst/a@b.io?x=1#f"));
    EXPECT_EQ(scrubHttpUrl(url),
              QStringLiteral("https://api.example.com:8443/v1/users/{id}/{token}/abcdefghijklmnopqrst/{email}"));
    EXPECT_EQ(scrubHttpUrl(QUrl(QStringLiteral("http://h/keys/trv_ABCDEFGHIJKLMNOPQ"))), QStringLiteral("http://h/keys/{api_key}"));
}

TEST(PiiScrubber, DiagnosticLogIsScrubbedLineByLine)
{
    EXPECT_EQ(scrubDiagnosticLog(QStringLiteral("a@b.io\nAuthorization: x\nplain")),
              QStringLiteral("[EMAIL_REDACTED]\n[AUTH_REDACTED]\nplain"));
    EXPECT_TRUE(isSensitiveKey(QStringLiteral("API_KEY")));
    EXPECT_TRUE(isRedactedHeader(QStringLiteral("COOKIE")));
}

TEST(PiiScrubber, InstalledIntoTheLoggerForRecentLogs)
{
    test::TempEnvironment env;
    installDiagnosticScrubber();
    appLogger().warning(QStringLiteral("[Test] failed for someone@example.com at /home/alice/file.txt"));
    const QString recent = appLogger().getRecentLogs(50);
    EXPECT_TRUE(recent.contains(QStringLiteral("[EMAIL_REDACTED]"))) << recent.toStdString();
    EXPECT_FALSE(recent.contains(QStringLiteral("someone@example.com")));
    EXPECT_FALSE(recent.contains(QStringLiteral("/home/alice")));
    AppLogger::setDiagnosticScrubber({});
}

// A text the fuzzer found: its first scrub wrote a placeholder that a share's name pattern then
// took for a server, so a second scrub changed it again.
TEST(PiiScrubber, AScrubbedTextScrubsToItself)
{
    for (const char* found :
         {"dHJ1ZXsiZW1hl5oiOjBhQGIuYyIsInBhdGgiOiJDOlxcVTtibjBleyJcXFxcXFxcXFxcmpqaXJqampqampqamiJDOlwxZSIsIm5lc1x0ZXRlZHM=",
          "VXNlciBqb3R7ImVtYWlsImUucmUubXA0IHRva2VuPWFiY2RlYXQgL2hwjcEvL3gudGVzdC9wP2s2OC4xLjIwIGh0dHBzOi8NAC50ZXN0L3Blc3Qv"
          "cD9rNjguMS4yMCBodHRwczovDQAudGVzdC9wP2tleT1zZWNyZXQK",
          "eyJlOlxcVXNlcnNcXGJvMC41Yjc1ODA2IkM6OlwiXFVzZXJzXFxvMC41YlxcZmlsZSIsIm5lAAAAAAAAAAAAAAAAAAAAAABzdGVyc1xcYm8wLjViN1tbW1tb"
          "W1tbW1tbWzVc21xibzAuNWJcXGZpZCI6eyJweCJ9fQo="}) {
        const QString text = QString::fromUtf8(QByteArray::fromBase64(found));
        const QString once = tarvo::scrubString(text);
        EXPECT_EQ(tarvo::scrubString(once), once) << once.toStdString();
    }
    EXPECT_EQ(tarvo::scrubString(QStringLiteral("see \\\\server\\share\\x")), QStringLiteral("see [PATH_REDACTED]"));
}
