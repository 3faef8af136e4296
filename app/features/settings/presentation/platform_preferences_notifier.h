#pragma once

#include "features/settings/data/settings_local_datasource.h"
#include "features/settings/domain/platform_quality_preference.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace tarvo {

struct PlatformPreferencesState {
    PlatformPreferenceMap preferences;
    bool isLoading = false;
    bool operator==(const PlatformPreferencesState&) const = default;
};

// What a download start remembers for a platform besides its quality text and media type.
struct PlatformPreferenceChoice {
    std::optional<QString> videoCodec;
    std::optional<QString> audioCodec;
    std::optional<QString> containerFormat;
    std::optional<QString> fpsPreference;
    std::optional<int> maxResolution;
    std::optional<bool> subtitlesEnabled;
    std::optional<QStringList> subtitlesLanguages;
    std::optional<QString> subtitlesFormat;
    std::optional<bool> sponsorBlockEnabled;
    std::optional<QString> sponsorBlockAction;
    std::optional<QStringList> sponsorBlockCategories;
    std::optional<bool> embedThumbnail;
    std::optional<bool> embedMetadata;
    std::optional<bool> embedChapters;
    std::optional<DownloadFileType> fileType;
    std::optional<DownloadQualityIntent> qualityIntent;
    std::optional<PortableQualityTarget> qualityTarget;
};

// Holds the remembered choice of every platform, loaded from the store at creation.
class PlatformPreferencesNotifier : public QObject {
    Q_OBJECT
public:
    explicit PlatformPreferencesNotifier(std::shared_ptr<SettingsLocalDatasource> datasource,
                                         QObject* parent = nullptr);

    const PlatformPreferencesState& state() const { return m_state; }
    std::optional<PlatformQualityPreference> getPreference(VideoPlatform platform) const;

    // Remembers the choice for the platform; never fails to its caller (failures are logged and
    // leave the state as it was). A technical-stream choice is not portable and is not kept.
    QCoro::Task<void> savePreference(VideoPlatform platform, QString qualityText, MediaType mediaType,
                                     PlatformPreferenceChoice choice = {});

Q_SIGNALS:
    void stateChanged(const tarvo::PlatformPreferencesState& state);

private:
    void load();
    void setState(PlatformPreferencesState state);

    std::shared_ptr<SettingsLocalDatasource> m_datasource;
    PlatformPreferencesState m_state;
};

} // namespace tarvo
