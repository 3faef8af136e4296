/*
 * Opens the session in which a batch of links is drafted, then turns the finished draft into
 * committed executions. Creating it waits for the probe factory, then gives the controller a
 * router over the URL classifier and, if there is one, a preview step. Accepting draws the ids,
 * lets the planner lay out the entries with one destination and preset, commits that plan through
 * the command service and returns its counts.
 */
#include "features/source_execution/presentation/providers/batch_draft_composition.h"

#include "core/logging/app_logger.h"
#include "core/utils/url_classifier_service.h"
#include "features/source_execution/domain/batch_draft_session_controller.h"
#include "features/source_execution/presentation/providers/source_execution_commands.h"

#include <QUuid>

namespace tarvo {

namespace {

QString bdcNewId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

QCoro::Task<std::shared_ptr<BatchDraftSession>> createBatchDraftSession(
    std::function<QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>>()> factoryOf,
    std::function<QCoro::Task<VideoPreview>(QString url)> preview)
{
    QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> building = factoryOf();
    std::shared_ptr<SourceProbeCoordinatorFactory> factory = co_await std::move(building);
    auto routing = std::make_shared<BatchDraftRoutingService>(
        [](const QString& input) { return UrlClassifierService::classifySource(input); });
    // Stays an empty function when no preview was given, so the controller then gets no preview
    // step.
    BatchDraftSessionController::PreviewEntry previewEntry;
    if (preview) {
        auto youtube = std::make_shared<YouTubeBatchPreview>(std::move(preview));
        // The lambda shares ownership of the previewer, which therefore lives as long as a copy of
        // this function does.
        previewEntry = [youtube](BatchDraftEntry entry) { return youtube->prepare(std::move(entry)); };
    }
    co_return std::make_shared<BatchDraftSessionController>(std::move(factory), std::move(routing), std::move(previewEntry));
}

QCoro::Task<AcceptedBatchDraft> acceptBatchDraft(std::shared_ptr<SourceExecutionCommandService> commands, QList<BatchDraftEntry> entries,
                               QString destinationPath, QString presetJson)
{
    // The planner draws no ids for these itself: each entry gets a pair up front, and the manual
    // batch gets one under its own key, so three entries with different ids make four pairs. The
    // table is keyed by entry id, so a repeated id would keep just the last pair.
    QHash<QString, BatchExecutionIdentity> identities;
    identities.insert(BatchAcceptancePlanner::kManualBatchKey, {bdcNewId(), bdcNewId()});
    for (const BatchDraftEntry& entry : entries)
        identities.insert(entry.id, {bdcNewId(), bdcNewId()});
    SourceExecutionOrganizationRequest direct;
    direct.destinationPath = std::move(destinationPath);
    const BatchAcceptancePlan plan = BatchAcceptancePlanner::plan(bdcNewId(), presetJson, direct, entries, identities);
    QCoro::Task<QList<SourceExecutionAcceptanceResult>> accepting = commands->acceptBatch(plan);
    const QList<SourceExecutionAcceptanceResult> accepted = co_await std::move(accepting);
    appLogger().info(QStringLiteral("[Mixed batch] Accepted %1 executions of %2 items")
                         .arg(accepted.size())
                         .arg(plan.acceptedItemCount()));
    // Items are counted from the plan and groups from the results of the commit.
    co_return AcceptedBatchDraft{plan.acceptedItemCount(), accepted.size(), acceptsLiveWatch(plan.executions)};
}

} // namespace tarvo
