/*
 * Checks path lengths in UTF-8 bytes and answers containment and naming questions on cleaned
 * absolute paths. Apart from pathIn() and climbsOut(), which work on the text as given, the
 * questions pass their paths through resolve() first, so differing spellings of one path give one
 * answer.
 */
#include "features/library/domain/services/library_path_policy.h"

#include "features/library/domain/services/library_errors.h"

#include <QDir>

namespace tarvo {

namespace {

bool namesFit(const QString& resolved)
{
    // Bytes count, not letters: a name of 128 two-byte letters is 256 bytes, one too long.
    for (const QString& part : resolved.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part.toUtf8().size() > LibraryPathPolicy::kNameMax)
            return false;
    return true;
}

} // namespace

QString LibraryPathPolicy::resolve(const QString& path)
{
    // An absolute path is only cleaned: asking for the working folder costs two system calls, and
    // a pass over a library resolves every file's path several times.
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

void LibraryPathPolicy::ensureCollectionDirectory(const QString& path) const
{
    const QString resolved = resolve(path);
    // The folder limit is 4096 - 1 - 255 = 3840 bytes.
    if (resolved.toUtf8().size() > kMaxFolderBytes || !namesFit(resolved))
        throwLibraryValidation(kCollectionPathTooLong);
}

bool LibraryPathPolicy::fileFits(const QString& path) const
{
    const QString resolved = resolve(path);
    return resolved.toUtf8().size() <= kPathMax - 1 && namesFit(resolved);
}

bool LibraryPathPolicy::isSameOrWithin(const QString& path, const QString& folder)
{
    const QString p = resolve(path);
    const QString f = resolve(folder);
    if (p == f)
        return true;
    // The slash keeps "/a/bc" from counting as inside "/a/b"; the root folder already ends in one.
    const QString prefix = f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
    return p.startsWith(prefix);
}

QString LibraryPathPolicy::relative(const QString& path, const QString& base)
{
    const QString rel = QDir(resolve(base)).relativeFilePath(resolve(path));
    return rel.isEmpty() ? QStringLiteral(".") : rel;
}

QString LibraryPathPolicy::pathIn(const QString& folder, const QString& name)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

QString LibraryPathPolicy::parentOf(const QString& path)
{
    const QString resolved = resolve(path);
    const qsizetype slash = resolved.lastIndexOf(QLatin1Char('/'));
    // A slash at position 0 means a child of the root: the parent of "/music" is "/", not an empty
    // path.
    return slash <= 0 ? QStringLiteral("/") : resolved.left(slash);
}

QString LibraryPathPolicy::nameOf(const QString& path)
{
    const QString resolved = resolve(path);
    return resolved.mid(resolved.lastIndexOf(QLatin1Char('/')) + 1);
}

bool LibraryPathPolicy::climbsOut(const QString& relativePath)
{
    // A name such as "..old" stays inside, as the dots must stand alone or before a slash.
    return relativePath == QLatin1String("..") || relativePath.startsWith(QLatin1String("../"))
           || QDir::isAbsolutePath(relativePath);
}

} // namespace tarvo
