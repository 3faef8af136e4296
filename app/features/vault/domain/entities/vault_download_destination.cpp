#include "features/vault/domain/entities/vault_download_destination.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace tarvo::VaultDownloadDestination {

namespace {

bool startsWithDrive(const QString& path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    return drive.match(path).hasMatch();
}

// Components of the path after "." and ".." are folded away; a relative path is made absolute
// against the working folder first.
QStringList normalizedComponents(const QString& path, bool windows)
{
    QString text = windows ? QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')) : path;
    if (!windows && !QDir::isAbsolutePath(text))
        text = QDir::current().absoluteFilePath(text);
    text = QDir::cleanPath(text);
    QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (windows)
        for (QString& part : parts)
            part = part.toLower();
    return parts;
}

} // namespace

bool isInboxPath(const QString& path, const QString& inboxDir)
{
    const bool windows = startsWithDrive(path) || path.contains(QLatin1Char('\\')) || inboxDir.contains(QLatin1Char('\\'));
    const QStringList target = normalizedComponents(path, windows);
    const QStringList inbox = normalizedComponents(inboxDir, windows);
    if (target.size() < inbox.size())
        return false;
    for (qsizetype i = 0; i < inbox.size(); ++i)
        if (target[i] != inbox[i])
            return false;
    return true;
}

bool looksLikeInboxPath(const QString& path)
{
    // Asked of every download at every change of the list: most paths have no "inbox" at all.
    if (!path.contains(QLatin1String("inbox"), Qt::CaseInsensitive))
        return false;
    const bool windows = startsWithDrive(path) || path.contains(QLatin1Char('\\'));
    const QString text = QDir::cleanPath(windows ? QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')) : path);
    const QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (parts[i].compare(QLatin1String("vault"), Qt::CaseInsensitive) == 0
            && parts[i + 1].compare(QLatin1String("inbox"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace tarvo::VaultDownloadDestination
