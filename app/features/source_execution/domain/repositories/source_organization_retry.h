#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace tarvo {

// Reopens an execution whose library organisation failed, as the execution views offer it.
class SourceOrganizationRetry {
public:
    virtual ~SourceOrganizationRetry() = default;

    // destinationPath: absent keeps the stored one; present (also as none) replaces it.
    virtual QFuture<bool> retryOrganizationPreparation(QString executionId,
                                                       std::optional<std::optional<QString>> destinationPath) = 0;
};

} // namespace tarvo
