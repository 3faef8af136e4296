#pragma once

#include "features/library/data/datasources/library_local_datasource.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tarvo {

inline const QString kConfirmedRootSetting = QStringLiteral("pelkin_library_confirmed_root_v1");
inline const QString kRootOperationSetting = QStringLiteral("pelkin_library_root_operation_v1");

// Which folder the user confirmed as the Library Root. The library works on the download folder
// only while it is the confirmed root and no change of the root is pending.
class LibraryRootService {
public:
    explicit LibraryRootService(std::shared_ptr<LibraryLocalDatasource> datasource);

    // The stored identity of the confirmed root, none before the first confirmation.
    QCoro::Task<std::optional<QString>> confirmedRoot();
    // False while a root change is pending; otherwise turns detached files back into available
    // or missing ones and answers whether path is the confirmed root.
    QCoro::Task<bool> isConfirmed(QString path);

    // The form roots are compared in: trimmed, absolute, cleaned; bytes and case kept.
    static QString identity(const QString& path);

private:
    std::shared_ptr<LibraryLocalDatasource> m_datasource;
};

} // namespace tarvo
