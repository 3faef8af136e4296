#include "features/library/data/services/library_discovery_service.h"

#include "core/database/queries/library_queries.h"
#include "core/database/table_writes.h"
#include "core/database/transaction.h"
#include "core/errors/general_errors.h"
#include "core/utils/concurrent_run.h"
#include "features/library/domain/services/library_path_policy.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <QtConcurrent>

#include <vector>

namespace tarvo {

namespace {

struct DiscoveredFile {
    QString name;
    qint64 size = 0;
    QDateTime created;
    QDateTime modified;
};

// One folder as the walk listed it; parent is the index of its parent folder, -1 for the root.
struct DiscoveredFolder {
    QString path;
    QString name;
    int parent = -1;
    std::vector<DiscoveredFile> files;
};

struct DiscoverySnapshot {
    db::LibraryCollectionRows collections;
    std::vector<db::PhysicalAssetRow> assets;
};

QString discoveryNewId(const char* prefix)
{
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Creation time where the file system records one (statx), else the change time.
QDateTime createdTimeOf(const QFileInfo& info)
{
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.metadataChangeTime();
}

void walkDiscoveryFolder(const QString& path, int parent, int depth, std::vector<DiscoveredFolder>& out)
{
    if (depth > LibraryDiscoveryService::kMaxDepth)
        return;
    const QString name = LibraryPathPolicy::nameOf(path);
    // The library's own staging and temporary folders are never registered.
    if (depth > 0 && name.startsWith(QStringLiteral(".pelkin-")))
        return;
    const int index = int(out.size());
    out.push_back(DiscoveredFolder{path, name, parent, {}});
    QStringList subfolders;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            subfolders << entry.absoluteFilePath();
        } else if (entry.isFile() && LibraryDiscoveryService::isMediaFile(entry.fileName())) {
            out[size_t(index)].files.push_back(
                DiscoveredFile{entry.fileName(), entry.size(), createdTimeOf(entry), entry.lastModified()});
        }
    }
    for (const QString& folder : subfolders)
        walkDiscoveryFolder(folder, index, depth + 1, out);
}

// Each collection's folder, by its parents' names from the root down.
QHash<QString, QString> collectionFolders(const db::LibraryCollectionRows& rows, const QString& root)
{
    QHash<QString, const db::LibraryCollectionRow*> byId;
    for (const db::LibraryCollectionRow& row : rows)
        byId.insert(row.id, &row);
    QHash<QString, QString> folders;
    std::function<QString(const QString&, QSet<QString>&)> folderOf = [&](const QString& id, QSet<QString>& chain) {
        if (const auto known = folders.constFind(id); known != folders.constEnd())
            return *known;
        const db::LibraryCollectionRow* row = byId.value(id);
        if (!row)
            throw StateError(QStringLiteral("Collection missing: ") + id);
        if (chain.contains(id))
            throw StateError(QStringLiteral("Collection cycle detected"));
        chain.insert(id);
        const QString parent = row->parentId ? folderOf(*row->parentId, chain) : root;
        const QString folder = LibraryPathPolicy::resolve(LibraryPathPolicy::pathIn(parent, row->name));
        folders.insert(id, folder);
        return folder;
    };
    QHash<QString, QString> byFolder;
    for (const db::LibraryCollectionRow& row : rows) {
        QSet<QString> chain;
        byFolder.insert(folderOf(row.id, chain), row.id);
    }
    return byFolder;
}


LibraryDiscoveryReport writeDiscoveredFoldersIn(db::SqliteConnection& c, const std::vector<DiscoveredFolder>& folders,
                                              const DiscoverySnapshot& snapshot,
                                              QHash<QString, QString> collectionByFolder, const QString& root,
                                              const QDateTime& now, const CollectionNamePolicy& names)
{
    QHash<QString, const db::PhysicalAssetRow*> assetByFile;
    for (const db::PhysicalAssetRow& asset : snapshot.assets)
        assetByFile.insert(LibraryPathPolicy::resolve(LibraryPathPolicy::pathIn(asset.path, asset.filename)), &asset);
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    LibraryDiscoveryReport report;
    QSet<QString> seen;
    std::vector<std::optional<QString>> collectionOf(folders.size());
    std::vector<bool> skipped(folders.size(), false);
    // Folders whose files belong to the collection of the nearest registered folder above them.
    std::vector<bool> joinedParent(folders.size(), false);
    // Sibling keys already taken, as the parent's id (empty at the top) and the name key.
    const auto siblingKey = [](const std::optional<QString>& parentId, const QString& nameKey) {
        return parentId.value_or(QString()) + QLatin1Char('/') + nameKey;
    };
    QSet<QString> takenKeys;
    for (const db::LibraryCollectionRow& row : snapshot.collections)
        takenKeys.insert(siblingKey(row.parentId, row.nameKey));
    for (size_t i = 0; i < folders.size(); ++i) {
        const DiscoveredFolder& folder = folders[i];
        std::optional<QString> collection;
        if (folder.parent >= 0) {
            if (skipped[size_t(folder.parent)]) {
                skipped[i] = true;
                continue;
            }
            collection = collectionOf[size_t(folder.parent)];
            joinedParent[i] = joinedParent[size_t(folder.parent)];
        }
        if (i > 0 && !joinedParent[i]) {
            const QString key = LibraryPathPolicy::resolve(folder.path);
            if (const auto known = collectionByFolder.constFind(key); known != collectionByFolder.constEnd()) {
                collection = *known;
            } else {
                // A folder whose name no collection may carry, or whose row is refused, stays out
                // with everything below it.
                std::optional<NormalizedCollectionName> normalized;
                try {
                    normalized = names.normalize(folder.name);
                } catch (const std::exception&) {
                    skipped[i] = true;
                    continue;
                }
                // Names that differ only in letter case are two folders on this file system but
                // one collection name: the second folder cannot be a collection, so its files, and
                // those of the folders below it, join the parent's collection rather than never
                // being seen.
                if (takenKeys.contains(siblingKey(collection, normalized->key))) {
                    joinedParent[i] = true;
                } else {
                    try {
                        db::LibraryCollectionRow row;
                        row.id = discoveryNewId("col_");
                        row.parentId = collection;
                        row.name = normalized->name;
                        row.nameKey = normalized->key;
                        row.createdAt = row.updatedAt = now;
                        db::Transaction unit(c);
                        row.siblingPosition = db::nextCollectionSiblingPosition(c, row.parentId);
                        db::insertLibraryCollection(c, row);
                        unit.commit();
                        collection = row.id;
                        collectionByFolder.insert(key, row.id);
                        takenKeys.insert(siblingKey(row.parentId, row.nameKey));
                        ++report.collectionsAdded;
                    } catch (const std::exception&) {
                        skipped[i] = true;
                        continue;
                    }
                }
            }
        }
        collectionOf[i] = collection;

        std::vector<std::pair<QString, qint64>> sizeUpdates;
        std::vector<const DiscoveredFile*> inserts;
        for (const DiscoveredFile& file : folder.files) {
            const QString key = LibraryPathPolicy::resolve(LibraryPathPolicy::pathIn(folder.path, file.name));
            seen.insert(key);
            const db::PhysicalAssetRow* asset = assetByFile.value(key);
            if (!asset)
                inserts.push_back(&file);
            else if (asset->availability != QStringLiteral("available") || asset->sizeBytes != file.size)
                sizeUpdates.emplace_back(asset->id, file.size);
        }
        if (inserts.empty() && sizeUpdates.empty())
            continue;
        db::Transaction unit(c);
        for (const auto& [assetId, size] : sizeUpdates)
            c.execute(QStringLiteral("UPDATE physical_assets SET size_bytes = ?, availability = 'available', "
                                     "updated_at = ? WHERE id = ?"),
                      {size, nowSeconds, assetId});
        // The same two statements for every file, kept prepared by the connection: a tree of new
        // files is tens of thousands of rows, and the typed writes build their text every time.
        for (const DiscoveredFile* file : inserts) {
            const QString mediaId = discoveryNewId("media_");
            const db::SqlValue created = db::toSql(file->created);
            const db::SqlValue modified = db::toSql(file->modified);
            c.execute(QStringLiteral("INSERT INTO media_items (id, created_at, updated_at) VALUES (?, ?, ?)"),
                      {mediaId, created, modified});
            c.execute(QStringLiteral("INSERT INTO physical_assets (id, media_item_id, path, filename, size_bytes, "
                                     "availability, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'available', ?, ?)"),
                      {discoveryNewId("asset_"), mediaId, folder.path, file->name, file->size, created, modified});
            if (collection)
                db::setMediaItemAssignment(c, mediaId, collection);
        }
        unit.commit();
        report.mediaAdded += qint64(inserts.size());
    }

    // Files of the root that the walk did not see are missing; pending and outside rows stay.
    QList<QString> vanished;
    for (const db::PhysicalAssetRow& asset : snapshot.assets) {
        if (asset.availability == QStringLiteral("pending") || asset.availability == QStringLiteral("missing"))
            continue;
        const QString file = LibraryPathPolicy::resolve(LibraryPathPolicy::pathIn(asset.path, asset.filename));
        if (LibraryPathPolicy::isSameOrWithin(file, root) && !seen.contains(file))
            vanished << asset.id;
    }
    if (!vanished.isEmpty()) {
        db::Transaction unit(c);
        for (const QString& id : vanished)
            c.execute(QStringLiteral("UPDATE physical_assets SET availability = 'missing', updated_at = ? WHERE id = ?"),
                      {nowSeconds, id});
        unit.commit();
    }
    return report;
}

// The whole pass commits once, so a tree of new files costs one sync of the database, not one per
// folder; each folder is a savepoint of its own. A failure keeps what was written before it, as
// the next pass would write it again anyway.
LibraryDiscoveryReport writeDiscoveredFolders(db::SqliteConnection& c, const std::vector<DiscoveredFolder>& folders,
                                              const DiscoverySnapshot& snapshot,
                                              QHash<QString, QString> collectionByFolder, const QString& root,
                                              const QDateTime& now, const CollectionNamePolicy& names)
{
    // A tree of new files goes into half a dozen indexes keyed by random ids: past the page cache's
    // default 2 MiB every insert reads and spills index pages, and a pass grew faster than its tree.
    // The cache is widened for the pass (SQLite takes only the pages it fills) and set back after.
    struct WideCache {
        db::SqliteConnection& c;
        const db::SqlValue before;
        explicit WideCache(db::SqliteConnection& connection)
            : c(connection), before(connection.selectValue(QStringLiteral("PRAGMA cache_size")))
        {
            c.executeScript(QStringLiteral("PRAGMA cache_size = -65536"));
        }
        ~WideCache()
        {
            try {
                if (const auto* pages = std::get_if<qint64>(&before))
                    c.executeScript(QStringLiteral("PRAGMA cache_size = %1").arg(*pages));
            } catch (...) {
            }
        }
    } wide(c);
    db::Transaction pass(c);
    try {
        const LibraryDiscoveryReport report =
            writeDiscoveredFoldersIn(c, folders, snapshot, std::move(collectionByFolder), root, now, names);
        pass.commit();
        return report;
    } catch (...) {
        pass.commit();
        throw;
    }
}

} // namespace

LibraryDiscoveryService::LibraryDiscoveryService(std::shared_ptr<LibraryLocalDatasource> datasource,
                                                 std::shared_ptr<LibraryRecoveryGate> gate)
    : m_datasource(std::move(datasource)), m_gate(std::move(gate))
{
}

const QSet<QString>& LibraryDiscoveryService::mediaExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral(".aac"),  QStringLiteral(".avi"),  QStringLiteral(".bmp"),  QStringLiteral(".flac"),
        QStringLiteral(".gif"),  QStringLiteral(".jpeg"), QStringLiteral(".jpg"),  QStringLiteral(".m4a"),
        QStringLiteral(".mkv"),  QStringLiteral(".mov"),  QStringLiteral(".mp3"),  QStringLiteral(".mp4"),
        QStringLiteral(".ogg"),  QStringLiteral(".opus"), QStringLiteral(".png"),  QStringLiteral(".wav"),
        QStringLiteral(".webm"), QStringLiteral(".webp"), QStringLiteral(".wma")};
    return extensions;
}

bool LibraryDiscoveryService::isMediaFile(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && mediaExtensions().contains(name.mid(dot).toLower());
}

QCoro::Task<LibraryDiscoveryReport> LibraryDiscoveryService::reconcile(QString libraryRoot)
{
    // The disk is read only after the replay has put moved files and their rows together.
    if (m_gate) {
        QFuture<void> replayed = m_gate->passed();
        co_await replayed;
    }
    const QString root = LibraryPathPolicy::resolve(libraryRoot.trimmed());
    if (libraryRoot.trimmed().isEmpty() || !QFileInfo(root).isDir())
        co_return LibraryDiscoveryReport{0, 0, true};

    QCoro::Task<DiscoverySnapshot> reading = m_datasource->run<DiscoverySnapshot>([](db::SqliteConnection& c) {
        return DiscoverySnapshot{db::selectLibraryCollections(c), db::selectAllPhysicalAssets(c)};
    });
    const DiscoverySnapshot snapshot = co_await reading;
    const QHash<QString, QString> collectionByFolder = collectionFolders(snapshot.collections, root);

    QFuture<std::vector<DiscoveredFolder>> walking = runConcurrently([root] {
        std::vector<DiscoveredFolder> folders;
        walkDiscoveryFolder(root, -1, 0, folders);
        return folders;
    });
    const std::vector<DiscoveredFolder> folders = co_await walking;

    // Every write of the pass is one job on the database's connection, a transaction per folder:
    // the lists that watch these tables read again once, not after every folder.
    const QDateTime now = m_datasource->now();
    const CollectionNamePolicy names = m_names;
    QCoro::Task<LibraryDiscoveryReport> writing = m_datasource->run<LibraryDiscoveryReport>(
        [folders, snapshot, collectionByFolder, root, now, names](db::SqliteConnection& c) mutable {
            return writeDiscoveredFolders(c, folders, snapshot, collectionByFolder, root, now, names);
        });
    co_return co_await writing;
}

} // namespace tarvo
