#include "features/source_execution/domain/rules/source_execution_destination_preflight.h"

namespace tarvo {

QCoro::Task<> SourceExecutionDestinationPreflightService::validate(QList<SourceExecutionAcceptance> acceptances) const
{
    QStringList destinations;
    for (const SourceExecutionAcceptance& acceptance : acceptances) {
        const std::optional<QString>& folder = acceptance.organization.collectionName;
        if (!folder || folder->trimmed().isEmpty())
            continue;
        const QString destination = acceptance.organization.destinationPath.trimmed();
        if (destination.isEmpty())
            throw SourceExecutionDestinationPreflightException(QStringLiteral("missing_destination"));
        if (!destinations.contains(destination))
            destinations << destination;
    }
    const WriteProbe probe = m_probe;
    for (const QString& destination : destinations) {
        QCoro::Task<bool> probing = probe(destination);
        const bool writable = co_await std::move(probing);
        if (!writable)
            throw SourceExecutionDestinationPreflightException(QStringLiteral("destination_not_writable"));
    }
}

} // namespace tarvo
