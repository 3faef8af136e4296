#pragma once

#include "core/errors/result.h"
#include "core/services/process_work_admission_gate.h"
#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/services/library_file_operations.h"
#include "features/library/domain/repositories/library_root_reader.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

inline const QString kConfirmedRootSetting = QStringLiteral("pelkin_library_confirmed_root_v1");
inline const QString kRootOperationSetting = QStringLiteral("pelkin_library_root_operation_v1");

// Which folder the user confirmed as the Library Root. The library works on the download folder
// only while it is the confirmed root and no change of the root is pending.
class LibraryRootService : public LibraryRootReader {
public:
    // The exclusive lease a root change holds for its whole run; none: nothing else runs.
    using InstallLease = std::function<ProcessWorkAdmissionGate::Lease()>;

    LibraryRootService(std::shared_ptr<LibraryLocalDatasource> datasource, InstallLease lease = {},
                       std::optional<QString> homeDirectory = qEnvironmentVariable("HOME"),
                       std::shared_ptr<LibraryFileOperations> steps = std::make_shared<LibraryFileOperations>());

    // Confirms a first root, or the confirmed one again.
    QCoro::Task<Result<void>> confirm(QString path);
    // Moves the library to newRoot: with copyExisting by copying the whole tree into an empty
    // folder, verifying it and rewriting the stored paths (journaled in a setting, so that asking
    // for the same change again finishes an interrupted one); without, by starting afresh there
    // while the old files stay listed where they are.
    QCoro::Task<Result<void>> changeRoot(bool copyExisting, QString newRoot);

    // The stored identity of the confirmed root, none before the first confirmation.
    QCoro::Task<std::optional<QString>> confirmedRoot() override;
    // False while a root change is pending; otherwise turns detached files back into available
    // or missing ones and answers whether path is the confirmed root.
    QCoro::Task<bool> isConfirmed(QString path) override;

    // The form roots are compared in: trimmed, absolute, cleaned; bytes and case kept.
    static QString identity(const QString& path);

private:
    QCoro::Task<void> doConfirm(QString path);
    QCoro::Task<void> doChange(bool copyExisting, QString newRoot);
    QCoro::Task<void> resume(bool copied, QString newRoot, QString oldRoot);
    QCoro::Task<void> ensureNoActiveDownloads(QString first, QString second);
    QCoro::Task<void> rewriteRootPaths(QString oldRoot, QString newRoot);
    QCoro::Task<void> retainOldLibrary(QString oldRoot);
    QCoro::Task<void> copyAndVerify(QString from, QString to);
    QCoro::Task<void> writeRecord(QString oldRoot, QString newRoot, QString phase);
    QCoro::Task<void> clearRecord();
    QCoro::Task<void> storeConfirmed(QString root);
    QCoro::Task<void> settleRecordOfConfirmedRoot();
    void ensureSafeDestination(const std::optional<QString>& currentRoot, const QString& target) const;
    static void verifyWritable(const QString& folder);

    std::shared_ptr<LibraryLocalDatasource> m_datasource;
    InstallLease m_lease;
    std::optional<QString> m_home;
    std::shared_ptr<LibraryFileOperations> m_steps;
};

} // namespace tarvo
