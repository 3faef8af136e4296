// A transfer to a server that accepts the connection and never answers is given up after the
// request's stall limit, with a failure the download error classifier reads as a time-out.
#include "direct/http_transfer.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "support/temp_environment.h"

#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {
class TransferStallTest : public TempEnvTest {};
} // namespace

TEST_F(TransferStallTest, ASilentServerIsATimeOut)
{
    // The kernel completes the handshake of a listening socket; nobody ever reads or answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));

    native::TransferRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(silent.serverPort()).toStdString();
    request.outputPath = env.path(QStringLiteral("clip.mp4")).toStdString();
    request.stallSeconds = 1;
    native::TransferControl control;
    const native::TransferOutcome outcome = native::HttpTransfer::run(request, control, {});

    EXPECT_EQ(outcome.end, native::TransferEnd::failed);
    EXPECT_EQ(outcome.errorCode, "networkTimeout");
    EXPECT_EQ(DownloadErrorClassifier::classifyMessage(QString::fromStdString(outcome.message)),
              DownloadErrorCode::networkTimeout)
        << outcome.message;
    EXPECT_FALSE(QFile::exists(env.path(QStringLiteral("clip.mp4"))));
}
