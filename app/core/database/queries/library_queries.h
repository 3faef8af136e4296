#pragma once

// The media library's tables: collections, their assignments, the file-operation journal and the
// paged media lists. Functions taking a SqliteConnection run in the caller's job (and its
// transaction, when it has one); the watch queries send their own jobs.

#include "core/database/app_database.h"
#include "core/database/schema_tables.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace tarvo::db {

// ---- the media lists ---------------------------------------------------------------------

// Order of a media list; the media item id is always the last key, in the same direction.
enum class LibrarySort { modifiedNewest, nameAscending, sizeLargest };
// Restriction of a media list by extension or availability.
enum class LibraryMediaFilter { all, video, audio, image, available, missing };

// The scope and conditions of one media list or count.
struct LibraryMediaQuery {
    // No limit: every matching row, and the offset is not used.
    std::optional<qint64> limit;
    LibrarySort sort = LibrarySort::modifiedNewest;
    std::optional<QString> collectionId;
    // Given: the collections to list; an empty list matches nothing, whatever else is set.
    std::optional<QList<QString>> collectionIds;
    LibraryMediaFilter filter = LibraryMediaFilter::all;
    qint64 offset = 0;
    // Items changed at or after this moment; none: no such condition.
    std::optional<QDateTime> changedSince;
    QString search;
    bool unsorted = false;
};

// One listed media item: the item, its file and the download it came from, if any.
struct LibraryMediaRecord {
    MediaItemRow media;
    PhysicalAssetRow asset;
    std::optional<Download> download;
    bool operator==(const LibraryMediaRecord&) const = default;
};
using LibraryMediaRecords = std::vector<LibraryMediaRecord>;

LibraryMediaRecords selectLibraryMedia(SqliteConnection& c, const LibraryMediaQuery& query);
qint64 countLibraryMedia(SqliteConnection& c, const LibraryMediaQuery& query);
// Emit LibraryMediaRecords and a qint64 when started and after each change of the tables they read.
std::unique_ptr<WatchQuery> watchLibraryMedia(AppDatabase& db, const LibraryMediaQuery& query);
std::unique_ptr<WatchQuery> watchLibraryMediaCount(AppDatabase& db, LibraryMediaQuery query);

// ---- collections -------------------------------------------------------------------------

using LibraryCollectionRows = std::vector<LibraryCollectionRow>;
// Every collection, by parent (top level first), position, id.
LibraryCollectionRows selectLibraryCollections(SqliteConnection& c);
// Emits LibraryCollectionRows.
std::unique_ptr<WatchQuery> watchLibraryCollections(AppDatabase& db);
std::optional<LibraryCollectionRow> selectLibraryCollection(SqliteConnection& c, const QString& id);
// One more than the largest position under the parent; 0 without children.
qint64 nextCollectionSiblingPosition(SqliteConnection& c, const std::optional<QString>& parentId);
void insertLibraryCollection(SqliteConnection& c, const LibraryCollectionRow& row);
void updateLibraryCollection(SqliteConnection& c, const QString& id, const LibraryCollectionsCompanion& values);
void deleteLibraryCollection(SqliteConnection& c, const QString& id);
qint64 countCollectionChildren(SqliteConnection& c, const QString& id);

// ---- assignments -------------------------------------------------------------------------

qint64 countCollectionAssignments(SqliteConnection& c, const QString& collectionId);
// Puts the download's media item (created when it has none) into the collection, replacing the
// collection it was in.
void upsertCollectionAssignment(SqliteConnection& c, const QString& collectionId, qint64 downloadId);
// A new download filed into the collection: assigned, and the collection no longer waits for its
// first download (its provisional-creation journal rows go).
void assignNewDownloadToCollection(SqliteConnection& c, const QString& collectionId, qint64 downloadId);
void deleteCollectionAssignmentsOfDownload(SqliteConnection& c, qint64 downloadId);
// One download of a batch moved into one folder, under this file name.
struct DownloadRelocation {
    qint64 downloadId = 0;
    QString filename;
};
// Moves each download (each once) into the folder and files its media item in the collection, or
// in none without one: the rows updateDownloadAndMediaAssetLocation and upsertCollectionAssignment
// (or deleteCollectionAssignmentsOfDownload) write per download, with their errors, a statement
// per few hundred downloads where the rows allow it. Runs only inside the caller's transaction,
// which a failure leaves to the caller to roll back.
void relocateDownloads(SqliteConnection& c, const QList<DownloadRelocation>& moves, const QString& savePath,
                       const std::optional<QString>& collectionId);
// Files the media item (one without a download) into the collection; none takes it out of every one.
void setMediaItemAssignment(SqliteConnection& c, const QString& mediaItemId, const std::optional<QString>& collectionId);
// Emits a QHash<QString, qint64>: collection id to the number of its assignments.
std::unique_ptr<WatchQuery> watchCollectionDirectCounts(AppDatabase& db);

// ---- downloads the library moves ---------------------------------------------------------

// The download with that id unless it is in the vault.
std::optional<Download> selectLibraryDownload(SqliteConnection& c, qint64 downloadId);
// The same for many, in the order of the ids.
std::vector<std::optional<Download>> selectLibraryDownloads(SqliteConnection& c, const QList<qint64>& ids);
// Whether a download assigned into one of the collections is queued, running or paused.
bool collectionsHaveBusyDownload(SqliteConnection& c, const QList<QString>& collectionIds);
// The non-vaulted downloads assigned into the collections; with completedOnly the completed ones.
std::vector<Download> downloadsInCollections(SqliteConnection& c, const QList<QString>& collectionIds,
                                             bool completedOnly);
// The same for the collection and everything below it, found through the parent links.
std::vector<Download> downloadsInCollectionSubtree(SqliteConnection& c, const QString& collectionId);
std::vector<PhysicalAssetRow> selectAllPhysicalAssets(SqliteConnection& c);
void setPhysicalAssetAvailability(SqliteConnection& c, const QString& assetId, const QString& availability);

// Where each download saves, vaulted ones included: what a change of the Library Root reads.
struct DownloadPlace {
    qint64 id = 0;
    QString status;
    QString savePath;
    QString filename;
    bool isVaulted = false;
};
std::vector<DownloadPlace> selectDownloadPlaces(SqliteConnection& c);
// One change of the Library Root: each download (still finished) and each file row to its new
// folder.
void rewriteRootPaths(SqliteConnection& c, const QList<std::pair<qint64, QString>>& downloadFolders,
                      const QList<std::pair<QString, QString>>& assetFolders);
void updatePhysicalAssetFolder(SqliteConnection& c, const QString& assetId, const QString& folder);
// The media item's file now lies at folder/filename; StateError "library_media_asset_not_found"
// when the item has no file row.
void updateMediaAssetLocation(SqliteConnection& c, const QString& mediaItemId, const QString& folder,
                              const QString& filename);

// ---- conversion jobs that read or wrote a download's file -------------------------------

// The jobs of the download, and every job whose input or output is not empty (the caller compares
// the paths by its own rules).
std::vector<ConversionJob> conversionJobsPossiblyLinkedTo(SqliteConnection& c, qint64 downloadId);
// The same for any of the downloads, each job once.
std::vector<ConversionJob> conversionJobsPossiblyLinkedTo(SqliteConnection& c, const QList<qint64>& downloadIds);
// Every job whose input is not empty.
std::vector<ConversionJob> conversionJobsWithInput(SqliteConnection& c);
void updateConversionJobInput(SqliteConnection& c, const QString& jobId, const QString& inputPath,
                              const QString& inputFilename);

// ---- folder deletion -----------------------------------------------------------------------

// Deletes the media items (their files, assignments, playlist entries, facts, tags and notes go
// with them) and then the collections, children before parents.
void deleteMediaItemsAndCollections(SqliteConnection& c, const QList<QString>& mediaItemIds,
                                    const QList<QString>& collectionIds);
// A dissolved collection: its file rows and their downloads' folders moved, its children and
// items handed to its parent (none: to the top level and out of every collection), its row gone.
void dissolveCollection(SqliteConnection& c, const QString& collectionId, const std::optional<QString>& parentId,
                        const QList<std::tuple<QString, QString, QString>>& assetFolders);

// ---- probed facts of media files ----------------------------------------------------------

std::optional<LibraryMediaMetadataRow> selectLibraryMediaMetadata(SqliteConnection& c, const QString& mediaItemId);
// Inserts the row or overwrites every column of the item's row.
void upsertLibraryMediaMetadata(SqliteConnection& c, const LibraryMediaMetadataRow& row);

// ---- the file-operation journal ----------------------------------------------------------

namespace library_operation {
inline const QString collectionCreate = QStringLiteral("collection_create");
inline const QString organizationCollectionPrepare = QStringLiteral("organization_collection_prepare");
inline const QString collectionRename = QStringLiteral("collection_rename");
inline const QString collectionReparent = QStringLiteral("collection_reparent");
inline const QString collectionDelete = QStringLiteral("collection_delete");
inline const QString downloadMove = QStringLiteral("download_move");
inline const QString prepared = QStringLiteral("prepared");
inline const QString filesystemApplied = QStringLiteral("filesystem_applied");
inline const QString databaseCommitted = QStringLiteral("database_committed");
} // namespace library_operation

// One journal row before it is written: exactly one of the two targets is set.
struct LibraryFileOperationInsert {
    QString id;
    QString kind;
    std::optional<qint64> downloadId;
    std::optional<QString> collectionId;
    std::optional<QString> oldPath;
    std::optional<QString> newPath;
};
// Written at "prepared", with both times left to their defaults.
void insertLibraryFileOperation(SqliteConnection& c, const LibraryFileOperationInsert& row);
void markLibraryFileOperation(SqliteConnection& c, const QString& id, const QString& phase);
// A download move whose chosen name was taken in the meantime goes to another one.
void updateLibraryFileOperationTarget(SqliteConnection& c, const QString& id, const QString& newPath);
void deleteLibraryFileOperation(SqliteConnection& c, const QString& id);
void deleteLibraryFileOperations(SqliteConnection& c, const QStringList& ids);
// Oldest first.
std::vector<LibraryFileOperationRow> selectLibraryFileOperations(SqliteConnection& c);
std::optional<LibraryFileOperationRow> selectLibraryFileOperation(SqliteConnection& c, const QString& id);
std::optional<LibraryFileOperationRow> selectProvisionalCollectionOperation(SqliteConnection& c,
                                                                            const QString& collectionId);
qint64 countLibraryFileOperations(SqliteConnection& c);

} // namespace tarvo::db

Q_DECLARE_METATYPE(tarvo::db::LibraryMediaRecords)
Q_DECLARE_METATYPE(tarvo::db::LibraryCollectionRows)
