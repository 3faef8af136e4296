/*
 * Checks how a download is turned into words, icons, badges and row geometry, without opening a
 * window. The tests build a DownloadEntity with the download() helper, change the fields under
 * test and compare what the display functions return. The row tests pass an entity and a
 * DownloadRowState to DownloadRowPainter::layout, then measure the returned rectangles or feed
 * their centres back into hitTest, so painting and clicking are held to the same geometry.
 * Expected words come mostly from the process-wide Localization instance, so they follow whichever
 * language is loaded when a test runs.
 */
#include "core/l10n/localization.h"
#include "core/utils/file_utils.h"
#include "features/downloads/domain/entities/retry_download_plan.h"
#include "features/home/presentation/list/download_display.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_row_painter.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Looks the key up at the moment of the call, so an expectation built before a language is loaded
// keeps the earlier words.
QString tr(const char* key) { return Localization::instance().tr(QString::fromLatin1(key)); }

// Leaves the URL, title, quality label and download method at their defaults; a test that depends
// on one of them sets it itself. A total of 0 stands for a size that is not known.
DownloadEntity download(DownloadStatus status, qint64 done = 0, qint64 total = 0)
{
    DownloadEntity d;
    d.id = 5;
    d.filename = QStringLiteral("clip.mp4");
    d.status = status;
    d.downloadedBytes = done;
    d.totalBytes = total;
    return d;
}

TEST(DownloadDisplay, ProgressFiguresOnlyWithAKnownTotal)
{
    // Five million bytes have arrived but the total is 0, so no percentage can be worked out and
    // the metric falls back to the plain byte count.
    const DownloadEntity unknownTotal = download(DownloadStatus::paused, 5'000'000, 0);
    EXPECT_FALSE(showsDownloadProgress(unknownTotal));
    EXPECT_EQ(downloadTransferMetric(unknownTotal), FileUtils::formatBytes(5'000'000, 0));
    // 42 of 100 bytes gives 42%, which replaces the byte count as soon as a total is known.
    EXPECT_EQ(downloadTransferMetric(download(DownloadStatus::paused, 42, 100)), QStringLiteral("42%"));
    // A completed download has no metric, although its counts would give a valid 100%.
    EXPECT_EQ(downloadTransferMetric(download(DownloadStatus::completed, 100, 100)), std::nullopt);
    // 0.995 is 99.5 percent and has to round up to 100; cutting off the fraction would give 99.
    EXPECT_EQ(downloadProgressPercent(0.995), 100);
    EXPECT_EQ(downloadProgressPercent(-0.2), 0);
    // NaN compares false with every number, so an ordinary clamp can let it through, and
    // converting it to an integer is undefined. It has to be caught and shown as 0.
    EXPECT_EQ(downloadProgressPercent(std::nan("")), 0);
}

TEST(DownloadDisplay, QualityLabels)
{
    // The stored label is what the entity holds, the shown one what the user reads. A bare bitrate
    // gains its unit and a container name before the resolution is dropped, while "HD 1080p60"
    // passes unchanged. Thirteen letters are cut to twelve, and the capital K in "4K" must not be
    // read as a bitrate.
    struct Case {
        const char* stored;
        QString shown;
    } cases[] = {
        {"320k", "320 kbps"},
        {"MP4 1080p", "1080p"},
        {"HD 1080p60", "HD 1080p60"},
        {"Best audio", tr("navigation.audio")},
        {"abcdefghijklm", "abcdefghijkl"},
        {"4K", "4K"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDownloadQualityLabel(QString::fromLatin1(c.stored)), c.shown) << c.stored;

    DownloadEntity d = download(DownloadStatus::completed);
    // The stored label names a video resolution, but the plan below extracts audio. The plan has
    // to win, or an MP3 file would be listed as 1080p.
    d.qualityLabel = QStringLiteral("1080p");
    RetryDownloadPlan plan;
    plan.extractAudio = true;
    plan.audioFormat = QStringLiteral("mp3");
    plan.audioBitrateKbps = 320;
    // The plan travels inside the entity as JSON, so this also checks that what toJsonString
    // writes can be read back by the label function.
    d.executionPlanJson = plan.toJsonString();
    EXPECT_EQ(effectiveDownloadQualityLabel(d), QStringLiteral("MP3 · 320kbps"));
    // The same plan is still attached, yet a stored label that is already a bitrate takes
    // precedence over it. The spaces around it are trimmed and its own spacing, "320 kbps", is
    // kept.
    d.qualityLabel = QStringLiteral(" 320 kbps ");
    EXPECT_EQ(effectiveDownloadQualityLabel(d), QStringLiteral("320 kbps")) << "a bitrate label stays as stored";
}

TEST(DownloadDisplay, MetadataPartsDropRepeatsAndBrowserLabels)
{
    DownloadEntity d = download(DownloadStatus::completed, 0, 15'000'000);
    // The quality label and the extension of clip.mp4 both say MP4, so the word may appear once,
    // followed by the size.
    d.qualityLabel = QStringLiteral("MP4");
    EXPECT_EQ(downloadMetadataParts(d, false, false), (QStringList{"MP4", FileUtils::formatBytes(15'000'000, 0)}));
    // Each possible part is now taken away: the browser's label is not shown as a quality, a total
    // of 0 gives no size and the name has no extension. The result must be an empty list, not a
    // list of empty strings.
    d.qualityLabel = QStringLiteral("Browser capture");
    d.totalBytes = 0;
    d.filename = QStringLiteral("noextension");
    EXPECT_TRUE(downloadMetadataParts(d, false, false).isEmpty());
    // A title of spaces counts as no title, so the row shows the file name instead of a blank
    // line.
    d.title = QStringLiteral("   ");
    EXPECT_EQ(downloadRowDisplayTitle(d), QStringLiteral("noextension"));
}

TEST(DownloadDisplay, FileTypesSitesAndProvisionalTexts)
{
    DownloadEntity d = download(DownloadStatus::completed);
    d.filename = QStringLiteral("a.opus");
    EXPECT_EQ(getFileIcon(d), QStringLiteral("music_note"));
    // The m4v extension gets the general file icon here, in contrast to opus, which gets the music
    // note. With no colour of its own the file type takes the colour of the download's status.
    d.filename = QStringLiteral("a.m4v");
    EXPECT_EQ(getFileIcon(d), QStringLiteral("insert_drive_file"));
    EXPECT_EQ(getFileTypeColor(Brightness::light, d), getDownloadStatusColor(Brightness::light, d));

    // Scheme and host are lowered to small letters and the port is kept, because another port can
    // be another server. The path and query give way to /favicon.ico.
    EXPECT_EQ(sourceFaviconUri(QStringLiteral("HTTPS://Site.test:8443/watch?v=1")),
              QStringLiteral("https://site.test:8443/favicon.ico"));
    // An ftp address gives no icon address at all, so callers must handle the empty optional.
    EXPECT_EQ(sourceFaviconUri(QStringLiteral("ftp://site.test/x")), std::nullopt);
    EXPECT_EQ(sourceDisplayName(QStringLiteral("Unknown"), QStringLiteral("https://www.example.org/a")),
              QStringLiteral("example.org"));
    // A path that is just "/" is dropped with the scheme, whereas a real path, as in the next
    // check, stays visible to tell pages of one site apart.
    EXPECT_EQ(extractionDisplayUrl(QStringLiteral("https://example.org/")), QStringLiteral("example.org"));
    EXPECT_EQ(extractionDisplayUrl(QStringLiteral("https://example.org/a/b")), QStringLiteral("example.org/a/b"));
    EXPECT_EQ(extractionSourceLabel(QStringLiteral("https://www.example.org/a")), QStringLiteral("example.org"));
}

TEST(DownloadDisplay, StatusLaneAndAccessibleLabel)
{
    // No queue position has been set yet, so the lane shows the bare status and no "#" with a
    // made-up number.
    DownloadEntity queued = download(DownloadStatus::queued);
    EXPECT_EQ(downloadStatusLaneText(queued), tr("downloadStatus.queued"));
    queued.queuePosition = 3;
    EXPECT_EQ(downloadStatusLaneText(queued), tr("downloadStatus.queued") + QStringLiteral(" · #3"));
    DownloadEntity running = download(DownloadStatus::downloading, 25, 100);
    running.title = QStringLiteral("Talk");
    // Title, status and percentage are joined by commas into one phrase for assistive technology;
    // 25 of 100 bytes is read out as 25%.
    EXPECT_EQ(downloadRowSemanticsLabel(running), QStringLiteral("Talk, ") + tr("downloadStatus.active") + QStringLiteral(", 25%"));
}

// The table brand's status words, first match winning: a refresh under way (only while the download
// is active), the disk-full title, the status with its metric or its queue place, the status alone.
TEST(DownloadDisplay, TheTableBrandsStatusWords)
{
    // English is loaded before the table is built, because its expected words are looked up while
    // it is being filled and the last check compares with a literal English text.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    DownloadEntity full = download(DownloadStatus::failed);
    // The code is packed into the stored error message, and the label function has to recover it
    // from there to choose the disk-full title over the plain word for a failure.
    full.errorMessage = DownloadErrorCodeX::toStoredMessage(DownloadErrorCode::diskFull, QStringLiteral("No space left"));
    DownloadEntity queued = download(DownloadStatus::queued);
    queued.queuePosition = 4;
    // The label function receives just the attempt, 2; the limit of 3 shown here has to come from
    // its own side. If that limit changes, this text changes with it.
    const QString retrying = Localization::instance().tr(QStringLiteral("downloads.retrying"), {},
                                                         {{QStringLiteral("attempt"), QStringLiteral("2")}, {QStringLiteral("max"), QStringLiteral("3")}});
    // In this brand the metric and the queue place follow the status after a plain space, " 25%"
    // or " #4", where the status lane puts a middle dot before the place.
    const struct {
        const char* name;
        DownloadEntity download;
        std::optional<int> attempt;
        QString words;
    } cases[] = {
        {"refreshing", download(DownloadStatus::downloading, 25, 100), 2, retrying},
        {"refresh of a finished one", download(DownloadStatus::completed), 2, tr("downloadStatus.completed")},
        {"disk full", full, std::nullopt, tr(DownloadErrorCodeX::titleKey(DownloadErrorCode::diskFull).toLatin1().constData())},
        {"downloading", download(DownloadStatus::downloading, 25, 100), std::nullopt, tr("downloadStatus.active") + QStringLiteral(" 25%")},
        {"paused", download(DownloadStatus::paused, 50, 100), std::nullopt, tr("downloadStatus.paused") + QStringLiteral(" 50%")},
        {"queued", queued, std::nullopt, tr("downloadStatus.queued") + QStringLiteral(" #4")},
        {"failed", download(DownloadStatus::failed), std::nullopt, tr("downloadStatus.failed")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pelkinDownloadStatusLabel(c.download, c.attempt), c.words) << c.name;
    EXPECT_EQ(retrying, QStringLiteral("Retrying 2/3"));
}

TEST(DownloadListStyleRules, PolicyAndGrid)
{
    // An empty list has nothing running, so it must not offer to pause everything.
    EXPECT_FALSE(DownloadManagerActionPolicy::shouldShowPauseAll({}));
    // Neither a paused nor a queued download is running. The pair can be resumed as a whole, and
    // the queued one does not count as something to pause.
    const QList<DownloadEntity> pausedAndQueued{download(DownloadStatus::paused), download(DownloadStatus::queued)};
    EXPECT_TRUE(DownloadManagerActionPolicy::shouldShowResumeAll(pausedAndQueued));
    EXPECT_FALSE(DownloadManagerActionPolicy::shouldShowPauseAll(pausedAndQueued));

    DownloadEntity failed = download(DownloadStatus::failed);
    // The message alone reads like a sign-in problem, but download() sets no address. Without a
    // page to sign in to, both recovery flags must stay false.
    failed.errorMessage = QStringLiteral("Sign in to confirm your age");
    const DownloadRecoveryPresentation none = DownloadManagerActionPolicy::recoveryFor(failed);
    EXPECT_FALSE(none.offersSignIn) << "no page address, no recovery";
    EXPECT_FALSE(none.requiresBrowserContext);

    // These three heights are pinned as exact numbers, so a change to the grid's text sizes or
    // spacing shows up here and has to be made on purpose.
    EXPECT_EQ(DownloadListStyle::gridTitleExtent(), 35);
    EXPECT_EQ(DownloadListStyle::gridBodyExtent(), 72);
    EXPECT_EQ(DownloadListStyle::gridMainAxisExtent(4, 1.0, 1000), 206);
}

TEST(DownloadRowLayoutRules, WideAtExactly980AndClicksLandOnWhatIsPainted)
{
    DownloadRowState state;
    state.brand = Brand::tarvo;
    const DownloadListItem failed{SingleItem{download(DownloadStatus::failed)}};
    // The limit is inclusive: 980 is already wide. The second layout at 979.9 shows that the width
    // is compared unrounded, since rounding would make it 980 as well.
    const DownloadRowLayout wide = DownloadRowPainter::layout(QRectF(0, 0, 980, 73), failed, state);
    EXPECT_TRUE(wide.wide);
    EXPECT_TRUE(wide.showsStatusLane);
    const DownloadRowLayout narrow = DownloadRowPainter::layout(QRectF(0, 0, 979.9, 73), failed, state);
    EXPECT_FALSE(narrow.wide);
    EXPECT_FALSE(narrow.showsStatusLane) << "a failed row has no status lane when narrow";

    EXPECT_EQ(wide.primary, DownloadPrimaryAction::retry);
    // Clicks are resolved from the layout that painting uses, so the centre of each painted
    // control must give that control back. The title has no part of its own and counts as the row,
    // and y = 200 lies below a row 73 high.
    EXPECT_EQ(DownloadRowPainter::hitTest(wide, wide.primaryAction.center()), DownloadRowPart::primaryAction);
    EXPECT_EQ(DownloadRowPainter::hitTest(wide, wide.more.center()), DownloadRowPart::more);
    EXPECT_EQ(DownloadRowPainter::hitTest(wide, wide.thumbnail.center()), DownloadRowPart::thumbnail);
    EXPECT_EQ(DownloadRowPainter::hitTest(wide, wide.selection.center()), DownloadRowPart::selection);
    EXPECT_EQ(DownloadRowPainter::hitTest(wide, wide.title.center()), DownloadRowPart::row);
    EXPECT_EQ(DownloadRowPainter::hitTest(wide, QPointF(10, 200)), DownloadRowPart::none);

    state.selectionMode = true;
    const DownloadRowLayout selecting = DownloadRowPainter::layout(QRectF(0, 0, 980, 73), failed, state);
    EXPECT_FALSE(selecting.more.isValid()) << "no actions in selection mode";

    // The two completed entries differ only in whether the file is missing: with the file in place
    // there is no primary action, without it the button offers to recover the file.
    struct Case {
        DownloadStatus status;
        bool fileMissing;
        DownloadPrimaryAction action;
    } cases[] = {
        {DownloadStatus::downloading, false, DownloadPrimaryAction::pause},
        {DownloadStatus::paused, false, DownloadPrimaryAction::resume},
        {DownloadStatus::queued, false, DownloadPrimaryAction::startNow},
        {DownloadStatus::cancelled, false, DownloadPrimaryAction::retry},
        {DownloadStatus::completed, false, DownloadPrimaryAction::none},
        {DownloadStatus::completed, true, DownloadPrimaryAction::recoverFile},
    };
    for (const Case& c : cases) {
        const DownloadEntity d = download(c.status);
        // Cancelled downloads retry when they can, else offer removal.
        const DownloadPrimaryAction expected =
            c.status == DownloadStatus::cancelled && !d.canRetry() ? DownloadPrimaryAction::remove : c.action;
        EXPECT_EQ(DownloadRowPainter::primaryActionFor(d, c.fileMissing), expected) << int(c.status);
    }
}

// A finished download whose file is gone offers it again: a one-shot post through the browser,
// under the browser's label and mark, anything else downloaded anew under a cloud mark.
TEST(DownloadRowLayoutRules, AMissingFilesButtonShowsTheBrowserForAOneShotPostAndTheCloudOtherwise)
{
    struct Case {
        QString method;
        QString label;
        QString icon;
    } cases[] = {
        {download_method::ytdlp, QStringLiteral("downloads.redownload"), QStringLiteral("cloud_download")},
        {download_method::ytdlpPostOnce, QStringLiteral("home.openBrowser"), QStringLiteral("public")},
        {download_method::nativePostOnce, QStringLiteral("home.openBrowser"), QStringLiteral("public")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString());
        DownloadEntity d = download(DownloadStatus::completed);
        d.downloadMethod = c.method;
        // The label and icon functions are handed recoverFile directly, so this first makes sure a
        // finished download with a missing file really arrives at that action.
        ASSERT_EQ(DownloadRowPainter::primaryActionFor(d, true), DownloadPrimaryAction::recoverFile);
        EXPECT_EQ(DownloadRowPainter::primaryActionLabel(DownloadPrimaryAction::recoverFile, d),
                  Localization::instance().tr(c.label));
        EXPECT_EQ(DownloadRowPainter::primaryActionIcon(DownloadPrimaryAction::recoverFile, d), c.icon);
    }
}

// A live recording carries a stop-and-save button beside its primary action; its lane grows by
// that button and its gap, so the primary action keeps its width and the texts give the room.
TEST(DownloadRowLayoutRules, ALiveRecordingGetsAStopAndSaveButtonInAWiderLane)
{
    struct Case {
        Brand brand;
        double widening;
    } cases[] = {{Brand::tarvo, 42}, {Brand::pelkin, 52}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.brand));
        DownloadRowState state;
        state.brand = c.brand;
        DownloadEntity recorded = download(DownloadStatus::paused);
        recorded.url = QStringLiteral("https://www.youtube.com/watch?v=live1");
        recorded.downloadMethod = download_method::ytdlp;
        // The second entity is a copy that differs only in its plan, which says the stream is not
        // live. Differences between the two layouts can therefore come from the extra button
        // alone.
        DownloadEntity plain = recorded;
        plain.executionPlanJson = QStringLiteral(R"({"isLiveStream":false})");
        // If both entities gave the same answer here, the comparisons below would measure nothing,
        // so the test stops.
        ASSERT_TRUE(recorded.canStopAndSaveLiveRecording());
        ASSERT_FALSE(plain.canStopAndSaveLiveRecording());
        const QRectF rect(0, 0, 1100, 73);
        const DownloadRowLayout live = DownloadRowPainter::layout(rect, DownloadListItem{SingleItem{recorded}}, state);
        const DownloadRowLayout usual = DownloadRowPainter::layout(rect, DownloadListItem{SingleItem{plain}}, state);
        EXPECT_FALSE(usual.stopAndSave.isValid());
        ASSERT_TRUE(live.stopAndSave.isValid());
        EXPECT_EQ(live.primary, DownloadPrimaryAction::resume);
        EXPECT_EQ(DownloadRowPainter::hitTest(live, live.stopAndSave.center()), DownloadRowPart::stopAndSave);
        // From left to right the order is primary action, stop-and-save, more button. The gaps
        // between them keep one click from falling on two controls.
        EXPECT_LT(live.primaryAction.right(), live.stopAndSave.left()) << "the primary action stands before it";
        EXPECT_LT(live.stopAndSave.right(), live.more.left());
        EXPECT_DOUBLE_EQ(live.primaryAction.width(), usual.primaryAction.width());
        // The more button stays put and the primary action moves left by the whole widening, 42 or
        // 52 depending on the brand. The title's right edge gives up the same amount, so nothing
        // overlaps.
        EXPECT_DOUBLE_EQ(usual.primaryAction.left() - live.primaryAction.left(), c.widening);
        EXPECT_DOUBLE_EQ(live.more.left(), usual.more.left());
        EXPECT_DOUBLE_EQ(usual.title.right() - live.title.right(), c.widening);
    }
}

// From a text scale of 1.5 up a long primary label widens the shared brands' lane to what the label
// needs on one line (label + 58, then the gap and a square button); below that, and in the table
// brand, the lane keeps its width and the label is cut.
TEST(DownloadRowLayoutRules, LargeTextWidensTheLaneForALongPrimaryLabel)
{
    DownloadEntity failed = download(DownloadStatus::failed);
    // The retry button needs a download that can be retried, and download() leaves the address
    // empty.
    failed.url = QStringLiteral("https://videos.test/a");
    ASSERT_TRUE(failed.canRetry());
    const QRectF rect(0, 0, 1400, 73);
    auto layoutAt = [&](Brand brand, double scale) {
        DownloadRowState state;
        state.brand = brand;
        state.textScale = scale;
        return DownloadRowPainter::layout(rect, DownloadListItem{SingleItem{failed}}, state);
    };
    const QString label = DownloadRowPainter::primaryActionLabel(DownloadPrimaryAction::retry, failed);
    // 1.49 sits just under the threshold to show that the lane does not grow gradually. The scale
    // of 6 is large enough for the short retry label to outgrow the usual lane.
    const struct {
        Brand brand;
        double scale;
        bool widens;
    } cases[] = {{Brand::tarvo, 1.0, false}, {Brand::tarvo, 1.49, false}, {Brand::corvanta, 6.0, true},
                 {Brand::tarvo, 6.0, true},  {Brand::pelkin, 6.0, false}};
    const QString longLabel = QStringLiteral("Sign in to the site and try this download again");
    EXPECT_DOUBLE_EQ(labeledActionMaxWidth(longLabel, 1.49), 204) << "below 1.5 the button is at most 204 wide";
    EXPECT_GT(labeledActionMaxWidth(longLabel, 1.5), 204) << "from 1.5 a long label asks for its own width";
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(int(c.brand)).arg(c.scale).toStdString());
        // The baseline uses the same brand at scale 1, so the measured difference is due to the
        // text scale and not to the brand's own lane width.
        const DownloadRowLayout usual = layoutAt(c.brand, 1.0);
        const DownloadRowLayout scaled = layoutAt(c.brand, c.scale);
        const double wanted = labeledActionMaxWidth(label, c.scale);
        if (c.scale < 1.5)
            EXPECT_DOUBLE_EQ(wanted, 204);
        else
            EXPECT_GE(wanted, 204);
        // The usual lane of 250 is a 204 wide button, a gap of 8 and a square button of 38. A
        // label that wants 204 gives 204 + 8 + 38 - 250 = 0, one that wants 300 would give 96. The
        // max keeps a short label from narrowing the lane.
        const double widening = c.brand == Brand::pelkin ? 0.0 : std::max(0.0, wanted + 8 + 38 - 250);
        if (c.widens) {
            ASSERT_GT(widening, 0) << "a label at this scale needs more than the usual lane";
            EXPECT_DOUBLE_EQ(usual.title.right() - scaled.title.right(), widening);
            EXPECT_LT(scaled.primaryAction.left(), usual.primaryAction.left());
        } else {
            EXPECT_DOUBLE_EQ(scaled.title.right(), usual.title.right());
        }
        EXPECT_DOUBLE_EQ(scaled.more.left(), usual.more.left());
    }
}

// The picture's corner badges and whether it opens its media.
TEST(DownloadDisplay, ThumbnailBadgesAndOpening)
{
    // " YouTube " shows that the platform name is matched despite spaces and capitals. An unknown
    // or empty platform gets no badge either, as there is no site to name.
    const struct {
        const char* platform;
        const char* filename;
        bool badge;
    } sites[] = {{"vimeo", "clip.mp4", true},   {" YouTube ", "clip.mp4", false}, {"unknown", "clip.mp4", false},
                 {"", "clip.mp4", false},       {"soundcloud", "song.mp3", false}, {"Instagram", "photo.jpg", true}};
    for (const auto& c : sites) {
        DownloadEntity d = download(DownloadStatus::completed);
        d.platform = QString::fromLatin1(c.platform);
        d.filename = QString::fromLatin1(c.filename);
        EXPECT_EQ(showsDownloadPlatformBadge(d), c.badge) << c.platform << " " << c.filename;
    }

    // Absence is an empty optional, not an empty text, so no blank badge is drawn for the
    // browser's label or for one made of spaces. Other labels are shortened as in the quality
    // label test.
    const struct {
        const char* quality;
        std::optional<QString> badge;
    } qualities[] = {{"MP4 1080p", QStringLiteral("1080p")}, {"320k", QStringLiteral("320 kbps")},
                     {"Browser capture", std::nullopt},    {"   ", std::nullopt}};
    for (const auto& c : qualities) {
        DownloadEntity d = download(DownloadStatus::completed);
        d.qualityLabel = QString::fromLatin1(c.quality);
        EXPECT_EQ(downloadQualityBadgeText(d), c.badge) << c.quality;
    }

    // Opening takes three things together: a completed download, a video, audio or picture file,
    // and the file still in place. The last three entries each break one of them: a PDF, a missing
    // file and a failed download.
    const struct {
        DownloadStatus status;
        const char* filename;
        bool missing;
        bool opens;
    } opening[] = {{DownloadStatus::completed, "clip.mp4", false, true},  {DownloadStatus::completed, "song.mp3", false, true},
                   {DownloadStatus::completed, "photo.jpg", false, true}, {DownloadStatus::completed, "notes.pdf", false, false},
                   {DownloadStatus::completed, "clip.mp4", true, false},  {DownloadStatus::failed, "clip.mp4", false, false}};
    for (const auto& c : opening) {
        DownloadEntity d = download(c.status);
        d.filename = QString::fromLatin1(c.filename);
        EXPECT_EQ(downloadThumbnailOpensMedia(d, c.missing), c.opens) << c.filename << " missing " << c.missing;
    }
}

} // namespace
