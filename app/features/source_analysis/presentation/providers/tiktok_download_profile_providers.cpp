#include "features/source_analysis/presentation/providers/tiktok_download_profile_providers.h"

namespace tarvo {

TikTokDownloadProfileNotifier::TikTokDownloadProfileNotifier(std::shared_ptr<TikTokDownloadProfileRepository> repository,
                                                             QObject* parent)
    : QObject(parent), m_repository(std::move(repository)), m_state(m_repository->load())
{
}

QCoro::Task<> TikTokDownloadProfileNotifier::apply(TikTokDownloadOptions options)
{
    const std::shared_ptr<TikTokDownloadProfileRepository> repository = m_repository;
    QCoro::Task<> saving = repository->save(options);
    co_await saving;
    if (options == m_state)
        co_return;
    m_state = options;
    Q_EMIT stateChanged(m_state);
}

} // namespace tarvo
