/*
 * Settles which file on disk is the database and handles it together with the side files SQLite
 * keeps next to it. Resolving a path runs the legacy recovery before the path is handed out, while
 * setting a damaged file aside is a separate step that resolving does not trigger. The recovery
 * copies and only logs a failure, whereas setting aside renames, takes its renames back on a
 * failure and throws.
 */
#include "core/database/database_file.h"

#include "core/logging/app_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarvo::db {

QString resolveDatabaseFile(const QString& name, const QString& directory)
{
    if (!QDir().mkpath(directory))
        throw std::runtime_error(QStringLiteral("Cannot create the folder %1").arg(directory).toStdString());
    const QString file = QDir::toNativeSeparators(QDir(directory).filePath(name + QStringLiteral(".db")));
    // Has to come before anything creates the file: once one exists under this name, even an empty
    // one, the recovery returns without copying.
    recoverLegacyOrphanIfNeeded(file, name);
    return file;
}

void recoverLegacyOrphanIfNeeded(const QString& file, const QString& name)
{
    if (QFileInfo::exists(file))
        return;
    const QString orphan = QFileInfo(file).dir().filePath(name + QStringLiteral(".db.db"));
    if (!QFileInfo::exists(orphan))
        return;
    try {
        auto copy = [](const QString& from, const QString& to) {
            QFile source(from);
            if (!source.copy(to))
                throw std::runtime_error(
                    QStringLiteral("copy %1 -> %2: %3").arg(from, to, source.errorString()).toStdString());
        };
        copy(orphan, file);
        // The write-ahead log can hold committed changes that are not yet in the main file, so a
        // copy without it could lose them.
        for (const char* suffix : {"-wal", "-shm"})
            if (QFileInfo::exists(orphan + QLatin1String(suffix)))
                copy(orphan + QLatin1String(suffix), file + QLatin1String(suffix));
        appLogger().warning(QStringLiteral(
            "DB recovery: restored the legacy double-extension database. The orphan remains in place for safety."));
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("DB orphan recovery failed"), QString::fromUtf8(e.what()));
    }
}

QString setDamagedFileAside(const QString& file, const QDateTime& localNow)
{
    const QFileInfo info(file);
    const QDir folder = info.dir();
    // Only the last suffix is dropped, so "a.b.db" gives "a.b.damaged-" and the time. The time
    // uses hyphens because Windows file names cannot contain a colon.
    const QString stem = info.completeBaseName() + QStringLiteral(".damaged-") +
                         localNow.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    static const QStringList sideSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
    // A name is free only when its side names are free too: QFile::rename does not overwrite, and
    // a stray log beside the kept file would pass for its own.
    const auto taken = [](const QString& kept) {
        if (QFileInfo::exists(kept))
            return true;
        for (const QString& suffix : sideSuffixes)
            if (QFileInfo::exists(kept + suffix))
                return true;
        return false;
    };
    QString kept = folder.filePath(stem + QStringLiteral(".db"));
    for (int n = 2; taken(kept); ++n)
        kept = folder.filePath(stem + QStringLiteral("-%1.db").arg(n));

    // The side files first: a main file moved alone would leave its log to the new database.
    QList<QPair<QString, QString>> moved;
    const auto undo = [&moved] {
        for (auto it = moved.crbegin(); it != moved.crend(); ++it)
            QFile::rename(it->second, it->first);
    };
    QList<QPair<QString, QString>> moves;
    for (const QString& suffix : sideSuffixes)
        if (QFileInfo::exists(file + suffix))
            moves.append({file + suffix, kept + suffix});
    if (QFileInfo::exists(file))
        moves.append({file, kept});
    for (const auto& [from, to] : std::as_const(moves)) {
        QFile source(from);
        if (!source.rename(to)) {
            const QString reason = source.errorString();
            undo();
            throw std::runtime_error(QStringLiteral("Cannot move %1 to %2: %3").arg(from, to, reason).toStdString());
        }
        moved.append({from, to});
    }
    // When neither the file nor a side file existed, nothing was moved and this path names no
    // file.
    return QDir::toNativeSeparators(kept);
}

} // namespace tarvo::db
