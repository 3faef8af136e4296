// The header's one-click start: which inputs become a one-item source submission and how it is
// built, the guard that drops a second press while a start runs, and the real home screen taking
// either the one-click road or the start road.
#include "home/home_start_screen_test.h"

#include "core/errors/app_exception.h"
#include "features/home/domain/header/hero_auto_start.h"

#include <QCoroFuture>
#include <QLineEdit>
#include <QPromise>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarvo::test {
namespace {

// The YouTube rows below spell the same video three ways, and each must come out as this id and
// this one watch link, so the expected values are shared.
const QString kVideoId = QStringLiteral("dQw4w9WgXcQ");
const QString kWatch = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");

// Runs a table of inputs through heroAutoStartSubmission. A row without an expected URL must yield
// no submission. A row with one must yield a submission whose browse part and single selected
// entry agree with each other on URL, platform and thumbnail.
TEST(HeroAutoStartSubmission, OnlyASingleMediaUnderADecidingPresetIsStartedInOneClick)
{
    FormatPresetExtended preset;
    // The vault preset is tried with a plain watch link and manual mode off, so the refusal can
    // come from the preset alone and not from the input.
    FormatPresetExtended vault;
    vault.saveLocation = QStringLiteral("vault://downloads");
    vault.saveToVault = true;
    EXPECT_FALSE(heroAutoStartSubmission(QStringLiteral("/downloads"), kWatch, vault, false))
        << "a start into the vault asks for its passphrase on the start road";
    struct Case {
        const char* name;
        QString input;
        bool manual;
        // Serves twice: whether it holds a value says if a submission is expected, and the value
        // is the URL that submission must carry.
        std::optional<QString> url; // none: no submission
        QString mediaId;
        VideoPlatform platform = VideoPlatform::unknown;
    };
    const std::vector<Case> cases = {
        {"manual mode", kWatch, true, std::nullopt, {}},
        {"short link", QStringLiteral("  https://youtu.be/dQw4w9WgXcQ?si=x  "), false, kWatch, kVideoId, VideoPlatform::youtube},
        {"shorts page", QStringLiteral("https://www.youtube.com/shorts/dQw4w9WgXcQ"), false, kWatch, kVideoId,
         VideoPlatform::youtube},
        {"a sentence around one link", QStringLiteral("look at https://youtu.be/dQw4w9WgXcQ please"), false, kWatch, kVideoId,
         VideoPlatform::youtube},
        {"other site", QStringLiteral("https://vimeo.com/76979871"), false, QStringLiteral("https://vimeo.com/76979871"),
         QStringLiteral("url:https://vimeo.com/76979871"), VideoPlatform::vimeo},
        {"a media file", QStringLiteral("http://127.0.0.1:8080/clip.mp4"), false, QStringLiteral("http://127.0.0.1:8080/clip.mp4"),
         QStringLiteral("url:http://127.0.0.1:8080/clip.mp4"), VideoPlatform::unknown},
        {"playlist", QStringLiteral("https://www.youtube.com/playlist?list=PL123"), false, std::nullopt, {}},
        {"watch link in a playlist", QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL123"), false, std::nullopt,
         {}},
        {"channel", QStringLiteral("https://www.youtube.com/@someone"), false, std::nullopt, {}},
        {"a page of another site", QStringLiteral("http://127.0.0.1:8080/article"), false, std::nullopt, {}},
        {"words", QStringLiteral("cat videos"), false, std::nullopt, {}},
        {"two links", QStringLiteral("https://youtu.be/dQw4w9WgXcQ https://vimeo.com/1"), false, std::nullopt, {}},
        {"empty", QString(), false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SourceBrowseDownloadSubmission> made =
            heroAutoStartSubmission(QStringLiteral("/downloads"), c.input, preset, c.manual);
        // Must be an ASSERT: the checks below dereference both optionals. Once the two agree, an
        // empty result means the row expected none, and the loop moves on.
        ASSERT_EQ(made.has_value(), c.url.has_value());
        if (!made)
            continue;
        EXPECT_EQ(made->browse.kind, SourceKind::singleMedia);
        EXPECT_EQ(made->browse.url, *c.url);
        EXPECT_EQ(made->browse.platform, c.platform);
        ASSERT_EQ(made->selection.size(), 1);
        const SourceSelectedEntry& entry = made->selection.first();
        EXPECT_EQ(entry.key.mediaId, c.mediaId);
        EXPECT_EQ(entry.key.platform, c.platform);
        EXPECT_EQ(entry.sourceUrl, *c.url);
        EXPECT_EQ(entry.url, c.url);
        // The comparison with kVideoId is true for the YouTube rows and false for the "url:" ones,
        // so one line checks both ways: a video id gives a stable identity and a thumbnail, a
        // plain URL gives neither.
        EXPECT_EQ(entry.hasStableMediaIdentity, c.mediaId == kVideoId);
        EXPECT_EQ(entry.thumbnailUrl.has_value(), c.mediaId == kVideoId);
        EXPECT_EQ(made->browse.thumbnailUrl, entry.thumbnailUrl);
        EXPECT_FALSE(made->createFolder);
        EXPECT_FALSE(made->createPlayerPlaylist);
    }
}

// Checks the order in which the save folder is picked. With /tiktok, /preset and /downloads all
// given, a TikTok link goes to /tiktok, while a Vimeo link passes over the profile and goes to
// /preset.
TEST(HeroAutoStartSubmission, SavesIntoTheTikTokFolderThenThePresetsThenTheGeneralOne)
{
    const QString tiktok = QStringLiteral("https://www.tiktok.com/@someone/video/7300000000000000000");
    const QString vimeo = QStringLiteral("https://vimeo.com/76979871");
    struct Case {
        const char* name;
        QString link;
        std::optional<QString> profileFolder;
        std::optional<QString> presetFolder;
        QString expected;
    };
    // A folder of two blanks counts as not set, so that row falls through to /downloads just as
    // the row with no folders does.
    const std::vector<Case> cases = {
        {"TikTok profile first", tiktok, QStringLiteral("/tiktok"), QStringLiteral("/preset"), QStringLiteral("/tiktok")},
        {"TikTok without a profile folder", tiktok, std::nullopt, QStringLiteral("/preset"), QStringLiteral("/preset")},
        {"the profile is TikTok's only", vimeo, QStringLiteral("/tiktok"), QStringLiteral("/preset"), QStringLiteral("/preset")},
        {"a blank preset folder", vimeo, std::nullopt, QStringLiteral("  "), QStringLiteral("/downloads")},
        {"nothing set", tiktok, std::nullopt, std::nullopt, QStringLiteral("/downloads")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatPresetExtended preset;
        preset.saveLocation = c.presetFolder;
        TikTokDownloadOptions profile;
        profile.saveLocation = c.profileFolder;
        // Set to a value the test can recognise afterwards, to show that replacing the profile's
        // folder leaves its other options alone.
        profile.mp3Audio = true;
        const std::optional<SourceBrowseDownloadSubmission> made =
            heroAutoStartSubmission(QStringLiteral("/downloads"), c.link, preset, false, profile);
        ASSERT_TRUE(made.has_value());
        // The chosen folder is written into both the preset and the TikTok options, for the Vimeo
        // rows as well, so the two can't disagree about where the file goes.
        EXPECT_EQ(made->preset.saveLocation, c.expected);
        EXPECT_EQ(made->tiktokOptions.saveLocation, c.expected);
        EXPECT_TRUE(made->tiktokOptions.mp3Audio) << "the rest of the profile is kept";
    }
}

// Takes the future by value so that the coroutine frame keeps its own copy while it is suspended
// on the gate.
QCoro::Task<> heroWaitFor(QFuture<void> gate)
{
    co_await gate;
}

QCoro::Task<> heroFail()
{
    // The co_return after the throw is never reached, but it makes this function a coroutine. The
    // exception is therefore kept in the task and rethrown to whoever awaits it, instead of
    // leaving the call itself.
    throw std::runtime_error("start failed");
    co_return;
}

// Holds a first run open with a gate, tries a second one meanwhile, then lets the first end.
// Afterwards a run that throws must reach the caller as an exception and still leave the guard
// free.
TEST(HeroDownloadAdmission, ASecondRunWhileOneRunsIsDroppedAndAFailureFreesTheGuard)
{
    HeroDownloadAdmission admission;
    QStringList changes;
    // Notes the state as seen from inside the callback, so the list also proves that the flag has
    // already changed by the time the callback is called.
    auto changed = [&] { changes << (admission.busy() ? QStringLiteral("busy") : QStringLiteral("free")); };
    QPromise<void> gate;
    gate.start();
    int runs = 0;
    // A QCoro task starts running when it is created, so this one has already reached the gate
    // when the call returns. It is kept in a variable and awaited after the gate is finished.
    QCoro::Task<> first = admission.run(
        [&] {
            ++runs;
            return heroWaitFor(gate.future());
        },
        changed);
    EXPECT_TRUE(admission.busy());
    // The gate is still closed here, so this await can return only because a dropped run ends at
    // once and does not queue behind the first.
    awaitTask(admission.run(
        [&] {
            ++runs;
            return heroWaitFor(QtFuture::makeReadyFuture());
        },
        changed));
    EXPECT_EQ(runs, 1) << "the second press did nothing";
    gate.finish();
    awaitTask(std::move(first));
    EXPECT_FALSE(admission.busy());
    // Exactly one pair: the dropped run must not report a change, or the list would hold further
    // entries.
    EXPECT_EQ(changes, (QStringList{QStringLiteral("busy"), QStringLiteral("free")}));

    changes.clear();
    EXPECT_THROW(awaitTask(admission.run([] { return heroFail(); }, changed)), std::runtime_error);
    EXPECT_FALSE(admission.busy());
    EXPECT_EQ(changes, (QStringList{QStringLiteral("busy"), QStringLiteral("free")}));
}

// What the one-click road was asked, in order.
struct HeroCalls {
    QStringList steps;
    QList<SourceBrowseDownloadSubmission> accepted;
    QStringList analysed;
};

// Parameters are taken by value because the coroutine is still suspended on the gate after the
// calling lambda has returned. The call is logged before the wait, so an acceptance shows up even
// while it is held.
QCoro::Task<bool> heroAcceptAfter(std::shared_ptr<HeroCalls> calls, QFuture<void> gate, SourceBrowseDownloadSubmission submission)
{
    calls->steps << QStringLiteral("accept");
    calls->accepted << submission;
    co_await gate;
    co_return true;
}

QCoro::Task<> heroSynchronized(std::shared_ptr<HeroCalls> calls)
{
    calls->steps << QStringLiteral("synchronize");
    co_return;
}

// Builds the real home screen over recording callbacks, so a test can read from the log which road
// a press took and in what order.
class HeroHeaderStart : public HomeStartScreenTest {
protected:
    // The screen with the one-click road when `oneClick`, whose acceptances wait for `gate`.
    void makeScreen(HomePresetChoice preset, bool oneClick, QFuture<void> gate = QtFuture::makeReadyFuture())
    {
        HomeScreenDependencies deps;
        deps.analyse = [this](QString url) {
            calls->analysed << url;
            return analysis->call(url);
        };
        // The empty deleter lends the use case to the screen: the fixture's useCase stays its
        // owner, and dropping this shared_ptr must not delete it.
        deps.start.startDownload = std::shared_ptr<StartDownloadUseCase>(useCase.get(), [](StartDownloadUseCase*) {});
        deps.repository = repository;
        deps.settings = [this] {
            SettingsState state;
            state.downloadPath = save;
            return state;
        };
        deps.activePreset = [preset] { return preset; };
        if (oneClick) {
            // The lambdas hold the log itself and not this->calls, so a test that puts a new log
            // in place gets no late entries there from an earlier screen.
            const std::shared_ptr<HeroCalls> log = calls;
            deps.hero.accept = [log, gate](QWidget*, SourceBrowseDownloadSubmission submission) {
                return heroAcceptAfter(log, gate, std::move(submission));
            };
            deps.history.reveal = [log](QWidget*) { log->steps << QStringLiteral("reveal"); };
            deps.history.synchronize = [log](QWidget*) { return heroSynchronized(log); };
        }
        // Runs last, just before the screen is built, so it can replace any callback set above. It
        // has to be assigned before makeScreen is called.
        if (tweak)
            tweak(deps);
        screen = std::make_unique<HomeScreen>(std::move(deps));
        screen->resize(900, 600);
        screen->show();
    }
    std::shared_ptr<HeroCalls> calls = std::make_shared<HeroCalls>();
    std::function<void(HomeScreenDependencies&)> tweak;
};

// Stands in for the playlist sheet. The step name records the defer flag, and the preset carries a
// name by which the test can tell it from the active one.
QCoro::Task<std::optional<std::pair<QString, FormatPresetExtended>>> heroSheetChose(std::shared_ptr<HeroCalls> calls, bool defer,
                                                                                   QString video)
{
    calls->steps << (defer ? QStringLiteral("sheet deferring") : QStringLiteral("sheet"));
    FormatPresetExtended preset;
    preset.name = QStringLiteral("from the sheet");
    co_return std::make_pair(video, preset);
}

// With the acceptance held at the gate, the screen must already be busy and a second press must
// end without a second acceptance. The steps then show the history revealed before the acceptance
// and synchronized after it.
TEST_F(HeroHeaderStart, ASingleLinkIsAcceptedAtOnceAndASecondPressMeanwhileDoesNothing)
{
    QPromise<void> gate;
    gate.start();
    makeScreen(HomePresetChoice{}, true, gate.future());
    screen->urlField()->setText(QStringLiteral("https://youtu.be/dQw4w9WgXcQ"));
    QCoro::Task<> first = screen->startDownloadFromHeader();
    EXPECT_TRUE(screen->isBusy());
    awaitTask(screen->startDownloadFromHeader());
    gate.finish();
    awaitTask(std::move(first));
    QTest::qWait(0);

    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(calls->steps, (QStringList{QStringLiteral("reveal"), QStringLiteral("accept"), QStringLiteral("synchronize")}));
    ASSERT_EQ(calls->accepted.size(), 1);
    EXPECT_EQ(calls->accepted.first().browse.url, kWatch);
    // The active preset names no folder here, so the download path from the settings is filled in.
    EXPECT_EQ(calls->accepted.first().preset.saveLocation, save);
    EXPECT_TRUE(calls->analysed.isEmpty()) << "nothing is analysed before the execution";
    EXPECT_TRUE(screen->urlField()->text().isEmpty()) << "the accepted link leaves the field";
}

TEST_F(HeroHeaderStart, ASecondPressWhileTheLinkIsAnalysedSaysSoAndStartsNothing)
{
    const QString page = server.url(QStringLiteral("/nothing-here")).toString();
    auto held = std::make_shared<QPromise<Result<VideoInfo>>>();
    held->start();
    // Replaces the fixture's analysis with a future the test finishes itself, which keeps the
    // first press in its analysis for as long as needed.
    tweak = [this, held](HomeScreenDependencies& deps) {
        const std::shared_ptr<HeroCalls> log = calls;
        deps.analyse = [log, held](QString url) {
            log->analysed << url;
            return held->future();
        };
    };
    // Manual mode sends the press down the start road although the one-click callbacks are wired.
    HomePresetChoice manual;
    manual.useManualMode = true;
    makeScreen(manual, true);
    screen->urlField()->setText(page);
    QCoro::Task<> first = screen->startDownloadFromHeader();
    // Waits until the extraction has really begun, so that the second press meets a running
    // analysis. No message may be showing yet, or the one checked below could not be put down to
    // that press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->extraction().state().isExtracting; }, 60000));
    EXPECT_TRUE(shownSnack().isEmpty());

    awaitTask(screen->startDownloadFromHeader());
    EXPECT_EQ(shownSnack(), Localization::instance().tr(QStringLiteral("home.extractionInProgress")));
    EXPECT_EQ(calls->analysed, QStringList{page}) << "the second press analyses nothing";

    // The result is added before finish, which closes the promise. Until then the first task can't
    // end, so awaiting it earlier would only run into the time limit.
    held->addResult(Result<VideoInfo>::failure(AppException::network(QStringLiteral("held analysis ends"))));
    held->finish();
    awaitTask(std::move(first), std::chrono::seconds(120));
    EXPECT_EQ(calls->analysed, QStringList{page});
}

TEST_F(HeroHeaderStart, APlaylistsOwnVideoChosenAloneInItsSheetStartsInOneClick)
{
    const QString playlist = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL123");
    tweak = [this](HomeScreenDependencies& deps) {
        const std::shared_ptr<HeroCalls> log = calls;
        deps.showPlaylistSheet = [log](QWidget*, QString, bool defer) {
            return heroSheetChose(log, defer, QStringLiteral("https://youtu.be/dQw4w9WgXcQ"));
        };
    };
    makeScreen(HomePresetChoice{}, true);
    screen->urlField()->setText(playlist);
    awaitTask(screen->startDownloadFromHeader());
    QTest::qWait(0);
    // The sheet is told to defer when the preset decides, and its answer then goes down the
    // one-click road. The short link it returns is accepted as kWatch, under the preset from the
    // sheet.
    EXPECT_EQ(calls->steps, (QStringList{QStringLiteral("sheet deferring"), QStringLiteral("reveal"), QStringLiteral("accept"),
                                         QStringLiteral("synchronize")}));
    ASSERT_EQ(calls->accepted.size(), 1);
    EXPECT_EQ(calls->accepted.first().browse.url, kWatch);
    EXPECT_EQ(calls->accepted.first().preset.name, QStringLiteral("from the sheet"));
    EXPECT_TRUE(calls->analysed.isEmpty());
    EXPECT_TRUE(screen->urlField()->text().isEmpty()) << "the playlist link leaves the field";

    // In manual mode the sheet analyses the video itself and the video takes the start road.
    calls = std::make_shared<HeroCalls>();
    HomePresetChoice manual;
    manual.useManualMode = true;
    const QString clip = server.url(QStringLiteral("/missing.mp4")).toString();
    // Must be replaced before the next makeScreen, since the tweak from the first half would still
    // answer with the YouTube link.
    tweak = [this, clip](HomeScreenDependencies& deps) {
        const std::shared_ptr<HeroCalls> log = calls;
        deps.showPlaylistSheet = [log, clip](QWidget*, QString, bool defer) { return heroSheetChose(log, defer, clip); };
    };
    makeScreen(manual, true);
    screen->urlField()->setText(playlist);
    awaitTask(screen->startDownloadFromHeader(), std::chrono::seconds(120));
    // value(0) gives an empty string for an empty list, so a sheet that was never shown fails the
    // comparison instead of ending the run.
    EXPECT_EQ(calls->steps.value(0), QStringLiteral("sheet"));
    EXPECT_TRUE(calls->accepted.isEmpty());
    EXPECT_EQ(calls->analysed, QStringList{clip});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isBusy(); }, 60000));
}

// Three separate reasons lead to the start road, and each must end in one analysis of the typed
// text and no acceptance.
TEST_F(HeroHeaderStart, ManualModeOtherInputsAndABuildWithoutTheRoadTakeTheStartRoad)
{
    const QString page = server.url(QStringLiteral("/nothing-here")).toString();
    const QString clip = server.url(QStringLiteral("/missing.mp4")).toString();
    // The first and last rows share the clip link, which has the form of a media file. What holds
    // it back is manual mode in one and the absent callbacks in the other.
    const struct {
        const char* name;
        QString text;
        bool manual;
        bool oneClick;
    } cases[] = {
        {"manual mode", clip, true, true},
        {"a page that is no media file", page, false, true},
        {"a build without the one-click road", clip, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls = std::make_shared<HeroCalls>();
        HomePresetChoice preset;
        preset.useManualMode = c.manual;
        makeScreen(preset, c.oneClick);
        screen->urlField()->setText(c.text);
        awaitTask(screen->startDownloadFromHeader(), std::chrono::seconds(120));
        EXPECT_TRUE(calls->accepted.isEmpty());
        EXPECT_EQ(calls->analysed, QStringList{c.text});
        // The screen may still be busy when the task ends, so the row waits for it to settle
        // before the screen is destroyed and the next one is built.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isBusy(); }, 60000));
        screen.reset();
    }
}

} // namespace
} // namespace tarvo::test
