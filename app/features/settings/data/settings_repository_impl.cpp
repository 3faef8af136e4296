/*
 * Builds the complete settings state from the local datasource, or reports nullopt when there is
 * nothing to load or a read throws. It awaits the proxy secrets first, then checks for stored
 * settings and copies the remaining fields in one synchronous pass. Two helpers translate the
 * single preferred quality into the newer intent and target fields when those are not stored.
 */
#include "features/settings/data/settings_repository_impl.h"

#include "features/settings/data/settings_keys.h"

#include <exception>

namespace tarvo {

namespace {

// Maps best to bestAvailable and the three fixed heights to specific; automatic and audio-only
// choices leave the switch and become recommended. Without a default label, a compiler can warn
// when a new enumerator is not handled here.
DownloadQualityIntent intentFromPreferredQuality(QualityPreference quality)
{
    switch (quality) {
    case QualityPreference::best: return DownloadQualityIntent::bestAvailable;
    case QualityPreference::p1080:
    case QualityPreference::p720:
    case QualityPreference::p480: return DownloadQualityIntent::specific;
    case QualityPreference::auto_:
    case QualityPreference::audioOnly: break;
    }
    return DownloadQualityIntent::recommended;
}

// Gives a target for exactly the qualities that intentFromPreferredQuality maps to specific, so
// p720 yields specific with a 720 target. A new fixed height needs a case in both functions, or a
// derived specific intent would have no derived target.
std::optional<PortableQualityTarget> targetFromPreferredQuality(QualityPreference quality)
{
    switch (quality) {
    case QualityPreference::p1080: return videoQualityTarget(1080);
    case QualityPreference::p720: return videoQualityTarget(720);
    case QualityPreference::p480: return videoQualityTarget(480);
    default: return std::nullopt;
    }
}

} // namespace

// The caller cannot tell an empty store from a failed read, since both give nullopt. An exception
// thrown inside an awaited task is rethrown at the co_await and so ends in the same handler.
QCoro::Task<std::optional<SettingsState>> SettingsRepositoryImpl::loadSettings()
{
    try {
        const SettingsLocalDatasource& ds = *m_datasource;
        const PreferencesStore& store = ds.preferences();
        // Both awaits come before the other reads, so no suspension falls between the check below
        // and the last field, and no other work on this thread's event loop can change preferences
        // halfway. The references above are held across these awaits, so the datasource must stay
        // alive until they finish.
        const auto proxyUrl = co_await m_datasource->getProxyUrl();
        const auto proxyList = co_await m_datasource->getProxyList();

        // One of these three keys is enough to count as stored settings. With only minimizeToTray
        // present the load goes on, and the path and download count get their fallbacks below.
        if (!store.containsKey(SettingsKeys::downloadPath) && !store.containsKey(SettingsKeys::maxConcurrentDownloads) &&
            !store.containsKey(SettingsKeys::minimizeToTray))
            co_return std::nullopt;

        // Filled locally and returned only at the end, so an exception in any getter discards it
        // and the caller never sees a half-filled state.
        SettingsState s;
        s.downloadPath = ds.getDownloadPath().value_or(SettingsState::downloadPathPlaceholder);
        // The fallback is the initial value that the new state already carries, which keeps that
        // default defined in one place.
        s.maxConcurrentDownloads = ds.getMaxConcurrentDownloads().value_or(s.maxConcurrentDownloads);
        s.themeMode = ds.getThemeMode();
        s.autoStartDownloads = ds.getAutoStartDownloads();
        s.autoClipboardDetection = ds.getAutoClipboardDetection();
        s.usePlatformSubfolders = ds.getUsePlatformSubfolders();
        s.notificationsEnabled = ds.getNotificationsEnabled();
        s.minimizeToTray = ds.getMinimizeToTray();
        // Must be set before the next three fields, whose fallbacks read it. If only audioOnly is
        // stored, they become audio, recommended and no target; if only p1080 is stored, they
        // become video, specific and a 1080 target.
        s.preferredQuality = ds.getPreferredQuality();
        // Older versions kept one quality choice; derive each newer key that is not stored yet.
        s.defaultDownloadFileType = ds.getDefaultDownloadFileType().value_or(
            s.preferredQuality == QualityPreference::audioOnly ? DownloadFileType::audio : DownloadFileType::video);
        s.defaultDownloadQualityIntent =
            ds.getDefaultDownloadQualityIntent().value_or(intentFromPreferredQuality(s.preferredQuality));
        // Intent and target fall back separately, so a stored intent can be joined by a target
        // derived from the preferred quality.
        s.defaultDownloadQualityTarget = ds.getDefaultDownloadQualityTarget();
        if (!s.defaultDownloadQualityTarget)
            s.defaultDownloadQualityTarget = targetFromPreferredQuality(s.preferredQuality);
        // The engine is set to a constant and does not depend on what the datasource holds.
        s.downloadEngine = DownloadEngine::ytdlpOnly;
        s.enableApiFallback = ds.getEnableApiFallback();
        s.autoUpdateYtdlp = ds.getAutoUpdateYtdlp();
        s.ytdlpTimeout = ds.getYtdlpTimeout();
        s.showDownloadMethodBadge = ds.getShowDownloadMethodBadge();
        s.videoCodecPreference = ds.getVideoCodecPreference();
        s.audioCodecPreference = ds.getAudioCodecPreference();
        s.containerFormatPreference = ds.getContainerFormatPreference();
        s.fpsPreference = ds.getFpsPreference();
        s.maxResolution = ds.getMaxResolution();
        s.subtitlesEnabled = ds.getSubtitlesEnabled();
        s.subtitlesLanguages = ds.getSubtitlesLanguages();
        s.subtitlesFormat = ds.getSubtitlesFormat();
        // The store is flat but the state is grouped: embedding, thumbnail, SponsorBlock and remux
        // options go into postProcessing, while includeAutoSubs stays at the top level.
        s.postProcessing.embedSubtitles = ds.getEmbedSubtitles();
        s.includeAutoSubs = ds.getIncludeAutoSubs();
        s.postProcessing.writeThumbnail = ds.getWriteThumbnail();
        s.postProcessing.embedThumbnail = ds.getEmbedThumbnail();
        s.postProcessing.embedMetadata = ds.getEmbedMetadata();
        s.postProcessing.embedChapters = ds.getEmbedChapters();
        s.postProcessing.sponsorBlockEnabled = ds.getSponsorBlockEnabled();
        s.postProcessing.sponsorBlockAction = ds.getSponsorBlockAction();
        s.postProcessing.sponsorBlockCategories = ds.getSponsorBlockCategories();
        s.postProcessing.forceRemux = ds.getForceRemux();
        s.tiktokRemoveWatermark = ds.getTiktokRemoveWatermark();
        s.proxyUrl = proxyUrl;
        s.proxyList = proxyList;
        // Where the brand offers no geo bypass, its stored keys are not read.
        if (m_brand.offersGeoBypass()) {
            // When this block is skipped, both fields keep the initial values of SettingsState,
            // and the stored keys stay untouched.
            s.geoBypass = ds.getGeoBypass();
            s.geoBypassCountry = ds.getGeoBypassCountry();
        }
        s.archiveEnabled = ds.getArchiveEnabled();
        s.autoRetryEnabled = ds.getAutoRetryEnabled();
        // Unset bounds are copied as nullopt, with no default put in their place.
        s.linkFilters.dateAfter = ds.getDateAfter();
        s.linkFilters.dateBefore = ds.getDateBefore();
        s.linkFilters.minDuration = ds.getMinDuration();
        s.linkFilters.maxDuration = ds.getMaxDuration();
        s.transfer.socketTimeout = ds.getSocketTimeout();
        s.transfer.maxRetries = ds.getMaxRetries();
        s.transfer.httpChunkSizeMb = ds.getHttpChunkSizeMb();
        s.maxSegments = ds.getMaxSegments();
        s.filenameTemplate = ds.getFilenameTemplate();
        s.customPostprocessorArgs = ds.getCustomPostprocessorArgs();
        s.downloadsViewMode = ds.getDownloadsViewMode();
        s.postDownloadAction = ds.getPostDownloadAction();
        s.postDownloadTargetFolder = ds.getPostDownloadTargetFolder();
        s.backgroundAudioEnabled = ds.getBackgroundAudioEnabled();
        s.systemPipEnabled = ds.getSystemPipEnabled();
        s.globalBandwidthLimit = ds.getGlobalBandwidthLimit();
        s.wifiOnlyMode = ds.getWifiOnlyMode();
        s.autoThrottle = ds.getAutoThrottle();
        s.adaptiveSegments = ds.getAdaptiveSegments();
        s.networkAwareQueueReorder = ds.getNetworkAwareQueueReorder();
        s.quietHoursEnabled = ds.getQuietHoursEnabled();
        // Start and end are copied without being compared, so a start later than the end is passed
        // on as the getters return it.
        s.quietHoursStart = ds.getQuietHoursStart();
        s.quietHoursEnd = ds.getQuietHoursEnd();
        s.quietHoursBandwidthKbps = ds.getQuietHoursBandwidthKbps();
        co_return s;
    } catch (const std::exception&) {
        // The state holder says it goes on with the defaults.
        co_return std::nullopt;
    }
}

} // namespace tarvo
