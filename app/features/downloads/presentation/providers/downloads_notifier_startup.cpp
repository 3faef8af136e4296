/*
 * Brings the downloads back to work once after the start: it waits for the tools, lets the
 * repository recover interrupted downloads, then schedules the file validation and asks for
 * thumbnails. Without a tools future the recovery is skipped and the rest runs at once.
 */
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "features/downloads/data/services/missing_download_files.h"
#include "features/downloads/domain/repositories/download_repository.h"

#include <QCoroFuture>
#include <QTimer>

namespace tarvo {

using namespace std::chrono_literals;

QCoro::Task<> DownloadsNotifier::validateOnStartup()
{
    const Running running(*this);
    if (m_disposed)
        co_return;
    if (!m_deps.toolsReady) {
        m_startupRecoveryDone = true;
        files().scheduleStartupFileValidation();
        files().requestThumbnails(m_state.downloads);
        co_return;
    }
    // The recovery restarts downloads on their engines: it waits until the tools were found.
    QFuture<void> tools = *m_deps.toolsReady;
    co_await tools;
    if (m_disposed)
        co_return;
    qint64 recovered = 0;
    // A failed recovery, whether returned or thrown, is only logged. The count stays 0, and file
    // validation and thumbnails still follow.
    try {
        QCoro::Task<Result<qint64>> recovering = m_deps.repository->recoverDownloadsOnStartup();
        const Result<qint64> result = co_await recovering;
        if (const Exception* e = result.exceptionOrNull())
            appLogger().error(QStringLiteral("Failed to recover downloads on startup"), e->toString());
        else
            recovered = *result.dataOrNull();
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Failed to recover downloads on startup"), readableMessage(e));
    }
    // Set after a failure too, and before the disposal check: it says that the attempt is over,
    // not that it succeeded.
    m_startupRecoveryDone = true;
    if (m_disposed)
        co_return;
    if (recovered > 0) {
        appLogger().warning(QStringLiteral("♻️ Recovered %1 interrupted downloads on startup").arg(recovered));
        // The queue needs a push only when something was recovered.
        dispatch().armQueueKick(500ms);
    }
    files().scheduleStartupFileValidation();
    files().requestThumbnails(m_state.downloads);
}

} // namespace tarvo
