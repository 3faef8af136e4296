// The pure rules of the yt-dlp engine: which inputs reach yt-dlp, how its arguments and private
// config are built, what a resolved-media document may hold, and the helpers other parts read.
#include "features/downloads/data/datasources/yt_dlp_adaptive_relay.h"
#include "features/downloads/data/datasources/yt_dlp_arguments.h"
#include "features/downloads/data/datasources/yt_dlp_failure.h"
#include "features/downloads/data/datasources/yt_dlp_info_json.h"
#include "features/downloads/domain/rules/yt_dlp_policies.h"
#include "support/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tarvo;

TEST(YtDlpRules, AcceptsOnlyAbsoluteHttpUrls)
{
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://example.com/v.mp4", true},
        {"http://127.0.0.1:8080/a/b.m3u8?x=1", true},
        {"ftp://example.com/v.mp4", false},
        {"file:///etc/passwd", false},
        {"-o/tmp/x", false},
        {"//example.com/v.mp4", false},
        {"example.com/v.mp4", false},
        {"https://example.com/v\n.mp4", false},
        {"https://exa mple.com/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(YtDlpArguments::isAcceptableUrl(QString::fromUtf8(c.url)), c.ok) << c.url;
}

TEST(YtDlpRules, OutputTemplatesStayInsideTheWorkspace)
{
    const struct {
        const char* tmpl;
        bool ok;
    } cases[] = {
        {"%(title)s.%(ext)s", true},
        {"sub/%(title)s.%(ext)s", true},
        {"a..b.%(ext)s", true},
        {"/tmp/%(title)s.%(ext)s", false},
        {"../%(title)s.%(ext)s", false},
        {"x/../../y.%(ext)s", false},
        {"x\\..\\y", false},
        {"~/x.%(ext)s", false},
        {"C:x.%(ext)s", false},
        {"", false},
        {"a\nb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(YtDlpArguments::isAcceptableOutputTemplate(QString::fromUtf8(c.tmpl)), c.ok) << c.tmpl;
}

TEST(YtDlpRules, ExtractorClientIsAPlainList)
{
    for (const char* ok : {"web", "mweb,web", "tv_embedded,ios"})
        EXPECT_TRUE(YtDlpArguments::isAcceptableExtractorClient(QString::fromUtf8(ok))) << ok;
    for (const char* bad : {"", "Web", "web,", ",web", "web;generic:x=1", "web ,ios", "web\nios"})
        EXPECT_FALSE(YtDlpArguments::isAcceptableExtractorClient(QString::fromUtf8(bad))) << bad;
}

TEST(YtDlpRules, DownloadArgumentsEndWithTheUrlAfterADoubleDash)
{
    YtDlpDownloadRequest request;
    request.url = QStringLiteral("https://example.com/watch?v=1");
    request.cookiesFromBrowser = QStringLiteral("firefox");
    request.format = QStringLiteral("bv*+ba");
    request.linkFilters.minDuration = 10;
    request.linkFilters.maxDuration = 20;
    YtDlpRunFiles files{QStringLiteral("/p/headers.conf"), std::nullopt, std::nullopt, QStringLiteral("/w/%x"),
                        QStringLiteral("/w/f")};
    const QStringList args = YtDlpArguments::download(request, QStringLiteral("/w"), files, QStringLiteral("/bin/ffmpeg"));
    ASSERT_GE(args.size(), 2);
    EXPECT_EQ(args.mid(args.size() - 2), (QStringList{QStringLiteral("--"), request.url}));
    EXPECT_EQ(args.first(), QStringLiteral("--ignore-config"));
    EXPECT_TRUE(args.contains(QStringLiteral("--newline")));
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("-P")) + 1), QStringLiteral("/w"));
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("--config-locations")) + 1), QStringLiteral("/p/headers.conf"));
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("--cookies-from-browser")) + 1), QStringLiteral("firefox"));
    // The print-to-file target is an output template itself: "%" is doubled.
    EXPECT_TRUE(args.contains(QStringLiteral("/w/%%x")));
    // Both duration bounds in one filter: several filters would be alternatives.
    EXPECT_EQ(args.count(QStringLiteral("--match-filter")), 1);
    EXPECT_TRUE(args.contains(QStringLiteral("duration >= 10 & duration <= 20")));

    request.youtubeAttempt = YouTubeAttempt{YouTubeAuthMode::anonymous, YouTubeTransport::direct, 0};
    const QStringList anonymous = YtDlpArguments::download(request, QStringLiteral("/w"), files, std::nullopt);
    EXPECT_FALSE(anonymous.contains(QStringLiteral("--cookies-from-browser")));
    EXPECT_FALSE(anonymous.contains(QStringLiteral("--ffmpeg-location")));

    request.outputTemplate = QStringLiteral("../x.%(ext)s");
    EXPECT_ANY_THROW(YtDlpArguments::download(request, QStringLiteral("/w"), files, std::nullopt));
}

TEST(YtDlpRules, ForwardedHeadersCarryNoCredentials)
{
    DownloadCallContext context;
    SniffContext sniff;
    sniff.referer = QStringLiteral("https://page.example/watch");
    sniff.headers = QMap<QString, QString>{{QStringLiteral("Cookie"), QStringLiteral("sid=secret")},
                                           {QStringLiteral("authorization"), QStringLiteral("Bearer t")},
                                           {QStringLiteral("Origin"), QStringLiteral("https://page.example")},
                                           {QStringLiteral("X-Bad"), QStringLiteral("a\r\nInjected: 1")},
                                           {QStringLiteral("Bad Name"), QStringLiteral("v")},
                                           {QStringLiteral("Range"), QStringLiteral("bytes=0-")}};
    context.sniff = ScopedSniffContext{QStringLiteral("https://cdn.example/v.m3u8?t=1"), sniff};

    const auto exact = YtDlpArguments::forwardedHeaders(context, QStringLiteral("https://cdn.example/v.m3u8?t=1"));
    EXPECT_EQ(exact, (QMap<QString, QString>{{QStringLiteral("Origin"), QStringLiteral("https://page.example")},
                                             {QStringLiteral("Referer"), QStringLiteral("https://page.example/watch")}}));
    // Another query of the same media keeps the Referer only; another media gets nothing.
    const auto sameMedia = YtDlpArguments::forwardedHeaders(context, QStringLiteral("https://cdn.example/v.m3u8?t=2"));
    EXPECT_EQ(sameMedia.keys(), QStringList{QStringLiteral("Referer")});
    EXPECT_TRUE(YtDlpArguments::forwardedHeaders(context, QStringLiteral("https://cdn.example/other.m3u8")).isEmpty());
}

TEST(YtDlpRules, ConfigValuesReadBackAsOneArgument)
{
    const QMap<QString, QString> headers{{QStringLiteral("Referer"), QStringLiteral("https://x.example/it's \"here\" $HOME `id`")}};
    const QString text = YtDlpArguments::configText(QStringLiteral("http://user:p'w@127.0.0.1:3128"), headers);
    // yt-dlp splits its config lines like a POSIX shell; python's shlex is that splitter.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import shlex,sys,json; print(json.dumps(shlex.split(sys.stdin.read(), comments=True)))")});
    ASSERT_TRUE(python.waitForStarted());
    python.write(text.toUtf8());
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished());
    const QJsonArray parts = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ASSERT_EQ(parts.size(), 4) << text.toStdString();
    EXPECT_EQ(parts[0].toString(), QStringLiteral("--proxy"));
    EXPECT_EQ(parts[1].toString(), QStringLiteral("http://user:p'w@127.0.0.1:3128"));
    EXPECT_EQ(parts[2].toString(), QStringLiteral("--add-header"));
    EXPECT_EQ(parts[3].toString(), QStringLiteral("Referer: https://x.example/it's \"here\" $HOME `id`"));
}

namespace {
QJsonObject resolvedDocument()
{
    return QJsonObject{
        {QStringLiteral("_type"), QStringLiteral("video")},
        {QStringLiteral("id"), QStringLiteral("analysis_0123456789abcdef01234567")},
        {QStringLiteral("title"), QStringLiteral("Clip")},
        {QStringLiteral("extractor"), QStringLiteral("TarvoBrowser")},
        {QStringLiteral("extractor_key"), QStringLiteral("TarvoBrowser")},
        {QStringLiteral("formats"),
         QJsonArray{QJsonObject{{QStringLiteral("format_id"), QStringLiteral("tarvo-video")},
                                {QStringLiteral("url"), QStringLiteral("https://cdn.example/v.m3u8")},
                                {QStringLiteral("ext"), QStringLiteral("mp4")},
                                {QStringLiteral("protocol"), QStringLiteral("m3u8_native")},
                                {QStringLiteral("vcodec"), QStringLiteral("avc1")},
                                {QStringLiteral("acodec"), QStringLiteral("mp4a")}}}},
    };
}
QString text(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
QJsonObject withFormat(const char* key, const QJsonValue& value)
{
    QJsonObject o = resolvedDocument();
    QJsonArray formats = o[QStringLiteral("formats")].toArray();
    QJsonObject f = formats[0].toObject();
    if (value.isUndefined())
        f.remove(QLatin1String(key));
    else
        f[QLatin1String(key)] = value;
    formats[0] = f;
    o[QStringLiteral("formats")] = formats;
    return o;
}
} // namespace

TEST(YtDlpRules, ResolvedMediaDocumentsOnlyInTheirExactShape)
{
    EXPECT_TRUE(YtDlpInfoJson::isAcceptableResolvedMediaInfo(text(resolvedDocument())));
    auto with = [](const char* key, const QJsonValue& value) {
        QJsonObject o = resolvedDocument();
        if (value.isUndefined())
            o.remove(QLatin1String(key));
        else
            o[QLatin1String(key)] = value;
        return o;
    };
    const struct {
        const char* what;
        QJsonObject doc;
    } rejected[] = {
        {"extra key", with("webpage_url", QStringLiteral("https://x"))},
        {"missing title", with("title", QJsonValue::Undefined)},
        {"playlist type", with("_type", QStringLiteral("playlist"))},
        {"other extractor", with("extractor", QStringLiteral("Generic"))},
        {"id shape", with("id", QStringLiteral("analysis_XYZ"))},
        {"title with line feed", with("title", QStringLiteral("a\nb"))},
        {"empty title", with("title", QStringLiteral(""))},
        {"no formats", with("formats", QJsonArray{})},
        {"three formats", with("formats", QJsonArray{resolvedDocument()[QStringLiteral("formats")].toArray()[0],
                                                     resolvedDocument()[QStringLiteral("formats")].toArray()[0],
                                                     resolvedDocument()[QStringLiteral("formats")].toArray()[0]})},
        {"format id", withFormat("format_id", QStringLiteral("137"))},
        {"file url", withFormat("url", QStringLiteral("file:///etc/passwd"))},
        {"relative url", withFormat("url", QStringLiteral("/v.m3u8"))},
        {"ffmpeg protocol", withFormat("protocol", QStringLiteral("m3u8"))},
        {"extra format key", withFormat("http_headers", QJsonObject{})},
        {"missing codec", withFormat("acodec", QJsonValue::Undefined)},
        {"numeric ext", withFormat("ext", 4)},
    };
    for (const auto& c : rejected)
        EXPECT_FALSE(YtDlpInfoJson::isAcceptableResolvedMediaInfo(text(c.doc))) << c.what;
    EXPECT_FALSE(YtDlpInfoJson::isAcceptableResolvedMediaInfo(QStringLiteral("[]")));
    EXPECT_FALSE(YtDlpInfoJson::isAcceptableResolvedMediaInfo(QString(131073, QLatin1Char(' '))));
}

TEST(YtDlpRules, DumpJsonMapsTheFieldsCallersRead)
{
    const QString output = QStringLiteral(
        "[generic] noise\n"
        R"({"id":"abc","title":"T","channel":"C","duration":12.5,"upload_date":"20240131","extractor_key":"Youtube",)"
        R"("extractor":"youtube","is_live":false,"live_status":"not_live","release_timestamp":1700000000,)"
        R"("availability":"public","subtitles":{"en":[{"ext":"vtt","name":"English"}]},)"
        R"("formats":[{"format_id":"140","ext":"m4a","vcodec":"none","acodec":"mp4a.40.2","abr":129.5,"tbr":130,)"
        R"("filesize_approx":1000,"protocol":"https"},{"format_id":"137","ext":"mp4","height":1080,"width":1920,)"
        R"("vcodec":"avc1","acodec":"none","fps":60,"filesize":0}]})"
        "\n");
    const auto info = YtDlpInfoJson::parseDumpOutput(output);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->id, QStringLiteral("abc"));
    EXPECT_EQ(info->uploader, QStringLiteral("C"));
    EXPECT_EQ(info->platform, QStringLiteral("youtube"));
    EXPECT_EQ(info->uploadDate, QDate(2024, 1, 31));
    EXPECT_EQ(info->releaseTimestamp->toSecsSinceEpoch(), 1700000000);
    ASSERT_EQ(info->formats.size(), 2);
    EXPECT_EQ(info->formats[0].abr, 129.5);
    EXPECT_EQ(info->formats[0].protocol, QStringLiteral("https"));
    EXPECT_EQ(info->formats[0].filesize, 1000);
    EXPECT_FALSE(info->formats[1].filesize); // a size of 0 is no size
    EXPECT_TRUE(info->formats[0].isAudioOnly());
    EXPECT_TRUE(info->formats[1].isVideoOnly());
    EXPECT_EQ(info->formats[1].qualityLabel(), QStringLiteral("1080p60"));
    EXPECT_EQ(info->videoFormats().size(), 1);
    EXPECT_EQ(info->subtitles, (QList<YtDlpSubtitle>{{QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("vtt")}}));
    EXPECT_FALSE(YtDlpInfoJson::parseDumpOutput(QStringLiteral("ERROR: nothing\n")));
}

TEST(YtDlpRules, FailuresAreTypedOnlyWhenKnown)
{
    const struct {
        QStringList lines;
        YtDlpErrorType type;
        QString message;
    } cases[] = {
        {{QStringLiteral("ERROR: [Errno 28] No space left on device")}, YtDlpErrorType::diskFull,
         QStringLiteral("[Errno 28] No space left on device")},
        {{QStringLiteral("ERROR: Postprocessing: Conversion failed!")}, YtDlpErrorType::postProcessingFailed,
         QStringLiteral("Postprocessing: Conversion failed!")},
        {{QStringLiteral("WARNING: x"), QStringLiteral("ERROR: Private video. Sign in")}, YtDlpErrorType::unknown,
         QStringLiteral("Private video. Sign in")},
        {{}, YtDlpErrorType::unknown, QStringLiteral("yt-dlp exited with code 2")},
    };
    for (const auto& c : cases) {
        const YtDlpException e = YtDlpFailure::fromRun(c.lines, 2, 0);
        EXPECT_EQ(e.type(), c.type) << c.message.toStdString();
        EXPECT_EQ(e.message(), c.message);
    }
    const YtDlpException forbidden =
        YtDlpFailure::fromRun({QStringLiteral("ERROR: unable to download video data: HTTP Error 403: Forbidden")}, 1, 4096);
    EXPECT_EQ(forbidden.details().value(QStringLiteral("looks_like_http_403")), QStringLiteral("true"));
    EXPECT_EQ(forbidden.details().value(QStringLiteral("partial_bytes")), QStringLiteral("4096"));
}

TEST(YtDlpRules, Helpers)
{
    EXPECT_TRUE(ytdlpRequestRequiresFfmpeg(true, std::nullopt));
    EXPECT_TRUE(ytdlpRequestRequiresFfmpeg(false, QStringLiteral("bv*+ba/b")));
    EXPECT_FALSE(ytdlpRequestRequiresFfmpeg(false, QStringLiteral("best")));

    EXPECT_FALSE(YtDlpProcessPolicy::allowsScheduledRetryForMethod(QStringLiteral("ytdlp")));
    EXPECT_FALSE(YtDlpProcessPolicy::allowsScheduledRetryForMethod(QStringLiteral("ytdlp_subtitle")));
    EXPECT_TRUE(YtDlpProcessPolicy::allowsScheduledRetryForMethod(QStringLiteral("gallerydl")));
    EXPECT_TRUE(YtDlpProcessPolicy::allowsScheduledRetryForMethod(QStringLiteral("ytdlpx")));

    EXPECT_EQ(normalizeYouTubeGvsPoToken(QString(20, QLatin1Char('a'))), QString(20, QLatin1Char('a')));
    EXPECT_EQ(normalizeYouTubeGvsPoToken(QString(2048, QLatin1Char('-'))), QString(2048, QLatin1Char('-')));
    EXPECT_FALSE(normalizeYouTubeGvsPoToken(QString(19, QLatin1Char('a'))));
    EXPECT_FALSE(normalizeYouTubeGvsPoToken(QString(2049, QLatin1Char('a'))));
    EXPECT_FALSE(normalizeYouTubeGvsPoToken(QString(19, QLatin1Char('a')) + QLatin1Char('=')));

    const auto mismatch = [](std::optional<QString> audio, bool extract, const char* path, std::optional<QString> video) {
        return detectFinalExtensionMismatch(audio, extract, QString::fromUtf8(path), video);
    };
    EXPECT_EQ(mismatch(std::nullopt, false, "/d/a.mkv", QStringLiteral(" MP4 ")),
              (ExtensionMismatch{QStringLiteral("mp4"), QStringLiteral("mkv")}));
    EXPECT_EQ(mismatch(QStringLiteral("mp3"), true, "/d/a", std::nullopt),
              (ExtensionMismatch{QStringLiteral("mp3"), QString()}));
    EXPECT_FALSE(mismatch(QStringLiteral("mp3"), true, "/d/a.MP3", std::nullopt));
    EXPECT_FALSE(mismatch(std::nullopt, false, "/d/a.mkv", std::nullopt));
    EXPECT_FALSE(mismatch(std::nullopt, false, "", QStringLiteral("mp4")));
}

TEST(YtDlpRules, ARelayedManifestNamesItsAddressesAbsolutely)
{
    const QUrl base(QStringLiteral("https://cdn.example/live/v1/master.m3u8?sig=1"));
    const struct {
        const char* what;
        AdaptiveManifestHint hint;
        QByteArray manifest;
        QByteArray expected;
    } cases[] = {
        {"playlist lines and URI attributes", AdaptiveManifestHint::hls,
         "#EXTM3U\r\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"../audio/a.m3u8?x=1\"\r\n#EXT-X-STREAM-INF:BANDWIDTH=1\r\n"
         "video.m3u8\r\n\r\nhttps://other.example/seg.ts\r\n",
         "#EXTM3U\r\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"https://cdn.example/live/audio/a.m3u8?x=1\"\r\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=1\r\nhttps://cdn.example/live/v1/video.m3u8\r\n\r\nhttps://other.example/seg.ts\r\n"},
        {"a key with a data address stays", AdaptiveManifestHint::hls,
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"data:text/plain;base64,AAAA\"\n/abs/s0.ts\n",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"data:text/plain;base64,AAAA\"\nhttps://cdn.example/abs/s0.ts\n"},
        {"a document without a base gets its folder", AdaptiveManifestHint::dash,
         "<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\"><Period/></MPD>",
         "<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\"><BaseURL>https://cdn.example/live/v1/"
         "</BaseURL><Period/></MPD>"},
        {"a relative top-level base is resolved first", AdaptiveManifestHint::dash,
         "<mpd:MPD xmlns:mpd=\"urn:mpeg:dash:schema:mpd:2011\"><mpd:BaseURL>media/</mpd:BaseURL></mpd:MPD>",
         "<mpd:MPD xmlns:mpd=\"urn:mpeg:dash:schema:mpd:2011\"><mpd:BaseURL>https://cdn.example/live/v1/media/"
         "</mpd:BaseURL><mpd:BaseURL>media/</mpd:BaseURL></mpd:MPD>"},
        {"an f4m manifest", AdaptiveManifestHint::f4m, "<manifest xmlns=\"http://ns.adobe.com/f4m/1.0\"><id>x</id></manifest>",
         "<manifest xmlns=\"http://ns.adobe.com/f4m/1.0\"><baseURL>https://cdn.example/live/v1/</baseURL><id>x</id></manifest>"},
        {"a broken document is left alone", AdaptiveManifestHint::dash, "not xml", "not xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(YtDlpAdaptiveRelay::absolutized(c.manifest, c.hint, base), c.expected) << c.what;
}

TEST(YtDlpRules, ARelayedPostCarriesTheBrowsersHeadersForItsOriginOnly)
{
    const QString url = QStringLiteral("https://cdn.example/live/master.m3u8");
    SniffContext sniff;
    sniff.referer = QStringLiteral("https://page.example/watch");
    sniff.headers = HeaderMap{{QStringLiteral("content-type"), QStringLiteral("text/plain")},
                              {QStringLiteral("Host"), QStringLiteral("evil.example")},
                              {QStringLiteral("X-Bad"), QStringLiteral("a\r\nInjected: 1")}};
    sniff.requestHeadersByOrigin = QMap<QString, HeaderMap>{
        {QStringLiteral("https://cdn.example"), HeaderMap{{QStringLiteral("Authorization"), QStringLiteral("Bearer t")}}},
        {QStringLiteral("https://other.example"), HeaderMap{{QStringLiteral("X-Other"), QStringLiteral("1")}}}};
    const QString jar = QStringLiteral("# Netscape HTTP Cookie File\ncdn.example\tFALSE\t/\tTRUE\t0\ts\t1\n"
                                       "other.example\tFALSE\t/\tTRUE\t0\to\t2\n");
    const DownloadCallContext context = DownloadCallContext{}.withSniffContext(url, sniff);
    const QMap<QString, QString> expected{{QStringLiteral("Authorization"), QStringLiteral("Bearer t")},
                                          {QStringLiteral("Cookie"), QStringLiteral("s=1")},
                                          {QStringLiteral("Referer"), sniff.referer},
                                          {QStringLiteral("content-type"), QStringLiteral("text/plain")}};
    EXPECT_EQ(YtDlpAdaptiveRelay::postHeaders(context, url, jar, 1000), expected);
    // Another address's context lends nothing but the jar's matching cookies.
    EXPECT_EQ(YtDlpAdaptiveRelay::postHeaders(context, QStringLiteral("https://other.example/x.m3u8"), jar, 1000),
              (QMap<QString, QString>{{QStringLiteral("Cookie"), QStringLiteral("o=2")}}));
}
