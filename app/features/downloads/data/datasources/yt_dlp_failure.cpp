/*
 * Turns the end of yt-dlp's error output, its exit code and the partial byte count into a typed
 * exception. The message comes from a single line, while most classification checks search the
 * whole tail.
 */
#include "features/downloads/data/datasources/yt_dlp_failure.h"

namespace tarvo {

QString YtDlpFailure::errorText(const QStringList& lines)
{
    // Searching backwards makes the last error win. "ERROR: Conversion failed" becomes "Conversion
    // failed"; a bare "ERROR:" returns an empty text, which makes fromRun fall back to the exit
    // code.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const QString line = it->trimmed();
        if (line.startsWith(QLatin1String("ERROR:")))
            return line.mid(6).trimmed();
    }
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (!it->trimmed().isEmpty())
            return it->trimmed();
    return {};
}

YtDlpException YtDlpFailure::fromRun(const QStringList& stderrTail, std::optional<int> exitCode, qint64 partialBytes)
{
    QString message = errorText(stderrTail);
    if (message.isEmpty())
        message = exitCode ? QStringLiteral("yt-dlp exited with code %1").arg(*exitCode)
                           : QStringLiteral("yt-dlp ended without an exit code");
    const QString all = stderrTail.join(QLatin1Char('\n'));
    YtDlpException::Details details;
    details.insert(QStringLiteral("partial_bytes"), QString::number(partialBytes));
    if (all.contains(QLatin1String("HTTP Error 403")))
        details.insert(QStringLiteral("looks_like_http_403"), QStringLiteral("true"));
    if (exitCode)
        details.insert(QStringLiteral("exit_code"), QString::number(*exitCode));

    // Disk space is checked first: a tail with both "No space left on device" and "Conversion
    // failed" is reported as diskFull. A 403 leaves the type unchanged and shows up in the
    // details.
    YtDlpErrorType type = YtDlpErrorType::unknown;
    if (all.contains(QLatin1String("No space left on device")) || all.contains(QLatin1String("[Errno 28]")))
        type = YtDlpErrorType::diskFull;
    else if (message.startsWith(QLatin1String("Postprocessing:")) || all.contains(QLatin1String("ERROR: Postprocessing")) ||
             message.contains(QLatin1String("ffmpeg exited with code")) ||
             message.contains(QLatin1String("Conversion failed")))
        type = YtDlpErrorType::postProcessingFailed;
    return YtDlpException(type, message, details);
}

} // namespace tarvo
