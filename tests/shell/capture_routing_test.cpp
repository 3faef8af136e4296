// The popup's requests as the shell takes them: a download request parked before the shell stood
// is run once with the preset of its arrival, requests run one after another, a direct start the
// popup's coordinator declines goes to home with the same route, a saved file plays only when it
// lies in its download's folder.
#include "core/l10n/localization.h"
#include "core/navigation/navigation_notifier.h"
#include "features/floating_capture/presentation/providers/pending_capture_requests.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "core/providers/provider_container.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/floating_capture/presentation/capture_request_routing.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/platform_preferences_notifier.h"
#include "shell/app_scaffold.h"
#include "shell/home_screen_composition.h"
#include "shell/shell_layout.h"
#include "features/downloads/domain/repositories/cookie_files_for_urls.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/settings/data/browser_cookie_import_service.h"
#include "startup/capture_download_composition.h"
#include "support/await.h"
#include "support/placeholder_home_page.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QPromise>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

CaptureDownloadRequest captureRequest(const QString& operation, const QString& url, bool direct)
{
    CaptureDownloadRequest request;
    request.operationId = operation;
    request.preview.rawUrl = url;
    request.directDownload = direct;
    request.requestedAt = QDateTime::currentDateTimeUtc();
    return request;
}

TEST(CaptureRouting, TheCoordinatorKeepsWhatItStartedAndHomeGetsTheRestOnTheSameRoute)
{
    struct Case {
        bool direct;
        bool coordinatorTakes;
        bool askedCoordinator;
        bool reachedHome;
    };
    // A direct request is offered to the coordinator first: {true, false, true, true} means it was
    // asked, declined, and home received the request. The last row is not direct, so the
    // coordinator is never asked, although it would have accepted.
    const Case cases[] = {{true, true, true, false}, {true, false, true, true}, {false, true, false, true}};
    for (const Case& c : cases) {
        const ProxyRouteSnapshot route{QStringLiteral("http://127.0.0.1:3128")};
        bool asked = false;
        // Stays empty unless the home callback runs, so one variable records both whether home was
        // reached and with which route.
        std::optional<ProxyRouteSnapshot> homeRoute;
        test::awaitTask(CaptureRequestRouting::dispatchCaptureDownloadRequest(
            route, captureRequest(QStringLiteral("op"), QStringLiteral("https://vimeo.com/1"), c.direct),
            [&](CaptureDownloadRequest, ProxyRouteSnapshot p) -> QCoro::Task<> {
                homeRoute = p;
                co_return;
            },
            [&](CaptureDownloadRequest, ProxyRouteSnapshot p) -> QCoro::Task<bool> {
                asked = true;
                EXPECT_EQ(p, route);
                co_return c.coordinatorTakes;
            }));
        EXPECT_EQ(asked, c.askedCoordinator) << c.direct << c.coordinatorTakes;
        EXPECT_EQ(homeRoute.has_value(), c.reachedHome) << c.direct << c.coordinatorTakes;
        // When home was not reached, value_or falls back to the expected route and the check
        // passes; otherwise it compares the route home was given.
        EXPECT_EQ(homeRoute.value_or(route), route);
    }
}

TEST(CaptureRouting, ASavedPathMatchesOnlyAFileInsideItsDownloadsFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto download = [&](qint64 id, const QString& name) {
        DownloadEntity d;
        d.id = id;
        d.savePath = folder.path();
        d.filename = name;
        return d;
    };
    // The first two names would leave the folder if simply joined to it: an absolute name replaces
    // the folder in QDir::filePath, and "../" climbs out. Downloads 3 and 4 share one path, so the
    // expected 3 shows that the earlier entry wins.
    const DownloadList downloads{download(1, QStringLiteral("/etc/passwd")), download(2, QStringLiteral("../outside.mp4")),
                                 download(3, QStringLiteral("clip.mp4")), download(4, QStringLiteral("clip.mp4"))};
    struct Case {
        QString path;
        std::optional<qint64> match;
    };
    // The second path cleans up to the same clip.mp4 as the first, since "/./" drops out and
    // "sub/.." cancels itself, so it also gives 3. None of the files in the folder are created;
    // the match works on paths alone.
    const Case cases[] = {
        {folder.filePath(QStringLiteral("clip.mp4")), 3},
        {folder.path() + QStringLiteral("/./sub/../clip.mp4"), 3},
        {QStringLiteral("/etc/passwd"), std::nullopt},
        {QDir::cleanPath(folder.path() + QStringLiteral("/../outside.mp4")), std::nullopt},
        {folder.filePath(QStringLiteral("other.mp4")), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<DownloadEntity> found = CaptureRequestRouting::findDownloadBySavedPath(downloads, c.path);
        EXPECT_EQ(found ? std::optional<qint64>(found->id) : std::nullopt, c.match) << c.path.toStdString();
    }
    EXPECT_TRUE(shell_layout::rightPanelLayout(1200, true, true).docked);
    // With both flags true the boundary lies exactly here: 1160 docks and 1159 does not.
    EXPECT_TRUE(shell_layout::rightPanelLayout(1160, true, true).docked);
    EXPECT_FALSE(shell_layout::rightPanelLayout(1159, true, true).docked);
    EXPECT_FALSE(shell_layout::rightPanelLayout(1100, true, true).docked);
}

// Holds the container, the window and the shell under test. Members are destroyed in reverse
// order, so the window, which owns the shell as its central widget, goes before the container the
// shell was built with. Keep container declared ahead of window.
class CaptureShellRouting : public test::TempEnvTest {
protected:
    // Called by the tests and not during set-up, so that a test can publish requests or store
    // downloads before the shell exists. Its ASSERT only returns from this method, which is why
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void mount()
    {
        // Has to be in place before AppScaffold is constructed; the cast below expects the shell's
        // home to come from this factory.
        container.overrideWith(homeDestinationFactoryProvider, [](ProviderRef&) {
            return std::make_shared<HomeDestinationFactory>(HomeDestinationFactory{
                [](ProviderContainer&, QWidget* parent) -> HomeDestination* { return new test::PlaceholderHomePage(parent); }});
        });
        // Wider than the 1160 from which rightPanelLayout docks the panel.
        window.resize(1280, 720);
        shell = new AppScaffold(container, Brand::tarvo);
        window.setCentralWidget(shell);
        window.show();
        home = qobject_cast<test::PlaceholderHomePage*>(shell->home());
        ASSERT_NE(home, nullptr);
    }
    ProviderContainer container;
    QMainWindow window;
    AppScaffold* shell = nullptr;
    test::PlaceholderHomePage* home = nullptr;
};

TEST_F(CaptureShellRouting, ARequestParkedBeforeTheShellRunsOnceWithThePresetOfItsArrival)
{
    // More options asked in the popup: a request that is not a direct download.
    auto& pending = container.read(pendingCaptureDownloadProvider);
    // Published while no shell exists, so the request has to wait in the provider until mount()
    // builds one.
    pending.publish(captureRequest(QStringLiteral("op-1"), QStringLiteral("https://vimeo.com/1"), false));
    ASSERT_NO_FATAL_FAILURE(mount());
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->captureRequests().size() == 1; }, 10000));
    // The slot is emptied once the request has been taken, so it cannot be picked up again.
    EXPECT_FALSE(pending.value());
    const CaptureDownloadRequest taken = home->captureRequests().first().first;
    EXPECT_EQ(taken.operationId, QStringLiteral("op-1"));
    // captureRequest() leaves the snapshot unset, so it was added on the way to home. It is
    // compared with the active preset, which this test leaves unchanged.
    ASSERT_TRUE(taken.presetSnapshot);
    const ActivePresetState& active = container.read(activePresetProvider).state();
    EXPECT_EQ(taken.presetSnapshot->preset, active.config);
    EXPECT_EQ(taken.presetSnapshot->manualMode, active.useManualMode);
    EXPECT_EQ(shell->currentDestination(), destination::home);
    // Gives a repeated run time to show itself before the count is checked again.
    QTest::qWait(200);
    EXPECT_EQ(home->captureRequests().size(), 1);

    // The link to open goes into home's field; nothing starts.
    container.read(pendingCaptureOpenInAppProvider).publish(QStringLiteral("https://vimeo.com/2"));
    // An empty string opens nothing: openedInApp() below still holds just the one link.
    container.read(pendingCaptureOpenInAppProvider).publish(QString());
    EXPECT_EQ(home->openedInApp(), QStringList{QStringLiteral("https://vimeo.com/2")});
    EXPECT_EQ(home->captureRequests().size(), 1);
}

TEST_F(CaptureShellRouting, TwoRequestsRunOneAfterAnotherAndAFailureDoesNotHoldUpTheNext)
{
    ASSERT_NO_FATAL_FAILURE(mount());
    // Lets the test decide when the first request ends: its handler waits on this promise's
    // future.
    QPromise<bool> first;
    first.start();
    QFuture<bool> held = first.future();
    home->onCapture = [held](CaptureDownloadRequest request) -> QCoro::Task<bool> {
        if (request.operationId == QStringLiteral("a")) {
            // The captured future is const inside the lambda. The copy is mutable and lives in the
            // coroutine frame while it is suspended.
            QFuture<bool> waiting = held;
            co_await waiting;
            // Reached only after the promise is finished, so request "a" ends in an exception
            // while "b" is waiting behind it.
            throw std::runtime_error("home went away");
        }
        co_return true;
    };
    auto& pending = container.read(pendingCaptureDownloadProvider);
    pending.publish(captureRequest(QStringLiteral("a"), QStringLiteral("https://vimeo.com/1"), false));
    // No events are processed between the two publishes, so the second arrives before the first
    // has completed.
    pending.publish(captureRequest(QStringLiteral("b"), QStringLiteral("https://vimeo.com/2"), false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->captureRequests().size() == 1; }, 10000));
    // Time enough for "b" to reach home if it were not held back by "a".
    QTest::qWait(300);
    ASSERT_EQ(home->captureRequests().size(), 1) << "the second waits for the first";
    EXPECT_EQ(home->captureRequests().first().first.operationId, QStringLiteral("a"));
    first.addResult(true);
    // addResult() alone leaves the future running; finish() completes it and lets the waiting
    // handler resume.
    first.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->captureRequests().size() == 2; }, 10000));
    EXPECT_EQ(home->captureRequests().at(1).first.operationId, QStringLiteral("b"));
}

TEST_F(CaptureShellRouting, ASavedFilePlaysInTheDockedPanelAndAMissingOneOnlyFlagsItsDownload)
{
    const QString save = env.path(QStringLiteral("save"));
    QDir().mkpath(save);
    // Stores a completed download record without creating a file, and returns its id, or -1 if the
    // repository refuses it.
    const auto create = [&](const QString& name) {
        CreateDownloadRequest request;
        request.url = QStringLiteral("https://vimeo.com/") + name;
        request.filename = name;
        request.savePath = save;
        request.initialStatus = DownloadStatus::completed;
        const Result<DownloadEntity> created = test::awaitTask(container.read(downloadRepositoryProvider).createDownload(std::move(request)));
        return created.isSuccess() ? created.dataOrNull()->id : -1;
    };
    // Only there.mp4 exists on disk, while both names get a record. The two cases therefore differ
    // in the file and not in the download.
    QFile there(QDir(save).filePath(QStringLiteral("there.mp4")));
    ASSERT_TRUE(there.open(QIODevice::WriteOnly));
    there.write("x");
    there.close();
    const qint64 present = create(QStringLiteral("there.mp4"));
    const qint64 gone = create(QStringLiteral("gone.mp4"));
    ASSERT_NO_FATAL_FAILURE(mount());
    DownloadsNotifier& queue = container.read(downloadsNotifierProvider);
    // The saved path is matched against known downloads, so both records must have reached the
    // queue before a path is published.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.state().downloads.size() == 2; }, 10000));
    // Moves the shell off home first. Staying put and switching to home can then be told apart in
    // currentDestination().
    shell->handleNavigationTap(1000);

    auto& play = container.read(pendingCapturePlaySavedFileProvider);
    play.publish(QDir(save).filePath(QStringLiteral("gone.mp4")));
    // Nothing is expected to happen, so there is no condition to wait for, only a pause before
    // checking.
    QTest::qWait(300);
    EXPECT_EQ(shell->currentDestination(), 1000) << "a missing file opens nothing";
    EXPECT_FALSE(container.read(rightPanelProvider).state().item);
    Q_UNUSED(gone);

    play.publish(QDir(save).filePath(QStringLiteral("there.mp4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(rightPanelProvider).state().item.has_value(); }, 10000));
    EXPECT_EQ(container.read(rightPanelProvider).state().item->id, present);
    EXPECT_EQ(shell->currentDestination(), destination::home);
    EXPECT_FALSE(play.value());
}

// The popup's start of a file larger than the free space is refused before anything is recorded.
TEST_F(CaptureShellRouting, AFileLargerThanTheFreeSpaceIsRefusedWithTheCapturesOwnMessage)
{
    // Nothing is overridden in the container here, so the services reach the program's own start
    // and its space check.
    const CaptureDownloadServices services = captureDownloadServicesOf(container);
    VideoInfo info;
    info.url = QStringLiteral("https://vimeo.com/76979871");
    info.title = QStringLiteral("A Copied Film");
    CaptureSelection selection;
    selection.quality.qualityText = QStringLiteral("1080p");
    selection.quality.mediaType = MediaType::video;
    // 2^60 bytes, about 1.15 * 10^18, is far more than an ordinary disk has free and still fits a
    // signed 64-bit value. The cast comes first because shifting a plain int that far is
    // undefined.
    selection.quality.filesizeBytes = qint64(1) << 60;
    selection.saveLocation = env.path(QStringLiteral("save"));
    const CaptureStartOutcome outcome = test::awaitTask(services.start(info, selection, std::nullopt));
    ASSERT_TRUE(outcome.result.isFailure());
    // Compared through l10n() so that the check follows the active language.
    EXPECT_TRUE(outcome.result.exceptionOrNull()->message().contains(l10n(QStringLiteral("floatingCapture.errorInsufficientDiskSpace"))))
        << outcome.result.exceptionOrNull()->toString().toStdString();
    const Result<QList<DownloadEntity>> all = test::awaitTask(container.read(downloadRepositoryProvider).getAllDownloads());
    ASSERT_TRUE(all.isSuccess());
    EXPECT_TRUE(all.dataOrNull()->isEmpty());
}

// The popup's start goes through the program's one start: the link's cookies file from the
// signed-in sessions, the browsers' fallback chain, the popup's own route, started now whatever the
// automatic start says.
class RecordingStartUseCase : public AnalysedDownloadStarts {
public:
    QList<StartDownloadRequest> requests;
    QCoro::Task<Result<DownloadEntity>> call(StartDownloadRequest request) override
    {
        requests.append(request);
        // Reports success with a fixed id, so the caller carries on as after a real start while
        // nothing is downloaded.
        DownloadEntity created;
        created.id = 7;
        co_return Result<DownloadEntity>::success(created);
    }
};

// Acts as both the cookie source and the lease it hands out, and records the URLs it was asked
// for. The path is the same for every URL.
class OneCookieFile : public CookieFilesForUrls, public CookieFileLease {
public:
    explicit OneCookieFile(QString path) : m_path(std::move(path)) {}
    QStringList asked;
    QCoro::Task<std::shared_ptr<const CookieFileLease>> read(QString url) override
    {
        asked << url;
        // The aliasing constructor with an empty owner yields a pointer that does not own this
        // object. An ordinary shared_ptr built from this would delete it a second time. The lease
        // is therefore valid only while the test holds its own pointer to the source.
        co_return std::shared_ptr<const CookieFileLease>(std::shared_ptr<const CookieFileLease>(), this);
    }
    void invalidate(const QString&) override {}
    QString path() const override { return m_path; }

private:
    QString m_path;
};

TEST_F(CaptureShellRouting, ThePopupsStartCarriesTheLinksCookiesFileAndTheBrowsersFallbackChainThroughTheOneStart)
{
    // Two browsers with profiles in the user's folders: the fallback chain names both.
    const QString home = env.path(QStringLiteral("home"));
    // Empty profile folders are enough for both browsers to appear in the chain checked below.
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.mozilla/firefox")));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.config/chromium")));
    // Points the service at the temporary home and its .config, so browsers installed on the
    // machine running the test do not affect the chain.
    container.overrideWith(browserCookieImportServiceProvider, [home](ProviderRef& ref) {
        return std::make_shared<BrowserCookieImportService>(ref.readShared(sharedPreferencesProvider), home,
                                                            home + QStringLiteral("/.config"));
    });
    auto engine = std::make_shared<RecordingStartUseCase>();
    container.overrideWith(startDownloadUseCaseProvider, [engine](ProviderRef&) -> std::shared_ptr<AnalysedDownloadStarts> { return engine; });
    auto cookies = std::make_shared<OneCookieFile>(env.path(QStringLiteral("cookies.txt")));
    container.overrideWith(cookiesFileForUrlProvider, [cookies](ProviderRef&) -> std::shared_ptr<CookieFilesForUrls> { return cookies; });

    const CaptureDownloadServices services = captureDownloadServicesOf(container);
    VideoInfo info;
    info.url = QStringLiteral("https://vimeo.com/76979871");
    info.title = QStringLiteral("A Copied Film");
    CaptureSelection selection;
    selection.quality.qualityText = QStringLiteral("1080p");
    selection.quality.mediaType = MediaType::video;
    selection.saveLocation = env.path(QStringLiteral("save"));
    const CaptureStartOutcome outcome =
        test::awaitTask(services.start(info, selection, QStringLiteral("http://127.0.0.1:3128")));
    // The streamed text is evaluated only when the assertion fails, so the exception is not
    // dereferenced on success.
    ASSERT_TRUE(outcome.result.isSuccess()) << outcome.result.exceptionOrNull()->toString().toStdString();
    ASSERT_EQ(engine->requests.size(), 1);
    // A reference into the recorder's list, valid as long as no further request is appended.
    const StartDownloadRequest& sent = engine->requests.first();
    // One entry means the source was asked exactly once, with the link itself.
    EXPECT_EQ(cookies->asked, QStringList{info.url});
    EXPECT_EQ(sent.cookiesFile, env.path(QStringLiteral("cookies.txt")));
    EXPECT_EQ(sent.cookiesFromBrowser, std::nullopt) << "a cookies file leaves the browser out";
    EXPECT_EQ(sent.cookiesFromBrowserFallbackChain, (QStringList{QStringLiteral("firefox"), QStringLiteral("chromium")}));
    EXPECT_EQ(sent.route.proxyUrl, QStringLiteral("http://127.0.0.1:3128"));
    EXPECT_FALSE(sent.startPaused) << "the popup promised a download now";
    EXPECT_TRUE(sent.savePath.startsWith(env.path(QStringLiteral("save")))) << sent.savePath.toStdString();
}

// The popup's own choices reach the one start with their options: a preset with a playback target
// asks for the universally playable output, and the choice saved for the platform brings its
// container and embedding along, as home's start takes them.
TEST_F(CaptureShellRouting, ThePopupsPresetAndSavedChoiceReachTheStartWithTheirOptions)
{
    auto engine = std::make_shared<RecordingStartUseCase>();
    container.overrideWith(startDownloadUseCaseProvider, [engine](ProviderRef&) -> std::shared_ptr<AnalysedDownloadStarts> { return engine; });
    PlatformPreferencesNotifier& saved = container.read(platformPreferencesProvider);
    PlatformQualityPreference choice;
    choice.containerFormat = QStringLiteral("mkv");
    choice.embedChapters = false; // the settings embed them
    test::awaitTask(saved.savePreference(VideoPlatform::vimeo, QStringLiteral("720p"), MediaType::video, choice));
    // Confirms the choice was stored, since savedChoice() further down depends on it.
    ASSERT_TRUE(saved.getPreference(VideoPlatform::vimeo));

    const CaptureDownloadServices services = captureDownloadServicesOf(container);
    VideoInfo info;
    info.url = QStringLiteral("https://vimeo.com/76979871");
    info.title = QStringLiteral("A Copied Film");
    // The only quality on offer carries the same "720p" text and media type as the stored
    // preference.
    Quality p720;
    p720.qualityText = QStringLiteral("720p");
    p720.mediaType = MediaType::video;
    p720.encryptedUrl = QStringLiteral("ytdlp:raw:720");
    info.availableQualities = {p720};

    FormatPresetExtended phone;
    // A default-constructed target is enough: its presence in the preset turns the universal
    // playback profile on.
    phone.playbackTarget = PlaybackPlatformTarget{};
    CaptureSelection fromPreset;
    fromPreset.quality = p720;
    fromPreset.config = services.configFromPreset(phone, p720);
    fromPreset.saveLocation = env.path(QStringLiteral("save"));
    const std::optional<CaptureSelection> fromSaved = services.savedChoice(info);
    // Must be fatal, because the optional is dereferenced for the second start.
    ASSERT_TRUE(fromSaved);
    // Each start is awaited before the next, which fixes the order: requests[0] comes from the
    // preset and requests[1] from the saved choice.
    ASSERT_TRUE(test::awaitTask(services.start(info, fromPreset, std::nullopt)).result.isSuccess());
    ASSERT_TRUE(test::awaitTask(services.start(info, *fromSaved, std::nullopt)).result.isSuccess());
    ASSERT_EQ(engine->requests.size(), 2);
    EXPECT_TRUE(engine->requests[0].enforceUniversalPlaybackProfile) << "the preset names a playback target";
    EXPECT_FALSE(engine->requests[1].enforceUniversalPlaybackProfile);
    EXPECT_EQ(engine->requests[1].containerFormatPreference, ContainerFormatPreference::mkv);
    EXPECT_FALSE(engine->requests[1].postProcessing.embedChapters);
}

// The popup's background analysis of a link that only a signed-in session may fetch: it reads the
// link's cookies file from the signed-in sessions, as home's analysis does, and Debian's yt-dlp
// fetches the clip from 127.0.0.1 with that session.
TEST_F(CaptureShellRouting, ThePopupsAnalysisOfASignedInLinkTakesTheLinksCookiesFile)
{
    if (QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty())
        GTEST_SKIP() << "yt-dlp is not installed";
    const QString clip = TestMedia::mp4(2, QSize(320, 180));
    ASSERT_FALSE(clip.isEmpty());
    QFile clipFile(clip);
    ASSERT_TRUE(clipFile.open(QIODevice::ReadOnly));
    const QByteArray clipBytes = clipFile.readAll();
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.route("GET", QStringLiteral("/members/clip.mp4"), [clipBytes](const HttpRequest& request) {
        // Without the session cookie the clip is refused with 403, so a successful analysis shows
        // that the cookie was sent.
        if (!request.header("Cookie").contains("session=harbour"))
            return HttpResponse::text(403, "signed-in users only", "text/plain");
        return HttpResponse::text(200, clipBytes, "video/mp4");
    });
    // Tab-separated fields: host, subdomains, path, secure, expiry, name and value. Secure is
    // FALSE because the test server speaks plain HTTP, and an expiry of 0 marks a session cookie.
    // The line yields the "session=harbour" the route looks for.
    const QString jar = env.writeFile(QStringLiteral("cookies.txt"),
                                      QByteArray("# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tharbour\n"));
    auto cookies = std::make_shared<OneCookieFile>(jar);
    container.overrideWith(cookiesFileForUrlProvider, [cookies](ProviderRef&) -> std::shared_ptr<CookieFilesForUrls> { return cookies; });

    const CaptureDownloadServices services = captureDownloadServicesOf(container);
    const QString url = server.url(QStringLiteral("/members/clip.mp4")).toString();
    const Result<VideoInfo> analysed = test::awaitTask(services.analyse(url, std::nullopt));
    EXPECT_EQ(cookies->asked, QStringList{url});
    ASSERT_TRUE(analysed.isSuccess()) << analysed.toString().toStdString();
    EXPECT_FALSE(analysed.dataOrNull()->availableQualities.isEmpty());
    // Counts signed-in fetches of the clip. One is enough, as the number of requests the tool
    // makes is not fixed.
    int signedIn = 0;
    for (const HttpRequest& request : server.requests())
        if (request.path == u"/members/clip.mp4" && request.header("Cookie").contains("session=harbour"))
            ++signedIn;
    EXPECT_GE(signedIn, 1);
}

} // namespace
} // namespace tarvo
