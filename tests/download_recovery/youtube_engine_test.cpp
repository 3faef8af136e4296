// The YouTube side of the yt-dlp engine with a fake yt-dlp: policy resolution, attempt outcomes,
// anonymous analyses and their receipts, HLS attempts and the workspace identity.
#include "bridge/bridge_test_support.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/downloads/data/datasources/yt_dlp_identity_sidecar.h"
#include "features/downloads/domain/entities/youtube_extraction_receipt.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Runs the real data source against a bash script in place of yt-dlp, then checks the arguments
// the script got, what the workspace holds and which analytics events came out. engine() writes
// the script and wires the data source's callbacks to the fixture, which collects events and
// policy lookups and supplies the remote policy. Downloads go through runAndWorkspace(), which
// waits for the end and hands back the workspace path. Each script run overwrites the argument
// log, so a test has to read it before starting the next run.
class YouTubeEngineTest : public test::TempEnvTest {
protected:
    void SetUp() override { test::ensureNativeBridge(); }

    QString log() const { return env.path(QStringLiteral("argv")); }
    QStringList loggedArgs() const
    {
        // The script writes one argument per line, and empty arguments are lost in the split. A
        // log that can't be opened gives an empty list, so a check that an option is absent also
        // passes when nothing was logged.
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    }

    // A yt-dlp that logs its arguments, writes the chosen formats where asked, leaves partial
    // bytes and fails with a 403; an analysis prints a small YouTube answer.
    std::shared_ptr<YtDlpDataSourceImpl> engine(const QString& formatLine)
    {
        // The search for --dump-json comes first, so an analysis exits with 0 before any workspace
        // is touched. A download takes its directory from -P and the format file from the
        // before_dl print; other --print-to-file pairs are skipped whole. formatLine then serves
        // as a printf format, which turns a backslash and t into a tab: 18\thttps is stored as 18,
        // tab, https. The 2048 bytes in v.mp4.part are what the failed run leaves behind.
        const QString script = QStringLiteral(
            "#!/bin/bash\nprintf '%s\\n' \"$@\" > '%1'\n"
            "for a in \"$@\"; do [ \"$a\" = --dump-json ] && { echo '{\"id\":\"abc\",\"title\":\"T\",\"extractor_key\":\"Youtube\"}'; exit 0; }; done\n"
            "ws=''; fmt=''\n"
            "while [ $# -gt 0 ]; do case \"$1\" in -P) ws=\"$2\"; shift;;"
            " --print-to-file) case \"$2\" in before_dl:*) fmt=\"$3\";; esac; shift 2;; esac; shift; done\n"
            "printf '%2\\n' > \"$fmt\"\n"
            "head -c 2048 /dev/zero > \"$ws/v.mp4.part\"\n"
            "echo 'ERROR: unable to download video data: HTTP Error 403: Forbidden' >&2\nexit 1\n")
                                   .arg(log(), formatLine);
        const QString path = env.writeFile(QStringLiteral("bin/yt-dlp"), script.toUtf8());
        // The script is started as a program and needs the execute bit. setPermissions replaces
        // the whole set, so read and write have to be named again.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        YtDlpDataSourceDependencies deps;
        // This version is what the policy loader receives, so the policies that tests build or
        // compare for it must use the same string.
        deps.tools = YtDlpTools::fixed(path, std::nullopt, QStringLiteral("2023.03.04"));
        deps.authTempDir = env.path(QStringLiteral("tmp"));
        deps.analytics = [this](QString event, QVariantMap properties) { events << qMakePair(event, properties); };
        // The lambda reads the remote member at the moment of the call, so a test can change the
        // policy after the engine exists. An empty member stands for no remote policy.
        deps.remotePolicyLoader = [this](QString version) -> QCoro::Task<std::optional<YouTubeAttemptPolicy>> {
            loaderVersions << version;
            co_return std::optional<YouTubeAttemptPolicy>(remote); // a copy: co_return of a member moves it
        };
        return std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
    }

    std::optional<QString> runAndWorkspace(const std::shared_ptr<YtDlpDataSourceImpl>& ytdlp, YtDlpDownloadRequest r)
    {
        // The string is shared with the callback because the request may outlive this function:
        // after a timeout the run can still be going and report its directory later.
        auto workspace = std::make_shared<QString>();
        r.onTempDir = [workspace](QString w) -> QCoro::Task<void> {
            *workspace = w;
            co_return;
        };
        r.outputDir = env.path(QStringLiteral("save"));
        auto run = ytdlp->downloadWithProgress(r);
        run->start();
        // Waiting this way keeps the event loop turning, which the process and the coroutines need
        // to make progress. No value means 30 seconds passed without an end; an empty string would
        // mean the run ended without naming a workspace.
        if (!QTest::qWaitFor([&] { return run->isFinished(); }, 30000))
            return std::nullopt;
        return *workspace;
    }

    QList<QPair<QString, QVariantMap>> events;
    QStringList loaderVersions;
    std::optional<YouTubeAttemptPolicy> remote;
};

} // namespace

TEST_F(YouTubeEngineTest, ResolvesTheRemotePolicyElseTheBuiltIn)
{
    auto ytdlp = engine(QStringLiteral("18\\thttps"));
    const YouTubeAttemptPolicy builtIn = test::awaitTask(ytdlp->resolveYouTubeAttemptPolicy());
    EXPECT_EQ(builtIn, YouTubeAttemptPolicy::builtIn(QStringLiteral("2023.03.04")));
    EXPECT_EQ(loaderVersions, QStringList{QStringLiteral("2023.03.04")});
    remote = YouTubeAttemptPolicy::tryFromRemoteJson(
        YouTubePolicySource::remoteFresh,
        QStringLiteral(R"({"revision":3,"anonymous_first":true,"hls_fallback_enabled":false,"player_clients":["mweb"]})"),
        QStringLiteral("2023.03.04"));
    ASSERT_TRUE(remote);
    // The same instance gave the built-in policy a moment ago, so this holds only if that fallback
    // does not stick once a remote policy turns up.
    EXPECT_EQ(test::awaitTask(ytdlp->resolveYouTubeAttemptPolicy()), *remote);
}

TEST_F(YouTubeEngineTest, AnAnonymousAnalysisGoesWithoutCookiesAndCarriesItsReceipt)
{
    remote = YouTubeAttemptPolicy::tryFromRemoteJson(
        YouTubePolicySource::remoteStale,
        QStringLiteral(R"({"revision":3,"anonymous_first":true,"hls_fallback_enabled":true,"player_clients":["mweb","web"]})"),
        QStringLiteral("2023.03.04"));
    auto ytdlp = engine(QStringLiteral("18\\thttps"));
    YtDlpExtractOptions options;
    // With both cookie sources set in the options, their absence from the arguments has to come
    // from the anonymous attempt.
    options.cookiesFromBrowser = QStringLiteral("firefox");
    options.cookiesFile = env.writeFile(QStringLiteral("cookies.txt"), "# Netscape HTTP Cookie File\n");
    options.youtubeAttempt = remote->initialAttempt(false);
    const YtDlpVideoInfo info = test::awaitTask(ytdlp->extractInfo(QStringLiteral("https://www.youtube.com/watch?v=abc"), options));
    const QStringList args = loggedArgs();
    EXPECT_FALSE(args.contains(QStringLiteral("--cookies-from-browser")));
    EXPECT_FALSE(args.contains(QStringLiteral("--cookies")));
    // This also shows that the log was really read, which the two absence checks above can't tell.
    EXPECT_TRUE(args.contains(QStringLiteral("youtube:player_client=mweb,web")));
    ASSERT_TRUE(info.youtubeExtractionReceipt);
    EXPECT_EQ(info.youtubeExtractionReceipt->authMode, YouTubeAuthMode::anonymous);
    EXPECT_EQ(info.youtubeExtractionReceipt->policySource, YouTubePolicySource::remoteStale);
    EXPECT_TRUE(remote->receiptMatchesInitialAttempt(std::nullopt, info.youtubeExtractionReceipt.get()));

    // The same options without an attempt are the counterpart: the cookies file is passed on and
    // no receipt is made.
    options.youtubeAttempt.reset();
    const YtDlpVideoInfo plain = test::awaitTask(ytdlp->extractInfo(QStringLiteral("https://www.youtube.com/watch?v=abc"), options));
    EXPECT_FALSE(plain.youtubeExtractionReceipt);
    EXPECT_TRUE(loggedArgs().contains(QStringLiteral("--cookies")));
}

TEST_F(YouTubeEngineTest, AnHlsAttemptTakesHlsFormatsAndItsPartialBytesAreKnownAsHls)
{
    // These are the formats the script reports as chosen, and they differ from the 137+140 in the
    // request. The sidecar must record the reported ones, split at the plus sign into hls-720 and
    // hls-audio, because the partial bytes belong to them.
    auto ytdlp = engine(QStringLiteral("hls-720+hls-audio\\tm3u8_native+m3u8_native"));
    YtDlpDownloadRequest r;
    r.downloadId = 31;
    r.url = QStringLiteral("https://www.youtube.com/watch?v=abc");
    r.format = QStringLiteral("137+140");
    r.youtubeAttempt = YouTubeAttemptPolicy::builtIn(QString()).hlsFallbackAttempt(true, YouTubeAuthMode::anonymous, false);
    const auto workspace = runAndWorkspace(ytdlp, r);
    ASSERT_TRUE(workspace);
    const QStringList args = loggedArgs();
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("-f")) + 1),
              QStringLiteral("bv*[protocol^=m3u8]+ba[protocol^=m3u8]/b[protocol^=m3u8]"));
    const auto sidecar = YtDlpIdentitySidecar::read(*workspace);
    ASSERT_TRUE(sidecar);
    EXPECT_EQ(sidecar->formatIds, (QStringList{QStringLiteral("hls-720"), QStringLiteral("hls-audio")}));
    EXPECT_EQ(sidecar->authMode, YouTubeAuthMode::anonymous);
    EXPECT_TRUE(ytdlp->hasOrphanedHlsPartial(*workspace));

    // This rewrites the script at the same path, so the first engine would run the new one too;
    // from here on it is only asked about workspaces.
    auto direct = engine(QStringLiteral("137+140\\thttps+https"));
    r.youtubeAttempt.reset();
    const auto directWorkspace = runAndWorkspace(direct, r);
    ASSERT_TRUE(directWorkspace);
    // The script leaves the same v.mp4.part in both workspaces. What separates the two answers is
    // the recorded protocols, m3u8_native against https.
    EXPECT_FALSE(direct->hasOrphanedHlsPartial(*directWorkspace));
    EXPECT_FALSE(direct->hasOrphanedHlsPartial(std::nullopt));

    // A sidecar that is not of the expected shape reads as none.
    QFile::remove(QDir(*workspace).filePath(QLatin1String(YtDlpIdentitySidecar::kFileName)));
    // writeFile takes a path relative to the environment's root, so the absolute workspace path is
    // converted first. The single number among the protocols makes the whole sidecar read as none,
    // not just that entry.
    env.writeFile(QDir(env.root()).relativeFilePath(QDir(*workspace).filePath(QLatin1String(YtDlpIdentitySidecar::kFileName))),
                  R"({"downloadId":31,"url":"x","formatIds":["a"],"protocols":[7]})");
    EXPECT_FALSE(YtDlpIdentitySidecar::read(*workspace));
    // The partial file is still there, but without a readable sidecar nothing says it is HLS, so
    // the answer turns to false.
    EXPECT_FALSE(ytdlp->hasOrphanedHlsPartial(*workspace));
}

TEST_F(YouTubeEngineTest, AYouTubeAttemptDownloadsWithItsPolicysPlayerClients)
{
    const auto clientsArgument = [this]() -> QString {
        const QStringList args = loggedArgs();
        const qsizetype at = args.indexOf(QStringLiteral("--extractor-args"));
        return at < 0 ? QString() : args.value(at + 1);
    };
    YtDlpDownloadRequest r;
    r.downloadId = 32;
    r.url = QStringLiteral("https://www.youtube.com/watch?v=abc");
    r.format = QStringLiteral("137+140");
    struct Case {
        const char* policyClients; // the remote policy's list; null for the built-in policy
        bool attempt;
        // An empty string means that no --extractor-args was passed, as clientsArgument() gives an
        // empty string when the option is missing.
        const char* expected;
    };
    // The two rows with tv differ only in the attempt, so the second shows that a remote policy
    // alone does not reach the command line. The last row shows that the built-in policy adds no
    // client list even with an attempt.
    for (const Case& c : {Case{R"(["mweb","web"])", true, "youtube:player_client=mweb,web"},
                          Case{R"(["tv"])", true, "youtube:player_client=tv"}, Case{R"(["tv"])", false, ""},
                          Case{nullptr, true, ""}}) {
        SCOPED_TRACE(std::string(c.policyClients ? c.policyClients : "built-in") + (c.attempt ? " attempt" : " plain"));
        // The remote policy and the request live on across the rows, so both are reset before a
        // row sets its own.
        remote.reset();
        if (c.policyClients)
            remote = YouTubeAttemptPolicy::tryFromRemoteJson(
                YouTubePolicySource::remoteFresh,
                QStringLiteral(R"({"revision":4,"anonymous_first":true,"hls_fallback_enabled":true,"player_clients":%1})")
                    .arg(QLatin1String(c.policyClients)),
                QStringLiteral("2023.03.04"));
        r.youtubeAttempt.reset();
        if (c.attempt)
            r.youtubeAttempt = (remote ? *remote : YouTubeAttemptPolicy::builtIn(QString())).initialAttempt(false);
        // This literal holds a real tab where other tests pass a backslash and t; printf writes a
        // tab for either.
        auto ytdlp = engine(QStringLiteral("137+140\thttps+https"));
        ASSERT_TRUE(runAndWorkspace(ytdlp, r));
        EXPECT_EQ(clientsArgument(), QString::fromLatin1(c.expected));
    }
}

TEST_F(YouTubeEngineTest, MalformedAttemptOutcomesAreDropped)
{
    auto ytdlp = engine(QStringLiteral("18\\thttps"));
    const YouTubeAttempt attempt;
    // Starts from an outcome that is accepted and applies one change, so a dropped row can be
    // blamed on that change alone.
    auto outcome = [](auto change) {
        YouTubeAttemptOutcome o;
        o.recoveryChainId = QStringLiteral("chain_0123-abc");
        change(o);
        return o;
    };
    // A missing chain id is fine, but one that is present and malformed, such as the three
    // characters of abc, drops the whole event and not just the field.
    const struct {
        const char* what;
        YouTubeAttemptOutcome outcome;
        bool kept;
    } cases[] = {
        {"well formed", outcome([](YouTubeAttemptOutcome&) {}), true},
        {"no chain id", outcome([](YouTubeAttemptOutcome& o) { o.recoveryChainId.reset(); }), true},
        {"short chain id", outcome([](YouTubeAttemptOutcome& o) { o.recoveryChainId = QStringLiteral("abc"); }), false},
        {"chain id with a space", outcome([](YouTubeAttemptOutcome& o) { o.recoveryChainId = QStringLiteral("chain 0123456"); }), false},
        {"unknown reason", outcome([](YouTubeAttemptOutcome& o) { o.recoveryReason = QStringLiteral("retry"); }), false},
        {"negative index", outcome([](YouTubeAttemptOutcome& o) { o.processAttemptIndex = -1; }), false},
        {"negative bytes", outcome([](YouTubeAttemptOutcome& o) { o.partialBytes = -5; }), false},
        {"long revision", outcome([](YouTubeAttemptOutcome& o) { o.engineRevision = QString(257, QLatin1Char('r')); }), false},
        {"hls fallback", outcome([](YouTubeAttemptOutcome& o) { o.recoveryReason = QStringLiteral("hls_fallback"); }), true},
    };
    for (const auto& c : cases) {
        events.clear();
        ytdlp->emitYouTubeAttemptOutcome(attempt, false, c.outcome);
        EXPECT_EQ(events.size(), c.kept ? 1 : 0) << c.what;
    }
    events.clear();
    // No chain id is set, which the table above shows to be accepted. The event must carry the
    // error code by name, and its auth mode comes from the default-made attempt.
    YouTubeAttemptOutcome failed;
    failed.errorCode = DownloadErrorCode::loginRequired;
    ytdlp->emitYouTubeAttemptOutcome(attempt, false, failed);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].first, QStringLiteral("youtube_attempt_outcome"));
    EXPECT_EQ(events[0].second.value(QStringLiteral("error_code")).toString(), QStringLiteral("loginRequired"));
    EXPECT_EQ(events[0].second.value(QStringLiteral("auth_mode")).toString(), QStringLiteral("anonymous"));
}
