/*
 * Checks what follows once a download ends: retry with back-off, notices, usage events, the rating
 * count, and the rules that choose a fresh link. The fixture tests write rows to the database as
 * an engine would, let the holder notice the change, and then look at its timers and at the
 * recorded notices and events. Because the holder reacts to changes of state, whether a row is
 * written before or after makeHolder matters. The plain tests call the scheduler and the rule
 * functions directly, with a fake clock where time counts.
 */
#include <gtest/gtest.h>
#include "queue/queue_holder_fixture.h"

#include "features/downloads/domain/services/download_telemetry.h"
#include "features/downloads/domain/services/failure_recovery_rules.h"
#include "features/downloads/domain/services/retry_scheduler_service.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

class QueueCompletionTest : public QueueHolderTest {
protected:
    QueueCompletionTest()
    {
        // Set in the constructor, so it already holds when a test body creates its holder.
        setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    }
    DownloadEntity running(const QString& method, const QString& filename, int retryCount = 0)
    {
        DownloadEntity d = create(method, filename);
        setStatus(d.id, DownloadStatus::downloading);
        setColumn(d.id, QStringLiteral("retry_count"), retryCount);
        // Read again because the entity returned by create predates the status and retry count
        // written here.
        return read(d.id);
    }
    // What the engine writes when a run fails: the message, then the status.
    void fail(qint64 id, const QString& message)
    {
        // The order matters: the holder acts when it sees the failed status, and by then the
        // message it classifies has to be in the row.
        setColumn(id, QStringLiteral("error_message"), message);
        setStatus(id, DownloadStatus::failed);
    }
    // Notices of the download that reached the in-app centre; each also reached the desktop.
    int announcedFor(qint64 id) const
    {
        int n = 0;
        // Notices are matched by the downloadId in their metadata, since several downloads of one
        // test share the two lists. The comparison of list sizes covers all downloads, not just
        // this one.
        for (const DownloadNotificationMessage& m : inAppNotices)
            n += m.metadata.value(QStringLiteral("downloadId")) == QString::number(id) ? 1 : 0;
        EXPECT_EQ(inAppNotices.size(), desktopNotices.size());
        return n;
    }
};

// Which failures get a back-off timer and which are announced at once.
TEST_F(QueueCompletionTest, AFailureIsEitherScheduledForRetryOrAnnouncedOnce)
{
    struct Case {
        const char* name;
        QString method;
        QString message;
        int retryCount;
        bool autoRetry;
        bool scheduled;
    };
    // The retry limit shows in the counts: with 2 retries used a timer is still set, with 3 the
    // failure is announced. A 503 from yt-dlp gets no timer here although the same error of a
    // direct download does, so the method decides as well as the message.
    const QList<Case> cases{
        {"a busy server, direct", download_method::native, QStringLiteral("HTTP_503: busy"), 0, true, true},
        {"a timeout on its third try", download_method::native, QStringLiteral("Connection timed out"), 2, true, true},
        {"out of retries", download_method::native, QStringLiteral("HTTP_503: busy"), 3, true, false},
        {"a busy server, yt-dlp", download_method::ytdlp, QStringLiteral("ERROR: HTTP Error 503: Service Unavailable"), 0, true, false},
        {"not retryable", download_method::native, QStringLiteral("No space left on device"), 0, true, false},
        {"automatic retry off", download_method::native, QStringLiteral("HTTP_503: busy"), 0, false, false},
    };
    // One holder serves all cases, so notices and events pile up over the loop. That is why every
    // check below goes by download id.
    makeHolder();
    ASSERT_TRUE(idle());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written in every round, because the value of the previous case would otherwise carry
        // over.
        setSettings([&](SettingsState& s) { s.autoRetryEnabled = c.autoRetry; });
        const DownloadEntity d = running(c.method, QString::fromLatin1(c.name).replace(' ', '_') + ".mp4", c.retryCount);
        // The holder has to see the download running first. Without this wait the two writes could
        // reach it as one, and it would meet a download that had already failed instead of one
        // that fails.
        ASSERT_TRUE(settle([&] { return holderSees(d.id, DownloadStatus::downloading); }));
        fail(d.id, c.message);
        ASSERT_TRUE(settle([&] { return holderSees(d.id, DownloadStatus::failed); }));
        ASSERT_TRUE(idle());
        // The timer and the recovery flag must agree: a failure that is still waiting for its
        // retry is the one kept from the user.
        EXPECT_EQ(holder->pending().retryTimers.contains(d.id), c.scheduled);
        EXPECT_EQ(holder->retries().hasPendingAutomaticFailureRecovery(d.id), c.scheduled);
        EXPECT_EQ(announcedFor(d.id), c.scheduled ? 0 : 1);
        // The same list again, and a change of progress only, announce nothing more.
        setColumn(d.id, QStringLiteral("downloaded_bytes"), 10);
        ASSERT_TRUE(idle());
        EXPECT_EQ(announcedFor(d.id), c.scheduled ? 0 : 1);
        // Cancelling during the back-off leaves no timer behind.
        awaitTask(holder->control().cancelDownload(d.id));
        // Checked for every case. Cancelling a download that never had a timer must also leave
        // both answers false.
        EXPECT_FALSE(holder->pending().retryTimers.contains(d.id));
        EXPECT_FALSE(holder->retries().hasPendingAutomaticFailureRecovery(d.id));
    }
    bool errorEvent = false;
    // Each serverError event overwrites the flag, so the last one decides. If none was sent, it
    // stays false and the check fails.
    for (const auto& [event, data] : events)
        if (event == QLatin1String("download_error") && data.value("error_code") == QLatin1String("serverError"))
            errorEvent = data.value("error_phase") == QLatin1String("download");
    EXPECT_TRUE(errorEvent);
}

// A completion is announced once, with its usage event; a download first seen completed is not.
TEST_F(QueueCompletionTest, ACompletionIsAnnouncedOnceAndCounted)
{
    // Completed before the holder exists, so the holder never sees it change and must stay silent
    // about it.
    const DownloadEntity old = create(download_method::native, QStringLiteral("old.mp4"));
    setStatus(old.id, DownloadStatus::completed);
    // Already downloading when the holder starts, so no start time is known to it. This is why
    // duration_ms is null below, although 5 s pass on the clock.
    const DownloadEntity d = running(download_method::native, QStringLiteral("new.mp4"));
    makeHolder();
    ASSERT_TRUE(idle());
    clock->advance(5s);
    // The size goes in before the status, so that it is in the row when the completion is seen and
    // the event can carry 1234.
    setColumn(d.id, QStringLiteral("total_bytes"), 1234);
    setStatus(d.id, DownloadStatus::completed);
    ASSERT_TRUE(settle([&] { return holderSees(d.id, DownloadStatus::completed); }));
    ASSERT_TRUE(idle());
    // An unrelated column changes on a row that is still completed. The holder gets a new list,
    // and a second notice or event here would mean it reacts to the state and not to the change.
    setColumn(d.id, QStringLiteral("is_watched"), 1);
    ASSERT_TRUE(idle());
    EXPECT_EQ(announcedFor(d.id), 1);
    EXPECT_EQ(announcedFor(old.id), 0);
    int completions = 0;
    for (const auto& [event, data] : events)
        if (event == QLatin1String("download_complete")) {
            ++completions;
            EXPECT_EQ(data.value("size_bytes").toLongLong(), 1234);
            EXPECT_EQ(data.value("method"), download_method::native);
            EXPECT_TRUE(data.value("duration_ms").isNull()) << "it was downloading before the holder saw it";
            EXPECT_TRUE(data.contains("encoder_used"));
        }
    EXPECT_EQ(completions, 1);
}

// Completions are counted across runs in the preferences file; the tenth raises the rating flag
// once, and nothing counts after that. Downloads first seen completed do not count.
TEST_F(QueueCompletionTest, TheTenthCompletionRaisesTheRatingFlagOnce)
{
    const QString file = env.path("prefs.json");
    {
        PreferencesStore earlier(file);
        // Starting from 7, the first three of the four downloads below bring the count to 10. The
        // store is closed at the end of the block, before the file is opened again.
        earlier.setInt(QStringLiteral("rating_completed_count"), 7);
    }
    // Both objects are in place before makeHolder, which builds the holder that uses them.
    preferences = std::make_shared<PreferencesStore>(file);
    ratingTrigger = std::make_shared<RatingTrigger>();
    // Were this one counted, the first check below would find 9 instead of 8.
    const DownloadEntity old = create(download_method::native, QStringLiteral("old.mp4"));
    setStatus(old.id, DownloadStatus::completed);
    QList<qint64> ids;
    for (int i = 0; i < 4; ++i)
        ids << running(download_method::native, QStringLiteral("r%1.mp4").arg(i)).id;
    makeHolder();
    ASSERT_TRUE(idle());
    QList<bool> raised;
    QObject::connect(ratingTrigger.get(), &RatingTrigger::changed, [&](bool r) { raised << r; });
    // The fourth completion leaves the count at 10: once the flag has been raised, counting stops.
    const QList<qint64> expectedCounts = {8, 9, 10, 10};
    for (int i = 0; i < ids.size(); ++i) {
        setStatus(ids[i], DownloadStatus::completed);
        ASSERT_TRUE(settle([&] { return holderSees(ids[i], DownloadStatus::completed); }));
        ASSERT_TRUE(idle());
        // A new store is opened for each check, so the number comes from the file and not from the
        // memory of the holder's own store.
        EXPECT_EQ(PreferencesStore(file).getInt(QStringLiteral("rating_completed_count")), expectedCounts[i]) << i;
        EXPECT_EQ(ratingTrigger->raised(), i >= 2) << i;
    }
    // The signal came once, with true. The fourth completion finds the flag raised and does not
    // signal again.
    EXPECT_EQ(raised, QList<bool>{true});
    EXPECT_EQ(PreferencesStore(file).getBool(QStringLiteral("rating_prompt_shown")), true);
}

TEST(RetrySchedulerTest, BackOffDoublesAndAMinimumDelayWinsWhenLonger)
{
    struct Case {
        int attempt;
        // A lower bound on the wait, not an addition to it: the longer of this and the back-off
        // applies.
        std::optional<std::chrono::milliseconds> minimum;
        // Empty means that no timer is set at all.
        std::optional<std::chrono::seconds> firesAfter;
    };
    // The back-off is 30 s times 2 to the power of the attempt: 30, 60, 120. A minimum of 60 s
    // lifts attempt 0 from 30 to 60 s but leaves attempt 2 at 120 s. Attempt 3 is past the limit
    // and schedules nothing.
    const QList<Case> cases{
        {0, std::nullopt, 30s}, {1, std::nullopt, 60s}, {2, std::nullopt, 120s},
        {0, 60s, 60s},          {2, 60s, 120s},         {3, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attempt);
        auto clock = std::make_shared<FakeClock>();
        RetrySchedulerService scheduler(clock);
        QList<qint64> fired;
        scheduler.scheduleRetry(c.attempt, 7, c.minimum, [&](qint64 id) { fired << id; });
        if (!c.firesAfter) {
            EXPECT_FALSE(scheduler.hasPendingRetry(7));
            continue;
        }
        // One millisecond early nothing may have fired. The next millisecond fires the callback
        // once and clears the pending entry.
        clock->advance(*c.firesAfter - 1ms);
        EXPECT_TRUE(fired.isEmpty());
        EXPECT_TRUE(scheduler.hasPendingRetry(7));
        clock->advance(1ms);
        EXPECT_EQ(fired, QList<qint64>{7});
        EXPECT_FALSE(scheduler.hasPendingRetry(7));
    }
    // Scheduling again replaces the timer; cancelAll leaves none.
    auto clock = std::make_shared<FakeClock>();
    RetrySchedulerService scheduler(clock);
    int fired = 0;
    scheduler.scheduleRetry(0, 1, std::nullopt, [&](qint64) { ++fired; });
    // Same id as the line above, so its 30 s timer is replaced by one of 60 s. At 30 s only id 2
    // fires, which makes fired 1; without the replacement it would be 2.
    scheduler.scheduleRetry(1, 1, std::nullopt, [&](qint64) { ++fired; });
    scheduler.scheduleRetry(0, 2, std::nullopt, [&](qint64) { ++fired; });
    clock->advance(30s);
    EXPECT_EQ(fired, 1);
    // Id 1 is still due at 60 s. The clock then runs on to 90 s and the count stays at 1.
    scheduler.cancelAll();
    clock->advance(60s);
    EXPECT_EQ(fired, 1);
}

TEST(FailureRecoveryRulesTest, RefreshAndFallbackDecisions)
{
    using C = DownloadErrorCode;
    const auto download = [](QString method, QString url, QString source, std::optional<QString> intent = {}) {
        DownloadEntity d;
        d.downloadMethod = method;
        d.url = url;
        d.sourceUrl = source;
        d.browserIntentId = intent;
        return d;
    };
    const QString cdn = QStringLiteral("https://cdn.example.net/v.mp4");
    const QString page = QStringLiteral("https://news.example.org/article");
    const QString intent = QStringLiteral("intent_0123456789abcdef01234567");
    struct Case {
        const char* name;
        DownloadEntity d;
        C code;
        // True when the one refresh a download may have is already spent.
        bool attempted;
        bool refresh;
    };
    // A refresh needs a source page other than the link itself, an error that points to a dead
    // link, and an unused budget. A busy server does not qualify, since the link may still be
    // good. For yt-dlp, a YouTube page or a browser intent rules it out as well, and gallery
    // downloads are never refreshed.
    const QList<Case> cases{
        {"direct, denied, with page", download(download_method::native, cdn, page), C::accessDenied, false, true},
        {"direct, denied, no page", download(download_method::native, cdn, {}), C::accessDenied, false, false},
        {"direct, denied, budget used", download(download_method::native, cdn, page), C::accessDenied, true, false},
        {"direct, busy", download(download_method::native, cdn, page), C::serverError, false, false},
        {"yt-dlp media of an unclaimed page", download(download_method::ytdlp, cdn, page), C::videoNotFound, false, true},
        {"yt-dlp of a YouTube page", download(download_method::ytdlp, cdn, QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ")), C::accessDenied, false, false},
        {"yt-dlp page itself", download(download_method::ytdlp, page, page), C::accessDenied, false, false},
        {"yt-dlp browser intent", download(download_method::ytdlp, cdn, page, intent), C::accessDenied, false, false},
        {"gallery", download(download_method::gallerydl, cdn, page), C::accessDenied, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure_recovery::shouldRefreshDirectCdnAfterFailure(c.d, c.code, c.attempted), c.refresh) << c.name;

    // The fallback needs both an intent id and an error of the access kind: loginRequired
    // qualifies, serverError does not, and without an id the code makes no difference.
    EXPECT_TRUE(failure_recovery::shouldFallbackBrowserRecipeAfterFailure(intent, C::loginRequired));
    EXPECT_FALSE(failure_recovery::shouldFallbackBrowserRecipeAfterFailure(intent, C::serverError));
    EXPECT_FALSE(failure_recovery::shouldFallbackBrowserRecipeAfterFailure(std::nullopt, C::accessDenied));
    EXPECT_TRUE(failure_recovery::isBrowserIntentId(intent));
    // The 24 hex digits after the prefix must be lower case.
    EXPECT_FALSE(failure_recovery::isBrowserIntentId(QStringLiteral("intent_0123456789ABCDEF01234567")));
    EXPECT_FALSE(failure_recovery::isBrowserIntentId(std::nullopt));

    // The rule wants https, the host tiktok.com with or without www, and a video or photo path in
    // any letter case. The id needs at least five digits: 12345 passes and 1234 does not. A
    // trailing slash is accepted, while a host that merely ends in the same letters is refused.
    const QList<QPair<QString, bool>> tiktok{
        {QStringLiteral("https://www.tiktok.com/@someone/video/7234567890123456789"), true},
        {QStringLiteral("https://tiktok.com/@someone/PHOTO/12345/"), true},
        {QStringLiteral("http://www.tiktok.com/@someone/video/7234567890123456789"), false},
        {QStringLiteral("https://www.tiktok.com/@someone"), false},
        {QStringLiteral("https://eviltiktok.com/@someone/video/12345"), false},
        {QStringLiteral("https://www.tiktok.com/@someone/video/1234"), false},
    };
    for (const auto& [url, canonical] : tiktok)
        EXPECT_EQ(failure_recovery::isCanonicalTikTokPostUrl(url), canonical) << url.toStdString();
}

// How a refresh of an expired TikTok link picks the resolver's item again: the first word group of
// the wanted label that names a variant decides, in the order the rules are listed.
TEST(FailureRecoveryRulesTest, TikTokRefreshLabelsExtensionsAndReceipts)
{
    struct Case {
        const char* wanted;
        std::optional<QString> label;
        bool matches;
    };
    // The rows fix the order of the rules: "with watermark" is tried before "hd", and "hd" before
    // "no watermark". So "with watermark hd" asks for the watermarked variant and refuses an HD
    // label without one. A plain "No watermark" also refuses a label that says SD.
    const QList<Case> labels{
        {"HD No Watermark", QStringLiteral("HD no watermark"), true},
        {"hd no watermark", QStringLiteral("No watermark"), false}, // "hd" comes before "no watermark"
        {"With Watermark", QStringLiteral("SD with watermark"), true},
        {"with watermark hd", QStringLiteral("HD no watermark"), false},
        {"No watermark", QStringLiteral("no watermark"), true},
        {"No watermark", QStringLiteral("No watermark (SD)"), false},
        {"Audio", QStringLiteral("Audio track"), true},
        {"Source", QStringLiteral("Original source"), true},
        {"720p", QStringLiteral("720p"), false}, // names no variant: nothing matches
        {"", QStringLiteral("HD"), false},
        {"HD", std::nullopt, false},
    };
    for (const Case& c : labels)
        EXPECT_EQ(failure_recovery::tikTokRefreshLabelMatches(QString::fromUtf8(c.wanted), c.label), c.matches)
            << c.wanted << " / " << c.label.value_or(QStringLiteral("<none>")).toStdString();

    for (const char* media : {"mp4", "WEBM", "mkv", "mov", "avi", "mp3", "M4A", "aac", "opus", "ogg", "wav", "flac"})
        EXPECT_TRUE(failure_recovery::isTikTokResolverMediaExtension(QString::fromLatin1(media))) << media;
    // The text is compared whole and not trimmed, so "mp4 " with a space fails. Images and the
    // m3u8 playlist are no media in this sense.
    for (const char* other : {"jpg", "webp", "gif", "", "mp4 ", "m3u8"})
        EXPECT_FALSE(failure_recovery::isTikTokResolverMediaExtension(QString::fromLatin1(other))) << other;

    // The number runs from 1 to 999 without a leading zero, and the whole text must match: a space
    // in front or a link that merely ends in the same words gives no number.
    const QList<QPair<QString, std::optional<int>>> receipts{
        {QStringLiteral("gallerydl:1"), 1},      {QStringLiteral("gallerydl:999"), 999}, {QStringLiteral("gallerydl:0"), std::nullopt},
        {QStringLiteral("gallerydl:01"), std::nullopt}, {QStringLiteral("gallerydl:1000"), std::nullopt},
        {QStringLiteral("gallerydl:"), std::nullopt},  {QStringLiteral(" gallerydl:2"), std::nullopt},
        {QStringLiteral("https://cdn/gallerydl:2"), std::nullopt},
    };
    for (const auto& [link, number] : receipts)
        EXPECT_EQ(failure_recovery::galleryReceiptItemNumber(link), number) << link.toStdString();
}

TEST(DownloadTelemetryTest, KeysPhasesAndMetadata)
{
    EXPECT_EQ(download_telemetry::buildDownloadTelemetryKey(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), 42),
              QStringLiteral("42:0"));
    // The key is the id, a colon and the time in microseconds: 1500 ms becomes 1500000.
    EXPECT_EQ(download_telemetry::buildDownloadTelemetryKey(QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC), 7),
              QStringLiteral("7:1500000"));

    DownloadEntity ytdlp;
    ytdlp.downloadMethod = download_method::ytdlp;
    DownloadEntity direct;
    direct.downloadMethod = download_method::native;
    // The same error code lands in different phases. For yt-dlp a denied access belongs to the
    // download, for a direct download to the extraction, so the record is needed along with the
    // code.
    EXPECT_EQ(download_telemetry::classifyDownloadErrorPhase(ytdlp, DownloadErrorCode::accessDenied), "download");
    EXPECT_EQ(download_telemetry::classifyDownloadErrorPhase(direct, DownloadErrorCode::accessDenied), "extraction");
    EXPECT_EQ(download_telemetry::classifyErrorPhase(DownloadErrorCode::ffmpegError), "conversion");
    EXPECT_EQ(download_telemetry::classifyErrorPhase(DownloadErrorCode::diskFull), "post_process");
    EXPECT_EQ(download_telemetry::classifyErrorPhase(DownloadErrorCode::unknown), "unknown");

    EXPECT_EQ(download_telemetry::truncateForTelemetry(QString(500, 'a')), QString(500, 'a'));
    // The ellipsis comes on top of the limit: 501 characters become 500 plus one, while exactly
    // 500 pass unchanged.
    EXPECT_EQ(download_telemetry::truncateForTelemetry(QString(501, 'a')), QString(500, 'a') + QChar(0x2026));

    DownloadEntity failed = ytdlp;
    // The stored message begins with the error code and a colon. The excerpt checked below no
    // longer has that prefix.
    failed.errorMessage = QStringLiteral("accessDenied:HTTP Error 403: Forbidden");
    const QString json = download_telemetry::buildDownloadErrorMetadata(failed, DownloadErrorCode::accessDenied);
    // Key order is checked on the raw text, because QJsonObject sorts its keys and would hide it
    // after parsing. Absent values are written as null, not left out.
    EXPECT_TRUE(json.startsWith(QStringLiteral("{\"download_method\":\"ytdlp\",\"quality_label\":null,"))) << json.toStdString();
    EXPECT_TRUE(json.endsWith(QStringLiteral("\"error_phase\":\"download\",\"error_code\":\"accessDenied\"}"))) << json.toStdString();
    const QJsonObject metadata = QJsonDocument::fromJson(json.toUtf8()).object();
    EXPECT_EQ(metadata.size(), 16);
    EXPECT_TRUE(metadata.value("looks_like_http_403").toBool());
    EXPECT_FALSE(metadata.value("looks_like_bot_wall").toBool());
    EXPECT_EQ(metadata.value("error_detail_excerpt").toString(), "HTTP Error 403: Forbidden");

    // The text opens with "Sign in", yet it must count as a bot wall alone and not as a required
    // login.
    failed.errorMessage = QStringLiteral("Sign in to confirm you're not a bot");
    const QJsonObject bot = QJsonDocument::fromJson(
        download_telemetry::buildDownloadErrorMetadata(failed, DownloadErrorCode::botWall).toUtf8()).object();
    EXPECT_TRUE(bot.value("looks_like_bot_wall").toBool());
    EXPECT_FALSE(bot.value("looks_like_login_required").toBool());
}

} // namespace

namespace {

// The user's retry of a failed download goes to the repository's retry (here the recording
// yt-dlp engine), at once and counted against its budget; a second retry while one runs is refused.
TEST_F(QueueCompletionTest, AnExplicitRetryRunsTheRepositoryRetryAtOnce)
{
    const DownloadEntity d = create(download_method::ytdlp, QStringLiteral("retry.mp4"));
    setColumn(d.id, QStringLiteral("error_message"), QStringLiteral("serverError:HTTP Error 503"));
    setStatus(d.id, DownloadStatus::failed);
    // A completed download in the same request. It is passed over, so it appears in neither of the
    // two counts.
    const DownloadEntity other = create(download_method::ytdlp, QStringLiteral("other.mp4"));
    setStatus(other.id, DownloadStatus::completed);
    makeHolder();
    ASSERT_TRUE(idle());
    const DownloadBulkOperations::BulkCount count = awaitTask(holder->bulk().bulkRetry({d.id, other.id}));
    EXPECT_EQ(count.accepted, 1);
    EXPECT_EQ(count.notAccepted, 0) << "a completed download is not eligible";
    // The engine runs apart from the bulk call, so the new status is waited for and not read at
    // once.
    ASSERT_TRUE(settle([&] { return read(d.id).status == DownloadStatus::downloading; }));
    EXPECT_EQ(read(d.id).retryCount, 1);
    // The engine run the retry started must end before the database goes.
    EXPECT_TRUE(settle([&] { return !repository->isRetryRunning(d.id); }));
}

TEST(CdnRefreshQualityTest, TheSameLabelElseTheTallestNotAbove)
{
    // Each quality gets a link made from its own text, and is video unless a case says otherwise.
    const auto q = [](const char* text, MediaType type = MediaType::video) {
        Quality quality;
        quality.qualityText = QString::fromLatin1(text);
        quality.encryptedUrl = QStringLiteral("https://cdn.test/") + quality.qualityText;
        quality.mediaType = type;
        return quality;
    };
    // Heights are read from the text: "720p60" counts as 720, fits under a wanted 720p and beats
    // 480p, while 1080p is too tall. A label without a height can match by equal text only, and
    // that comparison ignores case and outer spaces. Of two equal heights the earlier one stays.
    const struct {
        const char* name;
        std::optional<QString> label;
        QList<Quality> qualities;
        std::optional<QString> expected;
    } cases[] = {
        {"no label", std::nullopt, {q("720p")}, std::nullopt},
        {"same text wins", QStringLiteral(" HD Source "), {q("720p"), q("hd source")}, QStringLiteral("hd source")},
        {"tallest not above", QStringLiteral("720p"), {q("1080p"), q("720p60"), q("480p")}, QStringLiteral("720p60")},
        {"only taller ones", QStringLiteral("720p"), {q("1080p"), q("1440p")}, std::nullopt},
        {"audio never stands for video", QStringLiteral("720p"), {q("128k 720p", MediaType::audio), q("360p")},
         QStringLiteral("360p")},
        {"equal heights keep list order", QStringLiteral("1080p"), {q("720p a"), q("720p b")}, QStringLiteral("720p a")},
        {"a label without height", QStringLiteral("best"), {q("720p")}, std::nullopt},
    };
    for (const auto& c : cases) {
        DownloadEntity d;
        d.qualityLabel = c.label;
        const std::optional<Quality> match = DownloadRetries::matchCdnRefreshQuality(d, c.qualities);
        // Reduced to the text, so that "no match" and a wrong match are told apart by one
        // comparison.
        EXPECT_EQ(match ? std::optional<QString>(match->qualityText) : std::nullopt, c.expected) << c.name;
    }
}

} // namespace
