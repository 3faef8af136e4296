#pragma once

// The user's note of a media item, mirrored into its download's user_note.

#include "core/database/app_database.h"

#include <QFuture>

#include <memory>

namespace tarvo::db {

// The note edited on a download: stored on the row, and on its media item when it has one (no
// media item is created for it).
QFuture<void> saveUserNote(AppDatabase& db, qint64 downloadId, const QString& note);
// The note edited on a library item; fails on the reference when the media item does not exist.
QFuture<void> saveMediaNote(AppDatabase& db, const QString& mediaItemId, const QString& note);
// Emits the item's note (a QString, "" without one) when started and after each change.
std::unique_ptr<WatchQuery> watchMediaNote(AppDatabase& db, const QString& mediaItemId);

} // namespace tarvo::db
