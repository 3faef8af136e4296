#pragma once

#include "features/downloads/domain/engines/yt_dlp_video_info.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvo {

// Reads what yt-dlp prints with --dump-json, and checks the media documents other parts of the
// program hand to yt-dlp.
class YtDlpInfoJson {
public:
    static constexpr qsizetype kMaxResolvedMediaInfoChars = 131072;

    // The first line of the output that is a JSON object; none when there is none.
    static std::optional<YtDlpVideoInfo> parseDumpOutput(const QString& stdoutText);
    static YtDlpVideoInfo fromJson(const QJsonObject& object);
    // "youtube" for yt-dlp's "Youtube", "youtube:tab" and the like; the lower-cased extractor's
    // first part otherwise.
    static QString platformFromExtractor(const QString& extractorKey, const QString& extractor);

    // A resolved-media document is taken only in its exact shape, with http(s) format URLs and the
    // protocols http, https or m3u8_native.
    static bool isAcceptableResolvedMediaInfo(const QString& text);
};

} // namespace tarvo
