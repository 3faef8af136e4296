#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/extract_video_info_options.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/entities/video_preview.h"
#include "features/home/presentation/home/pending_hero_choices.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_values.h"

#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class HomeScreen;
class PlaylistContextStamps;
class PlaylistExecutionRepository;

// What one claimed item of an execution starts with: the executions' records, the group stamps of
// the queue, the choices one-click executions wait with, the item's analysis with a cookies file
// and options (none: the screen's plain analysis) and the proxy its analysis and its downloads go
// through (none: the settings' single proxy).
struct HomeExecutionItemStart {
    std::shared_ptr<PlaylistExecutionRepository> repository;
    std::shared_ptr<PlaylistContextStamps> playlistContext;
    std::shared_ptr<PendingHeroChoices> heroChoices;
    std::function<QFuture<Result<VideoInfo>>(QString url, std::optional<QString> cookiesFile, ExtractVideoInfoOptions options)>
        analyseWith;
    std::function<std::optional<QString>()> resolveProxy;
};

// The page an article's media was found on, for an item of an unknown site whose media was read
// out of the page's structured data: the page is analysed, and the media found there preferred.
// None for every other item, and when the page is the media's own address.
std::optional<QString> structuredArticleSourcePageUrl(const std::optional<QString>& canonicalMediaId,
                                                      const std::optional<QString>& canonicalUrl,
                                                      const std::optional<QString>& rawUrl,
                                                      const std::optional<QString>& sourcePlatform);

// One claimed item through the screen's own start road: analysed with the execution's options and
// its site's cookies (a one-click execution waiting with an analysis starts from that analysis),
// planned with its preset without asking, and started as a member of the execution's download
// group, filed in its collection and player playlist. Its analysis and its downloads take one
// route of the user's proxies; the preview names the item when its listing did not.
QCoro::Task<PlaylistMaterializationResult> startHomeExecutionItem(QPointer<HomeScreen> screen, HomeExecutionItemStart services,
                                                                  PlaylistExecutionSession session, PlaylistExecutionItem item,
                                                                  VideoPreview preview = {});

} // namespace tarvo
