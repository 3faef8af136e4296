// What the browser asks the start use case for one chosen quality: the folder it saves under, the
// archive file of each kind of output, the segments for what the queue carries, the options of a
// remembered platform choice, and the settings the chosen options override.
#include "shell/browser_download_start_composition.h"
#include "features/browser/domain/rules/browser_save_folder.h"

#include "features/downloads/domain/repositories/download_starts.h"
#include "support/await.h"

#include "core/config/brand_config.h"
#include "features/downloads/domain/entities/preset_download_config.h"
#include "features/vault/domain/entities/vault_download_destination.h"

#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// Speeds below are this constant times a count, in bytes per second. Being qint64, it keeps the
// products in 64 bits, and subtracting 1 gives the last value under a threshold.
constexpr qint64 kStartMiB = 1024 * 1024;

// The text and the media type are what the archive names and the remembered options depend on. The
// address is built from the text, so two qualities with different texts also differ in address.
Quality startQuality(const QString& text, MediaType type = MediaType::video)
{
    Quality quality;
    quality.qualityText = text;
    quality.mediaType = type;
    quality.encryptedUrl = QStringLiteral("ytdlp:") + text;
    return quality;
}

// The same video goes into each request, so a difference between two requests comes from the
// quality, the options, the settings, the queue or the speed limit.
VideoInfo startInfo()
{
    VideoInfo info;
    info.url = QStringLiteral("https://example.com/watch/clip");
    info.title = QStringLiteral("Clip");
    info.downloadMethod = QStringLiteral("ytdlp");
    return info;
}

// Keeps what it was asked to start and creates a record of it.
class RecordingStarts : public AnalysedDownloadStarts {
public:
    // Kept in order of arrival. The helper below reads the last entry once the start has finished.
    QList<StartDownloadRequest> requests;
    // The id is taken after the append, so the first record gets 1. Returning success lets the
    // start report itself as started, which the helper expects, while the full request stays
    // behind for the comparisons.
    QCoro::Task<Result<DownloadEntity>> call(StartDownloadRequest request) override
    {
        requests.append(request);
        DownloadEntity created;
        created.id = requests.size();
        co_return Result<DownloadEntity>::success(created);
    }
};

// The request the program's start sends for one browser quality saved in savePath (a folder under
// a temporary root that stands for "/"), with the paths given back as if the root were "/".
StartDownloadRequest browserStartRequest(const VideoInfo& info, const Quality& quality, const QString& savePath,
                                         const SettingsState& settings, const std::optional<DownloadConfig>& config,
                                         const DownloadList& downloads, std::optional<qint64> speedLimitBytes)
{
    // A real directory that is removed when this function returns. The paths handed back have its
    // prefix cut off, so callers compare plain strings and do not depend on the directory still
    // existing.
    QTemporaryDir root;
    // Shared between the dependencies and this function, because the dependencies are moved into
    // the start while the recorded requests are still needed here afterwards.
    auto recorder = std::make_shared<RecordingStarts>();
    DownloadStartDependencies deps;
    deps.useCase = recorder;
    // Both lambdas capture copies, so what the start reads does not depend on the lifetime of the
    // caller's arguments. The speed limit comes in through its own callable and not through the
    // settings.
    deps.downloads = [downloads] { return downloads; };
    deps.speedLimitBytes = [speedLimitBytes] { return speedLimitBytes; };
    const std::shared_ptr<DownloadStarts> starts = makeDownloadStarts(std::move(deps));
    DownloadStartChoices choices;
    choices.info = info;
    choices.quality = quality;
    choices.config = config;
    // The options name the same quality as the choices do, so the two cannot disagree. Without
    // options nothing is created here, which keeps the "no config" case distinct from a config
    // with empty fields.
    if (choices.config)
        choices.config->selectedQualities = {quality};
    choices.settings = settings;
    // savePath has to begin with a slash, since the two parts are simply joined: a root of /tmp/r
    // and /srv/media give /tmp/r/srv/media.
    choices.exactFolder = root.path() + savePath;
    // Waits for the coroutine to finish. Reading the recorder earlier could find it empty.
    const DownloadStartOutcome outcome = tarvo::test::awaitTask(starts->start(std::move(choices)));
    EXPECT_TRUE(outcome.result.started);
    // The expectation above does not stop the function, so an empty list can get this far, and
    // last() must not be called on one. The caller then gets a default request.
    if (recorder->requests.isEmpty())
        return {};
    StartDownloadRequest request = recorder->requests.last();
    // Cuts by length: with a root of /tmp/r, six characters go and /tmp/r/srv/media becomes
    // /srv/media. This counts on the start keeping the folder it was given as the beginning of the
    // path.
    request.savePath = request.savePath.mid(root.path().size());
    // With archiving off there is no file, and the empty optional has to reach the caller as it
    // is, because that is what the row expects.
    if (request.archiveFile)
        request.archiveFile = request.archiveFile->mid(root.path().size());
    return request;
}

// The status is free, so paused and queued downloads are built here too. They carry a speed as
// well, which lets the segment rows show that the status leaves them out and not a speed of zero.
DownloadEntity runningAt(DownloadStatus status, qint64 speed)
{
    DownloadEntity download;
    download.status = status;
    download.speed = speed;
    return download;
}

} // namespace

// The folder rows need paths from the fixture's env. The other cases work on strings or on the
// helper's own temporary root and use plain TEST.
class BrowserDownloadStartFolders : public tarvo::test::TempEnvTest {};

// The sources are tried in the order of the name, and one that is blank or holds the vault marker
// passes the decision to the next. The rows knock the sources out one by one until only the
// system's folder is left.
TEST_F(BrowserDownloadStartFolders, TheSheetsFolderThenThePresetsThenTheSettingsThenTheSystemsDownloadsAndNeverTheVault)
{
    const QString sheet = env.path(QStringLiteral("sheet"));
    const QString preset = env.path(QStringLiteral("preset"));
    const QString chosen = env.path(QStringLiteral("chosen"));
    // Asked of the system at run time, since it differs between machines, and cleaned so that it
    // compares equal to a normalised path.
    const QString downloads = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    // Without a location here the last fallback would be compared with an empty string and the two
    // rows that use it would prove nothing.
    ASSERT_FALSE(downloads.isEmpty());
    // The marker sits where a folder path would, yet it does not name one to save in. A base
    // folder equal to it would be a wrong result.
    const QString vault = VaultDownloadDestination::kMarker;
    struct Row {
        const char* name;
        std::optional<QString> sheet; // none: no config at all
        // A preset has no "none" of its own: the loop turns a missing value into an empty
        // location, so both mean that the preset has nothing to offer.
        std::optional<QString> preset;
        QString downloadPath;
        QString base;
    };
    // The padded rows show that trimming comes before the check: a sheet's folder between spaces
    // is still used, and a vault marker after a space is still recognised and skipped. In the last
    // row the tilde is replaced by the home folder, so ~/clips ends as clips under home.
    const Row rows[] = {
        {"sheet's folder first", sheet, preset, chosen, sheet},
        {"sheet's folder trimmed", QStringLiteral("  ") + sheet + QStringLiteral(" "), preset, chosen, sheet},
        {"vault sheet: preset's location", vault, preset, chosen, preset},
        {"blank sheet: preset's location", QStringLiteral("   "), preset, chosen, preset},
        {"no config: preset's location", std::nullopt, preset, chosen, preset},
        {"vault sheet and preset: the settings' folder", vault, vault, chosen, chosen},
        {"vault preset, no config: the settings' folder", std::nullopt, QStringLiteral(" ") + vault, chosen, chosen},
        {"nothing chosen: the system's Downloads", std::nullopt, std::nullopt, QString(), downloads},
        {"all blank or vault: the system's Downloads", vault, QStringLiteral(" "), QStringLiteral("  "), downloads},
        {"settings' folder under home", std::nullopt, std::nullopt, QStringLiteral("~/clips"),
         QDir::cleanPath(QDir::homePath() + QStringLiteral("/clips"))},
    };
    for (const Row& row : rows) {
        std::optional<DownloadConfig> config;
        // Only a missing value leaves the config out. A blank or vault sheet still makes one, so
        // "no config" and "config without a usable folder" are covered as separate inputs with the
        // same outcome.
        if (row.sheet) {
            config = DownloadConfig{};
            config->savePathOverride = *row.sheet;
        }
        FormatPresetExtended active;
        active.saveLocation = row.preset.value_or(QString());
        SettingsState settings;
        settings.downloadPath = row.downloadPath;
        EXPECT_EQ(browserBaseFolder(config, active, settings), row.base) << row.name;
    }
}

// The file name is put together from what decides the output: kind, quality or codec, container or
// rate, and the section if there is one. Two outputs that differ in one of these therefore do not
// share an archive, and having one does not mark the other as done.
TEST(BrowserDownloadStart, EachKindOfOutputKeepsItsOwnArchiveInTheSaveFolderOnlyWhileArchivingIsOn)
{
    const QString save = QStringLiteral("/srv/media/Example");
    // The brand word is read from the current configuration, so the expected names follow the
    // brand and need no change with it.
    const QString brand = QStringLiteral("/.") + BrandConfig::current().brandWord() + QStringLiteral("_archive");
    DownloadConfig mkv;
    mkv.containerFormatOverride = ContainerFormatPreference::mkv;
    DownloadConfig mp3;
    // The format and the rate come from the target, giving _audio_mp3_320k, although the settings
    // in the loop prefer opus.
    mp3.fileType = DownloadFileType::audio;
    mp3.qualityTarget = PortableQualityTarget{.fileType = DownloadFileType::audio,
                                              .outputFormat = QStringLiteral("mp3"),
                                              .targetBitrateKbps = 320};
    // Section times enter the name in milliseconds: 5 s and 65 s become _section_5000_65000 after
    // the name of the whole video.
    DownloadConfig section;
    section.sectionStartTime = 5s;
    section.sectionEndTime = 65s;
    struct Row {
        const char* name;
        bool archive;
        Quality quality;
        std::optional<DownloadConfig> config;
        // None means that the request carries no archive file at all, not an empty path.
        std::optional<QString> file;
    };
    // A quality's text is lowered and its space replaced, so "1080p HD" with the sheet's mkv gives
    // _video_1080p_hd_mkv. Without options the container is the settings' mp4, and audio is named
    // by the settings' codec with no rate, as _audio_opus.
    const Row rows[] = {
        {"archiving off", false, startQuality(QStringLiteral("1080p")), std::nullopt, std::nullopt},
        {"video in the settings' container", true, startQuality(QStringLiteral("1080p")), std::nullopt,
         save + brand + QStringLiteral("_video_1080p_mp4.txt")},
        {"video in the sheet's container", true, startQuality(QStringLiteral("1080p HD")), mkv,
         save + brand + QStringLiteral("_video_1080p_hd_mkv.txt")},
        {"audio at the target's rate", true, startQuality(QStringLiteral("Audio"), MediaType::audio), mp3,
         save + brand + QStringLiteral("_audio_mp3_320k.txt")},
        {"audio without options", true, startQuality(QStringLiteral("Audio"), MediaType::audio), std::nullopt,
         save + brand + QStringLiteral("_audio_opus.txt")},
        {"a section of a video", true, startQuality(QStringLiteral("720p")), section,
         save + brand + QStringLiteral("_video_720p_mp4_section_5000_65000.txt")},
    };
    for (const Row& row : rows) {
        // Only the archive switch changes between rows. The codec and container stay fixed, so a
        // name that differs from them must take its value from the row's options.
        SettingsState settings;
        settings.archiveEnabled = row.archive;
        settings.audioCodecPreference = AudioCodecPreference::opus;
        settings.containerFormatPreference = ContainerFormatPreference::mp4;
        const StartDownloadRequest request =
            browserStartRequest(startInfo(), row.quality, save, settings, row.config, DownloadList{}, std::nullopt);
        EXPECT_EQ(request.archiveEnabled, row.archive) << row.name;
        EXPECT_EQ(request.archiveFile, row.file) << row.name;
        EXPECT_EQ(request.savePath, save) << row.name;
    }
}

// In adaptive mode the speeds of the downloads in progress are added up and the sum picks the
// count. The rows pin 5 and 50 MiB/s as the first values of their bands: one byte per second less
// still gives 2 and 8, the exact values give 4 and 16.
TEST(BrowserDownloadStart, SegmentsFollowTheSpeedOfTheRunningDownloadsOnlyWhenAdaptive)
{
    struct Row {
        const char* name;
        bool adaptive;
        QList<DownloadEntity> downloads;
        int segments;
    };
    // Used with both modes: the same 100 MiB/s gives the fixed 6 when adaptive is off and 16 when
    // it is on.
    const QList<DownloadEntity> fast{runningAt(DownloadStatus::downloading, 100 * kStartMiB)};
    // In the row with two downloads 4 + 2 = 6 MiB/s gives 4 segments. Counting the paused one as
    // well would make 46 MiB/s, which lies between two rows that give 8. With only paused and
    // queued entries there is no speed to go by and the settings' count stands.
    const Row rows[] = {
        {"fixed count whatever runs", false, fast, 6},
        {"nothing running", true, {}, 6},
        {"only paused and queued ones", true,
         {runningAt(DownloadStatus::paused, 90 * kStartMiB), runningAt(DownloadStatus::queued, 90 * kStartMiB)}, 6},
        {"just under 5 MiB/s", true, {runningAt(DownloadStatus::downloading, 5 * kStartMiB - 1)}, 2},
        {"5 MiB/s", true, {runningAt(DownloadStatus::downloading, 5 * kStartMiB)}, 4},
        {"6 MiB/s over two downloads", true,
         {runningAt(DownloadStatus::downloading, 4 * kStartMiB), runningAt(DownloadStatus::downloading, 2 * kStartMiB),
          runningAt(DownloadStatus::paused, 40 * kStartMiB)},
         4},
        {"20 MiB/s", true, {runningAt(DownloadStatus::downloading, 20 * kStartMiB)}, 8},
        {"just under 50 MiB/s", true, {runningAt(DownloadStatus::downloading, 50 * kStartMiB - 1)}, 8},
        {"50 MiB/s", true, {runningAt(DownloadStatus::downloading, 50 * kStartMiB)}, 16},
        {"100 MiB/s", true, fast, 16},
    };
    for (const Row& row : rows) {
        SettingsState settings;
        settings.adaptiveSegments = row.adaptive;
        // Six is none of the adaptive results 2, 4, 8 and 16, so a 6 can be traced to this
        // setting. The results 8 and 16 also show that it does not cap the adaptive count.
        settings.maxSegments = 6;
        const StartDownloadRequest request = browserStartRequest(startInfo(), startQuality(QStringLiteral("720p")),
                                                                 QStringLiteral("/srv/media"), settings, std::nullopt,
                                                                 DownloadList(row.downloads), std::nullopt);
        EXPECT_EQ(request.numSegments, row.segments) << row.name;
    }
}

// Two requests are built from nearly the same settings, first without options and then with a few.
// Fields the options leave unset must come out the same both times.
TEST(BrowserDownloadStart, TheSettingsStandWhereTheChosenOptionsAreSilent)
{
    SettingsState settings;
    settings.autoStartDownloads = false;
    settings.geoBypass = true;
    settings.geoBypassCountry = QStringLiteral("FI");
    settings.videoCodecPreference = VideoCodecPreference::vp9;
    settings.containerFormatPreference = ContainerFormatPreference::webm;
    settings.fpsPreference = FpsPreference::prefer30;
    settings.postProcessing.embedChapters = true;
    settings.transfer.maxRetries = 7;
    const Quality quality = startQuality(QStringLiteral("720p"));

    const StartDownloadRequest bare = browserStartRequest(startInfo(), quality, QStringLiteral("/srv/media"), settings,
                                                          std::nullopt, DownloadList{}, qint64(2048));
    // The setting is inverted on its way into the request: automatic start off means starting
    // paused.
    EXPECT_TRUE(bare.startPaused);
    EXPECT_TRUE(bare.route.geoBypass);
    EXPECT_EQ(bare.route.geoBypassCountry, QStringLiteral("FI"));
    EXPECT_EQ(bare.speedLimitBytes, 2048);
    EXPECT_EQ(bare.videoCodecPreference, VideoCodecPreference::vp9);
    EXPECT_EQ(bare.containerFormatPreference, ContainerFormatPreference::webm);
    // The webm came from the settings and was not picked for this download, so it is not marked as
    // explicit. The second request, with its mkv override, is.
    EXPECT_FALSE(bare.preserveExplicitContainer);
    EXPECT_EQ(bare.fpsPreference, FpsPreference::prefer30);
    EXPECT_TRUE(bare.postProcessing.embedChapters);
    EXPECT_EQ(bare.transfer.maxRetries, 7);
    EXPECT_FALSE(bare.forceKeyframesAtCuts);
    EXPECT_FALSE(bare.requireSubtitles);

    // Only the container, the frame rate, the chapters and a section's end are set. The video
    // codec and the retries are left out on purpose, to be filled from the settings.
    DownloadConfig chosen;
    chosen.containerFormatOverride = ContainerFormatPreference::mkv;
    chosen.fpsPreference = FpsPreference::prefer60;
    // An explicit no, which has to beat the settings' yes. It is different from leaving the field
    // alone, where the settings' value would stand.
    chosen.embedChapters = false;
    chosen.sectionEndTime = 30s;
    // Turned on between the two requests, so that the second shows the other value of startPaused.
    settings.autoStartDownloads = true;
    const StartDownloadRequest withOptions = browserStartRequest(startInfo(), quality, QStringLiteral("/srv/media"),
                                                                 settings, chosen, DownloadList{}, std::nullopt);
    EXPECT_FALSE(withOptions.startPaused);
    // The options say nothing on the codec, so the settings' vp9 is still in force beside the
    // overridden container.
    EXPECT_EQ(withOptions.videoCodecPreference, VideoCodecPreference::vp9);
    EXPECT_EQ(withOptions.containerFormatPreference, ContainerFormatPreference::mkv);
    EXPECT_TRUE(withOptions.preserveExplicitContainer);
    EXPECT_EQ(withOptions.fpsPreference, FpsPreference::prefer60);
    EXPECT_FALSE(withOptions.postProcessing.embedChapters);
    EXPECT_EQ(withOptions.sectionEndTime, 30s);
    EXPECT_TRUE(withOptions.forceKeyframesAtCuts) << "a section's end alone still cuts";
    EXPECT_EQ(withOptions.transfer.maxRetries, 7);
}

// A remembered quality text needs no options of its own, since the quality itself is handed over.
// One further stored field is enough to need them, and each row adds one such field to the same
// base.
TEST(BrowserDownloadStart, ARememberedChoiceGivesOptionsOnlyWhenItSaysMoreThanItsQuality)
{
    const Quality quality = startQuality(QStringLiteral("720p"));
    const PortableQualityTarget target{.fileType = DownloadFileType::video, .targetHeight = 720};
    struct Row {
        const char* name;
        PlatformQualityPreference preference;
        bool options;
        // Not compared when no options are expected, because the loop moves on before it gets
        // there.
        std::optional<DownloadFileType> fileType;
        DownloadQualityIntent intent;
    };
    // Every row starts from the same text and its media type and changes what its lambda sets. The
    // generic parameter is needed because each lambda has a type of its own.
    auto preference = [](MediaType type, auto&& set) {
        PlatformQualityPreference p;
        p.qualityText = QStringLiteral("720p");
        p.mediaType = type;
        set(p);
        return p;
    };
    // The file type follows the media type unless one was stored: a video preference with the
    // audio file type gives audio. The intent stays at recommended except in the row that stores
    // another.
    const Row rows[] = {
        {"the quality alone", preference(MediaType::video, [](auto&) {}), false, std::nullopt,
         DownloadQualityIntent::recommended},
        {"a codec on a video", preference(MediaType::video, [](auto& p) { p.videoCodec = QStringLiteral("av1"); }),
         true, DownloadFileType::video, DownloadQualityIntent::recommended},
        {"a codec on audio", preference(MediaType::audio, [](auto& p) { p.audioCodec = QStringLiteral("opus"); }),
         true, DownloadFileType::audio, DownloadQualityIntent::recommended},
        {"a resolution on an image", preference(MediaType::image, [](auto& p) { p.maxResolution = 1080; }), true,
         DownloadFileType::image, DownloadQualityIntent::recommended},
        {"a format on subtitles", preference(MediaType::subtitle, [](auto& p) { p.subtitlesFormat = QStringLiteral("srt"); }),
         true, DownloadFileType::subtitle, DownloadQualityIntent::recommended},
        {"a file type alone wins over the media type",
         preference(MediaType::video, [](auto& p) { p.fileType = DownloadFileType::audio; }), true,
         DownloadFileType::audio, DownloadQualityIntent::recommended},
        {"an intent alone", preference(MediaType::video, [](auto& p) { p.qualityIntent = DownloadQualityIntent::bestAvailable; }),
         true, DownloadFileType::video, DownloadQualityIntent::bestAvailable},
        {"a target alone", preference(MediaType::video, [&](auto& p) { p.qualityTarget = target; }), true,
         DownloadFileType::video, DownloadQualityIntent::recommended},
    };
    for (const Row& row : rows) {
        const std::optional<DownloadConfig> config = buildConfigFromPreference(row.preference, quality);
        // Stops the test on a mismatch, so below this point a config is missing only where the row
        // expects none, and the next check skips that row before anything is dereferenced.
        ASSERT_EQ(config.has_value(), row.options) << row.name;
        if (!config)
            continue;
        // The options hold the quality passed in as the second argument, address included, which
        // the preference's text alone could not supply.
        EXPECT_EQ(config->selectedQualities, QList<Quality>{quality}) << row.name;
        EXPECT_EQ(config->fileType, row.fileType) << row.name;
        EXPECT_EQ(config->qualityIntent, row.intent) << row.name;
        EXPECT_EQ(config->qualityTarget, row.preference.qualityTarget) << row.name;
        // These three stay off in each row that yields options; a stored preference does not
        // switch them on.
        EXPECT_FALSE(config->enforceUniversalPlaybackProfile) << row.name;
        EXPECT_FALSE(config->rememberForPlatform) << row.name;
        EXPECT_FALSE(config->applyToAll) << row.name;
    }

    // Every stored name is read back into its choice; the thumbnail file, the remux and the
    // subtitle embedding stay with the settings.
    PlatformQualityPreference full;
    full.qualityText = QStringLiteral("720p");
    full.videoCodec = QStringLiteral("h265");
    full.audioCodec = QStringLiteral("aac");
    full.containerFormat = QStringLiteral("mkv");
    full.fpsPreference = QStringLiteral("prefer60");
    full.maxResolution = 1440;
    full.subtitlesEnabled = true;
    full.subtitlesLanguages = QStringList{QStringLiteral("fi"), QStringLiteral("en")};
    full.subtitlesFormat = QStringLiteral("vtt");
    full.sponsorBlockEnabled = true;
    full.sponsorBlockAction = QStringLiteral("remove");
    full.sponsorBlockCategories = QStringList{QStringLiteral("sponsor")};
    full.embedThumbnail = true;
    // The one stored no among the embedding switches, there to show that false is carried over as
    // well as true.
    full.embedMetadata = false;
    full.embedChapters = true;
    full.writeThumbnail = true;
    full.forceRemux = true;
    full.embedSubtitles = true;
    const std::optional<DownloadConfig> config = buildConfigFromPreference(full, quality);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->videoCodecPreference, VideoCodecPreference::h265);
    EXPECT_EQ(config->audioCodecPreference, AudioCodecPreference::aac);
    EXPECT_EQ(config->containerFormatOverride, ContainerFormatPreference::mkv);
    EXPECT_EQ(config->fpsPreference, FpsPreference::prefer60);
    EXPECT_EQ(config->maxResolution, 1440);
    EXPECT_EQ(config->subtitlesEnabled, true);
    EXPECT_EQ(config->subtitlesLanguages, full.subtitlesLanguages);
    EXPECT_EQ(config->subtitlesFormat, QStringLiteral("vtt"));
    EXPECT_EQ(config->sponsorBlockEnabled, true);
    EXPECT_EQ(config->sponsorBlockAction, QStringLiteral("remove"));
    EXPECT_EQ(config->sponsorBlockCategories, full.sponsorBlockCategories);
    EXPECT_EQ(config->embedThumbnail, true);
    EXPECT_EQ(config->embedMetadata, false);
    EXPECT_EQ(config->embedChapters, true);
    // The preference sets all three to true above, so false here means that they were left behind
    // and not merely unset.
    EXPECT_FALSE(config->writeThumbnail);
    EXPECT_FALSE(config->forceRemux);
    EXPECT_FALSE(config->embedSubtitles);

    // A name this build does not know leaves the setting in force.
    PlatformQualityPreference unknown = full;
    unknown.videoCodec = QStringLiteral("theora");
    unknown.containerFormat = QString();
    const std::optional<DownloadConfig> lenient = buildConfigFromPreference(unknown, quality);
    ASSERT_TRUE(lenient);
    EXPECT_FALSE(lenient->videoCodecPreference);
    EXPECT_FALSE(lenient->containerFormatOverride);
}
