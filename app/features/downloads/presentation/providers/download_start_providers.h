#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/usecases/download_control_use_cases.h"
#include "features/downloads/domain/repositories/analysed_download_starts.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"

namespace tarvo {

// The start use case, composed at the root (app/startup), which sees every engine and the settings.
extern const Provider<AnalysedDownloadStarts> startDownloadUseCaseProvider;

inline const Provider<PauseDownloadUseCase> pauseDownloadUseCaseProvider{
    [](ProviderRef& ref) { return std::make_shared<PauseDownloadUseCase>(ref.readShared(downloadRepositoryProvider)); },
    "pauseDownloadUseCaseProvider"};
inline const Provider<ResumeDownloadUseCase> resumeDownloadUseCaseProvider{
    [](ProviderRef& ref) { return std::make_shared<ResumeDownloadUseCase>(ref.readShared(downloadRepositoryProvider)); },
    "resumeDownloadUseCaseProvider"};
inline const Provider<CancelDownloadUseCase> cancelDownloadUseCaseProvider{
    [](ProviderRef& ref) { return std::make_shared<CancelDownloadUseCase>(ref.readShared(downloadRepositoryProvider)); },
    "cancelDownloadUseCaseProvider"};
inline const Provider<DeleteDownloadUseCase> deleteDownloadUseCaseProvider{
    [](ProviderRef& ref) { return std::make_shared<DeleteDownloadUseCase>(ref.readShared(downloadRepositoryProvider)); },
    "deleteDownloadUseCaseProvider"};

} // namespace tarvo
