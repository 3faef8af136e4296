#include "shell/mixed_batch_composition.h"

#include "core/logging/app_logger.h"
#include "core/widgets/app_snack_bar.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog.h"
#include "features/source_execution/presentation/providers/batch_draft_composition.h"
#include "features/source_execution/presentation/providers/source_execution_commands.h"
#include "shell/home_source_composition.h"

#include <QApplication>
#include <QCoroFuture>
#include <QJsonDocument>

namespace tarvo {

namespace {

QCoro::Task<MixedBatchAcceptanceResult> mbcAccept(std::shared_ptr<SourceExecutionCommandService> commands,
                                                  MixedBatchDownloadSubmission submission)
{
    try {
        if (!submission.draftSession)
            co_return MixedBatchAcceptanceResult{};
        const QString presetJson =
            QString::fromUtf8(QJsonDocument(submission.preset.toJson()).toJson(QJsonDocument::Compact));
        QCoro::Task<> accepting = acceptBatchDraft(commands, submission.draftSession->snapshot().entries,
                                                   submission.destinationPath, presetJson);
        co_await std::move(accepting);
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
    std::function<QCoro::Task<VideoPreview>(QString url)> preview;
    if (previews)
        preview = [previews](QString url) -> QCoro::Task<VideoPreview> {
            QFuture<VideoPreview> resolving = previews->resolve(url);
            co_return co_await resolving;
        };
    services.createDraftSession = [factoryOf, preview] { return createBatchDraftSession(factoryOf, preview); };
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
        sourceExecutionCommandServiceOf(container, [road](QString executionId) { road->wake(executionId); });
    return [commands](MixedBatchDownloadSubmission submission) { return mbcAccept(commands, std::move(submission)); };
}

} // namespace tarvo
