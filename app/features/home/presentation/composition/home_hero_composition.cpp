/*
 * Supplies the services with which the home screen's hero starts downloads directly. The accept
 * service passes a picked selection to hhAccept, which turns it into an acceptance, gives it to
 * the execution command service and shows the outcome as a notice. The settings and the TikTok
 * profile are read at each call, not when the services are built.
 */
#include "features/home/presentation/providers/home_hero_composition.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/home/home_hero_start_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/source_analysis/presentation/providers/tiktok_download_profile_providers.h"
#include "features/source_execution/domain/rules/source_browse_acceptance.h"
#include "features/source_execution/presentation/providers/source_execution_commands.h"

#include <QPointer>

namespace tarvo {

namespace {

// Gives true once the selection is accepted. An empty selection gives false without a notice, and
// an exception is logged, shown if the widget still exists, and also gives false. Arguments are
// taken by value because the coroutine outlasts the call that starts it.
QCoro::Task<bool> hhAccept(std::shared_ptr<SourceExecutionCommandService> commands, LiveWatchStartup startup,
                           QString downloadPath, QPointer<QWidget> context, SourceBrowseDownloadSubmission submission)
{
    if (submission.selection.isEmpty())
        co_return false;
    // Counts the picked entries, not the executions: three entries put "3" into the notice.
    const qsizetype count = submission.selection.size();
    bool needsStartup = false;
    try {
        const SourceExecutionAcceptance acceptance = sourceBrowseAcceptanceOf(submission, downloadPath, true);
        QCoro::Task<SourceExecutionAcceptanceResult> accepting = commands->accept(acceptance);
        co_await std::move(accepting);
        // Asked only after the acceptance has gone through; if that throws, this step is skipped.
        QCoro::Task<bool> checking = liveWatchNeedsStartup(startup, acceptsLiveWatch({acceptance}));
        needsStartup = co_await std::move(checking);
    } catch (const std::exception& error) {
        appLogger().error(QStringLiteral("[Source picker] Acceptance failed"), QString::fromUtf8(error.what()));
        if (context)
            AppSnackBar::error(context, l10n(QStringLiteral("mixedBatch.startSelectedFailed")));
        co_return false;
    }
    showAcceptedExecutionsNotice(startup, context, needsStartup,
                                 l10n(QStringLiteral("mixedBatch.addedToHistory"),
                                      {{QStringLiteral("count"), QString::number(count)}}));
    co_return true;
}

} // namespace

HomeHeroStartServices homeHeroStartServicesOf(ProviderContainer& container, std::function<void(QString executionId)> wake)
{
    HomeHeroStartServices services;
    // For a brand that asks before each start, neither accept nor tiktokProfile is assigned, so a
    // caller must test them before calling.
    if (BrandConfig::current().asksBeforeEachStart())
        return services;
    const std::shared_ptr<SourceExecutionCommandService> commands =
        sourceExecutionCommandServiceOf(container, std::move(wake));
    const std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    const LiveWatchStartup startup = liveWatchStartupOf(container);
    services.accept = [commands, startup, settings](QWidget* context, SourceBrowseDownloadSubmission submission) {
        // The folder is read now, so a change in the settings applies to the next start.
        return hhAccept(commands, startup, settings->state().downloadPath, QPointer<QWidget>(context), std::move(submission));
    };
    const std::shared_ptr<TikTokDownloadProfileNotifier> tiktok = container.readShared(tiktokDownloadProfileProvider);
    services.tiktokProfile = [tiktok] { return tiktok->state(); };
    return services;
}

} // namespace tarvo
