/*
 * Supplies a download run that does no work and ends in an error.
 */
#include "support/stub_yt_dlp_data_source.h"

#include <QTimer>

namespace tarvo::test {

namespace {
class FailingRun : public YtDlpDownloadRun {
public:
    void start() override
    {
        // Finishing from the event loop gives the caller time to connect to the run first. With
        // this as context, a destroyed run gets no call.
        QTimer::singleShot(0, this, [this] {
            finish(YtDlpDownloadError{YtDlpException(YtDlpErrorType::unknown, QStringLiteral("no run in this test"))});
        });
    }
    void cancel() override { finish(YtDlpDownloadCancelled{}); }
};
} // namespace

std::shared_ptr<YtDlpDownloadRun> StubYtDlpDataSource::downloadWithProgress(YtDlpDownloadRequest)
{
    return std::make_shared<FailingRun>();
}

} // namespace tarvo::test
