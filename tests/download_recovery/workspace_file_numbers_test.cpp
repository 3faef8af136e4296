// The numbers of a workspace's sidecar and promotion receipt are read only as exact integers: a
// fraction or a number beyond 64 bits makes the file read as none, never as some other download
// or size.
#include "features/downloads/data/datasources/youtube_promotion_receipt.h"
#include "features/downloads/data/datasources/yt_dlp_identity_sidecar.h"
#include "support/temp_environment.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Puts the same number text into a sidecar and a promotion receipt, reads both back through their
// own readers and compares what comes out with a table of rows. The rows share one workspace
// directory, created before the test runs, and each row overwrites both files of the row before
// it.
class WorkspaceFileNumbersTest : public test::TempEnvTest {
protected:
    QString ws = env.path(QStringLiteral("ws"));
    void SetUp() override { QDir().mkpath(ws); }
};

TEST_F(WorkspaceFileNumbersTest, OnlyExactIntegersRead)
{
    // The numbers stay text so that they enter the JSON unchanged. 9223372036854775808 is 2^63,
    // one above the largest signed 64-bit value; a double holds it exactly, so a check for
    // fractions alone would let it through.
    const struct {
        const char* id;
        const char* bytes;
        bool reads;
    } cases[] = {
        {"42", "5", true},
        {"1.5", "5", false},
        {"1e300", "5", false},
        {"-1e300", "5", false},
        {"9223372036854775808", "5", false},
        {"42", "2.5", false},
        {"42", "1e300", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " / " + c.bytes);
        env.writeFile(QStringLiteral("ws/") + YtDlpIdentitySidecar::kFileName,
                      QByteArray(R"({"downloadId":)") + c.id + R"(,"url":"u","formatIds":["18"],"protocols":["https"]})");
        env.writeFile(QStringLiteral("ws/") + YouTubePromotionReceipt::kFileName,
                      QByteArray(R"({"downloadId":)") + c.id + R"(,"outputName":"a.mp4","bytes":)" + c.bytes +
                          R"(,"hlsVideoFallback":false,"state":"promoted"})");
        const auto sidecar = YtDlpIdentitySidecar::read(ws);
        const auto receipt = YouTubePromotionReceipt::read(ws);
        EXPECT_EQ(receipt.has_value(), c.reads);
        // The sidecar written here has no bytes field. For id 42 with bytes 2.5 only the receipt
        // has to read as none, so the sidecar is compared just in the rows where the id decides.
        if (std::string(c.bytes) == "5") {
            EXPECT_EQ(sidecar.has_value(), c.reads);
        }
        if (c.reads) {
            ASSERT_TRUE(sidecar && receipt);
            EXPECT_EQ(sidecar->downloadId, 42);
            EXPECT_EQ(receipt->downloadId, 42);
            EXPECT_EQ(receipt->bytes, 5);
        }
    }
}

} // namespace
