#pragma once

#include "features/downloads/domain/entities/start_download_request.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// The download options a browser download takes from the active preset and the settings, flat:
// the preset's choice where it makes one, the setting otherwise. The subtitle choice may take two
// passes: without the media's tracks it says whether they are needed; with them it settles the
// language against what the media offers.
struct BrowserPresetDownloadDefaults {
    VideoCodecPreference videoCodecPreference = VideoCodecPreference::auto_;
    AudioCodecPreference audioCodecPreference = AudioCodecPreference::auto_;
    FpsPreference fpsPreference = FpsPreference::auto_;
    bool subtitlesEnabled = false;
    QStringList subtitlesLanguages;
    QString subtitlesFormat;
    bool embedSubtitles = false;
    bool includeAutoSubs = false;
    bool autoSubsOnly = false;
    // The download must fail when the preferred subtitles cannot be had.
    bool requireSubtitles = false;
    // The media lacks the preferred language and the preset blocks then.
    bool preferredSubtitleUnavailable = false;
    // Analyse the media's subtitle tracks and resolve again with them.
    bool needsSubtitleInventory = false;
    bool writeThumbnail = false;
    bool embedThumbnail = false;
    bool embedMetadata = false;
    bool embedChapters = false;
    // Trimmed; none when blank. The vault marker is kept: the caller decides what it means.
    std::optional<QString> saveLocation;

    bool operator==(const BrowserPresetDownloadDefaults&) const = default;

    struct Options {
        std::optional<VideoInfo> videoInfo;
        // False for an audio download.
        bool mediaAllowsSubtitles = true;
        // The request is fetched by yt-dlp in one run, which can fall back to automatic tracks itself.
        bool resolveSubtitlesInSingleYtDlpPass = false;
    };
    static BrowserPresetDownloadDefaults resolve(const FormatPresetExtended& preset, const SettingsState& settings,
                                                 const Options& options);
    static BrowserPresetDownloadDefaults resolve(const FormatPresetExtended& preset, const SettingsState& settings)
    {
        return resolve(preset, settings, Options{});
    }

    // Lays these choices over a start request: codecs, frame rate, subtitles and what is written
    // or embedded beside the media.
    void applyTo(StartDownloadRequest& request) const;
};

} // namespace tarvo
