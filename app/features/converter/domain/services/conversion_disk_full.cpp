/*
 * Decides whether an error or a piece of tool output means that the disk is full, and holds the
 * message for that case. The matches overloads narrow down to text: an exception pointer is
 * unpacked, a file-system error is judged by its error number if it has one, and the rest is
 * checked line by line. A line is stripped of its prefixes and must then begin with a known phrase
 * or end in an exact reason.
 */
#include "features/converter/domain/services/conversion_disk_full.h"

#include "core/errors/app_exception.h"
#include "core/utils/file_system_exception.h"

#include <QRegularExpression>

#include <cerrno>

namespace tarvo {

namespace {

// Strips one or more leading bracketed tags, such as "[mp4 @ 0x1] [error] ".
const QRegularExpression& tagPrefix()
{
    static const QRegularExpression re(QStringLiteral(R"(^(?:\[[^\]\r\n]*\]\s*)+)"));
    return re;
}

const QRegularExpression& exceptionPrefix()
{
    static const QRegularExpression re(QStringLiteral(R"(^(?:FileSystemException|OSError|IOError):\s*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Anchored at the start with one optional label, so a phrase in the middle of a file name does not
// count. The lookahead demands an end or punctuation, which keeps "disk fullness" out.
const QRegularExpression& diagnostic()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(?:(?:error\b[^:\r\n]*|[a-z _()]*?(?:failed|failure)|os error|av_interleaved_write_frame\(\)):\s*)?)"
                       R"((?:enospc|no space left(?: on device)?|(?:the )?disk(?: is)? full|(?:there is )?not enough space on the disk|(?:the )?drive ran out of space))"
                       R"((?=$|[:,;]|\.(?:\s|$)))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// ffmpeg names the file and then the reason: "Could not write header for output file #0 ...:
// No space left on device" or "/out/a.mp4: No space left on device". The reason is the last
// colon-separated part, which the rule above accepts on its own.
bool lineMatches(QString line)
{
    line = line.trimmed();
    line.remove(exceptionPrefix());
    line.remove(tagPrefix());
    if (diagnostic().match(line).hasMatch())
        return true;
    // Searches for the colon with its space, so the colon of a drive letter as in "C:\a" is no
    // split point.
    const qsizetype colon = line.lastIndexOf(QLatin1String(": "));
    if (colon < 0)
        return false;
    const QString reason = line.mid(colon + 2).trimmed();
    return reason.compare(QLatin1String("No space left on device"), Qt::CaseInsensitive) == 0 ||
        reason.compare(QLatin1String("Disk quota exceeded"), Qt::CaseInsensitive) == 0;
}

} // namespace

const QString& ConversionDiskFull::message()
{
    static const QString text = QStringLiteral(
        "Disk full. Free up space on the output or temporary drive, then Retry. Conversion will restart from the "
        "original input.");
    return text;
}

bool ConversionDiskFull::matches(const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (lineMatches(line))
            return true;
    return false;
}

bool ConversionDiskFull::matches(const Exception& error)
{
    if (const auto* fs = dynamic_cast<const FileSystemException*>(&error)) {
        // A positive error number settles the answer either way; the texts are consulted only
        // without one.
        if (fs->osErrorCode() > 0)
            return fs->osErrorCode() == ENOSPC || fs->osErrorCode() == EDQUOT;
        if (matches(fs->message()))
            return true;
        return !fs->osMessage().isEmpty() && matches(fs->osMessage());
    }
    return matches(error.toString());
}

bool ConversionDiskFull::matches(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        // Exception is caught first so that a file-system error reaches the overload that looks at
        // its number.
        return matches(e);
    } catch (const std::exception& e) {
        return matches(QString::fromUtf8(e.what()));
    } catch (...) {
        return false;
    }
}

} // namespace tarvo
