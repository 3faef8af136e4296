/*
 * Runs one yt-dlp update attempt in the background. triggerIfEnabled reads the setting and starts
 * perform, which packs the callbacks and the container into an Outcome and awaits run. There the
 * cooldown, the bundled check and the due check can each end the attempt early; otherwise the last
 * progress event of the update decides between completed and failed. Progress goes through one
 * shared provider, which perform resets at the end, and history and notifications are written only
 * while mounted() answers true.
 */
#include "startup/smart_ytdlp_update.h"

#include "core/binaries/binary_manager.h"
#include "core/binaries/binary_providers.h"
#include "core/binaries/binary_update_services.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "core/services/notification_center_service.h"
#include "core/utils/clock_provider.h"
#include "features/settings/data/settings_local_datasource.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <QDebug>
#include <QUuid>

namespace tarvo {

namespace {

// noquote keeps QDebug from putting the line in quotes and escaping its characters.
void console(const QString& line) { qWarning().noquote() << line; }

QString newRecordId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Lives in perform's coroutine frame and is passed down by const reference. That holds across
// suspensions because perform awaits run and run awaits completed; starting either without
// awaiting it would leave a dangling reference. The container is a reference too, so it must
// outlive the attempt.
struct Outcome {
    SmartYtDlpUpdate::Print print;
    SmartYtDlpUpdate::Mounted mounted;
    ProviderContainer& container;

    void clearProgress() const
    {
        if (mounted())
            container.read(ytdlpUpdateProgressProvider).set(std::nullopt);
    }
};

QCoro::Task<> completed(const Outcome& at, std::shared_ptr<BinaryManager> manager, std::optional<QString> oldVersion)
{
    // The version is asked of the tool again after the update. If none comes back, the texts say
    // "unknown" while the history record keeps the empty value.
    QCoro::Task<std::optional<QString>> reading = manager->getVersion(BinaryType::ytDlp);
    const std::optional<QString> newVersion = co_await reading;
    at.print(QStringLiteral("\u2705 [App] yt-dlp updated to ") + newVersion.value_or(QStringLiteral("unknown")));
    // Drops the cached version, so the next read of this provider fetches the new one.
    at.container.invalidate(binaryVersionProvider(BinaryType::ytDlp));
    if (!at.mounted())
        co_return;
    at.container.read(binaryUpdateHistoryServiceProvider)
        .addRecord({newRecordId(), BinaryType::ytDlp, at.container.read(clockProvider).now(), true, oldVersion, newVersion,
                    std::nullopt, std::nullopt});
    if (!at.mounted())
        co_return;
    at.container.read(notificationCenterServiceProvider)
        .add(AppNotificationType::ytdlpUpdateCompleted, AppLocalizations::ytdlpUpdateCompleted(),
             AppLocalizations::ytdlpUpdateCompletedBody(newVersion.value_or(QStringLiteral("unknown"))));
}

// A missing error becomes an empty message, which is still classified and stored in the history.
// Only the notification swaps it for a general text; in both cases the hint for the code follows
// on a second line.
void failed(const Outcome& at, const std::optional<QString>& error, const std::optional<QString>& oldVersion)
{
    const QString message = error.value_or(QString());
    const BinaryUpdateErrorCode code = BinaryUpdateErrorCodeX::classify(message);
    at.print(QStringLiteral("\u26A0\uFE0F [App] yt-dlp update failed: ") + message + QStringLiteral(" (code: ") +
             BinaryUpdateErrorCodeX::name(code) + QLatin1Char(')'));
    if (!at.mounted())
        return;
    at.container.read(binaryUpdateHistoryServiceProvider)
        .addRecord({newRecordId(), BinaryType::ytDlp, at.container.read(clockProvider).now(), false, oldVersion,
                    std::nullopt, code, message});
    if (!at.mounted())
        return;
    const QString body = (message.isEmpty() ? AppLocalizations::ytdlpUpdateFailedBody() : message) + QLatin1Char('\n') +
                         l10n(BinaryUpdateErrorCodeX::hintKey(code));
    at.container.read(notificationCenterServiceProvider)
        .add(AppNotificationType::ytdlpUpdateFailed, AppLocalizations::ytdlpUpdateFailed(), body);
}

QCoro::Task<> run(const Outcome& at)
{
    UpdateScheduleService& schedule = at.container.read(updateScheduleServiceProvider);
    // Asked before the manager is touched, so a start within the cooldown does no tool work at
    // all.
    if (!schedule.shouldCheckForUpdate()) {
        at.print(QStringLiteral("\u23F3 [App] yt-dlp update check skipped (cooldown active)"));
        co_return;
    }
    std::shared_ptr<BinaryManager> manager = at.container.readShared(binaryManagerProvider);
    {
        QCoro::Task<> init = manager->initialize();
        co_await init;
    }
    QCoro::Task<bool> bundled = manager->isBundled();
    // Returns before the check time is recorded, so a bundled tool never starts the cooldown.
    if (co_await bundled) {
        at.print(QStringLiteral("\U0001F4E6 [App] yt-dlp update check skipped (app-bundled tool)"));
        co_return;
    }
    // Read before the update replaces the tool, since the outcome record needs the version it came
    // from.
    QCoro::Task<std::optional<QString>> reading = manager->getVersion(BinaryType::ytDlp);
    const std::optional<QString> oldVersion = co_await reading;
    // If this throws, control goes to perform's handler and the check time stays unrecorded, so
    // the next start may try again at once.
    QCoro::Task<bool> asking = manager->managedYtDlpUpdateDue();
    const bool available = co_await asking;
    // The cooldown starts again whether or not an update was found.
    schedule.recordCheckTime();
    if (!available) {
        at.print(QStringLiteral("\u2705 [App] yt-dlp is up to date (") + oldVersion.value_or(QStringLiteral("unknown")) +
                 QLatin1Char(')'));
        co_return;
    }
    at.print(QStringLiteral("\U0001F504 [App] yt-dlp update available, starting safe update..."));
    // The progress callback gets its own copy of mounted and a plain container pointer, so it does
    // not depend on the Outcome reference.
    const SmartYtDlpUpdate::Mounted mounted = at.mounted;
    ProviderContainer* container = &at.container;
    QCoro::Task<BinaryDownloadProgress> updating = manager->updateBinarySafely([mounted, container](const BinaryDownloadProgress& event) {
        // The shell's update indicator follows every step.
        if (mounted())
            container->read(ytdlpUpdateProgressProvider).set(event);
    });
    const BinaryDownloadProgress last = co_await updating;
    if (last.status == BinaryDownloadStatus::completed) {
        QCoro::Task<> done = completed(at, manager, oldVersion);
        co_await done;
    } else if (last.status == BinaryDownloadStatus::error) {
        failed(at, last.error, oldVersion);
    }
}

} // namespace

bool SmartYtDlpUpdate::triggerIfEnabled(ProviderContainer& container, Mounted mounted, Print print)
{
    if (!container.read(settingsLocalDatasourceProvider).getAutoUpdateYtdlp())
        return false;
    // Dropping a QCoro task does not cancel it: the coroutine has already run to its first
    // suspension and carries on by itself. The callbacks are moved into its frame, but the
    // container is only referenced. The true returned below means started, not updated.
    QCoro::Task<> started = perform(container, std::move(mounted), std::move(print));
    Q_UNUSED(started);
    return true;
}

QCoro::Task<> SmartYtDlpUpdate::perform(ProviderContainer& container, Mounted mounted, Print print)
{
    // An empty Print falls back to the console, so the code below can call print without testing
    // it.
    const Outcome at{print ? std::move(print) : Print(console), std::move(mounted), container};
    try {
        QCoro::Task<> running = run(at);
        co_await running;
    } catch (const std::exception& e) {
        at.print(QStringLiteral("\u26A0\uFE0F [App] Smart auto-update failed: ") + QString::fromUtf8(e.what()));
    }
    // Stands after the handler so that success, an early skip and a caught failure all clear the
    // indicator; otherwise the last progress event would stay on show.
    at.clearProgress();
}

} // namespace tarvo
