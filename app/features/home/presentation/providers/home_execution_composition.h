#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/extract_video_info_options.h"
#include "features/downloads/domain/entities/gallery_dl_info.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/library/domain/entities/library_destination_choice.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/source_execution/domain/entities/execution_commands.h"
#include "features/source_execution/presentation/providers/execution_runtime_composition.h"

#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarvo {

struct DownloadItemMenuServices;
class HomeExecutionViews;
class HomeScreen;
class PlaylistExecutionRepository;
class ProviderContainer;

// What the home screen's executions take from the window's composition.
struct HomeExecutionHooks {
    // A TikTok post's catalogue read anew, and handed to the downloads so that they reuse it.
    std::function<QCoro::Task<GalleryDlInfo>(QString url, std::optional<QString> proxyUrl)> refreshTikTokCatalogue;
    std::function<void(QString url, GalleryDlInfo catalogue, std::optional<QString> proxyUrl)> rememberTikTokCatalogue;
    // The library's own destinations only, with the given collection preselected; none: no choice.
    std::function<QCoro::Task<std::optional<LibraryDestinationChoice>>(QWidget* context, std::optional<QString> collectionId)>
        chooseDestination;
    // Fills the detail dialog's row-menu entries of other subsystems; an unset entry stays out.
    std::function<void(DownloadItemMenuServices& menu)> menuEntries;
    // An item's analysis with its site's cookies file and the execution's options (engine, proxy,
    // browser cookies, the source page's title); none: the screen's plain analysis.
    std::function<QFuture<Result<VideoInfo>>(QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options)>
        analyseWith;
    // The quick download sheet over the analysis a one-click execution waits with: for the
    // platform of the execution's link, proposing the preset that matched nothing. None: the
    // screen's own sheet.
    std::function<QCoro::Task<std::optional<DownloadConfig>>(QWidget* context, VideoInfo info, QString sourceUrl,
                                                             FormatPresetExtended preset)>
        chooseHeroOptions;
    // The proxy an item's analysis goes through, taken once per item from the user's rotation or
    // single proxy; none: the settings' single proxy.
    std::function<std::optional<QString>()> resolveProxy;
};

// The home screen's executions, as children of the screen: their runtime starts each claimed item
// through the screen's own start road (analysed, planned with its preset without asking, and
// started as a member of the execution's download group), a one-click execution whose preset
// matched nothing opens its options chooser, and the download list's execution rows, their menu
// and the detail dialog carry out the commands handed back.
ExecutionCommands composeHomeExecutions(ProviderContainer& container, HomeScreen& screen, const HomeExecutionHooks& hooks);

// One output of a TikTok post started with its chosen quality through the screen's start road, in
// the route its post took when `routed`. A screen that went away before the start cancels it, and
// one that goes while the start waits withdraws it at that wait, so no download is made for it.
QCoro::Task<DownloadStartResult> startHomeExecutionOutput(QPointer<HomeScreen> screen, VideoInfo info, Quality quality,
                                                          DownloadConfig config, std::optional<QString> basePath,
                                                          DownloadCallContext context, std::optional<QString> proxyUrl,
                                                          bool routed);

// The execution a clicked notice asks for (the pending one of source execution, also one asked
// before home was built) is taken, set to none again and opened by the views; one that no longer
// exists opens nothing.
void openPendingExecutions(ProviderContainer& container, HomeExecutionViews* views,
                           std::shared_ptr<PlaylistExecutionRepository> repository);

} // namespace tarvo
