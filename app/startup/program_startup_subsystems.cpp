#include "startup/program_startup_subsystems.h"
#include "core/database/queries/library_queries.h"
#include "core/database/app_database.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/providers/provider_container.h"
#include "core/platform/mpv_player.h"
#include "features/floating_capture/presentation/capture_lifecycle.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "core/navigation/navigation_notifier.h"
#include "core/storage/app_paths.h"
#include "startup/browser_companion_composition.h"
#include "startup/browser_handoff_composition.h"
#include "features/browser/data/handoff/download_inbox_claim_store.h"
#include "core/services/followed_sources.h"
#include "features/youtube_channel/presentation/providers/youtube_channel_providers.h"
#include "features/vault/presentation/vault_providers.h"
#include "features/library/data/services/library_file_operation_recovery_service.h"
#include "features/library/data/services/library_recovery_gate.h"
#include "features/library/domain/entities/library_recovery_report.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/settings/presentation/providers/settings_providers.h"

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
    QCoro::Task<> purge = purgeExpiredBrowserVaultsAtStart();
    co_await purge;
}

QString ProgramStartupSubsystems::initializeMediaEngine()
{
    record(QStringLiteral("media_engine"));
    // Each player makes its own engine, and the library is opened at the first play (it maps the
    // decoders with it): a missing or mismatched one is reported there, by the player that failed.
    return QStringLiteral("libmpv (client API ") + MpvPlayer::clientApiVersion() + QStringLiteral(", opened at the first play)");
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
    // The vault's state holder is built here, so that it leaves its checking state right after
    // the maintenance it waits for, before anyone asks for the vault.
    std::shared_ptr<VaultNotifier> notifier = container.readShared(vaultNotifierProvider);
    Q_UNUSED(notifier);
    std::shared_ptr<VaultStartupMaintenance> maintenance = container.readShared(vaultStartupMaintenanceProvider);
    QCoro::Task<> running = maintenance->run();
    co_await running;
}

QCoro::Task<> ProgramStartupSubsystems::cleanupStaleInbox(ProviderContainer& container)
{
    record(QStringLiteral("browser_inbox_cleanup"));
    Q_UNUSED(container);
    const DownloadInboxClaimStore inbox(DownloadInboxClaimStore::inboxDirectoryOf(AppPaths::applicationSupportDir()));
    QCoro::Task<> cleanup = inbox.cleanupStale();
    co_await cleanup;
}

QCoro::Task<> ProgramStartupSubsystems::handleDownloadInbox(ProviderContainer& container, QUrl uri)
{
    QCoro::Task<> handling = handleBrowserDownloadInbox(container, std::move(uri));
    co_await handling;
}

QCoro::Task<> ProgramStartupSubsystems::handleBrowserUpdateInbox(ProviderContainer& container, QUrl uri)
{
    QCoro::Task<> handling = tarvo::handleBrowserUpdateInbox(container, std::move(uri));
    co_await handling;
}

namespace {

// An empty journal has nothing to replay: the library is read at once rather than after the
// start's network calls, which the replay follows.
QCoro::Task<> openLibraryWhenNothingToReplay(std::shared_ptr<db::AppDatabase> database,
                                             std::shared_ptr<LibraryRecoveryGate> gate)
{
    qint64 pending = 1;
    try {
        QFuture<qint64> counting =
            database->run<qint64>([](db::SqliteConnection& c) { return db::countLibraryFileOperations(c); });
        pending = co_await counting;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Library journal count failed: ") + QString::fromUtf8(e.what()));
    }
    if (pending == 0)
        gate->release();
}

} // namespace

void ProgramStartupSubsystems::holdLibraryUntilRecovered(ProviderContainer& container)
{
    if (!BrandConfig::current().keepsLibrary())
        return;
    std::shared_ptr<LibraryRecoveryGate> gate = container.readShared(libraryRecoveryGateProvider);
    gate->hold();
    QCoro::Task<> checking = openLibraryWhenNothingToReplay(container.readShared(db::databaseProvider), gate);
    Q_UNUSED(checking);
}

QCoro::Task<StartupSubsystems::LibraryRecoveryReport> ProgramStartupSubsystems::libraryRecovery(ProviderContainer& container)
{
    record(QStringLiteral("library_recovery"));
    // Where the brand keeps no library, the download folder is no library.
    if (!BrandConfig::current().keepsLibrary())
        co_return LibraryRecoveryReport{};
    // Whatever the replay ends in (nothing to do, a root not confirmed, a failure), the library
    // may be read from then on.
    struct Release {
        std::shared_ptr<LibraryRecoveryGate> gate;
        ~Release() { gate->release(); }
    } release{container.readShared(libraryRecoveryGateProvider)};
    // The journal is replayed for the confirmed root only: while the root is unconfirmed or a
    // change of it is pending, the rows stay untouched.
    // The library screen shares this replay and shows what it left unresolved.
    std::shared_ptr<LibraryRecovery> replay = container.readShared(libraryRecoveryProvider);
    QCoro::Task<tarvo::LibraryRecoveryReport> recovery = replay->report();
    const tarvo::LibraryRecoveryReport report = co_await recovery;
    co_return LibraryRecoveryReport{report.recovered, report.discarded, report.unresolved};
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

std::shared_ptr<FollowedSources> ProgramStartupSubsystems::followedSources(ProviderContainer& container)
{
    record(QStringLiteral("followed_channel_poll"));
    // Followed channels are the Pelkin and Norpeqx builds'; elsewhere nothing is polled.
    if (!NavigationConstants::followingEnabled() && !NavigationConstants::exploreEnabled())
        return StartupSubsystems::followedSources(container);
    return container.readShared(followedSourcesProvider);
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
    if (!m_entries.pictureInPicture) {
        QCoro::Task<bool> base = StartupSubsystems::runPictureInPictureWindow(std::move(args), std::move(context));
        co_return co_await base;
    }
    QCoro::Task<> run = m_entries.pictureInPicture(std::move(args), std::move(context));
    co_await run;
    co_return true;
}

} // namespace tarvo
