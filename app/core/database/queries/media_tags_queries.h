#pragma once

// The tags of a media item, mirrored into its download's download_tags rows.

#include "core/database/app_database.h"

#include <QFuture>

#include <memory>

namespace tarvo::db {

// Trimmed and lower-cased: the form tags are stored in.
QString normalizeMediaTag(const QString& tag);
// A blank tag returns at once without a database job.
QFuture<void> insertMediaTag(AppDatabase& db, const QString& mediaItemId, const QString& tag);
QFuture<void> deleteMediaTag(AppDatabase& db, const QString& mediaItemId, const QString& tag);
// Emits the item's tags (a QStringList, ascending) when started and after each change.
std::unique_ptr<WatchQuery> watchMediaTags(AppDatabase& db, const QString& mediaItemId);

} // namespace tarvo::db
