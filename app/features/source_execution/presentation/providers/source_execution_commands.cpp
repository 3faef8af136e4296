/*
 * Equips the command service that commits source executions, and decides what the user is told
 * after an acceptance. If an accepted execution watches a live stream, the start-at-login status
 * is read anew, and its answer picks between a prompt leading to the settings and the plain
 * success text. The status is read in its own awaited step, so the notice itself is shown without
 * waiting.
 */
#include "features/source_execution/presentation/providers/source_execution_commands.h"

#include "core/config/brand_config.h"
#include "core/desktop/auto_launch.h"
#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/navigation/navigation_notifier.h"
#include "core/widgets/app_snack_bar.h"
#include "features/settings/presentation/providers/settings_initial_section.h"
#include "core/services/process_work_admission_gate.h"
#include "core/utils/file_utils.h"
#include "features/source_execution/presentation/providers/source_execution_providers.h"
#include "features/source_execution/domain/rules/source_execution_destination_preflight.h"

#include <algorithm>

namespace tarvo {

namespace {

// An exception pointer can only be read by rethrowing it. A null pointer, or a thrown value that
// is not a std::exception, ends in the generic text.
QString secErrorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace

std::shared_ptr<SourceExecutionCommandService> sourceExecutionCommandServiceOf(ProviderContainer& container,
                                                                               std::function<void(QString executionId)> dispatch)
{
    SourceExecutionCommandService::Dependencies deps;
    deps.repository = container.readShared(sourceExecutionRepositoryProvider);
    deps.gate = container.readShared(processWorkAdmissionGateProvider);
    deps.dispatch = std::move(dispatch);
    auto preflight = std::make_shared<SourceExecutionDestinationPreflightService>([](QString folder) -> QCoro::Task<bool> {
        co_return FileUtils::canWriteToDirectory(folder);
    });
    // The lambda shares ownership of the preflight service, which would otherwise end with this
    // function while the command service still calls it.
    deps.preflight = [preflight](QList<SourceExecutionAcceptance> acceptances) {
        return preflight->validate(std::move(acceptances));
    };
    deps.dispatchFailed = [](QString executionId, std::exception_ptr error) {
        appLogger().error(QStringLiteral("[Source execution] Dispatch failed for %1: %2").arg(executionId, secErrorText(error)));
    };
    return std::make_shared<SourceExecutionCommandService>(std::move(deps));
}

LiveWatchStartup liveWatchStartupOf(ProviderContainer& container)
{
    LiveWatchStartup startup;
    const std::shared_ptr<AutoLaunchController> launch = container.readShared(autoLaunchControllerProvider);
    startup.refreshedDisabled = [launch]() -> QCoro::Task<bool> {
        QCoro::Task<AutoLaunchStatus> refreshing = launch->refresh();
        // Only the disabled status counts as needing a prompt; any other status gives false, and
        // the user sees the success text.
        co_return co_await std::move(refreshing) == AutoLaunchStatus::disabled;
    };
    // A plain pointer without ownership: the container has to outlive the returned startup
    // functions.
    ProviderContainer* root = &container;
    startup.openStartupSettings = [root] {
        // The section is set before the navigation, so it is already in place when the settings
        // tab is shown.
        root->read(settingsInitialSectionProvider).set(SettingsSection::general);
        root->read(navigationProvider).navigateToTab(destination::settings);
    };
    return startup;
}

bool acceptsLiveWatch(const QList<SourceExecutionAcceptance>& acceptances)
{
    // One watching acceptance is enough, and an empty list gives false.
    return std::any_of(acceptances.cbegin(), acceptances.cend(), [](const SourceExecutionAcceptance& acceptance) {
        return acceptance.requestedAction == SourceExecutionRequestedAction::watchLive;
    });
}

QCoro::Task<bool> liveWatchNeedsStartup(LiveWatchStartup startup, bool watchesLive)
{
    // Without a watched stream, or without a function to read the status, the answer is false and
    // the status is not refreshed.
    if (!watchesLive || !startup.refreshedDisabled)
        co_return false;
    QCoro::Task<bool> reading = startup.refreshedDisabled();
    co_return co_await std::move(reading);
}

void showAcceptedExecutionsNotice(const LiveWatchStartup& startup, QWidget* context, bool needsStartup,
                                  const QString& successText)
{
    if (!context)
        return;
    // The prompt needs an action to offer, so without a settings function the success text is
    // shown even when needsStartup is true.
    if (needsStartup && startup.openStartupSettings) {
        AppSnackBar::prompt(context, SnackAction{l10n(QStringLiteral("floatingCapture.openSettings")), startup.openStartupSettings},
                            l10n(QStringLiteral("floatingCapture.liveWatchNeedsRunning"),
                                 {{QStringLiteral("appName"), BrandConfig::current().displayName()}}));
        return;
    }
    AppSnackBar::success(context, successText);
}

} // namespace tarvo
