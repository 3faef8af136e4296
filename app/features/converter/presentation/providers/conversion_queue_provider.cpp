/*
 * Builds the conversion queue out of the app's other services and hands them over as plain
 * functions, so that the queue itself depends on no provider. Tool lookup and repair go to the
 * binary manager, messages to the notification service, and showing a file to the process helper.
 * The settings provider read here supplies the notification switch.
 */
#include "features/converter/presentation/providers/conversion_queue_provider.h"

#include "core/binaries/binary_providers.h"
#include "core/database/app_database.h"
#include "core/desktop/desktop_service_providers.h"
#include "core/process/process_helper.h"
#include "core/services/process_work_admission_gate.h"
#include "features/converter/data/conversion_engine_providers.h"

#include <QCoroTask>

namespace tarvo {

const Provider<ConversionQueueSettings> conversionQueueSettingsProvider{
    [](ProviderRef&) {
        auto settings = std::make_shared<ConversionQueueSettings>();
        // Notifications stay off unless something replaces this provider's value or its function.
        settings->notificationsEnabled = [] { return false; };
        return settings;
    },
    "conversionQueueSettingsProvider"};

const Provider<ConversionQueueNotifier> conversionQueueProvider{
    [](ProviderRef& ref) {
        const std::shared_ptr<BinaryManager> binaries = ref.readShared(binaryManagerProvider);
        const std::shared_ptr<ConversionQueueSettings> settings = ref.readShared(conversionQueueSettingsProvider);
        ConversionQueueNotifier::Dependencies deps;
        deps.repository = ref.readShared(conversionRepositoryProvider);
        deps.database = ref.readShared(db::databaseProvider);
        deps.gate = ref.readShared(processWorkAdmissionGateProvider);
        // A capture lives in the closure, not in the coroutine frame, so binaries is used only
        // before the first suspension; past co_await only the local task is touched.
        deps.toolPath = [binaries](BinaryType type) -> QCoro::Task<std::optional<QString>> {
            QCoro::Task<std::optional<QString>> asking = binaries->getBinaryPath(type);
            co_return co_await asking;
        };
        deps.repairTool = [binaries](BinaryType type) -> QCoro::Task<bool> {
            QCoro::Task<bool> repairing = binaries->triggerRepair(type);
            co_return co_await repairing;
        };
        // The function is looked up at each call; an empty one counts as off.
        deps.notificationsEnabled = [settings] { return settings->notificationsEnabled && settings->notificationsEnabled(); };
        NotificationService* notifications = &ref.read(notificationServiceProvider);
        deps.notify = [notifications](const QString& title, const QString& body) {
            QCoro::Task<> showing = notifications->show(title, body);
            // Nobody awaits the task; the service serves as the context of its empty continuation.
            QCoro::connect(std::move(showing), notifications, [] {});
        };
        deps.reveal = [notifications](const QString& path) {
            QCoro::Task<ProcessResult> revealing = ProcessHelper::revealInFileManager(path);
            QCoro::connect(std::move(revealing), notifications, [](const ProcessResult&) {});
        };
        return std::make_shared<ConversionQueueNotifier>(std::move(deps));
    },
    "conversionQueueProvider"};

} // namespace tarvo
