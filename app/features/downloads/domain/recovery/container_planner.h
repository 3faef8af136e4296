#pragma once

#include "core/utils/enum_names.h"

#include <QString>

#include <optional>

namespace tarvo {

enum class RecodeReason { none, containerNeedsRecode, videoCodecIncompatible, audioCodecIncompatible };

inline constexpr std::array<EnumName<RecodeReason>, 4> kRecodeReasonNames{{
    {RecodeReason::none, "none"},
    {RecodeReason::containerNeedsRecode, "containerNeedsRecode"},
    {RecodeReason::videoCodecIncompatible, "videoCodecIncompatible"},
    {RecodeReason::audioCodecIncompatible, "audioCodecIncompatible"},
}};

inline QString name(RecodeReason reason) { return enumName(kRecodeReasonNames, reason); }

// How yt-dlp is asked to produce a container: merge order, and either a remux or a recode.
struct ContainerPlan {
    QString mergeFormatPriority;
    std::optional<QString> remuxTarget;
    std::optional<QString> recodeTarget;
    QString expectedExtension;
    bool recode = false;
    RecodeReason reason = RecodeReason::none;

    bool operator==(const ContainerPlan&) const = default;
};

// Chooses between remuxing (copying streams into another container) and recoding (re-encoding)
// for a wanted container and the source's codecs. Pure.
class ContainerPlanner {
public:
    ContainerPlanner() = delete;

    static ContainerPlan plan(const QString& container, const std::optional<QString>& audioCodec,
                              const std::optional<QString>& videoCodec);

    static bool shouldForceWebmOutputRecode(const QString& platform, const std::optional<QString>& recode,
                                            const std::optional<QString>& remux, const std::optional<QString>& audioCodec,
                                            const std::optional<QString>& videoCodec,
                                            const std::optional<QString>& videoFormat);
    static bool shouldForceMp4OutputRecode(const QString& platform, const std::optional<QString>& recode,
                                           const std::optional<QString>& remux, const std::optional<QString>& videoCodec,
                                           const std::optional<QString>& videoFormat);

    // The source selector for a WebM recode, bounded by the lower of cap and target height.
    static QString buildWebmRecodeSourceSelector(std::optional<int> cap, std::optional<int> targetHeight);
    // The selector of the universal playback profile: H.264 video with AAC audio preferred.
    static QString buildPlaybackProfileSourceSelector(const std::optional<QString>& audioLanguage, std::optional<int> cap,
                                                      bool isYouTube, std::optional<int> targetHeight);

    struct RecodeRemux {
        std::optional<QString> recode;
        std::optional<QString> remux;
        bool operator==(const RecodeRemux&) const = default;
    };
    // A WebM remux becomes a WebM recode (a platform's sources may not be WebM-native).
    static RecodeRemux promoteWebMRemuxToRecodeForPlatformFallback(const std::optional<QString>& recode,
                                                                   const std::optional<QString>& remux,
                                                                   const std::optional<QString>& videoFormat);

    static bool isH264(const std::optional<QString>& codec);
    static bool isHevc(const std::optional<QString>& codec);
    static bool isAv1(const std::optional<QString>& codec);
    static bool isVp8OrVp9(const std::optional<QString>& codec);
    static bool isWebmAudio(const std::optional<QString>& codec);
};

} // namespace tarvo
