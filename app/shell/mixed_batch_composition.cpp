/*
 * Turns a mixed batch draft into executions and supplies the dialogs with draft sessions and a
 * source picker. bindMixedBatchDrafts fills the services used while the draft is edited;
 * mixedBatchAcceptance returns the function that runs mbcAccept on submission. Acceptance goes in
 * a fixed order: check the draft, confirm the library root, settle one destination and write it
 * into the sources, take a fresh snapshot, create the executions, then clear the home field and
 * show the notice. Refusals and handled errors end with a default result, and the home field is
 * left as it was.
 */
#include "shell/mixed_batch_composition.h"

#include "core/l10n/l10n.h"
#include "core/logging/app_logger.h"
#include "core/widgets/app_snack_bar.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_dialog.h"
#include "features/source_execution/presentation/providers/batch_draft_composition.h"
#include "features/source_execution/presentation/providers/source_execution_commands.h"
#include "shell/home_source_composition.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDialog>
#include <QJsonDocument>

#include <algorithm>

namespace tarvo {

namespace {

QWidget* mbcSurface()
{
    // Looked up anew at each use because the active window can change across an await. It is null
    // when no window of the application is active, so the error messages test it first.
    return QApplication::activeWindow();
}

// The window that stays once the batch dialog has closed: a started batch closes it at once, so
// what was added (or the live-watch prompt) is told over the window beneath it.
QWidget* mbcLastingSurface()
{
    QWidget* window = mbcSurface();
    // Climbs through stacked dialogs: a picker over the batch dialog over the main window ends at
    // the main window. A dialog without a parent is returned itself, and null stays null.
    while (qobject_cast<QDialog*>(window) && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

// The draft's sources that were chosen from and name a folder of their own in the library.
bool mbcStartableSource(const BatchDraftEntry& entry)
{
    // Tests the entry's kind, its resolution and a non-empty selection; the collection name is
    // tested separately in mbcAccept.
    return entry.isSource() && entry.resolution && !entry.resolution->selection.isEmpty();
}

struct MbcServices {
    std::shared_ptr<SourceExecutionCommandService> commands;
    HomeLibraryFiling library;
    LiveWatchStartup startup;
    std::shared_ptr<HomeSourceRoad> road;
};

// Both arguments are taken by value so that they live in the coroutine frame across the awaits;
// the library reference below points into that frame.
QCoro::Task<MixedBatchAcceptanceResult> mbcAccept(MbcServices services, MixedBatchDownloadSubmission submission)
{
    const HomeLibraryFiling& library = services.library;
    if (!submission.draftSession)
        co_return MixedBatchAcceptanceResult{};
    BatchDraftSessionSnapshot snapshot = submission.draftSession->snapshot();
    if (snapshot.readyItemCount <= 0)
        co_return MixedBatchAcceptanceResult{};
    // Trimming makes a collection name of blanks count as none, so such a source does not by
    // itself ask for the library root.
    const bool libraryTargets = std::any_of(snapshot.entries.cbegin(), snapshot.entries.cend(), [](const BatchDraftEntry& e) {
        return mbcStartableSource(e) && !e.resolution->organization.collectionName.value_or(QString()).trimmed().isEmpty();
    });
    if (libraryTargets && library.confirmRoot) {
        QCoro::Task<bool> confirming = library.confirmRoot(mbcSurface());
        const bool confirmed = co_await confirming;
        if (!confirmed)
            co_return MixedBatchAcceptanceResult{};
    }
    // Sources with a collection name are filed in the library, so a batch holding one is refused
    // for a computer folder. Without such names the computer folder is accepted.
    if (libraryTargets && submission.usesComputerFolder) {
        if (QWidget* window = mbcSurface())
            AppSnackBar::error(window, l10n(QStringLiteral("mixedBatch.libraryFolderOutsideRoot")));
        co_return MixedBatchAcceptanceResult{};
    }
    // One destination for the whole batch: every chosen source is filed there under its own
    // folder and playlist names, whatever its picker had set.
    QString destination = submission.destinationPath;
    try {
        // The library's destination replaces the submitted path unless the user chose a computer
        // folder or no resolver is set.
        if (!submission.usesComputerFolder && library.destination) {
            QCoro::Task<QString> resolving = library.destination();
            destination = co_await resolving;
        }
        for (const BatchDraftEntry& entry : std::as_const(snapshot.entries)) {
            if (!mbcStartableSource(entry))
                continue;
            // A copy of the source's own request with only the path replaced, so its collection
            // and playlist names are kept.
            SourceExecutionOrganizationRequest organization = entry.resolution->organization;
            organization.destinationPath = destination;
            QCoro::Task<> updating = submission.draftSession->updateSourceOrganization(entry.id, organization);
            co_await std::move(updating);
        }
        // The loop changed the session, not the snapshot it walked over; without a new one the
        // entries accepted below would still carry their old destinations.
        snapshot = submission.draftSession->snapshot();
    } catch (const std::exception& error) {
        appLogger().error(QStringLiteral("[Mixed batch] Destination refresh failed"), QString::fromUtf8(error.what()));
        if (QWidget* window = mbcSurface())
            AppSnackBar::error(window, l10n(QStringLiteral("mixedBatch.invalidDestination")));
        co_return MixedBatchAcceptanceResult{};
    }
    AcceptedBatchDraft accepted;
    bool needsStartup = false;
    try {
        const QString presetJson =
            QString::fromUtf8(QJsonDocument(submission.preset.toJson()).toJson(QJsonDocument::Compact));
        QCoro::Task<AcceptedBatchDraft> accepting = acceptBatchDraft(services.commands, snapshot.entries, destination, presetJson);
        accepted = co_await std::move(accepting);
        QCoro::Task<bool> checking = liveWatchNeedsStartup(services.startup, accepted.watchesLive);
        needsStartup = co_await std::move(checking);
    } catch (const std::exception& error) {
        appLogger().error(QStringLiteral("[Mixed batch] Atomic acceptance failed"), QString::fromUtf8(error.what()));
        if (QWidget* window = mbcSurface())
            AppSnackBar::error(window, l10n(QStringLiteral("mixedBatch.startFailedDraftPreserved")));
        co_return MixedBatchAcceptanceResult{};
    }
    // The links became executions: the home field is free for the next ones.
    if (services.road && services.road->clearInput)
        services.road->clearInput();
    // Shown over the lasting window because the batch dialog closes as soon as the accepted result
    // is returned.
    showAcceptedExecutionsNotice(services.startup, mbcLastingSurface(), needsStartup,
                                 l10n(QStringLiteral("mixedBatch.addedItemsInGroups"),
                                      {{QStringLiteral("items"), QString::number(accepted.itemCount)},
                                       {QStringLiteral("groups"), QString::number(accepted.groupCount)}}));
    co_return MixedBatchAcceptanceResult{true};
}

} // namespace

void bindMixedBatchDrafts(ProviderContainer& container, MixedBatchServices& services)
{
    std::shared_ptr<ClipboardPreviewResolver> previews = container.readShared(clipboardPreviewCoordinatorProvider);
    const SourcePickerServices picker = homeSourcePickerServices(container);
    const auto factoryOf = picker.factory;
    std::function<QCoro::Task<VideoPreview>(QString url)> preview;
    // Without a resolver the function stays empty, and the draft session is created with no
    // preview source.
    if (previews)
        preview = [previews](QString url) -> QCoro::Task<VideoPreview> {
            QFuture<VideoPreview> resolving = previews->resolve(url);
            co_return co_await resolving;
        };
    services.createDraftSession = [factoryOf, preview] { return createBatchDraftSession(factoryOf, preview); };
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    services.openSourcePicker = [picker, preset](QWidget* context, SourcePickerRequest request) -> QCoro::Task<> {
        // A copy for this one opening, so the active preset is read when the picker opens and the
        // captured services stay unchanged. It lives in the coroutine frame until the dialog's
        // task has finished.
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
    MbcServices services;
    // The callback copies the road, so the move into services.road further down must come after
    // this line.
    services.commands = sourceExecutionCommandServiceOf(container, [road](QString executionId) { road->wake(executionId); });
    services.library = homeLibraryFilingOf(container);
    services.startup = liveWatchStartupOf(container);
    services.road = std::move(road);
    // Each submission gets its own copy of the services, so a running acceptance does not depend
    // on this closure staying alive.
    return [services](MixedBatchDownloadSubmission submission) { return mbcAccept(services, std::move(submission)); };
}

} // namespace tarvo
