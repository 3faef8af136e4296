/*
 * Gives typed, per-field access to persisted settings, which the repository's loadSettings gathers
 * into one state object. Preference getters are synchronous and return at once, while the two
 * proxy getters and every saver are coroutines whose result must be awaited. The private helpers
 * split the same way: the optional-returning readers and their fallback variants serve plain
 * preferences, the secret helpers serve the credential store. Both stores are held through shared
 * pointers, so they may outlive this object and be used elsewhere at the same time.
 */
#pragma once

#include "core/storage/preferences_store.h"
#include "core/storage/secure_credential_store.h"
#include "core/config/theme_mode.h"
#include "core/utils/proxy_arguments.h"
#include "features/settings/domain/entities/portable_quality_target.h"
#include "features/settings/domain/entities/post_download_action.h"
#include "features/settings/domain/entities/platform_quality_preference.h"
#include "features/settings/domain/entities/settings_enums.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tarvo {

// Keeps the settings in the preferences store, one key per field, and the two proxy keys in the
// secure credential store. Getters return the field's value with its default and normalisation
// applied; a stored value of another kind than the key's counts as absent for that key alone
// (with a warning), so one bad value never resets the other settings. Savers complete with
// whether the value reached its store.
class SettingsLocalDatasource {
public:
    // The preferences pointer must not be null, because preferences() dereferences it without a
    // test.
    SettingsLocalDatasource(std::shared_ptr<PreferencesStore> preferences,
                            std::shared_ptr<SecureCredentialStore> credentials);

    // Hands out the store itself so that a caller can ask whether a key exists, which the
    // defaulted getters cannot tell. The reference is borrowed: it stays valid only while this
    // object or another owner keeps the store alive.
    PreferencesStore& preferences() const { return *m_preferences; }

    // These two return nullopt instead of a default, and loadSettings supplies the replacement: a
    // placeholder for the path and the state's own initial value for the count.
    std::optional<QString> getDownloadPath() const;
    std::optional<int> getMaxConcurrentDownloads() const;
    ThemeMode getThemeMode() const;
    bool getAutoStartDownloads() const;
    bool getAutoClipboardDetection() const;
    bool getUsePlatformSubfolders() const;
    bool getNotificationsEnabled() const;
    bool getMinimizeToTray() const;
    // A plain bool from getMinimizeToTray cannot separate a stored false from a missing key, hence
    // this second question.
    bool hasMinimizeToTray() const;
    // This class has no saver for the preferred quality. It is still read because loadSettings
    // derives the three default-download values from it when they are absent.
    QualityPreference getPreferredQuality() const;
    // For this and the next two getters nullopt means that nothing usable is stored, which is the
    // signal for loadSettings to fall back on the preferred quality. Returning a default here
    // would hide that case and disable the derivation.
    std::optional<DownloadFileType> getDefaultDownloadFileType() const;
    std::optional<DownloadQualityIntent> getDefaultDownloadQualityIntent() const;
    std::optional<PortableQualityTarget> getDefaultDownloadQualityTarget() const;
    DownloadEngine getDownloadEngine() const;
    bool getEnableApiFallback() const;
    bool getAutoUpdateYtdlp() const;
    int getYtdlpTimeout() const;
    bool getShowDownloadMethodBadge() const;
    VideoCodecPreference getVideoCodecPreference() const;
    AudioCodecPreference getAudioCodecPreference() const;
    ContainerFormatPreference getContainerFormatPreference() const;
    FpsPreference getFpsPreference() const;
    int getMaxResolution() const;
    bool getSubtitlesEnabled() const;
    QStringList getSubtitlesLanguages() const;
    QString getSubtitlesFormat() const;
    bool getEmbedSubtitles() const;
    bool getIncludeAutoSubs() const;
    bool getWriteThumbnail() const;
    bool getEmbedThumbnail() const;
    bool getEmbedMetadata() const;
    bool getEmbedChapters() const;
    bool getSponsorBlockEnabled() const;
    QString getSponsorBlockAction() const;
    QStringList getSponsorBlockCategories() const;
    bool getForceRemux() const;
    bool getTiktokRemoveWatermark() const;
    // The proxy values are secrets, so reading them may suspend the caller until the credential
    // store answers. The other getters can be called in a row without a suspension between them.
    QCoro::Task<std::optional<QString>> getProxyUrl() const;
    QCoro::Task<QStringList> getProxyList() const;
    bool getGeoBypass() const;
    std::optional<QString> getGeoBypassCountry() const;
    bool getArchiveEnabled() const;
    bool getAutoRetryEnabled() const;
    // An unset date or duration bound is nullopt, not an empty string or 0, so the state can carry
    // it on as unset.
    std::optional<QString> getDateAfter() const;
    std::optional<QString> getDateBefore() const;
    std::optional<int> getMinDuration() const;
    std::optional<int> getMaxDuration() const;
    int getSocketTimeout() const;
    int getMaxRetries() const;
    int getHttpChunkSizeMb() const;
    int getMaxSegments() const;
    QString getFilenameTemplate() const;
    QString getCustomPostprocessorArgs() const;
    QString getDownloadsViewMode() const;
    PostDownloadAction getPostDownloadAction() const;
    QString getPostDownloadTargetFolder() const;
    bool getBackgroundAudioEnabled() const;
    bool getSystemPipEnabled() const;
    int getGlobalBandwidthLimit() const;
    bool getWifiOnlyMode() const;
    bool getAutoThrottle() const;
    bool getAdaptiveSegments() const;
    bool getNetworkAwareQueueReorder() const;
    bool getQuietHoursEnabled() const;
    // Start and end are minutes, as in the matching savers, so 22:30 is 22 * 60 + 30 = 1350.
    int getQuietHoursStart() const;
    int getQuietHoursEnd() const;
    int getQuietHoursBandwidthKbps() const;
    PlatformPreferenceMap getPlatformPreferences() const;

    // Savers take strings, lists and optionals by value because a coroutine may suspend: the
    // argument is then kept in the coroutine frame, whereas a reference could dangle once the
    // caller's temporary is gone.
    QCoro::Task<bool> saveDownloadPath(QString path);
    QCoro::Task<bool> saveMaxConcurrentDownloads(int count);
    QCoro::Task<bool> saveThemeMode(ThemeMode mode);
    QCoro::Task<bool> saveAutoStartDownloads(bool value);
    QCoro::Task<bool> saveAutoClipboardDetection(bool value);
    QCoro::Task<bool> saveUsePlatformSubfolders(bool value);
    QCoro::Task<bool> saveNotificationsEnabled(bool value);
    QCoro::Task<bool> saveMinimizeToTray(bool value);
    QCoro::Task<bool> saveMaxResolution(int height);
    QCoro::Task<bool> saveSubtitlesEnabled(bool value);
    QCoro::Task<bool> saveEmbedThumbnail(bool value);
    QCoro::Task<bool> saveEmbedMetadata(bool value);
    QCoro::Task<bool> saveEmbedChapters(bool value);
    QCoro::Task<bool> saveSponsorBlockEnabled(bool value);
    QCoro::Task<bool> saveVideoCodecPreference(VideoCodecPreference value);
    QCoro::Task<bool> saveAudioCodecPreference(AudioCodecPreference value);
    QCoro::Task<bool> saveContainerFormatPreference(ContainerFormatPreference value);
    QCoro::Task<bool> saveFpsPreference(FpsPreference value);
    QCoro::Task<bool> saveDefaultDownloadFileType(DownloadFileType value);
    QCoro::Task<bool> saveDefaultDownloadQualityIntent(DownloadQualityIntent value);
    QCoro::Task<bool> saveDefaultDownloadQualityTarget(std::optional<PortableQualityTarget> target);
    QCoro::Task<bool> saveDownloadsViewMode(QString mode);
    QCoro::Task<bool> savePostDownloadAction(PostDownloadAction action);
    QCoro::Task<bool> saveProxyList(QStringList entries);
    QCoro::Task<bool> saveProxyUrl(std::optional<QString> url);
    QCoro::Task<bool> saveForceRemux(bool value);
    QCoro::Task<bool> saveGeoBypass(bool value);
    QCoro::Task<bool> saveGeoBypassCountry(std::optional<QString> code);
    QCoro::Task<bool> saveBackgroundAudioEnabled(bool value);
    QCoro::Task<bool> saveSystemPipEnabled(bool value);
    QCoro::Task<bool> saveHttpChunkSizeMb(int mb);
    QCoro::Task<bool> saveMaxRetries(int count);
    QCoro::Task<bool> saveSocketTimeout(int seconds);
    QCoro::Task<bool> saveGlobalBandwidthLimit(int kbps);
    QCoro::Task<bool> saveWifiOnlyMode(bool value);
    QCoro::Task<bool> saveAdaptiveSegments(bool value);
    QCoro::Task<bool> saveQuietHoursEnabled(bool value);
    QCoro::Task<bool> saveQuietHoursStart(int minute);
    QCoro::Task<bool> saveQuietHoursEnd(int minute);
    QCoro::Task<bool> saveQuietHoursBandwidthKbps(int kbps);
    // Takes the preference of a single platform, while getPlatformPreferences returns the map for
    // them together.
    QCoro::Task<bool> savePlatformPreference(VideoPlatform platform, PlatformQualityPreference preference);

    // Removes every settings key (SettingsKeys::all); true when every removal succeeded.
    QCoro::Task<bool> clearAll();

private:
    // The four readers return nullopt both for a missing key and for a value of another kind, so
    // their callers treat the two cases alike.
    std::optional<bool> readBool(const QString& key) const;
    std::optional<int> readInt(const QString& key) const;
    std::optional<QString> readString(const QString& key) const;
    std::optional<QStringList> readStringList(const QString& key) const;
    // The fallback applies only to nullopt. A stored false, 0 or empty string is a real value and
    // wins: boolOr(key, true) with false stored returns false.
    bool boolOr(const QString& key, bool fallback) const { return readBool(key).value_or(fallback); }
    int intOr(const QString& key, int fallback) const { return readInt(key).value_or(fallback); }
    QString stringOr(const QString& key, const QString& fallback) const { return readString(key).value_or(fallback); }
    // Takes two keys, one for minutes and one for a whole hour, and note the units: the default is
    // given in hours although the getters built around it deal in minutes.
    int quietHoursMinute(const QString& minutesKey, const QString& legacyHourKey, int defaultHour) const;

    // The key is taken by value here, unlike in the synchronous readers, because it has to survive
    // the wait for the credential store.
    QCoro::Task<std::optional<QString>> readSecret(QString key) const;
    QCoro::Task<bool> writeSecret(QString key, QString value);
    QCoro::Task<bool> removeSecret(QString key);

    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<SecureCredentialStore> m_credentials;
    // The credential service can answer after this source has gone (its store is shared): the
    // waiting read or write then never resumes.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace tarvo
