#pragma once

#include "features/downloads/domain/entities/yt_dlp_video_info.h"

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
    // The same, also handing back that line when a download of `url` may load it instead of
    // extracting the page again (see isReusableForDownload).
    static std::optional<YtDlpVideoInfo> parseDumpOutput(const QString& stdoutText, const QString& url,
                                                         std::optional<QString>& reusableDocument);
    // One video of its own (no playlist entry, not live) extracted from exactly `url`, whose formats
    // yt-dlp orders by its default fields: a loaded document loses an extractor's own order, and
    // yt-dlp would then choose another format than a run from the address does.
    static bool isReusableForDownload(const QJsonObject& object, const QString& url);
    static constexpr qsizetype kMaxReusableDocumentChars = 4 * 1024 * 1024;
    static YtDlpVideoInfo fromJson(const QJsonObject& object);
    // "youtube" for yt-dlp's "Youtube", "youtube:tab" and the like; the lower-cased extractor's
    // first part otherwise.
    static QString platformFromExtractor(const QString& extractorKey, const QString& extractor);

    // A resolved-media document is taken only in its exact shape, with http(s) format URLs and the
    // protocols http, https or m3u8_native.
    static bool isAcceptableResolvedMediaInfo(const QString& text);
};

} // namespace tarvo
