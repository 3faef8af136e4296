/*
 * Stores each link's analysis result as a JSON file of its own and uses the file's modification
 * time as the single measure of age and of last use. Storing and hitting an entry both reset that
 * time; expiry and eviction both read it. The methods that touch the disk copy what they need into
 * locals, run a function off the event loop and await its result, so no entry is held in memory
 * between calls. getEntry() and put() turn failures inside that function into log lines, while
 * pruneExpired() and clear() let a failed deletion throw.
 */
#include "features/downloads/data/cache/extraction_cache_service.h"

#include "core/logging/app_logger.h"
#include "core/storage/app_paths.h"
#include "core/utils/concurrent_run.h"
#include "features/downloads/domain/services/extraction_cache_keys.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <stdexcept>

namespace tarvo {

namespace {

// Ends each name written here and is also how cacheFiles() tells the cache's files from others in
// the folder.
const QString kSuffix = QStringLiteral(".info.json");

// Links with the same file key share one hash and so one file. The 64 hexadecimal digits fit in a
// file name whatever characters the link contains.
QString hashOf(const QString& url)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(ExtractionCacheKeys::fileKey(url).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QFileInfoList cacheFiles(const QString& folder)
{
    QFileInfoList files;
    const QDir dir(folder);
    // Symbolic links are left out, so sizes and deletions concern only real files in this folder.
    // A missing folder gives an empty list.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        if (info.fileName().endsWith(kSuffix))
            files << info;
    return files;
}

bool expired(const QFileInfo& file, const QDateTime& now, qint64 maxAgeSecs)
{
    // Compared in milliseconds and strictly: with a limit of 86400 seconds, a file aged 86400000
    // ms is still valid and one aged 86400001 ms is expired. A time in the future gives a negative
    // age and does not expire.
    return file.lastModified().msecsTo(now) > maxAgeSecs * 1000;
}

void touch(const QString& path, const QDateTime& time)
{
    QFile file(path);
    // Qt sets a file's time only through an open file; ReadWrite opens it without truncating the
    // content, as WriteOnly would.
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(time, QFileDevice::FileModificationTime))
        throw std::runtime_error(("cannot set the modification time of " + path).toStdString());
}

void remove(const QString& path)
{
    if (!QFile::remove(path))
        throw std::runtime_error(("cannot delete " + path).toStdString());
}

} // namespace

ExtractionCacheService::ExtractionCacheService(QString folder, qint64 maxAgeSecs, qint64 sizeCap, TimeSource clock)
    : m_folder(std::move(folder)), m_maxAgeSecs(maxAgeSecs), m_sizeCap(sizeCap), m_clock(std::move(clock))
{
}

QString ExtractionCacheService::defaultFolder()
{
    return AppPaths::applicationSupportDir() + QStringLiteral("/extraction_cache");
}

QString ExtractionCacheService::fileNameFor(const QString& url) { return hashOf(url) + kSuffix; }

QCoro::Task<std::optional<CacheEntry>> ExtractionCacheService::getEntry(QString url)
{
    const QString hash = hashOf(url);
    const QString path = m_folder + QLatin1Char('/') + hash + kSuffix;
    // The time, the limit and the host are read here, on the caller's side, so the function run
    // below needs nothing from the service object.
    const QDateTime now = m_clock();
    const qint64 maxAge = m_maxAgeSecs;
    const QString tikwmHost = m_tikwmHost();
    QFuture<std::optional<CacheEntry>> reading = runConcurrently([=]() -> std::optional<CacheEntry> {
        // Checked outside the try block, so a plain miss logs no error and deletes nothing.
        if (!QFileInfo::exists(path))
            return std::nullopt;
        try {
            if (expired(QFileInfo(path), now, maxAge)) {
                remove(path);
                appLogger().debug(QStringLiteral("🗑️ [MetadataCache] Expired: ") + hash);
                return std::nullopt;
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(file.errorString().toStdString());
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
            // Closed before touch() opens the same path again for writing.
            file.close();
            if (!document.isObject())
                throw std::runtime_error(parseError.error != QJsonParseError::NoError
                                             ? parseError.errorString().toStdString()
                                             : std::string("not a JSON object"));
            QString reason;
            std::optional<CacheEntry> entry = CacheEntry::fromJson(document.object(), tikwmHost, &reason);
            if (!entry)
                throw std::runtime_error(reason.toStdString());
            // The hit renews the file's lifetime and its place in the eviction order; the times
            // inside the JSON stay as they were. If the time cannot be set, the handler below
            // deletes the file and the call answers a miss.
            touch(path, now);
            appLogger().debug(QStringLiteral("✅ [MetadataCache] Hit: ") + hash.left(8));
            return entry;
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("⚠️ [MetadataCache] Read error: ") + QString::fromUtf8(e.what()));
            // Qt's own function rather than remove() above, which would throw out of this handler
            // if the deletion failed.
            QFile::remove(path);
            return std::nullopt;
        }
    });
    co_return co_await reading;
}

QCoro::Task<void> ExtractionCacheService::put(QString url, VideoInfo info)
{
    const QString hash = hashOf(url);
    const QString folder = m_folder;
    const QDateTime now = m_clock();
    const qint64 cap = m_sizeCap;
    QFuture<void> writing = runConcurrently([=] {
        try {
            if (!QDir().mkpath(folder))
                throw std::runtime_error(("cannot create " + folder).toStdString());
            const CacheEntry entry{info, now, now, now, false};
            const QString path = folder + QLatin1Char('/') + hash + kSuffix;
            // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or
            // short write leaves an earlier entry for the link intact.
            QSaveFile file(path);
            const QByteArray bytes = QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                throw std::runtime_error(file.errorString().toStdString());
            // Dates the file by the service's clock, the one expired() is later given, instead of
            // by the time of the write.
            touch(path, now);
            appLogger().debug(QStringLiteral("💾 [MetadataCache] Stored: ") + hash.left(8));

            // Least recently used first, until the folder fits its cap again.
            QFileInfoList files = cacheFiles(folder);
            qint64 total = 0;
            for (const QFileInfo& f : files)
                total += f.size();
            if (total <= cap)
                return;
            // The file just stored usually has the latest time and so is the last to go, but it
            // goes too if it alone exceeds the cap. With a cap of 100 and files of 60, 30 and 20
            // from oldest to newest, the total of 110 falls to 50 after the first deletion and the
            // rest stay.
            std::stable_sort(files.begin(), files.end(),
                             [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
            int evicted = 0;
            for (const QFileInfo& f : files) {
                if (total <= cap)
                    break;
                // A failed deletion ends the eviction and is logged by the handler below; the new
                // entry is already on disk by then.
                remove(f.absoluteFilePath());
                total -= f.size();
                ++evicted;
            }
            if (evicted > 0)
                appLogger().debug(QStringLiteral("🗑️ [MetadataCache] LRU evicted %1 entries").arg(evicted));
        } catch (const std::exception& e) {
            appLogger().warning(QStringLiteral("⚠️ [MetadataCache] Write error: ") + QString::fromUtf8(e.what()));
        }
    });
    co_await writing;
}

QCoro::Task<int> ExtractionCacheService::pruneExpired()
{
    const QString folder = m_folder;
    const QDateTime now = m_clock();
    const qint64 maxAge = m_maxAgeSecs;
    QFuture<int> pruning = runConcurrently([=] {
        if (!QFileInfo(folder).isDir())
            return 0;
        int pruned = 0;
        for (const QFileInfo& f : cacheFiles(folder))
            if (expired(f, now, maxAge)) {
                // A file that cannot be deleted throws and ends the pass, leaving the files after
                // it for a later call.
                remove(f.absoluteFilePath());
                ++pruned;
            }
        if (pruned > 0)
            appLogger().debug(QStringLiteral("🗑️ [MetadataCache] Pruned %1 expired entries").arg(pruned));
        return pruned;
    });
    co_return co_await pruning;
}

QCoro::Task<int> ExtractionCacheService::getEntryCount()
{
    const QString folder = m_folder;
    // Expired files count too, until a read or pruneExpired() deletes them.
    QFuture<int> counting = runConcurrently([folder] { return int(cacheFiles(folder).size()); });
    co_return co_await counting;
}

QCoro::Task<qint64> ExtractionCacheService::getCacheSize()
{
    const QString folder = m_folder;
    QFuture<qint64> sizing = runConcurrently([folder] {
        qint64 total = 0;
        // Adds up the same files that put() measures against the cap, in bytes.
        for (const QFileInfo& f : cacheFiles(folder))
            total += f.size();
        return total;
    });
    co_return co_await sizing;
}

QCoro::Task<void> ExtractionCacheService::clear()
{
    const QString folder = m_folder;
    QFuture<void> clearing = runConcurrently([folder] {
        if (!QFileInfo(folder).isDir())
            return;
        // Deletes only the cache's own files; the folder and anything else in it remain.
        for (const QFileInfo& f : cacheFiles(folder))
            remove(f.absoluteFilePath());
        appLogger().info(QStringLiteral("🗑️ [MetadataCache] Cleared all entries"));
    });
    co_await clearing;
}

// Picks the largest unit, in steps of 1024, that the size reaches, with one decimal above plain
// bytes: 1023 gives "1023 B", 1536 gives "1.5 KB" and 104857600 gives "100.0 MB". The unit is
// chosen before rounding, so 1048575 gives "1024.0 KB". Gigabytes are the last step, however large
// the number.
QString ExtractionCacheService::formatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    if (bytes < 1073741824)
        return QStringLiteral("%1 MB").arg(double(bytes) / 1048576, 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(double(bytes) / 1073741824, 0, 'f', 1);
}

} // namespace tarvo
