#pragma once

#include "features/source_analysis/domain/entities/tiktok_download_options.h"

#include <QCoroTask>

#include <memory>

namespace tarvo {

class PreferencesStore;

// The default TikTok profile, kept in the preferences. Without a store it loads the default
// profile and saves nothing.
class TikTokDownloadProfileRepository {
public:
    static constexpr const char* kPreferenceKey = "settings_tiktok_download_profile_v2";

    explicit TikTokDownloadProfileRepository(std::shared_ptr<PreferencesStore> preferences);

    // Never fails: anything unreadable gives the default profile and stays stored as it is
    // until the next save replaces it.
    TikTokDownloadOptions load() const;
    // Throws when the preferences file cannot be written.
    QCoro::Task<> save(TikTokDownloadOptions options);

private:
    std::shared_ptr<PreferencesStore> m_preferences;
};

} // namespace tarvo
