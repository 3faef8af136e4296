#include "features/source_execution/presentation/providers/source_execution_commands.h"

#include "core/logging/app_logger.h"
#include "core/services/process_work_admission_gate.h"
#include "core/utils/file_utils.h"
#include "features/source_execution/presentation/providers/source_execution_providers.h"
#include "features/source_execution/domain/rules/source_execution_destination_preflight.h"

namespace tarvo {

namespace {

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
    deps.preflight = [preflight](QList<SourceExecutionAcceptance> acceptances) {
        return preflight->validate(std::move(acceptances));
    };
    deps.dispatchFailed = [](QString executionId, std::exception_ptr error) {
        appLogger().error(QStringLiteral("[Source execution] Dispatch failed for %1: %2").arg(executionId, secErrorText(error)));
    };
    return std::make_shared<SourceExecutionCommandService>(std::move(deps));
}

} // namespace tarvo
