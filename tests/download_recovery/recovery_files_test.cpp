// The files a workspace keeps for recovery: the promotion receipt a start after a crash reconciles
// with, and checkpoint copies of partial bytes.
#include "features/downloads/data/datasources/youtube_promotion_receipt.h"
#include "features/downloads/data/datasources/youtube_recovery_checkpoint.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class RecoveryFilesTest : public test::TempEnvTest {
protected:
    QString ws = env.path(QStringLiteral("ws"));
    QString save = env.path(QStringLiteral("save"));
    void SetUp() override
    {
        QDir().mkpath(ws);
        QDir().mkpath(save);
    }
    QByteArray readAll(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeReceipt(const QByteArray& json) const { env.writeFile(QStringLiteral("ws/.youtube-promotion-receipt.json"), json); }
};

} // namespace

TEST_F(RecoveryFilesTest, ReconcilesOnlyAPromotedOutputOfTheRecordedSize)
{
    env.writeFile(QStringLiteral("save/clip (1).mp4"), QByteArray(1234, 'v'));
    const YouTubePromotionReceipt promoted{42, QStringLiteral("clip (1).mp4"), 1234, true, true};
    ASSERT_TRUE(promoted.write(ws));
    EXPECT_TRUE(YouTubePromotionReceipt::hasReceipt(ws));
    EXPECT_EQ(YouTubePromotionReceipt::reconcile(ws, 42, save),
              (YouTubePromotionReceipt::Reconciled{QDir(save).filePath(QStringLiteral("clip (1).mp4")), 1234, true}));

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
        writeReceipt(c.json);
        EXPECT_FALSE(YouTubePromotionReceipt::reconcile(ws, c.id, save)) << c.what;
    }
    QFile::remove(QDir(ws).filePath(QLatin1String(YouTubePromotionReceipt::kFileName)));
    EXPECT_FALSE(YouTubePromotionReceipt::hasReceipt(ws));
}

TEST_F(RecoveryFilesTest, ACheckpointRestoresSpoiledPartialBytes)
{
    const QString part = env.writeFile(QStringLiteral("ws/v.f137.mp4.part"), QByteArray(5000, 'g'));
    EXPECT_TRUE(YouTubeRecoveryCheckpoint::hasWorkingMediaPartial(ws));
    EXPECT_FALSE(YouTubeRecoveryCheckpoint::hasCheckpoint(ws));
    const auto entry = YouTubeRecoveryCheckpoint::create(ws, QStringLiteral("v.f137.mp4.part"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->checkpointBytes, 5000);
    EXPECT_TRUE(YouTubeRecoveryCheckpoint::hasCheckpoint(ws));

    env.writeFile(QStringLiteral("ws/v.f137.mp4.part"), QByteArray(7000, 'X')); // a refreshed address served other bytes
    YouTubeRecoveryCheckpointEntry wrongSize = *entry;
    wrongSize.checkpointBytes = 4999;
    EXPECT_FALSE(YouTubeRecoveryCheckpoint::restore({*entry, wrongSize}, ws));
    EXPECT_EQ(readAll(part), QByteArray(7000, 'X')) << "a mismatch changes nothing";

    const QString outside = env.writeFile(QStringLiteral("outside.part"), "keep");
    for (const auto& [working, checkpoint] :
         {std::pair<const char*, const char*>{"../outside.part", "v.f137.mp4.part.tarvo-checkpoint"},
          {"v.f137.mp4.part", "../outside.part"},
          {"/etc/passwd", "v.f137.mp4.part.tarvo-checkpoint"}}) {
        EXPECT_FALSE(YouTubeRecoveryCheckpoint::restore(
            {{QString::fromUtf8(working), QString::fromUtf8(checkpoint), entry->checkpointBytes}}, ws))
            << working << " " << checkpoint;
    }
    EXPECT_EQ(readAll(outside), "keep");

    EXPECT_TRUE(YouTubeRecoveryCheckpoint::restore({*entry}, ws));
    EXPECT_EQ(readAll(part), QByteArray(5000, 'g'));
    EXPECT_FALSE(QFile::exists(part + QStringLiteral(".restore")));
    EXPECT_FALSE(YouTubeRecoveryCheckpoint::create(ws, QStringLiteral("missing.part")));
}
