/*
 * Checks the value types that describe a video and its formats: which address is downloaded, how a
 * record survives JSON, how it prints, and how audio tracks are gathered and chosen. fullInfo()
 * builds a fresh, richly filled record on each call, and the JSON and text tests start from it.
 * The JSON test then alters copies of its serialised form to separate input that is repaired from
 * input that refuses the whole record. No state is shared between tests, so they can run in any
 * order.
 */
#include "features/downloads/domain/entities/url_type.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/entities/youtube_extraction_receipt.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// The JSON and text tests expect these exact values, for example 212 seconds and the printed
// "Intro" chapter, so a change here needs one there. The extraction receipt is left unset on
// purpose of the null check.
VideoInfo fullInfo()
{
    VideoInfo v;
    v.url = QStringLiteral("https://www.youtube.com/watch?v=abc");
    v.resolvedMediaUrl = QStringLiteral("https://cdn.example/v.mp4");
    v.title = QStringLiteral("A title");
    v.thumbnail = QStringLiteral("https://i.example/t.jpg");
    v.extractor = QStringLiteral("youtube");
    v.author = Author{QStringLiteral("user"), QStringLiteral("Full Name"), std::nullopt};
    Quality q{QStringLiteral("1080p"), QStringLiteral("120 MB"), QStringLiteral("ytdlp:137+140"), MediaType::video};
    q.vcodec = QStringLiteral("avc1");
    q.fps = 29.97;
    q.isVideoOnly = true;
    q.tbr = 4500.5;
    // 120 × 1024 × 1024, the same size as the "120 MB" text above.
    q.filesizeBytes = 125'829'120;
    q.isYouTube = true;
    Quality a{QStringLiteral("Audio"), QString(), QStringLiteral("ytdlp:140"), MediaType::audio};
    a.isAudioOnly = true;
    v.availableQualities = {q, a};
    v.galleryItems = QList<GalleryItem>{
        GalleryItem{QStringLiteral("1"), MediaType::image, std::nullopt, QStringLiteral("first"),
                    {Resource{QStringLiteral("1080x1080"), QStringLiteral("https://cdn.example/1.jpg")}}}};
    v.description = QStringLiteral("desc");
    v.duration = 212s;
    v.platform = QStringLiteral("youtube");
    v.uploader = QStringLiteral("Channel");
    // Above 2,147,483,647, so a count squeezed through a 32-bit int would not survive the round
    // trip.
    v.viewCount = 3'000'000'000LL;
    v.uploadDate = QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::UTC);
    v.downloadMethod = QStringLiteral("ytdlp");
    v.chapters = {ChapterInfo{QStringLiteral("Intro"), 0.0, 12.5}};
    v.isLive = false;
    v.liveStatus = QStringLiteral("was_live");
    // The 125 milliseconds make the round trip fail if times are stored in whole seconds.
    v.releaseTimestamp = QDateTime(QDate(2024, 1, 1), QTime(20, 0, 0, 125), Qt::UTC);
    v.availability = QStringLiteral("public");
    v.availableSubtitles = {SubtitleTrackInfo{QStringLiteral("en"), QStringLiteral("English"), false}};
    v.availableAutoSubtitles = {SubtitleTrackInfo{QStringLiteral("de"), QString(), true}};
    // One track has all its details and one has just a code, which gives the text test both its
    // long and its short form.
    v.availableAudioTracks = {AudioTrack{QStringLiteral("en"), true, 129.4}, AudioTrack{QStringLiteral("de"), false, std::nullopt}};
    v.audioLanguages = {QStringLiteral("en"), QStringLiteral("de")};
    return v;
}

} // namespace

TEST(VideoInfoTest, DownloadTargetUrl)
{
    VideoInfo v;
    v.url = QStringLiteral("https://page.example/watch");
    struct Case { std::optional<QString> resolved; QString expected; };
    // A missing, blank, non-HTTP, relative or hostless address falls back to the page's URL. A
    // usable one is trimmed, and its scheme comes back in lower case.
    const Case cases[] = {
        {std::nullopt, v.url},
        {QStringLiteral("   "), v.url},
        {QStringLiteral("ftp://files.example/v.mp4"), v.url},
        {QStringLiteral("/relative/v.mp4"), v.url},
        {QStringLiteral("https:///nohost"), v.url},
        {QStringLiteral("  https://cdn.example/v.mp4  "), QStringLiteral("https://cdn.example/v.mp4")},
        {QStringLiteral("HTTP://cdn.example/v.mp4"), QStringLiteral("http://cdn.example/v.mp4")},
    };
    for (const Case& c : cases) {
        v.resolvedMediaUrl = c.resolved;
        EXPECT_EQ(v.downloadTargetUrl(), c.expected) << c.resolved.value_or("<none>").toStdString();
    }
}

TEST(VideoInfoTest, LiveCarouselAndSubtitleTests)
{
    VideoInfo v;
    // The status and the flag each suffice: "is_live" is enough without the flag, and the flag set
    // below outweighs "was_live".
    v.liveStatus = QStringLiteral("is_live");
    EXPECT_TRUE(v.isLiveStream());
    v.liveStatus = QStringLiteral("was_live");
    EXPECT_FALSE(v.isLiveStream());
    v.isLive = true;
    EXPECT_TRUE(v.isLiveStream());
    EXPECT_FALSE(v.isCarousel());
    // A list that is present but empty counts the same as no list.
    v.galleryItems = QList<GalleryItem>{};
    EXPECT_FALSE(v.isCarousel());
    EXPECT_FALSE(v.hasSubtitleInfo());
    // Automatic subtitles alone are enough. With no name given, the display name falls back to the
    // language code.
    v.availableAutoSubtitles = {SubtitleTrackInfo{QStringLiteral("en"), QString(), true}};
    EXPECT_TRUE(v.hasSubtitleInfo());
    EXPECT_EQ(v.availableAutoSubtitles[0].displayName(), QStringLiteral("en"));
    EXPECT_EQ((SubtitleTrackInfo{QStringLiteral("en"), QStringLiteral("English"), false}).displayName(),
              QStringLiteral("English (en)"));
}

TEST(VideoInfoTest, JsonRoundTripAndDefaults)
{
    const VideoInfo info = fullInfo();
    const QJsonObject json = info.toJson();
    // The count includes keys whose value is null, so a new field in toJson() changes it.
    EXPECT_EQ(json.size(), 26);
    EXPECT_EQ(json.value(QStringLiteral("metadataSchemaVersion")).toInt(), 4);
    EXPECT_EQ(json.value(QStringLiteral("duration")).toInteger(), 212);
    // A key that is absent reads as undefined, not null, so this also shows that the key is
    // written without a receipt.
    EXPECT_TRUE(json.value(QStringLiteral("youtubeExtractionReceipt")).isNull());
    // fromJson() returns an optional, and an empty one never equals a value, so a refused record
    // fails here too.
    EXPECT_EQ(VideoInfo::fromJson(json), info);

    // The attempt that made a result is kept with it; a receipt that does not read is none.
    VideoInfo received = info;
    received.youtubeExtractionReceipt = std::make_shared<const YouTubeExtractionReceipt>(YouTubeExtractionReceipt{
        YouTubeAuthMode::anonymous, QStringLiteral("web_safari"), 3, YouTubePolicySource::remoteFresh});
    const std::optional<VideoInfo> back = VideoInfo::fromJson(received.toJson());
    ASSERT_TRUE(back && back->youtubeExtractionReceipt);
    // The objects are compared, not the pointers, since reading builds a receipt of its own.
    EXPECT_EQ(*back->youtubeExtractionReceipt, *received.youtubeExtractionReceipt);
    QJsonObject broken = received.toJson();
    // A number where a text belongs costs the receipt alone; the rest of the record still reads.
    broken.insert(QStringLiteral("youtubeExtractionReceipt"), QJsonObject{{QStringLiteral("authMode"), 7}});
    const std::optional<VideoInfo> unreceipted = VideoInfo::fromJson(broken);
    ASSERT_TRUE(unreceipted);
    EXPECT_FALSE(unreceipted->youtubeExtractionReceipt);

    // Durations are stored in whole seconds.
    VideoInfo fractional = info;
    fractional.duration = 212'700ms;
    // 212.7 seconds come back as 212: the fraction is cut off, not rounded up to 213.
    EXPECT_EQ(VideoInfo::fromJson(fractional.toJson())->duration, std::chrono::microseconds(212s));

    // An object with no keys is a valid record: the two text fields get "unknown", and the gallery
    // stays absent instead of becoming an empty list.
    const auto empty = VideoInfo::fromJson(QJsonObject{});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->platform, QStringLiteral("unknown"));
    EXPECT_EQ(empty->downloadMethod, QStringLiteral("unknown"));
    EXPECT_FALSE(empty->galleryItems.has_value());

    // Oddities that are repaired: a number as title becomes text, an unreadable date is dropped,
    // and a track with an empty code is left out, so one of two remains. Subtitles without a flag
    // take it from the list they stand in.
    const auto odd = VideoInfo::fromJson(QJsonObject{
        {QStringLiteral("title"), 42},
        {QStringLiteral("uploadDate"), QStringLiteral("last tuesday")},
        {QStringLiteral("availableAutoSubtitles"), QJsonArray{QJsonObject{{QStringLiteral("lang"), QStringLiteral("en")}}}},
        {QStringLiteral("availableSubtitles"), QJsonArray{QJsonObject{{QStringLiteral("lang"), QStringLiteral("de")}}}},
        {QStringLiteral("availableAudioTracks"),
         QJsonArray{QJsonObject{{QStringLiteral("code"), QString()}}, QJsonObject{{QStringLiteral("code"), QStringLiteral("fr")}}}},
    });
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->title, QStringLiteral("42"));
    EXPECT_FALSE(odd->uploadDate.has_value());
    EXPECT_TRUE(odd->availableAutoSubtitles[0].isAutoGenerated);
    EXPECT_FALSE(odd->availableSubtitles[0].isAutoGenerated);
    ASSERT_EQ(odd->availableAudioTracks.size(), 1);
    EXPECT_EQ(odd->availableAudioTracks[0].code, QStringLiteral("fr"));
    EXPECT_EQ(odd->audioLanguages, QStringList{QStringLiteral("fr")}) << "a result kept without the list takes the tracks'";

    QJsonObject one = json;
    one.insert(QStringLiteral("availableAudioTracks"), QJsonArray{});
    // " de " is trimmed and the blank entry dropped. The track list is empty here, so the language
    // cannot have come from it.
    one.insert(QStringLiteral("audioLanguages"), QJsonArray{QStringLiteral(" de "), QStringLiteral(" ")});
    const std::optional<VideoInfo> oneRead = VideoInfo::fromJson(one);
    ASSERT_TRUE(oneRead.has_value());
    EXPECT_EQ(oneRead->audioLanguages, QStringList{QStringLiteral("de")}) << "a single language is kept";

    struct Bad { const char* key; QJsonValue value; };
    // Each of these refuses the whole record, even when the damage sits in one element of a list.
    // Whole-number fields reject fractions such as 12.5 and 1.5, and text is not accepted as a
    // number or a boolean.
    const Bad bad[] = {{"duration", 12.5},
                       {"viewCount", QStringLiteral("many")},
                       {"qualities", QJsonArray{QJsonObject{{QStringLiteral("filesizeBytes"), 1.5}}}},
                       {"qualities", QJsonArray{5}},
                       {"chapters", QJsonObject{}},
                       {"author", QStringLiteral("someone")},
                       {"isLive", QStringLiteral("yes")},
                       {"audioLanguages", QJsonArray{5}},
                       {"audioLanguages", QStringLiteral("de")}};
    for (const Bad& b : bad) {
        // Each case starts from the good JSON again, so a refusal is due to the one replaced key.
        QJsonObject damaged = json;
        damaged.insert(QLatin1String(b.key), b.value);
        EXPECT_FALSE(VideoInfo::fromJson(damaged).has_value()) << b.key;
    }
}

TEST(VideoInfoTest, TextForms)
{
    const VideoInfo info = fullInfo();
    // Just the beginning and the closing bracket are pinned, which leaves the fields between them
    // free to change.
    EXPECT_TRUE(info.toString().startsWith(QStringLiteral(
        "VideoInfo(url: https://www.youtube.com/watch?v=abc, resolvedMediaUrl: https://cdn.example/v.mp4")));
    EXPECT_TRUE(info.toString().endsWith(QLatin1Char(')')));
    EXPECT_TRUE(info.availableQualities[1].toString().startsWith(
        QStringLiteral("Quality(qualityText: Audio, size: , encryptedUrl: ytdlp:140, mediaType: MediaType.audio")));
    EXPECT_EQ(info.chapters[0].toString(), QStringLiteral("ChapterInfo(title: Intro, startTime: 0.0, endTime: 12.5)"));
    // 129.4 prints as 129. A track that is not original and has no known rate prints its code
    // alone.
    EXPECT_EQ(info.availableAudioTracks[0].toString(), QStringLiteral("AudioTrack(en, original, 129kbps)"));
    EXPECT_EQ(info.availableAudioTracks[1].toString(), QStringLiteral("AudioTrack(de)"));
    EXPECT_EQ(toString(UrlType::notUrl), QStringLiteral("UrlType.notUrl"));
    EXPECT_TRUE(isKnownKind(UrlType::search));
    EXPECT_FALSE(isKnownKind(UrlType::notUrl));
}

TEST(ChapterInfoTest, FormattedStartTimeRoundsAndPadsEveryPart)
{
    struct Case { double seconds; const char* text; };
    // 59.5 rounds to 60 and carries into the minutes, giving 01:00, while 3599.4 rounds down and
    // stays below the hour. The hour part appears from 3600 on; 36061 is 10 hours, 1 minute and 1
    // second.
    const Case cases[] = {{0, "00:00"}, {59.5, "01:00"}, {3599.4, "59:59"}, {3600, "01:00:00"}, {36061, "10:01:01"}};
    for (const Case& c : cases)
        EXPECT_EQ((ChapterInfo{QString(), c.seconds, 0}).formattedStartTime(), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(AudioTrackTest, CollectGroupsLanguages)
{
    auto entry = [](std::optional<double> abr, std::optional<QString> lang, std::optional<int> pref = std::nullopt) {
        return AudioFormatEntry{abr, lang, pref};
    };
    // Two formats in a single language give no tracks, whereas languages() below still reports
    // that language once, trimmed and without duplicates.
    EXPECT_TRUE(AudioTrack::collect({entry(128, QStringLiteral("en")), entry(64, QStringLiteral("en"))}).isEmpty());
    EXPECT_EQ(AudioTrack::languages({entry(128, QStringLiteral(" en ")), entry(64, QStringLiteral("en")), entry(64, std::nullopt)}),
              QStringList{QStringLiteral("en")})
        << "the languages count a single one";

    // "de" gathers 64, no rate and 96, so its best is 96, and the preference of 10 marks it as
    // original although that entry has no rate. "en" gathers 128 and 32. The two entries at 256
    // name no language and are skipped.
    const QList<AudioTrack> tracks = AudioTrack::collect({
        entry(64, QStringLiteral("de")),
        entry(128, QStringLiteral(" en ")),
        entry(std::nullopt, QStringLiteral("de"), 10),
        entry(96, QStringLiteral("de")),
        entry(256, QStringLiteral("  ")),
        entry(256, std::nullopt),
        entry(32, QStringLiteral("en")),
    });
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(tracks[0].code, QStringLiteral("de"));
    EXPECT_TRUE(tracks[0].isOriginal);
    EXPECT_EQ(tracks[0].bestAbr, 96.0);
    EXPECT_EQ(tracks[1].code, QStringLiteral("en"));
    EXPECT_FALSE(tracks[1].isOriginal);
    EXPECT_EQ(tracks[1].bestAbr, 128.0);

    // Without originals the tracks sort by code.
    const QList<AudioTrack> sorted =
        AudioTrack::collect({entry(1, QStringLiteral("pt")), entry(1, QStringLiteral("ar")), entry(1, QStringLiteral("ja"))});
    EXPECT_EQ(sorted[0].code, QStringLiteral("ar"));
    EXPECT_EQ(sorted[2].code, QStringLiteral("pt"));
}

TEST(AudioTrackTest, PickDefaultAndDisplayName)
{
    const QList<AudioTrack> tracks = {{QStringLiteral("en-US"), false, std::nullopt},
                                      {QStringLiteral("en"), false, std::nullopt},
                                      {QStringLiteral("pt-BR"), false, std::nullopt}};
    // "EN" matches "en" regardless of case and ahead of the earlier "en-US", so an exact code
    // beats a regional one. " pt " is trimmed and finds "pt-BR", and "xx" matches nothing and
    // falls back to the first track.
    EXPECT_EQ(AudioTrack::pickDefault(tracks, QStringLiteral("EN"))->code, QStringLiteral("en"));
    EXPECT_EQ(AudioTrack::pickDefault(tracks, QStringLiteral(" pt "))->code, QStringLiteral("pt-BR"));
    EXPECT_EQ(AudioTrack::pickDefault(tracks, QStringLiteral("xx"))->code, QStringLiteral("en-US"));
    const QList<AudioTrack> withOriginal = {{QStringLiteral("fr"), false, std::nullopt},
                                            {QStringLiteral("ja"), true, std::nullopt}};
    // With no language asked for, the original track wins over the one listed first.
    EXPECT_EQ(AudioTrack::pickDefault(withOriginal)->code, QStringLiteral("ja"));
    EXPECT_FALSE(AudioTrack::pickDefault({}).has_value());

    // The script is kept for Chinese while the region of "en-GB" is dropped. Codes that are not
    // recognised, the upper-case "EN" among them, are shown as they are.
    EXPECT_EQ((AudioTrack{QStringLiteral("zh-Hans")}).displayName(), QStringLiteral("简体中文"));
    EXPECT_EQ((AudioTrack{QStringLiteral("en-GB")}).displayName(), QStringLiteral("English"));
    EXPECT_EQ((AudioTrack{QStringLiteral("xx")}).displayName(), QStringLiteral("xx"));
    EXPECT_EQ((AudioTrack{QStringLiteral("EN")}).displayName(), QStringLiteral("EN"));

    // The bit rate takes no part in equality.
    EXPECT_EQ((AudioTrack{QStringLiteral("en"), true, 64.0}), (AudioTrack{QStringLiteral("en"), true, 128.0}));
    EXPECT_NE((AudioTrack{QStringLiteral("en"), true}), (AudioTrack{QStringLiteral("en"), false}));
}
