/*
 * Declares the asynchronous interface for loading, clearing and saving the application's settings.
 * Loading returns the settings as one state, while saving goes setting by setting, through one
 * method for each entry of the TARVO_SETTINGS_SAVERS list. The list is the single source of those
 * methods: the class expands it into pure virtual declarations, and the macro stays defined after
 * this header so that other code can expand the same list in its own way.
 */
#pragma once

#include "features/settings/domain/entities/settings_state.h"

#include <QCoroTask>

#include <optional>

namespace tarvo {

// Every save the settings state holder makes: (name, value type). The repository forwards each
// to the data-source saver of the same name.
#define TARVO_SETTINGS_SAVERS(X)                                                                   \
    X(saveDownloadPath, QString)                                                                   \
    X(saveMaxConcurrentDownloads, int)                                                             \
    X(saveThemeMode, ThemeMode)                                                                    \
    X(saveAutoStartDownloads, bool)                                                                \
    X(saveAutoClipboardDetection, bool)                                                            \
    X(saveUsePlatformSubfolders, bool)                                                             \
    X(saveNotificationsEnabled, bool)                                                              \
    X(saveMinimizeToTray, bool)                                                                    \
    X(saveMaxResolution, int)                                                                      \
    X(saveSubtitlesEnabled, bool)                                                                  \
    X(saveEmbedThumbnail, bool)                                                                    \
    X(saveEmbedMetadata, bool)                                                                     \
    X(saveEmbedChapters, bool)                                                                     \
    X(saveSponsorBlockEnabled, bool)                                                               \
    X(saveVideoCodecPreference, VideoCodecPreference)                                              \
    X(saveAudioCodecPreference, AudioCodecPreference)                                              \
    X(saveContainerFormatPreference, ContainerFormatPreference)                                    \
    X(saveFpsPreference, FpsPreference)                                                            \
    X(saveDefaultDownloadFileType, DownloadFileType)                                               \
    X(saveDefaultDownloadQualityIntent, DownloadQualityIntent)                                     \
    X(saveDefaultDownloadQualityTarget, std::optional<PortableQualityTarget>)                      \
    X(saveDownloadsViewMode, QString)                                                              \
    X(savePostDownloadAction, PostDownloadAction)                                                  \
    X(saveProxyList, QStringList)                                                                  \
    X(saveProxyUrl, std::optional<QString>)                                                        \
    X(saveForceRemux, bool)                                                                        \
    X(saveGeoBypass, bool)                                                                         \
    X(saveGeoBypassCountry, std::optional<QString>)                                                \
    X(saveBackgroundAudioEnabled, bool)                                                            \
    X(saveSystemPipEnabled, bool)                                                                  \
    X(saveHttpChunkSizeMb, int)                                                                    \
    X(saveMaxRetries, int)                                                                         \
    X(saveSocketTimeout, int)                                                                      \
    X(saveGlobalBandwidthLimit, int)                                                               \
    X(saveWifiOnlyMode, bool)                                                                      \
    X(saveAdaptiveSegments, bool)                                                                  \
    X(saveQuietHoursEnabled, bool)                                                                 \
    X(saveQuietHoursStart, int)                                                                    \
    X(saveQuietHoursEnd, int)                                                                      \
    X(saveQuietHoursBandwidthKbps, int)

// The layer between the settings state holder and the stored keys.
class SettingsRepository {
public:
    // Virtual, so that deleting an implementation through a pointer to this interface runs the
    // implementation's own destructor.
    virtual ~SettingsRepository() = default;

    // The stored settings; none on a first launch (nothing stored). Never fails.
    virtual QCoro::Task<std::optional<SettingsState>> loadSettings() = 0;
    // Removes every settings key; true when all of them are gone.
    virtual QCoro::Task<bool> clearSettings() = 0;

// Turns one list entry into one declaration: X(saveProxyUrl, std::optional<QString>) becomes a
// pure virtual saveProxyUrl that takes a std::optional<QString> and returns a task of bool. The
// value is passed by value because a coroutine keeps its own copy of such a parameter across
// suspensions, whereas a reference could outlive the caller's object. A type with a comma in it
// would be split into two macro arguments and needs an alias before it can go into the list.
#define TARVO_DECLARE_SAVER(name, Type) virtual QCoro::Task<bool> name(Type value) = 0;
    // A new list entry adds a pure virtual method here, so a class that does not implement it can
    // no longer be instantiated. The helper macro is removed right after its use, which keeps its
    // name out of the files that include this header.
    TARVO_SETTINGS_SAVERS(TARVO_DECLARE_SAVER)
#undef TARVO_DECLARE_SAVER
};

} // namespace tarvo
