/*
 * Brings up the native library in a fixed order: the bridge first, then telemetry, then the
 * download manager. A bridge or manager failure is logged as fatal and rethrown, which stops the
 * steps after it, unless its text says the part is already initialized. A telemetry failure is
 * only logged. preloadNativeLibrary is a separate head start that resolves an empty path the same
 * way, so both reach the same file.
 */
#include "startup/native_bridge_startup.h"

#include "core/errors/general_errors.h"
#include "bridge/native_download_operations.h"
#include "bridge/native_lib.h"
#include "bridge/native_operations.h"
#include "bridge/native_panic_recovery_service.h"
#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QtConcurrent/QtConcurrentRun>

namespace tarvo {

namespace {
constexpr uint32_t kMaxConcurrentNativeDownloads = 10;
}

// Matches on the message text, in any letter case and at any position, so "Runtime has ALREADY
// been initialized" counts. If the wording changes on the native side, a harmless second start
// turns into a fatal one.
bool isAlreadyInitializedError(const QString& text)
{
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("already initialized")) || lower.contains(QLatin1String("already been initialized"));
}

QCoro::Task<> configureNativeTelemetry(bool optionalTelemetryEnabled)
{
    try {
        // Before the root container exists: the native library reports its panics from the start.
        QCoro::Task<QString> resolving = NativePanicRecoveryService::instance().resolvePanicDirectory();
        const QString folder = co_await resolving;
        // mkpath creates missing parent folders too and accepts a folder that is already there, so
        // a second start passes here.
        QDir().mkpath(folder);
        // The release reads as brand word, at sign, version: a version 1.2.0 ends it in "@1.2.0".
        const QString release = BrandConfig::current().brandWord() + QLatin1Char('@') + AppConstants::appVersion();
        QCoro::Task<> init = initTelemetry(release, folder);
        co_await init;
        appLogger().info(QStringLiteral("Native telemetry ") +
                         (optionalTelemetryEnabled ? QStringLiteral("enabled") : QStringLiteral("disabled")) +
                         QStringLiteral(" (panic dir: ") + folder + QLatin1Char(')'));
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Native telemetry configuration failed (non-critical): ") +
                            QString::fromUtf8(e.what()));
    }
}

void preloadNativeLibrary(QString libraryPath)
{
    if (libraryPath.isEmpty())
        libraryPath = NativeLib::libraryFileBesideExecutable();
    // A missing file ends the preload silently; initNativeBridge makes the same check and reports
    // it.
    if (!QFileInfo(libraryPath).isFile())
        return;
    // The object goes, the mapping stays: only an explicit unload closes a library.
    static_cast<void>(QtConcurrent::run([libraryPath] { QLibrary(libraryPath).load(); }));
}

QCoro::Task<> initNativeBridge(bool optionalTelemetryEnabled, QString libraryPath)
{
    appLogger().debug(QStringLiteral("Initializing native bridge"));
    try {
        if (libraryPath.isEmpty())
            libraryPath = NativeLib::libraryFileBesideExecutable();
        appLogger().debug(QStringLiteral("Native library path: ") + libraryPath);
        // Thrown inside the try on purpose of the shared handler: this text does not match the
        // already initialized test, so it is logged as fatal and rethrown like a failed load.
        if (!QFileInfo(libraryPath).isFile())
            throw StateError(QFileInfo(libraryPath).fileName() + QStringLiteral(" is missing beside the executable"));
        auto library = NativeExternalLibrary::open(libraryPath);
        // Loaded once for the process, before the root container exists.
        QCoro::Task<> init = NativeLib::instance().init(library);
        co_await init;
        appLogger().info(QStringLiteral("Native bridge initialized"));
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        if (!isAlreadyInitializedError(text)) {
            appLogger().fatal(QStringLiteral("Native bridge failed to initialize"), text);
            // A bare throw passes on the original exception with its type to whoever awaits this
            // coroutine.
            throw;
        }
        appLogger().info(QStringLiteral("Native bridge already initialized"));
    }

    // Also reached when the bridge was already up, so a second start still goes through telemetry
    // and the manager. It needs no try here, because the callee catches standard exceptions
    // itself.
    QCoro::Task<> telemetry = configureNativeTelemetry(optionalTelemetryEnabled);
    co_await telemetry;

    try {
        QCoro::Task<> manager = downloadManagerInit(kMaxConcurrentNativeDownloads);
        co_await manager;
        appLogger().info(QStringLiteral("Native download manager initialized (max %1 concurrent downloads)")
                             .arg(kMaxConcurrentNativeDownloads));
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        if (!isAlreadyInitializedError(text)) {
            appLogger().fatal(QStringLiteral("Failed to initialize DownloadManager"), text);
            throw;
        }
        appLogger().info(QStringLiteral("DownloadManager already initialized (hot restart)"));
    }
}

} // namespace tarvo
