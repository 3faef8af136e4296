#include "features/settings/presentation/providers/settings_notifier.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/utils/proxy_arguments.h"
#include "features/settings/data/settings_keys.h"

#include <QDir>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace tarvo {

namespace K = SettingsKeys;

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString saved(const char* what, const QString& value)
{
    return QStringLiteral("💾 Saved ") + QString::fromUtf8(what) + QStringLiteral(": ") + value;
}

QString defaultDownloadPath() { return BrandDownloadPathResolver::platform().resolveFirstLaunchDefault(); }

} // namespace

SettingsNotifier::SettingsNotifier(std::shared_ptr<SettingsRepository> repository,
                                   DownloadPathResolver resolveDownloadPath, QObject* parent)
    : QObject(parent),
      m_repository(std::move(repository)),
      m_resolveDownloadPath(resolveDownloadPath ? std::move(resolveDownloadPath) : DownloadPathResolver(defaultDownloadPath))
{
    init();
}

SettingsNotifier::~SettingsNotifier() = default;

void SettingsNotifier::setState(SettingsState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged(m_state);
}

void SettingsNotifier::markSaved()
{
    ++m_saveCounter;
    Q_EMIT saveCounterChanged(m_saveCounter);
}

void SettingsNotifier::completeSave(bool saved, const QString& key, const QString& logLine)
{
    if (!saved) {
        // The new value stays in the state for this run, but it is not confirmed as saved.
        appLogger().warning(QStringLiteral("[Settings] Could not save \"%1\"; the change is not stored").arg(key));
        return;
    }
    markSaved();
    if (!logLine.isEmpty())
        appLogger().info(logLine);
}

QCoro::Task<void> SettingsNotifier::init()
{
    QPointer<SettingsNotifier> self(this);
    try {
        const std::optional<SettingsState> loaded = co_await m_repository->loadSettings();
        if (!self)
            co_return;
        if (!loaded) {
            appLogger().info(QStringLiteral("📝 Using default settings"));
        } else {
            appLogger().info(QStringLiteral("📥 Loaded settings from storage"));
            setState(*loaded);
        }
        const QString current = m_state.downloadPath;
        if (current == SettingsState::downloadPathPlaceholder || !QDir(current).exists()) {
            const QString resolved = m_resolveDownloadPath();
            SettingsState next = m_state;
            next.downloadPath = resolved;
            setState(next);
            co_await m_repository->saveDownloadPath(resolved);
            if (!self)
                co_return;
            appLogger().info(QStringLiteral("📂 Download path resolved to: ") + resolved);
        }
    } catch (const std::exception& e) {
        if (self)
            appLogger().error(QStringLiteral("Failed to initialize settings"), QString::fromUtf8(e.what()));
    }
    if (self) {
        m_initialized = true;
        Q_EMIT initialized();
    }
}

// ---- operations of the settings state ------------------------------------------------------

QCoro::Task<void> SettingsNotifier::applyAndSave(Change change, Save save, QString key, QString logLine)
{
    SettingsState next = m_state;
    change(next);
    setState(std::move(next));
    QPointer<SettingsNotifier> self(this);
    const bool ok = co_await save();
    if (self)
        completeSave(ok, key, logLine);
}

QCoro::Task<void> SettingsNotifier::updateAutoClipboardDetection(bool value)
{
    if (m_state.autoClipboardDetection == value)
        return []() -> QCoro::Task<void> { co_return; }();
    return applyAndSave([value](SettingsState& s) { s.autoClipboardDetection = value; },
                        [this, value] { return m_repository->saveAutoClipboardDetection(value); },
                        K::autoClipboardDetection, saved("auto clipboard detection", boolText(value)));
}

QCoro::Task<void> SettingsNotifier::toggleAutoClipboardDetection()
{
    return updateAutoClipboardDetection(!m_state.autoClipboardDetection);
}

QCoro::Task<void> SettingsNotifier::updateDownloadPath(QString path)
{
    return applyAndSave([path](SettingsState& s) { s.downloadPath = path; },
                        [this, path] { return m_repository->saveDownloadPath(path); }, K::downloadPath,
                        saved("download path", path));
}

QCoro::Task<void> SettingsNotifier::updatePostDownloadAction(PostDownloadAction action)
{
    return applyAndSave([action](SettingsState& s) { s.postDownloadAction = action; },
                        [this, action] { return m_repository->savePostDownloadAction(action); }, K::postDownloadAction,
                        QString());
}

// Toggles negate the current value; setters take the value given.
#define TARVO_TOGGLE(Method, field, Saver, key, what)                                              \
    QCoro::Task<void> SettingsNotifier::Method()                                                   \
    {                                                                                              \
        const bool value = !m_state.field;                                                         \
        return applyAndSave([value](SettingsState& s) { s.field = value; },                        \
                            [this, value] { return m_repository->Saver(value); }, key,             \
                            saved(what, boolText(value)));                                         \
    }

TARVO_TOGGLE(toggleSponsorBlock, postProcessing.sponsorBlockEnabled, saveSponsorBlockEnabled, K::sponsorBlockEnabled,
             "SponsorBlock enabled")
TARVO_TOGGLE(toggleEmbedChapters, postProcessing.embedChapters, saveEmbedChapters, K::embedChapters, "embed chapters")
TARVO_TOGGLE(toggleEmbedMetadata, postProcessing.embedMetadata, saveEmbedMetadata, K::embedMetadata, "embed metadata")
TARVO_TOGGLE(toggleEmbedThumbnail, postProcessing.embedThumbnail, saveEmbedThumbnail, K::embedThumbnail, "embed thumbnail")
TARVO_TOGGLE(toggleSubtitles, subtitlesEnabled, saveSubtitlesEnabled, K::subtitlesEnabled, "subtitles enabled")
TARVO_TOGGLE(toggleAutoStartDownloads, autoStartDownloads, saveAutoStartDownloads, K::autoStartDownloads,
             "auto start downloads")
TARVO_TOGGLE(toggleUsePlatformSubfolders, usePlatformSubfolders, saveUsePlatformSubfolders,
             K::usePlatformSubfolders, "use platform subfolders")
TARVO_TOGGLE(toggleNotifications, notificationsEnabled, saveNotificationsEnabled, K::notificationsEnabled,
             "notifications enabled")
TARVO_TOGGLE(toggleForceRemux, postProcessing.forceRemux, saveForceRemux, K::forceRemux, "force remux")
TARVO_TOGGLE(toggleSystemPipEnabled, systemPipEnabled, saveSystemPipEnabled, K::systemPipEnabled,
             "system PiP enabled")
TARVO_TOGGLE(toggleBackgroundAudioEnabled, backgroundAudioEnabled, saveBackgroundAudioEnabled,
             K::backgroundAudioEnabled, "background audio enabled")
TARVO_TOGGLE(toggleGeoBypass, geoBypass, saveGeoBypass, K::geoBypass, "geo-bypass")
#undef TARVO_TOGGLE

#define TARVO_SETTER(Method, Type, field, Saver, key, logLine)                                     \
    QCoro::Task<void> SettingsNotifier::Method(Type value)                                         \
    {                                                                                              \
        return applyAndSave([value](SettingsState& s) { s.field = value; },                        \
                            [this, value] { return m_repository->Saver(value); }, key, logLine);   \
    }

TARVO_SETTER(updateMaxResolution, int, maxResolution, saveMaxResolution, K::maxResolution,
             saved("max resolution", value == 0 ? QStringLiteral("Unlimited") : QString::number(value) + QLatin1Char('p')))
TARVO_SETTER(updateFpsPreference, FpsPreference, fpsPreference, saveFpsPreference, K::fpsPreference,
             saved("FPS preference", displayName(value)))
TARVO_SETTER(updateContainerFormatPreference, ContainerFormatPreference, containerFormatPreference,
             saveContainerFormatPreference, K::containerFormatPreference,
             saved("container format preference", displayName(value)))
TARVO_SETTER(updateAudioCodecPreference, AudioCodecPreference, audioCodecPreference, saveAudioCodecPreference,
             K::audioCodecPreference, saved("audio codec preference", displayName(value)))
TARVO_SETTER(updateVideoCodecPreference, VideoCodecPreference, videoCodecPreference, saveVideoCodecPreference,
             K::videoCodecPreference, saved("video codec preference", displayName(value)))
TARVO_SETTER(updateDownloadsViewMode, QString, downloadsViewMode, saveDownloadsViewMode, K::downloadsViewMode,
             QString())
TARVO_SETTER(updateThemeMode, ThemeMode, themeMode, saveThemeMode, K::themeMode,
             saved("theme mode", QStringLiteral("ThemeMode.") + toDbString(value)))
TARVO_SETTER(updateAdaptiveSegments, bool, adaptiveSegments, saveAdaptiveSegments, K::adaptiveSegments,
             saved("adaptive segments", boolText(value)))
TARVO_SETTER(updateWifiOnlyMode, bool, wifiOnlyMode, saveWifiOnlyMode, K::wifiOnlyMode,
             saved("WiFi-only mode", boolText(value)))
TARVO_SETTER(updateQuietHoursEnabled, bool, quietHoursEnabled, saveQuietHoursEnabled, K::quietHoursEnabled,
             saved("quiet hours enabled", boolText(value)))
TARVO_SETTER(updateGlobalBandwidthLimit, int, globalBandwidthLimit, saveGlobalBandwidthLimit,
             K::globalBandwidthLimit,
             saved("global bandwidth limit",
                   value == 0 ? QStringLiteral("unlimited") : QString::number(value) + QStringLiteral(" KB/s")))
TARVO_SETTER(updateGeoBypassCountry, std::optional<QString>, geoBypassCountry, saveGeoBypassCountry,
             K::geoBypassCountry, saved("geo-bypass country", value.value_or(QStringLiteral("auto"))))
#undef TARVO_SETTER

// Range-checked setters ignore a value outside the range; clamping setters bring it into range.
#define TARVO_RANGED_SETTER(Method, low, high, clamps, field, Saver, key, logLine)                  \
    QCoro::Task<void> SettingsNotifier::Method(int requested)                                      \
    {                                                                                              \
        if (!(clamps) && (requested < (low) || requested > (high)))                                 \
            return []() -> QCoro::Task<void> { co_return; }();                                     \
        const int value = std::clamp(requested, low, high);                                        \
        return applyAndSave([value](SettingsState& s) { s.field = value; },                        \
                            [this, value] { return m_repository->Saver(value); }, key, logLine);   \
    }

TARVO_RANGED_SETTER(updateMaxConcurrentDownloads, 1, 10, false, maxConcurrentDownloads, saveMaxConcurrentDownloads,
                    K::maxConcurrentDownloads, saved("max concurrent downloads", QString::number(value)))
TARVO_RANGED_SETTER(updateHttpChunkSizeMb, 1, 50, false, transfer.httpChunkSizeMb, saveHttpChunkSizeMb,
                    K::httpChunkSizeMb, saved("HTTP chunk size", QString::number(value) + QStringLiteral("MB")))
TARVO_RANGED_SETTER(updateMaxRetries, 1, 10, false, transfer.maxRetries, saveMaxRetries, K::maxRetries,
                    saved("max retries", QString::number(value)))
TARVO_RANGED_SETTER(updateSocketTimeout, 10, 120, false, transfer.socketTimeout, saveSocketTimeout, K::socketTimeout,
                    saved("socket timeout", QString::number(value) + QLatin1Char('s')))
TARVO_RANGED_SETTER(updateQuietHoursStart, 0, 1439, true, quietHoursStart, saveQuietHoursStart,
                    K::quietHoursStartMinutes, saved("quiet hours start minute", QString::number(value)))
TARVO_RANGED_SETTER(updateQuietHoursEnd, 0, 1439, true, quietHoursEnd, saveQuietHoursEnd, K::quietHoursEndMinutes,
                    saved("quiet hours end minute", QString::number(value)))
#undef TARVO_RANGED_SETTER

// 0 or less stands for no limit during the window and is kept as 0; any other value is clamped.
QCoro::Task<void> SettingsNotifier::updateQuietHoursBandwidthKbps(int requested)
{
    const int value = requested <= 0 ? 0 : std::clamp(requested, 64, 102400);
    return applyAndSave([value](SettingsState& s) { s.quietHoursBandwidthKbps = value; },
                        [this, value] { return m_repository->saveQuietHoursBandwidthKbps(value); },
                        K::quietHoursBandwidthKbps,
                        saved("quiet hours bandwidth", QString::number(value) + QStringLiteral(" KB/s")));
}

QCoro::Task<void> SettingsNotifier::updateDefaultDownloadSelection(DownloadFileType fileType,
                                                                   DownloadQualityIntent intent,
                                                                   std::optional<PortableQualityTarget> target)
{
    SettingsState next = m_state;
    next.defaultDownloadFileType = fileType;
    next.defaultDownloadQualityIntent = intent;
    next.defaultDownloadQualityTarget = target;
    setState(next);
    QPointer<SettingsNotifier> self(this);
    const bool typeSaved = co_await m_repository->saveDefaultDownloadFileType(fileType);
    if (!self)
        co_return;
    completeSave(typeSaved, K::defaultDownloadFileType, QString());
    const bool intentSaved = co_await m_repository->saveDefaultDownloadQualityIntent(intent);
    if (!self)
        co_return;
    completeSave(intentSaved, K::defaultDownloadQualityIntent, QString());
    const bool targetSaved = co_await m_repository->saveDefaultDownloadQualityTarget(target);
    if (!self)
        co_return;
    completeSave(targetSaved, K::defaultDownloadQualityTarget, QString());
    if (typeSaved && intentSaved && targetSaved)
        appLogger().info(saved("default download selection", toDbString(fileType) + QLatin1Char('/') + toDbString(intent)));
}

QCoro::Task<void> SettingsNotifier::updateProxyList(QStringList entries)
{
    const auto normalised = normalizeProxyEntries(entries);
    if (!normalised)
        return []() -> QCoro::Task<void> { co_return; }();
    const QStringList list = *normalised;
    return applyAndSave([list](SettingsState& s) { s.proxyList = list; },
                        [this, list] { return m_repository->saveProxyList(list); }, K::proxyList,
                        saved("proxy list", QString::number(entries.size()) + QStringLiteral(" entries")));
}

QCoro::Task<void> SettingsNotifier::updateProxyUrl(std::optional<QString> text)
{
    std::optional<QString> proxy;
    if (text && !text->trimmed().isEmpty()) {
        proxy = normalizeProxyUrl(text);
        if (!proxy)
            return []() -> QCoro::Task<void> { co_return; }();
    }
    return applyAndSave([proxy](SettingsState& s) { s.proxyUrl = proxy; },
                        [this, proxy] { return m_repository->saveProxyUrl(proxy); }, K::proxyUrl,
                        saved("proxy URL", proxy ? redactProxyCredentials(*proxy) : QStringLiteral("disabled")));
}

QCoro::Task<void> SettingsNotifier::setMinimizeToTray(bool value)
{
    QPointer<SettingsNotifier> self(this);
    const bool ok = co_await m_repository->saveMinimizeToTray(value);
    if (!self || !ok)
        co_return;
    SettingsState next = m_state;
    next.minimizeToTray = value;
    setState(next);
    markSaved();
}

QCoro::Task<bool> SettingsNotifier::resetToDefaults()
{
    QPointer<SettingsNotifier> self(this);
    const bool cleared = co_await m_repository->clearSettings();
    if (!self)
        co_return false;
    // Loading again after the defaults shows what the next start will show, also when some
    // entries could not be removed.
    setState(SettingsState{});
    co_await init();
    if (!self)
        co_return false;
    if (cleared)
        appLogger().info(QStringLiteral("🔄 Reset settings to defaults"));
    else
        appLogger().warning(QStringLiteral("[Settings] Could not remove every stored setting; the reset is incomplete"));
    co_return cleared;
}

QCoro::Task<void> SettingsNotifier::reloadFromDisk()
{
    QPointer<SettingsNotifier> self(this);
    co_await init();
    if (self)
        appLogger().info(QStringLiteral("📥 Reloaded settings from disk after import"));
}

} // namespace tarvo
