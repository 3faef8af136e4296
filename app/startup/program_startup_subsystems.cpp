#include "startup/program_startup_subsystems.h"

#include "core/logging/app_logger.h"
#include "core/providers/provider_container.h"
#include "features/floating_capture/presentation/floating_capture_providers.h"
#include "core/services/followed_sources.h"

namespace tarvo {

namespace {

// Start-up runs on the UI thread only, so the record needs no lock.
QStringList& steps()
{
    static QStringList recorded;
    return recorded;
}

} // namespace

ProgramStartupSubsystems::ProgramStartupSubsystems(SecondaryWindowEntries entries) : m_entries(std::move(entries)) {}

QStringList ProgramStartupSubsystems::recordedSteps() { return steps(); }

void ProgramStartupSubsystems::record(const QString& step)
{
    steps() << step;
    appLogger().debug(QStringLiteral("[Startup] step ") + step);
}

QCoro::Task<> ProgramStartupSubsystems::purgeExpiredBrowserVaults()
{
    record(QStringLiteral("browser_vault_purge"));
    QCoro::Task<> purge = StartupSubsystems::purgeExpiredBrowserVaults();
    co_await purge;
}

QString ProgramStartupSubsystems::initializeMediaEngine()
{
    record(QStringLiteral("media_engine"));
    return StartupSubsystems::initializeMediaEngine();
}

void ProgramStartupSubsystems::kickExtractionHistory(ProviderContainer& container)
{
    record(QStringLiteral("extraction_history"));
    StartupSubsystems::kickExtractionHistory(container);
}

void ProgramStartupSubsystems::kickClipboardRadar(ProviderContainer& container)
{
    record(QStringLiteral("clipboard_radar"));
    StartupSubsystems::kickClipboardRadar(container);
}

QCoro::Task<> ProgramStartupSubsystems::vaultStartupMaintenance(ProviderContainer& container)
{
    record(QStringLiteral("vault_maintenance"));
    QCoro::Task<> maintenance = StartupSubsystems::vaultStartupMaintenance(container);
    co_await maintenance;
}

QCoro::Task<> ProgramStartupSubsystems::cleanupStaleInbox(ProviderContainer& container)
{
    record(QStringLiteral("browser_inbox_cleanup"));
    QCoro::Task<> cleanup = StartupSubsystems::cleanupStaleInbox(container);
    co_await cleanup;
}

QCoro::Task<StartupSubsystems::LibraryRecoveryReport> ProgramStartupSubsystems::libraryRecovery(ProviderContainer& container)
{
    record(QStringLiteral("library_recovery"));
    QCoro::Task<LibraryRecoveryReport> recovery = StartupSubsystems::libraryRecovery(container);
    co_return co_await recovery;
}

QCoro::Task<> ProgramStartupSubsystems::bootFloatingCapture(ProviderContainer& container)
{
    record(QStringLiteral("floating_capture"));
    if (!container.read(capturePreferencesStoreProvider).read().enabled) {
        appLogger().info(QStringLiteral("[Boot] floating capture disabled by user preference"));
        co_return;
    }
    QCoro::Task<> starting = container.read(captureLifecycleControllerProvider).start();
    co_await starting;
}

std::shared_ptr<FollowedSources> ProgramStartupSubsystems::followedSources()
{
    record(QStringLiteral("followed_channel_poll"));
    return StartupSubsystems::followedSources();
}

QCoro::Task<bool> ProgramStartupSubsystems::runFloatingWindow(QJsonObject args, SecondaryWindowContext context)
{
    record(QStringLiteral("floating_capture_window"));
    if (!m_entries.floatingCapture) {
        QCoro::Task<bool> base = StartupSubsystems::runFloatingWindow(std::move(args), std::move(context));
        co_return co_await base;
    }
    QCoro::Task<> run = m_entries.floatingCapture(std::move(args), std::move(context));
    co_await run;
    co_return true;
}

QCoro::Task<bool> ProgramStartupSubsystems::runPictureInPictureWindow(QJsonObject args, SecondaryWindowContext context)
{
    record(QStringLiteral("picture_in_picture_window"));
    QCoro::Task<bool> run = StartupSubsystems::runPictureInPictureWindow(std::move(args), std::move(context));
    co_return co_await run;
}

} // namespace tarvo
