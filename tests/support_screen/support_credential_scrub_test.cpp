// Credentials never leave the device in a support report or a ticket: every form in which a log
// line or an engine's error shows a cookie, an authorization header, a bearer token, the user of
// an address or a signed address's credential is masked, and the ticket made from a failure is
// masked by the same rules.
#include "core/storage/preferences_store.h"
#include "features/support/domain/error_diagnostics.h"
#include "features/support/domain/entities/support_failures.h"
#include "features/support/presentation/recent_problems.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const QDateTime kFailedAt(QDate(2026, 3, 10), QTime(12, 0));

TEST(SupportCredentialScrub, EveryFormOfAHeaderTokenAndUserIsMasked)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Cookie: SID=abc; HSID=def", "Cookie: [REDACTED]"},
        {"cookie=SID=abc", "cookie=[REDACTED]"},
        {"headers {'User-Agent': 'x', 'Cookie': 'SID=abc; HSID=def', 'Accept': '*/*'}",
         "headers {'User-Agent': 'x', 'Cookie': '[REDACTED]', 'Accept': '*/*'}"},
        {R"(headers {"Cookie": "SID=abc", "Set-Cookie": "a=b; Path=/"})", R"(headers {"Cookie": "[REDACTED]", "Set-Cookie": "[REDACTED]"})"},
        {R"(body "{\"Cookie\": \"SID=abc\", \"x\": 1}")", R"(body "{\"Cookie\": \"[REDACTED]\", \"x\": 1}")"},
        {R"({"Cookie": "a=\"quoted\" b"})", R"({"Cookie": "[REDACTED]"})"},
        {"{'Set-Cookie': ['a=1', 'b=2']}", "{'Set-Cookie': [[REDACTED]]}"},
        {"{'Authorization': 'Bearer eyJabc.def'}", "{'Authorization': '[REDACTED]'}"},
        {"Authorization: Basic dXNlcjpwYXNz", "Authorization: [REDACTED]"},
        {"retrying with Bearer abc123XYZ after 401", "retrying with Bearer [REDACTED] after 401"},
        {"token bearer\tq.w-e_r~t+y/u=", "token bearer\t[REDACTED]"},
        {"GET http://bob:hunter2@cdn.test/v.mp4 failed", "GET http://[REDACTED]@cdn.test/v.mp4 failed"},
        {"proxy socks5://user:p%40ss@10.0.0.1:1080 refused", "proxy socks5://[REDACTED]@10.0.0.1:1080 refused"},
        {"ftp://anon@files.test/x", "ftp://[REDACTED]@files.test/x"},
        // What is no credential stays.
        {"mail bob@example.com at https://cdn.test/a@b", "mail bob@example.com at https://cdn.test/a@b"},
        {"the cookie jar was empty", "the cookie jar was empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redactCredentials(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(SupportCredentialScrub, TheValuesOfCredentialParametersAreMasked)
{
    const char* const credentials[] = {"token", "access_token", "sig", "signature", "key",        "auth",
                                       "session", "password", "X-Amz-Signature", "Policy", "Key-Pair-Id", "X-Amz-Credential",
                                       "X-Goog-Signature", "X-Amz-Security-Token"};
    for (const char* name : credentials) {
        const QString param = QString::fromLatin1(name);
        EXPECT_EQ(redactCredentials(QStringLiteral("GET https://cdn.test/v.mp4?v=1&%1=s3cr3t&x=2 403").arg(param)),
                  QStringLiteral("GET https://cdn.test/v.mp4?v=1&%1=[REDACTED]&x=2 403").arg(param))
            << name;
        EXPECT_EQ(redactedFailingUrl(QStringLiteral("https://cdn.test/v.mp4?%1=s3cr3t").arg(param)),
                  QStringLiteral("https://cdn.test/v.mp4?%1=[REDACTED]").arg(param))
            << name;
        EXPECT_TRUE(isCredentialParameter(param.toLower())) << name;
    }
    // A name written with escapes is the same name.
    EXPECT_EQ(redactCredentials(QStringLiteral("https://cdn.test/v?%73ig=abc")), QStringLiteral("https://cdn.test/v?%73ig=[REDACTED]"));
    for (const char* plain : {"v", "id", "expires", "itag", "quality"})
        EXPECT_FALSE(isCredentialParameter(QString::fromLatin1(plain))) << plain;
}

TEST(SupportCredentialScrub, TheTicketOfAFailedDownloadCarriesItsAddressScrubbed)
{
    TempEnvironment env;
    PreferencesStore store(env.path(QStringLiteral("prefs.json")));
    const ErrorDiagnosticsNotifier diagnostics(&store, [] { return kFailedAt; });
    DownloadEntity download = DownloadEntity::create(
        7,
        QStringLiteral("https://bob:pw@cdn.test/v/clip.mp4?Expires=1700000000&Key-Pair-Id=K2ABC&Signature=Zm9v&sig=abc&access_token=T0K&v=9"),
        QStringLiteral("clip.mp4"), QStringLiteral("/tmp"), DownloadStatus::failed, QStringLiteral("generic"), kFailedAt, kFailedAt);
    download.errorMessage = QStringLiteral("httpForbidden:HTTP Error 403");
    const CreateTicketPrefill prefill = ticketPrefillFor(download, diagnostics);
    EXPECT_TRUE(prefill.message.endsWith(QStringLiteral(
        "https://cdn.test/v/clip.mp4?Expires=1700000000&Key-Pair-Id=[REDACTED]&Signature=[REDACTED]&sig=[REDACTED]&access_token=[REDACTED]&v=9")))
        << prefill.message.toStdString();
    for (const char* secret : {"bob", "pw@", "K2ABC", "Zm9v", "sig=abc", "T0K"})
        EXPECT_FALSE(prefill.message.contains(QString::fromLatin1(secret))) << secret;
}

} // namespace
