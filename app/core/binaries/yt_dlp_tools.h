#pragma once

#include "core/binaries/binary_providers.h"
#include "core/errors/app_exception.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// What a road that needs yt-dlp fails with when there is none to run.
Exception ytDlpNotFound();

// The tools one yt-dlp repository runs: yt-dlp itself and deno when it is there.
struct YtDlpRepositoryTools {
    QString ytdlp;
    std::optional<QString> deno;
};

namespace detail {
// Both paths once yt-dlp's has appeared; fails with "yt-dlp binary not found" when it never does.
QCoro::Task<YtDlpRepositoryTools> awaitYtDlpTools(std::shared_ptr<QCoro::Task<std::optional<QString>>> ytdlp,
                                        std::shared_ptr<AsyncValue<std::optional<QString>>> deno);

template <class Repository>
QCoro::Task<std::shared_ptr<Repository>>
buildYtDlpRepository(std::shared_ptr<QCoro::Task<std::optional<QString>>> ytdlp,
                     std::shared_ptr<AsyncValue<std::optional<QString>>> deno,
                     std::function<std::shared_ptr<Repository>(const YtDlpRepositoryTools&)> make)
{
    QCoro::Task<YtDlpRepositoryTools> waiting = awaitYtDlpTools(std::move(ytdlp), std::move(deno));
    const YtDlpRepositoryTools tools = co_await waiting;
    co_return make(tools);
}
} // namespace detail

// From inside a provider's factory: the repository make builds from the yt-dlp tools, computed on
// first request; it fails with "yt-dlp binary not found" when yt-dlp never appears (see
// awaitBinaryPath for the wait).
template <class Repository>
std::shared_ptr<AsyncValue<std::shared_ptr<Repository>>>
ytDlpRepositoryValue(ProviderRef& ref, std::function<std::shared_ptr<Repository>(const YtDlpRepositoryTools&)> make)
{
    auto deno = ref.readShared(binaryPathProvider(BinaryType::deno));
    auto ytdlp = std::make_shared<QCoro::Task<std::optional<QString>>>(awaitBinaryPath(ref));
    return std::make_shared<AsyncValue<std::shared_ptr<Repository>>>([ytdlp, deno, make] {
        return detail::buildYtDlpRepository<Repository>(ytdlp, deno, make);
    });
}

} // namespace tarvo
