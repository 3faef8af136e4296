#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/repositories/analysed_download_starts.h"
#include "features/downloads/domain/repositories/download_starts.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"

namespace tarvo {

class CancelDownloadUseCase;
class DeleteDownloadUseCase;
class PauseDownloadUseCase;
class ResumeDownloadUseCase;

// The start use case, composed at the root (app/startup), which sees every engine and the settings.
extern const Provider<AnalysedDownloadStarts> startDownloadUseCaseProvider;

// The controls of one download, each over the download repository.
extern const Provider<PauseDownloadUseCase> pauseDownloadUseCaseProvider;
extern const Provider<ResumeDownloadUseCase> resumeDownloadUseCaseProvider;
extern const Provider<CancelDownloadUseCase> cancelDownloadUseCaseProvider;
extern const Provider<DeleteDownloadUseCase> deleteDownloadUseCaseProvider;

} // namespace tarvo
