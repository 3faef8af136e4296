/*
 * Builds the plan for one batch link from a chosen config, a quality or a preset, and turns the
 * result of starting it into a decision the batch can count. A plan comes from a factory, may have
 * its folder fixed by freezeDestination, and is then executed; fromStartResult translates what
 * came back. Blank folders and preset texts are read as absent along the way. The functions keep
 * no state between calls and hand back new values.
 */
#include "features/home/presentation/home/batch_download_plan.h"

#include "features/settings/domain/entities/settings_enums.h"

#include <algorithm>

namespace tarvo {

namespace {

// A path of nothing but spaces counts as none. A real path comes back exactly as given: trimming
// serves the test and does not change the result.
std::optional<QString> nonEmpty(const std::optional<QString>& path)
{
    if (!path || path->trimmed().isEmpty())
        return std::nullopt;
    return path;
}

// A codec, container or frame-rate text of a preset counts as absent when empty or "auto".
std::optional<QString> presetChoice(const QString& text)
{
    // " Auto " becomes none, while " h264 " becomes "h264".
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QStringLiteral("auto"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return trimmed;
}

template <typename Enum, std::size_t N>
std::optional<Enum> parsed(const std::array<EnumName<Enum>, N>& names, const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return enumFromName(names, *text);
}

} // namespace

// startsWholeConfig makes the execution hand over the entire config instead of one quality;
// plan.quality holds just the first selected one. A config without qualities leaves it empty, and
// executing such a plan ends as cancelled.
BatchDownloadPlan BatchDownloadPlan::forConfig(const DownloadConfig& config)
{
    BatchDownloadPlan plan;
    if (!config.selectedQualities.isEmpty())
        plan.quality = config.selectedQualities.first();
    plan.config = config;
    plan.reuseForRemaining = config.applyToAll;
    plan.basePathOverride = config.savePathOverride;
    plan.startsWholeConfig = true;
    return plan;
}

// The folder travels beside the config, because buildConfigFromPreset leaves savePathOverride
// alone; effectiveBasePath later weighs the two.
BatchDownloadPlan BatchDownloadPlan::forQuality(std::optional<DownloadConfig> config, Quality quality,
                                                std::optional<QString> basePathOverride)
{
    BatchDownloadPlan plan;
    plan.quality = std::move(quality);
    plan.config = std::move(config);
    plan.basePathOverride = std::move(basePathOverride);
    return plan;
}

BatchDownloadPlan BatchDownloadPlan::ended(BatchDownloadPlanOutcome outcome)
{
    BatchDownloadPlan plan;
    plan.outcome = outcome;
    return plan;
}

// The config's own folder wins. With "D:/A" in the config and "D:/B" in the plan the result is
// "D:/A"; with a blank config path it is "D:/B"; with both blank there is none, and
// freezeDestination can fill the gap.
std::optional<QString> BatchDownloadPlan::effectiveBasePath() const
{
    if (config)
        if (std::optional<QString> own = nonEmpty(config->savePathOverride))
            return own;
    return nonEmpty(basePathOverride);
}

BatchDownloadPlan BatchDownloadPlan::freezeDestination(const QString& basePath) const
{
    // A plan that starts nothing or already names a folder stays as it is, so the batch's folder
    // does not override a chosen one. Any other plan is tied to the folder given here, even if the
    // settings change before it starts.
    if (outcome != BatchDownloadPlanOutcome::ready || effectiveBasePath())
        return *this;
    BatchDownloadPlan frozen = *this;
    frozen.basePathOverride = basePath;
    return frozen;
}

BatchDownloadDecision BatchDownloadDecision::fromStartResult(const DownloadStartResult& result,
                                                             std::optional<QString> basePath,
                                                             std::optional<DownloadConfig> config,
                                                             std::optional<Quality> quality)
{
    BatchDownloadDecision decision;
    // Started wins over the other fields. A result that neither started nor carries a message
    // counts as cancelled, not failed, and the difference matters: recordBatchDecision lets a
    // batch go on after a failure but stops it on a cancellation.
    if (result.started)
        decision.outcome = BatchDownloadOutcome::started;
    else if (result.cancelled || !result.errorMessage)
        decision.outcome = BatchDownloadOutcome::cancelled;
    else
        decision.outcome = BatchDownloadOutcome::failed;
    decision.quality = std::move(quality);
    decision.config = std::move(config);
    decision.message = result.errorMessage;
    decision.downloadId = result.downloadId;
    decision.basePathOverride = std::move(basePath);
    return decision;
}

BatchDownloadDecision BatchDownloadDecision::withOutcome(BatchDownloadOutcome outcome, std::optional<QString> message)
{
    BatchDownloadDecision decision;
    decision.outcome = outcome;
    decision.message = std::move(message);
    return decision;
}

// Starting a whole config fills the list and also sets downloadId to its first entry, so the list
// is asked first: with 7, 8 and 9 started, the single id would give just 7.
QList<qint64> BatchDownloadDecision::linkedDownloadIds() const
{
    if (!startedDownloadIds.isEmpty())
        return startedDownloadIds;
    if (downloadId)
        return {*downloadId};
    return {};
}

DownloadConfig buildConfigFromPreset(const FormatPresetExtended& preset, const Quality& quality)
{
    DownloadConfig config;
    config.selectedQualities = {quality};
    // A playback target settles codecs and container itself, so the preset's own texts for them
    // are passed over below.
    const bool target = preset.playbackTarget.has_value();
    const std::optional<QString> container = presetChoice(preset.containerFormat);
    if (preset.audioOnly) {
        config.fileType = DownloadFileType::audio;
        switch (preset.audioQualityIntent) {
        case AudioQualityIntent::boundedAutomatic:
            config.qualityIntent = DownloadQualityIntent::recommended;
            break;
        case AudioQualityIntent::explicitBitrate:
            config.qualityIntent = DownloadQualityIntent::specific;
            break;
        case AudioQualityIntent::bestAvailable:
            config.qualityIntent = DownloadQualityIntent::bestAvailable;
            break;
        }
        PortableQualityTarget audio;
        audio.fileType = DownloadFileType::audio;
        // "AUTO" or an empty container falls back to "mp3", while " M4A " becomes "m4a".
        audio.outputFormat = container ? container->toLower() : QStringLiteral("mp3");
        audio.targetBitrateKbps = preset.audioBitrate;
        config.qualityTarget = audio;
    }
    if (!target) {
        config.videoCodecPreference = parsed(kVideoCodecPreferenceNames, presetChoice(preset.videoCodec));
        config.audioCodecPreference = parsed(kAudioCodecPreferenceNames, presetChoice(preset.audioCodec));
    }
    // A playback target fixes the container; "m4a" names no video container, so an audio-only
    // target leaves the container to the audio target above.
    const std::optional<QString> containerText =
        target ? std::optional<QString>(preset.audioOnly ? QStringLiteral("m4a") : QStringLiteral("mp4")) : container;
    config.containerFormatOverride = parsed(kContainerFormatPreferenceNames, containerText);
    config.fpsPreference = parsed(kFpsPreferenceNames, presetChoice(preset.fpsPreference));
    // Values below 1 mean no limit, the same reading that gives the "best" label in
    // presetConfigSummary.
    if (preset.maxResolution >= 1)
        config.maxResolution = preset.maxResolution;
    if (preset.audioLanguagePolicy == LanguagePreferencePolicy::preferredIfAvailable)
        config.audioLanguage = preset.preferredAudioLanguage;
    config.reservedFlag = target;
    config.audioLanguagePolicy = preset.audioLanguagePolicy;
    config.preferredAudioLanguage = preset.preferredAudioLanguage;
    config.audioTrackFallback = preset.audioTrackFallback;
    config.fallbackBehavior = preset.fallbackBehavior;
    config.subtitleLanguagePolicy = preset.subtitleLanguagePolicy;
    config.preferredSubtitleLanguage = preset.preferredSubtitleLanguage;
    config.subtitleIsAutoGenerated = preset.preferredSubtitleIsAutoGenerated;
    config.subtitleTrackFallback = preset.subtitleTrackFallback;
    config.conversionFallback = preset.conversionFallback;
    config.subtitlesEnabled = preset.subtitlesEnabled;
    if (preset.subtitleLanguagePolicy == LanguagePreferencePolicy::preferredIfAvailable)
        config.subtitlesLanguages = QStringList{preset.preferredSubtitleLanguage};
    config.subtitlesFormat = preset.subtitlesFormat;
    config.includeAutoSubs = preset.includeAutoSubtitles;
    config.embedThumbnail = preset.embedThumbnail;
    config.embedMetadata = preset.embedMetadata;
    config.embedChapters = preset.embedChapters;
    return config;
}

std::optional<DownloadConfig> buildConfigFromPreference(const PlatformQualityPreference& preference,
                                                        const Quality& quality)
{
    // With none of these set there is no config at all, rather than one filled with defaults.
    if (!preference.hasFormatOverrides() && !preference.fileType && !preference.qualityIntent && !preference.qualityTarget)
        return std::nullopt;
    DownloadConfig config;
    config.selectedQualities = {quality};
    if (preference.fileType) {
        config.fileType = preference.fileType;
    } else {
        switch (preference.mediaType) {
        case MediaType::video:
            config.fileType = DownloadFileType::video;
            break;
        case MediaType::audio:
            config.fileType = DownloadFileType::audio;
            break;
        case MediaType::image:
            config.fileType = DownloadFileType::image;
            break;
        case MediaType::subtitle:
            config.fileType = DownloadFileType::subtitle;
            break;
        }
    }
    config.qualityIntent = preference.qualityIntent.value_or(DownloadQualityIntent::recommended);
    config.qualityTarget = preference.qualityTarget;
    config.videoCodecPreference = parsed(kVideoCodecPreferenceNames, preference.videoCodec);
    config.audioCodecPreference = parsed(kAudioCodecPreferenceNames, preference.audioCodec);
    config.containerFormatOverride = parsed(kContainerFormatPreferenceNames, preference.containerFormat);
    config.fpsPreference = parsed(kFpsPreferenceNames, preference.fpsPreference);
    config.maxResolution = preference.maxResolution;
    config.subtitlesEnabled = preference.subtitlesEnabled;
    config.subtitlesLanguages = preference.subtitlesLanguages;
    config.subtitlesFormat = preference.subtitlesFormat;
    config.sponsorBlockEnabled = preference.sponsorBlockEnabled;
    config.sponsorBlockAction = preference.sponsorBlockAction;
    config.sponsorBlockCategories = preference.sponsorBlockCategories;
    config.embedThumbnail = preference.embedThumbnail;
    config.embedMetadata = preference.embedMetadata;
    config.embedChapters = preference.embedChapters;
    config.reservedFlag = false;
    return config;
}

// " mp4 " with 1080 gives "MP4 1080p", and with 0 "MP4 best". An audio-only "mp3" gives "MP3
// 192kbps", or plain "MP3" without a bitrate; the resolution is not looked at. An empty container
// reads "auto", in lower case.
QString presetConfigSummary(const FormatPresetExtended& preset)
{
    const QString container = preset.containerFormat.trimmed().toLower();
    const QString label = container.isEmpty() || container == QStringLiteral("auto") ? QStringLiteral("auto") : container.toUpper();
    if (preset.audioOnly)
        return preset.audioBitrate ? QStringLiteral("%1 %2kbps").arg(label).arg(*preset.audioBitrate) : label;
    if (preset.maxResolution < 1)
        return label + QStringLiteral(" best");
    return QStringLiteral("%1 %2p").arg(label).arg(preset.maxResolution);
}

BatchReuseChoice reuseForNextBatchItem(std::optional<QString> basePath, std::optional<DownloadConfig> config)
{
    const std::optional<QString> savePath = config ? nonEmpty(config->savePathOverride) : std::nullopt;
    BatchReuseChoice choice;
    if (config) {
        DownloadConfig next = *config;
        // Chapter ranges belong to the video they were picked on and mean nothing for the next
        // one.
        next.selectedChapterRanges.reset();
        next.savePathOverride = savePath;
        choice.config = next;
    }
    // A given "D:/B" stays; when it is blank, the config's folder steps in.
    choice.basePath = nonEmpty(basePath) ? basePath : savePath;
    return choice;
}

// Zero means the link may be analysed now. Anything above means waiting and is the figure shown to
// the user; awaitExtractionBreaker asks again after each second instead of sleeping for the whole
// value.
int extractionBreakerWaitSeconds(CircuitBreakerState state, int remainingCooldownSeconds, bool probeLeaseLive)
{
    switch (state) {
    case CircuitBreakerState::closed:
        return 0;
    case CircuitBreakerState::open:
        // 10 seconds left give 11 and none left gives 2, so an open circuit does not yield the 0
        // that would let the link through.
        return std::max(2, remainingCooldownSeconds + 1);
    case CircuitBreakerState::halfOpen:
        // While another probe is under way the wait stays at 5; without one the link may go at
        // once.
        return probeLeaseLive ? 5 : 0;
    }
    return 0;
}

} // namespace tarvo
