/*
 * Looks for the engine in the managed folder, then on PATH, and logs where to put it when neither
 * has a usable one. Nothing is cached: each call checks the disk again, so an engine installed
 * while the program runs can be found by a later call.
 */
#include "features/converter/data/services/deep_filter_service.h"

#include "core/logging/app_logger.h"
#include "core/storage/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tarvo {

namespace {

bool usableDeepFilterEngine(const QString& path)
{
    // A folder can carry the execute permission too, hence the test for a file.
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}

} // namespace

QCoro::Task<QString> DeepFilterService::binPath() const
{
    const QString bin = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("bin"));
    // existingPath and ensure come through here, so even a mere lookup creates the folder.
    QDir().mkpath(bin);
    co_return QDir(bin).filePath(engineName());
}

QCoro::Task<std::optional<QString>> DeepFilterService::existingPath() const
{
    QCoro::Task<QString> locating = binPath();
    const QString managed = co_await locating;
    // The managed copy wins over one on PATH.
    if (usableDeepFilterEngine(managed))
        co_return managed;
    const QString onPath = QStandardPaths::findExecutable(engineName());
    if (!onPath.isEmpty() && usableDeepFilterEngine(onPath))
        co_return onPath;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DeepFilterService::ensure(Progress) const
{
    QCoro::Task<std::optional<QString>> finding = existingPath();
    std::optional<QString> found = co_await finding;
    if (!found) {
        QCoro::Task<QString> locating = binPath();
        const QString managed = co_await locating;
        appLogger().error(QStringLiteral("[DeepFilter] The engine is not installed: put \"deep-filter\" in ") +
                          QFileInfo(managed).absolutePath() + QStringLiteral(" or on PATH"));
    }
    co_return found;
}

} // namespace tarvo
