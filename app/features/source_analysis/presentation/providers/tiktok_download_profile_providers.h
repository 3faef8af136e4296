#pragma once

#include "core/providers/provider_container.h"
#include "features/source_analysis/domain/entities/tiktok_download_options.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace tarvo {

class TikTokDownloadProfileRepository;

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

extern const Provider<TikTokDownloadProfileRepository> tiktokDownloadProfileRepositoryProvider;

extern const Provider<TikTokDownloadProfileNotifier> tiktokDownloadProfileProvider;

} // namespace tarvo
