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
        for (const char* suffix : {"-wal", "-shm"})
            if (QFileInfo::exists(orphan + QLatin1String(suffix)))
                copy(orphan + QLatin1String(suffix), file + QLatin1String(suffix));
        appLogger().warning(QStringLiteral(
            "DB recovery: restored the legacy double-extension database. The orphan remains in place for safety."));
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("DB orphan recovery failed"), QString::fromUtf8(e.what()));
    }
}

} // namespace tarvo::db
