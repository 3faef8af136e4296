#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "features/source_analysis/data/tiktok_download_profile_repository.h"

#include <QObject>

#include <memory>

namespace tarvo {

// The default TikTok profile as the screens see it: what was loaded at start, then each profile
// applied once it has been saved.
class TikTokDownloadProfileNotifier : public QObject {
    Q_OBJECT
public:
    explicit TikTokDownloadProfileNotifier(std::shared_ptr<TikTokDownloadProfileRepository> repository,
                                           QObject* parent = nullptr);

    const TikTokDownloadOptions& state() const { return m_state; }
    // A failed save leaves the state as it was and reaches the caller.
    QCoro::Task<> apply(TikTokDownloadOptions options);

Q_SIGNALS:
    void stateChanged(const TikTokDownloadOptions& options);

private:
    std::shared_ptr<TikTokDownloadProfileRepository> m_repository;
    TikTokDownloadOptions m_state;
};

inline const Provider<TikTokDownloadProfileRepository> tiktokDownloadProfileRepositoryProvider{
    [](ProviderRef& ref) {
        return std::make_shared<TikTokDownloadProfileRepository>(ref.readShared(sharedPreferencesProvider));
    },
    "tiktokDownloadProfileRepositoryProvider"};

inline const Provider<TikTokDownloadProfileNotifier> tiktokDownloadProfileProvider{
    [](ProviderRef& ref) {
        return std::make_shared<TikTokDownloadProfileNotifier>(ref.readShared(tiktokDownloadProfileRepositoryProvider));
    },
    "tiktokDownloadProfileProvider"};

} // namespace tarvo
