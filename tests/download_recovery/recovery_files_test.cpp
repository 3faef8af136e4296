// The files a workspace keeps for recovery: the promotion receipt a start after a crash reconciles
// with, and checkpoint copies of partial bytes.
#include "features/downloads/data/datasources/youtube_promotion_receipt.h"
#include "features/downloads/data/datasources/youtube_recovery_checkpoint.h"
#include "features/downloads/data/datasources/youtube_recovery_receipt.h"
#include "features/downloads/domain/recovery/youtube_recovery_details.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Fixture for the workspace's recovery files. The tests put receipts, partials and checkpoints
// into ws and finished outputs into save. Both folders lie under env, so a name such as
// "ws/v.part" given to env.writeFile and a path built from ws reach the same file.
class RecoveryFilesTest : public test::TempEnvTest {
protected:
    // Computed while the fixture is constructed, before SetUp runs, so these two only name the
    // folders; SetUp creates them.
    QString ws = env.path(QStringLiteral("ws"));
    QString save = env.path(QStringLiteral("save"));
    void SetUp() override
    {
        QDir().mkpath(ws);
        QDir().mkpath(save);
    }
    // A file that cannot be opened reads as "<missing>" rather than as empty bytes, so a failed
    // comparison tells an absent file from an empty one.
    QByteArray readAll(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Puts raw JSON in place without the receipt's own write(), so a test can store content that
    // write() would not produce. The name spelled out here has to equal
    // YouTubePromotionReceipt::kFileName: otherwise the valid receipt written earlier would stay
    // in force and the refused rows for download 42 would fail.
    void writeReceipt(const QByteArray& json) const { env.writeFile(QStringLiteral("ws/.youtube-promotion-receipt.json"), json); }
};

} // namespace

TEST_F(RecoveryFilesTest, ReconcilesOnlyAPromotedOutputOfTheRecordedSize)
{
    // The size on disk, 1234 bytes, is what the recorded byte count is compared with. The name
    // carries a space and brackets, which must come back unchanged in the reconciled path.
    env.writeFile(QStringLiteral("save/clip (1).mp4"), QByteArray(1234, 'v'));
    const YouTubePromotionReceipt promoted{42, QStringLiteral("clip (1).mp4"), 1234, true, true};
    ASSERT_TRUE(promoted.write(ws));
    EXPECT_TRUE(YouTubePromotionReceipt::hasReceipt(ws));
    EXPECT_EQ(YouTubePromotionReceipt::reconcile(ws, 42, save),
              (YouTubePromotionReceipt::Reconciled{QDir(save).filePath(QStringLiteral("clip (1).mp4")), 1234, true}));

    // Except for the row that is not JSON, each row spoils one thing a promoted receipt needs. The
    // first has acceptable content but is asked about as download 43. The wrong size is off by a
    // single byte, 1235 against 1234. The staged row matches the file on disk completely and is
    // refused for its state alone.
    const struct {
        const char* what;
        QByteArray json;
        qint64 id;
    } refused[] = {
        {"another download", R"({"downloadId":42,"outputName":"clip (1).mp4","bytes":1234,"hlsVideoFallback":true,"state":"promoted"})", 43},
        {"a wrong size", R"({"downloadId":42,"outputName":"clip (1).mp4","bytes":1235,"hlsVideoFallback":false,"state":"promoted"})", 42},
        {"a path out of the folder", R"({"downloadId":42,"outputName":"../x","bytes":1234,"hlsVideoFallback":false,"state":"promoted"})", 42},
        {"a nested path", R"({"downloadId":42,"outputName":"a/clip (1).mp4","bytes":1234,"hlsVideoFallback":false,"state":"promoted"})", 42},
        {"only staged", R"({"downloadId":42,"outputName":"clip (1).mp4","bytes":1234,"hlsVideoFallback":false,"state":"staged"})", 42},
        {"a missing file", R"({"downloadId":42,"outputName":"gone.mp4","bytes":1234,"hlsVideoFallback":false,"state":"promoted"})", 42},
        {"a wrong type", R"({"downloadId":"42","outputName":"clip (1).mp4","bytes":1234,"hlsVideoFallback":false,"state":"promoted"})", 42},
        {"not JSON", "clip (1).mp4", 42},
    };
    for (const auto& c : refused) {
        // Overwrites the receipt of the row before, while save/clip (1).mp4 stays as it is, so
        // only the JSON and the id differ between rows.
        writeReceipt(c.json);
        EXPECT_FALSE(YouTubePromotionReceipt::reconcile(ws, c.id, save)) << c.what;
    }
    // The last row left text that is not JSON in the file. Presence is a separate question from
    // validity, so the file has to go before hasReceipt can be expected to say false.
    QFile::remove(QDir(ws).filePath(QLatin1String(YouTubePromotionReceipt::kFileName)));
    EXPECT_FALSE(YouTubePromotionReceipt::hasReceipt(ws));
}

TEST_F(RecoveryFilesTest, ACheckpointRestoresSpoiledPartialBytes)
{
    // writeFile returns the path, kept for reading the partial back later. The good bytes are 5000
    // times 'g', so they differ from the later spoiled bytes in both content and length.
    const QString part = env.writeFile(QStringLiteral("ws/v.f137.mp4.part"), QByteArray(5000, 'g'));
    EXPECT_TRUE(YouTubeRecoveryCheckpoint::hasWorkingMediaPartial(ws));
    // A partial on its own is not a checkpoint: the two checks look for different files, and only
    // create below makes the second one true.
    EXPECT_FALSE(YouTubeRecoveryCheckpoint::hasCheckpoint(ws));
    const auto entry = YouTubeRecoveryCheckpoint::create(ws, QStringLiteral("v.f137.mp4.part"));
    // Must stop the test on failure, because the optional entry is dereferenced from here on.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->checkpointBytes, 5000);
    EXPECT_TRUE(YouTubeRecoveryCheckpoint::hasCheckpoint(ws));

    // Longer than the checkpoint on purpose: a restore that wrote 5000 bytes over the file without
    // cutting it would leave 2000 'X' at the end, and the final comparison would catch that.
    env.writeFile(QStringLiteral("ws/v.f137.mp4.part"), QByteArray(7000, 'X')); // a refreshed address served other bytes
    YouTubeRecoveryCheckpointEntry wrongSize = *entry;
    wrongSize.checkpointBytes = 4999;
    // The first entry is good and is accepted alone further down; only the second, with 4999
    // instead of 5000, is wrong. The list therefore has to be checked as a whole before any file
    // is touched. Restoring entry by entry would already have replaced the partial when the second
    // one failed.
    EXPECT_FALSE(YouTubeRecoveryCheckpoint::restore({*entry, wrongSize}, ws));
    EXPECT_EQ(readAll(part), QByteArray(7000, 'X')) << "a mismatch changes nothing";

    // Lies next to ws, so "../outside.part" seen from the workspace names a file that really
    // exists, and its content shows whether a restore reached it.
    const QString outside = env.writeFile(QStringLiteral("outside.part"), "keep");
    // The pairs leave the folder through the working path, through the checkpoint path and through
    // an absolute working path. Only the first pair needs its type written out: it fixes the
    // element type of the list, and the bare braces after it convert to that type.
    for (const auto& [working, checkpoint] :
         {std::pair<const char*, const char*>{"../outside.part", "v.f137.mp4.part.tarvo-checkpoint"},
          {"v.f137.mp4.part", "../outside.part"},
          {"/etc/passwd", "v.f137.mp4.part.tarvo-checkpoint"}}) {
        EXPECT_FALSE(YouTubeRecoveryCheckpoint::restore(
            {{QString::fromUtf8(working), QString::fromUtf8(checkpoint), entry->checkpointBytes}}, ws))
            << working << " " << checkpoint;
    }
    EXPECT_EQ(readAll(outside), "keep");

    // The refusals before this must also have left the checkpoint itself intact, or this restore
    // of the same entry could not succeed.
    EXPECT_TRUE(YouTubeRecoveryCheckpoint::restore({*entry}, ws));
    EXPECT_EQ(readAll(part), QByteArray(5000, 'g'));
    // No file named after the partial with ".restore" added may stay beside it once the restore is
    // done.
    EXPECT_FALSE(QFile::exists(part + QStringLiteral(".restore")));
    EXPECT_FALSE(YouTubeRecoveryCheckpoint::create(ws, QStringLiteral("missing.part")));
}

namespace {

// Builds one attempt from the fields the tests vary. By default it is a failed attempt of cycle 0;
// fields not set here keep the struct's own defaults.
YouTubeRecoveryAttemptReceipt attemptOf(int index, YouTubeAuthMode mode, const char* reason, int cycle = 0,
                                        YouTubeRecoveryAttemptOutcome outcome = YouTubeRecoveryAttemptOutcome::failed)
{
    YouTubeRecoveryAttemptReceipt a;
    a.processAttemptIndex = index;
    a.authMode = mode;
    a.reason = QString::fromLatin1(reason);
    a.cycle = cycle;
    a.outcome = outcome;
    // The transport follows from the reason, so a caller cannot build an HLS fallback that claims
    // another transport.
    if (QLatin1String(reason) == QLatin1String("hls_fallback"))
        a.transport = YouTubeTransport::hls;
    return a;
}

} // namespace

TEST_F(RecoveryFilesTest, ARecoveryReceiptReadsBackOnlyWhenConsistent)
{
    // The recorded folder must be the one the receipt is later read from. Here both are ws; the
    // "another folder" row below shows the refusal when they differ.
    YouTubeRecoveryReceipt receipt{42, QStringLiteral("chain-0123456789"), ws, {}};
    YouTubeRecoveryAttemptReceipt first = attemptOf(0, YouTubeAuthMode::anonymous, "initial");
    // Bytes, error code and checkpoint list are filled in so that the comparison after reading
    // also covers these fields.
    first.partialBytes = 5000;
    first.errorCode = QStringLiteral("accessDenied");
    first.checkpoints = {{QStringLiteral("v.f137.mp4.part"), QStringLiteral("v.f137.mp4.part.tarvo-checkpoint"), 5000}};
    receipt.append(first);
    ASSERT_TRUE(receipt.write(ws));
    EXPECT_EQ(YouTubeRecoveryReceipt::read(ws), receipt);

    // The exact text write() produced, used as a base for rows that swap one piece. If a searched
    // piece were not found, replace would leave a valid receipt and the row would fail, so a row
    // cannot pass by changing nothing.
    const QString valid = QString::fromUtf8(readAll(QDir(ws).filePath(QLatin1String(YouTubeRecoveryReceipt::kFileName))));
    // Joins nine attempts with indexes 0 to 8; the comma is left out before the first. Nine is one
    // more than the eight that append keeps in the cycle test below.
    QString nine;
    for (int i = 0; i < 9; ++i)
        nine += QStringLiteral(R"(%1{"processAttemptIndex":%2,"transport":"direct","reason":"initial","cycle":0,"outcome":"failed","partialBytes":0,"checkpoints":[]})")
                    .arg(i ? QStringLiteral(",") : QString())
                    .arg(i);
    // Gets the path as a quoted and escaped JSON string. QJsonDocument takes an array or object at
    // the top, so the path goes into a one-element array and the brackets are cut off again:
    // ["/a/ws"] becomes "/a/ws", quotes included.
    const QString wsJson = QString::fromUtf8(QJsonDocument(QJsonArray{ws}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    // The two-argument arg() fills both places in one pass, so a "%1" inside the path or the
    // attempts is not taken for a marker.
    auto withAttempts = [&](const QString& attempts) {
        return QStringLiteral(R"({"operationId":42,"recoveryChainId":"chain-0123456789","tempDir":%1,"attempts":[%2]})")
            .arg(wsJson, attempts);
    };
    // A single acceptable attempt; %1 takes its checkpoint list. Most rows below start from it and
    // alter one field.
    const QString one = QStringLiteral(R"({"processAttemptIndex":1,"authMode":"anonymous","transport":"direct","reason":"initial","cycle":0,"outcome":"failed","partialBytes":0,"checkpoints":%1})");
    // The out-of-order row holds the same attempt twice, so a repeated index 1 is already refused.
    // 7.7e127 and -1e300 are valid JSON numbers far beyond 64-bit integers, whose limit is about
    // 9.2e18. Converting such a double to an integer is undefined in C++, so the range has to be
    // checked before the conversion.
    const struct {
        const char* what;
        QString json;
    } refused[] = {
        {"another folder", QString(valid).replace(wsJson, QStringLiteral("\"/tmp\""))},
        {"a short chain id", QString(valid).replace(QStringLiteral("chain-0123456789"), QStringLiteral("abc"))},
        {"no attempt", withAttempts(QString())},
        {"nine attempts", withAttempts(nine)},
        {"indexes out of order", withAttempts(QString(one).arg(QStringLiteral("[]")) + QLatin1Char(',') + QString(one).arg(QStringLiteral("[]")))},
        {"a checkpoint out of the folder", withAttempts(QString(one).arg(QStringLiteral(R"([{"workingRelativePath":"../x.part","checkpointRelativePath":"x.c","checkpointBytes":5}])")))},
        {"an absolute checkpoint", withAttempts(QString(one).arg(QStringLiteral(R"([{"workingRelativePath":"x.part","checkpointRelativePath":"/etc/passwd","checkpointBytes":5}])")))},
        {"an empty checkpoint", withAttempts(QString(one).arg(QStringLiteral(R"([{"workingRelativePath":"x.part","checkpointRelativePath":"x.c","checkpointBytes":0}])")))},
        {"an unknown auth mode", withAttempts(QString(one).arg(QStringLiteral("[]")).replace(QStringLiteral("anonymous"), QStringLiteral("guest")))},
        {"an unknown reason", withAttempts(QString(one).arg(QStringLiteral("[]")).replace(QStringLiteral("\"initial\""), QStringLiteral("\"retry\"")))},
        {"a text index", withAttempts(QString(one).arg(QStringLiteral("[]")).replace(QStringLiteral("\"processAttemptIndex\":1"), QStringLiteral("\"processAttemptIndex\":\"1\"")))},
        {"another download id type", QString(valid).replace(QStringLiteral("\"operationId\":42"), QStringLiteral("\"operationId\":-1"))},
        {"a byte count no integer holds", withAttempts(QString(one).arg(QStringLiteral("[]")).replace(QStringLiteral("\"partialBytes\":0"), QStringLiteral("\"partialBytes\":7.7e127")))},
        {"a negative index beyond any integer", withAttempts(QString(one).arg(QStringLiteral("[]")).replace(QStringLiteral("\"processAttemptIndex\":1"), QStringLiteral("\"processAttemptIndex\":-1e300")))},
        {"not JSON", QStringLiteral("attempts")},
    };
    const QString path = QStringLiteral("ws/") + QLatin1String(YouTubeRecoveryReceipt::kFileName);
    // This receipt begins at index 1 and is still accepted. That matters because append drops the
    // oldest attempts, after which a stored receipt no longer begins at 0.
    env.writeFile(path, withAttempts(QString(one).arg(QStringLiteral("[]"))).toUtf8());
    ASSERT_TRUE(YouTubeRecoveryReceipt::read(ws)) << "the table's base case must read";
    for (const auto& c : refused) {
        env.writeFile(path, c.json.toUtf8());
        EXPECT_FALSE(YouTubeRecoveryReceipt::read(ws)) << c.what;
    }
    // path is relative to the environment, so env.path turns it into the full path for removal. A
    // missing receipt reads as no receipt, the same result as a spoiled one.
    QFile::remove(env.path(path));
    EXPECT_FALSE(YouTubeRecoveryReceipt::read(ws));
}

TEST_F(RecoveryFilesTest, RefreshesAreCountedPerModeWithinTheLastCycle)
{
    YouTubeRecoveryReceipt receipt{42, QStringLiteral("chain-0123456789"), ws, {}};
    const auto anon = YouTubeAuthMode::anonymous;
    const auto auth = YouTubeAuthMode::authenticated;
    receipt.append(attemptOf(0, anon, "initial"));
    receipt.append(attemptOf(1, anon, "locator_refresh"));
    receipt.append(attemptOf(2, anon, "locator_refresh"));
    receipt.append(attemptOf(3, auth, "locator_refresh"));
    // Indexes 1 and 2 count for the anonymous mode and index 3 for the authenticated one; the
    // initial attempt counts for neither.
    EXPECT_EQ(receipt.locatorRefreshesUsedForAuthMode(anon), 2);
    EXPECT_EQ(receipt.locatorRefreshesUsedForAuthMode(auth), 1);
    EXPECT_TRUE(receipt.canRefreshLocatorForAuthMode(anon));
    // The third anonymous refresh, after 1 and 2. The authenticated one in between neither resets
    // nor fills the anonymous count.
    receipt.append(attemptOf(4, anon, "locator_refresh"));
    EXPECT_FALSE(receipt.canRefreshLocatorForAuthMode(anon)) << "three refreshes used";
    EXPECT_FALSE(receipt.hasFailedHlsFallback());

    // A manual retry starts a new cycle: the count starts again.
    receipt.append(attemptOf(5, anon, "locator_refresh", 1));
    // Four anonymous refreshes are stored by now, but only index 5 belongs to cycle 1, the cycle
    // of the last attempt.
    EXPECT_EQ(receipt.locatorRefreshesUsedForAuthMode(anon), 1);

    receipt.append(attemptOf(6, anon, "hls_fallback", 1, YouTubeRecoveryAttemptOutcome::running));
    EXPECT_FALSE(receipt.hasFailedHlsFallback()) << "a running fallback has not failed";
    // Changes the stored attempt in place, so the outcome alone turns hasFailedHlsFallback from
    // false to true.
    receipt.attempts.last().outcome = YouTubeRecoveryAttemptOutcome::failed;
    EXPECT_TRUE(receipt.hasFailedHlsFallback());
    // Only one of the three refreshes of cycle 1 is used, so the count does not forbid another;
    // the fallback attempt does.
    EXPECT_FALSE(receipt.canRefreshLocatorForAuthMode(anon));

    // With indexes 7 and 8 nine attempts have been appended, 0 to 8. The list holds eight, so
    // index 0 drops out and 1 to 8 remain.
    receipt.append(attemptOf(7, anon, "initial", 2));
    receipt.append(attemptOf(8, anon, "initial", 2));
    ASSERT_EQ(receipt.attempts.size(), YouTubeRecoveryReceipt::kMaxAttempts);
    EXPECT_EQ(receipt.attempts.first().processAttemptIndex, 1) << "the oldest attempt makes room";
    // The shortened list must still pass the consistency checks of read, although its first index
    // is now 1.
    ASSERT_TRUE(receipt.write(ws));
    EXPECT_EQ(YouTubeRecoveryReceipt::read(ws), receipt);
}

TEST(YouTubeRecoveryDetailsTest, FlagsCountOnlyWhenExactlyTrue)
{
    // Flags are texts, and only the exact "true" sets one: "True", "1" and "yes" leave them false.
    // A count that is not a plain number, such as "5 MB", or is negative, such as "-2", leaves the
    // default, so the last row expects an untouched object.
    const struct {
        const char* what;
        QMap<QString, QString> details;
        YouTubeRecoveryDetails expected;
    } cases[] = {
        {"nothing", {}, {}},
        {"all valid",
         {{QStringLiteral("youtube_identity_sidecar_valid"), QStringLiteral("true")},
          {QStringLiteral("youtube_recovery_checkpoint_valid"), QStringLiteral("true")},
          {QStringLiteral("youtube_recovery_receipt_valid"), QStringLiteral("true")},
          {QStringLiteral("partial_bytes"), QStringLiteral("5242880")},
          {QStringLiteral("youtube_locator_refreshes_used"), QStringLiteral("1")}},
         [] {
             // Sets just the fields the details name; the others keep their defaults, so the
             // comparison also shows that nothing else was switched on.
             YouTubeRecoveryDetails d;
             d.identitySidecarValid = d.recoveryCheckpointValid = d.recoveryReceiptValid = true;
             d.partialBytes = 5242880;
             d.locatorRefreshesUsed = 1;
             return d;
         }()},
        {"near-true texts and non-numbers",
         {{QStringLiteral("looks_like_http_403"), QStringLiteral("True")},
          {QStringLiteral("youtube_http_recovery_handled"), QStringLiteral("1")},
          {QStringLiteral("youtube_locator_refresh_eligible"), QStringLiteral("yes")},
          {QStringLiteral("partial_bytes"), QStringLiteral("5 MB")},
          {QStringLiteral("youtube_locator_refreshes_used"), QStringLiteral("-2")}},
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(YouTubeRecoveryDetails::read(c.details), c.expected) << c.what;

    // The source has to match in full: its beginning, "youtube_recovery", is not enough.
    auto guarded = YouTubeRecoveryDetails::read({{QStringLiteral("source"), QStringLiteral("youtube_recovery_progress_guard")}});
    EXPECT_TRUE(guarded.fromRecoveryGuard());
    guarded = YouTubeRecoveryDetails::read({{QStringLiteral("source"), QStringLiteral("youtube_recovery")}});
    EXPECT_FALSE(guarded.fromRecoveryGuard());
}
