#pragma once

#include "features/settings/domain/entities/platform_quality_preference.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace tarvo {

class SettingsLocalDatasource;

struct PlatformPreferencesState {
    PlatformPreferenceMap preferences;
    bool isLoading = false;
    bool operator==(const PlatformPreferencesState&) const = default;
};

// Holds the remembered choice of every platform, loaded from the store at creation.
class PlatformPreferencesNotifier : public QObject {
    Q_OBJECT
public:
    explicit PlatformPreferencesNotifier(std::shared_ptr<SettingsLocalDatasource> datasource,
                                         QObject* parent = nullptr);

    const PlatformPreferencesState& state() const { return m_state; }
    std::optional<PlatformQualityPreference> getPreference(VideoPlatform platform) const;

    // Remembers the choice for the platform: the overrides, file type, intent and target of
    // `choice` (its platform, quality text, media type and time are set here; a download start
    // never remembers embedSubtitles, includeAutoSubs, writeThumbnail or forceRemux). Never fails
    // to its caller: failures are logged and leave the state as it was. A technical-stream
    // choice is not portable and is not kept.
    QCoro::Task<void> savePreference(VideoPlatform platform, QString qualityText, MediaType mediaType,
                                     PlatformQualityPreference choice = {});

Q_SIGNALS:
    void stateChanged(const tarvo::PlatformPreferencesState& state);

private:
    void load();
    void setState(PlatformPreferencesState state);

    std::shared_ptr<SettingsLocalDatasource> m_datasource;
    PlatformPreferencesState m_state;
};

} // namespace tarvo
