#include "shell/mixed_batch_composition.h"

#include "core/logging/app_logger.h"
#include "core/utils/url_classifier_service.h"
#include "core/widgets/app_snack_bar.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog.h"
#include "features/source_execution/data/home_execution_runtime.h"
#include "features/source_execution/domain/batch_draft_session_controller.h"
#include "shell/home_source_composition.h"
#include "features/source_execution/presentation/providers/source_execution_commands.h"

#include <QApplication>
#include <QCoroFuture>
#include <QJsonDocument>
#include <QUuid>

namespace tarvo {

namespace {

QString mbcNewId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<std::shared_ptr<BatchDraftSession>> mbcCreateSession(
    std::function<QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>>()> factoryOf,
    std::shared_ptr<ClipboardPreviewResolver> previews)
{
    QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> building = factoryOf();
    std::shared_ptr<SourceProbeCoordinatorFactory> factory = co_await std::move(building);
    auto routing = std::make_shared<BatchDraftRoutingService>(
        [](const QString& input) { return UrlClassifierService::classifySource(input); });
    BatchDraftSessionController::PreviewEntry preview;
    if (previews) {
        auto youtube = std::make_shared<YouTubeBatchPreview>([previews](QString url) -> QCoro::Task<VideoPreview> {
            QFuture<VideoPreview> resolving = previews->resolve(url);
            co_return co_await resolving;
        });
        preview = [youtube](BatchDraftEntry entry) { return youtube->prepare(std::move(entry)); };
    }
    co_return std::make_shared<BatchDraftSessionController>(std::move(factory), std::move(routing), std::move(preview));
}

QCoro::Task<MixedBatchAcceptanceResult> mbcAccept(std::shared_ptr<SourceExecutionCommandService> commands,
                                                  MixedBatchDownloadSubmission submission)
{
    try {
        if (!submission.draftSession)
            co_return MixedBatchAcceptanceResult{};
        const QList<BatchDraftEntry> entries = submission.draftSession->snapshot().entries;
        QHash<QString, BatchExecutionIdentity> identities;
        identities.insert(BatchAcceptancePlanner::kManualBatchKey, {mbcNewId(), mbcNewId()});
        for (const BatchDraftEntry& entry : entries)
            identities.insert(entry.id, {mbcNewId(), mbcNewId()});
        SourceExecutionOrganizationRequest direct;
        direct.destinationPath = submission.destinationPath;
        const QString presetJson =
            QString::fromUtf8(QJsonDocument(submission.preset.toJson()).toJson(QJsonDocument::Compact));
        const BatchAcceptancePlan plan = BatchAcceptancePlanner::plan(mbcNewId(), presetJson, direct, entries, identities);
        QCoro::Task<QList<SourceExecutionAcceptanceResult>> accepting = commands->acceptBatch(plan);
        const QList<SourceExecutionAcceptanceResult> accepted = co_await std::move(accepting);
        appLogger().info(QStringLiteral("[Mixed batch] Accepted %1 executions of %2 items")
                             .arg(accepted.size())
                             .arg(plan.acceptedItemCount()));
        co_return MixedBatchAcceptanceResult{true};
    } catch (const std::exception& error) {
        appLogger().warning(
            QStringLiteral("[Mixed batch] The batch was not accepted: %1").arg(QString::fromUtf8(error.what())));
        if (QWidget* window = QApplication::activeWindow())
            AppSnackBar::error(window, QString::fromUtf8(error.what()));
    }
    co_return MixedBatchAcceptanceResult{};
}

} // namespace

void bindMixedBatchDrafts(ProviderContainer& container, MixedBatchServices& services)
{
    std::shared_ptr<ClipboardPreviewResolver> previews = container.readShared(clipboardPreviewCoordinatorProvider);
    const SourcePickerServices picker = homeSourcePickerServices(container);
    const auto factoryOf = picker.factory;
    services.createDraftSession = [factoryOf, previews] { return mbcCreateSession(factoryOf, previews); };
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    services.openSourcePicker = [picker, preset](QWidget* context, SourcePickerRequest request) -> QCoro::Task<> {
        SourcePickerServices opened = picker;
        opened.activePreset = preset->state().config;
        SourcePickerConfig config;
        config.input = request.sourceUrl;
        config.surface = request.surface;
        config.mode = SourcePickerMode::batchDraft;
        config.initialSubmission = request.initialSubmission;
        config.tiktokOptions = request.tiktokProfile;
        config.onSubmit = request.onSubmit;
        QCoro::Task<> showing = SourceSearchDownloadDialog::showDialog(context, std::move(config), opened);
        co_await std::move(showing);
    };
}

MixedBatchAccept mixedBatchAcceptance(ProviderContainer& container, std::shared_ptr<HomeSourceRoad> road)
{
    std::shared_ptr<SourceExecutionCommandService> commands =
        sourceExecutionCommandServiceOf(container, [road](QString executionId) {
            if (road->runtime)
                road->runtime->wakeExecution(executionId);
        });
    return [commands](MixedBatchDownloadSubmission submission) { return mbcAccept(commands, std::move(submission)); };
}

} // namespace tarvo
