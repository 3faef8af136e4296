#include "features/downloads/domain/usecases/download_config_request.h"

namespace tarvo {

namespace {

template <class T>
void assignIfSet(T& target, const std::optional<T>& value)
{
    if (value)
        target = *value;
}

} // namespace

void applyDownloadConfig(StartDownloadRequest& request, const DownloadConfig& config)
{
    assignIfSet(request.videoCodecPreference, config.videoCodecPreference);
    assignIfSet(request.audioCodecPreference, config.audioCodecPreference);
    if (config.containerFormatOverride) {
        request.containerFormatPreference = *config.containerFormatOverride;
        request.preserveExplicitContainer = true;
    }
    assignIfSet(request.fpsPreference, config.fpsPreference);
    if (config.audioLanguage)
        request.audioLanguage = config.audioLanguage;
    request.enforceUniversalPlaybackProfile = request.enforceUniversalPlaybackProfile || config.enforceUniversalPlaybackProfile;
    assignIfSet(request.subtitlesEnabled, config.subtitlesEnabled);
    assignIfSet(request.subtitlesLanguages, config.subtitlesLanguages);
    assignIfSet(request.subtitlesFormat, config.subtitlesFormat);
    assignIfSet(request.embedSubtitles, config.embedSubtitles);
    assignIfSet(request.includeAutoSubs, config.includeAutoSubs);
    assignIfSet(request.writeThumbnail, config.writeThumbnail);
    assignIfSet(request.embedThumbnail, config.embedThumbnail);
    assignIfSet(request.embedMetadata, config.embedMetadata);
    assignIfSet(request.embedChapters, config.embedChapters);
    assignIfSet(request.sponsorBlockEnabled, config.sponsorBlockEnabled);
    assignIfSet(request.sponsorBlockAction, config.sponsorBlockAction);
    assignIfSet(request.sponsorBlockCategories, config.sponsorBlockCategories);
    assignIfSet(request.forceRemux, config.forceRemux);
    if (config.sectionStartTime)
        request.sectionStartTime = std::chrono::duration_cast<std::chrono::milliseconds>(*config.sectionStartTime);
    if (config.sectionEndTime)
        request.sectionEndTime = std::chrono::duration_cast<std::chrono::milliseconds>(*config.sectionEndTime);
    if (config.selectedChapterRanges)
        request.selectedChapterRanges = config.selectedChapterRanges;
    if (request.quality.mediaType == MediaType::audio) {
        request.audioBitrateKbps = config.audioBitrateKbpsFor(request.quality);
        if (config.qualityTarget && config.qualityTarget->fileType == DownloadFileType::audio)
            request.audioOutputFormat = config.qualityTarget->outputFormat;
    }
}

} // namespace tarvo
