#pragma once

#include "features/source_execution/domain/repositories/batch_draft_session.h"
#include "features/source_execution/domain/entities/source_execution_acceptance.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tarvo {

// The executions a batch plan commits together, in plan order.
struct BatchAcceptancePlan {
    QList<SourceExecutionAcceptance> executions;
    // How many picked media each draft entry contributes.
    QHash<QString, int> acceptedItemCountByEntry;
    bool canCommit() const { return !executions.isEmpty(); }
    int acceptedItemCount() const;
};

// The ids one planned execution is stored under.
struct BatchExecutionIdentity {
    QString executionId;
    QString submissionId;
    bool operator==(const BatchExecutionIdentity&) const = default;
};

// Plans a finished batch draft: all its direct links become one execution together, and each
// chosen source an execution of its own. Refusals are SourceExecutionAcceptanceDraftException;
// a blank batch id is an ArgumentError and a missing identity a StateError.
class BatchAcceptancePlanner {
public:
    // The identity key of the execution that gathers the direct links; sources use their entry id.
    static const QString kManualBatchKey;

    static BatchAcceptancePlan plan(const QString& batchSubmissionId, const QString& defaultPresetJson,
                                    const SourceExecutionOrganizationRequest& organization,
                                    const QList<BatchDraftEntry>& draftEntries,
                                    const QHash<QString, BatchExecutionIdentity>& identities);

    // The entries as they are accepted: a source standing for its one preselected video counts
    // as that video, a direct link under the source's id.
    static QList<BatchDraftEntry> acceptanceEntries(const QList<BatchDraftEntry>& entries);
    // Whether some accepted direct link has no stable media id yet.
    static bool hasUnresolvedDirectMedia(const QList<BatchDraftEntry>& entries);
};

} // namespace tarvo
