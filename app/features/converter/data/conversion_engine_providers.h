#pragma once

#include "core/providers/provider_container.h"
#include "features/converter/data/datasources/conversion_datasource.h"
#include "features/converter/data/services/deep_filter_service.h"
#include "features/converter/data/services/whisper_service.h"
#include "features/converter/domain/repositories/conversion_repository.h"
#include "features/converter/domain/services/ffmpeg_command_builder.h"
#include "features/converter/domain/usecases/probe_media_usecase.h"

namespace tarvo {

// The conversion engine: one argument builder, one data source owning the child processes for
// the program's life, the repository over it and the studio's probe.
extern const Provider<FFmpegCommandBuilder> ffmpegCommandBuilderProvider;
extern const Provider<ConversionDatasource> conversionDatasourceProvider;
extern const Provider<ConversionRepository> conversionRepositoryProvider;
extern const Provider<ProbeMediaUseCase> probeMediaUseCaseProvider;
// The outside engines of noise removal and speech recognition, one each for the program's life.
extern const Provider<DeepFilterService> deepFilterServiceProvider;
extern const Provider<WhisperService> whisperServiceProvider;

} // namespace tarvo
