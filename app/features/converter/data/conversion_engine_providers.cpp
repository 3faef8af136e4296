/*
 * Wires up the conversion engine as a chain of providers, each building its object from those it
 * reads through the ref. The probe use case reads the repository, the repository reads the data
 * source, and the data source reads the command builder and the binary manager. The noise removal
 * and speech services depend on nothing else here.
 */
#include "features/converter/data/conversion_engine_providers.h"

#include "core/binaries/binary_providers.h"
#include "features/converter/data/repositories/conversion_repository_impl.h"

namespace tarvo {

const Provider<FFmpegCommandBuilder> ffmpegCommandBuilderProvider{
    [](ProviderRef&) { return std::make_shared<FFmpegCommandBuilder>(); }, "ffmpegCommandBuilderProvider"};

const Provider<ConversionDatasource> conversionDatasourceProvider{
    [](ProviderRef& ref) {
        // The lambda below holds this shared pointer, so the binary manager lives as long as the
        // data source can ask it for a path.
        const std::shared_ptr<BinaryManager> binaries = ref.readShared(binaryManagerProvider);
        return std::make_shared<ConversionDatasource>(
            [binaries](BinaryType type) -> QCoro::Task<std::optional<QString>> {
                co_return co_await binaries->getBinaryPath(type);
            },
            ref.readShared(ffmpegCommandBuilderProvider));
    },
    "conversionDatasourceProvider"};

const Provider<ConversionRepository> conversionRepositoryProvider{
    [](ProviderRef& ref) -> std::shared_ptr<ConversionRepository> {
        return std::make_shared<ConversionRepositoryImpl>(ref.readShared(conversionDatasourceProvider));
    },
    "conversionRepositoryProvider"};

const Provider<ProbeMediaUseCase> probeMediaUseCaseProvider{
    [](ProviderRef& ref) { return std::make_shared<ProbeMediaUseCase>(ref.readShared(conversionRepositoryProvider)); },
    "probeMediaUseCaseProvider"};

const Provider<DeepFilterService> deepFilterServiceProvider{
    [](ProviderRef&) { return std::make_shared<DeepFilterService>(); }, "deepFilterServiceProvider"};

const Provider<WhisperService> whisperServiceProvider{
    [](ProviderRef&) { return std::make_shared<WhisperService>(); }, "whisperServiceProvider"};

} // namespace tarvo
