#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/yt_dlp_video_info.h"
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/video_info.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// Turns a yt-dlp analysis into the VideoInfo the user chooses from: one entry per resolution
// tier (or per muxed format when no tier is known), video-only and audio streams, the five audio
// conversions, subtitles and the chapter split, each named by its quality id.
class YtDlpVideoInfoBuilder {
public:
    // Nothing when the analysis offers no usable format and no subtitles; a Failure for YouTube's
    // bot-wall answer (a handful of tiny formats).
    static std::optional<Result<VideoInfo>> build(const QString& url, const YtDlpVideoInfo& info,
                                                  const DownloadCallContext& call = {});

    static QList<Quality> convertFormatsToQualities(const QList<YtDlpFormat>& formats,
                                                    const QList<SubtitleTrackInfo>& automaticCaptions,
                                                    const QList<SubtitleTrackInfo>& subtitles, bool hasChapters,
                                                    bool isYouTube);
    static QList<AudioTrack> collectAudioTracks(const YtDlpVideoInfo& info);
    static QStringList collectAudioLanguages(const YtDlpVideoInfo& info);
    static QString formatCodecName(const std::optional<QString>& codec);
    static QString untieredMuxedLabel(const YtDlpFormat& format);
    static bool isYouTubeBotWallLimitedFormatSet(const QList<YtDlpFormat>& formats);
};

} // namespace tarvo
