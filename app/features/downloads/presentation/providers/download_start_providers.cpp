#include "features/downloads/presentation/providers/download_start_providers.h"

#include "features/downloads/domain/usecases/download_control_use_cases.h"

#include <memory>

namespace tarvo {

const Provider<PauseDownloadUseCase> pauseDownloadUseCaseProvider{
    [](ProviderRef& ref) { return std::make_shared<PauseDownloadUseCase>(ref.readShared(downloadRepositoryProvider)); },
    "pauseDownloadUseCaseProvider"};
const Provider<ResumeDownloadUseCase> resumeDownloadUseCaseProvider{
    [](ProviderRef& ref) { return std::make_shared<ResumeDownloadUseCase>(ref.readShared(downloadRepositoryProvider)); },
    "resumeDownloadUseCaseProvider"};
const Provider<CancelDownloadUseCase> cancelDownloadUseCaseProvider{
    [](ProviderRef& ref) { return std::make_shared<CancelDownloadUseCase>(ref.readShared(downloadRepositoryProvider)); },
    "cancelDownloadUseCaseProvider"};
const Provider<DeleteDownloadUseCase> deleteDownloadUseCaseProvider{
    [](ProviderRef& ref) { return std::make_shared<DeleteDownloadUseCase>(ref.readShared(downloadRepositoryProvider)); },
    "deleteDownloadUseCaseProvider"};

} // namespace tarvo
