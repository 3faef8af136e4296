// A YouTube page's captured video-CDN requests as streams, the pair a failed download is finished
// from, and the recovery from its start to the one envelope its page's button submits.
#include "features/browser/presentation/providers/youtube_stream_capture.h"

#include "support/await.h"
#include "support/qt_printers.h"

#include "core/errors/general_errors.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Time is fixed and handed in wherever expiry counts, so the limits can be checked to the second,
// whatever the real clock says.
const QDateTime kStreamCaptureNow = QDateTime::fromSecsSinceEpoch(1'800'000'000);
// Sent as the "pot" query item and expected back unchanged; the tests compare it as a whole and
// read nothing into its content.
const QString kStreamToken = QStringLiteral("MnQtVG9rZW5fb2ZfdGhlX3BhZ2U-");
const QString kStreamWatchPage = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");

// A captured request for a stream of the video CDN with the given query items.
WebViewMediaResponse cdnResponse(const QList<std::pair<QString, QString>>& items, int status = 200,
                                 std::optional<QString> mimeType = std::nullopt)
{
    QUrl url(QStringLiteral("https://rr1---sn-tarvo.googlevideo.com/videoplayback"));
    QUrlQuery query;
    // QUrlQuery expects values that are already encoded. Types such as video/mp4; codecs="..."
    // hold separators and quotes, and an unencoded % or & would be read as part of the query's
    // syntax.
    for (const auto& [name, value] : items)
        query.addQueryItem(name, QString::fromUtf8(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    WebViewMediaResponse response;
    response.url = url.toString(QUrl::FullyEncoded);
    response.status = status;
    response.mimeType = std::move(mimeType);
    // The first three headers may be replayed. The cookie and the range are there so that a test
    // can show they are left out.
    response.requestHeaders = {{QStringLiteral("user-agent"), QStringLiteral("Tarvo test agent")},
                               {QStringLiteral("referer"), QStringLiteral("https://www.youtube.com/")},
                               {QStringLiteral("origin"), QStringLiteral("https://www.youtube.com")},
                               {QStringLiteral("cookie"), QStringLiteral("SID=secret")},
                               {QStringLiteral("range"), QStringLiteral("bytes=0-1")}};
    return response;
}

// A stream of the given itag, type, height and media id, expiring in an hour unless told.
WebViewMediaResponse streamResponse(const char* itag, const char* mime, int height = 0, const char* id = "media-1",
                                    qint64 expiresInSeconds = 3600, qint64 bitrate = 0)
{
    // The expiry is written in seconds since the epoch, counted from the fixed time: the default
    // of 3600 gives 1800003600. A negative or small offset makes a stream that is expired or about
    // to be.
    QList<std::pair<QString, QString>> items{{QStringLiteral("itag"), QString::fromLatin1(itag)},
                                             {QStringLiteral("mime"), QString::fromLatin1(mime)},
                                             {QStringLiteral("expire"), QString::number(kStreamCaptureNow.toSecsSinceEpoch() + expiresInSeconds)},
                                             {QStringLiteral("pot"), kStreamToken}};
    // Zero stands for "not given": the item is left out of the query, not sent as 0. The bitrate
    // below works the same way, and a null id leaves out the media id.
    if (height)
        items.append({QStringLiteral("height"), QString::number(height)});
    if (bitrate)
        items.append({QStringLiteral("bitrate"), QString::number(bitrate)});
    if (id)
        items.append({QStringLiteral("id"), QString::fromLatin1(id)});
    return cdnResponse(items);
}

YouTubeWebViewStream streamOf(const WebViewMediaResponse& response)
{
    // A failed check here only records the failure, since the fatal ASSERT macros can't be used in
    // a function that returns a value. The default stream in the return keeps the test from
    // reading an empty optional.
    const std::optional<YouTubeWebViewStream> stream = YouTubeWebViewStream::fromResponse(response, kStreamCaptureNow);
    EXPECT_TRUE(stream) << response.url.toStdString();
    return stream.value_or(YouTubeWebViewStream());
}

} // namespace

TEST(YouTubeWebViewStream, FromResponseReadsOnlyStreamsOfAudioOrVideoWithAnItag)
{
    struct Case {
        const char* name;
        WebViewMediaResponse response;
        bool stream;
    };
    // A partial answer, 206, counts as well as a 200. An itag of blanks is empty once trimmed.
    // Without a mime item the response's own type is used, trimmed and in lower case. The last
    // expiry is about 10^17 seconds, or 10^20 milliseconds, beyond the 9.2 x 10^18 that a signed
    // 64-bit count holds; the stream is refused, not kept as one without expiry.
    const Case cases[] = {
        {"a 404", cdnResponse({{QStringLiteral("itag"), QStringLiteral("137")}, {QStringLiteral("mime"), QStringLiteral("video/mp4")}}, 404), false},
        {"a 206", cdnResponse({{QStringLiteral("itag"), QStringLiteral("137")}, {QStringLiteral("mime"), QStringLiteral("video/mp4")}}, 206), true},
        {"a blank itag", cdnResponse({{QStringLiteral("itag"), QStringLiteral("  ")}, {QStringLiteral("mime"), QStringLiteral("video/mp4")}}), false},
        {"a text type", cdnResponse({{QStringLiteral("itag"), QStringLiteral("1")}, {QStringLiteral("mime"), QStringLiteral("text/plain")}}), false},
        {"the response's type", cdnResponse({{QStringLiteral("itag"), QStringLiteral("251")}}, 200, QStringLiteral(" Audio/WebM ")), true},
        {"an expiry past the representable", cdnResponse({{QStringLiteral("itag"), QStringLiteral("251")}, {QStringLiteral("mime"), QStringLiteral("audio/webm")},
                                                           {QStringLiteral("expire"), QStringLiteral("99999999999999999")}}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(YouTubeWebViewStream::fromResponse(c.response, kStreamCaptureNow).has_value(), c.stream) << c.name;

    // Both tracks in one stream: the video codec and the audio codec apart, whatever their order.
    const YouTubeWebViewStream muxed = streamOf(cdnResponse({{QStringLiteral("itag"), QStringLiteral(" 18 ")},
                                                             {QStringLiteral("mime"), QStringLiteral("video/mp4; codecs=\"mp4a.40.2, avc1.42001E\"")},
                                                             {QStringLiteral("height"), QStringLiteral("360")},
                                                             {QStringLiteral("fps"), QStringLiteral("thirty")},
                                                             {QStringLiteral("bitrate"), QStringLiteral("500000")}}));
    // The blanks around 18 are trimmed, so the itag compares equal to one captured without them.
    EXPECT_EQ(muxed.itag, QStringLiteral("18"));
    // A stream with both tracks is of the video kind; its audio shows only in audioCodec.
    EXPECT_EQ(muxed.kind, YouTubeWebViewStreamKind::video);
    EXPECT_EQ(muxed.mimeType, QStringLiteral("video/mp4"));
    // The audio codec stands first in the list, so each codec has to be recognised by its name.
    // Going by position would swap the two.
    EXPECT_EQ(muxed.videoCodec, QStringLiteral("avc1.42001E"));
    EXPECT_EQ(muxed.audioCodec, QStringLiteral("mp4a.40.2"));
    EXPECT_EQ(muxed.height, 360);
    // "thirty" is no number: an unreadable frame rate leaves the field unset but does not cost the
    // stream, unlike the unrepresentable expiry above.
    EXPECT_FALSE(muxed.fps);
    EXPECT_EQ(muxed.bitrate, 500000);
    // No expire item means that the expiry is unknown, and isUsableAt treats such a stream as
    // usable.
    EXPECT_FALSE(muxed.expiresAt);
    EXPECT_FALSE(muxed.gvsPoToken());
    // Only the headers a replay may send, never the cookie or the piece's range.
    EXPECT_EQ(muxed.replayHeaders.keys(), (QStringList{QStringLiteral("origin"), QStringLiteral("referer"), QStringLiteral("user-agent")}));

    // The codecs stand in single quotes here, which must be cut just like double quotes.
    const YouTubeWebViewStream audio = streamOf(cdnResponse({{QStringLiteral("itag"), QStringLiteral("251")},
                                                             {QStringLiteral("mime"), QStringLiteral("audio/webm; codecs='opus'")},
                                                             {QStringLiteral("pot"), kStreamToken}}));
    EXPECT_EQ(audio.kind, YouTubeWebViewStreamKind::audio);
    EXPECT_EQ(audio.audioCodec, QStringLiteral("opus"));
    EXPECT_FALSE(audio.videoCodec);
    EXPECT_EQ(audio.gvsPoToken(), kStreamToken);
}

TEST(YouTubeWebViewStream, ReplayUrlDropsThePiecesParametersAndUsabilityNeedsTwoMinutes)
{
    YouTubeWebViewStream stream;
    stream.url = QStringLiteral("https://rr1---sn-tarvo.googlevideo.com/videoplayback?expire=1&RN=4&itag=137&range=0-9999"
                                "&rbuf=0&ump=1&srfvp=1&alr=yes&id=o-abc&sig=A%2BB");
    // Six items go: RN, range, rbuf, ump, srfvp and alr. Names are matched whatever their case, as
    // RN shows. The rest keeps its order and its encoding: a %2B turned into a plus sign could be
    // read as a space and would change the value of sig.
    EXPECT_EQ(stream.replayUrl(), QStringLiteral("https://rr1---sn-tarvo.googlevideo.com/videoplayback?expire=1&itag=137&id=o-abc&sig=A%2BB"));
    stream.url = QStringLiteral("https://rr1---sn-tarvo.googlevideo.com/videoplayback?range=0-1");
    // When the last item goes, the question mark goes too, so no empty query is left behind.
    EXPECT_EQ(stream.replayUrl(), QStringLiteral("https://rr1---sn-tarvo.googlevideo.com/videoplayback"));

    struct Case {
        std::optional<qint64> expiresInSeconds;
        bool usable;
    };
    // Exactly 120 seconds is still too short and 121 is enough, so more than two minutes must
    // remain. A stream without expiry passes.
    for (const Case& c : {Case{100, false}, Case{120, false}, Case{121, true}, Case{std::nullopt, true}}) {
        stream.expiresAt = c.expiresInSeconds ? std::optional(kStreamCaptureNow.addSecs(*c.expiresInSeconds)) : std::nullopt;
        // The -1 appears only in a failure message, where it stands for no expiry.
        EXPECT_EQ(stream.isUsableAt(kStreamCaptureNow), c.usable) << c.expiresInSeconds.value_or(-1);
    }
}

TEST(YouTubeBrowserReceipt, SelectPrefersAStreamWithBothTracksThenTheBestPairOfOneMedia)
{
    // The streams share media-1 unless told otherwise. Each is built through streamOf, so
    // selection works on what the parser really yields, codecs included.
    const YouTubeWebViewStream video1080 = streamOf(streamResponse("137", "video/mp4; codecs=\"avc1.640028\"", 1080));
    const YouTubeWebViewStream video720webm = streamOf(streamResponse("247", "video/webm; codecs=\"vp9\"", 720));
    const YouTubeWebViewStream muxed360 = streamOf(streamResponse("18", "video/mp4; codecs=\"avc1.42001E, mp4a.40.2\"", 360));
    const YouTubeWebViewStream audioMp4 = streamOf(streamResponse("140", "audio/mp4; codecs=\"mp4a.40.2\"", 0, "media-1", 3600, 128000));
    const YouTubeWebViewStream audioWebm = streamOf(streamResponse("251", "audio/webm; codecs=\"opus\"", 0, "media-1", 3600, 160000));
    // Its bitrate is the highest of the audio streams, so it would win if the media id were not
    // compared.
    const YouTubeWebViewStream otherMedia = streamOf(streamResponse("251", "audio/webm; codecs=\"opus\"", 0, "media-2", 3600, 999999));
    const YouTubeWebViewStream noId = streamOf(streamResponse("140", "audio/mp4; codecs=\"mp4a.40.2\"", 0, nullptr));
    // 100 seconds remain, less than the margin that isUsableAt asks for. At 2160 it would
    // otherwise be the best video here.
    const YouTubeWebViewStream expiring = streamOf(streamResponse("299", "video/mp4", 2160, "media-1", 100));

    // An unset video means that no receipt is expected; audio and container are then not looked
    // at.
    struct Case {
        const char* name;
        QList<YouTubeWebViewStream> streams;
        std::optional<QString> video;
        std::optional<QString> audio;
        QString container;
    };
    // The container follows the pair: mp4 with mp4 gives mp4, webm with webm gives webm, and a mix
    // gives mkv. Bitrate decides before the container does: 160000 of opus beats 128000 of mp4
    // audio, although the result is then mkv and not mp4. A missing id does not rule out a pair; a
    // different one does.
    const Case cases[] = {
        {"a muxed 360p beats a 1080p pair", {video1080, audioMp4, muxed360}, QStringLiteral("18"), std::nullopt, QStringLiteral("mp4")},
        {"both mp4", {video1080, audioMp4}, QStringLiteral("137"), QStringLiteral("140"), QStringLiteral("mp4")},
        {"both webm", {video720webm, audioWebm}, QStringLiteral("247"), QStringLiteral("251"), QStringLiteral("webm")},
        {"webm video, mp4 audio", {video720webm, audioMp4}, QStringLiteral("247"), QStringLiteral("140"), QStringLiteral("mkv")},
        {"the larger bitrate of the same media", {video1080, audioMp4, audioWebm}, QStringLiteral("137"), QStringLiteral("251"), QStringLiteral("mkv")},
        {"another media's audio is no pair", {video1080, otherMedia}, std::nullopt, std::nullopt, QString()},
        {"an audio without id pairs", {video1080, noId}, QStringLiteral("137"), QStringLiteral("140"), QStringLiteral("mp4")},
        {"an expiring 2160p is passed over", {expiring, video1080, audioMp4}, QStringLiteral("137"), QStringLiteral("140"), QStringLiteral("mp4")},
        {"audio alone", {audioMp4}, std::nullopt, std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        const std::optional<YouTubeBrowserReceipt> receipt = YouTubeBrowserReceipt::select(c.streams, kStreamCaptureNow);
        // This check is fatal on purpose: past it, a receipt exists exactly when c.video is set,
        // so c.video can be dereferenced below.
        ASSERT_EQ(receipt.has_value(), c.video.has_value()) << c.name;
        if (!receipt)
            continue;
        EXPECT_EQ(receipt->video.itag, *c.video) << c.name;
        // For a stream that has both tracks the receipt holds no audio, and this compares as an
        // unset itag.
        EXPECT_EQ(receipt->audio ? std::optional(receipt->audio->itag) : std::nullopt, c.audio) << c.name;
        EXPECT_EQ(receipt->container, c.container) << c.name;
    }
}

TEST(YouTubeWebViewStreams, ARepeatedItagMovesToTheEndAndTokensBelongToTheirPage)
{
    YouTubeWebViewStreamsNotifier streams([] { return kStreamCaptureNow; });
    // Without a page the stream can't be assigned to anything, so it is ignored rather than kept
    // under an unknown page.
    streams.process(streamResponse("137", "video/mp4", 1080), std::nullopt);
    EXPECT_TRUE(streams.state().isEmpty());
    streams.process(streamResponse("137", "video/mp4", 1080), kStreamWatchPage);
    // The fragment does not make another page; otherwise this audio would clear the video captured
    // just before.
    streams.process(streamResponse("140", "audio/mp4"), kStreamWatchPage + QStringLiteral("#t=3"));
    // The same itag again, now with a height of 720, so that the later capture can be told from
    // the earlier one.
    streams.process(streamResponse("137", "video/mp4", 720), kStreamWatchPage);
    // The second 137 has replaced the first, not joined it, and stands last: the list runs from
    // the oldest capture to the newest.
    ASSERT_EQ(streams.state().size(), 2);
    EXPECT_EQ(streams.state().last().itag, QStringLiteral("137"));
    EXPECT_EQ(streams.state().last().height, 720);
    EXPECT_TRUE(streams.isPairReady());
    EXPECT_EQ(streams.newestGvsPoTokenForPage(kStreamWatchPage), kStreamToken);
    // A token is given out only for the page it was captured on, even though one is at hand.
    EXPECT_FALSE(streams.newestGvsPoTokenForPage(QStringLiteral("https://www.youtube.com/watch?v=zyxwvutsrqp")));
    // Another page's stream starts a new list.
    streams.process(streamResponse("251", "audio/webm"), QStringLiteral("https://www.youtube.com/watch?v=zyxwvutsrqp"));
    // Only the new page's audio is left. It makes no pair by itself, and the former page's token
    // went with its streams.
    ASSERT_EQ(streams.state().size(), 1);
    EXPECT_FALSE(streams.isPairReady());
    EXPECT_FALSE(streams.newestGvsPoTokenForPage(kStreamWatchPage));
}

namespace {

// Holds the arguments of one materialize call, so that a test can inspect exactly what the
// recovery handed over.
struct Submission {
    BrowserDownloadEnvelope envelope;
    std::optional<QString> cookies;
    BrowserHeaderScopes headers;
    std::optional<QString> token;
};

// A recovery over a recording materialiser whose answer the test chooses.
class YouTubeBrowserRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock reads m_now at each call, and the recovery below gets the same one. Moving
        // m_now in a test therefore ages the streams for both at once.
        m_streams = std::make_shared<YouTubeWebViewStreamsNotifier>([this] { return m_now; });
        YouTubeBrowserRecoveryServices services;
        services.now = [this] { return m_now; };
        // The page is taken by value because a coroutine can outlive the caller's argument. The
        // cookie text is fixed; the test checks which pages were asked for.
        services.cookiesForPage = [this](QString page) -> QCoro::Task<std::optional<QString>> {
            m_cookiePages << page;
            co_return QStringLiteral("# Netscape HTTP Cookie File\n");
        };
        services.materialize = [this](BrowserDownloadEnvelope envelope, std::optional<QString> cookies, BrowserHeaderScopes headers,
                                      std::optional<QString> token) -> QCoro::Task<Result<DownloadEntity>> {
            // Recorded before the wait and before the answer is chosen, so a refused submission is
            // counted too.
            m_submissions.append({envelope, cookies, headers, token});
            // A real suspension: download() hands control back while the submission is still
            // running, and a second click can meet the submitting state. An answer given at once
            // would close that gap.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (m_refuse)
                co_return Result<DownloadEntity>::failure(StateError(QStringLiteral("materialization_not_queued")));
            DownloadEntity queued;
            // 77 is the id of the newly queued download, kept apart from 12, the failed one being
            // recovered.
            queued.id = 77;
            co_return Result<DownloadEntity>::success(queued);
        };
        m_recovery = std::make_unique<YouTubeBrowserRecoveryNotifier>(m_streams, std::move(services));
        DownloadEntity failed;
        failed.id = 12;
        failed.url = kStreamWatchPage;
        // The recovery takes its title from this name without the extension, "Harbour at dusk".
        failed.filename = QStringLiteral("Harbour at dusk.webm");
        // Each test thus starts with a recovery that is already waiting for playback of the watch
        // page.
        m_recovery->begin(failed);
    }

    QDateTime m_now = kStreamCaptureNow;
    std::shared_ptr<YouTubeWebViewStreamsNotifier> m_streams;
    std::unique_ptr<YouTubeBrowserRecoveryNotifier> m_recovery;
    QList<Submission> m_submissions;
    QStringList m_cookiePages;
    // Read after the short wait in materialize; set it before calling download() to have the
    // submission refused.
    bool m_refuse = false;
};

} // namespace

TEST_F(YouTubeBrowserRecoveryTest, APlayedPairBecomesReadyAndTheClickSubmitsOneEnvelopeOfExactlyThoseStreams)
{
    // begin() alone makes nothing ready: there are no streams yet, so there is nothing to submit.
    EXPECT_EQ(m_recovery->state().status, YouTubeBrowserRecoveryStatus::waitingForPlayback);
    EXPECT_EQ(m_recovery->state().title, QStringLiteral("Harbour at dusk"));
    // Another page, a video alone: not ready.
    EXPECT_FALSE(m_recovery->process(streamResponse("137", "video/mp4; codecs=\"avc1.640028\"", 1080),
                                     QStringLiteral("https://www.youtube.com/watch?v=zyxwvutsrqp")));
    // A video without audio is kept but is not enough. It is the half that the next call
    // completes.
    EXPECT_FALSE(m_recovery->process(streamResponse("137", "video/mp4; codecs=\"avc1.640028\"", 1080), kStreamWatchPage));
    // True reports that this call made the recovery ready. The same audio once more returns false,
    // since the recovery is ready already.
    EXPECT_TRUE(m_recovery->process(streamResponse("140", "audio/mp4; codecs=\"mp4a.40.2\""), kStreamWatchPage));
    EXPECT_FALSE(m_recovery->process(streamResponse("140", "audio/mp4; codecs=\"mp4a.40.2\""), kStreamWatchPage));
    EXPECT_EQ(m_recovery->state().status, YouTubeBrowserRecoveryStatus::ready);

    // Two clicks while the first is submitting: one envelope.
    QCoro::Task<YouTubeBrowserRecoveryStatus> first = m_recovery->download();
    QCoro::Task<YouTubeBrowserRecoveryStatus> second = m_recovery->download();
    // The second click is awaited first. A QCoro task runs as soon as it is created, so the first
    // click is already waiting in materialize, and the second returns the current status without
    // submitting.
    EXPECT_EQ(test::awaitTask(std::move(second)), YouTubeBrowserRecoveryStatus::submitting);
    EXPECT_EQ(test::awaitTask(std::move(first)), YouTubeBrowserRecoveryStatus::started);
    ASSERT_EQ(m_submissions.size(), 1);
    const Submission& sent = m_submissions.first();
    const BrowserDownloadEnvelope& envelope = sent.envelope;
    // Twenty-four hexadecimal digits follow the prefix. "intent_" is seven characters long, so
    // mid(7) below yields just those digits, which the analysis id shares.
    EXPECT_TRUE(envelope.intentId.contains(QRegularExpression(QStringLiteral("^intent_[0-9a-f]{24}$")))) << envelope.intentId.toStdString();
    EXPECT_EQ(envelope.analysisId, QStringLiteral("analysis_") + envelope.intentId.mid(7));
    EXPECT_EQ(envelope.handoffVersion, 2);
    EXPECT_EQ(envelope.selection.mode, BrowserSelectionMode::video);
    EXPECT_EQ(envelope.selection.container, QStringLiteral("mp4"));
    // The captured tracks are put into the container as they are, hence a remux; this agrees with
    // the stream-copy capability below. Merging is required because video and audio are two
    // streams.
    EXPECT_EQ(envelope.selection.operation, BrowserDownloadOperation::remux);
    EXPECT_EQ(envelope.requiredDownloaderCapabilities,
              (QStringList{QStringLiteral("resolved-media-v1"), QStringLiteral("stream-copy-v1"), QStringLiteral("adaptive-merge-v1")}));
    const BrowserDownloadRecipe& recipe = envelope.recipe;
    EXPECT_EQ(recipe.kind, BrowserRecipeKind::resolved);
    // The ids are the itags of the two captured streams, so the download uses exactly what was
    // played and does not choose formats anew.
    EXPECT_EQ(recipe.videoFormatId, QStringLiteral("137"));
    EXPECT_EQ(recipe.audioFormatIds, QStringList{QStringLiteral("140")});
    EXPECT_EQ(recipe.pageUrl, kStreamWatchPage);
    EXPECT_EQ(recipe.videoCodec, QStringLiteral("avc1.640028"));
    EXPECT_EQ(recipe.audioCodec, QStringLiteral("mp4a.40.2"));
    EXPECT_EQ(recipe.audioMimeType, QStringLiteral("audio/mp4"));
    EXPECT_EQ(recipe.title, QStringLiteral("Harbour at dusk"));
    // The label is made from the captured video's height, 1080.
    EXPECT_EQ(recipe.qualityLabel, QStringLiteral("1080p Browser capture"));
    EXPECT_FALSE(recipe.sourceUrl.contains(QStringLiteral("range")));
    EXPECT_EQ(recipe.header(QStringLiteral("referer")), QStringLiteral("https://www.youtube.com/"));
    // The cookie header of the captured request is not in the recipe; cookies travel separately,
    // as the text that cookiesForPage returns.
    EXPECT_FALSE(recipe.header(QStringLiteral("cookie")));
    EXPECT_EQ(sent.token, kStreamToken);
    // One entry for two clicks: the second click did not even ask for cookies.
    EXPECT_EQ(m_cookiePages, QStringList{kStreamWatchPage});
    // Two scopes for two streams, although both streams are on the same host. A scope is keyed by
    // the origin, without path or query.
    ASSERT_EQ(sent.headers.size(), 2);
    EXPECT_EQ(sent.headers.first().first, QStringLiteral("https://rr1---sn-tarvo.googlevideo.com"));
    // Started: no more responses or clicks until it begins again.
    EXPECT_FALSE(m_recovery->process(streamResponse("18", "video/mp4; codecs=\"avc1, mp4a.40.2\"", 360), kStreamWatchPage));
    // After the start a click just reports the status again; the count below shows that nothing
    // more was sent.
    EXPECT_EQ(test::awaitTask(m_recovery->download()), YouTubeBrowserRecoveryStatus::started);
    EXPECT_EQ(m_submissions.size(), 1);
}

TEST_F(YouTubeBrowserRecoveryTest, ARefusedSubmissionFailsUntilTheNextCaptureAndExpiredStreamsWaitAgain)
{
    // A stream with both tracks needs no partner, so this first capture makes the recovery ready
    // by itself.
    EXPECT_TRUE(m_recovery->process(streamResponse("18", "video/mp4; codecs=\"avc1.42001E, mp4a.40.2\"", 360), kStreamWatchPage));
    m_refuse = true;
    EXPECT_EQ(test::awaitTask(m_recovery->download()), YouTubeBrowserRecoveryStatus::failed);
    // The state carries the recovery's own code, not the materialiser's
    // "materialization_not_queued". The id stays 12, since no new download came into being.
    EXPECT_EQ(m_recovery->state().errorCode, QStringLiteral("browser_recovery_failed"));
    EXPECT_EQ(m_recovery->state().downloadId, 12);
    ASSERT_EQ(m_submissions.size(), 1);
    // Both tracks are in the one stream, so the recipe names no separate audio.
    EXPECT_TRUE(m_submissions.first().envelope.recipe.audioFormatIds.isEmpty());
    EXPECT_EQ(m_submissions.first().envelope.recipe.qualityLabel, QStringLiteral("360p Browser capture"));
    // The next usable capture makes it ready again.
    EXPECT_TRUE(m_recovery->process(streamResponse("18", "video/mp4; codecs=\"avc1.42001E, mp4a.40.2\"", 360), kStreamWatchPage));
    // An hour later the streams have expired: the click waits for playback again.
    m_now = kStreamCaptureNow.addSecs(3600);
    // The streams expire 3600 seconds after the fixed time, and the clock now stands exactly
    // there: nothing remains of the more than 120 seconds needed. The click checks this anew,
    // although the state was ready.
    EXPECT_EQ(test::awaitTask(m_recovery->download()), YouTubeBrowserRecoveryStatus::waitingForPlayback);
    // Still the refused submission alone: the expired stream was never handed over.
    EXPECT_EQ(m_submissions.size(), 1);
    // A recovery of a known download outlives a visit elsewhere; cancel ends it.
    m_recovery->onPageChanged(QStringLiteral("https://www.youtube.com/"));
    EXPECT_EQ(m_recovery->state().status, YouTubeBrowserRecoveryStatus::waitingForPlayback);
    m_recovery->cancel();
    // Compared with a default state, so the title, the download id and any error must be gone as
    // well as the status.
    EXPECT_EQ(m_recovery->state(), YouTubeBrowserRecoveryState());
}

TEST(YouTubeDownloadButtonService, TheStateIsOneSafePageString)
{
    // The text holds a quote, a backslash and a line break, and it lands between single quotes in
    // the script. The quote would end the string early and the raw line break would be a syntax
    // error, so each is escaped, and the backslash is doubled just once.
    const QString script = YouTubeDownloadButtonService::stateScript(QStringLiteral("it's\\\n"));
    EXPECT_TRUE(script.contains(QStringLiteral("var state = 'it\\'s\\\\\\n';"))) << script.toStdString();
    // Plain status words pass through unchanged.
    EXPECT_TRUE(YouTubeDownloadButtonService::stateScript(QStringLiteral("started")).contains(QStringLiteral("'started'")));
}
