// A picked page whose analysis hits a sign-in wall, through the real analysis slot and the real
// analysis running a fake yt-dlp: the first failure opens the sign-in dialog once, a confirmed
// sign-in analyses again with a cookie file (and the signed-in answer starts), and on Facebook the
// second failure turns media detection on and opens the panel.
#include "features/browser/presentation/browser_screen/browser_download_controller.h"

#include "support/replayed_yt_dlp.h"
#include "support/temp_environment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class BrowserSignInFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::shared_ptr<ExtractVideoInfoUseCase> analysis = m_ytDlp.analysis;
        m_extraction = std::make_unique<ExtractionNotifier>(
            [analysis](QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options) {
                return analysis->call(std::move(url), std::move(cookiesFile), std::move(options));
            });
        BrowserDownloadServices services;
        services.extraction = m_extraction.get();
        services.analysisRequest = [](QString url) -> QCoro::Task<ExtractionStartRequest> {
            ExtractionStartRequest request;
            request.url = url;
            co_return request;
        };
        services.showLoginDialog = [this](VideoPlatform, QString loginUrl) -> QCoro::Task<bool> {
            m_signIns << loginUrl;
            co_return true;
        };
        m_cookieFile = m_env.writeFile(QStringLiteral("signed-in.txt"), "# Netscape HTTP Cookie File\n");
        // The browser holds the platform's cookies only once the user signed in.
        services.freshCookiesFile = [this](QString) -> QCoro::Task<std::optional<QString>> {
            co_return m_signIns.isEmpty() ? std::nullopt : std::optional<QString>(m_cookieFile);
        };
        services.openMediaDetection = [this] { ++m_detectionOpened; };
        services.chooseConfig = [](QWidget*, VideoInfo info) -> QCoro::Task<std::optional<DownloadConfig>> {
            DownloadConfig config;
            config.selectedQualities = {info.availableQualities.first()};
            co_return config;
        };
        services.start = [this](VideoInfo info, Quality, std::optional<DownloadConfig>, ProxyRouteSnapshot) -> QCoro::Task<BrowserStartOutcome> {
            m_started << info.url;
            BrowserStartOutcome outcome;
            outcome.started = true;
            co_return outcome;
        };
        QObject::connect(m_extraction.get(), &ExtractionNotifier::stateChanged, &m_context, [this](const ExtractionState& state) {
            if (state.error)
                m_errors << *state.error;
        });
        m_controller = new BrowserDownloadController(std::move(services), &m_context);
    }

    void pick(const QString& url)
    {
        ASSERT_TRUE(test::awaitTask(m_controller->onBrowserDownloadTarget({url, url, std::nullopt, std::nullopt, false, false})));
    }

    test::TempEnvironment m_env;
    test::ReplayedYtDlp m_ytDlp{m_env};
    QWidget m_context;
    std::unique_ptr<ExtractionNotifier> m_extraction;
    BrowserDownloadController* m_controller = nullptr;
    QString m_cookieFile;
    QStringList m_signIns;
    QStringList m_started;
    int m_detectionOpened = 0;
    QStringList m_errors;
};

} // namespace

TEST_F(BrowserSignInFlowTest, TheFirstWallAsksOnceAndASignedInAnalysisStarts)
{
    const QString url = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    m_ytDlp.answer(url, {{"stderr", "ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm your identity. Login required: use "
                                    "--cookies for the authentication.\n"},
                         {"exit", 1},
                         {"withCookies", QJsonObject{{"recorded", "youtube_watch.json"}}}});
    pick(url);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_started.isEmpty(); }, 60000)) << m_signIns.join(u',').toStdString();
    EXPECT_EQ(m_signIns.size(), 1);
    const QList<QJsonObject> runs = m_ytDlp.runs();
    ASSERT_GE(runs.size(), 2);
    EXPECT_FALSE(test::ReplayedYtDlp::hadCookieFile(runs.first()));
    EXPECT_TRUE(test::ReplayedYtDlp::hadCookieFile(runs.last()));
    EXPECT_EQ(m_started, QStringList{url});
    EXPECT_EQ(m_detectionOpened, 0);
}

TEST_F(BrowserSignInFlowTest, FacebooksSecondWallTurnsMediaDetectionOn)
{
    const QString url = QStringLiteral("https://www.facebook.com/watch/?v=1234567890");
    m_ytDlp.answer(url, {{"stderr", "ERROR: [facebook] Sign in to confirm you may see this video. Login required: "
                                    "please log in\n"},
                         {"exit", 1}});
    pick(url);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_detectionOpened == 1; }, 60000))
        << "sign-ins " << m_signIns.size() << ", runs " << m_ytDlp.runs().size() << ", failures "
        << m_errors.join(u'|').toStdString();
    // One dialog: the failure after the sign-in asked no more.
    EXPECT_EQ(m_signIns.size(), 1);
    EXPECT_TRUE(test::ReplayedYtDlp::hadCookieFile(m_ytDlp.runs().last()));
    EXPECT_TRUE(m_started.isEmpty());
}

