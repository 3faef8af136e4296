#include "shell/home_source_composition.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/utils/direct_media_url.h"
#include "core/utils/url_classifier_service.h"
#include "core/widgets/app_snack_bar.h"
#include "features/settings/presentation/active_preset_controller.h"
#include "features/settings/presentation/settings_providers.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog.h"
#include "features/source_analysis/presentation/providers/tiktok_download_profile_providers.h"
#include "features/source_execution/data/source_execution_providers.h"
#include "shell/home_execution_runtime.h"
#include "shell/source_analysis_composition.h"

#include <QJsonDocument>
#include <QUuid>

namespace tarvo {

namespace {

QString hsNewId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<QString> hsNamed(bool wanted, const QString& name)
{
    return wanted && !name.trimmed().isEmpty() ? std::optional<QString>(name.trimmed()) : std::nullopt;
}

// One execution of the picked media, in the order they were picked.
SourceExecutionAcceptance hsAcceptanceOf(const SourceBrowseDownloadSubmission& submission, const QString& downloadPath)
{
    SourceExecutionAcceptance acceptance;
    acceptance.executionId = hsNewId();
    acceptance.submissionId = hsNewId();
    acceptance.sourceKind = submission.browse.kind;
    acceptance.sourcePlatform = submission.browse.platform;
    acceptance.sourceUrl = submission.browse.url;
    acceptance.title = submission.browse.title;
    acceptance.thumbnail = submission.browse.thumbnailUrl;
    acceptance.reportedTotal = submission.selection.size();
    acceptance.defaultPresetJson =
        QString::fromUtf8(QJsonDocument(submission.downloadOptionsJson()).toJson(QJsonDocument::Compact));
    acceptance.organization.destinationPath = submission.preset.saveLocation.value_or(downloadPath);
    acceptance.organization.libraryFolderName = hsNamed(submission.createFolder, submission.folderName);
    acceptance.organization.playerPlaylistName =
        hsNamed(submission.effectiveCreatePlayerPlaylist(), submission.playerPlaylistName);
    qint64 position = 0;
    for (const SourceSelectedEntry& picked : submission.selection) {
        SourceExecutionAcceptedItem item;
        item.platform = picked.key.platform;
        item.canonicalMediaId = picked.key.mediaId;
        item.rawUrl = picked.sourceUrl;
        item.canonicalUrl = picked.url;
        item.position = picked.position > 0 ? picked.position : ++position;
        item.title = picked.title;
        item.author = picked.publisherName;
        item.thumbnail = picked.thumbnailUrl;
        item.liveStatus = picked.liveStatus;
        item.scheduledStartAt = picked.releaseTimestamp;
        acceptance.items.append(item);
    }
    return acceptance;
}

struct HomeSourceServices {
    std::shared_ptr<AsyncValue<std::shared_ptr<SourceProbeCoordinatorFactory>>> factory;
    std::shared_ptr<SourceExecutionRepository> repository;
    std::shared_ptr<ActivePresetController> preset;
    std::shared_ptr<SettingsNotifier> settings;
    std::shared_ptr<TikTokDownloadProfileNotifier> tiktok;
    std::shared_ptr<HomeSourceRoad> road;
};

QCoro::Task<bool> hsAccept(HomeSourceServices services, QPointer<QWidget> context, SourceBrowseDownloadSubmission submission)
{
    const SourceExecutionAcceptance acceptance = hsAcceptanceOf(submission, services.settings->state().downloadPath);
    try {
        QFuture<SourceExecutionAcceptanceResult> accepting = services.repository->acceptExplicit(acceptance);
        const SourceExecutionAcceptanceResult accepted = co_await accepting;
        if (services.road->runtime)
            services.road->runtime->wakeExecution(accepted.executionId);
        co_return true;
    } catch (const std::exception& error) {
        appLogger().warning(QStringLiteral("[Source analysis] The source was not accepted: %1")
                                          .arg(QString::fromUtf8(error.what())));
        if (context)
            AppSnackBar::error(context, QString::fromUtf8(error.what()));
        co_return false;
    }
}

QCoro::Task<bool> hsBrowse(HomeSourceServices services, QPointer<QWidget> context, QString link)
{
    const SourceInputHint hint = UrlClassifierService::classifySource(link);
    const bool profile = hint.inputKind == SourceInputKind::channel;
    const bool page = hint.inputKind == SourceInputKind::unsupported && hint.isProbeable && !looksLikeDirectMediaUrl(link);
    if (!profile && !page)
        co_return false;
    std::shared_ptr<SourceProbeCoordinatorFactory> factory;
    try {
        factory = co_await services.factory->get();
    } catch (...) {
        co_return false;
    }
    if (!context || !factory->supportsHint(hint))
        co_return false;
    SourcePickerConfig config;
    config.input = link;
    if (profile) {
        config.surface = hint.sourceKind == SourceKind::author ? SourcePickerSurface::author : SourcePickerSurface::channel;
    } else {
        QCoro::Task<SourceProbeOutcome> probing = factory->create()->probe(link);
        const SourceProbeOutcome outcome = co_await std::move(probing);
        if (!context || outcome.state() != SourceProbeState::resolved)
            co_return false;
        const SourceBrowseResult& result = *outcome.result();
        const int entries = result.totalCount.value_or(int(result.page.entries.size()));
        if (result.kind != SourceKind::fixedCollection || entries < 2)
            co_return false;
        config.surface = SourcePickerSurface::search;
        config.initialResult = result;
    }
    config.tiktokOptions = services.tiktok->state();
    config.onSubmit = [services, context](SourceBrowseDownloadSubmission submission) {
        return hsAccept(services, context, std::move(submission));
    };
    SourcePickerServices picker;
    const auto factoryValue = services.factory;
    picker.factory = [factoryValue]() -> QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> {
        std::shared_ptr<SourceProbeCoordinatorFactory> built = co_await factoryValue->get();
        co_return built;
    };
    picker.activePreset = services.preset->state().config;
    picker.libraryAvailable = BrandConfig::current().brand() == Brand::pelkin;
    QCoro::Task<> showing = SourceSearchDownloadDialog::showDialog(context, config, picker);
    co_await std::move(showing);
    co_return true;
}

} // namespace

std::function<QCoro::Task<bool>(QWidget* context, QString link)> homeSourceBrowsing(ProviderContainer& container,
                                                                                  std::shared_ptr<HomeSourceRoad> road)
{
    HomeSourceServices services;
    services.factory = container.readShared(sourceProbeCoordinatorFactoryProvider);
    services.repository = container.readShared(sourceExecutionRepositoryProvider);
    services.preset = container.readShared(activePresetProvider);
    services.settings = container.readShared(settingsProvider);
    services.tiktok = container.readShared(tiktokDownloadProfileProvider);
    services.road = std::move(road);
    return [services](QWidget* context, QString link) { return hsBrowse(services, QPointer<QWidget>(context), std::move(link)); };
}

} // namespace tarvo
