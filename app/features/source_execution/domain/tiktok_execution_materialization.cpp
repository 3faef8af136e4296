/*
 * Turns one TikTok execution item into started downloads. The stored options pick items from a
 * freshly fetched catalogue, each picked item becomes a quality with a replayable key and a label,
 * and the downloads are then started one after another. The ids started so far are the state that
 * matters: cancellation, a refused start and an exception each pass them to the discard helpers
 * before a result goes back. Options must resolve before the catalogue is fetched, and the
 * collection is kept only once every start has succeeded.
 */
#include "features/source_execution/domain/tiktok_execution_materialization.h"

#include "core/errors/app_exception.h"
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "features/library/domain/entities/library_organization_context.h"
#include "features/source_execution/domain/tiktok_execution_options_resolver.h"

namespace tarvo {

namespace {

using TemOutcome = PlaylistMaterializationOutcome;

PlaylistMaterializationResult temResult(TemOutcome outcome, std::optional<QString> error = std::nullopt)
{
    PlaylistMaterializationResult result;
    result.outcome = outcome;
    result.errorMessage = std::move(error);
    return result;
}

// Takes the first match in catalogue order, so later items with the same selector are ignored.
// Items without variant data never match here, which is why some callers fall back to other tests.
std::optional<GalleryDlItem> temFirstVariant(const QList<GalleryDlItem>& items, TikTokMediaSelector selector)
{
    for (const GalleryDlItem& item : items)
        if (item.tiktokVariant && item.tiktokVariant->selector == selector)
            return item;
    return std::nullopt;
}

QString temExtension(const GalleryDlItem& item)
{
    return item.extension.toLower();
}

// Blank text counts as absent, so a value_or chain moves on to its next candidate; anything else
// comes back trimmed.
std::optional<QString> temNonBlank(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

} // namespace

QList<GalleryDlItem> selectTikTokCatalogItemsForOptions(const GalleryDlInfo& catalogue, const TikTokDownloadOptions& options)
{
    const QList<GalleryDlItem>& items = catalogue.items;
    QList<GalleryDlItem> selected;
    if (options.hdVideo) {
        std::optional<GalleryDlItem> hd = temFirstVariant(items, TikTokMediaSelector::hdVideoNoWatermark);
        // Only HD video has this fallback among the video options. SD and watermarked video are
        // left out when the catalogue has no item with exactly that selector.
        if (!hd)
            hd = selectPreferredTikTokVideo(items);
        if (hd)
            selected << *hd;
    }
    if (options.sdVideo)
        if (const auto sd = temFirstVariant(items, TikTokMediaSelector::sdVideoNoWatermark))
            selected << *sd;
    if (options.watermarkedVideo)
        if (const auto marked = temFirstVariant(items, TikTokMediaSelector::videoWithWatermark))
            selected << *marked;
    if (options.mp3Audio) {
        std::optional<GalleryDlItem> audio = temFirstVariant(items, TikTokMediaSelector::originalAudio);
        // Without a tagged original audio, the first item with an audio extension stands in, and
        // the search stops there so that at most one audio output is chosen.
        if (!audio)
            for (const GalleryDlItem& item : items)
                if (isAudioExtension(temExtension(item))) {
                    audio = item;
                    break;
                }
        if (audio)
            selected << *audio;
    }
    if (options.photos) {
        QList<GalleryDlItem> photos;
        for (const GalleryDlItem& item : items)
            if (item.tiktokVariant && item.tiktokVariant->selector == TikTokMediaSelector::photo)
                photos << item;
        // Extensions are consulted only when no item is tagged as a photo. With one tagged photo
        // and two untagged JPGs, just the tagged one is selected; with no tags, all images are, in
        // catalogue order.
        if (photos.isEmpty())
            for (const GalleryDlItem& item : items)
                if (isImageExtension(temExtension(item)))
                    photos << item;
        selected << photos;
    }
    return selected;
}

// A tagged item is keyed by its own replay selector. An untagged one is keyed by its extension,
// and a photo also needs its position in the catalogue because several can share a post.
QString tiktokCatalogQualityKey(const GalleryDlInfo& catalogue, const GalleryDlItem& item)
{
    if (item.tiktokVariant)
        return QStringLiteral("gallerydl:") + item.tiktokVariant->replaySelector();
    const QString extension = temExtension(item);
    if (isVideoExtension(extension))
        return QStringLiteral("gallerydl:tiktok:video");
    if (isAudioExtension(extension))
        return QStringLiteral("gallerydl:tiktok:audio");
    int photo = 0;
    for (const GalleryDlItem& listed : catalogue.items) {
        if (!isImageExtension(temExtension(listed)))
            continue;
        // Counts images only, starting at 1: in a catalogue of one MP4 followed by two JPGs, the
        // second JPG gets photo:2 although it is the third item.
        ++photo;
        // Index and URL must both agree, so an item taken from another catalogue does not borrow a
        // number by matching just one of them.
        if (listed.index == item.index && listed.url == item.url)
            return QStringLiteral("gallerydl:tiktok:photo:") + QString::number(photo);
    }
    throw StateError(QStringLiteral("TikTok photo is not present in its resolved catalog"));
}

QString tiktokCatalogQualityLabel(const GalleryDlInfo& catalogue, const GalleryDlItem& item)
{
    if (item.tiktokVariant)
        return item.tiktokVariant->displayLabel();
    const QString extension = temExtension(item);
    if (isAudioExtension(extension))
        return QStringLiteral("MP3 audio");
    if (!isImageExtension(extension))
        return QStringLiteral("HD video");
    // Reuses the number at the end of the key, so "gallerydl:tiktok:photo:2" reads "Photo 2" and
    // the label cannot drift from the key. It also inherits the key's exception for an unlisted
    // photo.
    return QStringLiteral("Photo ") + tiktokCatalogQualityKey(catalogue, item).section(QLatin1Char(':'), -1);
}

// Either platform field is enough, whatever its letter case, so a TikTok item inside a session of
// another platform still qualifies.
bool TikTokExecutionMaterializer::isTikTokItem(const PlaylistExecutionSession& session, const PlaylistExecutionItem& item)
{
    const QString tiktok = QStringLiteral("tiktok");
    return session.sourcePlatform.toLower() == tiktok || item.sourcePlatform.toLower() == tiktok;
}

QCoro::Task<> TikTokExecutionMaterializer::discardStarted(QList<qint64> ids) const
{
    // Runs one removal at a time in start order. If the second of three throws, the third is not
    // attempted.
    for (qint64 id : ids) {
        QCoro::Task<> discarding = m_deps.discard(id);
        co_await std::move(discarding);
    }
}

QCoro::Task<std::optional<QString>> TikTokExecutionMaterializer::discardAll(QList<qint64> ids) const
{
    try {
        QCoro::Task<> discarding = discardStarted(std::move(ids));
        co_await std::move(discarding);
    } catch (const std::exception& error) {
        // Returning the text lets a failing caller add it to its own message instead of having the
        // first failure replaced by this one.
        co_return readableMessage(error);
    }
    co_return std::nullopt;
}

// A discard that fails is told with the item's failure instead of being lost.
QCoro::Task<PlaylistMaterializationResult> TikTokExecutionMaterializer::failAfterDiscard(QList<qint64> started,
                                                                                         QString message) const
{
    QCoro::Task<std::optional<QString>> discarding = discardAll(std::move(started));
    const std::optional<QString> left = co_await std::move(discarding);
    if (left)
        message += QStringLiteral(" (the outputs already started could not all be removed: %1)").arg(*left);
    co_return temResult(TemOutcome::failed, message);
}

// Arguments are taken by value because the coroutine keeps using them after suspensions, when the
// caller's own objects may be gone. The dependencies are reached through this object, which must
// therefore outlive the returned task.
QCoro::Task<PlaylistMaterializationResult> TikTokExecutionMaterializer::materialize(PlaylistExecutionSession session,
                                                                                    PlaylistExecutionItem item,
                                                                                    VideoPreview preview) const
{
    const std::optional<TikTokExecutionOptionsResolution> resolved =
        TikTokExecutionOptionsResolver::tryResolve(item.requestedPresetJson.value_or(session.defaultPresetJson));
    if (!resolved)
        co_return temResult(TemOutcome::failed,
                            QStringLiteral("TikTok download options are unavailable. Please try this item again."));
    // With no mounted callback the work is treated as still wanted, so it is never cancelled on
    // that account.
    const auto mounted = m_deps.mounted ? m_deps.mounted : std::function<bool()>([] { return true; });
    // Declared outside the try block so that the failure path after it still knows which downloads
    // to discard.
    QList<qint64> started;
    std::optional<QString> failure;
    try {
        const QString url = item.canonicalUrl;
        // One route for the catalogue and every output of the post.
        const std::optional<QString> proxyUrl = m_deps.captureProxyUrl ? m_deps.captureProxyUrl() : std::nullopt;
        QCoro::Task<GalleryDlInfo> refreshing = m_deps.refreshCatalogue(url, proxyUrl);
        const GalleryDlInfo catalogue = co_await std::move(refreshing);
        // The owner may have gone while the catalogue was being fetched. No download has been
        // started yet, so there is nothing to discard.
        if (!mounted())
            co_return temResult(TemOutcome::cancelled);
        if (m_deps.rememberCatalogue)
            m_deps.rememberCatalogue(url, catalogue, proxyUrl);
        const QList<GalleryDlItem> outputs = selectTikTokCatalogItemsForOptions(catalogue, resolved->options);
        // A post that simply lacks the requested kinds of output is reported as skipped, not
        // failed.
        if (outputs.isEmpty())
            co_return temResult(TemOutcome::skipped);

        VideoInfo info;
        info.url = url;
        // The title comes from the catalogue, then the preview, then a fixed text, with blank ones
        // passed over.
        info.title = temNonBlank(catalogue.title).value_or(temNonBlank(preview.title).value_or(QStringLiteral("TikTok post")));
        info.thumbnail = catalogue.thumbnail ? catalogue.thumbnail : preview.thumbnailUrl;
        info.extractor = QStringLiteral("tiktok");
        info.platform = QStringLiteral("tiktok");
        info.description = catalogue.description;
        if (catalogue.duration)
            info.duration = std::chrono::duration_cast<std::chrono::microseconds>(*catalogue.duration);
        info.uploadDate = catalogue.uploadDate;
        info.uploader = catalogue.uploader ? catalogue.uploader : preview.uploader;
        info.downloadMethod = QStringLiteral("gallerydl");
        info.isLive = false;
        // All qualities are listed before the first start, so every download receives the same
        // complete description of the post.
        for (const GalleryDlItem& output : outputs) {
            Quality quality;
            quality.qualityText = tiktokCatalogQualityLabel(catalogue, output);
            quality.size = output.filesize ? QString::number(*output.filesize) + QStringLiteral(" bytes") : QString();
            // This field carries the catalogue key rather than an address, which lets the output
            // be identified again in a catalogue.
            quality.encryptedUrl = tiktokCatalogQualityKey(catalogue, output);
            const QString extension = temExtension(output);
            quality.mediaType = isVideoExtension(extension)   ? MediaType::video
                                : isAudioExtension(extension) ? MediaType::audio
                                                              : MediaType::image;
            quality.filesizeBytes = output.filesize;
            info.availableQualities << quality;
        }

        // One post: every output shares its selection, the execution's collection and its group.
        PlaylistContextEntry group{session.downloadGroupId(), session.title, int(item.position)};
        const DownloadCallContext post =
            LibraryOrganizationContext::run(DownloadCallContext{}.forTikTokPost(url), session.resolvedCollectionId)
                .withPlaylistContext(info.downloadTargetUrl(), group);
        std::optional<QString> basePath;
        // A requested folder uses the collection's path. If that path is missing or empty, no
        // override is set, and the preset's save location is not used in its place; the preset
        // counts only when no folder was requested.
        if (session.createFolder && session.resolvedCollectionPath && !session.resolvedCollectionPath->isEmpty())
            basePath = session.resolvedCollectionPath;
        else if (!session.createFolder && resolved->advancedPreset)
            basePath = resolved->advancedPreset->saveLocation;
        for (const Quality& quality : std::as_const(info.availableQualities)) {
            // An abandoned post takes its outputs away; one that cannot be removed fails the
            // item below, with the outputs still there named in its message.
            if (!mounted()) {
                // A removal that throws here leaves for the catch below, so the item ends as
                // failed instead of cancelled.
                QCoro::Task<> discarding = discardStarted(started);
                co_await std::move(discarding);
                co_return temResult(TemOutcome::cancelled);
            }
            DownloadConfig config;
            if (resolved->advancedPreset && m_deps.presetConfig) {
                config = m_deps.presetConfig(*resolved->advancedPreset, quality);
            } else {
                // The selection is narrowed to this one quality, since the shared description
                // lists every output of the post.
                config.selectedQualities = {quality};
                config.qualityIntent = DownloadQualityIntent::recommended;
            }
            QCoro::Task<DownloadStartResult> starting = m_deps.start(info, quality, config, basePath, post, proxyUrl);
            const DownloadStartResult result = co_await std::move(starting);
            if (result.cancelled) {
                QCoro::Task<> discarding = discardStarted(started);
                co_await std::move(discarding);
                co_return temResult(TemOutcome::cancelled);
            }
            // A start without an id is treated as a failure too, because later steps could neither
            // report that download nor discard it.
            if (!result.started || !result.downloadId) {
                QCoro::Task<PlaylistMaterializationResult> failing =
                    failAfterDiscard(started, result.errorMessage.value_or(QStringLiteral("tiktok_output_start_failed")));
                co_return co_await std::move(failing);
            }
            // Recorded only after success, so the discard list holds just ids that really started.
            // If the third of three starts fails, the first two are removed.
            started << *result.downloadId;
        }
        // Waits until every output has started, so a post that fails partway does not mark the
        // collection as in use. An exception from this call still discards all the outputs.
        if (session.createFolder && session.resolvedCollectionId && m_deps.keepCollection) {
            QCoro::Task<> keeping = m_deps.keepCollection(*session.resolvedCollectionId);
            co_await std::move(keeping);
        }
        PlaylistMaterializationResult queued = temResult(TemOutcome::queued);
        queued.downloadIds = started;
        co_return queued;
    } catch (const std::exception& error) {
        // Only the text is kept here because C++ does not allow co_await inside a catch handler;
        // the discarding happens after the block.
        failure = readableMessage(error);
        appLogger().error(QStringLiteral("[TikTok source execution] %1 failed").arg(item.videoId), *failure);
    }
    QCoro::Task<PlaylistMaterializationResult> failing = failAfterDiscard(started, *failure);
    co_return co_await std::move(failing);
}

} // namespace tarvo
