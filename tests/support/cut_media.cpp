/*
 * Lets ffmpeg finish, keeps its whole output in memory and writes only the leading part to path.
 */
#include "support/cut_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace tarvo::test {

bool writeCutEncoding(const QString& input, const QStringList& ffmpegArgs, const QString& format, double fraction,
                      const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), input} +
                                               ffmpegArgs + QStringList{QStringLiteral("-f"), format, QStringLiteral("pipe:1")});
    // Also false when ffmpeg cannot be started or runs longer than 120000 ms.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return false;
    const QByteArray whole = ffmpeg.readAllStandardOutput();
    if (whole.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Rounds down: 1001 bytes at 0.5 leave 500. fraction is meant to lie between 0 and 1.
    const QByteArray part = whole.left(qsizetype(double(whole.size()) * fraction));
    return out.write(part) == part.size();
}

} // namespace tarvo::test
