#pragma once

#include "core/database/schema_tables.h"
#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/services/library_file_operations.h"
#include "features/library/data/services/library_file_usage_policy.h"
#include "features/library/domain/entities/library_recovery_report.h"

#include <QCoroTask>

#include <memory>

namespace tarvo {

// Replays the file-operation journal that an interrupted run left: for each row it looks at the
// disk and the database as they are now (never at the row's phase), finishes the operation when
// the disk shows it was carried out, drops the row when it never was, and leaves the row when it
// cannot tell. Safe to run any number of times.
class LibraryFileOperationRecoveryService {
public:
    LibraryFileOperationRecoveryService(std::shared_ptr<LibraryLocalDatasource> datasource,
                                        std::shared_ptr<LibraryFileUsagePolicy> usagePolicy,
                                        std::shared_ptr<LibraryFileOperations> files = std::make_shared<LibraryFileOperations>());

    // A failure to read the journal fails the task; failures of single rows count as unresolved.
    QCoro::Task<LibraryRecoveryReport> recover(QString libraryRoot);

private:
    enum class Outcome { recovered, discarded, unresolved };

    QCoro::Task<Outcome> recoverRow(QString root, db::LibraryFileOperationRow row);
    QCoro::Task<Outcome> downloadMove(QString root, db::LibraryFileOperationRow row);
    QCoro::Task<Outcome> collectionCreate(db::LibraryFileOperationRow row);
    QCoro::Task<Outcome> provisionalCollection(db::LibraryFileOperationRow row);
    QCoro::Task<Outcome> collectionDelete(db::LibraryFileOperationRow row);
    QCoro::Task<Outcome> collectionRenameOrReparent(QString root, db::LibraryFileOperationRow row);
    // Deletes the row and answers the outcome it stands for.
    QCoro::Task<Outcome> dropOperation(QString id, Outcome outcome);

    std::shared_ptr<LibraryLocalDatasource> m_datasource;
    std::shared_ptr<LibraryFileUsagePolicy> m_usage;
    std::shared_ptr<LibraryFileOperations> m_files;
};

} // namespace tarvo
