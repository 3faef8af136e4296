#pragma once

#include "features/downloads/domain/entities/video_preview.h"
#include "features/source_analysis/domain/entities/source_probe_coordinator.h"
#include "features/source_execution/domain/repositories/batch_draft_session.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace tarvo {

class SourceExecutionCommandService;

// A fresh draft session over the browse adapters the factory builds, each entry routed by the
// link's class; with a preview, a YouTube link is shown with its title and thumbnail before it is
// analysed.
QCoro::Task<std::shared_ptr<BatchDraftSession>> createBatchDraftSession(
    std::function<QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>>()> factoryOf,
    std::function<QCoro::Task<VideoPreview>(QString url)> preview);

// What an accepted draft added: its picked media, the executions they went into, and whether one
// of them waits for a scheduled live stream.
struct AcceptedBatchDraft {
    int itemCount = 0;
    qsizetype groupCount = 0;
    bool watchesLive = false;
};

// A finished draft planned into executions (all direct links in one, each chosen source in its
// own), each with fresh ids, and committed in one transaction; a refusal throws and commits none.
QCoro::Task<AcceptedBatchDraft> acceptBatchDraft(std::shared_ptr<SourceExecutionCommandService> commands, QList<BatchDraftEntry> entries,
                               QString destinationPath, QString presetJson);

} // namespace tarvo
