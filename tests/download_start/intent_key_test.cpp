// Whether two requests ask for the same output, and the archive file each kind of output gets.
#include "features/downloads/domain/entities/download_intent_key.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// Builds the stored side of a comparison. The addresses stay fixed, so two records differ just in
// file name, quality label and status, and the container or audio format has to be worked out from
// the file name's extension.
DownloadEntity record(const QString& filename, const QString& quality, DownloadStatus status = DownloadStatus::queued)
{
    DownloadEntity d;
    d.url = QStringLiteral("https://cdn.example/v/abc.mp4");
    d.sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    d.filename = filename;
    d.qualityLabel = quality;
    d.status = status;
    return d;
}

// Builds the asking side through fromRequest, with mp4 as the container preference throughout.
// With the defaults it asks for a whole video; passing a config adds a section or chapters, and
// the codec matters to the audio cases.
DownloadIntentKey request(const QString& quality, MediaType type = MediaType::video,
                          std::optional<DownloadConfig> config = std::nullopt,
                          AudioCodecPreference codec = AudioCodecPreference::auto_)
{
    VideoInfo info;
    info.url = QStringLiteral("https://youtube.com/watch?v=abcdefghijk&utm_source=x");
    return DownloadIntentKey::fromRequest(config, codec, ContainerFormatPreference::mp4,
                                          Quality{.qualityText = quality, .mediaType = type}, info);
}

TEST(DownloadIntentKey, RequestsMatchTheRecordsThatMakeTheSameOutput)
{
    DownloadConfig section;
    // Only the start is set. The missing end is written as 0 in the key, so 1500ms gives
    // "section:1500-0".
    section.sectionStartTime = 1500ms;
    DownloadConfig chapters;
    // Two separate ranges, one of them starting at zero, show that the key keeps each range in
    // milliseconds: 30s becomes 30000, and the second range becomes 60000-90000.
    chapters.selectedChapterRanges = QList<TimeRange>{{0ms, 30s}, {60s, 90s}};
    // Each row compares a request's key with the key of a record. The first row also covers
    // normalising the quality: " 1080p " with spaces has to equal "1080P". The audio rows rest on
    // auto_ standing for mp3 without a bit rate, so an m4a file or a 128kbps mp3 is a different
    // output.
    const struct {
        const char* name;
        DownloadIntentKey key;
        DownloadEntity existing;
        bool matches;
    } cases[] = {
        {"same video", request(QStringLiteral(" 1080p ")), record(QStringLiteral("Talk.mp4"), QStringLiteral("1080P")), true},
        {"other container", request(QStringLiteral("1080p")), record(QStringLiteral("Talk.mkv"), QStringLiteral("1080p")), false},
        {"a section never matches a record", request(QStringLiteral("1080p"), MediaType::video, section),
         record(QStringLiteral("Talk.mp4"), QStringLiteral("1080p")), false},
        {"auto codec asks for mp3, the record is m4a", request(QStringLiteral("best"), MediaType::audio),
         record(QStringLiteral("Talk.m4a"), QStringLiteral("best")), false},
        {"mp3 without bit rate", request(QStringLiteral("best"), MediaType::audio),
         record(QStringLiteral("Talk.mp3"), QStringLiteral("best")), true},
        {"mp3 at a bit rate the request does not ask for", request(QStringLiteral("best"), MediaType::audio),
         record(QStringLiteral("Talk 128kbps.mp3"), QStringLiteral("best")), false},
        {"an empty quality", request(QString()), record(QStringLiteral("Talk.mp4"), QString()), false},
    };
    // The request's key is the one asked and the record's key is the argument. The case name goes
    // into the failure message because all rows share this one assertion.
    for (const auto& c : cases)
        EXPECT_EQ(c.key.matches(DownloadIntentKey::fromEntity(c.existing)), c.matches) << c.name;

    EXPECT_EQ(request(QStringLiteral("1080p"), MediaType::video, section).section, QStringLiteral("section:1500-0"));
    EXPECT_EQ(request(QStringLiteral("1080p"), MediaType::video, chapters).section,
              QStringLiteral("chapters:0-30000,60000-90000"));
    // An explicit codec preference goes into the key under its own name, in place of the mp3 that
    // auto_ stands for.
    EXPECT_EQ(request(QStringLiteral("best"), MediaType::audio, std::nullopt, AudioCodecPreference::opus).audio,
              QStringLiteral("opus"));
    // The two records differ only in their file names, so the bit rate has to come from there:
    // "Talk 128kbps.mp3" gives 128, and a name without a rate gives 0, which is also what a
    // request without a rate carries.
    EXPECT_EQ(DownloadIntentKey::fromEntity(record(QStringLiteral("Talk 128kbps.mp3"), QString())).audioBitrateKbps, 128);
    EXPECT_EQ(DownloadIntentKey::fromEntity(record(QStringLiteral("Talk.mp3"), QString())).audioBitrateKbps, 0);

    // Equality and matching are separate relations. A key without a quality equals its own copy,
    // yet matches() refuses the pair, because an unknown quality can't show that two outputs are
    // the same.
    DownloadIntentKey a = request(QString());
    DownloadIntentKey b = a;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.matches(b)) << "equal, but an empty quality never matches";
    // Keys that compare equal must hash alike, or a QHash or QSet would lose them. The hash
    // therefore follows operator== and not matches().
    EXPECT_EQ(qHash(a), qHash(b));
    // The address is taken from a key built the same way, so this pins the layout of the text and
    // not the normalised form of the link. For a video the codec is empty and the bit rate 0,
    // which reads "audio=@0".
    EXPECT_EQ(request(QStringLiteral("720p")).toString(),
              QStringLiteral("DownloadIntentKey(%1, DownloadFileType.video, 720p, container=mp4, audio=@0, section=)")
                  .arg(request(QStringLiteral("720p")).url));
}

// A page that publishes several media: an analysis at the page names the page as its link and
// the media it chose; its download keeps the page as its source and the media as its address.
TEST(DownloadIntentKey, EachMediaAPagePublishedIsAnOutputOfItsOwn)
{
    const QString page = QStringLiteral("http://127.0.0.1:8080/three");
    const auto mediaOf = [](int n) { return QStringLiteral("http://127.0.0.1:8080/media/e%1.mp4").arg(n); };
    // With a media given, the key knows both the page and the chosen media; with nullopt the link
    // is the only address it has.
    const auto asked = [&](const QString& link, std::optional<QString> media) {
        VideoInfo info;
        info.url = link;
        info.resolvedMediaUrl = std::move(media);
        return DownloadIntentKey::fromRequest(std::nullopt, AudioCodecPreference::auto_, ContainerFormatPreference::mp4,
                                              Quality{.qualityText = QStringLiteral("240p"), .mediaType = MediaType::video},
                                              info);
    };
    // An empty source stands for something downloaded directly from its address, with no page
    // behind it.
    const auto downloading = [&](const QString& url, const QString& source) {
        DownloadEntity d;
        d.url = url;
        d.sourceUrl = source;
        d.filename = QStringLiteral("Clip.mp4");
        d.qualityLabel = QStringLiteral("240p");
        d.status = DownloadStatus::downloading;
        return d;
    };
    // When both sides name a media, the media decides: e2 against e1 of the same page differs,
    // while e2 matches e2 even through another page. When one side knows only the page, the page
    // is enough, so the bare link matches a record of e2, and a request for e2 matches the page
    // downloaded as it is.
    const struct {
        const char* name;
        DownloadIntentKey key;
        DownloadEntity existing;
        bool matches;
    } cases[] = {
        {"another media of the same page", asked(page, mediaOf(2)), downloading(mediaOf(1), page), false},
        {"the same media of the same page", asked(page, mediaOf(2)), downloading(mediaOf(2), page), true},
        {"the media at its own address", asked(mediaOf(2), std::nullopt), downloading(mediaOf(2), page), true},
        {"the page's media at the page's own link", asked(page, std::nullopt), downloading(mediaOf(2), page), true},
        {"a page's media over the page downloaded as it is", asked(page, mediaOf(2)), downloading(page, QString()), true},
        {"a page's media over another media downloaded at its address", asked(page, mediaOf(2)),
         downloading(mediaOf(1), QString()), false},
        {"the same media published by another page", asked(page + QStringLiteral("-again"), mediaOf(2)),
         downloading(mediaOf(2), page), true},
        {"another page's media", asked(page + QStringLiteral("-again"), mediaOf(1)), downloading(mediaOf(2), page), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.key.matches(DownloadIntentKey::fromEntity(c.existing)), c.matches) << c.name;
        // Holds here because each key has the quality 240p; a key with an empty quality would not
        // match itself.
        EXPECT_EQ(c.key.matches(c.key), true) << c.name;
    }
    // Two requests are compared directly, without a record, so the rule also has to hold between
    // starts that have not been stored yet.
    EXPECT_FALSE(asked(page, mediaOf(1)).matches(asked(page, mediaOf(2)))) << "two starts of a page's media";
    EXPECT_TRUE(asked(page, mediaOf(1)).matches(asked(page, mediaOf(1))));
}

TEST(DownloadIntentKey, OnlyLiveRecordsAreDuplicates)
{
    const DownloadIntentKey key = request(QStringLiteral("1080p"));
    // The order matters. All four records fit the key, so the status alone decides: the general
    // search passes over failed and cancelled and stops at completed, while the in-flight search
    // also passes over completed and reaches paused.
    const QList<DownloadEntity> list{record(QStringLiteral("Talk.mp4"), QStringLiteral("1080p"), DownloadStatus::failed),
                                     record(QStringLiteral("Talk.mp4"), QStringLiteral("1080p"), DownloadStatus::cancelled),
                                     record(QStringLiteral("Talk.mp4"), QStringLiteral("1080p"), DownloadStatus::completed),
                                     record(QStringLiteral("Talk.mp4"), QStringLiteral("1080p"), DownloadStatus::paused)};
    // Checked with ASSERT, because the next line reads through the result and must not run when
    // nothing was found.
    ASSERT_TRUE(findDuplicateAmong(key, list));
    EXPECT_EQ(findDuplicateAmong(key, list)->status, DownloadStatus::completed);
    ASSERT_TRUE(findInFlightDuplicateAmong(key, list));
    EXPECT_EQ(findInFlightDuplicateAmong(key, list)->status, DownloadStatus::paused);
    // The first three records leave out the paused one, so nothing in flight remains although a
    // completed duplicate is still there.
    EXPECT_FALSE(findInFlightDuplicateAmong(key, list.mid(0, 3)));
}

TEST(DownloadIntentKey, ArchiveSuffixes)
{
    // The arguments are bit rate, codec, container, media type, quality and section. Quality is
    // lowercased and its space becomes an underscore; a zero bit rate and an empty codec add
    // nothing.
    EXPECT_EQ(DownloadIntentKey::archiveFileSuffix(0, QString(), ContainerFormatPreference::mkv, MediaType::video,
                                                   QStringLiteral("1080p60 HDR"), QString()),
              QStringLiteral("_video_1080p60_hdr_mkv"));
    // Audio names its codec and rate but not the container, even though mp4 is passed. The colon
    // and dash of the section turn into underscores.
    EXPECT_EQ(DownloadIntentKey::archiveFileSuffix(320, QStringLiteral("MP3"), ContainerFormatPreference::mp4,
                                                   MediaType::audio, QString(), QStringLiteral("section:0-30000")),
              QStringLiteral("_audio_mp3_320k_section_0_30000"));
    // For an image the section is dropped along with the container.
    EXPECT_EQ(DownloadIntentKey::archiveFileSuffix(0, QString(), ContainerFormatPreference::mp4, MediaType::image,
                                                   QString(), QStringLiteral("section:0-1")),
              QStringLiteral("_image"));
    // Subtitles get no suffix at all, whatever the quality holds.
    EXPECT_EQ(DownloadIntentKey::archiveFileSuffix(0, QString(), ContainerFormatPreference::mp4, MediaType::subtitle,
                                                   QStringLiteral("en"), QString()),
              QString());
    // The placeholder quality "--" becomes "auto", and the container is read from the file's
    // extension.
    EXPECT_EQ(DownloadIntentKey::fromEntity(record(QStringLiteral("Talk.flv"), QStringLiteral("--"))).archiveSuffix(),
              QStringLiteral("_video_auto_flv"));
    EXPECT_EQ(DownloadIntentKey::fromEntity(record(QStringLiteral("Talk.3gp"), QStringLiteral("720p"))).archiveSuffix(),
              QStringLiteral("_video_720p_mp4"))
        << "an extension that names no container falls back to mp4";
}

} // namespace
