// The selected video's pane: its quality cards (one per height, five at most, three audio), the
// codec, size and summary texts, and in the wide results view its guarded Download and Close;
// and the filter chips over the results.

#include "features/downloads/presentation/providers/extraction_notifier.h"
#include "features/youtube_search/presentation/download_action_guard.h"
#include "features/youtube_search/presentation/providers/youtube_result_downloads.h"
#include "features/youtube_search/presentation/search_filters_bar.h"
#include "features/youtube_search/presentation/video_detail_panel.h"
#include "features/youtube_search/presentation/video_preview_dialog.h"
#include "features/youtube_search/presentation/youtube_results_view.h"
#include "features/youtube_search/presentation/providers/youtube_search_providers.h"
#include "features/youtube_search/presentation/youtube_search_result_item.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/image_cache.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Shows VideoDetailPanel, YouTubeResultsView and SearchFiltersBar as real widgets and checks them
// by object name, state and recorded callbacks. The text and card rules come first, as static
// calls on formats from detailFormat, which makes an mp4 when a height is given and an m4a
// otherwise. The tests of the results view join a search and an explore notifier to canned
// coroutines, so a search yields a row, a click on it an analysis, and that the panel. Rules about
// elapsed time follow a fake clock, while qWait and qWaitFor let Qt do its queued work.
YtDlpFormat detailFormat(const QString& id, std::optional<int> height, const QString& vcodec, const QString& acodec,
                         std::optional<double> tbr = std::nullopt)
{
    YtDlpFormat f;
    f.formatId = id;
    f.ext = height ? QStringLiteral("mp4") : QStringLiteral("m4a");
    f.height = height;
    f.vcodec = vcodec;
    f.acodec = acodec;
    f.tbr = tbr;
    return f;
}

TEST(VideoDetailPanelTexts, CodecsSizesAndTheSummaryLine)
{
    struct Size {
        std::optional<qint64> bytes;
        QString shown;
    };
    // The units are steps of 1024: 1000000 / 1024 is 976.6 and shows as 977 KB, 1048576 is exactly
    // 1.0 MB, and 1610612736 is one and a half times 1024 cubed. A size of zero and no size both
    // give an empty text.
    for (const Size& c : QList<Size>{{1000000, "977 KB"}, {1048576, "1.0 MB"}, {1610612736, "1.50 GB"}, {0, ""}, {std::nullopt, ""}})
        EXPECT_EQ(VideoDetailPanel::formatFileSize(c.bytes), c.shown) << c.bytes.value_or(-1);
    // A codec family is recognised with profile digits after it, as in avc1.640028, and without
    // them, as in hvc1. An unlisted codec such as theora is returned as it came.
    EXPECT_EQ(VideoDetailPanel::shortCodec("avc1.640028"), "H.264");
    EXPECT_EQ(VideoDetailPanel::shortCodec("vp09.00.40.08"), "VP9");
    EXPECT_EQ(VideoDetailPanel::shortCodec("hvc1"), "H.265");
    EXPECT_EQ(VideoDetailPanel::shortCodec("theora"), "theora");
    EXPECT_EQ(VideoDetailPanel::shortAudioCodec("mp4a.40.2"), "AAC");

    // The bitrate and frame rate of the video format and the line they must give; the audio format
    // and the upload date are the same in each row.
    struct Summary {
        double tbr;
        std::optional<double> fps;
        QString shown;
    };
    // 999 is still written in kbps, while 1000 turns to Mbps with one decimal. 29.97 shows as 30
    // FPS, and the upload date takes the third place only in the row without a frame rate.
    for (const Summary& c : QList<Summary>{{999, 29.97, "999 kbps  ·  AAC  ·  30 FPS"},
                                           {1000, std::nullopt, "1.0 Mbps  ·  AAC  ·  Mar 5, 2024"},
                                           {1500, 60, "1.5 Mbps  ·  AAC  ·  60 FPS"}}) {
        YtDlpVideoInfo info;
        info.uploadDate = QDate(2024, 3, 5);
        YtDlpFormat video = detailFormat("v", 1080, "avc1", "none", c.tbr);
        video.fps = c.fps;
        // The audio format's own bitrate of 128 is not added to the line: the first row reads 999
        // kbps, not 1127.
        info.formats = {video, detailFormat("a", std::nullopt, "none", "mp4a.40.2", 128)};
        EXPECT_EQ(VideoDetailPanel::metadataLine(info), c.shown) << c.tbr;
    }
}

TEST(VideoDetailPanelTexts, OneCardPerHeightFiveAtMostAndThreeAudio)
{
    YtDlpVideoInfo info;
    // Two of the four formats share a height of 1080, so three cards are expected. The check on
    // the first id accepts either of the pair, as the test leaves open which one is kept.
    info.formats = {detailFormat("1080a", 1080, "avc1", "none"), detailFormat("1080b", 1080, "vp9", "none"),
                    detailFormat("720", 720, "avc1", "none"), detailFormat("480", 480, "avc1", "none")};
    QStringList ids;
    for (const YtDlpFormat& f : VideoDetailPanel::videoCards(info))
        ids << f.formatId;
    ASSERT_EQ(ids.size(), 3);
    EXPECT_TRUE(ids.first().startsWith("1080"));
    // With these there are seven heights, of which five cards may remain. 2160 is appended last
    // and must still come first, so the cards do not follow the order of the formats.
    for (int h : {360, 240, 144, 2160})
        info.formats << detailFormat(QString::number(h), h, "avc1", "none");
    // No height and a video codec of none make these audio formats; five are offered and three
    // cards come back.
    for (int n = 0; n < 5; ++n)
        info.formats << detailFormat(QStringLiteral("a%1").arg(n), std::nullopt, "none", "opus", 50 + n);
    EXPECT_EQ(VideoDetailPanel::videoCards(info).size(), 5);
    EXPECT_EQ(VideoDetailPanel::videoCards(info).first().height, 2160);
    EXPECT_EQ(VideoDetailPanel::audioCards(info).size(), 3);
}

// One view is taken through search, selection, guarded download, link analysis, close and
// resizing. Each step starts from the state the one before it left, so the order of the blocks
// matters.
TEST(VideoDetailPanelView, AWideListShowsTheSelectionWhoseDownloadRunsOncePerTwoSecondsPreparesWhileAnalysedAndCloseClearsIt)
{
    // Shared by the repository, the search notifier and the download actions, so a single
    // advance() moves time for all of them.
    auto clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    YouTubeSearchNotifier::Dependencies deps;
    deps.repository = [clock]() -> QCoro::Task<std::shared_ptr<YouTubeSearchRepository>> {
        co_return std::make_shared<YouTubeSearchRepository>(
            QStringLiteral("yt-dlp"), std::nullopt, clock,
            [](QString, QString, uint32_t, std::optional<QString>, std::optional<QString>) -> QCoro::Task<QList<YouTubeSearchResultDto>> {
                YouTubeSearchResultDto dto;
                // The short address used further down carries this same id, which is what ties the
                // link analysis to the selected video.
                dto.id = QStringLiteral("abcdefghijk");
                dto.title = QStringLiteral("Harbour walk");
                dto.url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
                dto.durationSeconds = 90;
                co_return QList<YouTubeSearchResultDto>{dto};
            });
    };
    deps.clock = clock;
    auto search = std::make_shared<YouTubeSearchNotifier>(std::move(deps));
    auto explore = std::make_shared<YouTubeExploreNotifier>(search);
    YouTubeExploreDetailServices services;
    services.extractInfo = [](QString, YtDlpExtractOptions) -> QCoro::Task<YtDlpVideoInfo> {
        YtDlpVideoInfo info;
        // A single format, so the later wait for exactly one quality card ends when this answer
        // has reached the pane.
        info.formats = {detailFormat("720", 720, "avc1", "none")};
        co_return info;
    };
    explore->setDetailServices(services);
    QStringList downloads;
    // The link analysis, whose answer the test gives when it wants.
    QPromise<Result<VideoInfo>> analysed;
    // The one promise serves a single extraction, started when the notifier asks for it. It is
    // declared before the notifier, so it is still there when the notifier is destroyed.
    ExtractionNotifier analysis([&](QString, std::optional<QString>, ExtractVideoInfoOptions) {
        analysed.start();
        return analysed.future();
    });
    YouTubeResultActions actions;
    actions.download = [&](QString url) { downloads << url; };
    actions.clock = clock;
    auto rows = std::make_shared<YouTubeResultDownloads>();
    // Only an address is handed over, so analysis has to outlive both rows and the view; it is
    // declared ahead of them and destroyed after them.
    rows->extraction = &analysis;
    actions.downloads = rows;
    YouTubeResultsView view(search, actions, nullptr, explore);
    view.resize(1200, 700);
    view.show();
    explore->switchToSearch(QStringLiteral("harbour"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.findChildren<YouTubeSearchResultItem*>().isEmpty(); }, 5000));
    // 1200 is wide enough for the pane, which is there before any row is chosen and holds its
    // empty note until then.
    ASSERT_TRUE(view.showsDetailPane());
    ASSERT_TRUE(view.findChild<QWidget*>(QStringLiteral("youtube-results-detail-empty")));

    YouTubeSearchResultItem* row = view.findChildren<YouTubeSearchResultItem*>().first();
    // A row selects its video on a tap: a hand over it, and read as a button.
    EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_TRUE(QAccessible::queryAccessibleInterface(row));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->role(), QAccessible::Button);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, 40));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChildren<QPushButton*>(QStringLiteral("video-detail-quality")).size() == 1; },
                                5000));
    EXPECT_TRUE(row->property("selected").toBool());
    VideoDetailPanel* panel = view.findChild<VideoDetailPanel*>();
    ASSERT_TRUE(panel);
    QTest::mouseClick(panel->downloadButton(), Qt::LeftButton);
    QTest::qWait(0);
    // Looked up again after the event loop has turned, because the view may have replaced the
    // panel after the first click.
    panel = view.findChild<VideoDetailPanel*>();
    // The clock has not moved since the first click, so this one falls within the two seconds and
    // must add no download.
    QTest::mouseClick(panel->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(downloads.size(), 1);
    // The guard has ended at exactly 2000 ms, not only past it. No real time is spent.
    clock->advance(std::chrono::milliseconds(2000));
    QTest::qWait(0);
    panel = view.findChild<VideoDetailPanel*>();
    EXPECT_TRUE(panel->downloadButton()->isEnabled());

    // The analysis reads the selected video under its short address: the pane prepares for as
    // long as it runs, past the guard's two seconds, and is ready again once it ends.
    const auto detailPreparing = [&] {
        VideoDetailPanel* shown = view.findChild<VideoDetailPanel*>();
        // A missing or hidden panel counts as not preparing, so only a visible panel with a
        // disabled button makes this true.
        return shown && shown->isVisible() && !shown->downloadButton()->isEnabled();
    };
    ExtractionStartRequest request;
    request.url = QStringLiteral("https://youtu.be/abcdefghijk");
    // Not awaited: the extraction stays suspended until the test adds a result to analysed, and
    // that holds the pane in its preparing state for the checks between.
    QCoro::Task<bool> running = analysis.startExtraction(request);
    ASSERT_TRUE(QTest::qWaitFor(detailPreparing, 5000));
    // Twice the guard's length. If the guard alone held the button, it would be enabled again by
    // now.
    clock->advance(std::chrono::milliseconds(4000));
    QTest::qWait(0);
    EXPECT_TRUE(detailPreparing());
    // The analysis ends with a failure, so the pane's return to ready cannot depend on a
    // successful result.
    analysed.addResult(Result<VideoInfo>::failure(Exception(QStringLiteral("gone"))));
    analysed.finish();
    // Waits for the notifier's state first and for the pane after it, so a timeout tells which of
    // the two did not change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !analysis.state().isExtracting; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !detailPreparing(); }, 5000));

    QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("video-detail-close")), Qt::LeftButton);
    // The selection is gone as soon as the click returns, while the empty note is looked for only
    // after the event loop has turned.
    EXPECT_FALSE(explore->selectedVideo());
    QTest::qWait(0);
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("youtube-results-detail-empty")));

    // Wider than 1320: the header, list and pane stand centred at 1320.
    view.resize(1700, 700);
    QTest::qWait(0);
    auto* filters = view.findChild<SearchFiltersBar*>();
    ASSERT_TRUE(filters);
    EXPECT_EQ(filters->width(), YouTubeResultsView::kMaxContentWidth);
    // With 1320 of content in a view of 1700, 190 remain on each side.
    EXPECT_EQ(filters->x(), (1700 - YouTubeResultsView::kMaxContentWidth) / 2);
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("youtube-results-detail"))->geometry().right(),
              filters->geometry().right());

    // The body, 8 in from each side, must itself be 1080 wide for the pane; narrower: the list alone.
    struct Width {
        int view;
        bool pane;
    };
    // 1096 less 8 on either side is 1080 and keeps the pane; 1095 leaves 1079 and loses it. 1088
    // would pass if only one side were taken off, and 1000 is below the limit however it is
    // counted.
    for (const Width w : {Width{1096, true}, Width{1095, false}, Width{1088, false}, Width{1000, false}}) {
        SCOPED_TRACE(w.view);
        view.resize(w.view, 700);
        QTest::qWait(0);
        EXPECT_EQ(view.showsDetailPane(), w.pane);
        EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("youtube-results-detail"))->isVisible(), w.pane);
    }
}

// A video without a full-size still shows its medium one. Both images are laid in the image
// cache's disk copies, so nothing is fetched: the full-size copy cannot be decoded.
TEST(VideoDetailPanelView, AVideoWithoutAFullSizeStillShowsItsMediumOne)
{
    TempEnvironment env;
    YouTubeSearchResult video;
    video.id = QStringLiteral("abcdefghijk");
    video.title = QStringLiteral("Harbour walk");
    video.url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    video.thumbnail = QStringLiteral("https://i.ytimg.com/vi/abcdefghijk/hqdefault.jpg");
    video.durationSeconds = 90;
    // Both addresses are dereferenced below to name the cache files, so the test stops here if
    // either is absent.
    ASSERT_TRUE(video.maxResThumbnail() && video.highQualityThumbnail());
    auto cache = std::make_shared<ImageCache>();
    // QFile does not create missing folders, so the cache folder has to exist before the first
    // copy is written.
    QDir().mkpath(cache->cacheFolder());
    {
        // The file closes at the end of this block, which puts its bytes on disk before the panel
        // looks for them.
        QFile broken(cache->cacheFileFor(*video.maxResThumbnail()));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not an image");
    }
    QImage medium(320, 180, QImage::Format_RGB32);
    medium.fill(Qt::darkCyan);
    ASSERT_TRUE(medium.save(cache->cacheFileFor(*video.highQualityThumbnail()), "PNG"));
    setWidgetImageCache(cache);
    // A failed ASSERT returns from the test at once, so the shared image cache is reset by a
    // destructor and not by a last line. Being declared before the panel, it runs after the panel
    // is gone.
    struct Restore {
        ~Restore() { setWidgetImageCache(nullptr); }
    } restore;

    VideoDetailPanel panel({.video = video});
    panel.resize(400, 700);
    panel.show();
    auto* thumbnail = panel.findChild<AppCachedImage*>(QStringLiteral("video-detail-thumbnail"));
    ASSERT_TRUE(thumbnail);
    // Two loads have to end, first the full-size image and then its fallback. A fallback that does
    // not exist counts as nothing to wait for here; the assertions that follow require it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return thumbnail->state() != AppCachedImage::State::loading
               && (!thumbnail->fallbackImage() || thumbnail->fallbackImage()->state() != AppCachedImage::State::loading);
    }, 5000));
    ASSERT_EQ(thumbnail->state(), AppCachedImage::State::fallbackAddress);
    ASSERT_TRUE(thumbnail->fallbackImage());
    EXPECT_EQ(thumbnail->fallbackImage()->state(), AppCachedImage::State::image);
    EXPECT_EQ(cache->networkFetchCount(), 0);
    // The still is 16:9 of the pane's width, and the medium one fills it whole, also once the
    // pane is wider.
    for (const int paneWidth : {400, 560}) {
        SCOPED_TRACE(paneWidth);
        panel.resize(paneWidth, 700);
        // Lets posted layout events run before the sizes are read.
        QApplication::processEvents();
        // A pane of 400 needs a still wider than 340 and one of 560 a still wider than 500, so the
        // still has to grow with the pane.
        EXPECT_GT(thumbnail->width(), paneWidth - 60);
        // The product is taken first and the integer division drops the remainder, so a width of
        // 370 must give a height of 208.
        EXPECT_EQ(thumbnail->height(), thumbnail->width() * 9 / 16);
        EXPECT_EQ(thumbnail->fallbackImage()->size(), thumbnail->size());
    }
    panel.resize(400, 700);
    QApplication::processEvents();
    const QString folder = buildDir() + QStringLiteral("/screenshots/youtube_search");
    QDir().mkpath(folder);
    QTest::qWait(20);
    EXPECT_TRUE(panel.grab().save(folder + QStringLiteral("/video_detail_panel.png")));
}

// While the qualities are read a turning ring leads the note; a failure leads it with a warning.
TEST(VideoDetailPanelView, TheQualityNoteShowsWhetherItIsReadOrFailed)
{
    YouTubeSearchResult video;
    video.id = QStringLiteral("abcdefghijk");
    video.title = QStringLiteral("Harbour walk");
    video.url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    VideoDetailPanel loading({.video = video, .isLoadingDetail = true});
    loading.resize(400, 700);
    loading.show();
    EXPECT_TRUE(loading.findChild<QWidget*>(QStringLiteral("video-detail-quality-progress")));
    // Each mark is also looked for in the opposite state, so a panel that showed both at once
    // would fail.
    EXPECT_FALSE(loading.findChild<QWidget*>(QStringLiteral("video-detail-quality-warning")));
    VideoDetailPanel failed({.video = video, .detailError = QStringLiteral("no formats")});
    failed.resize(400, 700);
    failed.show();
    EXPECT_TRUE(failed.findChild<QWidget*>(QStringLiteral("video-detail-quality-warning")));
    EXPECT_FALSE(failed.findChild<QWidget*>(QStringLiteral("video-detail-quality-progress")));
    const QString folder = buildDir() + QStringLiteral("/screenshots/youtube_search");
    QDir().mkpath(folder);
    EXPECT_TRUE(failed.grab().save(folder + QStringLiteral("/video_detail_quality_failed.png")));
}

// While the qualities are read three card-high bars stand where the cards will, the first marked
// as the recommended one. While a download is prepared every card turns a ring instead of its
// download mark, the footer turns one beside "preparing", and no click downloads.
TEST(VideoDetailPanelView, PlaceholderBarsWhileReadAndRingsWhilePrepared)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    YouTubeSearchResult video;
    video.id = QStringLiteral("abcdefghijk");
    video.title = QStringLiteral("Harbour walk");
    video.url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    VideoDetailPanel loading({.video = video, .isLoadingDetail = true});
    loading.resize(400, 700);
    loading.show();
    const QList<QFrame*> bars = loading.findChildren<QFrame*>(QStringLiteral("video-detail-quality-placeholder"));
    ASSERT_EQ(bars.size(), 3);
    for (QFrame* bar : bars)
        EXPECT_EQ(bar->height(), 48);
    // The recommended bar differs in its style sheet: a left border of 3px on the first bar
    // against 0px on the last.
    EXPECT_TRUE(bars.first()->styleSheet().contains(QStringLiteral("border-left: 3px")));
    EXPECT_TRUE(bars.last()->styleSheet().contains(QStringLiteral("border-left: 0px")));

    YtDlpVideoInfo info;
    info.formats = {detailFormat("1080", 1080, "avc1", "none"), detailFormat("720", 720, "vp9", "none"),
                    detailFormat("a", std::nullopt, "none", "opus", 128)};
    // rings and marks count the widgets on the cards, footerRing the single one in the footer. A
    // card has either a ring or a mark, so the two counts add up to the three cards.
    struct Case {
        bool preparing;
        int rings;
        int marks;
        bool footerRing;
        QString footerText;
        int downloads;
    };
    // The same four clicks are made in both rows, three on cards and one on the footer button:
    // they give 4 downloads when ready and 0 while preparing.
    for (const Case& c : {Case{false, 0, 3, false, QStringLiteral("youtubeSearch.download"), 4},
                          Case{true, 3, 0, true, QStringLiteral("youtubeSearch.preparing"), 0}}) {
        SCOPED_TRACE(c.preparing);
        // New in each round, so counts do not carry over, and declared before the panel, whose
        // callback refers to it.
        int downloads = 0;
        VideoDetailPanel panel({.video = video, .videoDetail = info, .isPreparing = c.preparing, .onDownload = [&] { ++downloads; }});
        panel.resize(400, 700);
        panel.show();
        const QList<QPushButton*> cards = panel.findChildren<QPushButton*>(QStringLiteral("video-detail-quality"));
        // The formats at 1080 and 720 and the one audio format give a card each.
        ASSERT_EQ(cards.size(), 3);
        EXPECT_EQ(panel.findChildren<QWidget*>(QStringLiteral("video-detail-quality-preparing")).size(), c.rings);
        EXPECT_EQ(panel.findChildren<QLabel*>(QStringLiteral("video-detail-quality-mark")).size(), c.marks);
        EXPECT_TRUE(cards.first()->property("recommended").toBool());
        EXPECT_FALSE(cards.last()->property("recommended").toBool());
        EXPECT_EQ(bool(panel.findChild<QWidget*>(QStringLiteral("video-detail-download-preparing"))), c.footerRing);
        EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("video-detail-download-text"))->text(),
                  Localization::instance().tr(c.footerText));
        for (QPushButton* card : cards)
            QTest::mouseClick(card, Qt::LeftButton);
        QTest::mouseClick(panel.downloadButton(), Qt::LeftButton);
        EXPECT_EQ(downloads, c.downloads);
    }
}

// The pane of a video with qualities, for the eye: light, dark, and dark in Arabic.
TEST(VideoDetailPanelView, ScreenshotsInLightDarkAndArabic)
{
    TempEnvironment env;
    YouTubeSearchResult video;
    video.id = QStringLiteral("abcdefghijk");
    // Too long for one line in a pane 400 wide, so the pictures show how the pane treats an
    // overlong title.
    video.title = QStringLiteral("Harbour walk at dawn, with the ferries leaving one after another under a long and slow sunrise over the bay");
    video.channel = QStringLiteral("Harbour Radio");
    video.viewCount = 12500;
    video.url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    video.durationSeconds = 754;
    video.thumbnail = QStringLiteral("https://i.ytimg.com/vi/abcdefghijk/hqdefault.jpg");
    ASSERT_TRUE(video.maxResThumbnail());
    auto cache = std::make_shared<ImageCache>();
    QDir().mkpath(cache->cacheFolder());
    QImage still(640, 360, QImage::Format_RGB32);
    still.fill(QColor(0x2a, 0x6f, 0x97));
    // The copy under the full-size address can be decoded this time, so the thumbnail is expected
    // to end in the image state and not in its fallback.
    ASSERT_TRUE(still.save(cache->cacheFileFor(*video.maxResThumbnail()), "PNG"));
    setWidgetImageCache(cache);
    // Puts back four settings shared by the whole process: image cache, theme, language and layout
    // direction. The last round leaves the application dark, Arabic and right to left, which later
    // tests in the same process would inherit. A destructor also covers an early return from a
    // failed ASSERT.
    struct Restore {
        ~Restore()
        {
            setWidgetImageCache(nullptr);
            AppTheme::resetInstalled();
            Localization::instance().load(QStringLiteral("en"));
            QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        }
    } restore;
    YtDlpVideoInfo info;
    info.formats = {detailFormat("1080", 1080, "avc1", "none", 4200), detailFormat("720", 720, "vp9", "none"),
                    detailFormat("a", std::nullopt, "none", "opus", 128)};
    // Only the first format gets a frame rate and a size, here 1.50 GB, so the pictures hold a
    // card with these values beside cards without them.
    info.formats[0].fps = 29.97;
    info.formats[0].filesize = 1'610'612'736;
    const QString folder = buildDir() + QStringLiteral("/screenshots/youtube_search");
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        bool dark;
        const char* language;
    };
    for (const Look& look : {Look{"light", false, "en"}, Look{"dark", true, "en"}, Look{"dark_arabic", true, "ar"}}) {
        // Theme, language and direction are set before the widgets are built, so the panel starts
        // out with them and does not have to follow a change.
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().setLanguage(QString::fromLatin1(look.language), nullptr);
        QGuiApplication::setLayoutDirection(QString::fromLatin1(look.language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        QWidget host;
        host.setAutoFillBackground(true);
        host.resize(400, 820);
        // Owned by host, which deletes it at the end of each round.
        auto* panel = new VideoDetailPanel({.video = video, .videoDetail = info}, &host);
        panel->resize(host.size());
        host.show();
        auto* thumbnail = panel->findChild<AppCachedImage*>(QStringLiteral("video-detail-thumbnail"));
        auto* panelArea = panel->findChild<QScrollArea*>();
        // The image has to be loaded and the layout finished, which shows when the content is as
        // wide as the viewport. A picture taken earlier could catch a placeholder or a half-done
        // layout.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return thumbnail->state() == AppCachedImage::State::image && panelArea->widget()->width() == panelArea->viewport()->width();
        }, 5000));
        EXPECT_TRUE(host.grab().save(folder + QStringLiteral("/video_detail_panel_%1.png").arg(QString::fromLatin1(look.name))));
        // Both panels are children of the same host, and grabbing the host draws whichever of them
        // are visible.
        panel->hide();
        // On the stack although it has a parent: declared after host, it is destroyed first and
        // leaves the host's children by itself, so it is not deleted twice.
        VideoDetailPanel loading({.video = video, .isLoadingDetail = true, .isPreparing = true}, &host);
        loading.resize(host.size());
        loading.raise();
        // A child added to a window that is already visible stays hidden until it is shown itself.
        loading.show();
        // Laid out before the picture is taken: its body as wide as its scroll area's view.
        auto* area = loading.findChild<QScrollArea*>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return area->widget()->width() == area->viewport()->width(); }, 5000));
        EXPECT_TRUE(host.grab().save(folder + QStringLiteral("/video_detail_panel_loading_%1.png").arg(QString::fromLatin1(look.name))));
    }
}

// The preview of the selected video plays in the web views the results are handed, asked once
// per opening; with none handed out (no web view) it offers the browser.
TEST(VideoDetailPanelView, ThePreviewAsksTheWebViewsTheResultsAreHanded)
{
    auto clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    YouTubeSearchNotifier::Dependencies deps;
    deps.repository = [clock]() -> QCoro::Task<std::shared_ptr<YouTubeSearchRepository>> {
        co_return std::make_shared<YouTubeSearchRepository>(
            QStringLiteral("yt-dlp"), std::nullopt, clock,
            [](QString, QString, uint32_t, std::optional<QString>, std::optional<QString>) -> QCoro::Task<QList<YouTubeSearchResultDto>> {
                YouTubeSearchResultDto dto;
                dto.id = QStringLiteral("abcdefghijk");
                dto.title = QStringLiteral("Harbour walk");
                dto.url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
                co_return QList<YouTubeSearchResultDto>{dto};
            });
    };
    deps.clock = clock;
    auto search = std::make_shared<YouTubeSearchNotifier>(std::move(deps));
    auto explore = std::make_shared<YouTubeExploreNotifier>(search);
    YouTubeExploreDetailServices services;
    // An empty analysis is enough here, since the preview button is expected even for a video
    // without formats.
    services.extractInfo = [](QString, YtDlpExtractOptions) -> QCoro::Task<YtDlpVideoInfo> { co_return YtDlpVideoInfo{}; };
    explore->setDetailServices(services);
    int asked = 0;
    YouTubeResultActions actions;
    actions.clock = clock;
    actions.previewWebViews = [&asked]() -> QCoro::Task<WebViewFactory*> {
        ++asked;
        co_return nullptr;
    };
    YouTubeResultsView view(search, actions, nullptr, explore);
    view.resize(1200, 700);
    view.show();
    explore->switchToSearch(QStringLiteral("harbour"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.findChildren<YouTubeSearchResultItem*>().isEmpty(); }, 5000));
    QTest::mouseClick(view.findChildren<YouTubeSearchResultItem*>().first(), Qt::LeftButton, {}, QPoint(200, 40));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QPushButton*>(QStringLiteral("video-detail-preview")); }, 5000));

    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("video-detail-preview")), Qt::LeftButton);
    // Becomes null when the dialog is deleted, which is how the last wait sees that closing also
    // destroys it. A plain pointer would be left dangling.
    QPointer<VideoPreviewDialog> dialog;
    // The dialog is a window of its own, so it is sought among the top-level widgets and not under
    // the view. Being visible is not enough: the wait goes on until the player has settled on its
    // fallback.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<VideoPreviewDialog*>(top); shown && shown->isVisible())
                dialog = shown;
        return dialog && dialog->playerState() == VideoPreviewDialog::PlayerState::fallback;
    }, 5000));
    // Counted after the fallback state is reached, so a repeated request made on the way there
    // would already be included.
    EXPECT_EQ(asked, 1);
    dialog->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));
}

TEST(SearchFiltersBarTest, ChipsShowTheirValuesAChoiceReplacesOneFieldAndClearRestoresAll)
{
    QList<YouTubeSearchFilters> changes;
    SearchFiltersBar bar([&](YouTubeSearchFilters f) { changes << f; });
    // As large as a window it stands in: a dialog over it opens inside its area.
    bar.resize(1000, 700);
    bar.show();
    // The clear button exists from the start and is only hidden, as the default filters leave
    // nothing to clear.
    EXPECT_FALSE(bar.findChild<QPushButton*>(QStringLiteral("youtube-filter-clear"))->isVisible());
    EXPECT_FALSE(bar.chip(1)->isChecked());

    QTest::mouseClick(bar.chip(1), Qt::LeftButton);
    ASSERT_TRUE(bar.choiceDialog());
    const QList<QRadioButton*> choices = bar.choiceDialog()->findChildren<QRadioButton*>(QStringLiteral("youtube-filter-choice"));
    ASSERT_EQ(choices.size(), 4);
    // With nothing set, the first choice is the checked one; the next is the short duration, as
    // the reported filters show.
    EXPECT_TRUE(choices.first()->isChecked());
    QTest::mouseClick(choices.at(1), Qt::LeftButton);
    ASSERT_EQ(changes.size(), 1);
    // The whole value is compared, so a choice that also altered another field would fail here.
    EXPECT_EQ(changes.last(), kDefaultSearchFilters.copyWith(std::nullopt, SearchDuration::short_));

    // The reported filters are handed back to the bar, and the chip's checked state and the clear
    // button are read only after that.
    bar.setFilters(changes.last());
    EXPECT_TRUE(bar.chip(1)->isChecked());
    QPushButton* clear = bar.findChild<QPushButton*>(QStringLiteral("youtube-filter-clear"));
    ASSERT_TRUE(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(changes.last(), kDefaultSearchFilters);

    // A tap on a choice's name, away from its radio, chooses it too.
    QTest::mouseClick(bar.chip(2), Qt::LeftButton);
    ASSERT_TRUE(bar.choiceDialog());
    const QList<QRadioButton*> dates = bar.choiceDialog()->findChildren<QRadioButton*>(QStringLiteral("youtube-filter-choice"));
    ASSERT_EQ(dates.size(), 5);
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/youtube_search"));
    bar.choiceDialog()->grab().save(buildDir() + QStringLiteral("/screenshots/youtube_search/filter-choices.png"));
    // The widget around the radio button. The click lands 10 pixels from its right edge, halfway
    // down, and so beside the radio.
    QWidget* today = dates.at(1)->parentWidget();
    QTest::mouseClick(today, Qt::LeftButton, {}, QPoint(today->width() - 10, today->height() / 2));
    // Built on the filters the bar holds at this moment, because the cleared ones were reported
    // but not handed back with setFilters.
    EXPECT_EQ(changes.last(), bar.filters().copyWith(std::nullopt, std::nullopt, SearchUploadDate::today));
}

} // namespace
} // namespace tarvo::test
