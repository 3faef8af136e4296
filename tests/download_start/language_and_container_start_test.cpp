// A download's rules for a wanted audio language, subtitle language and container, applied at the
// start against what Debian's yt-dlp finds in an HLS show served from 127.0.0.1: an English and a
// German audio rendition (told apart by their sample rates), with or without French subtitles, or
// the German rendition alone.
// A rule that blocks refuses the start with the user's text and makes no record; every other rule
// lets the download run to its end with what the media has.
#include "download_start/start_fixture.h"

#include "core/l10n/localization.h"
#include "features/downloads/domain/entities/download_config_request.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Makes one HLS rendition and returns the path of its playlist. The name prefixes the segments
// too, as in german000.ts, so renditions can't overwrite each other's files. The single arg() call
// replaces only the lowest marker, %1, and leaves %03d for FFmpeg to number the segments with.
QString renditionPlaylist(const QString& name, const QStringList& input)
{
    QStringList args = input;
    args << QStringList{"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-hls_segment_filename",
                        QStringLiteral("{dir}/%1%03d.ts").arg(name)};
    return test::TestMedia::make(name + QStringLiteral(".m3u8"), args);
}

// Both languages get the same 440 Hz tone, so the sample rate is the one thing that tells them
// apart in a finished file: 44100 means the English track was taken, 22050 the German one.
QStringList tone(int sampleRate)
{
    return {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=%1:duration=3").arg(sampleRate),
            "-c:a", "aac", "-b:a", "48k", "-ac", "1"};
}

class LanguageAndContainerStartTest : public test::StartTest {
protected:
    void SetUp() override
    {
        test::StartTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be checked here before the server is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Loaded before any case is built, because the expected refusals are looked up through the
        // same Localization instance and compared as English text.
        Localization::instance().load(QStringLiteral("en"));
        // At 10 frames per second, "-g 10" puts a keyframe at every second, which lets the muxer
        // cut at the one-second segment length. "-an" keeps sound out of the video, so any audio
        // in the result comes from one of the language renditions.
        serveRendition(renditionPlaylist(QStringLiteral("video"), {"-f", "lavfi", "-i",
                                                                   "testsrc=size=160x120:rate=10:duration=3", "-an",
                                                                   "-c:v", "libx264", "-preset", "ultrafast",
                                                                   "-pix_fmt", "yuv420p", "-g", "10"}));
        serveRendition(renditionPlaylist(QStringLiteral("english"), tone(44100)));
        serveRendition(renditionPlaylist(QStringLiteral("german"), tone(22050)));
        server.routeBytes(QStringLiteral("/show/french.vtt"), "WEBVTT\n\n00:00:00.000 --> 00:00:02.500\nBonjour\n",
                          "text/vtt");
        // The subtitle playlist is written by hand with a single three-second segment. Its
        // relative address resolves next to the playlist, under /show/, as the addresses in the
        // master playlists do.
        server.routeBytes(QStringLiteral("/show/french.m3u8"),
                          "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXT-X-VERSION:3\n#EXT-X-MEDIA-SEQUENCE:0\n"
                          "#EXTINF:3.0,\nfrench.vtt\n#EXT-X-ENDLIST\n",
                          "application/vnd.apple.mpegurl");
        // Shared by the dubbed and the subtitled show, so those two differ only in the French
        // subtitles. English is the default track, and a case that takes German therefore shows
        // that the preference was applied.
        const QByteArray audio =
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES,AUTOSELECT=YES,"
            "URI=\"english.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",LANGUAGE=\"de\",DEFAULT=NO,AUTOSELECT=YES,"
            "URI=\"german.m3u8\"\n";
        server.routeBytes(QStringLiteral("/show/dubbed.m3u8"),
                          "#EXTM3U\n" + audio +
                              "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x120,CODECS=\"avc1.64000c,mp4a.40.2\","
                              "AUDIO=\"aud\"\nvideo.m3u8\n",
                          "application/vnd.apple.mpegurl");
        // The same video with German as its only and default audio, for the cases where the
        // language is known but there is no choice between tracks.
        server.routeBytes(QStringLiteral("/show/german-only.m3u8"),
                          "#EXTM3U\n"
                          "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",LANGUAGE=\"de\",DEFAULT=YES,"
                          "AUTOSELECT=YES,URI=\"german.m3u8\"\n"
                          "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x120,CODECS=\"avc1.64000c,mp4a.40.2\","
                          "AUDIO=\"aud\"\nvideo.m3u8\n",
                          "application/vnd.apple.mpegurl");
        server.routeBytes(QStringLiteral("/show/subtitled.m3u8"),
                          "#EXTM3U\n" + audio +
                              "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"Francais\",LANGUAGE=\"fr\","
                              "DEFAULT=NO,AUTOSELECT=YES,URI=\"french.m3u8\"\n"
                              "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x120,CODECS=\"avc1.64000c,mp4a.40.2\","
                              "AUDIO=\"aud\",SUBTITLES=\"subs\"\nvideo.m3u8\n",
                          "application/vnd.apple.mpegurl");
    }

    // Serves every file in the playlist's folder, because the playlist refers to its segments by
    // bare file name and they must be found beside it. ASSERT works here since the function
    // returns void, but it leaves only this helper, not SetUp.
    void serveRendition(const QString& playlist)
    {
        ASSERT_FALSE(playlist.isEmpty());
        for (const QFileInfo& f : QDir(QFileInfo(playlist).absolutePath()).entryInfoList(QDir::Files))
            server.routeFile(QStringLiteral("/show/") + f.fileName(), f.absoluteFilePath(),
                             f.suffix() == QStringLiteral("m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t");
    }

    // A start use case whose engine knows of no FFmpeg (the records still go to the one database).
    std::unique_ptr<StartDownloadUseCase> useCaseWithoutFfmpeg()
    {
        YtDlpDataSourceDependencies deps;
        // The nullopt takes the place of the FFmpeg path. The yt-dlp path is the fixture's own, so
        // FFmpeg is what sets this use case apart.
        deps.tools = YtDlpTools::fixed(ytDlpPath, std::nullopt, QStringLiteral("2023.03.04"));
        deps.processGateway = gateway;
        deps.circuitBreaker = breaker;
        deps.authTempDir = env.path(QStringLiteral("tmp"));
        StartDownloadDependencies start;
        // Sharing the fixture's repository is what lets recordCount() and read() see the records
        // of both use cases.
        start.repository = repository;
        start.ytDlp = std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
        start.fileIntegrity = integrity;
        // The registry is handed over as a plain pointer into the fixture, so the use case must
        // not outlive the test object. The test keeps it in a local variable, which goes first.
        start.progressRegistry = &registry;
        return std::make_unique<StartDownloadUseCase>(std::move(start));
    }

    // Waits for the query to finish, so a count taken before a start and one taken after it can be
    // compared directly.
    qsizetype recordCount() { return test::awaitTask(repository->getAllDownloads()).dataOrNull()->size(); }

    static QString text(const char* key) { return Localization::instance().tr(QString::fromLatin1(key)); }
};

// How a case ends: refused with a text, or completed with what the files show.
struct Ending {
    // When this is set, the start must fail with exactly this text and the remaining fields are
    // not looked at.
    std::optional<QString> refusal;
    int audioSampleRate = 0; // 0: any
    bool frenchSubtitles = false;
    // The default fits the "ytdlp:best:mp4" quality most cases use; only a container rule changes
    // it.
    QString extension = QStringLiteral("mp4");
    // What the run was told about subtitles.
    bool subtitlesRequired = false;
    // Set when only automatic captions were asked for. It is checked in the stored plan, because
    // the files alone can't tell this from having no subtitles.
    bool automaticSubtitlesOnly = false;
};

// Analyses each show once, then runs every rule as a full start. A refused start is checked by its
// text and the record count; an accepted one is followed to the end and checked through its file,
// its stored plan and the subtitle files beside it.
TEST_F(LanguageAndContainerStartTest, EachRuleEndsAsTheMediaAllows)
{
    const VideoInfo dubbed = analyse(QStringLiteral("/show/dubbed.m3u8"));
    const VideoInfo subtitled = analyse(QStringLiteral("/show/subtitled.m3u8"));
    QStringList dubbedTracks;
    for (const AudioTrack& t : dubbed.availableAudioTracks)
        dubbedTracks << t.code;
    // The cases depend on what the analysis found, so a wrong analysis stops the test here and
    // doesn't show up as a puzzling failure in some row. The codes are expected as de, en,
    // although the playlist lists English first.
    ASSERT_EQ(dubbedTracks, QStringList({"de", "en"}));
    ASSERT_TRUE(dubbed.availableSubtitles.isEmpty());
    ASSERT_EQ(subtitled.availableSubtitles.size(), 1);
    // One language leaves nothing to choose between, yet the language is known.
    const VideoInfo germanOnly = analyse(QStringLiteral("/show/german-only.m3u8"));
    ASSERT_TRUE(germanOnly.availableAudioTracks.isEmpty());
    ASSERT_EQ(germanOnly.audioLanguages, QStringList{QStringLiteral("de")});
    // A single file taken as it is needs no merge: without FFmpeg only its container can change.
    server.routeFile(QStringLiteral("/show/single.mp4"), test::TestMedia::mp4(2), "video/mp4");
    const VideoInfo single = analyse(QStringLiteral("/show/single.mp4"));
    QString asItIs;
    // Takes the first quality whose address starts with "ytdlp:raw:" and ignores later ones. If
    // there is none, the assertion below stops the test before an empty quality can reach a
    // request.
    for (const Quality& q : single.availableQualities)
        if (asItIs.isEmpty() && q.encryptedUrl.startsWith(QLatin1String("ytdlp:raw:")))
            asItIs = q.encryptedUrl;
    ASSERT_FALSE(asItIs.isEmpty());
    ASSERT_TRUE(single.audioLanguages.isEmpty()) << "its audio carries no language tag";
    const QString best = QStringLiteral("ytdlp:best:mp4");

    // Returns a function that fills in the config later, when its row runs. It captures by value
    // because the parameters are gone by then; the language pointer stays valid since the rows
    // pass string literals.
    auto audio = [](const char* language, std::optional<AudioTrackFallback> fallback) {
        return [=](DownloadConfig& c) {
            c.audioLanguagePolicy = LanguagePreferencePolicy::preferredIfAvailable;
            c.preferredAudioLanguage = QString::fromLatin1(language);
            c.audioTrackFallback = fallback;
        };
    };
    // Names French in the list of languages directly and sets no preference policy, so no fallback
    // rule takes part. The show has only written French subtitles, so the download must complete
    // without any.
    auto automaticFrench = [](DownloadConfig& c) {
        c.subtitlesEnabled = true;
        c.subtitlesLanguages = QStringList{QStringLiteral("fr")};
        c.subtitleIsAutoGenerated = true;
    };
    // A wish with a fallback: when French is missing, block refuses the start, while skip and
    // automatic let it go on without subtitles if there are none to be had.
    auto subtitles = [](std::optional<SubtitleTrackFallback> fallback) {
        return [=](DownloadConfig& c) {
            c.subtitlesEnabled = true;
            c.subtitleLanguagePolicy = LanguagePreferencePolicy::preferredIfAvailable;
            c.preferredSubtitleLanguage = QStringLiteral("fr");
            c.subtitleTrackFallback = fallback;
        };
    };
    // Asks for mov, a container the chosen qualities don't come in, so a conversion is needed. The
    // fallback decides what happens when FFmpeg is not there: block refuses, compatible ends with
    // an mkv.
    auto container = [](std::optional<ConversionFallback> fallback) {
        return [=](DownloadConfig& c) {
            c.containerFormatOverride = ContainerFormatPreference::mov;
            c.conversionFallback = fallback;
        };
    };
    const struct {
        const char* name;
        // A reference to one of the analyses above, which stay alive for the whole loop.
        const VideoInfo& info;
        QString quality;
        std::function<void(DownloadConfig&)> configure;
        bool withoutFfmpeg;
        // Rows name only what differs from the defaults. An empty Ending means a completed mp4
        // with one audio track of any sample rate, no French subtitles and both plan flags false.
        Ending ending;
    } cases[] = {
        {"German audio present", dubbed, best, audio("de", AudioTrackFallback::block), false, {.audioSampleRate = 22050}},
        {"French audio missing, block", dubbed, best, audio("fr", AudioTrackFallback::block), false,
         {.refusal = text("home.advancedDefaults.preferredAudioUnavailable")}},
        {"French audio missing, any track", dubbed, best, audio("fr", AudioTrackFallback::any), false, {}},
        {"French audio missing, the original track", dubbed, best, audio("fr", std::nullopt), false, {}},
        {"German alone, German wanted, block", germanOnly, best, audio("de", AudioTrackFallback::block), false,
         {.audioSampleRate = 22050}},
        {"German alone, French wanted, block", germanOnly, best, audio("fr", AudioTrackFallback::block), false,
         {.refusal = text("home.advancedDefaults.preferredAudioUnavailable")}},
        {"untagged audio, German wanted, block", single, asItIs, audio("de", AudioTrackFallback::block), false,
         {.refusal = text("home.advancedDefaults.preferredAudioUnavailable")}},
        {"French subtitles present", subtitled, best, subtitles(SubtitleTrackFallback::block), false,
         {.frenchSubtitles = true, .subtitlesRequired = true}},
        {"French subtitles present, skip", subtitled, best, subtitles(SubtitleTrackFallback::skip), false,
         {.frenchSubtitles = true}},
        {"only automatic French subtitles wanted, the media has written ones", subtitled, best, automaticFrench, false,
         {.automaticSubtitlesOnly = true}},
        {"French subtitles missing, block", dubbed, best, subtitles(SubtitleTrackFallback::block), false,
         {.refusal = text("home.advancedDefaults.preferredSubtitleUnavailable")}},
        {"French subtitles missing, skip", dubbed, best, subtitles(SubtitleTrackFallback::skip), false, {}},
        {"French subtitles missing, automatic captions", dubbed, best, subtitles(SubtitleTrackFallback::automatic), false, {}},
        {"mov without FFmpeg, block", dubbed, best, container(ConversionFallback::block), true,
         {.refusal = text("home.advancedDefaults.conversionBlocked")}},
        {"mov without FFmpeg, compatible", single, asItIs, container(ConversionFallback::compatible), true,
         {.extension = QStringLiteral("mkv")}},
        {"mov with FFmpeg, block", dubbed, best, container(ConversionFallback::block), false, {.extension = QStringLiteral("mov")}},
    };
    // The expected refusals come from the same lookup as the messages, so they would agree even if
    // the texts had not been loaded. Comparing one with its literal English wording rules that
    // out.
    ASSERT_EQ(text("home.advancedDefaults.preferredAudioUnavailable"),
              QStringLiteral("The preferred audio language is not available"));

    std::unique_ptr<StartDownloadUseCase> bare = useCaseWithoutFfmpeg();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh config for each row, so a language or container set by one rule can't carry over
        // to the next.
        DownloadConfig config;
        c.configure(config);
        StartDownloadRequest r = request(c.info, c.quality);
        applyDownloadConfig(r, config);
        // Counted just before the start, because records of earlier rows stay in the database;
        // only the difference matters.
        const qsizetype before = recordCount();
        const Result<DownloadEntity> started = test::awaitTask((c.withoutFfmpeg ? bare : useCase)->call(r));
        if (c.ending.refusal) {
            ASSERT_TRUE(started.isFailure());
            EXPECT_EQ(started.exceptionOrNull()->message(), *c.ending.refusal);
            EXPECT_EQ(recordCount(), before) << "a refused start makes no record";
            // A refused start has no id to wait for and no output to probe, so the rest of the
            // loop body doesn't apply.
            continue;
        }
        ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
        const qint64 id = started.dataOrNull()->id;
        // Waits for failed as well as completed. A run that fails then ends the wait at once, and
        // the status check below reports its error message.
        ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) {
            return d.status == DownloadStatus::completed || d.status == DownloadStatus::failed;
        }));
        const DownloadEntity done = read(id);
        ASSERT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or("").toStdString();
        const QString output = QDir(save).filePath(done.filename);
        EXPECT_EQ(QFileInfo(output).suffix(), c.ending.extension);
        // A missing plan becomes an empty object. The two checks then fail even where false is
        // expected, because an undefined JSON value doesn't equal false; the plan has to hold both
        // flags as booleans.
        const QJsonObject plan = QJsonDocument::fromJson(done.executionPlanJson.value_or(QString()).toUtf8()).object();
        EXPECT_EQ(plan[QStringLiteral("requireSubtitles")], c.ending.subtitlesRequired);
        EXPECT_EQ(plan[QStringLiteral("autoSubsOnly")], c.ending.automaticSubtitlesOnly);
        const QJsonArray streams = test::TestMedia::probe(output)[QStringLiteral("streams")].toArray();
        int audioStreams = 0;
        for (const QJsonValue& s : streams) {
            if (s[QStringLiteral("codec_type")] != QStringLiteral("audio"))
                continue;
            ++audioStreams;
            // Zero skips the check, for rows where which track was taken is left open. ffprobe
            // writes the sample rate as a string, so it is converted by way of toString().
            if (c.ending.audioSampleRate) {
                EXPECT_EQ(s[QStringLiteral("sample_rate")].toString().toInt(), c.ending.audioSampleRate);
            }
        }
        // The dubbed show offers two tracks, but the output must hold exactly one, so neither a
        // silent file nor one with both languages passes.
        EXPECT_EQ(audioStreams, 1);
        // Subtitles are looked for as separate files beside the video, with the language code in
        // the name, as in ".fr.vtt".
        const QStringList subtitleFiles = QDir(save).entryList({QStringLiteral("*.srt"), QStringLiteral("*.vtt")});
        EXPECT_EQ(!subtitleFiles.filter(QStringLiteral(".fr.")).isEmpty(), c.ending.frenchSubtitles)
            << subtitleFiles.join(' ').toStdString();
        // Empties the folder for the next row. A French subtitle file left behind would make a
        // later row without subtitles look as if it had them.
        for (const QString& name : QDir(save).entryList(QDir::Files | QDir::NoDotAndDotDot))
            QFile::remove(QDir(save).filePath(name));
    }
}

} // namespace
