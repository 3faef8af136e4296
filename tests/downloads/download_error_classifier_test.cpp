#include "features/downloads/domain/rules/download_error_classifier.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "support/test_paths.h"

using namespace tarvo;
using Code = DownloadErrorCode;
using C = DownloadErrorClassifier;

// Real failure texts of yt-dlp, ffmpeg, HTTP servers, the native library's tags and our own
// exception texts, each with the code the ordered rules must give.
TEST(DownloadErrorClassifierTest, ClassifiesRealFailureTexts)
{
    QFile file((tarvo::test::fixturesDir() + QStringLiteral("/downloads/error_messages.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_GT(cases.size(), 50);
    for (const QJsonValue& v : cases) {
        const QJsonObject c = v.toObject();
        const QString message = c.value(QStringLiteral("message")).toString();
        const auto expected = downloadErrorCodeFromName(c.value(QStringLiteral("code")).toString());
        ASSERT_TRUE(expected.has_value()) << c.value(QStringLiteral("code")).toString().toStdString();
        EXPECT_EQ(name(C::classifyMessage(message)), name(*expected)) << message.toStdString();
    }
}

TEST(DownloadErrorClassifierTest, RuleOrderDecidesBetweenOverlappingPhrases)
{
    struct Case { const char* message; Code code; };
    const Case cases[] = {
        {"connection refused after the request timed out", Code::networkTimeout},
        {"Login required: HTTP 403 Forbidden", Code::loginRequired},
        {"HTTP Error 403: access denied", Code::accessDenied},
        {"open failed: access denied", Code::permissionDenied},
        {"[TikTok] 123: Unexpected response from webpage request", Code::botWall},
        {"[Errno 28] No space left on device", Code::diskFull},
        {"[youtube] x: This video is not available. This is a private video", Code::loginRequired},
        {"status 5030", Code::unknown},
        {"error 500 while fetching", Code::serverError},
    };
    for (const auto& c : cases)
        EXPECT_EQ(name(C::classifyMessage(QString::fromUtf8(c.message))), name(c.code)) << c.message;
}

TEST(DownloadErrorClassifierTest, WindowsSemaphoreTimeoutInEastAsianLanguages)
{
    for (const char* text : {"信号灯超时时间已到", "信號燈逾時", "セマフォがタイムアウトしました。", "세마포 시간이 초과되었습니다."})
        EXPECT_EQ(C::classifyMessage(QString::fromUtf8(text)), Code::networkTimeout) << text;
}

TEST(DownloadErrorClassifierTest, FileSystemRulesAndTables)
{
    EXPECT_EQ(C::fileSystemCodeFromMessage(QStringLiteral("[WinError 112] There is not enough space")), Code::diskFull);
    EXPECT_EQ(C::fileSystemCodeFromMessage(QStringLiteral("[Errno 30] Read-only file system")), Code::permissionDenied);
    EXPECT_EQ(C::fileSystemCodeFromMessage(QStringLiteral("OS Error: x, errno = 206")), Code::pathNotFound);
    EXPECT_EQ(C::fileSystemCodeFromMessage(QStringLiteral("errno = 2")), std::nullopt);
    EXPECT_EQ(C::fileSystemCodeFromMessage(QStringLiteral("[Errno 999] odd")), std::nullopt);

    struct Case { int n; std::optional<Code> windows; std::optional<Code> posix; };
    const Case cases[] = {
        {1, std::nullopt, Code::permissionDenied}, {2, Code::pathNotFound, Code::pathNotFound},
        {5, Code::permissionDenied, std::nullopt}, {13, std::nullopt, Code::permissionDenied},
        {28, std::nullopt, Code::diskFull},       {32, Code::permissionDenied, std::nullopt},
        {36, std::nullopt, Code::pathNotFound},   {112, Code::diskFull, std::nullopt},
        {123, Code::pathNotFound, std::nullopt},  {122, std::nullopt, Code::diskFull},
        {0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(C::fileSystemErrorCodeFor(c.n), c.windows) << c.n;
        EXPECT_EQ(C::fileSystemErrorCodeFor(c.n, false), c.posix) << c.n;
    }
}

TEST(DownloadErrorClassifierTest, SignInDecisions)
{
    const QString parse = QStringLiteral("ERROR: [instagram] x: Unable to extract data");
    const QString tiktok = QStringLiteral("[TikTok] x: Unable to extract universal data for rehydration");

    EXPECT_TRUE(C::offersSignInButton(Code::botWall, QString(), true));
    EXPECT_FALSE(C::shouldOfferLogin(Code::botWall, QString(), true));
    EXPECT_FALSE(C::offersSignInButton(Code::botWall, QString(), false));
    EXPECT_FALSE(C::offersSignInButton(Code::loginRequired, QString(), false));
    EXPECT_TRUE(C::shouldOfferLogin(Code::loginRequired, QString(), true));

    // Ambiguous auth walls: parse failures of unknown code, transient TikTok server errors.
    EXPECT_TRUE(C::offersSignInButton(Code::unknown, parse, true));
    EXPECT_TRUE(C::shouldOfferLogin(Code::unknown, parse, true));
    EXPECT_TRUE(C::shouldOfferLogin(Code::serverError, tiktok, true));
    EXPECT_FALSE(C::shouldOfferLogin(Code::serverError, parse, true));
    EXPECT_FALSE(C::shouldOfferLogin(Code::videoNotFound, parse, true));

    EXPECT_TRUE(C::isAuthResolvableAfterLogin(Code::cookieDbLocked, QString()));
    EXPECT_TRUE(C::isAuthResolvableAfterLogin(Code::botWall, QString()));
    EXPECT_FALSE(C::isAuthResolvableAfterLogin(Code::diskFull, parse));
}

TEST(DownloadErrorClassifierTest, PredicatesLowerCaseTheirInput)
{
    EXPECT_TRUE(C::isMembershipRequired(QStringLiteral("MEMBERS-ONLY content")));
    EXPECT_TRUE(C::isYouTubeSessionExpired(QStringLiteral("youtube_session_expired: x")));
    EXPECT_TRUE(C::isAmbiguousYoutubeUnavailable(QStringLiteral("This Video Is Not Available")));
    EXPECT_FALSE(C::isAmbiguousYoutubeUnavailable(QStringLiteral("This video is not available in your region")));
    EXPECT_TRUE(C::isPotRequiredWithoutProvider(
        QStringLiteral("PO Token not provided; Requested format is not available")));
}
