// Container plans, the YouTube attempt policy and its receipts: pure rules in tables.
#include "features/downloads/domain/recovery/container_planner.h"
#include "features/downloads/domain/entities/youtube_attempt_policy.h"
#include "features/downloads/domain/recovery/youtube_follow_up.h"
#include "support/qt_printers.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {
// Lets a table write nullptr for an unknown codec. An empty text would still be a value, not an
// absent one.
std::optional<QString> opt(const char* text) { return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt; }
} // namespace

TEST(ContainerPlannerTest, PlansRemuxOrRecode)
{
    // Each expected plan fills exactly one of its two optional containers: the first when no
    // recode is needed, the second together with the true flag and a reason. "MKV" comes back in
    // lower case and "m4v" turns into mp4. Unknown codecs do not force a recode for webm, while
    // avi, mov and flv are recoded whatever the codecs. In webm, opus with avc1 blames the video
    // and mp4a with vp9 blames the audio.
    const struct {
        const char* container;
        const char* audio;
        const char* video;
        ContainerPlan plan;
    } cases[] = {
        {"mp4", "mp4a.40.2", "avc1.64001f", {"mp4", QStringLiteral("mp4"), std::nullopt, "mp4", false, RecodeReason::none}},
        {"MKV", "opus", "vp9", {"mkv", QStringLiteral("mkv"), std::nullopt, "mkv", false, RecodeReason::none}},
        {"mp4", "mp4a", "vp09.00.40.08", {"mp4/mkv/webm", std::nullopt, QStringLiteral("mp4"), "mp4", true, RecodeReason::videoCodecIncompatible}},
        {"webm", "opus", "avc1", {"webm/mkv/mp4", std::nullopt, QStringLiteral("webm"), "webm", true, RecodeReason::videoCodecIncompatible}},
        {"webm", "mp4a.40.2", "vp9", {"webm/mkv/mp4", std::nullopt, QStringLiteral("webm"), "webm", true, RecodeReason::audioCodecIncompatible}},
        {"webm", "vorbis", "vp8", {"webm", QStringLiteral("webm"), std::nullopt, "webm", false, RecodeReason::none}},
        {"webm", nullptr, nullptr, {"webm", QStringLiteral("webm"), std::nullopt, "webm", false, RecodeReason::none}},
        {"m4v", "aac", "avc1", {"mkv/mp4/webm", std::nullopt, QStringLiteral("mp4"), "mp4", true, RecodeReason::containerNeedsRecode}},
        {"avi", nullptr, nullptr, {"mkv/mp4/webm", std::nullopt, QStringLiteral("avi"), "avi", true, RecodeReason::containerNeedsRecode}},
        {"mov", "aac", "avc1", {"mkv/mp4/webm", std::nullopt, QStringLiteral("mov"), "mov", true, RecodeReason::containerNeedsRecode}},
        {"flv", "aac", "avc1", {"mkv/mp4/webm", std::nullopt, QStringLiteral("flv"), "flv", true, RecodeReason::containerNeedsRecode}},
    };
    // The codecs go in as optionals, container first, then audio, then video. The message names
    // only the container, which several rows share.
    for (const auto& c : cases)
        EXPECT_EQ(ContainerPlanner::plan(QString::fromUtf8(c.container), opt(c.audio), opt(c.video)), c.plan) << c.container;
}

TEST(ContainerPlannerTest, ForcedRecodesAndSelectors)
{
    // platform, recode, remux, audio, video, videoFormat -> force webm
    EXPECT_FALSE(ContainerPlanner::shouldForceWebmOutputRecode("vimeo", {}, {}, opt("aac"), opt("avc1"), opt("mp4")));
    // An explicit webm recode is enough by itself, with no codec or format known.
    EXPECT_TRUE(ContainerPlanner::shouldForceWebmOutputRecode("youtube", opt("webm"), {}, {}, {}, {}));
    // A requested webm remux is not turned into a recode here, although aac and avc1 do not belong
    // in webm.
    EXPECT_FALSE(ContainerPlanner::shouldForceWebmOutputRecode("youtube", {}, opt("webm"), opt("aac"), opt("avc1"), {}));
    // One misfit suffices: vp9 suits webm but aac does not. With opus and vp09 in the next line
    // both fit and nothing is forced.
    EXPECT_TRUE(ContainerPlanner::shouldForceWebmOutputRecode("vimeo", {}, {}, opt("aac"), opt("vp9"), opt("webm")));
    EXPECT_FALSE(ContainerPlanner::shouldForceWebmOutputRecode("vimeo", {}, {}, opt("opus"), opt("vp09"), opt("webm")));

    // The arguments here are platform, recode, remux, video codec and format; there is no audio
    // codec. A vp9 video is left alone when the target is mkv.
    EXPECT_FALSE(ContainerPlanner::shouldForceMp4OutputRecode("youtube", {}, {}, opt("vp9"), opt("mkv")));
    // The explicit mp4 recode holds even though avc1 would already fit.
    EXPECT_TRUE(ContainerPlanner::shouldForceMp4OutputRecode("vimeo", opt("mp4"), {}, opt("avc1"), {}));
    // The platform decides this case: the same vp9 video with format mp4 is forced for youtube
    // and, two lines down, not for vimeo.
    EXPECT_TRUE(ContainerPlanner::shouldForceMp4OutputRecode("youtube", {}, {}, opt("vp9"), opt("mp4")));
    // As with webm, a requested mp4 remux stays a remux, even for an av01 video.
    EXPECT_FALSE(ContainerPlanner::shouldForceMp4OutputRecode("youtube", {}, opt("mp4"), opt("av01.0.08M.08"), {}));
    EXPECT_FALSE(ContainerPlanner::shouldForceMp4OutputRecode("vimeo", {}, {}, opt("vp9"), opt("mp4")));

    EXPECT_EQ(ContainerPlanner::buildWebmRecodeSourceSelector({}, {}), QStringLiteral("bestvideo+bestaudio/best"));
    // Of the two height limits the smaller one applies, so 1080 and 720 give height<=720. The
    // choices run from separate webm streams over any separate streams to a single file, and each
    // keeps the limit, so nothing above 720 can be picked.
    EXPECT_EQ(ContainerPlanner::buildWebmRecodeSourceSelector(1080, 720),
              QStringLiteral("bestvideo[height<=720][ext=webm]+bestaudio[ext=webm]/bestvideo[height<=720]+bestaudio/"
                             "best[height<=720][ext=webm]/best[height<=720]"));
    EXPECT_EQ(ContainerPlanner::buildPlaybackProfileSourceSelector({}, {}, true, {}), QStringLiteral("bestvideo+bestaudio/best"));
    // The choices loosen step by step: the language goes first, then the avc1 and mp4a wish, then
    // separate streams. Unlike the webm selector, this one ends in a plain "best" without a
    // height, so a video with nothing at or below 480 still yields a file.
    EXPECT_EQ(ContainerPlanner::buildPlaybackProfileSourceSelector(opt("en"), 480, true, {}),
              QStringLiteral("bestvideo[height<=480][vcodec^=avc1]+bestaudio[acodec^=mp4a][language^=en]/"
                             "bestvideo[height<=480][vcodec^=avc1]+bestaudio[acodec^=mp4a]/bestvideo[height<=480]+bestaudio/"
                             "best[height<=480]/best"));
    // A language that is not a plain code never reaches the selector.
    EXPECT_FALSE(ContainerPlanner::buildPlaybackProfileSourceSelector(opt("en]/best[x"), 480, true, {}).contains("en]"));

    using RR = ContainerPlanner::RecodeRemux;
    // The pair is recode, then remux. A webm remux moves over to the recode side and leaves the
    // remux side empty.
    EXPECT_EQ(ContainerPlanner::promoteWebMRemuxToRecodeForPlatformFallback({}, opt("webm"), {}), (RR{QStringLiteral("webm"), std::nullopt}));
    // A recode already chosen wins over the webm in the last argument.
    EXPECT_EQ(ContainerPlanner::promoteWebMRemuxToRecodeForPlatformFallback(opt("mp4"), {}, opt("webm")), (RR{QStringLiteral("mp4"), std::nullopt}));
    // Only webm is promoted; an mkv remux passes through as it is.
    EXPECT_EQ(ContainerPlanner::promoteWebMRemuxToRecodeForPlatformFallback({}, opt("mkv"), opt("mp4")), (RR{std::nullopt, QStringLiteral("mkv")}));
}

TEST(YouTubeAttemptPolicyTest, AttemptsAndRetries)
{
    const YouTubeAttemptPolicy policy = YouTubeAttemptPolicy::builtIn(QStringLiteral("2023.03.04"));
    EXPECT_EQ(policy.revision, 1);
    EXPECT_TRUE(policy.hlsFallbackEnabled);
    EXPECT_EQ(policy.initialAttempt(false).authMode, YouTubeAuthMode::anonymous);
    // The text is trimmed and compared without regard to case, as " Premium_Only " shows. Each of
    // the three starts with the account, even though the policy puts anonymous first.
    for (const char* a : {"needs_auth", " Premium_Only ", "subscriber_only"})
        EXPECT_EQ(policy.initialAttempt(false, opt(a)).authMode, YouTubeAuthMode::authenticated) << a;
    EXPECT_EQ(policy.initialAttempt(false, opt("public")).authMode, YouTubeAuthMode::anonymous);
    // A copy with one flag turned, so the difference in the first mode comes from anonymousFirst
    // alone.
    YouTubeAttemptPolicy authenticatedFirst = policy;
    authenticatedFirst.anonymousFirst = false;
    EXPECT_EQ(authenticatedFirst.initialAttempt(false).authMode, YouTubeAuthMode::authenticated);

    const YouTubeAttempt anonymous = policy.initialAttempt(false);
    const YouTubeAttempt authenticated = authenticatedFirst.initialAttempt(false);
    // A switch goes to the other mode, at most once, and only before any byte has arrived: a
    // partial of 1 is enough to stop it. A membership error needs cookies to be worth a switch. An
    // unavailable format leads from authenticated to anonymous but not back. Forced attempts,
    // second attempts and network errors get no switch.
    const struct {
        const char* what;
        YouTubeAttempt attempt;
        DownloadErrorCode code;
        bool cookies;
        qint64 partial;
        std::optional<YouTubeAuthMode> next;
    } cases[] = {
        {"login", anonymous, DownloadErrorCode::loginRequired, false, 0, YouTubeAuthMode::authenticated},
        {"age", anonymous, DownloadErrorCode::ageRestricted, false, 0, YouTubeAuthMode::authenticated},
        {"denied", anonymous, DownloadErrorCode::accessDenied, false, 0, YouTubeAuthMode::authenticated},
        {"membership without cookies", anonymous, DownloadErrorCode::membershipRequired, false, 0, std::nullopt},
        {"membership with cookies", anonymous, DownloadErrorCode::membershipRequired, true, 0, YouTubeAuthMode::authenticated},
        {"format, anonymous", anonymous, DownloadErrorCode::formatUnavailable, true, 0, std::nullopt},
        {"format, authenticated", authenticated, DownloadErrorCode::formatUnavailable, false, 0, YouTubeAuthMode::anonymous},
        {"denied, authenticated", authenticated, DownloadErrorCode::accessDenied, false, 0, YouTubeAuthMode::anonymous},
        {"login, authenticated", authenticated, DownloadErrorCode::loginRequired, false, 0, std::nullopt},
        {"bytes moved", anonymous, DownloadErrorCode::loginRequired, false, 1, std::nullopt},
        {"second attempt", policy.recoveryAttempt(YouTubeAuthMode::anonymous, false), DownloadErrorCode::loginRequired, false, 0, std::nullopt},
        {"forced attempt", policy.initialAttempt(true), DownloadErrorCode::loginRequired, false, 0, std::nullopt},
        {"network", anonymous, DownloadErrorCode::networkTimeout, true, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // Asked of the same policy in all rows, also for attempts that began authenticated, so the
        // direction of the switch depends on the attempt and not on anonymousFirst.
        const auto next = policy.retryAfter(c.attempt, c.code, c.cookies, c.partial);
        // Has to stop on a mismatch, since the lines below dereference both optionals once next is
        // set.
        ASSERT_EQ(next.has_value(), c.next.has_value()) << c.what;
        if (next) {
            EXPECT_EQ(next->authMode, *c.next) << c.what;
            // The switched attempt has index 1, which is how a later failure can be told from that
            // of a first attempt.
            EXPECT_EQ(next->index, 1) << c.what;
        }
    }
    // Comes after the switched attempt, hence index 2. The mode passed in is kept, and an
    // authenticated attempt uses cookies on HLS too.
    const YouTubeAttempt hls = policy.hlsFallbackAttempt(true, YouTubeAuthMode::authenticated, false);
    EXPECT_EQ(hls.index, 2);
    EXPECT_EQ(hls.transport, YouTubeTransport::hls);
    EXPECT_TRUE(hls.usesCookies());
}

TEST(YouTubeAttemptPolicyTest, RemotePoliciesPickFixedValuesOnly)
{
    // Fixes the source and the version so that the cases differ in their JSON alone.
    const auto parse = [](const char* json) {
        return YouTubeAttemptPolicy::tryFromRemoteJson(YouTubePolicySource::remoteFresh, QString::fromUtf8(json),
                                                       QStringLiteral("2024.01.01"));
    };
    // Values that differ from the built-in policy, so each check shows that the field was read and
    // not left at its default.
    const auto good = parse(R"({"revision":7,"anonymous_first":false,"hls_fallback_enabled":false,"player_clients":["mweb","web"]})");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->revision, 7);
    EXPECT_FALSE(good->anonymousFirst);
    EXPECT_FALSE(good->hlsFallbackEnabled);
    EXPECT_EQ(good->playerClients, (QStringList{QStringLiteral("mweb"), QStringLiteral("web")}));
    EXPECT_EQ(good->source, YouTubePolicySource::remoteFresh);
    // The client list may be left out; the other three fields are required.
    EXPECT_TRUE(parse(R"({"revision":1,"anonymous_first":true,"hls_fallback_enabled":true})"));
    // One bad field refuses the whole policy; nothing is taken over in part. Numbers and flags
    // must have the right JSON type, so "2" and "yes" fail, and 1.5 is no revision. Client names
    // must be known and may not repeat. An unknown key is refused rather than ignored, which keeps
    // a remote policy from passing its own arguments to yt-dlp.
    for (const char* bad : {
             "", "[]", "{", R"({"revision":0,"anonymous_first":true,"hls_fallback_enabled":true})",
             R"({"revision":1.5,"anonymous_first":true,"hls_fallback_enabled":true})",
             R"({"revision":"2","anonymous_first":true,"hls_fallback_enabled":true})",
             R"({"revision":2,"anonymous_first":"yes","hls_fallback_enabled":true})",
             R"({"revision":2,"anonymous_first":true})",
             R"({"revision":2,"anonymous_first":true,"hls_fallback_enabled":true,"player_clients":["web;x"]})",
             R"({"revision":2,"anonymous_first":true,"hls_fallback_enabled":true,"player_clients":["web","web"]})",
             R"({"revision":2,"anonymous_first":true,"hls_fallback_enabled":true,"player_clients":"web"})",
             R"({"revision":2,"anonymous_first":true,"hls_fallback_enabled":true,"extra_args":"--exec id"})"})
        EXPECT_FALSE(parse(bad)) << bad;
    // The same three fields are accepted under remoteFresh above, so the JSON is not what is
    // refused here.
    EXPECT_FALSE(YouTubeAttemptPolicy::tryFromRemoteJson(YouTubePolicySource::builtIn,
                                                         QStringLiteral(R"({"revision":2,"anonymous_first":true,"hls_fallback_enabled":true})"),
                                                         QString()));
}

TEST(YouTubeAttemptPolicyTest, ReceiptsRoundTripAndMatchTheFirstAttempt)
{
    const YouTubeAttemptPolicy policy = YouTubeAttemptPolicy::builtIn(QStringLiteral("2023.03.04"));
    // Describes the anonymous first attempt of the built-in policy; the checks below compare it
    // with what a policy would start with now.
    const YouTubeExtractionReceipt receipt = policy.receiptFor(policy.initialAttempt(false));
    EXPECT_EQ(YouTubeExtractionReceipt::tryFromJson(receipt.toJson()), receipt);
    // Pins the stored spelling of the source. Changing it would make receipts already on disk
    // unreadable.
    EXPECT_EQ(receipt.toJson().value(QStringLiteral("policySource")).toString(), QStringLiteral("built_in"));
    EXPECT_TRUE(policy.receiptMatchesInitialAttempt(std::nullopt, &receipt));
    // With "needs_auth" the first attempt would be authenticated, so a receipt of an anonymous one
    // no longer fits.
    EXPECT_FALSE(policy.receiptMatchesInitialAttempt(QStringLiteral("needs_auth"), &receipt));
    // A null receipt is allowed and counts as no match.
    EXPECT_FALSE(policy.receiptMatchesInitialAttempt(std::nullopt, nullptr));
    // Everything but the yt-dlp version stays equal, so the version alone breaks the match.
    YouTubeAttemptPolicy newer = policy;
    newer.ytDlpVersion = QStringLiteral("2024.01.01");
    EXPECT_FALSE(newer.receiptMatchesInitialAttempt(std::nullopt, &receipt)) << "another yt-dlp runs another way";

    // Makes a spoiled receipt from the good one by setting one key. An undefined value means that
    // the key is to be absent, which is a different case from a key with a wrong value.
    const auto with = [&](const char* key, const QJsonValue& value) {
        // toJson gives a new object for each call, so the spoiled keys do not pile up.
        QJsonObject o = receipt.toJson();
        if (value.isUndefined())
            o.remove(QLatin1String(key));
        else
            o[QLatin1String(key)] = value;
        return QJsonValue(o);
    };
    // Covers wrong names, a missing key, an empty or numeric execution key, and revisions that are
    // zero, broken or text. "remote" is not a known source spelling. The last value is no object
    // at all; toObject turns it into an empty one, so its failure message would show only {}.
    for (const auto& bad : {with("authMode", QStringLiteral("guest")), with("authMode", QJsonValue::Undefined),
                            with("executionKey", QStringLiteral("")), with("executionKey", 5),
                            with("policyRevision", 0), with("policyRevision", 1.5), with("policyRevision", QStringLiteral("1")),
                            with("policySource", QStringLiteral("remote")), QJsonValue(QStringLiteral("receipt"))})
        EXPECT_FALSE(YouTubeExtractionReceipt::tryFromJson(bad)) << QJsonDocument(bad.toObject()).toJson().toStdString();
}

// A 403 has a phase only on a YouTube address: elsewhere neither a locator refresh nor a 403
// switch follows it.
TEST(YouTubeFollowUpTest, AForbiddenAnswerHasAPhaseOnlyOnAYouTubeAddress)
{
    const YouTubeAttemptPolicy policy = YouTubeAttemptPolicy::builtIn(QStringLiteral("2025.01.01"));
    // All flags a locator refresh relies on are set, so the rows differ only in the address and
    // the bytes.
    const QMap<QString, QString> forbidden{{QStringLiteral("looks_like_http_403"), QStringLiteral("true")},
                                           {QStringLiteral("youtube_locator_refresh_eligible"), QStringLiteral("true")},
                                           {QStringLiteral("youtube_identity_sidecar_valid"), QStringLiteral("true")},
                                           {QStringLiteral("youtube_recovery_checkpoint_valid"), QStringLiteral("true")},
                                           {QStringLiteral("youtube_recovery_receipt_valid"), QStringLiteral("true")}};
    // On YouTube 5000000 bytes put the 403 in the middle of the transfer, which a refresh can
    // continue, and 0 bytes put it before the transfer, which leads to a switch. Elsewhere there
    // is no phase. The last row still switches because an anonymous attempt denied at 0 bytes may
    // change mode whatever the address, as in the "denied" row of the retry table; with bytes
    // moved nothing follows.
    const struct {
        bool youtube;
        qint64 bytes;
        YouTubeHttp403Phase phase;
        YouTubeFollowUpKind kind;
    } cases[] = {
        {true, 5000000, YouTubeHttp403Phase::midTransfer, YouTubeFollowUpKind::locatorRefresh},
        {false, 5000000, YouTubeHttp403Phase::notApplicable, YouTubeFollowUpKind::none},
        {true, 0, YouTubeHttp403Phase::beforeTransfer, YouTubeFollowUpKind::authSwitch},
        {false, 0, YouTubeHttp403Phase::notApplicable, YouTubeFollowUpKind::authSwitch},
    };
    for (const auto& c : cases) {
        // Names the row when either check fails, since neither carries a message of its own.
        SCOPED_TRACE(testing::Message() << "youtube " << c.youtube << ", bytes " << c.bytes);
        YouTubeFollowUpFacts facts;
        facts.isYouTube = c.youtube;
        // An unforced anonymous first attempt, the kind that may still switch its mode.
        facts.attempt = policy.initialAttempt(false);
        facts.code = DownloadErrorCode::accessDenied;
        facts.details = YouTubeRecoveryDetails::read(forbidden);
        // The byte count is handed over here; the details map carries no partial_bytes.
        facts.observedBytes = c.bytes;
        // True for all rows, so an unknown workspace is never the reason a refresh is withheld.
        facts.workspaceKnown = true;
        const YouTubeFollowUp decided = decideYouTubeFollowUp(policy, facts);
        EXPECT_EQ(decided.phase, c.phase);
        EXPECT_EQ(decided.kind, c.kind);
    }
}
