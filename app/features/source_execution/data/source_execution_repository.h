#pragma once

#include "core/update/source_execution_activity.h"
#include "features/source_execution/domain/source_execution_acceptance.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

namespace db {
class AppDatabase;
class WatchQuery;
} // namespace db

// The source executions' own gateway to the execution tables: how much durable work runs, the
// control intent of the updater and the library organisation's claimed steps. The organisation
// steps are compare-and-set updates, so two preparers racing for one execution see one success.
class SourceExecutionRepository : public SourceExecutionActivity {
public:
    explicit SourceExecutionRepository(std::shared_ptr<db::AppDatabase> database);

    // Validates, then stores the execution in one transaction; a re-submission of the same payload
    // answers the stored execution (replayed). Fails with SourceExecutionAcceptanceConflict.
    QFuture<SourceExecutionAcceptanceResult> acceptExplicit(SourceExecutionAcceptance acceptance);
    // All acceptances of one batch, stored completely or not at all.
    QFuture<QList<SourceExecutionAcceptanceResult>> acceptExplicitBatch(QList<SourceExecutionAcceptance> acceptances);

    QFuture<SourceExecutionActivitySnapshot> getActivitySnapshot(QSet<qint64> activeDownloadIds = {}) override;
    QFuture<QStringList> activeExecutionIds() override;
    // Never overwrites "cancel" and never touches a finished execution.
    QFuture<bool> setControlIntent(QString executionId, QString intent) override;
    // Emits the number of active executions (an int) after each change of sessions, items or
    // downloads that changes it.
    std::unique_ptr<db::WatchQuery> watchActiveExecutionCount(QObject* parent = nullptr);

    QFuture<bool> claimOrganizationPreparation(QString executionId);
    QFuture<bool> completeOrganizationPreparation(QString executionId, std::optional<QString> collectionId,
                                                  std::optional<QString> collectionPath,
                                                  std::optional<QString> playerPlaylistId);
    // Throws ArgumentError ("errorCode") for a blank code, before anything is written.
    QFuture<bool> failOrganizationPreparation(QString executionId,
                                              QString errorCode = QStringLiteral("organization_preparation_failed"));
    // destinationPath: absent keeps the stored one; present (also as none) replaces it.
    QFuture<bool> retryOrganizationPreparation(QString executionId,
                                               std::optional<std::optional<QString>> destinationPath = std::nullopt);

private:
    std::shared_ptr<db::AppDatabase> m_database;
};

} // namespace tarvo
