// A YouTube download chain on one workspace with a fake yt-dlp replaying a transfer that hits
// HTTP 403: what the failure tells the caller, how the next run resumes the same bytes, and the
// guards that stop a run from mixing or losing them.
#include "bridge/bridge_test_support.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/downloads/data/datasources/yt_dlp_identity_sidecar.h"
#include "features/downloads/data/datasources/youtube_recovery_receipt.h"
#include "features/downloads/data/datasources/youtube_workspace_recovery.h"
#include "features/downloads/domain/entities/youtube_attempt_policy.h"
#include "features/downloads/domain/recovery/youtube_http_recovery.h"
#include "features/downloads/domain/recovery/youtube_recovery_details.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

constexpr const char* kUrl = "https://www.youtube.com/watch?v=abcdefghijk";
constexpr const char* kPart = "T.f137.mp4.part";

class YouTubeRecoveryRunTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        test::ensureNativeBridge();
        // Each run logs its arguments and then does what the "mode" file says: grow the partial
        // by N bytes and report progress, cut it short, do nothing, or finish; all but "finish"
        // end with yt-dlp's 403 failure.
        const QString script = QStringLiteral(
            "#!/bin/bash\nprintf '%s\\n' \"$@\" '--end--' >> '%1'\n"
            "ws=''; fmt=''; final=''\n"
            "while [ $# -gt 0 ]; do case \"$1\" in -P) ws=\"$2\"; shift;;"
            " --print-to-file) case \"$2\" in before_dl:*) fmt=\"$3\";; after_move:*) final=\"$3\";; esac; shift 2;; esac;"
            " shift; done\n"
            "printf \"$(cat '%2')\\n\" > \"$fmt\"\n"
            "mode=$(cat '%3'); part=\"$ws/%4\"\n"
            "case \"$mode\" in\n"
            " grow:*) head -c \"${mode#grow:}\" /dev/urandom >> \"$part\";"
            " echo '[download]  40.0% of 20.00KiB at 1.00KiB/s ETA 00:06'; sleep 0.5;;\n"
            " cut) truncate -s 100 \"$part\";;\n"
            " finish) head -c 3000 /dev/zero > \"$ws/T.mp4\"; echo \"$ws/T.mp4\" > \"$final\"; exit 0;;\n"
            "esac\n"
            "echo 'ERROR: unable to download video data: HTTP Error 403: Forbidden' >&2\nexit 1\n")
                                   .arg(argvLog(), env.path(QStringLiteral("formats")), env.path(QStringLiteral("mode")),
                                        QLatin1String(kPart));
        const QString path = env.writeFile(QStringLiteral("bin/yt-dlp"), script.toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setFormats("137+140\\thttps+https");
        YtDlpDataSourceDependencies deps;
        deps.tools = YtDlpTools::fixed(path, std::nullopt, QStringLiteral("2023.03.04"));
        deps.authTempDir = env.path(QStringLiteral("tmp"));
        deps.httpRecovery = recovery;
        ytdlp = std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
    }

    QString argvLog() const { return env.path(QStringLiteral("argv")); }
    void setMode(const QByteArray& mode) { env.writeFile(QStringLiteral("mode"), mode); }
    void setFormats(const QByteArray& line) { env.writeFile(QStringLiteral("formats"), line); }
    // The arguments of each run so far.
    QList<QStringList> runs() const
    {
        QFile f(argvLog());
        QList<QStringList> result{{}};
        if (!f.open(QIODevice::ReadOnly))
            return {};
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line == QLatin1String("--end--"))
                result.append(QStringList());
            else
                result.last() << line;
        }
        result.removeLast();
        return result;
    }
    static QString argAfter(const QStringList& args, const char* option)
    {
        const qsizetype i = args.indexOf(QLatin1String(option));
        return i >= 0 ? args.value(i + 1) : QString();
    }

    YtDlpDownloadRequest request(int processAttemptIndex, const std::optional<QString>& workspace) const
    {
        YtDlpDownloadRequest r;
        r.downloadId = 31;
        r.url = QLatin1String(kUrl);
        r.outputDir = env.path(QStringLiteral("save"));
        r.format = QStringLiteral("bv*+ba/b");
        r.youtubeAttempt = YouTubeAttemptPolicy::builtIn(QString()).initialAttempt(false);
        r.youtubeRecoveryChainId = QStringLiteral("chain-0123456789");
        r.youtubeProcessAttemptIndex = processAttemptIndex;
        r.existingTempDir = workspace;
        return r;
    }

    struct Outcome {
        QString workspace;
        std::optional<YtDlpTerminalEvent> terminal;
        // Whether the refresh announcement ended while the run was still going.
        bool clearedBeforeEnd = false;
        QList<QHash<qint64, int>> announced;
    };
    Outcome run(YtDlpDownloadRequest r)
    {
        auto outcome = std::make_shared<Outcome>();
        r.onTempDir = [outcome](QString w) -> QCoro::Task<void> {
            outcome->workspace = w;
            co_return;
        };
        auto download = ytdlp->downloadWithProgress(r);
        QObject context;
        QObject::connect(recovery.get(), &YouTubeHttpRecovery::activeChanged, &context,
                         [outcome, download](const QHash<qint64, int>& active) {
                             outcome->announced << active;
                             if (active.isEmpty() && !download->isFinished())
                                 outcome->clearedBeforeEnd = true;
                         });
        download->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return download->isFinished(); }, 30000));
        outcome->terminal = download->terminal();
        return *outcome;
    }
    static YtDlpException errorOf(const Outcome& outcome)
    {
        if (outcome.terminal)
            if (const auto* error = std::get_if<YtDlpDownloadError>(&*outcome.terminal))
                return error->error;
        ADD_FAILURE() << "the run did not fail";
        return YtDlpException(YtDlpErrorType::unknown, QString());
    }
    qint64 partSize(const QString& workspace) const { return QFileInfo(QDir(workspace).filePath(QLatin1String(kPart))).size(); }

    std::shared_ptr<YouTubeHttpRecovery> recovery = std::make_shared<YouTubeHttpRecovery>();
    std::shared_ptr<YtDlpDataSourceImpl> ytdlp;
};

} // namespace

TEST_F(YouTubeRecoveryRunTest, A403MidTransferLeavesAWorkspaceThatTheNextRunsResumeOrProtect)
{
    // The first attempt moves 4 KiB and gets a 403: the workspace is fit for a locator refresh.
    setMode("grow:4096");
    const Outcome first = run(request(0, std::nullopt));
    const YouTubeRecoveryDetails d1 = YouTubeRecoveryDetails::read(errorOf(first).details());
    EXPECT_TRUE(d1.looksLikeHttp403);
    EXPECT_EQ(d1.partialBytes, 4096);
    EXPECT_TRUE(d1.identitySidecarValid);
    EXPECT_TRUE(d1.recoveryCheckpointValid);
    EXPECT_TRUE(d1.recoveryReceiptValid);
    EXPECT_TRUE(d1.locatorRefreshEligible);
    EXPECT_FALSE(d1.httpRecoveryHandled);
    EXPECT_EQ(errorOf(first).details().value(QStringLiteral("youtube_http_recovery_handled")), QStringLiteral("false"));
    EXPECT_EQ(d1.locatorRefreshesUsed, 0);
    EXPECT_EQ(d1.selectedFormatIdentity, QStringLiteral("137+140"));
    EXPECT_FALSE(d1.source);
    EXPECT_TRUE(first.announced.isEmpty()) << "a first attempt is no refresh";
    const QString ws = first.workspace;
    EXPECT_TRUE(YouTubeRecoveryCheckpoint::hasCheckpoint(ws));

    // The refresh resumes the same bytes with the formats they were made of, announced as
    // refresh 1 until bytes flow, and gets further before the next 403.
    setMode("grow:4096");
    const Outcome second = run(request(1, ws));
    ASSERT_EQ(runs().size(), 2);
    EXPECT_EQ(argAfter(runs().at(0), "-f"), QStringLiteral("bv*+ba/b"));
    EXPECT_EQ(argAfter(runs().at(1), "-f"), QStringLiteral("137+140"));
    ASSERT_FALSE(second.announced.isEmpty());
    EXPECT_EQ(second.announced.first(), (QHash<qint64, int>{{31, 1}}));
    EXPECT_TRUE(second.clearedBeforeEnd);
    EXPECT_TRUE(recovery->active().isEmpty());
    const YouTubeRecoveryDetails d2 = YouTubeRecoveryDetails::read(errorOf(second).details());
    EXPECT_EQ(d2.locatorRefreshesUsed, 1);
    EXPECT_TRUE(d2.locatorRefreshEligible);
    EXPECT_TRUE(d2.workspaceValid());
    EXPECT_FALSE(d2.source);
    EXPECT_EQ(partSize(ws), 8192);
    const auto receipt = YouTubeRecoveryReceipt::read(ws);
    ASSERT_TRUE(receipt);
    ASSERT_EQ(receipt->attempts.size(), 2);
    EXPECT_EQ(receipt->attempts[1].reason, QStringLiteral("locator_refresh"));
    EXPECT_EQ(receipt->attempts[1].checkpoints.value(0).checkpointBytes, 8192);

    // A refresh that spoils the bytes does not get past its checkpoint: the bytes are put back
    // and the failure names the progress guard, no longer eligible for another refresh.
    setMode("cut");
    const Outcome third = run(request(2, ws));
    const YouTubeRecoveryDetails d3 = YouTubeRecoveryDetails::read(errorOf(third).details());
    EXPECT_EQ(d3.source, QStringLiteral("youtube_recovery_progress_guard"));
    EXPECT_FALSE(d3.locatorRefreshEligible);
    EXPECT_TRUE(d3.recoveryReceiptValid);
    EXPECT_EQ(d3.locatorRefreshesUsed, 2);
    EXPECT_EQ(partSize(ws), 8192);

    // Bytes cut short while nothing ran (a crash) are put back before a manual retry, which
    // starts a new recovery cycle: its refresh is number 1 again.
    ASSERT_TRUE(QFile::resize(QDir(ws).filePath(QLatin1String(kPart)), 100));
    setMode("grow:4096");
    YtDlpDownloadRequest retry = request(0, ws);
    retry.newHttpRecoveryCycle = true;
    const Outcome manual = run(retry);
    ASSERT_FALSE(manual.announced.isEmpty());
    EXPECT_EQ(manual.announced.first(), (QHash<qint64, int>{{31, 1}}));
    EXPECT_EQ(partSize(ws), 8192 + 4096);
    EXPECT_EQ(YouTubeRecoveryDetails::read(errorOf(manual).details()).locatorRefreshesUsed, 1);
    EXPECT_EQ(YouTubeRecoveryReceipt::read(ws)->attempts.last().processAttemptIndex, 3);

    // The workspace now claims another video: the run does not start and the bytes stay.
    YtDlpIdentitySidecar other = *YtDlpIdentitySidecar::read(ws);
    other.url = QStringLiteral("https://youtu.be/zzzzzzzzzzz");
    ASSERT_TRUE(other.write(ws));
    const Outcome fourth = run(request(4, ws));
    EXPECT_EQ(YouTubeRecoveryDetails::read(errorOf(fourth).details()).source,
              QStringLiteral("youtube_recovery_identity_guard"));
    EXPECT_EQ(runs().size(), 4);
    EXPECT_EQ(partSize(ws), 8192 + 4096);
}

TEST_F(YouTubeRecoveryRunTest, FormatsOtherThanThePinnedOnesTripTheIdentityGuard)
{
    setMode("grow:2048");
    const Outcome first = run(request(0, std::nullopt));
    ASSERT_TRUE(YtDlpIdentitySidecar::read(first.workspace));
    // yt-dlp reports formats other than the pinned ones (a selector it rewrote, say): nothing is
    // promoted and the sidecar keeps the formats of the bytes.
    setFormats("22\\thttps");
    setMode("finish");
    const Outcome second = run(request(1, first.workspace));
    EXPECT_EQ(YouTubeRecoveryDetails::read(errorOf(second).details()).source,
              QStringLiteral("youtube_recovery_identity_guard"));
    EXPECT_EQ(YtDlpIdentitySidecar::read(first.workspace)->formatIds, (QStringList{QStringLiteral("137"), QStringLiteral("140")}));
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("save/T.mp4"))));

    // A sidecar whose ids read as selector syntax pins nothing: the stored selector stays.
    YtDlpIdentitySidecar odd = *YtDlpIdentitySidecar::read(first.workspace);
    odd.formatIds = {QStringLiteral("bv*[height<=144]/worst")};
    ASSERT_TRUE(odd.write(first.workspace));
    setFormats("137+140\\thttps+https");
    setMode("grow:10");
    run(request(2, first.workspace));
    EXPECT_EQ(argAfter(runs().last(), "-f"), QStringLiteral("bv*+ba/b"));
}

TEST_F(YouTubeRecoveryRunTest, TheHlsFallbackWorksApartAndKeepsTheDirectCheckpoint)
{
    setMode("grow:4096");
    const Outcome first = run(request(0, std::nullopt));
    const QString ws = first.workspace;
    const QByteArray checkpointBefore = [&] {
        QFile f(QDir(ws).filePath(QLatin1String(kPart) + QLatin1String(YouTubeRecoveryCheckpoint::kSuffix)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_EQ(checkpointBefore.size(), 4096);

    YtDlpDownloadRequest r = request(2, ws);
    r.youtubeHlsFallback = true;
    r.youtubeAttempt = YouTubeAttemptPolicy::builtIn(QString()).hlsFallbackAttempt(true, YouTubeAuthMode::anonymous, false);
    setFormats("hls-720\\tm3u8_native");
    setMode("grow:1000");
    const Outcome fallback = run(r);
    const QStringList args = runs().last();
    EXPECT_EQ(argAfter(args, "-P"), QDir(ws).filePath(QStringLiteral("hls-fallback")));
    EXPECT_EQ(argAfter(args, "-f"), QStringLiteral("bv*[protocol^=m3u8]+ba[protocol^=m3u8]/b[protocol^=m3u8]"));
    EXPECT_TRUE(fallback.announced.isEmpty());
    EXPECT_EQ(partSize(ws), 4096) << "the direct partial is untouched";
    EXPECT_EQ(YtDlpIdentitySidecar::read(ws)->formatIds, (QStringList{QStringLiteral("137"), QStringLiteral("140")}));
    EXPECT_TRUE(ytdlp->hasOrphanedHlsPartial(ws));
    const auto receipt = YouTubeRecoveryReceipt::read(ws);
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->attempts.last().reason, QStringLiteral("hls_fallback"));
    EXPECT_TRUE(receipt->hasFailedHlsFallback());
    EXPECT_FALSE(YouTubeRecoveryDetails::read(errorOf(fallback).details()).locatorRefreshEligible);

    // A reported outcome lands in the chain's receipt with its code.
    YouTubeAttemptOutcome reported;
    reported.recoveryChainId = QStringLiteral("chain-0123456789");
    reported.recoveryReason = QStringLiteral("hls_fallback");
    reported.processAttemptIndex = receipt->attempts.last().processAttemptIndex;
    reported.errorCode = DownloadErrorCode::accessDenied;
    ytdlp->emitYouTubeAttemptOutcome(*r.youtubeAttempt, false, reported);
    EXPECT_EQ(YouTubeRecoveryReceipt::read(ws)->attempts.last().errorCode, QStringLiteral("accessDenied"));
}
