// The quick download sheet's opening choices, choice operations and the configuration Download
// returns, without widgets.
#include "features/downloads/presentation/widgets/quick_download_sheet_state.h"
#include "quick_download_fixture.h"

#include "core/l10n/localization.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Sets no height limit and no subtitle policy, so a test that needs one adds it to its own copy.
FormatPresetExtended videoPreset()
{
    FormatPresetExtended p;
    p.id = QStringLiteral("custom");
    p.containerFormat = QStringLiteral("mp4");
    return p;
}

// The same preset goes in as part of the inputs and as both preset arguments of the constructor,
// so the state opens with nothing changed against its preset. A remaining count above zero makes
// the download a batch, as the test with 5 shows.
QuickDownloadSheetState open(const VideoInfo& info, const FormatPresetExtended& preset, SettingsState settings = {},
                             int remaining = 0)
{
    QuickDownloadSheetInputs inputs{info, VideoPlatform::youtube, preset, remaining, std::nullopt};
    return QuickDownloadSheetState(inputs, settings, preset, preset);
}

// Stands in for a preferences panel the user has not touched. Because its values are copied from
// the sheet's own opening settings, buildDownload finds no difference in them. The audio language,
// the subtitle-only flag and the wanted subtitle source are not copied and keep their defaults, so
// tests that need them set them afterwards.
PreferencesOverrides panelFrom(const SettingsState& s)
{
    PreferencesOverrides o;
    o.videoCodec = s.videoCodecPreference;
    o.audioCodec = s.audioCodecPreference;
    o.fps = s.fpsPreference;
    o.subtitlesEnabled = s.subtitlesEnabled;
    o.subtitlesLanguages = s.subtitlesLanguages;
    o.subtitlesFormat = s.subtitlesFormat;
    o.includeAutoSubs = s.includeAutoSubs;
    o.embedThumbnail = s.postProcessing.embedThumbnail;
    o.embedMetadata = s.postProcessing.embedMetadata;
    o.embedChapters = s.postProcessing.embedChapters;
    o.sponsorBlockEnabled = s.postProcessing.sponsorBlockEnabled;
    o.sponsorBlockAction = s.postProcessing.sponsorBlockAction;
    o.sponsorBlockCategories = s.postProcessing.sponsorBlockCategories;
    return o;
}

// The rich analysis holds five entries with a height, but 1080p occurs twice, which leaves four
// options from tallest to smallest. The entry called Best has no height in its label and gives no
// option.
TEST(QuickDownloadSheetState, VideoOptionsOneQualityPerHeight)
{
    const QList<QuickDownloadVideoOption> options = QuickDownloadSheetState::buildVideoOptions(richVideoInfo());
    ASSERT_EQ(options.size(), 4);
    EXPECT_EQ(options.at(0).height, 2160);
    EXPECT_EQ(options.at(3).height, 720);
    // The format with audio stands for 1080p, however large the video-only one is.
    EXPECT_EQ(options.at(2).quality.encryptedUrl, QStringLiteral("ytdlp:137+140"));

    // With equal height and equal lack of audio the size decides, and with equal size the earlier
    // entry stays: a and b both have 10 bytes, so a wins. The entry of unknown size does not
    // displace them.
    VideoInfo ties;
    ties.availableQualities = {quickQuality(QStringLiteral("1080p"), QStringLiteral("a"), MediaType::video, 10, true),
                               quickQuality(QStringLiteral("1080p"), QStringLiteral("b"), MediaType::video, 10, true),
                               quickQuality(QStringLiteral("1080p"), QStringLiteral("c"), MediaType::video, std::nullopt, true)};
    EXPECT_EQ(QuickDownloadSheetState::buildVideoOptions(ties).first().quality.encryptedUrl, QStringLiteral("a"));
}

TEST(QuickDownloadSheetState, OpeningHeightFollowsTheLimits)
{
    VideoInfo info;
    info.availableQualities = {quickQuality(QStringLiteral("1080p"), QStringLiteral("a")), quickQuality(QStringLiteral("720p"), QStringLiteral("b")),
                               quickQuality(QStringLiteral("480p"), QStringLiteral("c"))};
    // A limit of 0 means no limit. An empty expected height means that the sheet opens on the best
    // available quality instead of on a fixed row.
    struct Case {
        int presetLimit;
        int settingsLimit;
        std::optional<int> expected;
    };
    // The preset's limit comes before the one in the settings, so 1080 with 480 opens at 1080, and
    // the settings count when the preset has 0. A limit below every offered height takes the
    // smallest: 360 gives 480 here, since refusing would leave nothing selected.
    for (const Case& c : std::vector<Case>{{0, 720, 720}, {360, 0, 480}, {0, 0, std::nullopt}, {1080, 480, 1080}}) {
        FormatPresetExtended preset = videoPreset();
        preset.maxResolution = c.presetLimit;
        SettingsState settings;
        settings.maxResolution = c.settingsLimit;
        EXPECT_EQ(open(info, preset, settings).selectedHeight(), c.expected) << c.presetLimit << "/" << c.settingsLimit;
    }
}

TEST(QuickDownloadSheetState, OpeningModesAndFormats)
{
    // No height in any label: the first video format is the one offered, and video mode opens.
    VideoInfo plain;
    plain.availableQualities = {quickQuality(QStringLiteral("Original"), QStringLiteral("direct")),
                                quickQuality(QStringLiteral("Mobile"), QStringLiteral("m"))};
    const QuickDownloadSheetState heightless = open(plain, videoPreset());
    EXPECT_TRUE(heightless.videoOptions().isEmpty());
    EXPECT_EQ(heightless.bestVideo()->encryptedUrl, QStringLiteral("direct"));
    EXPECT_TRUE(heightless.hasVideo());
    EXPECT_EQ(heightless.mode(), QuickDownloadMode::video);

    // The preset asks for video here, yet the sheet opens in audio mode because the analysis has
    // no video to offer.
    const QuickDownloadSheetState audio = open(audioOnlyVideoInfo(), videoPreset());
    EXPECT_FALSE(audio.hasVideo());
    EXPECT_EQ(audio.mode(), QuickDownloadMode::audio);

    // An audio preset's container is turned into a format the sheet offers: aac becomes m4a, and
    // webm, which is no audio choice here, falls back to mp3.
    FormatPresetExtended aac = videoPreset();
    aac.audioOnly = true;
    aac.containerFormat = QStringLiteral("aac");
    EXPECT_EQ(open(richVideoInfo(), aac).audioFormat(), QStringLiteral("m4a"));
    EXPECT_EQ(open(richVideoInfo(), aac).mode(), QuickDownloadMode::audio);
    aac.containerFormat = QStringLiteral("webm");
    EXPECT_EQ(open(richVideoInfo(), aac).audioFormat(), QStringLiteral("mp3"));

    // The format menu carries two kinds of value in one string. A value with the platform prefix
    // sets a playback target and makes mp4 the effective format, and a plain container clears that
    // target again. A target left behind would still force its own format on the mkv choice.
    QuickDownloadSheetState state = open(richVideoInfo(), videoPreset());
    state.selectVideoFormat(QStringLiteral("platform:ios"));
    EXPECT_EQ(state.videoPlaybackTarget(), PlaybackPlatformTarget::ios);
    EXPECT_EQ(state.effectiveVideoFormat(), ContainerFormatPreference::mp4);
    state.selectVideoFormat(QStringLiteral("mkv"));
    EXPECT_FALSE(state.videoPlaybackTarget());
    EXPECT_EQ(state.videoFormat(), ContainerFormatPreference::mkv);
    EXPECT_EQ(state.visibleVideoFormat(), ContainerFormatPreference::mkv);
}

TEST(QuickDownloadSheetState, PreferredSubtitleFromThePreset)
{
    FormatPresetExtended preset = videoPreset();
    preset.subtitlesEnabled = true;
    preset.subtitleLanguagePolicy = LanguagePreferencePolicy::preferredIfAvailable;
    preset.preferredSubtitleLanguage = QStringLiteral("pt");
    preset.subtitleTrackFallback = SubtitleTrackFallback::block;
    // The preferred pt has no manual track here and just an automatic pt-BR one, so the outcome
    // depends wholly on the fallback. The copied qualities still name a manual pt-BR subtitle; the
    // expected block shows that the opening choice goes by these two track lists.
    VideoInfo english = richVideoInfo();
    english.availableSubtitles = {SubtitleTrackInfo{QStringLiteral("en"), QStringLiteral("English"), false}};
    english.availableAutoSubtitles = {SubtitleTrackInfo{QStringLiteral("pt-BR"), QStringLiteral("Portuguese"), true}};

    const QuickDownloadSheetState blocked = open(english, preset);
    EXPECT_TRUE(blocked.preferredSubtitleBlockedInitially());
    EXPECT_TRUE(blocked.dialogSettings().subtitlesEnabled);
    EXPECT_TRUE(blocked.dialogSettings().subtitlesLanguages.isEmpty());
    // Download refuses subtitles on with no language until the user picks one or turns them off.
    PreferencesOverrides overrides = panelFrom(blocked.dialogSettings());
    // The result carries either a configuration or a warning key. Subtitles on with an empty
    // language list gives the warning, and switching them off in the same overrides is enough to
    // get a configuration.
    EXPECT_EQ(blocked.buildDownload(overrides).warningKey, QStringLiteral("home.advancedDefaults.preferredSubtitleUnavailable"));
    overrides.subtitlesEnabled = false;
    EXPECT_TRUE(blocked.buildDownload(overrides).config);

    // With the automatic fallback pt matches pt-BR by its primary tag. The opening settings must
    // then also include automatic captions, otherwise the chosen language would name a track that
    // the download leaves out.
    preset.subtitleTrackFallback = SubtitleTrackFallback::automatic;
    const QuickDownloadSheetState automatic = open(english, preset);
    EXPECT_FALSE(automatic.preferredSubtitleBlockedInitially());
    EXPECT_EQ(automatic.dialogSettings().subtitlesLanguages, QStringList{QStringLiteral("pt-BR")});
    EXPECT_TRUE(automatic.dialogSettings().includeAutoSubs);
    EXPECT_EQ(automatic.initialSubtitleIsAutoGenerated(), true);

    // Skip turns subtitles off altogether, so unlike block it leaves no choice open for the user
    // to settle before the download.
    preset.subtitleTrackFallback = SubtitleTrackFallback::skip;
    const QuickDownloadSheetState skipped = open(english, preset);
    EXPECT_FALSE(skipped.dialogSettings().subtitlesEnabled);
    EXPECT_TRUE(skipped.dialogSettings().subtitlesLanguages.isEmpty());
}

TEST(QuickDownloadSheetState, BytesAndEstimates)
{
    // Units step by 1024, so 1023 stays in bytes and 1536 becomes 1.50 KB. In these samples values
    // below ten have two decimals and larger ones have one: 12,900,000 divided by 1,048,576 is
    // 12.30, shown as 12.3.
    EXPECT_EQ(QuickDownloadSheetState::formatBytes(1023), QStringLiteral("1023.0 B"));
    EXPECT_EQ(QuickDownloadSheetState::formatBytes(1536), QStringLiteral("1.50 KB"));
    EXPECT_EQ(QuickDownloadSheetState::formatBytes(12'900'000), QStringLiteral("12.3 MB"));
    EXPECT_EQ(QuickDownloadSheetState::formatBytes(1'610'612'736), QStringLiteral("1.50 GB"));
    // TB is the last unit, so larger values keep growing in it. The factor is made a qint64 first
    // because the product would overflow an int.
    EXPECT_EQ(QuickDownloadSheetState::formatBytes(qint64(3000) * 1024 * 1024 * 1024 * 1024), QStringLiteral("3000.0 TB"));

    const auto duration = std::chrono::microseconds(210'500'000);
    // 320 kbps is 40,000 bytes a second, and 210.5 seconds of that make 8,420,000 bytes. The
    // format name is compared without its outer spaces and without regard to case. Another format,
    // an unknown duration or a bitrate of 0 gives no estimate, not an estimate of zero.
    EXPECT_EQ(QuickDownloadDefaults::estimateMp3Bytes(320, duration, QStringLiteral(" MP3 ")), 8'420'000);
    EXPECT_FALSE(QuickDownloadDefaults::estimateMp3Bytes(320, duration, QStringLiteral("flac")));
    EXPECT_FALSE(QuickDownloadDefaults::estimateMp3Bytes(320, std::nullopt, QStringLiteral("mp3")));
    EXPECT_FALSE(QuickDownloadDefaults::estimateMp3Bytes(0, duration, QStringLiteral("mp3")));

    QuickDownloadSheetState state = open(richVideoInfo(), videoPreset());
    state.selectVideoHeight(1080);
    EXPECT_EQ(state.estimatedBytes(), 1'610'612'736);
    // The estimate of 1,610,612,736 bytes exceeds this free space, so it is short. When the free
    // space is unknown there is no shortage to report, and with best available selected there is
    // no estimate to compare.
    state.setFreeBytes(1'000'000'000);
    EXPECT_TRUE(state.spaceIsShort());
    state.setFreeBytes(std::nullopt);
    EXPECT_FALSE(state.spaceIsShort());
    state.selectVideoHeight(std::nullopt);
    EXPECT_FALSE(state.estimatedBytes());
}

TEST(QuickDownloadSheetState, DownloadHoldsOnlyWhatDiffersFromTheSettings)
{
    const SettingsState settings;
    QuickDownloadSheetState state = open(richVideoInfo(), videoPreset(), settings);
    // Taken from the state's opening settings before any choice is made. It serves as the
    // untouched panel for the first download and as the base that the changed panel is copied
    // from.
    const PreferencesOverrides same = panelFrom(state.dialogSettings());

    // Best available, container as in the settings.
    DownloadConfig best = *state.buildDownload(same).config;
    // Best available resolves to the tallest video, 2160p, and not to the analysis entry called
    // Best. The checks below on the codec and the container ask that no value is held: an empty
    // field is how the configuration says that the settings apply.
    EXPECT_EQ(best.selectedQualities.first().encryptedUrl, QStringLiteral("ytdlp:313"));
    EXPECT_EQ(best.qualityIntent, DownloadQualityIntent::bestAvailable);
    EXPECT_FALSE(best.qualityTarget);
    EXPECT_FALSE(best.containerFormatOverride);
    EXPECT_FALSE(best.videoCodecPreference);
    EXPECT_FALSE(best.subtitlesEnabled);
    EXPECT_FALSE(best.embedThumbnail);
    EXPECT_FALSE(best.enforceUniversalPlaybackProfile);
    EXPECT_FALSE(best.applyToAll);
    EXPECT_EQ(best.fileType, DownloadFileType::video);

    // 720p at 29.97 fps, mkv, another codec and no thumbnail.
    state.selectVideoHeight(720);
    state.selectVideoFormat(QStringLiteral("mkv"));
    PreferencesOverrides changed = same;
    changed.videoCodec = VideoCodecPreference::vp9;
    changed.embedThumbnail = false;
    changed.subtitlesLanguages = {QStringLiteral("de")};
    const DownloadConfig hd = *state.buildDownload(changed).config;
    EXPECT_EQ(hd.qualityIntent, DownloadQualityIntent::specific);
    EXPECT_EQ(hd.qualityTarget->targetHeight, 720);
    EXPECT_EQ(hd.qualityTarget->targetFpsCap, 30);
    EXPECT_EQ(hd.containerFormatOverride, ContainerFormatPreference::mkv);
    EXPECT_EQ(hd.videoCodecPreference, VideoCodecPreference::vp9);
    EXPECT_FALSE(hd.audioCodecPreference);
    EXPECT_EQ(hd.embedThumbnail, false);
    EXPECT_EQ(hd.subtitlesLanguages, QStringList{QStringLiteral("de")});

    // A playback platform: universal profile, frame rate auto and no codec overrides.
    state.selectVideoFormat(QStringLiteral("platform:android"));
    const DownloadConfig phone = *state.buildDownload(changed).config;
    EXPECT_TRUE(phone.enforceUniversalPlaybackProfile);
    EXPECT_EQ(phone.fpsPreference, FpsPreference::auto_);
    EXPECT_FALSE(phone.videoCodecPreference);
}

TEST(QuickDownloadSheetState, AudioDownloads)
{
    // The labels compared below contain translated words, so the language has to be loaded first.
    Localization::instance().load(QStringLiteral("en"));
    QuickDownloadSheetState state = open(richVideoInfo(), videoPreset());
    state.selectMode(QuickDownloadMode::audio);
    state.selectAudioFormat(QStringLiteral("flac"));
    // The analysis offers MP3 and M4A but no FLAC, so the quality is made from the chosen format.
    // The 320 kbps asked for here has no meaning for a lossless format and must reach neither the
    // quality nor the target.
    state.selectAudioQuality(AudioQualityChoice{AudioQualityIntent::explicitBitrate, 320});
    const DownloadConfig flac = *state.buildDownload(std::nullopt).config;
    EXPECT_EQ(flac.selectedQualities.first().qualityText, QStringLiteral("FLAC · Lossless"));
    EXPECT_EQ(flac.selectedQualities.first().encryptedUrl, QStringLiteral("ytdlp:audio:flac"));
    EXPECT_FALSE(flac.selectedQualities.first().tbr);
    EXPECT_FALSE(flac.qualityTarget->targetBitrateKbps);
    EXPECT_EQ(flac.qualityIntent, DownloadQualityIntent::specific);
    EXPECT_FALSE(flac.containerFormatOverride);

    state.selectAudioFormat(QStringLiteral("mp3"));
    // A bounded automatic choice is labelled Automatic and counts as recommended, yet its bound of
    // 128 still travels on as the target bitrate. An explicit bitrate would count as a specific
    // choice.
    state.selectAudioQuality(AudioQualityChoice{AudioQualityIntent::boundedAutomatic, 128});
    const DownloadConfig mp3 = *state.buildDownload(std::nullopt).config;
    EXPECT_EQ(mp3.selectedQualities.first().qualityText, QStringLiteral("MP3 · Automatic"));
    EXPECT_EQ(mp3.qualityTarget->targetBitrateKbps, 128);
    EXPECT_EQ(mp3.qualityTarget->outputFormat, QStringLiteral("mp3"));
    EXPECT_EQ(mp3.qualityIntent, DownloadQualityIntent::recommended);
    EXPECT_EQ(mp3.fileType, DownloadFileType::audio);
    // Without a panel nothing of the panel is set.
    EXPECT_FALSE(mp3.audioLanguage);
    EXPECT_FALSE(mp3.subtitlesEnabled);
}

TEST(QuickDownloadSheetState, SubtitleOnlyDownloads)
{
    Localization::instance().load(QStringLiteral("en"));
    QuickDownloadSheetState state = open(richVideoInfo(), videoPreset());
    state.setSubtitleOnly(true);
    // The panel is copied first and then switched to subtitles only, since panelFrom leaves that
    // flag and the wanted source unset.
    PreferencesOverrides wanted = panelFrom(state.dialogSettings());
    wanted.subtitlesEnabled = true;
    wanted.subtitleOnly = true;
    wanted.subtitlesLanguages = {QStringLiteral("pt")};
    // No wanted source: the exact code (the automatic pt caption) beats the tag match (pt-BR).
    EXPECT_EQ(state.resolveSubtitleTrack(wanted)->encryptedUrl, QStringLiteral("ytdlp:subtitle:auto:pt"));
    // Asking for a manual track rules out the automatic pt caption, so the tag match pt-BR is what
    // remains. The configuration then names the language of the track found, pt-BR, and not the pt
    // that was asked for.
    wanted.subtitleIsAutoGenerated = false;
    EXPECT_EQ(state.resolveSubtitleTrack(wanted)->encryptedUrl, QStringLiteral("ytdlp:subtitle:pt-BR"));
    const DownloadConfig config = *state.buildDownload(wanted).config;
    EXPECT_EQ(config.fileType, DownloadFileType::subtitle);
    EXPECT_EQ(config.qualityTarget->languageCode, QStringLiteral("pt-BR"));
    EXPECT_EQ(config.qualityTarget->isAutoGenerated, false);
    EXPECT_EQ(config.qualityTarget->subtitleFormat, QStringLiteral("srt"));
    EXPECT_EQ(config.subtitleIsAutoGenerated, false);

    // No track matches ja in either form, so the download is refused with the same key as a
    // blocked preferred language.
    wanted.subtitlesLanguages = {QStringLiteral("ja")};
    EXPECT_EQ(state.buildDownload(wanted).warningKey, QStringLiteral("home.advancedDefaults.preferredSubtitleUnavailable"));

    // Leaving subtitle-only returns to the kind before it.
    state.selectMode(QuickDownloadMode::audio);
    state.setSubtitleOnly(true);
    state.setSubtitleOnly(false);
    EXPECT_EQ(state.mode(), QuickDownloadMode::audio);

    // The code is read from the brackets at the end of the label, region included. A label without
    // brackets still gives a code, en for English. The id x holds no language that could help.
    EXPECT_EQ(QuickDownloadSheetState::subtitleLanguageCode(quickQuality(QStringLiteral("English (en-US)"), QStringLiteral("x"))),
              QStringLiteral("en-US"));
    EXPECT_EQ(QuickDownloadSheetState::subtitleLanguageCode(quickQuality(QStringLiteral("English"), QStringLiteral("x"))),
              QStringLiteral("en"));
}

TEST(QuickDownloadSheetState, BatchKeepsThePresetSubtitlePolicyWhileUntouched)
{
    FormatPresetExtended preset = videoPreset();
    preset.subtitlesEnabled = true;
    preset.subtitleLanguagePolicy = LanguagePreferencePolicy::preferredIfAvailable;
    preset.preferredSubtitleLanguage = QStringLiteral("en");
    // Five remaining items make this a batch. While the panel agrees with the opening settings the
    // preset's policy and preferred language go along with the configuration, so the preference
    // itself is handed on and not just the track found for the first item.
    const QuickDownloadSheetState state = open(richVideoInfo(), preset, {}, 5);
    PreferencesOverrides untouched = panelFrom(state.dialogSettings());
    const DownloadConfig kept = *state.buildDownload(untouched).config;
    EXPECT_TRUE(kept.applyToAll);
    EXPECT_EQ(kept.subtitleLanguagePolicy, LanguagePreferencePolicy::preferredIfAvailable);
    EXPECT_EQ(kept.preferredSubtitleLanguage, QStringLiteral("en"));
    // A language picked by hand replaces the policy. Leaving both in the configuration would let
    // the preset's en compete with the chosen de.
    untouched.subtitlesLanguages = {QStringLiteral("de")};
    const DownloadConfig changed = *state.buildDownload(untouched).config;
    EXPECT_FALSE(changed.subtitleLanguagePolicy);
    EXPECT_FALSE(changed.preferredSubtitleLanguage);
}

TEST(QuickDownloadSheetState, RememberedPreset)
{
    QuickDownloadSheetState state = open(richVideoInfo(), videoPreset());
    state.selectVideoHeight(1080);
    state.selectVideoFormat(QStringLiteral("mkv"));
    PreferencesOverrides overrides = panelFrom(state.dialogSettings());
    // The analysis marks en as the original track, so remembering it stores the source default and
    // no fixed language. The de track is a dub, and picking that one stores a preferred language
    // by name.
    overrides.audioLanguage = QStringLiteral("en"); // the original track
    overrides.videoCodec = VideoCodecPreference::av1;
    const FormatPresetExtended remembered = *state.rememberedPreset(videoPreset(), overrides);
    EXPECT_FALSE(remembered.audioOnly);
    EXPECT_EQ(remembered.containerFormat, QStringLiteral("mkv"));
    EXPECT_EQ(remembered.maxResolution, 1080);
    EXPECT_EQ(remembered.videoCodec, QStringLiteral("av1"));
    EXPECT_EQ(remembered.audioLanguagePolicy, LanguagePreferencePolicy::sourceDefault);
    overrides.audioLanguage = QStringLiteral("de");
    const FormatPresetExtended dubbed = *state.rememberedPreset(videoPreset(), overrides);
    EXPECT_EQ(dubbed.audioLanguagePolicy, LanguagePreferencePolicy::preferredIfAvailable);
    EXPECT_EQ(dubbed.preferredAudioLanguage, QStringLiteral("de"));

    // A subtitle-only choice describes no video or audio format, so there is no preset to remember
    // and the result is empty.
    state.setSubtitleOnly(true);
    EXPECT_FALSE(state.rememberedPreset(videoPreset(), overrides));
}

} // namespace
} // namespace tarvo::test
