// The home screen's start road in-process: the real screen over a real database, Debian's yt-dlp
// and ffmpeg, and media served from 127.0.0.1; the analysis is held by the test where the order of
// events matters.
#include "core/database/sql_value.h"
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include "core/database/app_database.h"
#include "core/navigation/website_download_deep_link.h"
#include "features/vault/domain/entities/vault_download_destination.h"
#include "core/database/queries/download_rows.h"
#include "features/downloads/domain/entities/preset_download_config.h"
#include "core/errors/general_errors.h"
#include "download_start/start_fixture.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/home/presentation/providers/home_execution_composition.h"
#include "features/downloads/domain/entities/cookie_file_lease.h"
#include "core/l10n/localization.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/repositories/playlist_context_stamps.h"
#include "features/downloads/domain/entities/download_intent_key.h"
#include "features/downloads/domain/entities/playlist_group_ids.h"
#include "features/downloads/data/cache/extraction_cache.h"
#include "features/downloads/data/cache/extraction_cache_service.h"
#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "shell/home_screen_composition.h"
#include "core/config/brand_config.h"
#include "features/home/presentation/header/batch_url_import_dialog.h"
#include "features/home/presentation/header/clipboard_video_preview.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/header/glassmorphism_header.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "support/local_network.h"
#include "support/http_connect_proxy.h"
#include "support/fake_clock.h"
#include "support/test_paths.h"
#include "features/floating_capture/data/clipboard_monitor_service.h"
#include "support/test_clipboard_source.h"
#include "features/downloads/domain/rules/download_path_suggestion_service.h"
#include "core/utils/platform_detector.h"
#include "features/floating_capture/data/lightweight_preview_service.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/vault/data/vault_capacity_repository_impl.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/home/presentation/home/home_playlist_batch.h"
#include "features/library/data/repositories/library_repository_impl.h"
#include "features/library/data/services/library_download_destinations.h"
#include "features/library/data/services/library_root_service.h"
#include "features/library/domain/entities/library_organization_context.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QLabel>
#include <QLineEdit>
#include "core/widgets/app_snack_bar.h"
#include "features/settings/domain/entities/platform_quality_preference.h"
#include <QListView>
#include <QPromise>
#include <QPushButton>
#include <QCoroFuture>
#include <QUuid>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Checks how links become downloads on the home screen: first the decision rules, as plain
// functions over tables of cases, then the whole road through a shown HomeScreen. For the road,
// HomeScreenRoad borrows its base fixture's database, repository, use case and server, and
// makeScreen() wires them into a screen whose hooks a test may replace. A test fills the field or
// calls a controller, awaits the coroutine and reads the stored records; it hands rows back
// through setDownloads() where the screen must know what is running. Held promises and recording
// structs fix the order of events.
Quality videoQuality(const QString& text, const QString& id)
{
    Quality q;
    q.qualityText = text;
    q.encryptedUrl = id;
    q.mediaType = MediaType::video;
    return q;
}

// Links are counted after equal ones are merged: the same address on two lines is a single link,
// two different ones are several. Text of spaces and line breaks is empty, and a scheme other than
// http or https is treated as search words.
TEST(HomeStartControllerRules, InputClasses)
{
    struct Case {
        QString text;
        HomeInputClass expected;
    };
    const std::vector<Case> cases = {
        {QString(), HomeInputClass::empty},
        {QStringLiteral("   \n "), HomeInputClass::empty},
        {QStringLiteral("https://videos.test/watch?v=1"), HomeInputClass::singleUrl},
        {QStringLiteral("http://127.0.0.1:8080/a.mp4"), HomeInputClass::singleUrl},
        {QStringLiteral("https://a.test/1 https://b.test/2"), HomeInputClass::multipleUrls},
        {QStringLiteral("https://a.test/1\nhttps://a.test/1"), HomeInputClass::singleUrl},
        {QStringLiteral("cat videos"), HomeInputClass::searchKeyword},
        // Nothing but web links reaches an engine.
        {QStringLiteral("file:///etc/passwd"), HomeInputClass::searchKeyword},
        {QStringLiteral("ftp://files.test/a.mp4"), HomeInputClass::searchKeyword},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HomeStartController::classifyInput(c.text), c.expected) << c.text.toStdString();
}

TEST(HomeStartControllerRules, AFailedRowsTitleThatOnlyRepeatsItsLinkIsNotUsed)
{
    struct Case {
        std::optional<QString> title;
        QString url;
        std::optional<QString> expected;
    };
    const QString watch = QStringLiteral("https://www.YouTube.com/watch?v=dQw4w9WgXcQ");
    const std::vector<Case> cases = {
        {std::nullopt, watch, std::nullopt},
        {QStringLiteral("   "), watch, std::nullopt},
        {QStringLiteral("youtube.com"), watch, std::nullopt},
        {QStringLiteral("WWW.YouTube.com"), watch, std::nullopt},
        // Ids keep their case in the link; a title that only spells the link out says nothing more.
        {QStringLiteral("youtube.com/watch?v=dQw4w9WgXcQ"), watch, std::nullopt},
        {QStringLiteral("www.youtube.com/watch?v=dQw4w9WgXcQ"), watch, std::nullopt},
        {QStringLiteral("youtube.com/watch?v=other"), watch, QStringLiteral("youtube.com/watch?v=other")},
        {QStringLiteral("  A Real Title "), watch, QStringLiteral("A Real Title")},
        {QStringLiteral("vimeo.com"), QStringLiteral("not a link"), QStringLiteral("vimeo.com")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HomeStartController::usableMetadataTitle(c.title, c.url), c.expected)
            << c.title.value_or(QStringLiteral("<none>")).toStdString() << " / " << c.url.toStdString();
}

// Four shapes of result are decided without asking: nothing offered gives no quality, a single
// entry is taken as it is, a gallery gives its entry for the whole set, and a list of heights
// gives the one that fits the preset's limit.
TEST(HomeStartControllerRules, QualityChoiceWithoutTheSheet)
{
    HomePresetChoice preset;
    preset.config.maxResolution = 1080;
    const auto choose = [&preset](const VideoInfo& info) {
        return HomeStartController::chooseQuality(info, preset, PlatformDetector::detectPlatform(info.url));
    };

    VideoInfo none;
    EXPECT_FALSE(choose(none));

    VideoInfo single;
    single.availableQualities = {videoQuality(QStringLiteral("720p"), QStringLiteral("ytdlp:22"))};
    EXPECT_EQ(choose(single)->encryptedUrl, QStringLiteral("ytdlp:22"));

    VideoInfo gallery;
    Quality image = videoQuality(QStringLiteral("Image 1"), QStringLiteral("gallerydl:1"));
    image.mediaType = MediaType::image;
    // Differs from the single picture in its id alone, and stands second in the list. Taking the
    // first entry would therefore fetch one picture instead of the three.
    Quality all = image;
    all.encryptedUrl = QStringLiteral("gallerydl:all:3");
    gallery.availableQualities = {image, all};
    EXPECT_EQ(choose(gallery)->encryptedUrl, QStringLiteral("gallerydl:all:3"));

    VideoInfo video;
    video.url = QStringLiteral("https://videos.test/v");
    // With the limit at 1080, the 2160p entry at the head of the list is passed over and the 1080p
    // one is chosen before the smaller 720p.
    video.availableQualities = {videoQuality(QStringLiteral("2160p"), QStringLiteral("ytdlp:4k")),
                                videoQuality(QStringLiteral("1080p"), QStringLiteral("ytdlp:fhd")),
                                videoQuality(QStringLiteral("720p"), QStringLiteral("ytdlp:hd"))};
    EXPECT_EQ(choose(video)->encryptedUrl, QStringLiteral("ytdlp:fhd"));
}

// The notices name a changed working copy by its format; the audio bitrate or the height says
// which; an empty or automatic container reads "auto".
TEST(HomeStartControllerRules, ThePresetIsNamedWithTheSummaryOfAChangedWorkingCopy)
{
    // The height counts only for video and the bitrate only for audio: the mp3 row carries a
    // height of 720 and still reads "MP3 128kbps". A height of 0 means no limit and reads "best",
    // and spaces round the container name are dropped.
    struct Case {
        const char* container;
        bool audioOnly;
        std::optional<int> bitrate;
        int height;
        const char* summary;
    };
    const std::vector<Case> cases = {
        {"mp4", false, std::nullopt, 1080, "MP4 1080p"}, {" MKV ", false, std::nullopt, 0, "MKV best"},
        {"auto", true, 320, 0, "auto 320kbps"},          {"", true, std::nullopt, 0, "auto"},
        {"mp3", true, 128, 720, "MP3 128kbps"},
    };
    for (const Case& c : cases) {
        FormatPresetExtended preset;
        preset.containerFormat = QString::fromLatin1(c.container);
        preset.audioOnly = c.audioOnly;
        preset.audioBitrate = c.bitrate;
        preset.maxResolution = c.height;
        EXPECT_EQ(HomeStartController::presetConfigSummary(preset), QString::fromLatin1(c.summary)) << c.summary;
    }
    FormatPresetExtended current;
    current.containerFormat = QStringLiteral("webm");
    current.maxResolution = 720;
    // The three calls cover an unchanged preset, which is named alone with its name trimmed, a
    // changed one, which gets the summary in brackets, and a blank name, for which the id is used.
    EXPECT_EQ(HomeStartController::activePresetDownloadDescription(QStringLiteral(" Daily "), QStringLiteral("daily"), false, current),
              QStringLiteral("Daily"));
    EXPECT_EQ(HomeStartController::activePresetDownloadDescription(QStringLiteral("Daily"), QStringLiteral("daily"), true, current),
              QStringLiteral("Daily (WEBM 720p)"));
    EXPECT_EQ(HomeStartController::activePresetDownloadDescription(QStringLiteral("  "), QStringLiteral("daily"), false, current),
              QStringLiteral("daily"));
}

TEST(HomeStartControllerRules, WebsiteQualityBecomesAPresetOverride)
{
    HomePresetChoice active;
    // The active preset differs from the expected override in every field checked below, so a
    // value carried over by mistake, such as the 480 limit or the platform scope, would show.
    active.config.id = QStringLiteral("audio_mp3");
    active.config.name = QStringLiteral("MP3");
    active.config.audioOnly = true;
    active.config.containerFormat = QStringLiteral("mp3");
    active.config.maxResolution = 480;
    active.config.platformScope = QStringLiteral("youtube");

    // A link that names no quality produces no override, so the active preset stays in force.
    EXPECT_FALSE(HomeStartController::websiteDownloadPresetOverride(active, WebsiteDownloadQuality::parse(std::nullopt)));

    const auto capped = HomeStartController::websiteDownloadPresetOverride(active, WebsiteDownloadQuality::parse(QStringLiteral("1080p")));
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->config.id, QStringLiteral("website_download_quality"));
    EXPECT_EQ(capped->config.name, QStringLiteral("1080p"));
    EXPECT_EQ(capped->config.maxResolution, 1080);
    // An audio-only preset still downloads video in mp4 when a site asks for a resolution.
    EXPECT_FALSE(capped->config.audioOnly);
    EXPECT_EQ(capped->config.containerFormat, QStringLiteral("mp4"));
    EXPECT_FALSE(capped->config.platformScope);
    EXPECT_FALSE(capped->useManualMode);

    const auto best = HomeStartController::websiteDownloadPresetOverride(active, WebsiteDownloadQuality::parse(QStringLiteral("best")));
    ASSERT_TRUE(best);
    EXPECT_EQ(best->config.name, QStringLiteral("best"));
    // Zero is the value for no limit, the same one that presetConfigSummary() prints as "best".
    EXPECT_EQ(best->config.maxResolution, 0);

    const auto odd = HomeStartController::websiteDownloadPresetOverride(active, WebsiteDownloadQuality::parse(QStringLiteral("potato")));
    ASSERT_TRUE(odd);
    // A quality that cannot be understood does not fall back to a guess: the preset's
    // configuration is kept as it is and manual mode is switched on.
    EXPECT_TRUE(odd->useManualMode);
    EXPECT_EQ(odd->config, active.config);
}

// A requested folder comes before the one in the settings, and one made of spaces counts as not
// requested. A leading "~" is replaced by the home folder. With neither folder given the result is
// still not empty, so a start has somewhere to write.
TEST(HomeStartControllerRules, BaseFolderFallsBackInOrder)
{
    EXPECT_EQ(HomeStartController::resolveBaseFolder(QStringLiteral("/srv/media"), QStringLiteral("/data")), QStringLiteral("/srv/media"));
    EXPECT_EQ(HomeStartController::resolveBaseFolder(QStringLiteral("  "), QStringLiteral("/data")), QStringLiteral("/data"));
    EXPECT_EQ(HomeStartController::resolveBaseFolder(std::nullopt, QStringLiteral("~/Downloads")), QDir::homePath() + QStringLiteral("/Downloads"));
    EXPECT_FALSE(HomeStartController::resolveBaseFolder(std::nullopt, QString()).isEmpty());
}

// A failed start names the database only when the database failed, whatever the words of another
// failure; one without words says the generic text.
TEST(HomeStartControllerRules, AFailedStartIsToldByTheKindOfItsFailure)
{
    // The expected texts are looked up by key, so the English table is loaded first.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    const QString unavailable = l10n(QStringLiteral("downloads.databaseUnavailable"));
    const db::DatabaseException locked(db::DatabaseException::Kind::Sqlite, QStringLiteral("database is locked"), 5);
    const db::DatabaseException closed(db::DatabaseException::Kind::Closed, QStringLiteral("The connection is closed"));
    // Its words mention sqlite, yet it is no database exception. It must come back with its own
    // message, which shows that the choice goes by the exception's type and not by searching its
    // text.
    const StateError named(QStringLiteral("A file named sqlite-notes.mp4 is already in the folder"));
    const StateError silent(QStringLiteral(" "));
    EXPECT_EQ(HomeStartController::startFailureText(&locked), unavailable);
    EXPECT_EQ(HomeStartController::startFailureText(&closed), unavailable);
    EXPECT_EQ(HomeStartController::startFailureText(&named), named.message());
    EXPECT_EQ(HomeStartController::startFailureText(&silent), l10n(QStringLiteral("downloads.startFailedGeneric")));
    EXPECT_EQ(HomeStartController::startFailureText(nullptr), l10n(QStringLiteral("downloads.startFailedGeneric")));
}

// The platform is looked up in the whole text and not just in the host: the vimeo link whose query
// mentions tiktok.com is counted as tiktok. Short hosts such as youtu.be and fb.watch share the
// key of their main site, and an address without a known platform is "other".
TEST(HomeStartControllerRules, UsageEventsNameThePlatformByItsDomain)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("https://www.YouTube.com/watch?v=1"), QStringLiteral("youtube")},
        {QStringLiteral("https://youtu.be/1"), QStringLiteral("youtube")},
        {QStringLiteral("https://fb.watch/abc"), QStringLiteral("facebook")},
        {QStringLiteral("https://x.com/u/status/1"), QStringLiteral("twitter")},
        {QStringLiteral("https://www.twitch.tv/v"), QStringLiteral("twitch")},
        // The first platform in the fixed order wins, whatever comes first in the text.
        {QStringLiteral("https://vimeo.com/1?ref=tiktok.com"), QStringLiteral("tiktok")},
        {QStringLiteral("http://127.0.0.1:8080/a.mp4"), QStringLiteral("other")},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(HomeStartController::analyticsPlatformKey(text), key) << text.toStdString();
}


// Decides from four inputs whether a copied text goes into the field. A focused field with the
// user's own words is left alone, but one that still holds the last paste may be replaced: with
// the field and the last paste both at the first link, copying the second one pastes it. The same
// link is not pasted twice, and a link inside prose is taken out of it.
TEST(HomeStartControllerRules, ClipboardPastesOnlyNewMediaLinks)
{
    const QString clip = QStringLiteral("https://vimeo.com/123456");
    const QString other = QStringLiteral("https://vimeo.com/987654");
    struct Row {
        const char* name;
        std::optional<QString> clipboard;
        QString field;
        bool focused;
        std::optional<QString> last;
        std::optional<QString> pasted;
    };
    const Row rows[] = {
        {"a new media link into an empty field", clip, QString(), false, std::nullopt, clip},
        {"nothing copied", std::nullopt, QString(), false, std::nullopt, std::nullopt},
        {"blank text", QStringLiteral("  "), QString(), false, std::nullopt, std::nullopt},
        {"the link pasted last", clip, QString(), false, clip, std::nullopt},
        {"the text the field holds", clip, clip, false, std::nullopt, std::nullopt},
        {"the user types something else", clip, QStringLiteral("my own"), true, std::nullopt, std::nullopt},
        {"the field still holds the last paste", other, clip, true, clip, other},
        {"an unfocused field is replaced", other, QStringLiteral("typed"), false, clip, other},
        {"not a known media site", QStringLiteral("http://127.0.0.1:8080/clip.mp4"), QString(), false, std::nullopt, std::nullopt},
        {"words", QStringLiteral("buy milk"), QString(), false, std::nullopt, std::nullopt},
        {"one link inside prose", QStringLiteral("watch this: ") + clip + QStringLiteral(" now"), QString(), false, std::nullopt, clip},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HomeClipboardController::resolveHomeClipboardMediaUrl(row.clipboard, row.field, row.focused, row.last), row.pasted) << row.name;
}

// Follows a batch item's plan from its destination through the result of its start to what the
// next item inherits. Each part is a plain function of its inputs, so no screen or database is
// needed.
TEST(HomeBatchPlans, DestinationsDecisionsAndReusedChoices)
{
    const Quality hd = videoQuality(QStringLiteral("720p"), QStringLiteral("ytdlp:22"));
    DownloadConfig withFolder;
    withFolder.selectedQualities = {hd};
    withFolder.savePathOverride = QStringLiteral("/own");
    withFolder.applyToAll = true;
    // The same configuration with the vault marker in place of the folder. Only the destination
    // rule may treat the two differently.
    DownloadConfig intoVault = withFolder;
    intoVault.savePathOverride = VaultDownloadDestination::kMarker;
    struct Frozen {
        const char* name;
        BatchDownloadPlan plan;
        std::optional<QString> expected;
    };
    const Frozen frozen[] = {
        {"ready without a folder takes the batch's", BatchDownloadPlan::forQuality(std::nullopt, hd, std::nullopt), QStringLiteral("/batch")},
        {"an empty folder counts as none", BatchDownloadPlan::forQuality(std::nullopt, hd, QString()), QStringLiteral("/batch")},
        {"the plan's own folder stays", BatchDownloadPlan::forQuality(std::nullopt, hd, QStringLiteral("/preset")), QStringLiteral("/preset")},
        {"the configuration's folder wins", BatchDownloadPlan::forConfig(withFolder), QStringLiteral("/own")},
        {"a skipped plan gets none", BatchDownloadPlan::ended(BatchDownloadPlanOutcome::skipped), std::nullopt},
        // A batch item never goes into the vault: its marker is no folder of the item's own.
        {"a preset's vault takes the batch's folder", BatchDownloadPlan::forQuality(std::nullopt, hd, VaultDownloadDestination::kMarker),
         QStringLiteral("/batch")},
        {"a chosen vault takes the plan's folder", BatchDownloadPlan::forConfig(intoVault), QStringLiteral("/batch")},
    };
    // The plan's own folder is kept where it has one, and otherwise the batch's "/batch" is filled
    // in. A plan that has ended as skipped gets no folder, because it starts nothing.
    for (const Frozen& row : frozen)
        EXPECT_EQ(row.plan.freezeDestination(QStringLiteral("/batch")).effectiveBasePath(), row.expected) << row.name;
    const BatchDownloadPlan whole = BatchDownloadPlan::forConfig(withFolder);
    EXPECT_TRUE(whole.startsWholeConfig);
    // Comes from applyToAll in the configuration: this plan's choice may serve the links that
    // follow.
    EXPECT_TRUE(whole.reuseForRemaining);
    EXPECT_EQ(whole.quality, hd);

    struct FromStart {
        DownloadStartResult result;
        BatchDownloadOutcome outcome;
        QList<qint64> linked;
        bool alreadyInFlight;
    };
    // A cancelled start and a refused duplicate share the outcome cancelled and link no download.
    // The alreadyInFlight flag is what lets the batch tell them apart later.
    const FromStart starts[] = {
        {DownloadStartResult::startedWith(7, std::nullopt), BatchDownloadOutcome::started, {7}, false},
        {DownloadStartResult::cancelledStart(), BatchDownloadOutcome::cancelled, {}, false},
        // A refused duplicate carries no message: nothing failed, its output is on its way.
        {DownloadStartResult::refused(), BatchDownloadOutcome::cancelled, {}, true},
        {DownloadStartResult::failed(QStringLiteral("disk full")), BatchDownloadOutcome::failed, {}, false},
    };
    for (const FromStart& row : starts) {
        const BatchDownloadDecision decision = BatchDownloadDecision::fromStartResult(row.result, std::nullopt, std::nullopt, hd);
        EXPECT_EQ(decision.outcome, row.outcome);
        EXPECT_EQ(decision.linkedDownloadIds(), row.linked);
        EXPECT_EQ(decision.alreadyInFlight, row.alreadyInFlight);
    }

    // Chapter ranges belong to the item they were chosen for; the folder comes with the choice.
    DownloadConfig chosen = withFolder;
    // One range is enough to show that it does not travel: the chosen quality and folder are
    // handed on, while the chapters of one video mean nothing in the next.
    chosen.selectedChapterRanges = QList<TimeRange>{TimeRange{}};
    const BatchReuseChoice next = reuseForNextBatchItem(std::nullopt, chosen);
    ASSERT_TRUE(next.config);
    EXPECT_FALSE(next.config->selectedChapterRanges);
    EXPECT_EQ(next.basePath, QStringLiteral("/own"));
    // A folder already fixed for the batch wins over the one in the chosen configuration; without
    // it, as above, the configuration's "/own" is used. With neither a folder nor a configuration
    // the result is an empty choice.
    EXPECT_EQ(reuseForNextBatchItem(QStringLiteral("/given"), chosen).basePath, QStringLiteral("/given"));
    EXPECT_EQ(reuseForNextBatchItem(std::nullopt, std::nullopt), BatchReuseChoice{});
}

// Builds download options from a preset and from a remembered platform choice, and checks which
// fields are filled and which are left empty for the settings to decide.
TEST(HomeBatchPlans, PresetsAndRememberedChoicesBecomeOptions)
{
    const Quality audio = videoQuality(QStringLiteral("MP3"), QStringLiteral("ytdlp:audio:mp3"));
    FormatPresetExtended music;
    music.audioOnly = true;
    music.containerFormat = QStringLiteral("auto");
    music.audioBitrate = 320;
    music.videoCodec = QStringLiteral("h264");
    const DownloadConfig fromMusic = buildConfigFromPreset(music, audio);
    EXPECT_EQ(fromMusic.fileType, DownloadFileType::audio);
    ASSERT_TRUE(fromMusic.qualityTarget);
    // The preset's container is automatic, yet the target needs a definite format and gets mp3.
    // The summary of the same preset still reads "auto", because it describes the preset and not
    // the output.
    EXPECT_EQ(fromMusic.qualityTarget->outputFormat, QStringLiteral("mp3"));
    EXPECT_EQ(fromMusic.qualityTarget->targetBitrateKbps, 320);
    EXPECT_EQ(fromMusic.videoCodecPreference, VideoCodecPreference::h264);
    EXPECT_EQ(presetConfigSummary(music), QStringLiteral("auto 320kbps"));

    // A playback target decides the codecs itself.
    FormatPresetExtended target = music;
    // A copy of the music preset, h264 included. Setting a target must clear the codec wishes,
    // since a codec asked for by hand could contradict what the target plays.
    target.playbackTarget = PlaybackPlatformTarget{};
    const DownloadConfig fromTarget = buildConfigFromPreset(target, audio);
    EXPECT_FALSE(fromTarget.videoCodecPreference);
    EXPECT_FALSE(fromTarget.audioCodecPreference);
    EXPECT_TRUE(fromTarget.enforceUniversalPlaybackProfile) << "a target asks for an output that plays everywhere";
    EXPECT_FALSE(fromMusic.enforceUniversalPlaybackProfile);

    FormatPresetExtended video;
    video.maxResolution = 1080;
    video.containerFormat = QStringLiteral("mkv");
    // The quality passed in is the audio one, but the file type stays empty: the preset's
    // audioOnly flag decides that, not the label of the quality.
    const DownloadConfig fromVideo = buildConfigFromPreset(video, audio);
    EXPECT_EQ(fromVideo.maxResolution, 1080);
    EXPECT_EQ(fromVideo.containerFormatOverride, ContainerFormatPreference::mkv);
    EXPECT_FALSE(fromVideo.fileType);
    EXPECT_EQ(presetConfigSummary(video), QStringLiteral("MKV 1080p"));
    video.maxResolution = 0;
    EXPECT_EQ(presetConfigSummary(video), QStringLiteral("MKV best"));

    PlatformQualityPreference labelOnly;
    labelOnly.qualityText = QStringLiteral("720p");
    // A label alone is already covered by choosing the quality, so no configuration is made.
    // Adding a media type and a codec gives it something to carry, and a configuration appears.
    EXPECT_FALSE(buildConfigFromPreference(labelOnly, audio));
    PlatformQualityPreference withCodec = labelOnly;
    withCodec.mediaType = MediaType::audio;
    withCodec.audioCodec = QStringLiteral("opus");
    const std::optional<DownloadConfig> fromPreference = buildConfigFromPreference(withCodec, audio);
    ASSERT_TRUE(fromPreference);
    EXPECT_EQ(fromPreference->fileType, DownloadFileType::audio);
    EXPECT_EQ(fromPreference->audioCodecPreference, AudioCodecPreference::opus);
}

// A closed circuit lets an analysis through at once, whatever number of seconds is passed with it.
// An open one waits one second beyond what remains, 12 giving 13, but no less than two, so 0 gives
// 2. A half-open one waits five seconds while the lease flag is set and not at all without it.
TEST(HomeBatchPlans, CircuitWaits)
{
    struct Row {
        CircuitBreakerState state;
        int remaining;
        bool lease;
        int wait;
    };
    const Row rows[] = {
        {CircuitBreakerState::closed, 30, true, 0},  {CircuitBreakerState::open, 12, false, 13},
        {CircuitBreakerState::open, 0, false, 2},    {CircuitBreakerState::halfOpen, 0, true, 5},
        {CircuitBreakerState::halfOpen, 0, false, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(extractionBreakerWaitSeconds(row.state, row.remaining, row.lease), row.wait)
            << circuitBreakerStateName(row.state).toStdString() << ' ' << row.remaining;
}

// Fixture for the tests that use a whole screen. It adds settings, a screen and an event log to
// the base fixture, and makes sure that downloads a test left running have ended before their
// database is closed.
class HomeScreenRoad : public StartTest {
protected:
    void SetUp() override
    {
        StartTest::SetUp();
        // After a skip in the base set-up the server and the save folder may not be there, so
        // nothing below may run.
        if (IsSkipped())
            return;
        server.routeFile(QStringLiteral("/clip.mp4"), TestMedia::mp4(2), "video/mp4");
        settings.downloadPath = save;
        // Straight into the save folder; one test switches the platform subfolders on.
        settings.usePlatformSubfolders = false;
    }
    void TearDown() override
    {
        // A download a test started and did not wait for must not outlive the test's database.
        if (useCase) {
            // Read while the database is still open. The use case is asked about each of these ids
            // until it monitors none, and the event loop runs during the wait so that the
            // downloads can finish.
            const QList<DownloadEntity> started = records();
            const bool settled = QTest::qWaitFor([&] {
                return std::none_of(started.begin(), started.end(), [&](const DownloadEntity& d) { return useCase->isMonitoring(d.id); });
            }, 120000);
            EXPECT_TRUE(settled) << "a download of the test still runs";
        }
        // The screen borrows the use case and the repository, so it has to go before the base
        // fixture takes them down.
        screen.reset();
        StartTest::TearDown();
    }

    // Builds and shows a screen and replaces the one made before. The returned reference is valid
    // until the next call or until the screen is reset. Without an analysis of its own a test gets
    // the real one, and the tweak receives the dependencies after they are filled, so it can
    // replace or build on what is set here.
    HomeScreen& makeScreen(std::function<QFuture<Result<VideoInfo>>(QString)> analyse = {},
                           HomeExtractionHistory history = {},
                           std::shared_ptr<PlaylistContextStamps> context = {},
                           const std::function<void(HomeScreenDependencies&)>& tweak = {})
    {
        HomeScreenDependencies deps;
        deps.batch.playlistContext = std::move(context);
        deps.extractionHistory = std::move(history);
        deps.start.track = [this](QString event, QVariantMap properties) {
            // An event is logged with its platform, as in "url_pasted:other", so that one string
            // shows both.
            events << event + QLatin1Char(':') + properties.value(QStringLiteral("platform")).toString();
        };
        deps.analyse = analyse ? analyse : [this](QString url) { return analysis->call(url); };
        // Borrowed, with a deleter that does nothing: the fixture owns the use case, and the
        // screen's copy must not destroy it.
        deps.start.startDownload = std::shared_ptr<StartDownloadUseCase>(useCase.get(), [](StartDownloadUseCase*) {});
        deps.repository = repository;
        // A copy of the member as it is at the moment of asking, so a test may change a setting
        // after the screen was built.
        deps.settings = [this] { return settings; };
        if (tweak)
            tweak(deps);
        screen = std::make_unique<HomeScreen>(std::move(deps));
        screen->resize(900, 600);
        screen->show();
        return *screen;
    }
    // A failed read gives an empty list. Tests that expect records notice it through their count.
    QList<DownloadEntity> records()
    {
        const Result<QList<DownloadEntity>> all = awaitTask(repository->getAllDownloads());
        return all.isSuccess() ? *all.dataOrNull() : QList<DownloadEntity>{};
    }

    // A real extraction history over files in the test's own folder. Both caches take the current
    // time, so an analysis stored during the test is still fresh when the same link is asked for
    // again.
    HomeExtractionHistory makeHistory()
    {
        auto cache = std::make_shared<ExtractionCache>(
            std::make_shared<ExtractionCacheFileStore>(env.path(QStringLiteral("extractions.json"))),
            [] { return QDateTime::currentDateTimeUtc(); });
        auto files = std::make_shared<ExtractionCacheService>(
            env.path(QStringLiteral("extraction_files")), ExtractionCacheService::kDefaultMaxAgeSecs,
            ExtractionCacheService::kDefaultSizeCap, [] { return QDateTime::currentDateTimeUtc(); });
        return extractionHistoryFor(std::make_shared<ExtractionHistoryNotifier>(
            cache, [](VideoInfo) -> QCoro::Task<bool> { co_return true; }, files));
    }

    SettingsState settings;
    std::unique_ptr<HomeScreen> screen;
    QStringList events;
};

// The plainest road from end to end: a link typed with spaces round it is analysed, recorded under
// its trimmed address, downloaded from the local server and shown as completed. The file is probed
// at the end, so a record without usable media would fail.
TEST_F(HomeScreenRoad, ATypedLinkIsAnalysedRecordedAndDownloaded)
{
    HomeScreen& home = makeScreen();
    const QString link = server.url(QStringLiteral("/clip.mp4")).toString();
    home.urlField()->setText(QStringLiteral("  ") + link + QStringLiteral(" "));
    awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));

    const QList<DownloadEntity> rows = records();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().url, link);
    EXPECT_EQ(QDir::cleanPath(rows.first().savePath), QDir::cleanPath(save));
    // The field is cleared once its link became a download.
    EXPECT_TRUE(home.urlField()->text().isEmpty());
    ASSERT_TRUE(waitForRecord(rows.first().id, [](const DownloadEntity& d) { return d.status == DownloadStatus::completed; }));
    const DownloadEntity done = read(rows.first().id);
    // The screen learns of downloads through this call alone here, so the finished record is
    // handed over before the row's text is read.
    home.setDownloads({done});
    EXPECT_TRUE(home.downloadListModel()->data(home.downloadListModel()->index(0)).toString().endsWith(
        QStringLiteral(", ") + Localization::instance().tr(QStringLiteral("downloadStatus.completed"))));
    EXPECT_FALSE(TestMedia::probe(QDir(done.savePath).filePath(done.filename)).isEmpty());
}

// A link whose site the in-app pages are signed in to is analysed with that sign-in as a cookies
// file, which then stands alone: the browser's cookies are not read beside it. Without such a
// file the browser's cookies are used.
TEST_F(HomeScreenRoad, ALinkIsAnalysedWithItsSitesCookiesFileInsteadOfTheBrowsers)
{
    class HeldFile : public CookieFileLease {
    public:
        explicit HeldFile(QString path) : m_path(std::move(path)) {}
        QString path() const override { return m_path; }

    private:
        QString m_path;
    };
    const QString cookiesPath = env.path(QStringLiteral("site-cookies.txt"));
    // Written for real with the header line of the cookies format, so that the path given to the
    // screen leads to a file that exists.
    QFile cookies(cookiesPath);
    ASSERT_TRUE(cookies.open(QIODevice::WriteOnly));
    cookies.write("# Netscape HTTP Cookie File\n");
    cookies.close();
    for (const bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "signed in" : "no sign-in");
        std::optional<QString> usedFile;
        std::optional<QString> usedBrowser;
        int analyses = 0;
        HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) {
            // Replaces the plain analysis, because this form also receives the cookies file and
            // the options. They are noted and a plain analysis of the link is run, so the choice
            // made by the screen is seen without reading a browser.
            deps.extraction = std::make_shared<ExtractionNotifier>(
                [&, this](QString url, std::optional<QString> file, ExtractVideoInfoOptions options) {
                    ++analyses;
                    usedFile = file;
                    usedBrowser = options.cookiesFromBrowser;
                    return analysis->call(url);
                });
            deps.cookieSources = [] {
                ExtractionCookieSources sources;
                // Offered in both passes. When the sign-in file is there and this value still does
                // not reach the analysis, it was left out on account of the file and not for want
                // of a browser.
                sources.browser = QStringLiteral("firefox");
                return sources;
            };
            deps.cookiesFileForUrl = [&, cookiesPath](QString) -> QCoro::Task<std::shared_ptr<const CookieFileLease>> {
                co_return signedIn ? std::make_shared<HeldFile>(cookiesPath) : nullptr;
            };
        });
        // The query gives the second pass a link of its own while the server answers it with the
        // same clip.
        const QString link = server.url(signedIn ? QStringLiteral("/clip.mp4") : QStringLiteral("/clip.mp4?again")).toString();
        home.urlField()->setText(link);
        awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));
        ASSERT_EQ(analyses, 1);
        if (signedIn) {
            EXPECT_EQ(usedFile, cookiesPath);
            EXPECT_EQ(usedBrowser, std::nullopt);
        } else {
            EXPECT_EQ(usedFile, std::nullopt);
            EXPECT_EQ(usedBrowser, QStringLiteral("firefox"));
        }
    }
}

// The segment count a start asks for follows the speed of what already runs, when the setting
// says so; it is kept in the download's plan.
TEST_F(HomeScreenRoad, AStartTakesItsSegmentCountFromTheRunningDownloads)
{
    constexpr qint64 MiB = 1024 * 1024;
    // The expected counts show the rule. With the setting off the configured 5 stands even at 30
    // MiB per second, and it stands too when nothing is running. Otherwise the speed decides: 1
    // MiB per second gives 2 segments, 10 gives 4 and 30 gives 8.
    struct Case {
        bool adaptive;
        qint64 runningSpeed;  // 0: nothing downloads
        int expected;
    } cases[] = {{false, 30 * MiB, 5}, {true, 0, 5}, {true, 1 * MiB, 2}, {true, 10 * MiB, 4}, {true, 30 * MiB, 8}};
    settings.maxSegments = 5;
    HomeScreen& home = makeScreen();
    int n = 0;
    for (const Case& c : cases) {
        settings.adaptiveSegments = c.adaptive;
        QList<DownloadEntity> running;
        if (c.runningSpeed > 0) {
            // This running download exists only in the list given to the screen. Its speed can
            // thus be set exactly, and it adds no record to the database that the case is later
            // searched in.
            DownloadEntity other;
            other.id = 9000 + n;
            other.url = QStringLiteral("https://example.invalid/other");
            other.status = DownloadStatus::downloading;
            other.speed = c.runningSpeed;
            running.append(other);
        }
        // An empty list is handed over as well, which clears the row of the case before it.
        home.setDownloads(running);
        // A number of its own in each case's query makes the links different, so the record of
        // this case can be found by its address among those of the earlier ones.
        const QString link = server.url(QStringLiteral("/clip.mp4")).toString() + QStringLiteral("?n=%1").arg(++n);
        home.urlField()->setText(link);
        awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));
        const QList<DownloadEntity> rows = records();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const DownloadEntity& d) { return d.url == link; });
        ASSERT_NE(row, rows.end()) << link.toStdString();
        ASSERT_TRUE(row->executionPlanJson.has_value());
        // The stored plan is parsed as JSON because the segment count is not a column of the
        // record; it is what the download will be run with.
        const QJsonObject plan = QJsonDocument::fromJson(row->executionPlanJson->toUtf8()).object();
        EXPECT_EQ(plan.value(QStringLiteral("numSegments")).toInt(), c.expected)
            << "adaptive " << c.adaptive << ", running at " << c.runningSpeed;
    }
}

TEST_F(HomeScreenRoad, TheAnalysedLinkShowsAsARowUntilItsDownloadIsThereAndIsNotAnalysedTwice)
{
    const QString link = server.url(QStringLiteral("/clip.mp4")).toString();
    // Analysed in advance with the fixture's helper, so the held promise can later be answered
    // with a real result while the test decides when.
    const VideoInfo analysed = analyse(QStringLiteral("/clip.mp4"));
    ASSERT_FALSE(analysed.availableQualities.isEmpty());
    QPromise<Result<VideoInfo>> held;
    // A promise has to be started before it can take a result. Until finish() its future stays
    // pending and the screen stays in the middle of the analysis.
    held.start();
    int analyses = 0;
    HomeScreen& home = makeScreen(
        [&](QString) {
            ++analyses;
            return held.future();
        },
        makeHistory());
    home.urlField()->setText(link);
    // The coroutine runs up to the first point where it has to wait and then returns here, which
    // lets the test look at the screen during the analysis.
    QCoro::Task<> first = home.startDownloadFromHeader();
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.extraction().state().isExtracting; }, 10000));
    // While the link is analysed the list holds one row for it, before any download exists.
    ASSERT_EQ(home.downloadListModel()->rowCount(), 1);
    EXPECT_EQ(home.downloadListModel()->identityAt(0), QStringLiteral("extraction_") + link);
    EXPECT_EQ(events, QStringList{QStringLiteral("url_pasted:other")});

    held.addResult(Result<VideoInfo>::success(analysed));
    held.finish();
    awaitTask(std::move(first), std::chrono::seconds(120));
    QList<DownloadEntity> rows = records();
    ASSERT_EQ(rows.size(), 1);
    // The new download ends the request: the screen takes the next link at once.
    EXPECT_FALSE(home.isBusy());
    home.setDownloads(rows);
    // Still one row: the download has taken the place of the analysing row instead of joining it.
    // The identity checked next changes from the link to the download.
    EXPECT_EQ(home.downloadListModel()->rowCount(), 1);
    EXPECT_EQ(home.downloadListModel()->identityAt(0), downloadListItemIdentity(SingleItem{rows.first()}));
    // The first download has to be finished and handed over as such before the link is tried
    // again, because a running copy of the same output would be refused.
    ASSERT_TRUE(waitForRecord(rows.first().id, [](const DownloadEntity& d) { return d.status == DownloadStatus::completed; }));
    home.setDownloads({read(rows.first().id)});

    // The same link again is decided from the remembered analysis.
    home.urlField()->setText(link);
    awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));
    // The count stays at one while a second record is made: the history built by makeHistory() has
    // answered with the analysis stored the first time.
    EXPECT_EQ(analyses, 1);
    rows = records();
    EXPECT_EQ(rows.size(), 2);
    EXPECT_FALSE(home.isBusy());
}

// Cancels by clicking in the list while the analysis is held open, and then lets the analysis
// answer. Neither the click nor the late answer may leave a record.
TEST_F(HomeScreenRoad, TheAnalysingRowsCancelEndsTheRequestWithoutARecord)
{
    QPromise<Result<VideoInfo>> held;
    held.start();
    HomeScreen& home = makeScreen([&](QString) { return held.future(); });
    home.urlField()->setText(server.url(QStringLiteral("/clip.mp4")).toString());
    QCoro::Task<> road = home.startDownloadFromHeader();
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.downloadListModel()->rowCount() == 1; }, 10000));

    QListView* view = home.downloadList()->view();
    // The row's button is painted and is no widget of its own, so there is nothing to call click()
    // on. The test computes the same layout from the row's rectangle and its item, and clicks the
    // viewport at the middle of the action.
    const DownloadRowLayout layout = DownloadRowPainter::layout(view->visualRect(home.downloadListModel()->index(0)),
                                                                home.downloadListModel()->itemAt(0), DownloadRowState{});
    ASSERT_TRUE(layout.primaryAction.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, layout.primaryAction.center().toPoint());
    // The road must come to its end although the analysis has not answered. If the cancel did not
    // release it, this wait would run out.
    awaitTask(std::move(road));
    EXPECT_FALSE(home.isBusy());
    EXPECT_EQ(home.downloadListModel()->rowCount(), 0);

    // The answer that comes after the cancel changes nothing.
    held.addResult(Result<VideoInfo>::failure(Exception(QStringLiteral("HTTP Error 404: Not Found"))));
    held.finish();
    // Gives a late handler the chance to run before the records are looked at; checking at once
    // would prove nothing.
    QTest::qWait(50);
    EXPECT_TRUE(records().isEmpty());
}

// With nothing to start, the screen counts one request for attention to the field. The analysis
// hook fails the test if it is called, so that the count is not the only sign.
TEST_F(HomeScreenRoad, EmptyFieldAndEmptyClipboardOnlyAskForAttention)
{
    HomeScreen& home = makeScreen([](QString) -> QFuture<Result<VideoInfo>> {
        ADD_FAILURE() << "nothing may be analysed";
        return QtFuture::makeReadyFuture(Result<VideoInfo>());
    });
    awaitTask(home.startDownloadFromHeader());
    EXPECT_EQ(home.urlAttentionRequests(), 1);
    EXPECT_TRUE(records().isEmpty());
}

// A channel link reaches the source dialog also when its caller brings a preset of its own (a
// website's download link asking for a quality): nothing is analysed as a single link.
TEST_F(HomeScreenRoad, AChannelLinkWithItsCallersPresetOpensTheSourceDialog)
{
    QStringList browsed;
    HomeScreen& home = makeScreen([](QString) -> QFuture<Result<VideoInfo>> {
        ADD_FAILURE() << "a channel is not analysed as one link";
        return QtFuture::makeReadyFuture(Result<VideoInfo>());
    }, {}, {}, [&browsed](HomeScreenDependencies& deps) {
        // Answering true says that the dialog has taken the link. The road must stop there, which
        // the failing analysis hook checks.
        deps.start.browseSource = [&browsed](QWidget*, QString link) -> QCoro::Task<bool> {
            browsed << link;
            co_return true;
        };
    });
    const QString channel = QStringLiteral("https://www.youtube.com/@eveningtalks");
    // The two modes cover a request without a wish, where the active preset stands, and one asking
    // for the best quality, which brings a preset of its own. The dialog must open in both.
    for (const WebsiteDownloadQualityMode mode : {WebsiteDownloadQualityMode::appDefault, WebsiteDownloadQualityMode::bestAvailable}) {
        browsed.clear();
        WebsiteDownloadDeepLinkRequest request;
        request.url = channel;
        request.quality.mode = mode;
        awaitTask(home.handleWebsiteDownloadDeepLink(request));
        EXPECT_EQ(browsed, QStringList{channel}) << int(mode);
    }
    EXPECT_TRUE(records().isEmpty());
}

// A link the floating popup hands over, or a followed item, takes the start road as the field's
// link does: a channel opens the source dialog and a YouTube playlist its sheet, with nothing
// analysed as one media and no download admitted.
TEST_F(HomeScreenRoad, APopupsOrAFollowedItemsChannelOrPlaylistTakesItsOwnDialog)
{
    QStringList browsed;
    QStringList sheets;
    HomeScreen& home = makeScreen([](QString url) -> QFuture<Result<VideoInfo>> {
        ADD_FAILURE() << "analysed as one link: " << url.toStdString();
        return QtFuture::makeReadyFuture(Result<VideoInfo>::failure(Exception(QStringLiteral("not one link"))));
    }, {}, {}, [&](HomeScreenDependencies& deps) {
        deps.start.browseSource = [&browsed](QWidget*, QString link) -> QCoro::Task<bool> {
            // Only a channel address is claimed here. A playlist gets false, so the road goes on
            // and reaches the playlist sheet; if this hook claimed both, the sheet would not be
            // tested.
            const bool source = link.contains(QStringLiteral("/@"));
            if (source)
                browsed << link;
            co_return source;
        };
        deps.showPlaylistSheet = [&sheets](QWidget*, QString link, bool)
            -> QCoro::Task<std::optional<std::pair<QString, FormatPresetExtended>>> {
            sheets << link;
            // An empty answer is a sheet closed without a choice, which is why the playlist leaves
            // no record.
            co_return std::nullopt;
        };
    });
    const QString channel = QStringLiteral("https://www.youtube.com/@eveningtalks");
    const QString playlist = QStringLiteral("https://www.youtube.com/playlist?list=PL0123456789abcdef");
    // Builds the request the floating popup would send. The direct flag is what separates the
    // popup's two roads, an immediate start and one with options.
    const auto popup = [](const QString& link, bool direct) {
        CaptureDownloadRequest request;
        request.operationId = QStringLiteral("op-1");
        request.preview.rawUrl = link;
        request.directDownload = direct;
        request.requestedAt = QDateTime::currentDateTimeUtc();
        return request;
    };
    // The three entrances have different result types, a flag for the popup and an optional id for
    // a followed item. Each is reduced to whether something was admitted, so one loop can check
    // them.
    const struct {
        const char* road;
        std::function<bool(const QString&)> admit;
    } roads[] = {
        {"popup direct", [&](const QString& link) { return awaitTask(home.handleCaptureDownloadRequest(popup(link, true), ProxyRouteSnapshot{})); }},
        {"popup options", [&](const QString& link) { return awaitTask(home.handleCaptureDownloadRequest(popup(link, false), ProxyRouteSnapshot{})); }},
        {"followed", [&](const QString& link) { return awaitTask(home.admitFollowingDownload(link)).has_value(); }},
    };
    for (const auto& road : roads) {
        browsed.clear();
        sheets.clear();
        EXPECT_FALSE(road.admit(channel)) << road.road;
        // Both logs are cleared at the top of the loop, so a dialog opened twice or by the wrong
        // entrance shows as a list of another length.
        EXPECT_EQ(browsed, QStringList{channel}) << road.road;
        EXPECT_FALSE(road.admit(playlist)) << road.road;
        EXPECT_EQ(sheets, QStringList{playlist}) << road.road;
    }
    EXPECT_TRUE(records().isEmpty());
}

// The header's browser action opens the field's link in the browser, and the browser at its start
// page when the field holds words or nothing.
TEST_F(HomeScreenRoad, TheBrowserActionOpensTheFieldsLinkOrTheBrowserAlone)
{
    QStringList opened;
    HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) {
        // The address is logged as it comes. An empty one stands for opening the browser without a
        // link, which is what both cases expect.
        deps.openInBrowser = [&opened](QString url) { opened << url; };
        // The clipboard is held empty, so the header has nothing to offer for pasting, and the
        // button is in browser mode for a blank field.
        deps.clipboard.clipboardText = [] { return QString(); };
    });
    const struct {
        QString field;
        QString expected;
    } cases[] = {{QString(), QString()}, {QStringLiteral("   "), QString()}};
    for (const auto& c : cases) {
        opened.clear();
        home.urlField()->setText(c.field);
        ASSERT_EQ(home.header()->currentCta().mode, HeaderCtaMode::browser) << c.field.toStdString();
        home.header()->downloadButton()->click();
        EXPECT_EQ(opened, QStringList{c.expected}) << c.field.toStdString();
        EXPECT_EQ(home.urlAttentionRequests(), 0);
    }
}

// A low window keeps the column at its compact height and scrolls the page; a tall one lets the
// column fill it; a very wide one keeps the column to its widest at the left edge, the rest at the
// right left empty, whatever the reading direction.
TEST_F(HomeScreenRoad, TheColumnKeepsItsCompactHeightAndItsWidestWidth)
{
    HomeScreen& home = makeScreen();
    // The windows are chosen on both sides of the two limits: heights that are too low for the
    // column and ones that are not, and widths below and above the widest column. A width of 0 in
    // the table stands for the page's own width.
    const struct {
        QSize window;
        bool scrolls;
        int columnWidth; // 0: as wide as the page
    } cases[] = {
        {{900, 500}, true, 0},
        {{900, 700}, false, 0},
        {{1800, 700}, false, HomeScreen::kWidestColumn},
        {{1800, 480}, true, HomeScreen::kWidestColumn},
        {{900, 620}, false, 0},
    };
    // The same screen is resized through all the cases in both reading directions, so a size left
    // over from the case before would be noticed.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft})
    for (const auto& c : cases) {
        home.setLayoutDirection(direction);
        home.resize(c.window);
        QWidget* column = home.column();
        QScrollArea* page = home.pageScroll();
        // Layout is brought up to date by events after a resize, so the condition is asked again
        // until it holds. The scroll bar must have a range exactly when the column is higher than
        // the page.
        const auto laidOut = [&] {
            const int viewport = page->viewport()->height();
            const bool heightRight = c.scrolls ? column->height() == HomeScreen::kCompactHeight : column->height() == viewport;
            const int width = c.columnWidth ? c.columnWidth : page->viewport()->width();
            return heightRight && (page->verticalScrollBar()->maximum() > 0) == c.scrolls && column->width() == width;
        };
        EXPECT_TRUE(QTest::qWaitFor(laidOut)) << c.window.width() << "x" << c.window.height() << ": column " << column->width() << "x"
                                              << column->height() << " in a page of " << page->viewport()->width() << "x"
                                              << page->viewport()->height() << ", needing " << column->minimumSizeHint().height();
        // Checked once more outside the wait, so a failure prints the width found beside the width
        // expected.
        const int expectedWidth = c.columnWidth ? c.columnWidth : page->viewport()->width();
        EXPECT_EQ(column->width(), expectedWidth) << c.window.width() << "x" << c.window.height();
        EXPECT_EQ(column->x(), 0) << "the column starts at the left edge, also right to left";
        EXPECT_TRUE(home.downloadList()->isVisibleTo(column));
        if (c.window == QSize(1800, 700)) {
            // The wide window is saved as a picture for each direction, for looking at. Whether
            // the saving succeeds is not checked.
            QDir().mkpath(test::buildDir() + QStringLiteral("/screenshots/home"));
            home.grab().save(test::buildDir() + QStringLiteral("/screenshots/home/wide-column-%1.png")
                                                    .arg(direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr")));
        }
    }
}

// Leaves the first analysis unanswered, puts another link into the field and starts again. The
// second start must return without an analysis, and after the first one fails its row must be the
// only record.
TEST_F(HomeScreenRoad, ASecondLinkWhileOneIsAnalysedIsRefused)
{
    QPromise<Result<VideoInfo>> held;
    int analyses = 0;
    HomeScreen& home = makeScreen([&](QString) {
        ++analyses;
        return held.future();
    });
    // Started before the first link is: the analysis hook takes its future from this promise when
    // the screen asks.
    held.start();
    home.urlField()->setText(server.url(QStringLiteral("/clip.mp4")).toString());
    QCoro::Task<> first = home.startDownload();
    // Holds as soon as the call returns, with no event loop in between: the screen is taken before
    // the coroutine first waits, so a second start has no gap to slip through.
    EXPECT_TRUE(home.isBusy());
    home.urlField()->setText(server.url(QStringLiteral("/other.mp4")).toString());
    awaitTask(home.startDownload());
    EXPECT_EQ(analyses, 1);

    held.addResult(Result<VideoInfo>::failure(Exception(QStringLiteral("HTTP Error 404: Not Found"))));
    held.finish();
    awaitTask(std::move(first));
    EXPECT_FALSE(home.isBusy());
    // The failed analysis is the only row: the refused link left nothing.
    const QList<DownloadEntity> rows = records();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().url, server.url(QStringLiteral("/clip.mp4")).toString());
    EXPECT_TRUE(HomeStartController::isFailedAnalysisRow(rows.first()));
}

// Follows one link that the server answers with 404 through its whole life: the failed row, the
// missing second notice, the browser offer, a repeated failure and the edit that takes the offer
// away.
TEST_F(HomeScreenRoad, AMissingLinkBecomesOneFailedRowPerLink)
{
    HomeScreen& home = makeScreen();
    const QString missing = server.url(QStringLiteral("/missing.mp4")).toString();
    home.urlField()->setText(missing);
    awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));
    QList<DownloadEntity> rows = records();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().status, DownloadStatus::failed);
    // A link that could not be analysed has no title to name a file by, so the host is used with
    // the ending ".url".
    EXPECT_EQ(rows.first().filename, QStringLiteral("127.0.0.1.url"));
    EXPECT_TRUE(rows.first().errorMessage.value_or(QString()).contains(QStringLiteral("404")));
    // The row tells the failure: no notice repeats its hint beside it.
    const QString hint = Localization::instance().tr(DownloadErrorCodeX::hintKey(
        DownloadErrorCodeX::fromStoredMessage(rows.first().errorMessage).value_or(DownloadErrorCode::unknown)));
    ASSERT_FALSE(hint.isEmpty());
    QStringList noticed;
    // No card at all is a good result here: the list of texts then stays empty and contains no
    // hint.
    if (QWidget* card = AppSnackBar::currentCard(&home))
        for (QLabel* label : card->findChildren<QLabel*>())
            noticed << label->text();
    EXPECT_FALSE(noticed.join(QLatin1Char(' ')).contains(hint)) << noticed.join(QLatin1Char('|')).toStdString();
    // The field keeps the link so that it can be corrected; media that is not there is offered in
    // the browser instead, until the field holds another link.
    EXPECT_EQ(home.urlField()->text(), missing);
    EXPECT_EQ(DownloadErrorCodeX::fromStoredMessage(rows.first().errorMessage), DownloadErrorCode::videoNotFound);
    EXPECT_EQ(home.unavailableUrl(), missing);
    EXPECT_EQ(home.header()->currentCta().mode, HeaderCtaMode::browser);
    EXPECT_EQ(home.header()->currentCta().labelKey, QStringLiteral("home.cta.openInBrowser"));

    // The same link failing again updates its row instead of adding one.
    home.setDownloads(rows);
    awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));
    rows = records();
    EXPECT_EQ(rows.size(), 1);

    // Any change of the field ends the offer, and typing the old link again does not bring it
    // back: the mark belongs to the failed attempt and not to the address.
    home.urlField()->setText(missing + QStringLiteral("?again"));
    EXPECT_EQ(home.unavailableUrl(), std::nullopt);
    EXPECT_NE(home.header()->currentCta().mode, HeaderCtaMode::browser);
    home.urlField()->setText(missing);
    EXPECT_NE(home.header()->currentCta().mode, HeaderCtaMode::browser) << "editing the field cleared the mark";
}

// Whichever way a link reaches its start, its row is brought into the downloads first and, once
// it became a download or a failed row, the history is brought in line with it (no search, tab or
// filter hiding the row). A start that hands nothing over only reveals.
TEST_F(HomeScreenRoad, EachStartRevealsItsRowAndBringsTheHistoryInLineOnceHandedOver)
{
    // Runs four starts and logs the two history hooks in order. Three of them hand something over,
    // a download or a failed row, and must reveal first and synchronise afterwards. The fourth is
    // refused as a duplicate and may only reveal.
    const QString clip = server.url(QStringLiteral("/clip.mp4")).toString();
    const QString missing = server.url(QStringLiteral("/missing.mp4")).toString();
    const VideoInfo analysed = analyse(QStringLiteral("/clip.mp4"));
    const QStringList handedOver{QStringLiteral("reveal"), QStringLiteral("synchronize")};
    const struct {
        const char* name;
        QString link;
        bool remembered;
        QString folder;
        QStringList steps;
    } cases[] = {
        {"an analysed link", clip, false, QStringLiteral("a"), handedOver},
        {"a remembered analysis", clip, true, QStringLiteral("b"), handedOver},
        // Its failed row is the hand-off.
        {"a link whose analysis fails", missing, false, QStringLiteral("c"), handedOver},
        // The same output as the case before the last, still downloading there: refused.
        {"a second start of a running output", clip, true, QStringLiteral("b"), {QStringLiteral("reveal")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder tells the cases' records apart. The last case uses "b" again, the folder of
        // the second, because it has to meet that case's download.
        settings.downloadPath = env.path(c.folder);
        QDir().mkpath(settings.downloadPath);
        HomeExtractionHistory history;
        // Only these cases get an answer from the history; the others leave the hook empty and go
        // through the analysis.
        if (c.remembered)
            history.cached = [analysed](QString) -> QCoro::Task<std::optional<VideoInfo>> { co_return analysed; };
        QStringList steps;
        makeScreen({}, history, {}, [&](HomeScreenDependencies& deps) {
            deps.history.reveal = [&steps](QWidget*) { steps << QStringLiteral("reveal"); };
            deps.history.synchronize = [&steps](QWidget*) -> QCoro::Task<> {
                steps << QStringLiteral("synchronize");
                co_return;
            };
        });
        // The downloads of this case's folder are still running; those of the cases before are done.
        QList<DownloadEntity> shown = records();
        // The statuses are set by folder so that nothing depends on how fast the clips arrive. In
        // the last case the record in "b" counts as downloading and blocks the start, while the
        // one in "a" counts as completed and does not.
        for (DownloadEntity& d : shown)
            d.status = QDir::cleanPath(d.savePath).startsWith(QDir::cleanPath(settings.downloadPath)) ? DownloadStatus::downloading
                                                                                                     : DownloadStatus::completed;
        screen->setDownloads(shown);
        screen->urlField()->setText(c.link);
        awaitTask(screen->startDownloadFromHeader(), std::chrono::seconds(120));
        EXPECT_EQ(steps, c.steps);
        // The hooks hold the list of steps by reference, and that list ends with this pass of the
        // loop, so the screen has to go before it.
        screen.reset();
    }
}

// A failed link's row is named from what an earlier analysis of it knew; a title that is only the
// link's host is not a name.
TEST_F(HomeScreenRoad, AFailedRowTakesTheNamePictureAndAuthorOfAnEarlierAnalysis)
{
    const QString missing = server.url(QStringLiteral("/missing.mp4")).toString();
    const QString gone = server.url(QStringLiteral("/gone.mp4")).toString();
    HomeExtractionHistory history;
    // The road asks first and finds nothing to reuse; by the failure an analysis had named the link.
    auto asked = std::make_shared<QHash<QString, int>>();
    // Asked twice for each link. The first question comes before the analysis and must find
    // nothing, or the link would not be analysed at all; the second comes after the failure and
    // finds a title. The counter sits behind a shared pointer because the lambda's own copies
    // cannot be changed.
    history.cached = [missing, asked](QString url) -> QCoro::Task<std::optional<VideoInfo>> {
        // The count is read before it rises, so the first question about a link sees 0 and the
        // second sees 1.
        if ((*asked)[url]++ == 0)
            co_return std::nullopt;
        VideoInfo info;
        info.url = url;
        // One link gets a proper name and the other just its host. The second title is of no use
        // as a name, and the row keeps the host it would have been given anyway.
        info.title = url == missing ? QStringLiteral("Harbour at dawn") : QStringLiteral("127.0.0.1");
        info.thumbnail = QStringLiteral("https://pictures.example/harbour.jpg");
        info.author = Author{QStringLiteral("ann"), std::nullopt, std::nullopt};
        co_return info;
    };
    HomeScreen& home = makeScreen({}, history);
    home.urlField()->setText(missing);
    awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));
    home.urlField()->setText(gone);
    awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));

    QHash<QString, DownloadEntity> byUrl;
    for (const DownloadEntity& d : records())
        byUrl.insert(d.url, d);
    // Each link must have left one row; indexing the hash with a missing address would otherwise
    // create an empty entry.
    ASSERT_EQ(byUrl.size(), 2);
    EXPECT_EQ(byUrl[missing].title, QStringLiteral("Harbour at dawn"));
    EXPECT_EQ(byUrl[missing].uploader, QStringLiteral("ann"));
    EXPECT_EQ(byUrl[missing].thumbnail, QStringLiteral("https://pictures.example/harbour.jpg"));
    EXPECT_EQ(byUrl[gone].title, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(HomeStartController::isFailedAnalysisRow(byUrl[gone]));
}

// The vault is asked for before anything else. First it stays shut, then it opens but no hook for
// a reservation is set, and in both cases the start must end without a record.
TEST_F(HomeScreenRoad, AStartIntoTheVaultAsksForTheVaultFirst)
{
    int asked = 0;
    bool opens = false;
    HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) {
        deps.start.ensureVaultUnlocked = [&](QWidget*) -> QCoro::Task<bool> {
            ++asked;
            co_return opens;
        };
    });
    const VideoInfo info = analyse(QStringLiteral("/clip.mp4"));
    const Quality quality = 
        *HomeStartController::chooseQuality(info, HomePresetChoice{}, PlatformDetector::detectPlatform(info.url));
    // The marker that stands in the place of a folder for a start into the vault. It is no path on
    // the disk.
    const std::optional<QString> vault = QStringLiteral("vault://downloads");

    // The vault stayed shut: nothing starts.
    EXPECT_EQ(awaitTask(home.start().startDownloadWithQuality(info, quality, settings, vault)),
              DownloadStartResult::cancelledStart());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(records().isEmpty());

    // Open but no reservation to be had: nothing starts, and nothing goes to the public folder.
    opens = true;
    EXPECT_FALSE(awaitTask(home.start().startDownloadWithQuality(info, quality, settings, vault)).started);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(records().isEmpty());
    // Shows why the start has to stop by itself: resolved as a folder, the marker gives the
    // ordinary download folder, and a start that went on would write there.
    EXPECT_EQ(HomeStartController::resolveBaseFolder(vault, settings.downloadPath), settings.downloadPath);
}

// Uses the real capacity records and the real vault folders, so that the reservation, the download
// bound to it and the folder it writes to can be checked against one another.
TEST_F(HomeScreenRoad, AStartIntoTheOpenVaultWritesIntoItsReservationsInbox)
{
    VaultCapacityRepositoryImpl capacity(*database);
    VaultPathResolver paths(env.path(QStringLiteral("Vault")));
    paths.ensureLayout();
    QStringList released;
    HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) {
        deps.start.ensureVaultUnlocked = [](QWidget*) -> QCoro::Task<bool> { co_return true; };
        deps.start.reserveVaultInbox = [&]() -> QCoro::Task<std::optional<VaultInboxReservation>> {
            // The request list is a local of the coroutine and so lives until the awaited
            // reservation has its result.
            QList<VaultCapacityReservationRequest> requests{{QUuid::createUuid().toString(), QStringLiteral("home")}};
            QCoro::Task<VaultCapacityResult> reserving = capacity.tryReserveDirect(requests);
            const VaultCapacityResult result = co_await reserving;
            const QString id = grantedTokens(result)->front().id;
            // The inbox is created before it is handed back, so that the download finds its
            // folder.
            QDir().mkpath(paths.reservationInboxDir(id));
            co_return VaultInboxReservation{id, paths.reservationInboxDir(id)};
        };
        deps.start.releaseVaultInbox = [&](QString id) -> QCoro::Task<void> {
            released << id;
            QCoro::Task<bool> releasing = capacity.releaseUnboundDirectReservation(id);
            co_await releasing;
        };
    });
    // Platform subfolders are switched on to show that they do not apply here: the save path
    // expected below is the inbox itself, with nothing added.
    settings.usePlatformSubfolders = true;
    const VideoInfo info = analyse(QStringLiteral("/clip.mp4"));
    const Quality quality = 
        *HomeStartController::chooseQuality(info, HomePresetChoice{}, PlatformDetector::detectPlatform(info.url));
    const std::optional<QString> vault = QStringLiteral("vault://downloads");

    const DownloadStartResult started = awaitTask(home.start().startDownloadWithQuality(info, quality, settings, vault));
    ASSERT_TRUE(started.started);
    // Looked up by the download's id. A token found this way means that the reservation has been
    // bound to the download and is no longer free to be released.
    const std::optional<VaultCapacityToken> token = awaitTask(capacity.tokenForDownload(*started.downloadId));
    ASSERT_TRUE(token);
    EXPECT_EQ(token->kind, VaultReservationKind::directDownload);
    EXPECT_EQ(QDir::cleanPath(read(*started.downloadId).savePath), QDir::cleanPath(paths.reservationInboxDir(token->id)));
    // The release hook is for starts that come to nothing; calling it here would take the space
    // away from a running download.
    EXPECT_TRUE(released.isEmpty());
    // Hidden entries are counted too, so a partial file or an archive left in the public folder
    // would be noticed.
    EXPECT_TRUE(QDir(settings.downloadPath).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// Each start into the vault has an inbox of its own, so the vault, not the folder, is where two
// copies of one output would meet: the second is refused and gives its reservation back.
TEST_F(HomeScreenRoad, IdenticalStartsIntoTheVaultAreRefusedAsDuplicates)
{
    VaultCapacityRepositoryImpl capacity(*database);
    VaultPathResolver paths(env.path(QStringLiteral("Vault")));
    paths.ensureLayout();
    // The reservations are logged in the order they were made, so the refused start's one can be
    // named when it comes back.
    QStringList reserved;
    QStringList released;
    HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) {
        deps.start.ensureVaultUnlocked = [](QWidget*) -> QCoro::Task<bool> { co_return true; };
        deps.start.reserveVaultInbox = [&]() -> QCoro::Task<std::optional<VaultInboxReservation>> {
            QList<VaultCapacityReservationRequest> requests{{QUuid::createUuid().toString(), QStringLiteral("home")}};
            QCoro::Task<VaultCapacityResult> reserving = capacity.tryReserveDirect(requests);
            const VaultCapacityResult result = co_await reserving;
            const QString id = grantedTokens(result)->front().id;
            reserved << id;
            QDir().mkpath(paths.reservationInboxDir(id));
            co_return VaultInboxReservation{id, paths.reservationInboxDir(id)};
        };
        deps.start.releaseVaultInbox = [&](QString id) -> QCoro::Task<void> {
            released << id;
            QCoro::Task<bool> releasing = capacity.releaseUnboundDirectReservation(id);
            co_await releasing;
        };
    });
    const VideoInfo info = analyse(QStringLiteral("/clip.mp4"));
    const Quality quality = 
        *HomeStartController::chooseQuality(info, HomePresetChoice{}, PlatformDetector::detectPlatform(info.url));
    const std::optional<QString> vault = QStringLiteral("vault://downloads");

    // The first start is left waiting while the second is run to its end, so the two overlap. The
    // second one meets the first before any record has been handed to the screen.
    QCoro::Task<DownloadStartResult> first = home.start().startDownloadWithQuality(info, quality, settings, vault);
    const DownloadStartResult second = awaitTask(home.start().startDownloadWithQuality(info, quality, settings, vault));
    const DownloadStartResult firstResult = awaitTask(std::move(first));
    ASSERT_TRUE(firstResult.started);
    EXPECT_EQ(second, DownloadStartResult::refused());
    ASSERT_EQ(reserved.size(), 2);
    // Two inboxes were reserved and the second went back. The first must not be in the list,
    // because its download writes there.
    EXPECT_EQ(released, QStringList{reserved[1]}) << "the refused start's inbox goes back";

    // The first copy in flight in the queue refuses a third start into the vault, and a start of
    // the same output into a public folder too.
    DownloadEntity running = read(*firstResult.downloadId);
    // Set by hand so that the copy counts as running even if the short clip is already complete.
    running.status = DownloadStatus::downloading;
    home.setDownloads({running});
    EXPECT_EQ(awaitTask(home.start().startDownloadWithQuality(info, quality, settings, vault)), DownloadStartResult::refused());
    // Two releases now: the third start had also got as far as an inbox of its own before it was
    // refused, and returned it.
    EXPECT_EQ(released.size(), 2);
    // Without the vault argument the same output would go to the public folder. It is refused all
    // the same, because the folder is not part of what makes two outputs equal.
    EXPECT_EQ(awaitTask(home.start().startDownloadWithQuality(info, quality, settings)), DownloadStartResult::refused());
    EXPECT_TRUE(waitForRecord(*firstResult.downloadId, [](const DownloadEntity& d) { return d.status == DownloadStatus::completed; }));
}

// With the archive setting on, a finished download must leave one archive file in its save folder
// with an entry in it. An empty file would mean that the downloader had been given the name but
// had recorded nothing.
TEST_F(HomeScreenRoad, WithTheArchiveOnAStartKeepsItsOutputInTheSaveFoldersArchiveOfThatKind)
{
    HomeScreen& home = makeScreen();
    settings.archiveEnabled = true;
    const VideoInfo info = analyse(QStringLiteral("/clip.mp4"));
    const Quality quality = 
        *HomeStartController::chooseQuality(info, HomePresetChoice{}, PlatformDetector::detectPlatform(info.url));

    const DownloadStartResult started = awaitTask(home.start().startDownloadWithQuality(info, quality, settings));
    ASSERT_TRUE(started.started);
    ASSERT_TRUE(waitForRecord(*started.downloadId, [](const DownloadEntity& d) { return d.status == DownloadStatus::completed; }));
    // yt-dlp writes the finished video into the archive the start named for its kind of output.
    const QDir folder(read(*started.downloadId).savePath);
    // The name begins with a dot, so hidden files have to be asked for. The pattern leaves the
    // middle open because the name also tells the kind of output.
    const QStringList archives = folder.entryList({QStringLiteral(".tarvo_archive*.txt")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(archives.size(), 1) << folder.entryList(QDir::AllEntries | QDir::Hidden).join(u' ').toStdString();
    QFile archive(folder.filePath(archives.first()));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    EXPECT_FALSE(archive.readAll().trimmed().isEmpty());
}

// Covers the two places where a duplicate is caught: a key reserved while another start is still
// being made, and a download that the queue shows as running. A completed copy blocks nothing.
TEST_F(HomeScreenRoad, DuplicateStartsAreRefused)
{
    HomeScreen& home = makeScreen();
    const VideoInfo info = analyse(QStringLiteral("/clip.mp4"));
    ASSERT_FALSE(info.availableQualities.isEmpty());
    const Quality quality = 
        *HomeStartController::chooseQuality(info, HomePresetChoice{}, PlatformDetector::detectPlatform(info.url));

    // Two identical starts at once: the second finds the first's key reserved.
    QCoro::Task<DownloadStartResult> first = home.start().startDownloadWithQuality(info, quality, settings);
    const DownloadStartResult second = awaitTask(home.start().startDownloadWithQuality(info, quality, settings));
    const DownloadStartResult firstResult = awaitTask(std::move(first));
    EXPECT_TRUE(firstResult.started);
    EXPECT_EQ(second, DownloadStartResult::refused());

    // The same link in flight in the queue is refused too; once it is done it may start again.
    DownloadEntity running = read(*firstResult.downloadId);
    // The status is changed on a copy of the record, so the refusal does not depend on the speed
    // of the real download.
    running.status = DownloadStatus::downloading;
    home.setDownloads({running});
    EXPECT_EQ(awaitTask(home.start().startDownloadWithQuality(info, quality, settings)), DownloadStartResult::refused());
    // The real download has to end before the last start, whose success would otherwise depend on
    // timing.
    ASSERT_TRUE(waitForRecord(running.id, [](const DownloadEntity& d) { return d.status == DownloadStatus::completed; }));
    home.setDownloads({read(running.id)});
    EXPECT_TRUE(awaitTask(home.start().startDownloadWithQuality(info, quality, settings)).started);
}

// The duplicate test compares the output a start asks for, not only the link: another quality or
// kind of file of a running link starts, a queued or paused copy counts as in flight, and a copy
// on its way into another folder is the same output.
TEST_F(HomeScreenRoad, OnlyASecondCopyOfTheSameOutputIsRefused)
{
    HomeScreen& home = makeScreen();
    const VideoInfo info = analyse(QStringLiteral("/clip.mp4"));
    ASSERT_FALSE(info.availableQualities.isEmpty());
    const Quality quality = 
        *HomeStartController::chooseQuality(info, HomePresetChoice{}, PlatformDetector::detectPlatform(info.url));
    // Derived from the same settings, quality and analysis that the start uses, so the made-up row
    // below carries the container the start will ask for. A fixed ending could miss it and make
    // the cases pass or fail for the wrong reason.
    const QString extension = DownloadIntentKey::fromRequest(std::nullopt, settings.audioCodecPreference,
                                                                    settings.containerFormatPreference, quality, info)
                                    .container;
    ASSERT_FALSE(extension.isEmpty());

    DownloadEntity same;
    // Far from the ids the database gives out, so this row cannot be mistaken for a record of a
    // started download.
    same.id = 900001;
    same.url = info.url;
    same.savePath = save;
    same.filename = QStringLiteral("clip.") + extension;
    // In capitals, to show that the comparison of quality labels does not depend on case.
    same.qualityLabel = quality.qualityText.toUpper();
    same.status = DownloadStatus::downloading;

    struct Case {
        const char* name;
        // Changes one thing on a copy of the matching row. The first case changes nothing and is
        // the measure for the others.
        std::function<void(DownloadEntity&)> change;
        bool refused;
    };
    const QList<Case> cases{
        {"the same output running", [](DownloadEntity&) {}, true},
        {"the same output queued", [](DownloadEntity& d) { d.status = DownloadStatus::queued; }, true},
        {"the same output paused", [](DownloadEntity& d) { d.status = DownloadStatus::paused; }, true},
        {"another quality running", [](DownloadEntity& d) { d.qualityLabel = QStringLiteral("quality of another kind"); }, false},
        {"audio of the link running", [](DownloadEntity& d) { d.filename = QStringLiteral("clip.m4a"); }, false},
        {"the same output into another folder", [this](DownloadEntity& d) { d.savePath = env.path(QStringLiteral("elsewhere")); }, true},
        {"the same output failed", [](DownloadEntity& d) { d.status = DownloadStatus::failed; }, false},
    };
    for (const Case& c : cases) {
        DownloadEntity existing = same;
        c.change(existing);
        // Replaces the whole list, so the row of the case before no longer counts.
        home.setDownloads({existing});
        const DownloadStartResult result = awaitTask(home.start().startDownloadWithQuality(info, quality, settings));
        if (c.refused) {
            EXPECT_EQ(result, DownloadStartResult::refused()) << c.name;
        } else {
            EXPECT_TRUE(result.started) << c.name;
            // A start that was allowed makes a real download. It is awaited here so that it is not
            // still running when the next case asks for the same output.
            if (result.downloadId) {
                EXPECT_TRUE(waitForRecord(*result.downloadId, [](const DownloadEntity& d) {
                    return d.status == DownloadStatus::completed;
                })) << c.name;
            }
        }
    }
}

// With platform subfolders on, a start saves into the brand's folder under the platform's and
// media kind's subfolder; a folder that cannot be made fails the start and records nothing.
TEST_F(HomeScreenRoad, PlatformSubfoldersFileEachStartAndAnUnmakeableFolderFailsIt)
{
    HomeScreen& home = makeScreen();
    const VideoInfo info = analyse(QStringLiteral("/clip.mp4"));
    ASSERT_FALSE(info.availableQualities.isEmpty());
    const Quality quality = 
        *HomeStartController::chooseQuality(info, HomePresetChoice{}, PlatformDetector::detectPlatform(info.url));
    // Changed after the screen was made, which is enough because the settings are passed to the
    // start as an argument.
    settings.usePlatformSubfolders = true;
    const DownloadStartResult started = awaitTask(home.start().startDownloadWithQuality(info, quality, settings));
    ASSERT_TRUE(started.started);
    // Built with the same rule the start is meant to follow, from the platform and the kind of
    // media, so the test does not repeat the folder names.
    const QString expected = QDir::cleanPath(DownloadPathSuggestionService::buildOutputPath(
        save, DownloadPathSuggestionService::suggestSubdirectory(PlatformDetector::detectPlatform(info.url), quality.mediaType), true));
    EXPECT_EQ(QDir::cleanPath(read(*started.downloadId).savePath), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    ASSERT_TRUE(waitForRecord(*started.downloadId, [](const DownloadEntity& d) { return d.status == DownloadStatus::completed; }));

    // A file where the brand folder should be.
    const QString blocked = env.path(QStringLiteral("blocked"));
    QDir().mkpath(blocked);
    // A plain file with the brand folder's name stands where the folder would have to be made, so
    // creating the path fails on any system, whatever the user's rights are.
    QFile file(blocked + QLatin1Char('/') + DownloadPathSuggestionService::brandFolder());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // One record exists from the successful start above, so the check is that the number does not
    // change.
    const int before = records().size();
    const DownloadStartResult refused = awaitTask(home.start().startDownloadWithQuality(info, quality, settings, blocked));
    EXPECT_FALSE(refused.started);
    EXPECT_EQ(records().size(), before);
}

// Gives a batch four links of which two are equal and one leads nowhere. Three records must come
// out in one group, the failed one among them, numbered in the order of the links.
TEST_F(HomeScreenRoad, ABatchStartsEachLinkOnceAsOneGroupAndKeepsItsFailureInIt)
{
    server.routeFile(QStringLiteral("/b.mp4"), TestMedia::mp4(1), "video/mp4");
    std::shared_ptr<PlaylistContextStamps> context = playlistContext;
    HomeScreen& home = makeScreen({}, {}, context);
    const QString a = server.url(QStringLiteral("/clip.mp4")).toString();
    const QString b = server.url(QStringLiteral("/b.mp4")).toString();
    const QString missing = server.url(QStringLiteral("/missing.mp4")).toString();
    awaitTask(home.batches().handleBatchDownload({a, b, a, missing}), std::chrono::seconds(180));

    QList<DownloadEntity> rows = records();
    ASSERT_EQ(rows.size(), 3);
    // The records are put in the order of their index because the order of reading need not be the
    // order of the batch. A missing index sorts to the front and fails the comparison below.
    std::sort(rows.begin(), rows.end(), [](const DownloadEntity& x, const DownloadEntity& y) {
        return x.playlistIndex.value_or(-1) < y.playlistIndex.value_or(-1);
    });
    const QString group = rows.first().playlistId.value_or(QString());
    EXPECT_TRUE(isBatchDownloadGroupId(group)) << group.toStdString();
    // The third link is the missing one: equal links are merged before numbering, so it gets index
    // 2 although it was given in fourth place.
    const QStringList expectedUrls{a, b, missing};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].url, expectedUrls[i]);
        EXPECT_EQ(rows[i].playlistId, group);
        EXPECT_EQ(rows[i].playlistIndex, i);
        EXPECT_EQ(rows[i].playlistTitle, Localization::instance().tr(QStringLiteral("homeBatchDownload.title")));
        EXPECT_EQ(rows[i].sourceKind, QStringLiteral("batch"));
    }
    EXPECT_TRUE(HomeStartController::isFailedAnalysisRow(rows[2]));
    // Nothing of the batch is left to join a later download of the same links.
    for (const QString& url : expectedUrls)
        EXPECT_FALSE(context->hasPendingUrl(url));
}


// A batch item never goes into the vault: a preset that saves there files the batch's link in the
// batch's folder, and no vault reservation is taken for it.
TEST_F(HomeScreenRoad, ABatchLinkOfAPresetThatSavesIntoTheVaultIsSavedInTheBatchsFolder)
{
    int reservations = 0;
    HomeScreen& home = makeScreen({}, {}, playlistContext, [&](HomeScreenDependencies& deps) {
        deps.start.ensureVaultUnlocked = [](QWidget*) -> QCoro::Task<bool> { co_return true; };
        deps.start.reserveVaultInbox = [&]() -> QCoro::Task<std::optional<VaultInboxReservation>> {
            ++reservations;
            // No inbox could be had even if one were asked for, so a batch that tried to use the
            // vault would start nothing.
            co_return std::nullopt;
        };
        deps.activePreset = [] {
            HomePresetChoice vault;
            // Both the marker and the flag are set, the full form of a preset that saves into the
            // vault.
            vault.config.saveLocation = VaultDownloadDestination::kMarker;
            vault.config.saveToVault = true;
            return vault;
        };
    });
    settings.usePlatformSubfolders = false;
    const QString link = server.url(QStringLiteral("/clip.mp4")).toString();
    awaitTask(home.batches().handleBatchDownload({link}), std::chrono::seconds(180));
    const QList<DownloadEntity> rows = records();
    ASSERT_EQ(rows.size(), 1);
    // Only failure is ruled out: the download may still be running here, and the fixture waits for
    // it at the end.
    EXPECT_NE(rows.first().status, DownloadStatus::failed) << rows.first().errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(reservations, 0);
    EXPECT_TRUE(QDir::cleanPath(rows.first().savePath).startsWith(QDir::cleanPath(settings.downloadPath)))
        << rows.first().savePath.toStdString();
}

// Each link of a batch takes the next proxy of the shared rotation when its analysis begins, and
// its download goes the same way: two links, two proxies on 127.0.0.1, each seeing only its link.
TEST_F(HomeScreenRoad, EachLinkOfABatchTakesTheNextProxyOfTheRotationForItsAnalysisAndItsDownload)
{
    server.routeFile(QStringLiteral("/second.mp4"), TestMedia::mp4(1), "video/mp4");
    HttpConnectProxy first;
    HttpConnectProxy second;
    // Both proxies must be listening before their addresses go into the settings.
    ASSERT_TRUE(first.start() && second.start());
    settings.proxyList = {first.url(), second.url()};
    // One resolver is shared by the whole batch. It is what remembers the place in the rotation; a
    // new one for each link would start with the first proxy again.
    auto rotation = std::make_shared<ProxySnapshotResolver>([this] { return ProxySettings{settings.proxyList, QString()}; });
    HomeScreen& home = makeScreen({}, {}, playlistContext, [&](HomeScreenDependencies& deps) {
        deps.proxyRoute = [rotation] { return captureProxyRoute(rotation->asResolver()); };
        deps.batch.analyseWith = [this](QString url, std::optional<QString>, ExtractVideoInfoOptions options) {
            // The options are passed on with their proxy, so the analysis really travels through
            // it and the proxy's log shows which link it carried.
            return analysis->call(std::move(url), std::nullopt, std::move(options));
        };
    });
    const QString a = server.url(QStringLiteral("/clip.mp4")).toString();
    const QString b = server.url(QStringLiteral("/second.mp4")).toString();
    awaitTask(home.batches().handleBatchDownload({a, b}), std::chrono::seconds(180));
    // Both downloads have to end before the logs are read, because the downloads go through the
    // proxies too, and not just the analyses.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<DownloadEntity> rows = records();
        return rows.size() == 2 && std::all_of(rows.begin(), rows.end(), [](const DownloadEntity& d) {
                   return d.status == DownloadStatus::completed || d.status == DownloadStatus::failed;
               });
    }, 120000));
    // An empty log counts as a failure. Otherwise a proxy that was not used at all would pass as
    // one that saw no foreign link.
    const auto onlyFor = [](const QStringList& requests, const QString& path) {
        return !requests.isEmpty() && std::all_of(requests.begin(), requests.end(), [&](const QString& r) { return r.contains(path); });
    };
    EXPECT_TRUE(onlyFor(first.requests(), QStringLiteral("/clip.mp4"))) << first.requests().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(onlyFor(second.requests(), QStringLiteral("/second.mp4"))) << second.requests().join(QLatin1Char('\n')).toStdString();
    for (const DownloadEntity& row : records())
        EXPECT_EQ(row.status, DownloadStatus::completed) << row.url.toStdString();
}

// Each link of a batch is analysed with its own site's sign-in file, when the in-app pages hold
// one for it; a link without one is analysed without.
TEST_F(HomeScreenRoad, EachLinkOfABatchIsAnalysedWithItsOwnSitesCookiesFile)
{
    class HeldFile : public CookieFileLease {
    public:
        explicit HeldFile(QString path) : m_path(std::move(path)) {}
        QString path() const override { return m_path; }

    private:
        QString m_path;
    };
    server.routeFile(QStringLiteral("/signed.mp4"), TestMedia::mp4(1), "video/mp4");
    const QString signedIn = server.url(QStringLiteral("/signed.mp4")).toString();
    const QString plain = server.url(QStringLiteral("/clip.mp4")).toString();
    const QString cookiesPath = env.path(QStringLiteral("signed-cookies.txt"));
    QHash<QString, std::optional<QString>> used;
    HomeScreen& home = makeScreen({}, {}, playlistContext, [&](HomeScreenDependencies& deps) {
        deps.cookiesFileForUrl = [signedIn, cookiesPath](QString url) -> QCoro::Task<std::shared_ptr<const CookieFileLease>> {
            // Decided by comparing the whole link, so within one batch one link has a sign-in and
            // the other has none.
            co_return url == signedIn ? std::make_shared<HeldFile>(cookiesPath) : nullptr;
        };
        deps.batch.analyseWith = [&, this](QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options) {
            // Stored under the link, since two links may be analysed at the same time and the
            // order of the calls is not what is tested.
            used.insert(url, cookiesFile);
            // The cookies path has been noted and is left out of the real analysis, because the
            // file it names is not created in this test.
            return analysis->call(std::move(url), std::nullopt, std::move(options));
        };
    });
    awaitTask(home.batches().handleBatchDownload({plain, signedIn}), std::chrono::seconds(180));
    ASSERT_EQ(used.size(), 2);
    EXPECT_EQ(used.value(signedIn), cookiesPath);
    EXPECT_EQ(used.value(plain), std::nullopt);
}

// A playlist's batch asks where it is filed: cancelling starts nothing; a new collection and a new
// user playlist take its download; the count of links already downloaded reaches the question;
// a new collection that nothing was filed into is dropped again.
TEST_F(HomeScreenRoad, APlaylistBatchIsFiledWhereTheUserChoseAndNothingStartsWhenCancelled)
{
    // The library classes want a shared pointer, but the fixture owns the database; the empty
    // deleter lends it to them.
    const std::shared_ptr<db::AppDatabase> shared(database.get(), [](db::AppDatabase*) {});
    auto datasource = std::make_shared<LibraryLocalDatasource>(shared);
    auto library = std::make_shared<LibraryRepositoryImpl>(datasource, std::make_shared<LibraryFileUsagePolicy>());
    auto roots = std::make_shared<LibraryRootService>(datasource, LibraryRootService::InstallLease{},
                                                      env.path(QStringLiteral("home")));
    ASSERT_TRUE(QDir().mkpath(save));
    // The save folder is confirmed as the library's root before the first batch, so that
    // destinations can be resolved under it.
    ASSERT_TRUE(awaitTask(roots->confirm(save)).isSuccess());
    auto destinations = std::make_shared<LibraryDownloadDestinations>(roots, library);

    struct Asked {
        qint64 alreadyDownloaded;
        QString title;
    };
    QList<Asked> asked;
    // What the question will answer. While it is null the user is taken to have cancelled, and the
    // tests below change it between batches on the same screen.
    std::shared_ptr<LibraryOrganizationScope> answer;
    HomeScreen& home = makeScreen({}, {}, playlistContext, [&](HomeScreenDependencies& deps) {
        deps.start.destination = [destinations](QString downloadPath, std::optional<QString> requested,
                                                DownloadCallContext context) {
            // The inner coroutine gets what it needs as parameters. Captures live in the lambda
            // object, which is gone once the outer function returns, whereas parameters are kept
            // in the coroutine's own frame until it ends.
            return [](std::shared_ptr<LibraryDownloadDestinations> library, QString path, std::optional<QString> folder,
                      DownloadCallContext call) -> QCoro::Task<Result<std::optional<HomeStartDestination>>> {
                QCoro::Task<Result<std::optional<LibraryStartDestination>>> resolving =
                    library->forStart(path, folder, call);
                const Result<std::optional<LibraryStartDestination>> found = co_await resolving;
                const std::optional<LibraryStartDestination>& where = found.dataOrThrow();
                // No special place is a success with an empty value and not a failure; the start
                // then keeps to the ordinary folder.
                if (!where)
                    co_return Result<std::optional<HomeStartDestination>>::success(std::nullopt);
                co_return Result<std::optional<HomeStartDestination>>::success(
                    HomeStartDestination{where->folder, where->context});
            }(destinations, std::move(downloadPath), std::move(requested), std::move(context));
        };
        deps.batch.organization.suggestionsEnabled = [] { return true; };
        // The question is logged before it is answered, so a cancelled batch also shows what the
        // user would have seen. The answer is handed to the inner coroutine as a parameter for the
        // same reason as above.
        deps.batch.organization.ask = [&asked, &answer](QWidget*, qint64 already, QString title) {
            asked.append({already, title});
            return [](std::shared_ptr<LibraryOrganizationScope> scope) -> QCoro::Task<std::shared_ptr<LibraryOrganizationScope>> {
                co_return scope;
            }(answer);
        };
        deps.batch.organization.discardProvisionalCollection = [library, this](QString id) {
            return [](std::shared_ptr<LibraryRepositoryImpl> repository, QString collection, QString root) -> QCoro::Task<> {
                QCoro::Task<Result<void>> discarding = repository->discardProvisionalCollection(collection, root);
                co_await discarding;
            }(library, std::move(id), save);
        };
    });
    const QString link = server.url(QStringLiteral("/clip.mp4")).toString();
    // Spaces round the title are given on purpose; the question must show it trimmed.
    HomePlaylistBatchRequest request{QStringLiteral("PL1"), QStringLiteral("  Road trip "), false, false, false};

    // The answer is still null here, so the batch ends after the question and no link becomes a
    // record.
    awaitTask(home.batches().handleBatchDownload(QStringList{link}, request), std::chrono::seconds(60));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].alreadyDownloaded, 0);
    EXPECT_EQ(asked[0].title, QStringLiteral("Road trip"));
    EXPECT_TRUE(records().isEmpty());

    answer = std::make_shared<LibraryOrganizationScope>();
    answer->m_newCollection = LibraryProvisionalCollection{LibraryProvisionalCollection::newId(), QStringLiteral("Road trip"),
                                                           std::nullopt};
    answer->m_newUserPlaylistId = QStringLiteral("user_road");
    answer->m_newUserPlaylistTitle = QStringLiteral("Road trip");
    awaitTask(home.batches().handleBatchDownload(QStringList{link}, request), std::chrono::seconds(180));
    QList<DownloadEntity> rows = records();
    ASSERT_EQ(rows.size(), 1);
    // The collection's name becomes a folder under the confirmed root, and the batch's download is
    // saved there.
    EXPECT_EQ(QDir::cleanPath(rows[0].savePath), QDir(save).filePath(QStringLiteral("Road trip")));
    ASSERT_TRUE(waitForRecord(rows[0].id, [](const DownloadEntity& d) { return d.status == DownloadStatus::completed; }));
    const QList<LibraryCollection> collections = *awaitTask(library->getCollections()).dataOrNull();
    ASSERT_EQ(collections.size(), 1);
    // The collection keeps the id it was given provisionally, so the id filed with the download
    // still names it once it has become real.
    EXPECT_EQ(collections[0].id, answer->newCollection()->id);
    const QList<UserPlaylistSummary> playlists = *awaitTask(repository->getUserPlaylists()).dataOrNull();
    ASSERT_EQ(playlists.size(), 1);
    EXPECT_EQ(playlists[0].title, QStringLiteral("Road trip"));
    EXPECT_EQ(playlists[0].count, 1);

    // The finished link counts as downloaded; a blank title is asked as "New playlist".
    home.setDownloads({read(rows[0].id)});
    answer.reset();
    request.playlistTitle = QStringLiteral("   ");
    // Two links, one of which is the finished download handed over above, so the question must
    // report one as already there. The answer is null again, and neither link starts.
    awaitTask(home.batches().handleBatchDownload(QStringList{link, server.url(QStringLiteral("/other.mp4")).toString()},
                                                 request),
              std::chrono::seconds(60));
    // The second batch asked as well, so this question is the third entry, at index 2.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[2].alreadyDownloaded, 1);
    EXPECT_EQ(asked[2].title, QStringLiteral("New playlist"));

    // Nothing reaches a new collection when every link fails: it is dropped after the batch.
    answer = std::make_shared<LibraryOrganizationScope>();
    answer->m_newCollection = LibraryProvisionalCollection{LibraryProvisionalCollection::newId(), QStringLiteral("Empty"),
                                                           std::nullopt};
    awaitTask(home.batches().handleBatchDownload(QStringList{server.url(QStringLiteral("/missing.mp4")).toString()},
                                                 request),
              std::chrono::seconds(60));
    // Only the collection of the second batch is left. The new one had no download to hold, and
    // its folder must not remain on the disk either.
    EXPECT_EQ(awaitTask(library->getCollections()).dataOrNull()->size(), 1);
    EXPECT_FALSE(QFileInfo(QDir(save).filePath(QStringLiteral("Empty"))).exists());
}

// The queue's batch session as the screen sees it, counted here.
struct RecordedSession {
    QString id;
    int total = 0;
    int completed = 0;
    int skipped = 0;
    int failed = 0;
    // Tests set this to false to play a cancellation that comes from somewhere else, without going
    // through end().
    bool active = false;
    bool queueing = false;
    // Set by end() alone. It tells a batch that closed its own session from one whose session was
    // taken away.
    bool ended = false;
};

// Fills the batch's session hooks with functions over one shared record. The test keeps the same
// record, so it can read the counts during the batch and also withdraw the session.
HomeBatchSessions recordingSessions(const std::shared_ptr<RecordedSession>& session)
{
    HomeBatchSessions sessions;
    sessions.anyActive = [session] { return session->active; };
    sessions.start = [session](QString id, int total, QString, QString) {
        *session = RecordedSession{id, total, 0, 0, 0, true, false, false};
        return true;
    };
    // Both the id and the active flag must fit, so a batch sees its session as gone as soon as a
    // test clears the flag.
    sessions.isActive = [session](QString id) { return session->active && session->id == id; };
    sessions.completed = [session](QString) { ++session->completed; };
    sessions.skipped = [session](QString) { ++session->skipped; };
    sessions.failed = [session](QString, std::optional<qint64>) { ++session->failed; };
    sessions.queueing = [session](QString) { session->queueing = true; };
    sessions.current = [session](QString id) -> std::optional<PlaylistSession> {
        // Gives no figures for another session or one that is over, in line with isActive above.
        if (session->id != id || !session->active)
            return std::nullopt;
        PlaylistSession figures = PlaylistSession::begin(id, QString(), QString(), session->total);
        figures.completed = session->completed;
        figures.skipped = session->skipped;
        figures.failed = session->failed;
        return figures;
    };
    sessions.end = [session](QString) {
        session->active = false;
        session->ended = true;
    };
    return sessions;
}

// Holds every analysis of a batch until the test answers it, and logs analyses and pauses in order.
struct HeldBatch {
    // Analyses and pauses go into one list, because the tests check their order relative to each
    // other.
    QStringList log;
    QList<std::shared_ptr<QPromise<Result<VideoInfo>>>> held;
    // Run at each pause, so a test can make time pass on its own clock or change something at that
    // point.
    std::function<void()> onPause;

    void tweak(HomeScreenDependencies& deps)
    {
        deps.batch.analyseWith = [this](QString url, std::optional<QString>, ExtractVideoInfoOptions) {
            // Only the path is logged, which keeps the entries independent of the server's port.
            log << QStringLiteral("analyse ") + QUrl(url).path();
            auto promise = std::make_shared<QPromise<Result<VideoInfo>>>();
            promise->start();
            held << promise;
            return promise->future();
        };
        deps.batch.pause = [this](std::chrono::milliseconds duration) -> QCoro::Task<> {
            // Logged with its length and finished at once: the batch's pauses are tested without
            // being waited for.
            log << QStringLiteral("pause %1").arg(duration.count());
            if (onPause)
                onPause();
            co_return;
        };
    }
    void answerAll(const Result<VideoInfo>& result)
    {
        for (const auto& promise : std::as_const(held)) {
            promise->addResult(result);
            promise->finish();
        }
        // Emptied after answering, so the number of held promises is again that of the analyses
        // now in flight. A test can wait for the next pair by this count.
        held.clear();
    }
};

TEST_F(HomeScreenRoad, ABatchAnalysesInPairsWithPausesBetweenAndCountsEachFailure)
{
    auto session = std::make_shared<RecordedSession>();
    HeldBatch batch;
    HomeScreen& home = makeScreen({}, {}, playlistContext, [&](HomeScreenDependencies& deps) {
        batch.tweak(deps);
        deps.batch.batchSessions = recordingSessions(session);
    });
    QStringList links;
    for (int i = 1; i <= 5; ++i)
        links << server.url(QStringLiteral("/gone%1.mp4").arg(i)).toString();
    QStringList given = links;
    // Seven entries for five links: one repeats the second with a fragment added, the other
    // repeats the fourth exactly. Both must be merged, which the total of 5 checks.
    given << links.at(1) + QStringLiteral("#again") << links.at(3);
    QCoro::Task<> road = home.batches().handleBatchDownload(given);
    EXPECT_EQ(session->total, 5);
    // Each pair is in flight together before either answers.
    for (const int pairSize : {2, 2, 1}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return batch.held.size() == pairSize; }, 10000)) << pairSize;
        batch.answerAll(Result<VideoInfo>::failure(Exception(QStringLiteral("HTTP Error 404: Not Found"))));
    }
    awaitTask(std::move(road), std::chrono::seconds(60));
    // The pauses stand between the groups and nowhere else: none before the first analysis and
    // none after the last.
    EXPECT_EQ(batch.log, (QStringList{QStringLiteral("analyse /gone1.mp4"), QStringLiteral("analyse /gone2.mp4"),
                                      QStringLiteral("pause 500"), QStringLiteral("analyse /gone3.mp4"),
                                      QStringLiteral("analyse /gone4.mp4"), QStringLiteral("pause 500"),
                                      QStringLiteral("analyse /gone5.mp4")}));
    EXPECT_TRUE(session->queueing);
    EXPECT_TRUE(session->ended);
    // Each failure is reported to the session, and the session is still ended by the batch itself.
    EXPECT_EQ(session->failed, 5);
    EXPECT_EQ(session->completed, 0);
    // Every link that made no download is kept as a failed row of the batch.
    const QList<DownloadEntity> rows = records();
    EXPECT_EQ(rows.size(), 5);
    for (const DownloadEntity& row : rows)
        EXPECT_TRUE(HomeStartController::isFailedAnalysisRow(row) && row.playlistId.value_or(QString()).startsWith(QStringLiteral("batch_")));
    EXPECT_FALSE(home.isBusy());
}

TEST_F(HomeScreenRoad, ABatchCancelledWhileAnalysingEndsWithoutRecordsOrSummary)
{
    auto session = std::make_shared<RecordedSession>();
    HeldBatch batch;
    HomeScreen& home = makeScreen({}, {}, playlistContext, [&](HomeScreenDependencies& deps) {
        batch.tweak(deps);
        deps.batch.batchSessions = recordingSessions(session);
    });
    // Three links, so that one is still waiting for its turn when the first pair is in flight. It
    // shows whether a cancelled batch goes on.
    const QStringList links{server.url(QStringLiteral("/x1.mp4")).toString(), server.url(QStringLiteral("/x2.mp4")).toString(),
                            server.url(QStringLiteral("/x3.mp4")).toString()};
    QCoro::Task<> road = home.batches().handleBatchDownload(links);
    ASSERT_TRUE(QTest::qWaitFor([&] { return batch.held.size() == 2; }, 10000));
    EXPECT_TRUE(home.isBusy());
    // The group's cancel elsewhere ends the session; the screen is free with the queue's change,
    // while the analyses already under way still run out.
    session->active = false;
    // The change of the queue is what makes the screen look at its session again. It is then free
    // at once, although the analyses have not answered.
    home.setDownloads({});
    EXPECT_FALSE(home.isBusy());
    EXPECT_FALSE(home.header()->inputs().isLoading);
    batch.answerAll(Result<VideoInfo>::failure(Exception(QStringLiteral("HTTP Error 404: Not Found"))));
    awaitTask(std::move(road), std::chrono::seconds(30));
    // The pair that was under way and nothing more: no pause was made and the third link was not
    // analysed.
    EXPECT_EQ(batch.log.size(), 2);
    // The batch does not end a session that is no longer its own, and it counts no failures into
    // it.
    EXPECT_FALSE(session->ended);
    EXPECT_EQ(session->failed, 0);
    EXPECT_TRUE(records().isEmpty());
    for (const QString& link : links)
        EXPECT_FALSE(playlistContext->hasPendingUrl(link));
}

// A followed channel's start has nobody to ask: what the preset cannot decide, and a library not
// set up to file it as it is, start nothing instead of a guessed quality.
TEST_F(HomeScreenRoad, AStartNobodyWatchesThatCannotBeDecidedStartsNothing)
{
    bool libraryReady = true;
    HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) {
        deps.start.libraryTakesAutomaticStarts = [&libraryReady]() -> QCoro::Task<bool> { co_return libraryReady; };
    });
    const VideoInfo analysed = analyse(QStringLiteral("/clip.mp4"));
    // At least two qualities are needed for a question to arise. A single one would be taken
    // without asking, and the manual case would prove nothing.
    ASSERT_GE(analysed.availableQualities.size(), 2);
    struct Case {
        const char* name;
        bool manual;
        bool libraryReady;
    };
    const std::vector<Case> cases = {
        {"manual mode", true, true},
        {"the library is not ready", false, false},
    };
    for (const Case& c : cases) {
        libraryReady = c.libraryReady;
        HomePresetChoice preset{FormatPresetExtended{}, c.manual};
        // The last argument says that nobody is watching the start. With it, a decision that would
        // open a sheet has to end as not started.
        EXPECT_FALSE(awaitTask(home.start().handleDownloadDecision(analysed, preset, settings, true))) << c.name;
        EXPECT_TRUE(records().isEmpty()) << c.name;
    }
}

// A screen closed while followed items are still being admitted answers every one of them with
// no download, the first as well as those waiting on the same link.
TEST_F(HomeScreenRoad, ClosingTheScreenAnswersEveryOpenFollowedAdmissionWithNoDownload)
{
    // Shared with the screen's hook, which keeps its own copy, so the promise can still be
    // answered after the screen is gone.
    auto hanging = std::make_shared<QPromise<Result<VideoInfo>>>();
    hanging->start();
    makeScreen([hanging](QString) { return hanging->future(); });
    const QString link = server.url(QStringLiteral("/clip.mp4")).toString();
    // The outer optional tells whether an answer has come, the inner one holds the download's id.
    // An answer of "no download" is thus different from no answer.
    std::optional<std::optional<qint64>> first;
    std::optional<std::optional<qint64>> second;
    QObject watcher;
    // Connected and not awaited, because waiting here would block the test before it could close
    // the screen. The second admission is for the same link and joins the first.
    QCoro::connect(screen->admitFollowingDownload(link), &watcher, [&](std::optional<qint64> answer) { first = answer; });
    QCoro::connect(screen->admitFollowingDownload(link), &watcher, [&](std::optional<qint64> answer) { second = answer; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(first.has_value());
    screen.reset();
    // Both answers must arrive although the analysis has still not ended, so they come from the
    // closing of the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value() && second.has_value(); }, 10000));
    EXPECT_EQ(*first, std::nullopt);
    EXPECT_EQ(*second, std::nullopt);
    // The analysis ends after all, with no screen left to hear it.
    hanging->addResult(Result<VideoInfo>::failure(Exception(QStringLiteral("HTTP Error 404: Not Found"))));
    // The analysis now answers into nothing. The events are run once more so that a handler still
    // holding the old screen would be reached within this test.
    hanging->finish();
    QCoreApplication::processEvents();
}

// A followed item that already has a download (not failed, not cancelled) gives that download and
// starts nothing; two admissions of one new link share one start and both get its download; a
// failed download of a link does not count as one.
TEST_F(HomeScreenRoad, AFollowedItemGivesItsExistingDownloadAndTwoAdmissionsOfOneLinkShareOneStart)
{
    HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) {
        // The lookup runs against the real table, so which statuses count as an existing download
        // is decided by the query and not by the test.
        deps.start.downloadBySourceReference = [this](QString link) -> QCoro::Task<std::optional<qint64>> {
            const std::optional<db::Download> found = co_await db::getDownloadBySourceReference(*database, link);
            co_return found ? std::optional<qint64>(found->id) : std::nullopt;
        };
    });
    const QString known = QStringLiteral("https://media.invalid/known");
    // Writes a record directly, without a start. It lets the test set the status an earlier
    // download ended with.
    const auto record = [&](const QString& link, DownloadStatus status) {
        CreateDownloadRequest request;
        request.url = link;
        request.sourceUrl = link;
        request.filename = QStringLiteral("known.mp4");
        request.savePath = save;
        request.initialStatus = status;
        const Result<DownloadEntity> row = awaitTask(repository->createDownload(request));
        EXPECT_TRUE(row.isSuccess());
        return row.isSuccess() ? row.dataOrNull()->id : qint64(-1);
    };
    const qint64 done = record(known, DownloadStatus::completed);
    EXPECT_EQ(awaitTask(home.admitFollowingDownload(known)), std::optional<qint64>(done));
    EXPECT_EQ(records().size(), 1) << "nothing started for a link already downloaded";

    const QString link = server.url(QStringLiteral("/clip.mp4")).toString();
    // A failed record for the link is there before the admissions. It must not be returned as the
    // item's download, and a new one has to be made.
    record(link, DownloadStatus::failed);
    // Both admissions are begun before either is awaited, so the second finds the first still
    // open.
    QCoro::Task<std::optional<qint64>> first = home.admitFollowingDownload(link);
    QCoro::Task<std::optional<qint64>> second = home.admitFollowingDownload(link);
    const std::optional<qint64> a = awaitTask(std::move(first), std::chrono::seconds(120));
    const std::optional<qint64> b = awaitTask(std::move(second), std::chrono::seconds(120));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a, b);
    int made = 0;
    for (const DownloadEntity& d : records())
        made += d.url == link && d.status != DownloadStatus::failed ? 1 : 0;
    EXPECT_EQ(made, 1);
}

// A followed item's link shows in the link field while its start runs: one the user chose stays
// there; one a subscription admitted by itself gives back what the field held, its selection too.
TEST_F(HomeScreenRoad, AFollowedLinkShowsInTheFieldAndAnAutomaticAdmissionGivesTheUsersTextBack)
{
    HomeScreen& home = makeScreen();
    const QString chosen = server.url(QStringLiteral("/clip.mp4")).toString() + QStringLiteral("?chosen=1");
    home.urlField()->setText(QStringLiteral("half typed words"));
    QStringList shown;
    // Each change of the field is logged, since the link may be gone again by the time the
    // admission has ended.
    QObject::connect(home.urlField(), &QLineEdit::textChanged, home.urlField(), [&](const QString& text) { shown << text; });
    EXPECT_TRUE(awaitTask(home.admitFollowingDownload(chosen), std::chrono::seconds(120)).has_value());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), chosen);
    // For an item the user picked, the old words are not put back, at the end or in between.
    EXPECT_FALSE(shown.contains(QStringLiteral("half typed words"))) << "a chosen item's start is the user's own";

    home.urlField()->setText(QStringLiteral("half typed words"));
    // Five characters from position five, which in "half typed words" is the word "typed". Text
    // and selection must both return after the automatic start.
    home.urlField()->setSelection(5, 5);
    shown.clear();
    FollowingAdmissionRequest request;
    // Another query than the chosen link's, so this admission is a new download and not the one
    // just made.
    request.sourceUrl = server.url(QStringLiteral("/clip.mp4")).toString() + QStringLiteral("?automatic=1");
    request.presetId = QStringLiteral("followed");
    request.preset = FormatPresetExtended{}.toJson();
    request.destinationPath = save;
    EXPECT_TRUE(awaitTask(home.admitFollowingDownloadAutomatically(request), std::chrono::seconds(120)).has_value());
    EXPECT_EQ(shown.first(), request.sourceUrl);
    EXPECT_EQ(home.urlField()->text(), QStringLiteral("half typed words"));
    EXPECT_EQ(home.urlField()->selectedText(), QStringLiteral("typed"));
}

// What the preset or the platform's saved choice decided is told with a notice whose "Edit"
// opens the quick download sheet; editing the saved choice stores the sheet's answer. A result
// that mixes pictures and videos is decided by neither: the sheet asks.
TEST_F(HomeScreenRoad, AnAutomaticChoiceIsToldAndCanBeEditedButNeverTakenForMixedMedia)
{
    // Plays four decisions on one screen: one by the preset, one from the field, one by the saved
    // choice of the platform, and one that neither may take. The number of sheets and records is
    // followed throughout, so an extra question or an extra start would show.
    int asked = 0;
    // What the sheet will return. Empty stands for a sheet closed without a choice.
    std::optional<DownloadConfig> answer;
    bool savedChoice = false;
    QList<std::pair<VideoPlatform, QString>> stored;
    HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) {
        deps.start.chooseDownloadConfig = [&](QWidget*, VideoInfo, QString) -> QCoro::Task<std::optional<DownloadConfig>> {
            ++asked;
            co_return answer;
        };
        deps.start.savedPlatformChoice = [&](const VideoInfo& info) -> std::optional<SavedPlatformStart> {
            if (!savedChoice)
                return std::nullopt;
            return SavedPlatformStart{info.availableQualities.first(), std::nullopt};
        };
        deps.start.saveSavedChoice = [&](VideoPlatform platform, DownloadConfig config) -> QCoro::Task<void> {
            stored.append({platform, config.selectedQualities.first().qualityText});
            co_return;
        };
    });
    const VideoInfo analysed = analyse(QStringLiteral("/clip.mp4"));
    ASSERT_GE(analysed.availableQualities.size(), 2);
    const auto notice = [&home] { return qobject_cast<SnackCard*>(AppSnackBar::currentCard(&home)); };
    const QString edit = l10n(QStringLiteral("common.edit"));

    // The preset decides.
    HomePresetChoice daily;
    daily.config.name = QStringLiteral("Daily");
    // Computed with the controller's own rule, because the notice names the quality that was
    // picked and the test must not assume which one that is.
    const std::optional<Quality> byPreset =
        HomeStartController::automaticQuality(analysed, daily, PlatformDetector::detectPlatform(analysed.url));
    ASSERT_TRUE(byPreset);
    EXPECT_TRUE(awaitTask(home.start().handleDownloadDecision(analysed, daily, settings)));
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->look().message,
              l10n(QStringLiteral("home.autoDownloadingByPreset"),
                   {{QStringLiteral("preset"), QStringLiteral("Daily")}, {QStringLiteral("quality"), byPreset->qualityText}}));
    EXPECT_EQ(notice()->look().durationMs, 5000);
    ASSERT_TRUE(notice()->look().action);
    EXPECT_EQ(notice()->look().action->label, edit);
    // Pressing the button opens the sheet. As the answer is still empty, nothing is saved, which
    // the check after the wait confirms.
    notice()->look().action->onPressed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 10000));
    EXPECT_TRUE(stored.isEmpty());

    // On the field's own road the notice stays: the start's plainer "started" does not cover it.
    const QString typed = analysed.url + QStringLiteral("?typed=1");
    home.urlField()->setText(typed);
    awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));
    ASSERT_TRUE(notice());
    EXPECT_TRUE(notice()->look().action.has_value()) << notice()->look().message.toStdString();

    // A preset for another platform leaves the decision to the saved choice.
    HomePresetChoice elsewhere;
    // A scope for another platform than the local link's, so this preset does not decide and the
    // saved choice gets its turn.
    elsewhere.config.platformScope = QStringLiteral("youtube");
    savedChoice = true;
    VideoInfo again = analysed;
    again.url += QStringLiteral("?again=1");
    EXPECT_TRUE(awaitTask(home.start().handleDownloadDecision(again, elsewhere, settings)));
    ASSERT_TRUE(notice());
    const QString platformName = platformDisplayName(PlatformDetector::detectPlatform(again.url));
    EXPECT_EQ(notice()->look().message,
              l10n(QStringLiteral("home.autoDownloading"),
                   {{QStringLiteral("title"), again.title}, {QStringLiteral("platform"), platformName}}));
    EXPECT_EQ(notice()->look().durationMs, 5000);
    ASSERT_TRUE(notice()->look().action);
    EXPECT_EQ(notice()->look().action->label, edit);
    DownloadConfig chosen;
    // The last quality is picked while the saved choice had the first, so what is stored can only
    // have come from the sheet.
    chosen.selectedQualities = {analysed.availableQualities.last()};
    answer = chosen;
    notice()->look().action->onPressed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.size() == 1; }, 10000));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(stored.first().second, analysed.availableQualities.last().qualityText);
    // The confirmation comes after the saving, so the wait goes on until the card with that text
    // is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice() && notice()->look().message == l10n(QStringLiteral("home.preferenceSaved"),
                                    {{QStringLiteral("platform"), platformName},
                                     {QStringLiteral("quality"), analysed.availableQualities.last().qualityText}}); }, 10000));
    const int startedSoFar = int(records().size());
    // The preset's start, the one from the field and the one by the saved choice. Editing a choice
    // changes what is remembered and starts no further download.
    EXPECT_EQ(startedSoFar, 3);

    // Pictures beside videos: neither the preset nor the saved choice may pick one of them.
    VideoInfo mixed = analysed;
    // Again a link of its own, so a refusal as a duplicate cannot be the reason that nothing
    // starts.
    mixed.url += QStringLiteral("?mixed=1");
    Quality picture;
    picture.qualityText = QStringLiteral("Image 1");
    picture.encryptedUrl = QStringLiteral("gallerydl:1");
    picture.mediaType = MediaType::image;
    mixed.availableQualities.append(picture);
    answer.reset();
    EXPECT_FALSE(awaitTask(home.start().handleDownloadDecision(mixed, daily, settings)));
    // The sheet was asked even though a preset was given and a saved choice exists, and closing it
    // leaves the number of records unchanged.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(records().size(), startedSoFar);
}

// A link the floating popup asked to download directly starts at once even with automatic starts
// off; one typed in the field waits in the queue.
TEST_F(HomeScreenRoad, APopupDirectDownloadStartsAtOnceWithAutomaticStartsOff)
{
    // Both links are started on the same screen with the same setting, so the difference in their
    // status comes from the road they took.
    settings.autoStartDownloads = false;
    HomeScreen& home = makeScreen();
    const QString typed = server.url(QStringLiteral("/clip.mp4")).toString() + QStringLiteral("?typed=1");
    home.urlField()->setText(typed);
    awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));
    const QString popup = server.url(QStringLiteral("/clip.mp4")).toString() + QStringLiteral("?popup=1");
    const QList<DownloadEntity> created =
        awaitTask(home.start().startCaptureLink(popup, std::nullopt, false, ProxyRouteSnapshot{}), std::chrono::seconds(120)).created;
    ASSERT_EQ(created.size(), 1);
    // Completed, not merely created: the popup's download has run without being started from the
    // queue.
    ASSERT_TRUE(waitForRecord(created.first().id, [](const DownloadEntity& d) { return d.status == DownloadStatus::completed; }))
        << toDbString(read(created.first().id).status).toStdString();
    const QList<DownloadEntity> rows = records();
    const auto waiting = std::find_if(rows.begin(), rows.end(), [&](const DownloadEntity& d) { return d.url == typed; });
    ASSERT_NE(waiting, rows.end());
    EXPECT_EQ(waiting->status, DownloadStatus::queued);
}

// The library brand files a start under the Library Root: one not confirmed yet is asked for
// before anything starts, and declining the question starts nothing.
TEST_F(HomeScreenRoad, AStartAsksForTheLibraryRootAndDecliningStartsNothing)
{
    // The first question is declined and the second confirmed. The list has two entries, so a
    // start that asked twice would use up an answer too many.
    QList<bool> answers{false, true};
    int asked = 0;
    HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) {
        deps.start.ensureLibraryRootConfirmed = [&](QWidget*) -> QCoro::Task<bool> {
            ++asked;
            co_return answers.takeFirst();
        };
    });
    const QString link = server.url(QStringLiteral("/clip.mp4")).toString();
    home.urlField()->setText(link);
    awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(records().isEmpty());
    // The link is set again so that the second try does not depend on what the declined one left
    // in the field.
    home.urlField()->setText(link);
    awaitTask(home.startDownloadFromHeader(), std::chrono::seconds(120));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(records().size(), 1);
}

// A batch withdrawn while the Wi-Fi-only test of its start is out creates no download when the
// test comes back.
TEST_F(HomeScreenRoad, ABatchWithdrawnDuringTheWifiTestCreatesNoDownload)
{
    settings.wifiOnlyMode = true;
    server.routeFile(QStringLiteral("/b.mp4"), TestMedia::mp4(1), "video/mp4");
    auto session = std::make_shared<RecordedSession>();
    // The network test is held open with this promise, which gives a definite moment at which the
    // batch can be withdrawn.
    auto wifi = std::make_shared<QPromise<bool>>();
    wifi->start();
    int probes = 0;
    HomeScreen& home = makeScreen({}, {}, playlistContext, [&](HomeScreenDependencies& deps) {
        deps.batch.batchSessions = recordingSessions(session);
        deps.start.isWifi = [&probes, wifi]() -> QCoro::Task<bool> {
            ++probes;
            // The future is kept in a local, so it stays alive in the coroutine's frame while the
            // answer is awaited.
            QFuture<bool> answer = wifi->future();
            co_return co_await answer;
        };
    });
    QCoro::Task<> road = home.batches().handleBatchDownload(
        {server.url(QStringLiteral("/clip.mp4")).toString(), server.url(QStringLiteral("/b.mp4")).toString()});
    // Waits until the first link has been analysed and its start has reached the network test. The
    // analyses are real here, hence the long limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probes == 1; }, 120000));
    // The group is cancelled elsewhere while the test is out.
    session->active = false;
    // The answer allows the download, so if no record is made the withdrawal is the reason and not
    // the network.
    wifi->addResult(true);
    wifi->finish();
    awaitTask(std::move(road), std::chrono::seconds(60));
    // The second link did not get as far as a test of its own.
    EXPECT_EQ(probes, 1);
    EXPECT_TRUE(records().isEmpty());
}

// An execution's output start that is waiting when the home screen goes is withdrawn at that wait:
// the item's post is abandoned, so no download may be made for it afterwards.
TEST_F(HomeScreenRoad, AnExecutionOutputStartWaitingWhenTheScreenGoesMakesNoDownload)
{
    settings.wifiOnlyMode = true;
    auto wifi = std::make_shared<QPromise<bool>>();
    wifi->start();
    int probes = 0;
    makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) {
        // The program's one start, which outlives the screen as it does in the window.
        DownloadStartDependencies program;
        // makeScreen() has already filled this field when the tweak runs, so the program's start
        // uses the same borrowed use case as the screen.
        program.useCase = deps.start.startDownload;
        program.downloads = [] { return DownloadList{}; };
        program.isWifi = [&probes, wifi]() -> QCoro::Task<bool> {
            ++probes;
            QFuture<bool> answer = wifi->future();
            co_return co_await answer;
        };
        // Handed to the screen from outside. It may therefore live on in the waiting start after
        // the screen is destroyed, which is the situation being tested.
        deps.start.starts = makeDownloadStarts(std::move(program));
    });
    const VideoInfo info = analyse(QStringLiteral("/clip.mp4"));
    const Quality quality =
        *HomeStartController::chooseQuality(info, HomePresetChoice{}, PlatformDetector::detectPlatform(info.url));
    DownloadConfig config;
    config.selectedQualities = {quality};
    QCoro::Task<DownloadStartResult> starting =
        startHomeExecutionOutput(screen.get(), info, quality, config, std::nullopt, DownloadCallContext{}, std::nullopt, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probes == 1; }, 120000));
    // The screen goes while the start is held at the network test. The answer given next lets the
    // start go on, and it must notice that its screen is gone.
    screen.reset();
    wifi->addResult(true);
    wifi->finish();
    const DownloadStartResult result = awaitTask(std::move(starting), std::chrono::seconds(60));
    // It ends as cancelled and not as failed: nothing went wrong, and nobody is left to be told.
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.started);
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(HomeScreenRoad, ABatchWaitsForAnOpenCircuitBeforeAnalysing)
{
    // The circuit runs on this clock, so its cooling time can pass without real waiting.
    FakeClock clock;
    auto circuit = std::make_shared<CircuitBreakerService>(clock.timeSource());
    // As many failures as the threshold asks for, recorded under the platform key of a local
    // address, which opens the circuit for the link used below.
    for (int i = 0; i < CircuitBreakerService::kFailureThreshold; ++i)
        circuit->recordFailure(QStringLiteral("unknown"));
    // After 48 seconds 12 remain, which the next line asserts, so the batch meets the circuit
    // partly through its cooldown.
    clock.setNow(clock.now().addSecs(48));
    ASSERT_EQ(circuit->getRemainingCooldownSeconds(QStringLiteral("unknown")), 12);
    HeldBatch batch;
    // Each pause moves the clock on by one second. Without it the remaining time would not shrink
    // and the batch would go on waiting.
    batch.onPause = [&] { clock.setNow(clock.now().addSecs(1)); };
    HomeScreen& home = makeScreen({}, {}, playlistContext, [&](HomeScreenDependencies& deps) {
        batch.tweak(deps);
        deps.batch.circuitBreaker = circuit;
    });
    QCoro::Task<> road = home.batches().handleBatchDownload({server.url(QStringLiteral("/later.mp4")).toString()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return batch.held.size() == 1; }, 10000));
    batch.answerAll(Result<VideoInfo>::failure(Exception(QStringLiteral("HTTP Error 404: Not Found"))));
    awaitTask(std::move(road), std::chrono::seconds(30));
    // One announced second at a time until the circuit lets the analysis through.
    const qsizetype firstAnalysis = batch.log.indexOf(QStringLiteral("analyse /later.mp4"));
    // The place of the first analysis in the log is also the number of pauses before it. At least
    // the 12 remaining seconds must have been waited, each as a pause of its own.
    ASSERT_GE(firstAnalysis, 12);
    EXPECT_EQ(batch.log.mid(0, firstAnalysis), QStringList(firstAnalysis, QStringLiteral("pause 1000")));
}

TEST_F(HomeScreenRoad, OneChoiceServesTheBatchUntilALinkLacksIt)
{
    // Automatic starts are off because the qualities here are made up: the records stay in the
    // queue and nothing tries to fetch them.
    settings.autoStartDownloads = false;
    auto session = std::make_shared<RecordedSession>();
    const Quality hd = videoQuality(QStringLiteral("720p"), QStringLiteral("ytdlp:22"));
    const Quality sd = videoQuality(QStringLiteral("360p"), QStringLiteral("ytdlp:18"));
    const Quality low = videoQuality(QStringLiteral("240p"), QStringLiteral("ytdlp:5"));
    const auto infoFor = [&](const QString& url, QList<Quality> offered) {
        VideoInfo info;
        info.url = url;
        info.title = QUrl(url).path();
        info.availableQualities = std::move(offered);
        return info;
    };
    const QStringList links{server.url(QStringLiteral("/one.mp4")).toString(), server.url(QStringLiteral("/two.mp4")).toString(),
                            server.url(QStringLiteral("/three.mp4")).toString()};
    QList<int> sheets;
    HomeScreen& home = makeScreen({}, {}, playlistContext, [&](HomeScreenDependencies& deps) {
        deps.batch.analyseWith = [&](QString url, std::optional<QString>, ExtractVideoInfoOptions) {
            // The third link lacks the 720p that the first two offer, so the choice made for the
            // first cannot be applied to it.
            const QList<Quality> offered = url == links.at(2) ? QList<Quality>{sd, low} : QList<Quality>{hd, sd};
            return QtFuture::makeReadyFuture(Result<VideoInfo>::success(infoFor(url, offered)));
        };
        deps.batch.pause = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        deps.batch.batchSessions = recordingSessions(session);
        // With the fallback allowed, a link without the chosen quality could be given a near one.
        // Switched off, the sheet has to be asked again.
        deps.batch.qualityFallbackEnabled = [] { return false; };
        deps.activePreset = [] {
            HomePresetChoice manual;
            // Manual mode keeps the preset from deciding, so the first link already needs the
            // sheet.
            manual.useManualMode = true;
            return manual;
        };
        deps.batch.chooseBatchDownloadConfig = [&](QWidget*, VideoInfo info, HomePresetChoice,
                                             int remaining) -> QCoro::Task<std::optional<DownloadConfig>> {
            // The number of links the question speaks for is logged: 3 at the first link, and 1 at
            // the last when the choice no longer fits.
            sheets << remaining;
            DownloadConfig config;
            // The sheet takes the first quality offered, which is 720p for the first link and 360p
            // for the third.
            config.selectedQualities = {info.availableQualities.first()};
            config.applyToAll = true;
            // Chapters are chosen along with the quality. They belong to the one link, and the
            // links that reuse the choice must still start.
            config.selectedChapterRanges = QList<TimeRange>{TimeRange{std::chrono::seconds(1), std::chrono::seconds(2)}};
            co_return config;
        };
    });
    awaitTask(home.batches().handleBatchDownload(links), std::chrono::seconds(60));
    // The first link asks with every link still to come; the third lacks the chosen 720p.
    EXPECT_EQ(sheets, (QList<int>{3, 1}));
    QList<DownloadEntity> rows = records();
    ASSERT_EQ(rows.size(), 3);
    // Ordered by the place in the batch, so that the labels below can be compared link by link.
    std::sort(rows.begin(), rows.end(), [](const DownloadEntity& a, const DownloadEntity& b) {
        return a.playlistIndex.value_or(-1) < b.playlistIndex.value_or(-1);
    });
    EXPECT_EQ(rows[0].qualityLabel, QStringLiteral("720p"));
    EXPECT_EQ(rows[1].qualityLabel, QStringLiteral("720p"));
    EXPECT_EQ(rows[2].qualityLabel, QStringLiteral("360p"));
    EXPECT_EQ(session->completed, 3);
    EXPECT_TRUE(session->ended);
}


TEST_F(HomeScreenRoad, CopiedLinksArePastedOnceAndKeptInTheHistoryButOtherTextIsNot)
{
    auto cache = std::make_shared<ExtractionCache>(
        std::make_shared<ExtractionCacheFileStore>(env.path(QStringLiteral("extractions.json"))),
        [] { return QDateTime::currentDateTimeUtc(); });
    // Kept by the test as well, so its state can be read while the screen writes to it through the
    // hooks.
    auto history = std::make_shared<ExtractionHistoryNotifier>(cache, [](VideoInfo) -> QCoro::Task<bool> { co_return true; }, nullptr);
    QString clipboard;
    int analyses = 0;
    HomeScreen& home = makeScreen(
        [&](QString) {
            ++analyses;
            return QtFuture::makeReadyFuture(Result<VideoInfo>::failure(Exception(QStringLiteral("HTTP Error 404: Not Found"))));
        },
        extractionHistoryFor(history), {}, [&](HomeScreenDependencies& deps) { deps.clipboard.clipboardText = [&] { return clipboard; }; });
    // Lists what the clipboard has added to the history, which keeps it apart from entries an
    // analysis may have made.
    const auto clipboardUrls = [&] {
        QStringList urls;
        for (const CacheEntry& entry : clipboardExtractionHistoryEntries(history->state()))
            urls << entry.videoInfo.url;
        return urls;
    };
    const QString link = QStringLiteral("https://vimeo.com/123456");

    // The clipboard watcher saw a media link: it goes into the field and into the history.
    home.clipboard().checkClipboard(link);
    EXPECT_EQ(home.urlField()->text(), link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboardUrls() == QStringList{link}; }, 10000));
    // Cleared by the user, the same copied link is not pasted again.
    home.urlField()->clear();
    // The controller remembers the last link it pasted. An empty field alone does not make the
    // same copied link new again.
    home.clipboard().checkClipboard(link);
    EXPECT_TRUE(home.urlField()->text().isEmpty());
    // With detection off nothing is pasted by itself.
    settings.autoClipboardDetection = false;
    home.clipboard().checkClipboard(QStringLiteral("https://vimeo.com/555"));
    EXPECT_TRUE(home.urlField()->text().isEmpty());

    // The paste button takes any text, but only links are kept.
    clipboard = QStringLiteral("  shopping list  ");
    // Pasted by hand the text is taken whatever it is, trimmed, although detection is still off.
    home.clipboard().manualPaste();
    EXPECT_EQ(home.urlField()->text(), QStringLiteral("shopping list"));
    // A history entry would be written a little later, so the test gives it time to appear before
    // it checks that there is none.
    QTest::qWait(20);
    EXPECT_EQ(clipboardUrls(), QStringList{link});

    // The paste-and-start action with an empty clipboard does nothing at all.
    home.urlField()->clear();
    clipboard.clear();
    awaitTask(home.pasteUrlAndStart());
    // Different from the ordinary start, which asks for attention on an empty field: this action
    // leaves the screen as it is.
    EXPECT_EQ(home.urlAttentionRequests(), 0);
    EXPECT_EQ(analyses, 0);
    // With a link it pastes, remembers and starts it.
    const QString served = server.url(QStringLiteral("/gone.mp4")).toString();
    // The link is on the local server, which automatic detection would not accept as a media site.
    // The paste action takes it all the same and starts it.
    clipboard = served;
    awaitTask(home.pasteUrlAndStart(), std::chrono::seconds(60));
    EXPECT_EQ(analyses, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboardUrls().contains(served); }, 10000));
}


// Coming back to the window pastes a copied link only while the shell lets it (home in front):
// with the converter in front it stays in the clipboard.
TEST_F(HomeScreenRoad, ReturningToTheWindowChecksTheClipboardOnlyWhereTheShellAllows)
{
    settings.autoClipboardDetection = true;
    QString copied;
    bool allowed = false;
    HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) {
        deps.clipboard.clipboardText = [&] { return copied; };
        deps.clipboard.checkOnReturn = [&] { return allowed; };
    });
    // Lets the events queued while the screen was being set up run first, with the clipboard still
    // empty. A check made then finds nothing to paste.
    QTest::qWait(0);
    copied = QStringLiteral("https://vimeo.com/76979871");
    // The signal is sent by hand, so the test does not depend on a window manager giving the
    // window the focus.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(home.urlField()->text().isEmpty()) << "another page is in front";
    // Nothing but this answer changes between the two signals. The link was left unpasted before
    // and must not have been marked as used.
    allowed = true;
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(home.urlField()->text(), copied);
}

// The clipboard watcher, the radar and the light previews as the program joins them: a copied
// media link is pasted and shown with its page's title and picture, the preview's dismissal
// clears the field, and a failed analysis row of the link takes the page's title; the page is
// asked once for all of it.
TEST_F(HomeScreenRoad, TheClipboardRadarPastesPreviewsAndNamesFailedRows)
{
    // Answers the one page request the test allows for. Its count is checked later, so a second
    // lookup of the same page would show.
    server.route("GET", QStringLiteral("/api/oembed.json"), [](const HttpRequest&) {
        return HttpResponse::text(200, R"({"title":"A Radar Film","thumbnail_url":"https://i.vimeocdn.com/f.jpg"})",
                                  "application/json");
    });
    settings.autoClipboardDetection = true;
    QString copied;
    auto source = std::make_shared<TestClipboardSource>();
    ClipboardMonitorService monitor(source);
    // The network given here leads requests to the test's server, so a preview of a vimeo link is
    // fetched from the route above and not from the site.
    LightweightPreviewService pages(LinkPreviewHosts{}, {}, std::make_shared<LocalNetwork>(server.port()));
    // One coordinator serves both the radar and the screen's own previews. This sharing is what
    // makes a single page request enough for the field, the card and the failed row.
    auto previews = std::make_shared<ClipboardPreviewCoordinator>([&](const QString& url) { return pages.fetchPreview(url); });
    auto radar = std::make_shared<ClipboardRadarNotifier>(
        monitor, [previews](const QString& url) { return previews->resolve(url); }, []() -> QCoro::Task<> { co_return; });
    // Switched on before the screen is built, so the watcher is already running when the screen
    // joins the radar.
    awaitTask(radar->setEnabled(true));

    // A failed analysis row of the link, named after its host as it was recorded.
    const QString link = QStringLiteral("https://vimeo.com/76979871");
    CreateDownloadRequest failed;
    failed.url = link;
    failed.sourceUrl = link;
    // Only the host, which does not count as a name. That leaves the row open to the title the
    // preview finds; a real title would have to be kept.
    failed.title = QStringLiteral("vimeo.com");
    failed.filename = QStringLiteral("vimeo.com.url");
    failed.savePath = save;
    failed.initialStatus = DownloadStatus::failed;
    failed.errorMessage = QStringLiteral("HTTP Error 404: Not Found");
    const Result<DownloadEntity> row = awaitTask(repository->createDownload(failed));
    ASSERT_TRUE(row.isSuccess());

    HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) {
        deps.clipboardRadar = radar;
        deps.linkPreview = [previews](QString url) { return previews->resolve(url); };
        deps.clipboard.clipboardText = [&] { return copied; };
    });
    QTest::qWait(0);
    // Without a running watcher the copy below would reach nobody, and the later waits would fail
    // without a clear reason.
    ASSERT_TRUE(source->started);
    // The clipboard's content and the watcher's message are two separate inputs here, so both are
    // given the same link.
    copied = link;
    source->copy(link);
    EXPECT_EQ(home.urlField()->text(), link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.header()->inputs().clipboardPreview.has_value(); }, 10000));
    EXPECT_EQ(home.header()->inputs().clipboardPreview->title, QStringLiteral("A Radar Film"));
    EXPECT_FALSE(home.header()->inputs().isClipboardPreviewLoading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.header()->previewCard() != nullptr; }, 5000));

    // The row learns the page's title from the same preview.
    home.setDownloads(records());
    // The row is named in the background, so the database is read again until the title appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return records().value(0).title == QStringLiteral("A Radar Film"); }, 10000));
    // The picture is not the one in the page's answer but an address made from the video's id.
    EXPECT_EQ(records().value(0).thumbnail, QStringLiteral("https://vumbnail.com/76979871.jpg"));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/oembed.json")), 1);

    // The card's clear button empties the field and hides the radar's preview.
    auto* clear = home.header()->previewCard()->findChild<QAbstractButton*>(QStringLiteral("home-clipboard-video-preview-clear"));
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_TRUE(home.urlField()->text().isEmpty());
    // Clearing the card has to reach the radar too. If it kept the link, it would go on offering
    // the preview the user had dismissed.
    EXPECT_FALSE(radar->state().url.has_value());
    EXPECT_FALSE(home.header()->inputs().clipboardPreview.has_value());
    // The screen holds the radar, which holds the watcher of this test.
    screen.reset();
    radar->shutdown();
}

// Makes a row for the recovery tests. With a code the error is stored in the form the code can be
// read back from; a failed row without one gets the bare message, and a row in another status gets
// no error.
DownloadEntity downloadRow(qint64 id, const QString& url, DownloadStatus status, std::optional<DownloadErrorCode> code = {},
                           const QString& message = QStringLiteral("failed"))
{
    DownloadEntity d;
    d.id = id;
    d.url = url;
    d.status = status;
    if (code)
        d.errorMessage = DownloadErrorCodeX::toStoredMessage(*code, message);
    else if (status == DownloadStatus::failed)
        d.errorMessage = message;
    return d;
}

// What the recovery asked of the rest of the program, recorded.
struct RecoveryCalls {
    int cookieExports = 0;
    int repairs = 0;
    QList<VideoPlatform> dialogs;
    QList<qint64> retries;
    std::optional<QString> cookies;
    // Made anew for each dialog and left unanswered until answerDialog(), so a test can bring
    // further downloads to the same open dialog.
    std::shared_ptr<QPromise<bool>> dialogAnswer;
    QSet<qint64> queueRetries;
    std::shared_ptr<UrlFieldErrorNotifier> fieldError = std::make_shared<UrlFieldErrorNotifier>();

    void tweak(HomeScreenDependencies& deps)
    {
        // Counts the attempts to get fresh cookies and returns what the test has set. An empty
        // value means that none could be had, which leads on to the login dialog.
        deps.recovery.freshCookiesFileForUrl = [this](QString) -> QCoro::Task<std::optional<QString>> {
            ++cookieExports;
            co_return cookies;
        };
        deps.recovery.showLoginDialog = [this](VideoPlatform platform, QString) -> QCoro::Task<bool> {
            dialogs << platform;
            dialogAnswer = std::make_shared<QPromise<bool>>();
            dialogAnswer->start();
            QFuture<bool> answer = dialogAnswer->future();
            co_return co_await answer;
        };
        deps.recovery.retryDownload = [this](qint64 id) { retries << id; };
        // Says whether the queue is going to retry a download by itself. For those ids the
        // recovery has to keep out of it.
        deps.recovery.hasPendingAutomaticFailureRecovery = [this](qint64 id) { return queueRetries.contains(id); };
        deps.recovery.repairJsRuntime = [this]() -> QCoro::Task<bool> {
            ++repairs;
            co_return true;
        };
        deps.urlFieldError = fieldError;
    }
    // To be called only after a dialog was opened, because the promise it answers does not exist
    // before.
    void answerDialog(bool loggedIn)
    {
        dialogAnswer->addResult(loggedIn);
        dialogAnswer->finish();
    }
};

TEST_F(HomeScreenRoad, NewFailuresStartOnlyTheRecoveryTheirCauseNeeds)
{
    const QString youtube = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    const QString tiktok = QStringLiteral("https://www.tiktok.com/@someone/video/123");
    const QString vimeo = QStringLiteral("https://vimeo.com/123456");
    struct Case {
        const char* name;
        // A failure counts as new when the row was there before and had not failed. The list
        // before and the row after are therefore both part of a case.
        QList<DownloadEntity> previous;
        DownloadEntity next;
        bool queueRetries;
        int cookieExports;
        int repairs;
        bool hint;
    };
    // The earlier state of most cases: the same row, still downloading.
    const auto running = [](qint64 id, const QString& url) { return downloadRow(id, url, DownloadStatus::downloading); };
    const Case cases[] = {
        {"a missing runtime repairs it and says so", {running(1, youtube)},
         downloadRow(1, youtube, DownloadStatus::failed, DownloadErrorCode::jsRuntimeUnavailable), false, 0, 1, true},
        {"a login wall tries fresh cookies", {running(1, youtube)},
         downloadRow(1, youtube, DownloadStatus::failed, DownloadErrorCode::loginRequired), false, 1, 0, false},
        {"a row that was failed before", {downloadRow(1, youtube, DownloadStatus::failed, DownloadErrorCode::loginRequired)},
         downloadRow(1, youtube, DownloadStatus::failed, DownloadErrorCode::loginRequired), false, 0, 0, false},
        {"a row that was not there before", {}, downloadRow(1, youtube, DownloadStatus::failed, DownloadErrorCode::loginRequired),
         false, 0, 0, false},
        {"the queue retries it itself", {running(1, youtube)},
         downloadRow(1, youtube, DownloadStatus::failed, DownloadErrorCode::loginRequired), true, 0, 0, false},
        {"a locked cookie store where a login shows in cookies", {running(1, tiktok)},
         downloadRow(1, tiktok, DownloadStatus::failed, DownloadErrorCode::cookieDbLocked), false, 1, 0, false},
        {"a locked cookie store elsewhere only says so", {running(1, vimeo)},
         downloadRow(1, vimeo, DownloadStatus::failed, DownloadErrorCode::cookieDbLocked), false, 0, 0, true},
        {"a silent wall on a login platform", {running(1, tiktok)},
         downloadRow(1, tiktok, DownloadStatus::failed, DownloadErrorCode::unknown, QStringLiteral("ERROR: Unable to extract data")), false, 1, 0, false},
        {"the same wall elsewhere", {running(1, vimeo)},
         downloadRow(1, vimeo, DownloadStatus::failed, DownloadErrorCode::unknown, QStringLiteral("ERROR: Unable to extract data")), false, 0, 0, false},
        {"another unknown failure", {running(1, tiktok)},
         downloadRow(1, tiktok, DownloadStatus::failed, DownloadErrorCode::unknown, QStringLiteral("something odd")), false, 0, 0, false},
        {"a refused access only says so", {running(1, youtube)},
         downloadRow(1, youtube, DownloadStatus::failed, DownloadErrorCode::accessDenied), false, 0, 0, true},
    };
    for (const Case& c : cases) {
        RecoveryCalls calls;
        // Cookies can be exported: no login dialog is left open between the cases.
        calls.cookies = QStringLiteral("/tmp/cookies.txt");
        // Uses the id that the rows of the cases carry.
        if (c.queueRetries)
            calls.queueRetries.insert(1);
        HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) { calls.tweak(deps); });
        // The first list sets the starting point and the second brings the change. The order
        // matters: the same failed row in the first list would count as an old failure.
        home.setDownloads(c.previous);
        home.setDownloads({c.next});
        // The recovery runs in the background. A short wait is needed above all for the cases
        // where nothing is expected to happen.
        QTest::qWait(30);
        EXPECT_EQ(calls.cookieExports, c.cookieExports) << c.name;
        EXPECT_EQ(calls.repairs, c.repairs) << c.name;
        QStringList shown;
        if (QWidget* card = AppSnackBar::currentCard(&home))
            for (QLabel* label : card->findChildren<QLabel*>())
                shown << label->text();
        const QString hint = Localization::instance().tr(DownloadErrorCodeX::hintKey(
            DownloadErrorCodeX::fromStoredMessage(c.next.errorMessage).value_or(DownloadErrorCode::unknown)));
        // Compares in both directions: a missing hint and a hint that should not be there are both
        // failures.
        EXPECT_EQ(shown.join(QLatin1Char(' ')).contains(hint), c.hint) << c.name << ": " << shown.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(HomeScreenRoad, ALoginWallIsRecoveredOnceSilentlyOrByOneDialogPerPlatform)
{
    const QString first = QStringLiteral("https://www.youtube.com/watch?v=aaaaaaaaaaa");
    const QString second = QStringLiteral("https://www.youtube.com/watch?v=bbbbbbbbbbb");
    const QString third = QStringLiteral("https://youtu.be/ccccccccccc");
    RecoveryCalls calls;
    HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) { calls.tweak(deps); });
    const auto wall = [](qint64 id, const QString& url) {
        return downloadRow(id, url, DownloadStatus::failed, DownloadErrorCode::loginRequired);
    };
    // Four failed rows: three login walls on one platform, the third under its short address, and
    // a server error that shares the first one's link but not its cause.
    home.setDownloads({wall(1, first), wall(2, second), wall(3, third),
                       downloadRow(4, first, DownloadStatus::failed, DownloadErrorCode::serverError)});

    // Fresh cookies: the download is retried without asking anyone.
    calls.cookies = QStringLiteral("/tmp/cookies.txt");
    awaitTask(home.recovery().handleAutoLogin(first, 1));
    EXPECT_EQ(calls.retries, QList<qint64>{1});
    EXPECT_TRUE(calls.dialogs.isEmpty());
    // Failing again after its one retry, it only gets the sign-in hint.
    awaitTask(home.recovery().handleAutoLogin(first, 1));
    // The list is unchanged after the second call. One retry per download is the limit, or a login
    // that does not help would repeat without end.
    EXPECT_EQ(calls.retries, QList<qint64>{1});
    EXPECT_TRUE(calls.dialogs.isEmpty());
    ASSERT_TRUE(calls.fieldError->state());
    EXPECT_EQ(calls.fieldError->state()->message,
              Localization::instance().tr(DownloadErrorCodeX::hintKey(DownloadErrorCode::loginRequired)));

    // No cookies to be had: one dialog for the platform serves every download waiting for it.
    calls.cookies.reset();
    // The next four calls are all begun before the dialog is answered. The first opens it, the
    // repeated call for the same download and the one for the third must join it, and the one for
    // the server error must not add anything.
    QCoro::Task<> a = home.recovery().handleAutoLogin(second, 2);
    QCoro::Task<> again = home.recovery().handleAutoLogin(second, 2);
    QCoro::Task<> b = home.recovery().handleAutoLogin(third, 3, true);
    QCoro::Task<> c = home.recovery().handleAutoLogin(first, 4, true);
    // One entry means that the short address was recognised as the same platform and shares the
    // dialog.
    EXPECT_EQ(calls.dialogs, QList<VideoPlatform>{VideoPlatform::youtube});
    calls.answerDialog(true);
    awaitTask(std::move(a));
    awaitTask(std::move(again));
    awaitTask(std::move(b));
    awaitTask(std::move(c));
    // Each login wall once; the network failure of the same link is not the login's to retry.
    EXPECT_EQ(calls.retries, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(calls.dialogs.size(), 1);

    // A site without a login page gets the hint at once.
    calls.fieldError->clear();
    home.setDownloads({wall(5, QStringLiteral("https://vimeo.com/1"))});
    awaitTask(home.recovery().handleAutoLogin(QStringLiteral("https://vimeo.com/1"), 5, true));
    EXPECT_TRUE(calls.fieldError->state());
    EXPECT_EQ(calls.dialogs.size(), 1);
}

// The mixed batch import, where the build offers it, takes the batch import: it opens with the
// kept draft text, keeps every edit, and its acceptance is the screen's own.
TEST_F(HomeScreenRoad, TheMixedBatchImportOpensWithTheDraftAndAcceptsThroughTheScreen)
{
    // The draft lives outside the screen and is shared with it, so the text typed into one dialog
    // is there when the next one opens.
    auto draft = std::make_shared<BatchUrlDraft>();
    QStringList openedWith;
    MixedBatchAccept accept;
    std::function<void(QString)> onDraft;
    QList<MixedBatchDownloadSubmission> accepted;
    HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) {
        deps.batch.batchDraft = draft;
        deps.batch.showMixedBatchImport = [&](QWidget*, QString text, MixedBatchAccept onAccept,
                                        std::function<void(QString)> onDraftChanged) -> QCoro::Task<> {
            // Instead of showing a dialog the hook keeps the two callbacks it was given. The test
            // can then play the user's edits and the acceptance itself.
            openedWith << text;
            accept = std::move(onAccept);
            onDraft = std::move(onDraftChanged);
            co_return;
        };
        deps.batch.acceptMixedBatchDraft = [&](MixedBatchDownloadSubmission submission) -> QCoro::Task<MixedBatchAcceptanceResult> {
            accepted << submission;
            co_return MixedBatchAcceptanceResult{true};
        };
    });
    awaitTask(home.showBatchImport("https://a.test/1\nhttps://b.test/2"));
    ASSERT_TRUE(accept && onDraft);
    onDraft("https://a.test/1");
    // Opened without a text of its own, so the dialog gets the kept draft, which is the edited one
    // link and no longer the two it began with.
    awaitTask(home.showBatchImport(QString()));
    EXPECT_EQ(openedWith, QStringList({"https://a.test/1\nhttps://b.test/2", "https://a.test/1"}));

    MixedBatchDownloadSubmission submission;
    submission.destinationPath = "/library";
    EXPECT_TRUE(awaitTask(accept(submission)).accepted);
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted.first().destinationPath, "/library");
    // With the screen gone nothing is accepted.
    screen.reset();
    EXPECT_FALSE(awaitTask(accept(submission)).accepted);
    EXPECT_EQ(accepted.size(), 1);
}


// The batch import offers the mixed dialog only to the brand that has it and only once link
// analysis can give it a draft; every other build, and that brand until then, gets the plain
// batch import rather than a dialog that can do nothing.
TEST_F(HomeScreenRoad, TheBatchImportIsTheMixedDialogOnlyWhereItCanAnalyse)
{
    // The table pairs each brand with and without draft sessions where it matters. The mixed
    // dialog is expected in one row only, where the right brand and the sessions come together.
    struct Case {
        Brand brand;
        bool draftSessions;
        bool mixed;
    };
    const QList<Case> cases{
        {Brand::pelkin, false, false}, {Brand::pelkin, true, true},   {Brand::tarvo, false, false},
        {Brand::tarvo, true, false},   {Brand::norpeqx, true, false}, {Brand::corvanta, true, false},
    };
    for (const Case& c : cases) {
        const std::string name = BrandConfig::forBrand(c.brand).displayName().toStdString() +
                                 (c.draftSessions ? " with draft sessions" : " without draft sessions");
        MixedBatchServices services;
        // The session it returns is empty, because the choice of the dialog depends on whether
        // this function is set and not on what it gives.
        if (c.draftSessions)
            services.createDraftSession = []() -> QCoro::Task<std::shared_ptr<BatchDraftSession>> { co_return std::shared_ptr<BatchDraftSession>(); };
        HomeScreen& home = makeScreen({}, {}, {}, [&](HomeScreenDependencies& deps) {
            // Uses the same binding as the program, so the test covers the rule itself and not a
            // copy of it.
            bindBatchImport(deps, BrandConfig::forBrand(c.brand), services);
        });
        QCoro::Task<> import = home.showBatchImport(QStringLiteral("https://a.test/1"));
        QDialog* opened = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // The mixed dialog is looked for first, then the plain one. The search is repeated
            // until one of them is visible, since the import opens it from a coroutine.
            opened = home.findChild<MixedBatchImportDialog*>();
            if (!opened)
                opened = home.findChild<BatchUrlImportDialog*>();
            return opened && opened->isVisible();
        }, 10000)) << name;
        EXPECT_EQ(qobject_cast<MixedBatchImportDialog*>(opened) != nullptr, c.mixed) << name;
        // Closed as it stands: the mixed dialog would first ask before dropping its draft.
        opened->done(QDialog::Rejected);
        // The import ends when its dialog does. Awaiting it here keeps a dialog of one case from
        // being found in the next.
        awaitTask(std::move(import));
    }
}

} // namespace
} // namespace tarvo::test

