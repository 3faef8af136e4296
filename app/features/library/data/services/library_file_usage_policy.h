#pragma once

#include "core/database/schema_tables.h"
#include "core/database/sqlite_connection.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tarvo {

// Whether a download's file may move (not while the player has it open, not while a conversion
// job that uses it is unfinished, and, unless waived, not when the download may own more files
// than the one recorded), and the repair of finished conversion jobs after a move.
class LibraryFileUsagePolicy {
public:
    // The path or file URI of the media the player has open, none when nothing is open.
    using CurrentMedia = std::function<std::optional<QString>()>;

    explicit LibraryFileUsagePolicy(CurrentMedia currentMedia = {}) : m_currentMedia(std::move(currentMedia)) {}

    // Read on the thread that owns the player, before the database job that checks.
    std::optional<QString> currentMediaPath() const;

    // Runs in a database job. Throws ValidationException with the first rule that refuses.
    void ensureMoveAllowed(db::SqliteConnection& c, const db::Download& download, bool requireSingleOutput,
                           const std::optional<QString>& currentMedia) const;
    // The same against jobs already read (db::conversionJobsPossiblyLinkedTo of the download or of
    // a batch that holds it), so that a batch reads them once.
    void ensureMoveAllowed(const db::Download& download, bool requireSingleOutput,
                           const std::optional<QString>& currentMedia, const std::vector<db::ConversionJob>& jobs) const;
    // Points finished jobs whose input was a moved file at its new place, for each old path and its
    // new one, reading the jobs once; runs in the caller's job.
    void rewriteInactiveConversionInputs(db::SqliteConnection& c, const QList<std::pair<QString, QString>>& oldAndNew) const;

    // Trimmed, a "file://" URI read as its path, then resolved; unreadable URIs never match.
    static bool samePath(const QString& a, const QString& b);
    static bool isInactiveConversionStatus(const QString& status);

private:
    CurrentMedia m_currentMedia;
};

} // namespace tarvo
