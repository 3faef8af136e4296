/*
 * Puts the default TikTok profile behind two providers: a repository built over the shared
 * preferences, and a notifier built over that repository. The notifier loads its state once, on
 * construction, and from then on apply saves first and announces the change second.
 */
#include "features/source_analysis/presentation/providers/tiktok_download_profile_providers.h"

#include "core/storage/preferences_providers.h"
#include "features/source_analysis/data/tiktok_download_profile_repository.h"

namespace tarvo {

const Provider<TikTokDownloadProfileRepository> tiktokDownloadProfileRepositoryProvider{
    [](ProviderRef& ref) {
        return std::make_shared<TikTokDownloadProfileRepository>(ref.readShared(sharedPreferencesProvider));
    },
    "tiktokDownloadProfileRepositoryProvider"};

const Provider<TikTokDownloadProfileNotifier> tiktokDownloadProfileProvider{
    [](ProviderRef& ref) {
        return std::make_shared<TikTokDownloadProfileNotifier>(ref.readShared(tiktokDownloadProfileRepositoryProvider));
    },
    "tiktokDownloadProfileProvider"};

TikTokDownloadProfileNotifier::TikTokDownloadProfileNotifier(std::shared_ptr<TikTokDownloadProfileRepository> repository,
                                                             QObject* parent)
    : QObject(parent), m_repository(std::move(repository)), m_state(m_repository->load())
{
}

QCoro::Task<> TikTokDownloadProfileNotifier::apply(TikTokDownloadOptions options)
{
    // This copy lives in the coroutine frame and keeps the repository alive until the save has
    // ended.
    const std::shared_ptr<TikTokDownloadProfileRepository> repository = m_repository;
    QCoro::Task<> saving = repository->save(options);
    co_await saving;
    // A save that throws never gets this far. Applying an equal profile still writes it, but emits
    // nothing.
    if (options == m_state)
        co_return;
    m_state = options;
    Q_EMIT stateChanged(m_state);
}

} // namespace tarvo
