#pragma once

#include "features/downloads/domain/entities/gallery_dl_info.h"
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/download_start_result.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/entities/video_preview.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/source_analysis/domain/entities/tiktok_download_options.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_values.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The outputs of a TikTok post that the options ask for, in start order: HD video (else the best
// other video), SD video, watermarked video, audio, then the photos. One item may be picked twice.
QList<GalleryDlItem> selectTikTokCatalogItemsForOptions(const GalleryDlInfo& catalogue, const TikTokDownloadOptions& options);
// The quality id a download of that output stores ("gallerydl:tiktok:photo:2"); throws a state
// error for a photo that is not in its catalogue.
QString tiktokCatalogQualityKey(const GalleryDlInfo& catalogue, const GalleryDlItem& item);
QString tiktokCatalogQualityLabel(const GalleryDlInfo& catalogue, const GalleryDlItem& item);

// An execution item of a TikTok post: the post resolved again into its outputs, the wanted ones
// each started as a download of the post, and either all of them kept or none (the started ones
// cancelled and deleted with their files).
class TikTokExecutionMaterializer {
public:
    struct Dependencies {
        // The proxy the whole post goes through, taken once when its item begins; none: direct.
        std::function<std::optional<QString>()> captureProxyUrl;
        std::function<QCoro::Task<GalleryDlInfo>(QString url, std::optional<QString> proxyUrl)> refreshCatalogue;
        // Hands the fresh catalogue to the downloads so they reuse it.
        std::function<void(QString url, GalleryDlInfo catalogue, std::optional<QString> proxyUrl)> rememberCatalogue;
        std::function<QCoro::Task<DownloadStartResult>(VideoInfo info, Quality quality, DownloadConfig config,
                                                       std::optional<QString> basePathOverride,
                                                       DownloadCallContext context, std::optional<QString> proxyUrl)>
            start;
        // Cancels the download, then deletes it with its file and history row; throws on failure.
        std::function<QCoro::Task<>(qint64 downloadId)> discard;
        std::function<bool()> mounted;
        // Tells the library the execution's provisional collection is in use.
        std::function<QCoro::Task<>(QString collectionId)> keepCollection;
        // The download options an advanced preset gives one output; none: the recommended
        // options of that output alone.
        std::function<DownloadConfig(const FormatPresetExtended& preset, const Quality& quality)> presetConfig;
    };

    explicit TikTokExecutionMaterializer(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

    static bool isTikTokItem(const PlaylistExecutionSession& session, const PlaylistExecutionItem& item);
    QCoro::Task<PlaylistMaterializationResult> materialize(PlaylistExecutionSession session, PlaylistExecutionItem item,
                                                           VideoPreview preview) const;

private:
    // Removes the outputs started so far; the first failure stops it and goes to the caller.
    QCoro::Task<> discardStarted(QList<qint64> ids) const;
    // The same, telling the failure instead of raising it.
    QCoro::Task<std::optional<QString>> discardAll(QList<qint64> ids) const;
    QCoro::Task<PlaylistMaterializationResult> failAfterDiscard(QList<qint64> started, QString message) const;

    Dependencies m_deps;
};

} // namespace tarvo
