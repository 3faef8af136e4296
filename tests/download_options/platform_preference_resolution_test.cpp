// Which offered quality a platform's remembered choice stands for.
#include "features/downloads/domain/rules/platform_preference_resolution.h"
#include "features/settings/domain/entities/settings_enums.h"

#include "core/l10n/localization.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Sets only the label, the identifier and the media type, and leaves every other field of Quality
// at its default. A bit rate, size or audio-only flag found in a result therefore came from the
// resolver and not from the input.
Quality make(const QString& text, const QString& id, MediaType type = MediaType::video)
{
    Quality q;
    q.qualityText = text;
    q.encryptedUrl = id;
    q.mediaType = type;
    return q;
}

// Leaves the preference's own qualityText and mediaType unset, so a case built here is decided by
// kind, intent and target. The legacy case further down fills those two fields by hand instead.
PlatformQualityPreference preference(DownloadFileType type, std::optional<DownloadQualityIntent> intent,
                                     std::optional<PortableQualityTarget> target = std::nullopt)
{
    PlatformQualityPreference p;
    p.platform = VideoPlatform::youtube;
    p.fileType = type;
    p.qualityIntent = intent;
    p.qualityTarget = target;
    return p;
}

// The bit rate is optional because a target without one is a case of its own: for a lossy format
// it must not resolve.
PortableQualityTarget audioTarget(const QString& format, std::optional<int> kbps)
{
    PortableQualityTarget t;
    t.fileType = DownloadFileType::audio;
    t.outputFormat = format;
    t.targetBitrateKbps = kbps;
    return t;
}

// The merged best carries no height in its label or its identifier. The numbered ones carry theirs
// in the label only: "ytdlp:137" says nothing of 1080, so the resolver has to read the text to
// rank them.
const Quality best = make(QStringLiteral("Best"), QStringLiteral("ytdlp:best:mp4"));
const Quality q2160 = make(QStringLiteral("2160p"), QStringLiteral("ytdlp:313"));
const Quality q1440 = make(QStringLiteral("1440p"), QStringLiteral("ytdlp:271"));
const Quality q1080 = make(QStringLiteral("1080p"), QStringLiteral("ytdlp:137"));
const Quality q720 = make(QStringLiteral("720p"), QStringLiteral("ytdlp:22"));
const Quality q480 = make(QStringLiteral("480p"), QStringLiteral("ytdlp:135"));

TEST(PlatformPreferenceResolution, VideoIntents)
{
    struct Case {
        const char* name;
        DownloadQualityIntent intent;
        QList<Quality> offered;
        // Empty means the preference must stay unresolved.
        std::optional<QString> expectedId;
    };
    // With a limit of 1080, the first list keeps 1080 and 720 and yields 1080. In the second, 2160
    // and 1440 both exceed it, so the nearer one, 1440, is taken rather than nothing. The list
    // 720, 2160, 1080 is unsorted on purpose of the check: the answer must follow from height and
    // not from position.
    const std::vector<Case> cases = {
        {"recommended takes the highest at most 1080", DownloadQualityIntent::recommended,
         {q2160, q1440, q1080, q720, best}, QStringLiteral("ytdlp:137")},
        {"recommended takes the lowest when all are above 1080", DownloadQualityIntent::recommended, {q2160, q1440},
         QStringLiteral("ytdlp:271")},
        {"recommended without heights takes the first non-best", DownloadQualityIntent::recommended,
         {best, make(QStringLiteral("Source"), QStringLiteral("ytdlp:src")), make(QStringLiteral("Mobile"), QStringLiteral("ytdlp:m"))},
         QStringLiteral("ytdlp:src")},
        {"recommended with only the merged best falls back to it", DownloadQualityIntent::recommended, {best},
         QStringLiteral("ytdlp:best:mp4")},
        {"bestAvailable prefers the merged best", DownloadQualityIntent::bestAvailable, {q2160, q720, best},
         QStringLiteral("ytdlp:best:mp4")},
        {"bestAvailable without it takes the highest", DownloadQualityIntent::bestAvailable, {q720, q2160, q1080},
         QStringLiteral("ytdlp:313")},
        {"technicalStream never resolves", DownloadQualityIntent::technicalStream, {q720}, std::nullopt},
    };
    for (const Case& c : cases) {
        const PlatformPreferenceResolution r =
            resolveQualityForPlatformPreference(preference(DownloadFileType::video, c.intent), c.offered);
        EXPECT_EQ(r.resolved, c.expectedId.has_value()) << c.name;
        // A missing quality is turned into an empty optional first, so an unresolved case is
        // compared like the others instead of being dereferenced.
        EXPECT_EQ(r.quality ? std::optional(r.quality->encryptedUrl) : std::nullopt, c.expectedId) << c.name;
        // None of these intents asks for an exact height, so even a fallback, such as 1440 for
        // recommended, must come without a warning.
        EXPECT_FALSE(r.warning) << c.name;
    }
}

TEST(PlatformPreferenceResolution, ASpecificHeightFallsBackLowerWithAWarning)
{
    PortableQualityTarget target;
    target.fileType = DownloadFileType::video;
    target.targetHeight = 1080;
    const auto pref = preference(DownloadFileType::video, DownloadQualityIntent::specific, target);

    const PlatformPreferenceResolution exact = resolveQualityForPlatformPreference(pref, {q1440, q1080, q720});
    EXPECT_EQ(exact.quality->encryptedUrl, QStringLiteral("ytdlp:137"));
    EXPECT_FALSE(exact.warning);

    // 1440 and 720 are both 360 away from the wanted 1080, so distance alone would not decide. The
    // lower one must win, and 720 must win over 480 as the closest below.
    const PlatformPreferenceResolution lower = resolveQualityForPlatformPreference(pref, {q1440, q720, q480});
    ASSERT_TRUE(lower.resolved);
    EXPECT_EQ(lower.quality->encryptedUrl, QStringLiteral("ytdlp:22"));
    // Has to stop the test here, since the following checks read through the warning.
    ASSERT_TRUE(lower.warning);
    EXPECT_EQ(lower.warning->code, FormatSelectionWarningCode::exactUnavailable);
    // The target holds only the number 1080, so the requested label has to be formed from it.
    EXPECT_EQ(lower.warning->requestedLabel, QStringLiteral("1080p"));
    EXPECT_EQ(lower.warning->chosenLabel, QStringLiteral("720p"));
    // The warning carries a lookup key and not a translated sentence, which is why this test loads
    // no language.
    EXPECT_EQ(lower.warning->messageKey, QStringLiteral("configDialog.qualityFallbackWarning"));

    // A specific height never goes upwards: 1440 alone leaves the choice open, whereas the
    // recommended intent accepts 1440 when nothing lower is offered.
    EXPECT_EQ(resolveQualityForPlatformPreference(pref, {q1440}), PlatformPreferenceResolution::unresolved());
}

TEST(PlatformPreferenceResolution, AudioIntentsAndTargets)
{
    // The labels and the size note compared below are English texts, so the language must be
    // loaded before the first resolve.
    Localization::instance().load(QStringLiteral("en"));
    const Quality mp3 = make(QStringLiteral("MP3"), QStringLiteral("ytdlp:audio:mp3"), MediaType::audio);
    const Quality m4a = make(QStringLiteral("M4A"), QStringLiteral("ytdlp:audio:m4a"), MediaType::audio);
    const Quality flac = make(QStringLiteral("FLAC"), QStringLiteral("ytdlp:audio:flac"), MediaType::audio);
    // The identifier names no format here, unlike the three above, so "Opus" can be found in the
    // label only.
    const Quality opusText = make(QStringLiteral("Opus 160k"), QStringLiteral("ytdlp:251"), MediaType::audio);

    // bestAvailable for audio behaves as recommended: MP3 when offered, else the first.
    EXPECT_EQ(resolveQualityForPlatformPreference(preference(DownloadFileType::audio, DownloadQualityIntent::bestAvailable),
                                                  {q720, m4a, mp3})
                  .quality->encryptedUrl,
              QStringLiteral("ytdlp:audio:mp3"));
    // The video comes first in the list but does not count for an audio preference, so "the first"
    // means the first audio entry.
    EXPECT_EQ(resolveQualityForPlatformPreference(preference(DownloadFileType::audio, DownloadQualityIntent::recommended),
                                                  {q720, m4a})
                  .quality->encryptedUrl,
              QStringLiteral("ytdlp:audio:m4a"));

    // AAC has to match the entry offered as M4A, although MP3 stands before it. The result keeps
    // that entry's identifier, while label and bit rate are written anew from the target: format
    // aac and 192 become "AAC · 192 kbps" and 192.0.
    const PlatformPreferenceResolution aac = resolveQualityForPlatformPreference(
        preference(DownloadFileType::audio, DownloadQualityIntent::specific, audioTarget(QStringLiteral("aac"), 192)), {mp3, m4a});
    ASSERT_TRUE(aac.resolved);
    EXPECT_EQ(aac.quality->encryptedUrl, QStringLiteral("ytdlp:audio:m4a"));
    EXPECT_EQ(aac.quality->qualityText, QStringLiteral("AAC · 192 kbps"));
    EXPECT_EQ(aac.quality->tbr, 192.0);
    EXPECT_TRUE(aac.quality->isAudioOnly);
    EXPECT_EQ(aac.quality->mediaType, MediaType::audio);

    // The target asks for 320, but a lossless format has no use for a bit rate: it must show up
    // neither in the label nor in tbr, and the size field carries a note instead.
    const PlatformPreferenceResolution lossless = resolveQualityForPlatformPreference(
        preference(DownloadFileType::audio, DownloadQualityIntent::specific, audioTarget(QStringLiteral("flac"), 320)), {flac});
    ASSERT_TRUE(lossless.resolved);
    EXPECT_EQ(lossless.quality->qualityText, QStringLiteral("FLAC · lossless"));
    EXPECT_EQ(lossless.quality->size, QStringLiteral("Lossless files are large"));
    EXPECT_FALSE(lossless.quality->tbr);

    // A lossy target without a bit rate has nothing to synthesise.
    EXPECT_FALSE(resolveQualityForPlatformPreference(
                     preference(DownloadFileType::audio, DownloadQualityIntent::specific, audioTarget(QStringLiteral("opus"), std::nullopt)),
                     {opusText})
                     .resolved);
    // The format is read from the text when the identifier names none.
    EXPECT_TRUE(resolveQualityForPlatformPreference(
                    preference(DownloadFileType::audio, DownloadQualityIntent::specific, audioTarget(QStringLiteral("opus"), 160)),
                    {opusText})
                    .resolved);
}

TEST(PlatformPreferenceResolution, SubtitleImageAndLegacyPreferences)
{
    PortableQualityTarget subtitle;
    subtitle.fileType = DownloadFileType::subtitle;
    subtitle.languageCode = QStringLiteral("en");
    const Quality enUs = make(QStringLiteral("English (en-US)"), QStringLiteral("ytdlp:subtitle:en-US"), MediaType::subtitle);
    const Quality en = make(QStringLiteral("English (en)"), QStringLiteral("ytdlp:subtitle:en"), MediaType::subtitle);
    const auto subPref = preference(DownloadFileType::subtitle, DownloadQualityIntent::specific, subtitle);
    // The regional entry is listed first and also begins with "en", so neither order nor a shared
    // prefix may decide; the code has to be equal.
    EXPECT_EQ(resolveQualityForPlatformPreference(subPref, {enUs, en}).quality->encryptedUrl, QStringLiteral("ytdlp:subtitle:en"));
    // The same rule without an exact match: en-US does not stand in for en, and there is no
    // fallback.
    EXPECT_FALSE(resolveQualityForPlatformPreference(subPref, {enUs}).resolved);

    PortableQualityTarget images;
    images.fileType = DownloadFileType::image;
    // With this mode the entry for the whole gallery must be chosen, even though a single image is
    // offered before it.
    images.imageSelectionMode = ImageSelectionMode::all;
    const Quality one = make(QStringLiteral("Image 1"), QStringLiteral("gallerydl:1"), MediaType::image);
    const Quality all = make(QStringLiteral("All"), QStringLiteral("gallerydl:all:2"), MediaType::image);
    EXPECT_EQ(resolveQualityForPlatformPreference(preference(DownloadFileType::image, DownloadQualityIntent::specific, images),
                                                  {one, all})
                  .quality->encryptedUrl,
              QStringLiteral("gallerydl:all:2"));

    // Without an intent only the same text and media type qualify.
    PlatformQualityPreference legacy;
    legacy.qualityText = QStringLiteral("720p");
    legacy.mediaType = MediaType::video;
    EXPECT_EQ(resolveQualityForPlatformPreference(legacy, {q1080, q720}).quality->encryptedUrl, QStringLiteral("ytdlp:22"));
    // The text is compared with case, so "720P" does not find "720p".
    legacy.qualityText = QStringLiteral("720P");
    EXPECT_FALSE(resolveQualityForPlatformPreference(legacy, {q1080, q720}).resolved);

    // No quality of the preference's kind, or none at all.
    EXPECT_FALSE(resolveQualityForPlatformPreference(preference(DownloadFileType::audio, DownloadQualityIntent::recommended), {q720}).resolved);
    // An empty offer must be answered with an unresolved result, even for an intent that otherwise
    // always finds some fallback.
    EXPECT_FALSE(resolveQualityForPlatformPreference(preference(DownloadFileType::video, DownloadQualityIntent::recommended), {}).resolved);
}

TEST(PlatformPreferenceResolution, SavedChoicesApplyToPlainResultsOnly)
{
    VideoInfo plain;
    plain.availableQualities = {q720};
    EXPECT_TRUE(canApplySavedChoice(plain));
    // A result that offers no qualities at all still counts as plain.
    EXPECT_TRUE(canApplySavedChoice(VideoInfo{}));

    // Each variant is a copy of the plain result with one thing changed, so a refusal can only
    // come from that change.
    VideoInfo mixed = plain;
    mixed.availableQualities.append(make(QStringLiteral("Image"), QStringLiteral("gallerydl:1"), MediaType::image));
    EXPECT_FALSE(canApplySavedChoice(mixed));

    VideoInfo carousel = plain;
    // A single gallery item, even one left at its defaults, is enough to rule the saved choice
    // out.
    carousel.galleryItems = QList<GalleryItem>{GalleryItem{}};
    EXPECT_FALSE(canApplySavedChoice(carousel));
}

TEST(PlatformPreferenceResolution, HeightsFromTextAndIdentifier)
{
    // The label gives no height, so it is taken from the identifier.
    EXPECT_EQ(preferenceQualityHeight(make(QStringLiteral("HD"), QStringLiteral("ytdlp:720p"))), 720);
    EXPECT_EQ(preferenceQualityHeight(make(QStringLiteral("Ultra 4K"), QStringLiteral("x"))), 2160);
    EXPECT_EQ(preferenceQualityHeight(make(QStringLiteral("8K HDR"), QStringLiteral("x"))), 4320);
    // The K names are read in either case: 2k gives 1440, as 4K gives 2160 and 8K gives 4320.
    EXPECT_EQ(preferenceQualityHeight(make(QStringLiteral("2k"), QStringLiteral("x"))), 1440);
    // The K must end the word, otherwise "4Kids" would be read as 2160.
    EXPECT_FALSE(preferenceQualityHeight(make(QStringLiteral("4Kids"), QStringLiteral("x"))));
    // Five digits are no height. A search that accepts part of a number would find 0800p in here.
    EXPECT_FALSE(preferenceQualityHeight(make(QStringLiteral("10800p"), QStringLiteral("x"))));
}

} // namespace
} // namespace tarvo::test
