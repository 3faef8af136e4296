#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// True for audio extraction or a format selector that merges ("+").
bool ytdlpRequestRequiresFfmpeg(bool extractAudio, const std::optional<QString>& formatSelector);

// The text itself when it is 20 to 2048 characters of letters, digits, "_" and "-"; else none.
std::optional<QString> normalizeYouTubeGvsPoToken(const QString& token);

class YtDlpProcessPolicy {
public:
    // yt-dlp downloads recover inside their own runs; the queue schedules no retry of them.
    static bool allowsScheduledRetryForMethod(const QString& downloadMethod);
};

struct ExtensionMismatch {
    QString expected;
    QString actual; // empty when the path has no extension
    bool operator==(const ExtensionMismatch&) const = default;
};

// The expected (audio format for extraction, else video format; trimmed, lower case) and the
// actual extension when they differ; none when nothing is expected or the path is empty.
std::optional<ExtensionMismatch> detectFinalExtensionMismatch(const std::optional<QString>& audioFormat,
                                                              bool extractAudio, const QString& outputPath,
                                                              const std::optional<QString>& videoFormat);

} // namespace tarvo
