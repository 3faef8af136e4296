#include "features/library/data/services/library_discovery_service.h"

#include "core/database/queries/library_queries.h"
#include "core/database/table_writes.h"
#include "core/database/transaction.h"
#include "core/errors/general_errors.h"
#include "features/library/domain/services/library_path_policy.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QHash>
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

// What one folder's job did: refused means its new collection could not be written.
struct DiscoveredFolderOutcome {
    bool refused = false;
    std::optional<QString> collection;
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
        const QString folder = LibraryPathPolicy::resolve(LibraryPathPolicy::join(parent, row->name));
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

} // namespace

LibraryDiscoveryService::LibraryDiscoveryService(std::shared_ptr<LibraryLocalDatasource> datasource)
    : m_datasource(std::move(datasource))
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
    const QString root = LibraryPathPolicy::resolve(libraryRoot.trimmed());
    if (libraryRoot.trimmed().isEmpty() || !QFileInfo(root).isDir())
        co_return LibraryDiscoveryReport{0, 0, true};

    QCoro::Task<DiscoverySnapshot> reading = m_datasource->run<DiscoverySnapshot>([](db::SqliteConnection& c) {
        return DiscoverySnapshot{db::selectLibraryCollections(c), db::selectAllPhysicalAssets(c)};
    });
    const DiscoverySnapshot snapshot = co_await reading;
    QHash<QString, QString> collectionByFolder = collectionFolders(snapshot.collections, root);
    QHash<QString, const db::PhysicalAssetRow*> assetByFile;
    for (const db::PhysicalAssetRow& asset : snapshot.assets)
        assetByFile.insert(LibraryPathPolicy::resolve(LibraryPathPolicy::join(asset.path, asset.filename)), &asset);

    QFuture<std::vector<DiscoveredFolder>> walking = QtConcurrent::run([root] {
        std::vector<DiscoveredFolder> folders;
        walkDiscoveryFolder(root, -1, 0, folders);
        return folders;
    });
    const std::vector<DiscoveredFolder> folders = co_await walking;

    LibraryDiscoveryReport report;
    QSet<QString> seen;
    std::vector<std::optional<QString>> collectionOf(folders.size());
    std::vector<bool> skipped(folders.size(), false);
    for (size_t i = 0; i < folders.size(); ++i) {
        const DiscoveredFolder& folder = folders[i];
        std::optional<QString> collection;
        if (folder.parent >= 0) {
            if (skipped[size_t(folder.parent)]) {
                skipped[i] = true;
                continue;
            }
            collection = collectionOf[size_t(folder.parent)];
        }
        std::optional<db::LibraryCollectionRow> newCollection;
        if (i > 0) {
            const QString key = LibraryPathPolicy::resolve(folder.path);
            if (const auto known = collectionByFolder.constFind(key); known != collectionByFolder.constEnd()) {
                collection = *known;
            } else {
                try {
                    const NormalizedCollectionName normalized = m_names.normalize(folder.name);
                    db::LibraryCollectionRow row;
                    row.id = discoveryNewId("col_");
                    row.parentId = collection;
                    row.name = normalized.name;
                    row.nameKey = normalized.key;
                    row.createdAt = row.updatedAt = m_datasource->now();
                    newCollection = row;
                } catch (const std::exception&) {
                    // A folder whose name no collection may carry stays out, with all below it.
                    skipped[i] = true;
                    continue;
                }
            }
        }

        struct FileWrites {
            std::vector<std::pair<QString, qint64>> sizeUpdates;
            std::vector<const DiscoveredFile*> inserts;
        } writes;
        for (const DiscoveredFile& file : folder.files) {
            const QString key = LibraryPathPolicy::resolve(LibraryPathPolicy::join(folder.path, file.name));
            seen.insert(key);
            const db::PhysicalAssetRow* asset = assetByFile.value(key);
            if (!asset)
                writes.inserts.push_back(&file);
            else if (asset->availability != QStringLiteral("available") || asset->sizeBytes != file.size)
                writes.sizeUpdates.emplace_back(asset->id, file.size);
        }
        if (!newCollection && writes.inserts.empty() && writes.sizeUpdates.empty()) {
            collectionOf[i] = collection;
            continue;
        }

        const QDateTime now = m_datasource->now();
        const QString folderPath = folder.path;
        std::vector<DiscoveredFile> inserted;
        for (const DiscoveredFile* file : writes.inserts)
            inserted.push_back(*file);
        auto sizeUpdates = writes.sizeUpdates;
        // The new collection is written apart from the files: a refused insert skips the folder,
        // while a failed file write fails the pass.
        QCoro::Task<DiscoveredFolderOutcome> writing = m_datasource->run<DiscoveredFolderOutcome>(
            [newCollection, collection, inserted, sizeUpdates, folderPath, now](db::SqliteConnection& c) mutable {
                std::optional<QString> target = collection;
                if (newCollection) {
                    try {
                        newCollection->siblingPosition = db::nextCollectionSiblingPosition(c, newCollection->parentId);
                        db::insertLibraryCollection(c, *newCollection);
                        target = newCollection->id;
                    } catch (const std::exception&) {
                        return DiscoveredFolderOutcome{true, std::nullopt};
                    }
                }
                db::Transaction unit(c);
                for (const auto& [assetId, size] : sizeUpdates)
                    c.execute(QStringLiteral("UPDATE physical_assets SET size_bytes = ?, availability = 'available', "
                                             "updated_at = ? WHERE id = ?"),
                              {size, now.toSecsSinceEpoch(), assetId});
                for (const DiscoveredFile& file : inserted) {
                    const QString mediaId = discoveryNewId("media_");
                    db::MediaItemRow media;
                    media.id = mediaId;
                    media.createdAt = file.created;
                    media.updatedAt = file.modified;
                    db::insertInto(c, media);
                    db::PhysicalAssetRow asset;
                    asset.id = discoveryNewId("asset_");
                    asset.mediaItemId = mediaId;
                    asset.path = folderPath;
                    asset.filename = file.name;
                    asset.sizeBytes = file.size;
                    asset.availability = QStringLiteral("available");
                    asset.createdAt = file.created;
                    asset.updatedAt = file.modified;
                    db::insertInto(c, asset);
                    if (target)
                        db::setMediaItemAssignment(c, mediaId, target);
                }
                unit.commit();
                return DiscoveredFolderOutcome{false, target};
            });
        const DiscoveredFolderOutcome written = co_await writing;
        if (written.refused) {
            skipped[i] = true;
            continue;
        }
        if (newCollection) {
            collectionByFolder.insert(LibraryPathPolicy::resolve(folder.path), newCollection->id);
            ++report.collectionsAdded;
        }
        report.mediaAdded += qint64(inserted.size());
        collectionOf[i] = written.collection;
    }

    QList<QString> vanished;
    for (const db::PhysicalAssetRow& asset : snapshot.assets) {
        if (asset.availability == QStringLiteral("pending") || asset.availability == QStringLiteral("missing"))
            continue;
        const QString file = LibraryPathPolicy::resolve(LibraryPathPolicy::join(asset.path, asset.filename));
        if (LibraryPathPolicy::isSameOrWithin(file, root) && !seen.contains(file))
            vanished << asset.id;
    }
    if (!vanished.isEmpty()) {
        const qint64 now = m_datasource->now().toSecsSinceEpoch();
        QCoro::Task<void> marking = m_datasource->transactionVoid([vanished, now](db::SqliteConnection& c) {
            for (const QString& id : vanished)
                c.execute(QStringLiteral("UPDATE physical_assets SET availability = 'missing', updated_at = ? "
                                         "WHERE id = ?"),
                          {now, id});
        });
        co_await marking;
    }
    co_return report;
}

} // namespace tarvo
