/*
 * Reads and writes the application's settings, giving every plain getter a usable answer whatever
 * the store holds. A getter goes through a typed read, which yields no value for a missing key or
 * a wrong kind, and then applies its default or passes the absence on. Savers write a single key
 * and report success as a bool. The two proxy settings take another path: they live in the
 * credential store, with the plain store as a fallback for older values. Those calls suspend, so
 * they check that this object still exists before they touch its members again.
 */
#include "features/settings/data/settings_local_datasource.h"

#include "core/logging/app_logger.h"
#include "core/utils/clock_waits.h"
#include "core/utils/json_fields.h"
#include "features/settings/data/settings_keys.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <exception>

namespace tarvo {

namespace K = SettingsKeys;

namespace {

// These words complete the sentence in warnWrongKind, hence the articles. The switch has no
// default branch, which lets the compiler point out a newly added kind.
const char* kindName(PreferencesStore::Type type)
{
    switch (type) {
    case PreferencesStore::Type::boolean: return "a boolean";
    case PreferencesStore::Type::integer: return "an integer";
    case PreferencesStore::Type::real: return "a real number";
    case PreferencesStore::Type::string: return "a text";
    case PreferencesStore::Type::stringList: return "a list of texts";
    case PreferencesStore::Type::none: break;
    }
    return "nothing";
}

// Logs the key and the two kinds but not the stored value, which matters because readString also
// serves the proxy keys. A typical entry says that "settings_max_retries" holds a text instead of
// an integer.
void warnWrongKind(const PreferencesStore& store, const QString& key, PreferencesStore::Type expected)
{
    appLogger().warning(QStringLiteral("[Settings] \"%1\" holds %2 instead of %3; using its default")
                            .arg(key, QLatin1String(kindName(store.typeOf(key))), QLatin1String(kindName(expected))));
}

// The language codes accepted as a default for subtitles; getSubtitlesLanguages compares in lower
// case, so entries must be lower case too.
const QStringList interfaceLanguages{
    QStringLiteral("en"), QStringLiteral("vi"), QStringLiteral("es"), QStringLiteral("pt"), QStringLiteral("ja"),
    QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("hi"), QStringLiteral("id"),
    QStringLiteral("ko"), QStringLiteral("ru"), QStringLiteral("th"), QStringLiteral("tr"), QStringLiteral("zh")};

} // namespace

// Both stores are used later without a null check, so both pointers must be set.
SettingsLocalDatasource::SettingsLocalDatasource(std::shared_ptr<PreferencesStore> preferences,
                                                 std::shared_ptr<SecureCredentialStore> credentials)
    : m_preferences(std::move(preferences)), m_credentials(std::move(credentials))
{
}

// ---- typed reads ---------------------------------------------------------------------------

std::optional<bool> SettingsLocalDatasource::readBool(const QString& key) const
{
    // The presence test separates the normal case of a setting not saved yet, which is silent,
    // from a value of the wrong kind, which is logged. The caller gets no value in either case.
    if (!m_preferences->containsKey(key))
        return std::nullopt;
    auto value = m_preferences->getBool(key);
    if (!value)
        warnWrongKind(*m_preferences, key, PreferencesStore::Type::boolean);
    return value;
}

std::optional<int> SettingsLocalDatasource::readInt(const QString& key) const
{
    if (!m_preferences->containsKey(key))
        return std::nullopt;
    const auto value = m_preferences->getInt(key);
    // The store's integers can be wider than int. A stored 3000000000 lies above 2147483647 and is
    // refused instead of being cut to some other number by the cast.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        warnWrongKind(*m_preferences, key, PreferencesStore::Type::integer);
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// An empty text that is stored comes back as an empty text, not as a missing value; callers that
// treat the two alike test for it themselves.
std::optional<QString> SettingsLocalDatasource::readString(const QString& key) const
{
    if (!m_preferences->containsKey(key))
        return std::nullopt;
    auto value = m_preferences->getString(key);
    if (!value)
        warnWrongKind(*m_preferences, key, PreferencesStore::Type::string);
    return value;
}

// A stored empty list is a value of its own, so it does not trigger a caller's default.
std::optional<QStringList> SettingsLocalDatasource::readStringList(const QString& key) const
{
    if (!m_preferences->containsKey(key))
        return std::nullopt;
    auto value = m_preferences->getStringList(key);
    if (!value)
        warnWrongKind(*m_preferences, key, PreferencesStore::Type::stringList);
    return value;
}

// ---- getters -------------------------------------------------------------------------------

std::optional<QString> SettingsLocalDatasource::getDownloadPath() const { return readString(K::downloadPath); }
// Passes on the absence of a value, so the default is left to the caller.
std::optional<int> SettingsLocalDatasource::getMaxConcurrentDownloads() const
{
    return readInt(K::maxConcurrentDownloads);
}

ThemeMode SettingsLocalDatasource::getThemeMode() const
{
    // A missing key becomes an empty text, which matches neither name and ends at the system
    // theme.
    const QString text = stringOr(K::themeMode, QString());
    if (text == QLatin1String("light"))
        return ThemeMode::light;
    if (text == QLatin1String("dark"))
        return ThemeMode::dark;
    return ThemeMode::system;
}

bool SettingsLocalDatasource::getAutoStartDownloads() const { return boolOr(K::autoStartDownloads, true); }
bool SettingsLocalDatasource::getAutoClipboardDetection() const { return boolOr(K::autoClipboardDetection, true); }
bool SettingsLocalDatasource::getUsePlatformSubfolders() const { return boolOr(K::usePlatformSubfolders, true); }
bool SettingsLocalDatasource::getNotificationsEnabled() const { return boolOr(K::notificationsEnabled, true); }
bool SettingsLocalDatasource::getMinimizeToTray() const { return boolOr(K::minimizeToTray, true); }
// getMinimizeToTray answers true both for a stored true and for nothing stored; this tells the two
// apart.
bool SettingsLocalDatasource::hasMinimizeToTray() const { return m_preferences->containsKey(K::minimizeToTray); }

// The default applies when there is no text at all. A text that is present goes to the conversion
// function, which decides what an unknown word means.
QualityPreference SettingsLocalDatasource::getPreferredQuality() const
{
    const auto text = readString(K::preferredQuality);
    return text ? qualityPreferenceFromDbString(*text) : QualityPreference::auto_;
}

// No value means that no default was saved, which the caller can tell from any real file type.
std::optional<DownloadFileType> SettingsLocalDatasource::getDefaultDownloadFileType() const
{
    const auto text = readString(K::defaultDownloadFileType);
    if (!text)
        return std::nullopt;
    return downloadFileTypeFromDbString(*text);
}

std::optional<DownloadQualityIntent> SettingsLocalDatasource::getDefaultDownloadQualityIntent() const
{
    const auto text = readString(K::defaultDownloadQualityIntent);
    if (!text)
        return std::nullopt;
    return downloadQualityIntentFromDbString(*text);
}

std::optional<PortableQualityTarget> SettingsLocalDatasource::getDefaultDownloadQualityTarget() const
{
    // A missing key, a wrong kind and a text that is not a JSON object all end as no target.
    const auto object = parseJsonObject(readString(K::defaultDownloadQualityTarget));
    return object ? PortableQualityTarget::fromJson(*object) : std::nullopt;
}

DownloadEngine SettingsLocalDatasource::getDownloadEngine() const
{
    // Older versions stored a choice here; only yt-dlp remains.
    return DownloadEngine::ytdlpOnly;
}

bool SettingsLocalDatasource::getEnableApiFallback() const { return boolOr(K::enableApiFallback, false); }
bool SettingsLocalDatasource::getAutoUpdateYtdlp() const { return boolOr(K::autoUpdateYtdlp, true); }
int SettingsLocalDatasource::getYtdlpTimeout() const { return intOr(K::ytdlpTimeout, 30); }
bool SettingsLocalDatasource::getShowDownloadMethodBadge() const { return boolOr(K::showDownloadMethodBadge, true); }

VideoCodecPreference SettingsLocalDatasource::getVideoCodecPreference() const
{
    const auto text = readString(K::videoCodecPreference);
    return text ? videoCodecPreferenceFromDbString(*text) : VideoCodecPreference::auto_;
}

AudioCodecPreference SettingsLocalDatasource::getAudioCodecPreference() const
{
    const auto text = readString(K::audioCodecPreference);
    return text ? audioCodecPreferenceFromDbString(*text) : AudioCodecPreference::auto_;
}

ContainerFormatPreference SettingsLocalDatasource::getContainerFormatPreference() const
{
    const auto text = readString(K::containerFormatPreference);
    // The default is a concrete container here, unlike the automatic choice used for codecs and
    // frame rate.
    return text ? containerFormatPreferenceFromDbString(*text) : ContainerFormatPreference::mp4;
}

FpsPreference SettingsLocalDatasource::getFpsPreference() const
{
    const auto text = readString(K::fpsPreference);
    return text ? fpsPreferenceFromDbString(*text) : FpsPreference::auto_;
}

int SettingsLocalDatasource::getMaxResolution() const { return intOr(K::maxResolution, 0); }
bool SettingsLocalDatasource::getSubtitlesEnabled() const { return boolOr(K::subtitlesEnabled, false); }

// Uses the saved list when there is one, even if it is empty. Otherwise it derives a single
// language from the interface language, with English as the last resort.
QStringList SettingsLocalDatasource::getSubtitlesLanguages() const
{
    if (auto stored = readStringList(K::subtitlesLanguages))
        return *stored;
    QString language = QStringLiteral("en");
    if (const auto locale = readString(K::locale); locale && !locale->isEmpty()) {
        // Keeps the part before the first underscore or hyphen: "pt_BR" gives "pt" and "zh-Hans"
        // gives "zh". A code outside interfaceLanguages, such as "it", leaves the default "en" in
        // place.
        const QString code = locale->section(QRegularExpression(QStringLiteral("[_-]")), 0, 0).trimmed().toLower();
        if (interfaceLanguages.contains(code))
            language = code;
    }
    return {language};
}

QString SettingsLocalDatasource::getSubtitlesFormat() const { return stringOr(K::subtitlesFormat, QStringLiteral("srt")); }
bool SettingsLocalDatasource::getEmbedSubtitles() const { return boolOr(K::embedSubtitles, true); }
bool SettingsLocalDatasource::getIncludeAutoSubs() const { return boolOr(K::includeAutoSubs, false); }
bool SettingsLocalDatasource::getWriteThumbnail() const { return boolOr(K::writeThumbnail, false); }
bool SettingsLocalDatasource::getEmbedThumbnail() const { return boolOr(K::embedThumbnail, true); }
bool SettingsLocalDatasource::getEmbedMetadata() const { return boolOr(K::embedMetadata, true); }
bool SettingsLocalDatasource::getEmbedChapters() const { return boolOr(K::embedChapters, true); }
bool SettingsLocalDatasource::getSponsorBlockEnabled() const { return boolOr(K::sponsorBlockEnabled, false); }
QString SettingsLocalDatasource::getSponsorBlockAction() const
{
    return stringOr(K::sponsorBlockAction, QStringLiteral("skip"));
}
QStringList SettingsLocalDatasource::getSponsorBlockCategories() const
{
    // The default replaces a missing or unreadable list, not an empty one, so a user who cleared
    // the categories keeps none.
    return readStringList(K::sponsorBlockCategories).value_or(QStringList{QStringLiteral("sponsor")});
}
bool SettingsLocalDatasource::getForceRemux() const { return boolOr(K::forceRemux, false); }
bool SettingsLocalDatasource::getTiktokRemoveWatermark() const { return boolOr(K::tiktokRemoveWatermark, true); }

// The text is normalised on reading as well as on saving, because a plain value from an older
// version has not passed through saveProxyUrl. A text that cannot be normalised gives no proxy.
QCoro::Task<std::optional<QString>> SettingsLocalDatasource::getProxyUrl() const
{
    const auto stored = co_await readSecret(K::proxyUrl);
    co_return normalizeProxyUrl(stored);
}

// Reads one text and splits it into lines, the reverse of the join in saveProxyList. Lines that do
// not normalise are left out, and the order of the others is kept.
QCoro::Task<QStringList> SettingsLocalDatasource::getProxyList() const
{
    const auto stored = co_await readSecret(K::proxyList);
    QStringList proxies;
    // With nothing stored, the split still yields one empty line, which goes through the same
    // check as the rest.
    for (const QString& line : stored.value_or(QString()).split(QLatin1Char('\n'))) {
        if (auto proxy = normalizeProxyUrl(line))
            proxies << *proxy;
    }
    co_return proxies;
}

bool SettingsLocalDatasource::getGeoBypass() const { return boolOr(K::geoBypass, false); }
std::optional<QString> SettingsLocalDatasource::getGeoBypassCountry() const { return readString(K::geoBypassCountry); }
// ClearHiddenDownloadFilters removes this key along with the date and duration limits, after which
// this gives false and those getters give no value.
bool SettingsLocalDatasource::getArchiveEnabled() const { return boolOr(K::archiveEnabled, false); }
bool SettingsLocalDatasource::getAutoRetryEnabled() const { return boolOr(K::autoRetryEnabled, true); }
std::optional<QString> SettingsLocalDatasource::getDateAfter() const { return readString(K::dateAfter); }
std::optional<QString> SettingsLocalDatasource::getDateBefore() const { return readString(K::dateBefore); }
std::optional<int> SettingsLocalDatasource::getMinDuration() const { return readInt(K::minDuration); }
std::optional<int> SettingsLocalDatasource::getMaxDuration() const { return readInt(K::maxDuration); }
int SettingsLocalDatasource::getSocketTimeout() const { return intOr(K::socketTimeout, 30); }
int SettingsLocalDatasource::getMaxRetries() const { return intOr(K::maxRetries, 3); }
int SettingsLocalDatasource::getHttpChunkSizeMb() const { return intOr(K::httpChunkSizeMb, 10); }
int SettingsLocalDatasource::getMaxSegments() const { return intOr(K::maxSegments, 4); }
QString SettingsLocalDatasource::getFilenameTemplate() const
{
    // This is yt-dlp's output template syntax: a video titled "clip" with the extension mp4 is
    // named "clip.mp4".
    return stringOr(K::filenameTemplate, QStringLiteral("%(title)s.%(ext)s"));
}
QString SettingsLocalDatasource::getCustomPostprocessorArgs() const { return stringOr(K::customPostprocessorArgs, QString()); }

// The saver stores whatever text it is given, so unknown modes are caught here and the view gets
// one of the three names.
QString SettingsLocalDatasource::getDownloadsViewMode() const
{
    const QString mode = stringOr(K::downloadsViewMode, QStringLiteral("list"));
    if (mode == QLatin1String("list") || mode == QLatin1String("compact") || mode == QLatin1String("grid"))
        return mode;
    return QStringLiteral("list");
}

PostDownloadAction SettingsLocalDatasource::getPostDownloadAction() const
{
    // A missing key is passed on as an empty text, so the conversion function also chooses the
    // default action.
    return postDownloadActionFromDbString(stringOr(K::postDownloadAction, QString()));
}

QString SettingsLocalDatasource::getPostDownloadTargetFolder() const
{
    return stringOr(K::postDownloadTargetFolder, QString());
}
bool SettingsLocalDatasource::getBackgroundAudioEnabled() const { return boolOr(K::backgroundAudioEnabled, true); }

bool SettingsLocalDatasource::getSystemPipEnabled() const
{
    // A stored false must win over the older key, so the test is whether a value exists, not
    // whether it is true.
    if (auto value = readBool(K::systemPipEnabled))
        return *value;
    return boolOr(K::legacySystemPipEnabled, true);
}

int SettingsLocalDatasource::getGlobalBandwidthLimit() const { return intOr(K::globalBandwidthLimit, 0); }
bool SettingsLocalDatasource::getWifiOnlyMode() const { return boolOr(K::wifiOnlyMode, false); }
bool SettingsLocalDatasource::getAutoThrottle() const { return boolOr(K::autoThrottle, true); }
bool SettingsLocalDatasource::getAdaptiveSegments() const { return boolOr(K::adaptiveSegments, true); }
bool SettingsLocalDatasource::getNetworkAwareQueueReorder() const { return boolOr(K::networkAwareQueueReorder, false); }
bool SettingsLocalDatasource::getQuietHoursEnabled() const { return boolOr(K::quietHoursEnabled, false); }

// Gives a minute of the day from 0 to 1439, whichever key it came from. A legacy hour of 22 gives
// 1320, a legacy hour of 30 is first limited to 23 and gives 1380, and a stored minute of 2000
// gives 1439. Limiting the hour before the multiplication also rules out an overflow.
int SettingsLocalDatasource::quietHoursMinute(const QString& minutesKey, const QString& legacyHourKey,
                                              int defaultHour) const
{
    // Older versions stored whole hours; they are read until the first save of the minute key.
    int minute = 0;
    if (auto stored = readInt(minutesKey))
        minute = *stored;
    else
        minute = std::clamp(intOr(legacyHourKey, defaultHour), 0, 23) * 60;
    return std::clamp(minute, 0, 1439);
}

// The default hour 22 gives minute 1320.
int SettingsLocalDatasource::getQuietHoursStart() const
{
    return quietHoursMinute(K::quietHoursStartMinutes, K::legacyQuietHoursStart, 22);
}
// The default hour 7 gives minute 420. That is below the default start, so callers must expect a
// period that runs past midnight.
int SettingsLocalDatasource::getQuietHoursEnd() const
{
    return quietHoursMinute(K::quietHoursEndMinutes, K::legacyQuietHoursEnd, 7);
}
int SettingsLocalDatasource::getQuietHoursBandwidthKbps() const { return intOr(K::quietHoursBandwidthKbps, 1024); }

// Reads the whole map or nothing: one entry that is not an object, or that throws while
// converting, gives an empty map and not a partial one.
PlatformPreferenceMap SettingsLocalDatasource::getPlatformPreferences() const
{
    const auto object = parseJsonObject(readString(K::platformPreferences));
    if (!object)
        return {};
    PlatformPreferenceMap map;
    try {
        for (auto it = object->begin(); it != object->end(); ++it) {
            if (!it.value().isObject())
                return {};
            // Members whose names convert to the same platform share one entry, and the last one
            // read replaces the others.
            map[videoPlatformFromDbString(it.key())] = PlatformQualityPreference::fromJson(it.value().toObject());
        }
    } catch (const std::exception&) {
        return {};
    }
    return map;
}

// ---- savers --------------------------------------------------------------------------------

QCoro::Task<bool> SettingsLocalDatasource::saveDownloadPath(QString path)
{
    // The plain savers have nothing to wait for and finish with the store's own result. They are
    // tasks like the proxy savers, so callers await all savers in the same way. Parameters are
    // taken by value, which gives the coroutine its own copy.
    co_return m_preferences->setString(K::downloadPath, path);
}
QCoro::Task<bool> SettingsLocalDatasource::saveMaxConcurrentDownloads(int count)
{
    co_return m_preferences->setInt(K::maxConcurrentDownloads, count);
}
// The texts written must be the ones getThemeMode compares with, or a saved theme would be read as
// the system theme.
QCoro::Task<bool> SettingsLocalDatasource::saveThemeMode(ThemeMode mode)
{
    co_return m_preferences->setString(K::themeMode, toDbString(mode));
}
QCoro::Task<bool> SettingsLocalDatasource::saveAutoStartDownloads(bool value)
{
    co_return m_preferences->setBool(K::autoStartDownloads, value);
}
QCoro::Task<bool> SettingsLocalDatasource::saveAutoClipboardDetection(bool value)
{
    co_return m_preferences->setBool(K::autoClipboardDetection, value);
}
QCoro::Task<bool> SettingsLocalDatasource::saveUsePlatformSubfolders(bool value)
{
    co_return m_preferences->setBool(K::usePlatformSubfolders, value);
}
QCoro::Task<bool> SettingsLocalDatasource::saveNotificationsEnabled(bool value)
{
    co_return m_preferences->setBool(K::notificationsEnabled, value);
}
QCoro::Task<bool> SettingsLocalDatasource::saveMinimizeToTray(bool value)
{
    co_return m_preferences->setBool(K::minimizeToTray, value);
}
// The number is stored as given, and the getter does not limit it either, so a sensible range is
// up to the caller.
QCoro::Task<bool> SettingsLocalDatasource::saveMaxResolution(int height)
{
    co_return m_preferences->setInt(K::maxResolution, height);
}
QCoro::Task<bool> SettingsLocalDatasource::saveSubtitlesEnabled(bool value)
{
    co_return m_preferences->setBool(K::subtitlesEnabled, value);
}
QCoro::Task<bool> SettingsLocalDatasource::saveEmbedThumbnail(bool value)
{
    co_return m_preferences->setBool(K::embedThumbnail, value);
}
QCoro::Task<bool> SettingsLocalDatasource::saveEmbedMetadata(bool value)
{
    co_return m_preferences->setBool(K::embedMetadata, value);
}
QCoro::Task<bool> SettingsLocalDatasource::saveEmbedChapters(bool value)
{
    co_return m_preferences->setBool(K::embedChapters, value);
}
QCoro::Task<bool> SettingsLocalDatasource::saveSponsorBlockEnabled(bool value)
{
    co_return m_preferences->setBool(K::sponsorBlockEnabled, value);
}
QCoro::Task<bool> SettingsLocalDatasource::saveVideoCodecPreference(VideoCodecPreference value)
{
    co_return m_preferences->setString(K::videoCodecPreference, toDbString(value));
}
QCoro::Task<bool> SettingsLocalDatasource::saveAudioCodecPreference(AudioCodecPreference value)
{
    co_return m_preferences->setString(K::audioCodecPreference, toDbString(value));
}
QCoro::Task<bool> SettingsLocalDatasource::saveContainerFormatPreference(ContainerFormatPreference value)
{
    co_return m_preferences->setString(K::containerFormatPreference, toDbString(value));
}
QCoro::Task<bool> SettingsLocalDatasource::saveFpsPreference(FpsPreference value)
{
    co_return m_preferences->setString(K::fpsPreference, toDbString(value));
}
QCoro::Task<bool> SettingsLocalDatasource::saveDefaultDownloadFileType(DownloadFileType value)
{
    co_return m_preferences->setString(K::defaultDownloadFileType, toDbString(value));
}
QCoro::Task<bool> SettingsLocalDatasource::saveDefaultDownloadQualityIntent(DownloadQualityIntent value)
{
    co_return m_preferences->setString(K::defaultDownloadQualityIntent, toDbString(value));
}
// Saving no target removes the key, so that the getter reports no value again and not an empty
// target.
QCoro::Task<bool> SettingsLocalDatasource::saveDefaultDownloadQualityTarget(std::optional<PortableQualityTarget> target)
{
    if (!target)
        co_return m_preferences->remove(K::defaultDownloadQualityTarget);
    co_return m_preferences->setString(
        K::defaultDownloadQualityTarget,
        QString::fromUtf8(QJsonDocument(target->toJson()).toJson(QJsonDocument::Compact)));
}
// Any text is accepted here; getDownloadsViewMode turns an unknown one into "list".
QCoro::Task<bool> SettingsLocalDatasource::saveDownloadsViewMode(QString mode)
{
    co_return m_preferences->setString(K::downloadsViewMode, mode);
}
QCoro::Task<bool> SettingsLocalDatasource::savePostDownloadAction(PostDownloadAction action)
{
    co_return m_preferences->setString(K::postDownloadAction, toDbString(action));
}

// Takes the list as a whole: if the entries cannot be normalised, the result is false and the
// stored list stays as it was.
QCoro::Task<bool> SettingsLocalDatasource::saveProxyList(QStringList entries)
{
    const auto normalised = normalizeProxyEntries(entries);
    if (!normalised)
        co_return false;
    const QString text = normalised->join(QLatin1Char('\n'));
    // An empty list is stored as no entry at all, which also clears an older plain copy.
    if (text.isEmpty())
        co_return co_await removeSecret(K::proxyList);
    co_return co_await writeSecret(K::proxyList, text);
}

// A missing or blank address removes the setting, while one that cannot be normalised returns
// false and keeps the stored proxy. A false result can therefore mean a refused address or a
// failed write.
QCoro::Task<bool> SettingsLocalDatasource::saveProxyUrl(std::optional<QString> url)
{
    if (!url || url->trimmed().isEmpty())
        co_return co_await removeSecret(K::proxyUrl);
    const auto proxy = normalizeProxyUrl(url);
    if (!proxy)
        co_return false;
    co_return co_await writeSecret(K::proxyUrl, *proxy);
}

QCoro::Task<bool> SettingsLocalDatasource::saveForceRemux(bool value)
{
    co_return m_preferences->setBool(K::forceRemux, value);
}
QCoro::Task<bool> SettingsLocalDatasource::saveGeoBypass(bool value)
{
    co_return m_preferences->setBool(K::geoBypass, value);
}
// An empty code means no country, so the key is removed and the getter gives no value instead of
// an empty text.
QCoro::Task<bool> SettingsLocalDatasource::saveGeoBypassCountry(std::optional<QString> code)
{
    if (!code || code->isEmpty())
        co_return m_preferences->remove(K::geoBypassCountry);
    co_return m_preferences->setString(K::geoBypassCountry, *code);
}
QCoro::Task<bool> SettingsLocalDatasource::saveBackgroundAudioEnabled(bool value)
{
    co_return m_preferences->setBool(K::backgroundAudioEnabled, value);
}
// Writes the newer key and leaves the older one in place; getSystemPipEnabled no longer looks at
// the older one once this boolean exists.
QCoro::Task<bool> SettingsLocalDatasource::saveSystemPipEnabled(bool value)
{
    co_return m_preferences->setBool(K::systemPipEnabled, value);
}
QCoro::Task<bool> SettingsLocalDatasource::saveHttpChunkSizeMb(int mb)
{
    co_return m_preferences->setInt(K::httpChunkSizeMb, mb);
}
QCoro::Task<bool> SettingsLocalDatasource::saveMaxRetries(int count)
{
    co_return m_preferences->setInt(K::maxRetries, count);
}
QCoro::Task<bool> SettingsLocalDatasource::saveSocketTimeout(int seconds)
{
    co_return m_preferences->setInt(K::socketTimeout, seconds);
}
QCoro::Task<bool> SettingsLocalDatasource::saveGlobalBandwidthLimit(int kbps)
{
    co_return m_preferences->setInt(K::globalBandwidthLimit, kbps);
}
QCoro::Task<bool> SettingsLocalDatasource::saveWifiOnlyMode(bool value)
{
    co_return m_preferences->setBool(K::wifiOnlyMode, value);
}
QCoro::Task<bool> SettingsLocalDatasource::saveAdaptiveSegments(bool value)
{
    co_return m_preferences->setBool(K::adaptiveSegments, value);
}
QCoro::Task<bool> SettingsLocalDatasource::saveQuietHoursEnabled(bool value)
{
    co_return m_preferences->setBool(K::quietHoursEnabled, value);
}
// Applies the same limits as the reader, so -5 is stored as 0 and 1500 as 1439. From this save on,
// the older hour key is ignored for the start.
QCoro::Task<bool> SettingsLocalDatasource::saveQuietHoursStart(int minute)
{
    co_return m_preferences->setInt(K::quietHoursStartMinutes, std::clamp(minute, 0, 1439));
}
// The start and the end move to minutes separately: saving one leaves the other on its older hour
// key until it is saved too.
QCoro::Task<bool> SettingsLocalDatasource::saveQuietHoursEnd(int minute)
{
    co_return m_preferences->setInt(K::quietHoursEndMinutes, std::clamp(minute, 0, 1439));
}
QCoro::Task<bool> SettingsLocalDatasource::saveQuietHoursBandwidthKbps(int kbps)
{
    co_return m_preferences->setInt(K::quietHoursBandwidthKbps, kbps);
}

// Changes one platform in the stored map by reading the map, replacing the entry and writing the
// whole text back. Nothing is awaited in between, so no other coroutine on the same thread can
// slip a change in.
QCoro::Task<bool> SettingsLocalDatasource::savePlatformPreference(VideoPlatform platform,
                                                                  PlatformQualityPreference preference)
{
    PlatformPreferenceMap map = getPlatformPreferences();
    map[platform] = std::move(preference);
    // Each entry's members keep their declared order; platform names are plain words, written as is.
    QString text = QStringLiteral("{");
    // The text is put together by hand because QJsonObject sorts its members by name, which would
    // lose the order that toJsonText gives them.
    for (const auto& [entryPlatform, entry] : map) {
        // The opening brace alone has length 1, so a longer text means that an entry is already
        // there and a comma is needed, as in {"a":{},"b":{}}.
        if (text.size() > 1)
            text += QLatin1Char(',');
        // getPlatformPreferences converts this name back with videoPlatformFromDbString, so the
        // two functions must agree on the words.
        text += QLatin1Char('"') + videoPlatformName(entryPlatform) + QStringLiteral("\":") + entry.toJsonText();
    }
    text += QLatin1Char('}');
    co_return m_preferences->setString(K::platformPreferences, text);
}

// Removes the plain settings first and then the two proxy entries. The parts do not depend on each
// other: a failure in one does not keep the next from being tried, and the result is true when all
// three succeeded.
QCoro::Task<bool> SettingsLocalDatasource::clearAll()
{
    // The plain keys go in one write so that a failure leaves the settings as they were.
    const bool plainRemoved = m_preferences->batch([](PreferencesStore& store) {
        for (const QString& key : K::all) {
            // The proxy keys are left to removeSecret, which drops the plain copy after the
            // credential store has confirmed the removal.
            if (!K::isSecret(key))
                store.remove(key);
        }
    });
    // Both removals are awaited into variables. Written directly into the && expression, a failure
    // of an earlier part would skip the later ones.
    const bool proxyRemoved = co_await removeSecret(K::proxyUrl);
    const bool listRemoved = co_await removeSecret(K::proxyList);
    co_return plainRemoved && proxyRemoved && listRemoved;
}

// ---- credentials ---------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> SettingsLocalDatasource::readSecret(QString key) const
{
    // Stays empty when the credential store has no entry and also when reading it fails, so both
    // cases go on to the plain store.
    std::optional<QString> value;
    // Taken before the wait, while this object surely exists. The local weak pointer lives in the
    // coroutine and can be tested even after the object is gone.
    const std::weak_ptr<const bool> alive = m_alive;
    try {
        value = co_await m_credentials->read(key);
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Settings] Could not read \"%1\" from the credential store").arg(key),
                            QString::fromUtf8(e.what()));
    }
    // If the object was destroyed during the wait, the coroutine stops here for good. Going on
    // would read m_preferences from a destroyed object. The catch block above may run before this
    // test because it uses no members.
    if (alive.expired())
        co_await sleepForever;
    // Texts stored in plain form by older versions are still read until the next save.
    if (!value)
        value = readString(key);
    co_return value;
}

// Moves a secret into the credential store and then drops the plain copy an older version may have
// left. A failed write gives false and keeps that copy, so the value is not lost.
QCoro::Task<bool> SettingsLocalDatasource::writeSecret(QString key, QString value)
{
    const std::weak_ptr<const bool> alive = m_alive;
    // The outcome is kept in a flag and not returned from the catch block, so that the test for a
    // destroyed object follows both outcomes.
    bool stored = true;
    try {
        co_await m_credentials->writeVerified(key, value);
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Settings] Could not write \"%1\" to the credential store").arg(key),
                            QString::fromUtf8(e.what()));
        stored = false;
    }
    if (alive.expired())
        co_await sleepForever;
    // The order of the tests matters: the plain copy is removed after a verified write, and a key
    // without a plain copy counts as success. If a plain copy cannot be removed, the result is
    // false although the secret itself was stored.
    co_return stored && (!m_preferences->containsKey(key) || m_preferences->remove(key));
}

// Clears a secret from both places. A plain copy left behind would come back as the current value,
// because readSecret falls back to it when the credential store has none.
QCoro::Task<bool> SettingsLocalDatasource::removeSecret(QString key)
{
    const std::weak_ptr<const bool> alive = m_alive;
    bool removed = true;
    try {
        co_await m_credentials->removeVerified(key);
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Settings] Could not remove \"%1\" from the credential store").arg(key),
                            QString::fromUtf8(e.what()));
        removed = false;
    }
    // Same rule as in readSecret: no member may be used after the wait until this test has passed.
    if (alive.expired())
        co_await sleepForever;
    // When the credential store fails, the plain copy is left alone and the result is false, so
    // the caller can try the whole removal again.
    co_return removed && (!m_preferences->containsKey(key) || m_preferences->remove(key));
}

} // namespace tarvo
