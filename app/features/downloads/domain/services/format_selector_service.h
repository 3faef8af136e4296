#pragma once

#include "features/settings/domain/entities/settings_preference_types.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// yt-dlp format selectors ("-f") and sort orders ("-S") built from a quality choice and the
// user's format preferences. Stateless.
class FormatSelectorService {
public:
    static VideoCodecPreference normalizeVideoCodecForContainer(VideoCodecPreference codec,
                                                                ContainerFormatPreference container);
    static AudioCodecPreference normalizeAudioCodecForContainer(AudioCodecPreference codec,
                                                                ContainerFormatPreference container);
    static QList<VideoCodecPreference> videoCodecOptionsForContainer(ContainerFormatPreference container);
    static QList<AudioCodecPreference> audioCodecOptionsForContainer(ContainerFormatPreference container);

    // The merge output priority handed to yt-dlp.
    static QString resolveMergeFormatPriority(ContainerFormatPreference container);

    // Normalises both codecs for the container itself.
    static QString buildSortOptions(AudioCodecPreference audioCodec, ContainerFormatPreference container,
                                    FpsPreference fps, std::optional<int> maxHeight, VideoCodecPreference videoCodec);

    // The two selector builders expect codecs already normalised for the container. An empty
    // audioLanguage counts as none.
    static QString buildBestFormatSelector(AudioCodecPreference audioCodec, ContainerFormatPreference container,
                                           std::optional<int> maxHeight, VideoCodecPreference videoCodec,
                                           const std::optional<QString>& audioLanguage = std::nullopt);
    static QString buildResolutionFormatSelector(AudioCodecPreference audioCodec, ContainerFormatPreference container,
                                                 int height, bool preferFormatNote, VideoCodecPreference videoCodec,
                                                 const std::optional<QString>& audioLanguage = std::nullopt);
    // A resolution selector that also takes a source offering only muxed formats (a site's HLS
    // variants, a direct file): the best single file at or below the height, in any container;
    // the merge or remux that the container plan asks for then gives the chosen container.
    static QString withMuxedFallback(const QString& resolutionSelector, int height);
};

// Height bounds for yt-dlp selectors. widthAxis also bounds the width (a portrait frame's short
// side); exactOnly asks for "=" instead of "<=".
class ResolutionFilterUtils {
public:
    static QStringList boundedDimensionFilters(std::optional<int> height, bool exactOnly = false,
                                               bool widthAxis = true);
    static QStringList boundedSelectorVariants(const QString& base, std::optional<int> height,
                                               bool exactOnly = false, bool widthAxis = true);
    static QString joinSingleFileVariants(std::optional<int> height, const QString& base, bool exactOnly = false,
                                          bool widthAxis = true);
    static QString joinVideoAudioVariants(const QString& audio, std::optional<int> height, const QString& video,
                                          bool exactOnly = false);
};

} // namespace tarvo
