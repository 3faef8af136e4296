#include "features/downloads/data/cache/extraction_cache_store.h"

#include "core/storage/app_paths.h"
#include "core/utils/concurrent_run.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace tarvo {

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerFolder))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(kOwnerFile);
    if (file.write(bytes) != bytes.size())
        return false;
    if (!file.commit())
        return false;
    return QFile::setPermissions(path, kOwnerFile);
}

} // namespace

QString ExtractionCacheFileStore::defaultPath()
{
    return AppPaths::applicationSupportDir() + QStringLiteral("/cache/extraction_cache_v2.json");
}

QCoro::Task<std::optional<QString>> ExtractionCacheFileStore::read()
{
    const QString path = m_path;
    QFuture<std::optional<QString>> reading = runConcurrently([path]() -> std::optional<QString> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll());
    });
    co_return co_await reading;
}

QCoro::Task<bool> ExtractionCacheFileStore::write(QString text)
{
    const QString path = m_path;
    QFuture<bool> writing = runConcurrently([path, bytes = text.toUtf8()] { return writeFile(path, bytes); });
    co_return co_await writing;
}

} // namespace tarvo
