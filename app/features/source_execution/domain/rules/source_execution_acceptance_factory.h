#pragma once

#include "features/source_analysis/domain/entities/source_browse_contract.h"
#include "features/source_execution/domain/entities/source_execution_acceptance.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tarvo {

// Turns a probed source and the media picked from it into one acceptance, checking the picks
// first. Refusals are SourceExecutionAcceptanceDraftException; nothing is kept between calls.
class SourceExecutionAcceptanceFactory {
public:
    struct Input {
        QString defaultPresetJson;
        QString executionId;
        SourceExecutionOrganizationRequest organization;
        SourceExplicitSelection selection;
        SourceBrowseResult source;
        QString submissionId;
        std::optional<QString> batchSubmissionId;
        // An item's own preset JSON; an item without one takes the execution's default.
        QHash<SourceSelectionKey, QString> requestedPresetByItem;
    };
    static SourceExecutionAcceptance build(const Input& input);

    // Availability values (trimmed, lower-cased) that make a pick undownloadable.
    static bool isBlockedAvailability(const std::optional<QString>& availability);
};

} // namespace tarvo
