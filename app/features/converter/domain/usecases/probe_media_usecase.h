#pragma once

#include "core/errors/result.h"
#include "features/converter/domain/repositories/conversion_repository.h"

#include <memory>

namespace tarvo {

// The studio's probe of a new input: never throws, a failure comes back as the Result's error.
class ProbeMediaUseCase {
public:
    explicit ProbeMediaUseCase(std::shared_ptr<ConversionRepository> repository) : m_repository(std::move(repository)) {}

    QCoro::Task<Result<MediaInfo>> call(QString path)
    {
        auto repository = m_repository;
        std::function<QCoro::Task<MediaInfo>()> action = [repository, path]() { return repository->probeFile(path); };
        QCoro::Task<Result<MediaInfo>> probing = runCatching<MediaInfo>(std::move(action));
        co_return co_await probing;
    }

private:
    std::shared_ptr<ConversionRepository> m_repository;
};

} // namespace tarvo
