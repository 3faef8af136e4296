#pragma once

// Reads of the download tags (the media tag queries write them), the browser hand-off journal
// entry of a download, and the key/value settings kept inside the database.

#include "core/database/app_database.h"
#include "core/database/schema_tables.h"

#include <QFuture>
#include <QMap>
#include <QStringList>

#include <memory>
#include <optional>

namespace tarvo::db {

// Download id to its tags, in the order the rows were read; downloads without tags are missing.
using DownloadTagsMap = QMap<qint64, QStringList>;

// The download's tags in ascending text order.
QStringList getTagsForDownload(SqliteConnection& connection, qint64 downloadId);
QFuture<QStringList> getTagsForDownload(AppDatabase& database, qint64 downloadId);

DownloadTagsMap allTagsMap(SqliteConnection& connection);
// Delivers a QVariant holding a DownloadTagsMap after every committed change of download_tags
// (deletes that cascade from downloads included); call start() for the first value.
std::unique_ptr<WatchQuery> watchAllTagsMap(AppDatabase& database, QObject* parent = nullptr);

std::optional<BrowserIntentJournalEntry> getBrowserIntentJournalByDownloadId(SqliteConnection& connection,
                                                                             qint64 downloadId);
QFuture<std::optional<BrowserIntentJournalEntry>> getBrowserIntentJournalByDownloadId(AppDatabase& database,
                                                                                      qint64 downloadId);

} // namespace tarvo::db
