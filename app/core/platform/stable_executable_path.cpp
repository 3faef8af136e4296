#include "core/platform/stable_executable_path.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace tarvo {

QString stableExecutablePath(const QString& path)
{
    static const QRegularExpression installed(QStringLiteral("^(.*)/versions/[^/]+/bin/([^/]+)$"));
    const QRegularExpressionMatch match = installed.match(path);
    if (!match.hasMatch())
        return path;
    const QString throughCurrent = match.captured(1) + QStringLiteral("/current/bin/") + match.captured(2);
    const QString target = QFileInfo(throughCurrent).canonicalFilePath();
    return !target.isEmpty() && target == QFileInfo(path).canonicalFilePath() ? throughCurrent : path;
}

QString stableExecutablePath() { return stableExecutablePath(QCoreApplication::applicationFilePath()); }

} // namespace tarvo
