/*
 * Holds stateless checks around a yt-dlp run: what it needs beforehand, whether a token is well
 * formed, whether the queue may retry it, and whether the file it produced has the wanted
 * extension.
 */
#include "features/downloads/domain/rules/yt_dlp_policies.h"

#include <QFileInfo>

namespace tarvo {

bool ytdlpRequestRequiresFfmpeg(bool extractAudio, const std::optional<QString>& formatSelector)
{
    return extractAudio || (formatSelector && formatSelector->contains(QLatin1Char('+')));
}

std::optional<QString> normalizeYouTubeGvsPoToken(const QString& token)
{
    if (token.size() < 20 || token.size() > 2048)
        return std::nullopt;
    // The characters are compared as plain ASCII ranges, so letters and digits of other scripts
    // are refused; one bad character rejects the whole token.
    for (const QChar c : token) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '-';
        if (!ok)
            return std::nullopt;
    }
    return token;
}

bool YtDlpProcessPolicy::allowsScheduledRetryForMethod(const QString& downloadMethod)
{
    // The underscore belongs to the prefix: "ytdlp_x" is refused a retry, while "ytdlpx" would be
    // allowed one.
    return downloadMethod != QLatin1String("ytdlp") && !downloadMethod.startsWith(QLatin1String("ytdlp_"));
}

std::optional<ExtensionMismatch> detectFinalExtensionMismatch(const std::optional<QString>& audioFormat,
                                                              bool extractAudio, const QString& outputPath,
                                                              const std::optional<QString>& videoFormat)
{
    if (outputPath.isEmpty())
        return std::nullopt;
    const std::optional<QString>& wanted = extractAudio ? audioFormat : videoFormat;
    const QString expected = wanted ? wanted->trimmed().toLower() : QString();
    if (expected.isEmpty())
        return std::nullopt;
    const QString fileName = QFileInfo(outputPath).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden name, not an extension: ".mp4" gives an empty actual,
    // "clip.part.MP4" gives "mp4".
    const QString actual = dot > 0 ? fileName.mid(dot + 1).toLower() : QString();
    if (actual == expected)
        return std::nullopt;
    return ExtensionMismatch{expected, actual};
}

} // namespace tarvo
