// An execution item of a TikTok post: the wanted outputs of its catalogue chosen, labelled and
// started as one post, and none of them left behind when one fails to start.

#include "core/errors/general_errors.h"
#include "features/source_execution/domain/tiktok_execution_materialization.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Without a selector the item carries no variant, so the selection has just the extension to go
// by.
GalleryDlItem tpmItem(int index, const QString& extension, std::optional<TikTokMediaSelector> selector = std::nullopt,
                      std::optional<int> photo = std::nullopt)
{
    GalleryDlItem item;
    item.index = index;
    item.url = QStringLiteral("https://cdn.test/%1.%2").arg(index).arg(extension);
    item.extension = extension;
    if (selector)
        item.tiktokVariant = TikTokVariantIdentity{*selector, QStringLiteral("field"), photo};
    // Item 2 has no size, which gives the tests an output of unknown size; the others get 1000
    // bytes times their index.
    if (index != 2)
        item.filesize = 1000 * index;
    return item;
}

// A photo post as the catalogue lists it: three photos and the post's sound.
GalleryDlInfo tpmPhotoPost()
{
    GalleryDlInfo post;
    post.url = QStringLiteral("https://www.tiktok.com/@maker/photo/7300000000000000001");
    post.title = QStringLiteral("  Three pictures ");
    // The sound is listed last although it is expected to start first, so the tests can tell start
    // order from catalogue order.
    post.items << tpmItem(1, QStringLiteral("jpg"), TikTokMediaSelector::photo, 1)
               << tpmItem(2, QStringLiteral("jpeg"), TikTokMediaSelector::photo, 2)
               << tpmItem(3, QStringLiteral("webp"), TikTokMediaSelector::photo, 3)
               << tpmItem(4, QStringLiteral("mp3"), TikTokMediaSelector::originalAudio);
    return post;
}

// Callers pass bare booleans in the order HD video, MP3, photos: (false, true, true) wants the
// sound and the photos but no video.
TikTokDownloadOptions tpmOptions(bool hd, bool mp3, bool photos)
{
    TikTokDownloadOptions options;
    options.hdVideo = hd;
    options.mp3Audio = mp3;
    options.photos = photos;
    return options;
}

// Stands in for everything the materializer depends on and records what it was asked to do. Its
// callbacks point back at this object, so it must stay in place while a run is under way.
struct TpmRun {
    GalleryDlInfo catalogue = tpmPhotoPost();
    // Includes starts that fail or are withdrawn, since each is recorded before its result is
    // chosen.
    QList<std::pair<Quality, DownloadCallContext>> starts;
    QList<qint64> discarded;
    // Counts starts from 1, so 2 fails the second one; -1 matches no start.
    int failAt = -1;
    // The start that is abandoned, and the number of starts after which the screen is gone.
    int cancelAt = -1;
    // A negative value keeps the screen present throughout. With 1 it is there before the first
    // start and gone after it.
    int goneAfter = -1;
    // Forms the proxy port: the first route is 8001, and a second would be 8002 and show up in
    // proxies.
    int routesTaken = 0;
    // The proxy of the catalogue refresh, then of each start.
    QStringList proxies;
    bool discardFails = false;

    TikTokExecutionMaterializer materializer()
    {
        TikTokExecutionMaterializer::Dependencies deps;
        deps.captureProxyUrl = [this] {
            ++routesTaken;
            return std::optional<QString>(QStringLiteral("http://127.0.0.1:%1").arg(8000 + routesTaken));
        };
        deps.refreshCatalogue = [this](QString, std::optional<QString> proxyUrl) -> QCoro::Task<GalleryDlInfo> {
            proxies << proxyUrl.value_or(QString());
            co_return catalogue;
        };
        deps.start = [this](VideoInfo, Quality quality, DownloadConfig, std::optional<QString>, DownloadCallContext context,
                            std::optional<QString> proxyUrl) -> QCoro::Task<DownloadStartResult> {
            proxies << proxyUrl.value_or(QString());
            // Recorded first, so the size is the number of this start, which the checks below and
            // the returned id use: the first start gets 101, the second 102.
            starts.append({quality, context});
            if (int(starts.size()) == failAt)
                co_return DownloadStartResult::failed(QStringLiteral("disk full"));
            if (int(starts.size()) == cancelAt)
                co_return DownloadStartResult::cancelledStart();
            co_return DownloadStartResult::startedWith(100 + starts.size(), std::nullopt);
        };
        deps.discard = [this](qint64 id) -> QCoro::Task<> {
            // Throws before recording, so discarded lists just the downloads that were really
            // taken away.
            if (discardFails)
                throw StateError(QStringLiteral("file is busy"));
            discarded << id;
            co_return;
        };
        deps.mounted = [this] { return goneAfter < 0 || int(starts.size()) < goneAfter; };
        return TikTokExecutionMaterializer(deps);
    }

    // Carries the options as JSON text in the session, as the materializer reads them, and waits
    // for the result. The temporary materializer lives until the end of the return expression, so
    // it outlasts the awaited task.
    PlaylistMaterializationResult run(const QString& optionsJson)
    {
        PlaylistExecutionSession session;
        session.id = QStringLiteral("exec-1");
        session.title = QStringLiteral("Maker");
        session.sourcePlatform = QStringLiteral("tiktok");
        session.defaultPresetJson = optionsJson;
        PlaylistExecutionItem item;
        item.canonicalUrl = catalogue.url;
        item.videoId = QStringLiteral("7300000000000000001");
        item.position = 2;
        return awaitTask(materializer().materialize(session, item, VideoPreview{}));
    }
};

QString tpmJson(const TikTokDownloadOptions& options)
{
    return QString::fromUtf8(options.toJsonText());
}

} // namespace

TEST(TikTokPostOutputs, PicksTheWantedOutputsInStartOrderWithTheirIdsAndLabels)
{
    GalleryDlInfo untagged;
    untagged.items << tpmItem(1, QStringLiteral("PNG")) << tpmItem(2, QStringLiteral("mp4")) << tpmItem(3, QStringLiteral("jpg"))
                   << tpmItem(4, QStringLiteral("m4a"));
    const QList<GalleryDlItem> photos = selectTikTokCatalogItemsForOptions(untagged, tpmOptions(false, false, true));
    ASSERT_EQ(photos.size(), 2);
    // The number in the key is the place among the photos, not the catalogue index: the jpg has
    // index 3 but is photo 2, because the mp4 between them does not count.
    EXPECT_EQ(tiktokCatalogQualityKey(untagged, photos.at(1)), QStringLiteral("gallerydl:tiktok:photo:2"));
    EXPECT_EQ(tiktokCatalogQualityLabel(untagged, photos.at(0)), QStringLiteral("Photo 1"));
    EXPECT_EQ(tiktokCatalogQualityLabel(untagged, photos.at(1)), QStringLiteral("Photo 2"));

    // No HD variant: the best other video; the audio by its extension.
    const QList<GalleryDlItem> all = selectTikTokCatalogItemsForOptions(untagged, tpmOptions(true, true, false));
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(tiktokCatalogQualityKey(untagged, all.at(0)), QStringLiteral("gallerydl:tiktok:video"));
    // The item is an m4a; the label names the kind of output, not the file's extension.
    EXPECT_EQ(tiktokCatalogQualityLabel(untagged, all.at(1)), QStringLiteral("MP3 audio"));

    const GalleryDlInfo post = tpmPhotoPost();
    const QList<GalleryDlItem> tagged = selectTikTokCatalogItemsForOptions(post, tpmOptions(true, true, true));
    // HD video is wanted too, but the post has none, so the four are the sound followed by the
    // three photos.
    ASSERT_EQ(tagged.size(), 4);
    EXPECT_EQ(tiktokCatalogQualityKey(post, tagged.first()), QStringLiteral("gallerydl:tiktok:audio"));
    EXPECT_EQ(tiktokCatalogQualityKey(post, tagged.last()), QStringLiteral("gallerydl:tiktok:photo:3"));

    GalleryDlItem stranger = tpmItem(9, QStringLiteral("gif"));
    // An item that is not in the catalogue has no key, and asking for one throws instead of making
    // one up.
    EXPECT_THROW(tiktokCatalogQualityKey(untagged, stranger), StateError);
}

TEST(TikTokPostMaterialization, PhotosAndSoundStartAsFourDownloadsOfOnePost)
{
    TpmRun run;
    const PlaylistMaterializationResult result = run.run(tpmJson(tpmOptions(false, true, true)));
    EXPECT_EQ(result.outcome, PlaylistMaterializationOutcome::queued);
    // Ids follow start order: 101 is the sound and 102 to 104 are the photos.
    EXPECT_EQ(result.downloadIds, (QList<qint64>{101, 102, 103, 104}));
    ASSERT_EQ(run.starts.size(), 4);
    EXPECT_EQ(run.starts.first().first.mediaType, MediaType::audio);
    // The second start is photo 1, whose size is 1000; the third is photo 2, the item without a
    // size.
    EXPECT_EQ(run.starts.at(1).first.size, QStringLiteral("1000 bytes"));
    // An output of unknown size shows no size.
    EXPECT_EQ(run.starts.at(2).first.size, QString());
    const DownloadCallContext& first = run.starts.first().second;
    // Checked before the dereference below, and so that the comparisons in the loop cannot pass on
    // empty values.
    ASSERT_TRUE(first.sourceIdentity && first.playlist);
    // Comes from the position 2 that run() gives the item.
    EXPECT_EQ(first.playlist->entry.groupIndex, 2);
    for (const auto& [quality, context] : std::as_const(run.starts)) {
        EXPECT_EQ(context.sourceIdentity, first.sourceIdentity) << quality.qualityText.toStdString();
        EXPECT_EQ(context.playlist, first.playlist);
    }
    EXPECT_TRUE(run.discarded.isEmpty());
    // One route for the whole post: its catalogue and each of its outputs.
    EXPECT_EQ(run.routesTaken, 1);
    // Five entries: one catalogue refresh and four starts, all through the first captured route.
    EXPECT_EQ(run.proxies, QStringList(5, QStringLiteral("http://127.0.0.1:8001")));
}

TEST(TikTokPostMaterialization, NothingOfThePostStaysWhenAnOutputFailsToStart)
{
    TpmRun run;
    run.failAt = 2;
    const PlaylistMaterializationResult failed = run.run(tpmJson(tpmOptions(false, true, true)));
    EXPECT_EQ(failed.outcome, PlaylistMaterializationOutcome::failed);
    EXPECT_EQ(failed.errorMessage, QStringLiteral("disk full"));
    // The sound had started as 101 when photo 1 failed. It is taken away, and photos 2 and 3 are
    // never tried.
    EXPECT_EQ(run.discarded, (QList<qint64>{101}));
    EXPECT_EQ(run.starts.size(), 2);

    // A discard that fails is told with the failure.
    TpmRun stuck;
    stuck.failAt = 2;
    stuck.discardFails = true;
    const PlaylistMaterializationResult told = stuck.run(tpmJson(tpmOptions(false, true, true)));
    ASSERT_TRUE(told.errorMessage);
    // The start's own error comes first and the failed discard is added to it, so neither reason
    // hides the other.
    EXPECT_TRUE(told.errorMessage->startsWith(QStringLiteral("disk full")));
    EXPECT_TRUE(told.errorMessage->contains(QStringLiteral("file is busy")));
}

// A post abandoned half way (the screen gone, a start withdrawn) takes its outputs away and ends
// cancelled; when they cannot be removed it fails with the reason instead, so that what stayed
// behind is told.
TEST(TikTokPostMaterialization, AnAbandonedPostWhoseOutputsCannotBeRemovedFailsWithTheReason)
{
    struct Case {
        const char* name;
        int cancelAt;
        int goneAfter;
        qsizetype starts;
    };
    // With the screen gone, one start succeeds and no second is tried. With a withdrawn start, the
    // second is recorded but yields no download. Both leave 101 as the one output to remove.
    for (const Case& c : {Case{"the screen gone", -1, 1, 1}, Case{"a start withdrawn", 2, -1, 2}}) {
        SCOPED_TRACE(c.name);
        TpmRun run;
        run.cancelAt = c.cancelAt;
        run.goneAfter = c.goneAfter;
        const PlaylistMaterializationResult cancelled = run.run(tpmJson(tpmOptions(false, true, true)));
        EXPECT_EQ(cancelled.outcome, PlaylistMaterializationOutcome::cancelled);
        EXPECT_EQ(run.discarded, (QList<qint64>{101}));

        TpmRun stuck;
        stuck.cancelAt = c.cancelAt;
        stuck.goneAfter = c.goneAfter;
        stuck.discardFails = true;
        const PlaylistMaterializationResult failed = stuck.run(tpmJson(tpmOptions(false, true, true)));
        EXPECT_EQ(failed.outcome, PlaylistMaterializationOutcome::failed);
        ASSERT_TRUE(failed.errorMessage);
        EXPECT_TRUE(failed.errorMessage->contains(QStringLiteral("file is busy"))) << failed.errorMessage->toStdString();
        EXPECT_EQ(stuck.starts.size(), c.starts) << "nothing more of the post starts";
    }
}

TEST(TikTokPostMaterialization, UnreadableOptionsFailAndAPostWithoutTheWantedOutputsIsSkipped)
{
    TpmRun unreadable;
    // This is valid JSON, but an array instead of an object of options, so the item fails with a
    // message for the user.
    const PlaylistMaterializationResult failed = unreadable.run(QStringLiteral("[]"));
    EXPECT_EQ(failed.outcome, PlaylistMaterializationOutcome::failed);
    EXPECT_EQ(failed.errorMessage, QStringLiteral("TikTok download options are unavailable. Please try this item again."));

    TpmRun videoOnly;
    // Wants HD video alone from a post of photos and sound. Nothing matches, which counts as
    // skipped, not failed, and no download starts.
    const PlaylistMaterializationResult skipped = videoOnly.run(tpmJson(tpmOptions(true, false, false)));
    EXPECT_EQ(skipped.outcome, PlaylistMaterializationOutcome::skipped);
    EXPECT_TRUE(videoOnly.starts.isEmpty());
}
