/*
 * Finds the installed yt-dlp and builds a data source that runs it through the native process
 * gateway.
 */
#include "support/debian_yt_dlp_engine.h"

#include "bridge/native_contained_process_gateway.h"
#include "core/services/circuit_breaker_service.h"

#include <QStandardPaths>

namespace tarvo::test {

QString debianYtDlp()
{
    // Empty when yt-dlp is not on the PATH; check that before building an engine.
    return QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
}

std::shared_ptr<YtDlpDataSourceImpl> debianYtDlpEngine(const QString& ytDlp, const QString& authTempDir,
                                                       std::shared_ptr<CircuitBreakerService> breaker)
{
    YtDlpDataSourceDependencies deps;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // The version is stated, not asked of the program.
    deps.tools = YtDlpTools::fixed(ytDlp, ffmpeg.isEmpty() ? std::nullopt : std::optional(ffmpeg), QStringLiteral("2023.03.04"));
    deps.processGateway = std::make_shared<NativeContainedProcessGateway>();
    // A breaker passed in is shared with the caller; null gives a fresh one.
    deps.circuitBreaker = breaker ? std::move(breaker) : std::make_shared<CircuitBreakerService>();
    deps.authTempDir = authTempDir;
    return std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
}

} // namespace tarvo::test
