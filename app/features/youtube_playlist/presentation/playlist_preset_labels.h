#pragma once

#include "features/settings/domain/entities/format_preset_extended.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// One chip of the playlist preset selector's format section.
struct PlaylistFormatChoice {
    QString id;
    QString label;
    bool isAudio = false;
    QString container;
    std::optional<PlaybackPlatformTarget> playbackTarget;

    bool operator==(const PlaylistFormatChoice&) const = default;

    // The 16 choices: five audio containers, four platforms, seven video containers.
    static QList<PlaylistFormatChoice> values();
    // The preset with this choice applied.
    FormatPresetExtended apply(const FormatPresetExtended& preset) const;
};

// The container name of a video extension ("mp4", "mkv", "webm", "avi", "mov", "m4v", "flv"); none otherwise.
std::optional<QString> playlistVideoContainerFromExtension(const QString& extension);

// How the playlist sheet names a preset and its pieces.
namespace playlist_preset_labels {
QString resolvedFormat(const FormatPresetExtended& preset);
PlaylistFormatChoice formatChoiceFor(const FormatPresetExtended& preset);
QString formatLabel(const FormatPresetExtended& preset);
QString audioQualityLabel(const AudioQualityChoice& choice);
QString audioQualityKey(const AudioQualityChoice& choice);
QString compactLabel(const FormatPresetExtended& preset);
// The line of the one-line preset menu: kind, format and quality.
QString oneLineLabel(const FormatPresetExtended& preset);
// The last path segment; "/" stays "/", a drive root keeps its drive.
QString shortPath(const QString& path);
// The selector's two working copies of a preset.
FormatPresetExtended asVideoPreset(const FormatPresetExtended& preset);
FormatPresetExtended asAudioPreset(const FormatPresetExtended& preset);
} // namespace playlist_preset_labels

} // namespace tarvo
