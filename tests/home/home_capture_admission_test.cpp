// The popup's requests that home takes over: a direct request whose user must choose runs the
// link's road with its preset snapshot and the popup hears "completed" once the file is there;
// one whose link fails hears the failure's own answer, then the final one; a request for more
// options shows them whatever the preset decides, and a closed sheet tells the popup nothing.
#include "home/home_start_screen_test.h"

#include "features/downloads/domain/entities/download_error_code.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

class HomeCaptureAdmission : public HomeStartScreenTest {
protected:
    HomeScreen& makeScreen(std::optional<DownloadConfig> answer)
    {
        settings.downloadPath = save;
        settings.usePlatformSubfolders = false;
        HomeScreenDependencies deps;
        deps.analyse = [this](QString url) { return analyseWith ? analyseWith(url) : analysis->call(url); };
        deps.start.startDownload = std::shared_ptr<StartDownloadUseCase>(useCase.get(), [](StartDownloadUseCase*) {});
        deps.repository = repository;
        deps.settings = [this] { return settings; };
        // The active preset decides at once; only a snapshot or the popup's "more options" asks.
        deps.activePreset = [] { return HomePresetChoice{FormatPresetExtended{}, false}; };
        deps.start.chooseDownloadConfig = [this, answer](QWidget*, VideoInfo info, QString) -> QCoro::Task<std::optional<DownloadConfig>> {
            asked << info.url;
            if (!answer)
                co_return std::nullopt;
            DownloadConfig chosen = *answer;
            chosen.selectedQualities = {info.availableQualities.first()};
            co_return chosen;
        };
        deps.capture.sendToPopup = [this](PopupActionResult result) -> QCoro::Task<> {
            told << result;
            co_return;
        };
        deps.capture.releaseRetry = [this](QString url) { released << url; };
        if (onWifi)
            deps.start.isWifi = [this]() -> QCoro::Task<bool> { co_return *onWifi; };
        screen = std::make_unique<HomeScreen>(std::move(deps));
        screen->resize(900, 600);
        screen->show();
        screen->setDownloads({});
        return *screen;
    }
    // The queue's list as the screen is fed it, until the condition holds.
    bool feedUntil(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor([&] {
            screen->setDownloads(DownloadList(records()));
            return condition();
        }, 120000);
    }
    static CaptureDownloadRequest request(const QString& url, bool direct, std::optional<CapturePresetSnapshot> snapshot)
    {
        CaptureDownloadRequest r;
        r.operationId = QStringLiteral("op-") + url.section(QLatin1Char('/'), -1);
        r.preview.rawUrl = url;
        r.directDownload = direct;
        r.presetSnapshot = std::move(snapshot);
        r.requestedAt = QDateTime::currentDateTimeUtc();
        return r;
    }

    SettingsState settings;
    std::function<QFuture<Result<VideoInfo>>(QString)> analyseWith;
    std::optional<bool> onWifi;
    QStringList asked;
    QList<PopupActionResult> told;
    QStringList released;
};

TEST_F(HomeCaptureAdmission, ADirectRequestInManualModeAsksOnceAndThePopupHearsItCompleted)
{
    server.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(2), "video/mp4");
    HomeScreen& home = makeScreen(DownloadConfig{});
    const QString link = server.url(QStringLiteral("/clip.mp4")).toString();
    const CapturePresetSnapshot manual{FormatPresetExtended{}, true};
    EXPECT_TRUE(awaitTask(home.handleCaptureDownloadRequest(request(link, true, manual), ProxyRouteSnapshot{}),
                          std::chrono::seconds(120)));
    EXPECT_EQ(asked, QStringList{link});
    ASSERT_EQ(records().size(), 1);
    // The popup hears first that its download began, named by the analysed title.
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.first().kind, PopupActionResult::Kind::started);
    EXPECT_EQ(told.first().operationId, QStringLiteral("op-clip.mp4"));
    EXPECT_EQ(told.first().sourceUrl, link);
    EXPECT_EQ(told.first().filename, records().first().title.value_or(link));
    ASSERT_TRUE(feedUntil([&] { return told.size() >= 2; }));
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told.last().kind, PopupActionResult::Kind::completed);
    EXPECT_EQ(told.last().operationId, QStringLiteral("op-clip.mp4"));
    EXPECT_EQ(told.last().sourceUrl, link);
    const DownloadEntity done = records().first();
    EXPECT_EQ(told.last().savedPath, QDir::cleanPath(QDir(done.savePath).filePath(done.filename)));
    EXPECT_FALSE(TestMedia::probe(told.last().savedPath).isEmpty());
    EXPECT_TRUE(released.isEmpty());
    // Later changes of the list tell the popup nothing more.
    home.setDownloads(DownloadList(records()));
    EXPECT_EQ(told.size(), 2);
}

TEST_F(HomeCaptureAdmission, ALinkThatFailsTellsThePopupItsCauseThenTheFinalAnswerAndMayBeOfferedAgain)
{
    HomeScreen& home = makeScreen(DownloadConfig{});
    const QString link = server.url(QStringLiteral("/missing.mp4")).toString();
    EXPECT_FALSE(awaitTask(home.handleCaptureDownloadRequest(request(link, true, std::nullopt), ProxyRouteSnapshot{}),
                           std::chrono::seconds(120)));
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told.at(0).kind, PopupActionResult::Kind::failed);
    EXPECT_TRUE(told.at(0).errorCode.has_value());
    EXPECT_EQ(told.at(1).kind, PopupActionResult::Kind::failed);
    EXPECT_EQ(told.at(1).message, l10n(QStringLiteral("downloads.startFailedGeneric")));
    for (const PopupActionResult& result : told)
        EXPECT_EQ(result.operationId, QStringLiteral("op-missing.mp4"));
    EXPECT_TRUE(released.contains(link));
}

// A direct request whose download cannot start tells the popup why, in one final answer, rather
// than the general failure.
TEST_F(HomeCaptureAdmission, ADirectRequestWhoseStartFailsTellsThePopupTheStartsReason)
{
    server.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(2), "video/mp4");
    settings.wifiOnlyMode = true;
    onWifi = false;
    HomeScreen& home = makeScreen(DownloadConfig{});
    const QString link = server.url(QStringLiteral("/clip.mp4")).toString();
    EXPECT_FALSE(awaitTask(home.handleCaptureDownloadRequest(request(link, true, std::nullopt), ProxyRouteSnapshot{}),
                           std::chrono::seconds(120)));
    EXPECT_TRUE(records().isEmpty());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().kind, PopupActionResult::Kind::failed);
    EXPECT_EQ(told.first().operationId, QStringLiteral("op-clip.mp4"));
    EXPECT_EQ(told.first().message, l10n(QStringLiteral("wifiOnly.notOnWifi")));
    EXPECT_TRUE(released.contains(link));
}

TEST_F(HomeCaptureAdmission, MoreOptionsShowTheSheetAndAClosedSheetTellsThePopupNothing)
{
    server.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(2), "video/mp4");
    HomeScreen& home = makeScreen(std::nullopt);
    const QString link = server.url(QStringLiteral("/clip.mp4")).toString();
    EXPECT_FALSE(awaitTask(home.handleCaptureDownloadRequest(request(link, false, std::nullopt), ProxyRouteSnapshot{}),
                           std::chrono::seconds(120)));
    EXPECT_EQ(asked, QStringList{link});
    EXPECT_TRUE(records().isEmpty());
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(home.urlField()->text(), link);

    // The popup's "open in the app" only fills the field.
    home.handleCaptureOpenInApp(QStringLiteral("  https://vimeo.com/76979871 "));
    EXPECT_EQ(home.urlField()->text(), QStringLiteral("https://vimeo.com/76979871"));
    EXPECT_TRUE(records().isEmpty());
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// A screen closed while a popup's request is still being admitted (its analysis still running)
// answers it at once with no download: the popup's routing serves one request at a time.
TEST_F(HomeCaptureAdmission, ClosingTheScreenAnswersEveryOpenRequestWithNoDownload)
{
    auto hanging = std::make_shared<QPromise<Result<VideoInfo>>>();
    hanging->start();
    analyseWith = [hanging](QString) { return hanging->future(); };
    HomeScreen& home = makeScreen(DownloadConfig{});
    const QString link = server.url(QStringLiteral("/clip.mp4")).toString();
    std::optional<bool> direct;
    QObject watcher;
    QCoro::connect(home.handleCaptureDownloadRequest(request(link, true, std::nullopt), ProxyRouteSnapshot{}), &watcher,
                   [&](bool admitted) { direct = admitted; });
    QCoreApplication::processEvents();
    ASSERT_FALSE(direct.has_value()) << "the analysis is still running";
    screen.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return direct.has_value(); }, 10000));
    EXPECT_FALSE(*direct);
    // The analysis ends after all, with no screen left to hear it.
    hanging->addResult(Result<VideoInfo>::failure(Exception(QStringLiteral("HTTP Error 404: Not Found"))));
    hanging->finish();
    QCoreApplication::processEvents();
    EXPECT_TRUE(records().isEmpty());
}

} // namespace
} // namespace tarvo::test
