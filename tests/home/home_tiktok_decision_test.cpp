// An analysed TikTok post typed on home follows its download profile: the profile's outputs start
// as one post (one selection id), manual mode asks the post dialog and a closed dialog starts
// nothing, and a profile whose outputs the post lacks is refused with the notice.
#include "home/home_start_screen_test.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Builds an offer whose id sits unchanged in encryptedUrl, so tests can compare ids directly. The
// label is everything from the third colon-separated field on: "gallerydl:tiktok:photo:2" gives
// "photo:2" and "gallerydl:tiktok:audio" gives "audio".
Quality htQuality(const QString& id, MediaType type)
{
    Quality q;
    q.encryptedUrl = id;
    q.qualityText = id.section(QLatin1Char(':'), 2);
    q.mediaType = type;
    return q;
}

// A photo post of three pictures with its sound, as the post catalogue lists it.
VideoInfo htPhotoPost(const QString& url)
{
    VideoInfo info;
    info.url = url;
    info.title = QStringLiteral("Three pictures");
    info.extractor = QStringLiteral("tiktok");
    info.platform = QStringLiteral("tiktok");
    info.uploader = QStringLiteral("someone");
    info.downloadMethod = QStringLiteral("gallery-dl");
    // Order matters to the tests: pictures 1 to 3 come first and the sound last. The batch test
    // compares the ids in this order, and the sheet test picks by position.
    for (int i = 1; i <= 3; ++i)
        info.availableQualities << htQuality(QStringLiteral("gallerydl:tiktok:photo:%1").arg(i), MediaType::image);
    info.availableQualities << htQuality(QStringLiteral("gallerydl:tiktok:audio"), MediaType::audio);
    return info;
}

using HomeTikTokDecision = HomeStartScreenTest;

TEST_F(HomeTikTokDecision, APostStartsItsProfilesOutputsAsOnePost)
{
    const QString link = QStringLiteral("https://www.tiktok.com/@someone/photo/7300000000000000001");
    // Leaves the photos option at its default, so the expected four outputs are the three pictures
    // plus the sound.
    TikTokDownloadOptions photosAndMp3;
    photosAndMp3.hdVideo = false;
    photosAndMp3.mp3Audio = true;
    // Video is the one kind of output the post does not list, so with photos switched off this
    // profile finds nothing to start.
    TikTokDownloadOptions sdOnly;
    sdOnly.hdVideo = false;
    sdOnly.photos = false;
    sdOnly.sdVideo = true;
    const struct {
        const char* name;
        bool manual;
        std::optional<TikTokDownloadOptions> chosen; // none: the post dialog was closed
        int started;
        bool unavailable;
    } cases[] = {
        {"the saved profile", false, photosAndMp3, 4, false},
        {"manual, the dialog's choice", true, photosAndMp3, 4, false},
        {"manual, the dialog closed", true, std::nullopt, 0, false},
        {"outputs the post lacks", false, sdOnly, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<bool> asked;
        HomePresetChoice preset;
        preset.useManualMode = c.manual;
        HomeScreenDependencies deps;
        // The analysis is already finished when it is asked for and always yields the photo post,
        // so the outcome depends on the profile and not on a network reply.
        deps.analyse = [link](QString) { return QtFuture::makeReadyFuture(Result<VideoInfo>::success(htPhotoPost(link))); };
        // The fixture keeps ownership of the use case. The empty deleter lets the screen hold a
        // shared_ptr to it without deleting it when the screen goes.
        deps.start.startDownload = std::shared_ptr<StartDownloadUseCase>(useCase.get(), [](StartDownloadUseCase*) {});
        // Stands in for the profile lookup and its dialog: it notes whether it was told to ask,
        // then returns the case's choice. The captures live in the closure and not in the
        // coroutine frame, so the closure has to outlive the task; the screen's dependencies hold
        // it.
        deps.start.tiktokProfile = [&asked, chosen = c.chosen](QWidget*, QString, bool ask)
            -> QCoro::Task<std::optional<TikTokDownloadOptions>> {
            asked << ask;
            co_return chosen;
        };
        deps.repository = repository;
        deps.settings = [this] {
            SettingsState settings;
            settings.downloadPath = save;
            settings.usePlatformSubfolders = false;
            settings.autoStartDownloads = false;
            return settings;
        };
        deps.activePreset = [preset] { return preset; };
        // The assignment destroys the previous case's screen only after the new one has been
        // constructed.
        screen = std::make_unique<HomeScreen>(std::move(deps));
        screen->resize(900, 600);
        screen->show();

        // All cases write to one repository, so rows pile up: the second case already begins with
        // the four rows of the first. New rows are found by comparing ids with this snapshot.
        const QList<DownloadEntity> before = records();
        screen->urlField()->setText(link);
        awaitTask(screen->startDownloadFromHeader(), std::chrono::seconds(60));
        // Compares the whole list, so the profile must be requested exactly once, with the manual
        // flag passed on as the ask argument.
        EXPECT_EQ(asked, QList<bool>{c.manual});
        QList<DownloadEntity> made;
        for (const DownloadEntity& row : records())
            if (std::none_of(before.cbegin(), before.cend(), [&](const DownloadEntity& b) { return b.id == row.id; }))
                made << row;
        ASSERT_EQ(made.size(), c.started);
        // Checked in both directions: the notice has to appear for the profile that cannot be
        // served and stay away otherwise, including after a closed dialog.
        EXPECT_EQ(shownSnack().contains(QStringLiteral("This post offers no downloadable files")), c.unavailable)
            << shownSnack().toStdString();
        // With no rows the set of selection ids would be empty and the check for exactly one would
        // fail.
        if (made.isEmpty())
            continue;
        QSet<QString> selections;
        for (const DownloadEntity& row : made) {
            EXPECT_EQ(row.sourceKind, QStringLiteral("tiktok_post"));
            // A row without a selection id adds an empty string. Four rows all lacking one would
            // still give a set of size one, which is why the empty string is ruled out separately
            // below.
            selections << row.sourceSelectionId.value_or(QString());
        }
        EXPECT_EQ(selections.size(), 1) << "the outputs of one start are one post";
        EXPECT_FALSE(selections.contains(QString()));
    }
}

// A TikTok post among the links of a batch follows the same profile: the plan takes the profile's
// outputs (saved where the preset saves when the profile names no folder) and they start as one
// post; manual mode asks the post dialog, a closed dialog leaves the item, a profile the post
// cannot serve is no match.
TEST_F(HomeTikTokDecision, ABatchItemOfAPostPlansItsProfilesOutputsAndStartsThemAsOnePost)
{
    const QString link = QStringLiteral("https://www.tiktok.com/@someone/photo/7300000000000000002");
    TikTokDownloadOptions photosAndMp3;
    photosAndMp3.hdVideo = false;
    photosAndMp3.mp3Audio = true;
    TikTokDownloadOptions sdOnly;
    sdOnly.hdVideo = false;
    sdOnly.photos = false;
    sdOnly.sdVideo = true;
    // Differs from settings.downloadPath, so the base path check can tell the preset's folder from
    // the general one.
    const QString presetFolder = save + QStringLiteral("/preset-folder");
    const struct {
        const char* name;
        bool manual;
        std::optional<TikTokDownloadOptions> chosen;
        BatchDownloadPlanOutcome outcome;
        int started;
    } cases[] = {
        {"the saved profile", false, photosAndMp3, BatchDownloadPlanOutcome::ready, 4},
        {"manual, the dialog's choice", true, photosAndMp3, BatchDownloadPlanOutcome::ready, 4},
        {"manual, the dialog closed", true, std::nullopt, BatchDownloadPlanOutcome::cancelled, 0},
        {"outputs the post lacks", false, sdOnly, BatchDownloadPlanOutcome::noMatch, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<bool> asked;
        HomePresetChoice preset;
        preset.useManualMode = c.manual;
        preset.config.saveLocation = presetFolder;
        HomeScreenDependencies deps;
        deps.start.startDownload = std::shared_ptr<StartDownloadUseCase>(useCase.get(), [](StartDownloadUseCase*) {});
        deps.start.tiktokProfile = [&asked, chosen = c.chosen](QWidget*, QString, bool ask)
            -> QCoro::Task<std::optional<TikTokDownloadOptions>> {
            asked << ask;
            co_return chosen;
        };
        deps.repository = repository;
        // Kept as a local and not built inside the callback, because executeBatchDownloadPlan is
        // later handed the same settings that planning could read.
        SettingsState settings;
        settings.downloadPath = save;
        settings.usePlatformSubfolders = false;
        settings.autoStartDownloads = false;
        deps.settings = [settings] { return settings; };
        deps.activePreset = [preset] { return preset; };
        screen = std::make_unique<HomeScreen>(std::move(deps));
        screen->resize(900, 600);
        screen->show();

        const VideoInfo info = htPhotoPost(link);
        // Planning and starting are separate steps here. The profile is requested while planning,
        // so a closed dialog or a profile without a match is already settled in plan.outcome
        // before anything is executed.
        const BatchDownloadPlan plan = awaitTask(screen->batches().planBatchDownloadDecision(info, {}, 2));
        EXPECT_EQ(asked, QList<bool>{c.manual});
        ASSERT_EQ(plan.outcome, c.outcome);
        // The remaining checks read the plan's config and start it, which applies to a ready plan
        // alone.
        if (plan.outcome != BatchDownloadPlanOutcome::ready)
            continue;
        // Stops the case before the dereference of plan.config below; an EXPECT would carry on
        // into it.
        ASSERT_TRUE(plan.config && plan.tiktokOptions);
        EXPECT_TRUE(plan.startsWholeConfig);
        QStringList ids;
        for (const Quality& q : plan.config->selectedQualities)
            ids << q.encryptedUrl;
        // List equality includes order: the pictures as the post lists them, then the sound, with
        // nothing extra.
        EXPECT_EQ(ids, (QStringList{"gallerydl:tiktok:photo:1", "gallerydl:tiktok:photo:2", "gallerydl:tiktok:photo:3",
                                    "gallerydl:tiktok:audio"}));
        EXPECT_EQ(plan.effectiveBasePath(), presetFolder);

        const QList<DownloadEntity> before = records();
        const BatchDownloadDecision decision =
            awaitTask(screen->batches().executeBatchDownloadPlan(info, plan, {}, settings, {}), std::chrono::seconds(60));
        EXPECT_EQ(decision.outcome, BatchDownloadOutcome::started);
        // The returned ids are counted apart from the database rows, so the decision has to report
        // all four outputs and not just one for the post.
        EXPECT_EQ(decision.startedDownloadIds.size(), c.started);
        QSet<QString> selections;
        for (const DownloadEntity& row : records())
            if (std::none_of(before.cbegin(), before.cend(), [&](const DownloadEntity& b) { return b.id == row.id; })) {
                EXPECT_EQ(row.sourceKind, QStringLiteral("tiktok_post"));
                selections << row.sourceSelectionId.value_or(QString());
            }
        EXPECT_EQ(selections.size(), 1) << "the outputs of one item are one post";
    }
}

// An item of a playlist execution is planned from the execution's preset without asking: an
// audio-only preset names its own audio format (no offer looked up), a gallery of images takes
// all of them, and a caller that stopped gets nothing.
TEST_F(HomeTikTokDecision, APlaylistItemIsPlannedFromTheExecutionsPresetWithoutAsking)
{
    // Sets neither activePreset nor tiktokProfile: the preset reaches the planner as an argument.
    HomeScreenDependencies deps;
    deps.start.startDownload = std::shared_ptr<StartDownloadUseCase>(useCase.get(), [](StartDownloadUseCase*) {});
    deps.repository = repository;
    deps.settings = [] { return SettingsState{}; };
    screen = std::make_unique<HomeScreen>(std::move(deps));
    screen->resize(900, 600);
    screen->show();
    // The planner takes a predicate that says whether its caller still wants the result; this one
    // never stops it.
    const auto going = [] { return true; };

    FormatPresetExtended audio;
    audio.name = QStringLiteral("Podcast");
    audio.audioOnly = true;
    // With "auto" as container the plan is expected to settle on MP3, and the bitrate of 192 shows
    // up both in the label and in tbr.
    audio.containerFormat = QStringLiteral("auto");
    audio.audioBitrate = 192;
    audio.saveLocation = save + QStringLiteral("/podcasts");
    VideoInfo talk;
    talk.url = QStringLiteral("https://www.youtube.com/watch?v=aaaaaaaaaaa");
    talk.title = QStringLiteral("A talk");
    // The talk offers a single video and no audio, so the expected "ytdlp:audio:mp3" cannot have
    // been picked from its list.
    talk.availableQualities << htQuality(QStringLiteral("ytdlp:video:137"), MediaType::video);
    const BatchDownloadPlan spoken = awaitTask(screen->batches().planPlaylistPresetDownload(going, audio, talk));
    ASSERT_EQ(spoken.outcome, BatchDownloadPlanOutcome::ready);
    ASSERT_TRUE(spoken.quality && spoken.config);
    EXPECT_EQ(spoken.quality->encryptedUrl, QStringLiteral("ytdlp:audio:mp3"));
    EXPECT_EQ(spoken.quality->qualityText, QStringLiteral("MP3 · 192kbps"));
    EXPECT_EQ(spoken.quality->mediaType, MediaType::audio);
    EXPECT_TRUE(spoken.quality->isAudioOnly);
    EXPECT_EQ(spoken.quality->tbr, 192.0);
    EXPECT_EQ(spoken.effectiveBasePath(), audio.saveLocation);
    // One chosen quality is started here, unlike the TikTok batch plan, which sets this flag
    // because all its selected outputs start together.
    EXPECT_FALSE(spoken.startsWholeConfig);

    VideoInfo gallery;
    gallery.url = QStringLiteral("https://images.example.org/album/1");
    // The single image comes first and the entry for all three second, so taking the first offer
    // would fail the check.
    gallery.availableQualities << htQuality(QStringLiteral("gallerydl:image:1"), MediaType::image)
                               << htQuality(QStringLiteral("gallerydl:all:3"), MediaType::image);
    const BatchDownloadPlan pictures = awaitTask(screen->batches().planPlaylistPresetDownload(going, FormatPresetExtended{}, gallery));
    ASSERT_EQ(pictures.outcome, BatchDownloadPlanOutcome::ready);
    EXPECT_EQ(pictures.quality->encryptedUrl, QStringLiteral("gallerydl:all:3"));

    // Same preset and talk as the ready plan above; only the predicate differs, so the
    // cancellation comes from the caller having stopped.
    EXPECT_EQ(awaitTask(screen->batches().planPlaylistPresetDownload([] { return false; }, audio, talk)).outcome,
              BatchDownloadPlanOutcome::cancelled);
}
// A post's outputs are created under the queue's hold: no pass may start the first before the
// last exists, each waits queued, and the hold ends once. A popup's direct download then starts
// them now in the order they were created; a link typed on home leaves them to the queue.
TEST_F(HomeTikTokDecision, APostsOutputsAreCreatedUnderTheQueuesHoldAndAPopupStartsThemInOrder)
{
    const QString link = QStringLiteral("https://www.tiktok.com/@someone/photo/7300000000000000002");
    TikTokDownloadOptions photosAndMp3;
    photosAndMp3.hdVideo = false;
    photosAndMp3.mp3Audio = true;
    for (const bool popup : {false, true}) {
        SCOPED_TRACE(popup ? "a popup's direct download" : "typed on home");
        QStringList events;
        // A row count serves as the snapshot here, and records().mid(before) then yields the new
        // rows. That relies on the repository listing later rows after earlier ones. The second
        // pass begins at 4.
        const qsizetype before = records().size();
        const auto made = [&] { return records().size() - before; };
        HomeScreenDependencies deps;
        deps.analyse = [link](QString) { return QtFuture::makeReadyFuture(Result<VideoInfo>::success(htPhotoPost(link))); };
        deps.start.startDownload = std::shared_ptr<StartDownloadUseCase>(useCase.get(), [](StartDownloadUseCase*) {});
        deps.start.tiktokProfile = [photosAndMp3](QWidget*, QString, bool) -> QCoro::Task<std::optional<TikTokDownloadOptions>> {
            co_return photosAndMp3;
        };
        // Each event carries the number of rows made so far, which turns the order of hold and
        // creation into text: "hold after 0" means before the first output, "release after 4"
        // means after the last.
        deps.start.beginDispatchHold = [&] { events << QStringLiteral("hold after %1").arg(made()); };
        deps.start.endDispatchHold = [&] { events << QStringLiteral("release after %1").arg(made()); };
        // Notes the id and starts nothing, so a popup's rows keep the queued status that is
        // checked at the end.
        deps.start.startNow = [&](qint64 id) -> QCoro::Task<> {
            events << QStringLiteral("start %1").arg(id);
            co_return;
        };
        deps.repository = repository;
        deps.settings = [this] {
            SettingsState settings;
            settings.downloadPath = save;
            settings.usePlatformSubfolders = false;
            // Switched on here, unlike in the other post tests, so the rows have to stay queued
            // even though automatic starting is allowed.
            settings.autoStartDownloads = true;
            return settings;
        };
        deps.activePreset = [] { return HomePresetChoice{}; };
        screen = std::make_unique<HomeScreen>(std::move(deps));
        screen->resize(900, 600);
        screen->show();
        QList<qint64> created;
        if (popup) {
            // The popup path returns the entities it created, and their order is the one the start
            // events are compared with. The typed path below has to read its rows back from the
            // repository.
            for (const DownloadEntity& d :
                 awaitTask(screen->start().startCaptureLink(link, std::nullopt, false, ProxyRouteSnapshot{}), std::chrono::seconds(60)).created)
                created << d.id;
        } else {
            screen->urlField()->setText(link);
            awaitTask(screen->startDownloadFromHeader(), std::chrono::seconds(60));
            for (const DownloadEntity& d : records().mid(before))
                created << d.id;
        }
        ASSERT_EQ(created.size(), 4);
        // The full list is compared, so one hold and one release are allowed, in that order. For a
        // popup the four starts must follow the release; for a typed link any start event at all
        // would fail.
        QStringList expected{QStringLiteral("hold after 0"), QStringLiteral("release after 4")};
        if (popup)
            for (qint64 id : created)
                expected << QStringLiteral("start %1").arg(id);
        EXPECT_EQ(events, expected);
        for (const DownloadEntity& d : records().mid(before))
            EXPECT_EQ(d.status, DownloadStatus::queued) << "created without starting on its own";
    }
}

// Without a download profile a post is decided as any link; the outputs the user picks in the
// quick download sheet are still one post, under one selection id.
TEST_F(HomeTikTokDecision, APostsOutputsChosenInTheSheetAreOnePost)
{
    const QString link = QStringLiteral("https://www.tiktok.com/@someone/photo/7300000000000000003");
    HomeScreenDependencies deps;
    deps.analyse = [link](QString) { return QtFuture::makeReadyFuture(Result<VideoInfo>::success(htPhotoPost(link))); };
    deps.start.startDownload = std::shared_ptr<StartDownloadUseCase>(useCase.get(), [](StartDownloadUseCase*) {});
    // Stands in for the sheet and picks pictures 1 and 2 plus the sound. Picture 3 is left out, so
    // three rows show that the choice was followed and not the whole post.
    deps.start.chooseDownloadConfig = [](QWidget*, VideoInfo info, QString) -> QCoro::Task<std::optional<DownloadConfig>> {
        DownloadConfig chosen;
        chosen.selectedQualities = info.availableQualities.mid(0, 2) << info.availableQualities.last();
        co_return chosen;
    };
    deps.repository = repository;
    deps.settings = [this] {
        SettingsState settings;
        settings.downloadPath = save;
        settings.usePlatformSubfolders = false;
        settings.autoStartDownloads = false;
        return settings;
    };
    deps.activePreset = [] { return HomePresetChoice{FormatPresetExtended{}, true}; };
    screen = std::make_unique<HomeScreen>(std::move(deps));
    screen->resize(900, 600);
    screen->show();
    screen->urlField()->setText(link);
    awaitTask(screen->startDownloadFromHeader(), std::chrono::seconds(60));
    // Takes every row without an earlier snapshot, which works because this test makes a single
    // start and expects the fixture's database to be empty before it.
    const QList<DownloadEntity> made = records();
    ASSERT_EQ(made.size(), 3);
    QSet<QString> selections;
    for (const DownloadEntity& row : made) {
        EXPECT_EQ(row.sourceKind, QStringLiteral("tiktok_post"));
        selections << row.sourceSelectionId.value_or(QString());
    }
    EXPECT_EQ(selections.size(), 1) << "the outputs of one choice are one post";
    // Rules out the case where all three rows lack an id, which the size check alone would accept.
    EXPECT_FALSE(selections.contains(QString()));
}

} // namespace
} // namespace tarvo::test
