#pragma once

#include "features/downloads/domain/entities/batch_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

namespace db {
class AppDatabase;
}

// Moves the files of many downloads into one folder, or renames them by a pattern, keeping each
// download's recorded location (and its library asset's) in step. Each download stands alone: a
// failure is counted and the next one is handled. A name that is taken is never replaced: the
// file gets "<stem> (N)<ext>" from N = 2 on. Downloads that are running or paused are refused:
// their engine keeps writing into, or resumes into, the folder on record.
class BatchFileOperationsService {
public:
    QCoro::Task<BatchResult> moveFiles(QList<qint64> ids, QString targetFolder, db::AppDatabase& database) const;
    QCoro::Task<BatchResult> renameFiles(QList<qint64> ids, QString pattern, db::AppDatabase& database) const;

    // The new stem for a file: {title}, {uploader}, {date} (YYYY-MM-DD from a stored YYYYMMDD) and
    // {index} (1-based) replaced; the extension is never part of it.
    static QString applyPattern(const QString& pattern, const QString& currentFilename, int index,
                                const std::optional<QString>& title, const std::optional<QString>& uploadDate,
                                const std::optional<QString>& uploader);
};

} // namespace tarvo
