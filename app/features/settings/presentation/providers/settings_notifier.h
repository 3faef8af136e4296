#pragma once

#include "features/settings/domain/repositories/settings_repository.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace tarvo {

// The state holder of the settings: holds the current SettingsState, replaced whole on every
// change and announced by stateChanged. Each operation replaces the state first (so readers see
// the change at once), then saves its one key; a save that reached the store raises saveCounter
// (the settings screen confirms it) and logs a "💾 Saved ..." line, a failed one does neither.
class SettingsNotifier : public QObject {
    Q_OBJECT
public:
    // Gives the brand's first-launch download folder; throws when none can be made.
    using DownloadPathResolver = std::function<QString()>;

    // Starts with the default state and loads the stored settings at once.
    explicit SettingsNotifier(std::shared_ptr<SettingsRepository> repository,
                              DownloadPathResolver resolveDownloadPath = {}, QObject* parent = nullptr);
    ~SettingsNotifier() override;

    const SettingsState& state() const { return m_state; }
    int saveCounter() const { return m_saveCounter; }
    // False until the first load (and the download-folder check after it) has finished.
    bool isInitialized() const { return m_initialized; }

    QCoro::Task<void> updateAutoClipboardDetection(bool value);
    QCoro::Task<void> toggleAutoClipboardDetection();
    QCoro::Task<void> updateDownloadPath(QString path);
    QCoro::Task<void> updatePostDownloadAction(PostDownloadAction action);
    QCoro::Task<void> toggleSponsorBlock();
    QCoro::Task<void> toggleEmbedChapters();
    QCoro::Task<void> toggleEmbedMetadata();
    QCoro::Task<void> toggleEmbedThumbnail();
    QCoro::Task<void> toggleSubtitles();
    QCoro::Task<void> updateMaxResolution(int height);
    QCoro::Task<void> updateFpsPreference(FpsPreference value);
    QCoro::Task<void> updateContainerFormatPreference(ContainerFormatPreference value);
    QCoro::Task<void> updateAudioCodecPreference(AudioCodecPreference value);
    QCoro::Task<void> updateVideoCodecPreference(VideoCodecPreference value);
    QCoro::Task<void> updateDefaultDownloadSelection(DownloadFileType fileType, DownloadQualityIntent intent,
                                                     std::optional<PortableQualityTarget> target);
    QCoro::Task<void> updateDownloadsViewMode(QString mode);
    QCoro::Task<void> updateMaxConcurrentDownloads(int count);
    QCoro::Task<void> updateProxyList(QStringList entries);

    QCoro::Task<void> updateThemeMode(ThemeMode mode);
    QCoro::Task<void> toggleAutoStartDownloads();
    QCoro::Task<void> toggleUsePlatformSubfolders();
    QCoro::Task<void> toggleNotifications();
    QCoro::Task<void> setMinimizeToTray(bool value);
    QCoro::Task<void> toggleForceRemux();
    QCoro::Task<void> toggleSystemPipEnabled();
    QCoro::Task<void> toggleBackgroundAudioEnabled();
    QCoro::Task<void> updateHttpChunkSizeMb(int mb);
    QCoro::Task<void> updateMaxRetries(int count);
    QCoro::Task<void> updateSocketTimeout(int seconds);
    QCoro::Task<void> toggleGeoBypass();
    QCoro::Task<void> updateGeoBypassCountry(std::optional<QString> code);
    QCoro::Task<void> updateProxyUrl(std::optional<QString> text);
    QCoro::Task<void> updateAdaptiveSegments(bool value);
    QCoro::Task<void> updateWifiOnlyMode(bool value);
    QCoro::Task<void> updateQuietHoursEnabled(bool value);
    QCoro::Task<void> updateQuietHoursStart(int minute);
    QCoro::Task<void> updateQuietHoursEnd(int minute);
    QCoro::Task<void> updateQuietHoursBandwidthKbps(int kbps);
    QCoro::Task<void> updateGlobalBandwidthLimit(int kbps);

    // Removes every settings key, shows the default state and resolves the download folder again;
    // false when some key could not be removed.
    QCoro::Task<bool> resetToDefaults();
    // Loads the stored settings again (after an import wrote the store).
    QCoro::Task<void> reloadFromDisk();

Q_SIGNALS:
    void stateChanged(const tarvo::SettingsState& state);
    void saveCounterChanged(int saveCounter);
    void initialized();

private:
    using Change = std::function<void(SettingsState&)>;
    using Save = std::function<QCoro::Task<bool>()>;

    void setState(SettingsState state);
    void markSaved();
    // The common order of an update: replace the state, wait for the save, then count and log.
    QCoro::Task<void> applyAndSave(Change change, Save save, QString key, QString logLine);
    // Finishes one save: counted and logged when it reached the store, a warning otherwise.
    void completeSave(bool saved, const QString& key, const QString& logLine);
    QCoro::Task<void> init();

    std::shared_ptr<SettingsRepository> m_repository;
    DownloadPathResolver m_resolveDownloadPath;
    SettingsState m_state;
    int m_saveCounter = 0;
    bool m_initialized = false;
};

} // namespace tarvo
