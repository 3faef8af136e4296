// PNGs of every kind of row and tile, per brand and theme, under the build folder
// (screenshots/download_list), for a person to look at; the checks only make sure each painted.
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "features/home/presentation/list/download_grid_card.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_row_mirroring.h"
#include "features/home/presentation/list/download_row_painter.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;

namespace {

// Builds one entity from the four fields the samples vary and gives the rest fixed values. The id
// also goes into the url, so giving each sample its own id, 1 to 16 here, keeps the urls distinct
// too.
DownloadEntity download(qint64 id, DownloadStatus status, const QString& title, const QString& filename)
{
    DownloadEntity d;
    d.id = id;
    d.status = status;
    d.title = title;
    d.filename = filename;
    d.savePath = QStringLiteral("/media");
    d.url = QStringLiteral("https://www.youtube.com/watch?v=%1").arg(id);
    d.totalBytes = 48 * 1024 * 1024;
    // A completed download has all its bytes. Every other status, queued and pending included,
    // gets two fifths in whole numbers: 50331648 * 2 / 5 = 20132659.
    d.downloadedBytes = status == DownloadStatus::completed ? d.totalBytes : d.totalBytes * 2 / 5;
    return d;
}

// A colourful stand-in picture, so that greying and darkening show.
QImage samplePicture()
{
    // A new QImage holds undefined pixels, so the gradient has to cover the whole rectangle before
    // anything is drawn on it.
    QImage picture(192, 108, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 192, 108);
    sky.setColorAt(0, QColor(0xFF, 0x8A, 0x00));
    sky.setColorAt(1, QColor(0x1E, 0x88, 0xE5));
    p.fillRect(picture.rect(), sky);
    p.setBrush(QColor(0x43, 0xA0, 0x47));
    // The ellipse reaches down to y = 120 in a picture 108 high, so the lower edge cuts it off.
    p.drawEllipse(QRectF(20, 50, 90, 70));
    return picture;
}

// A site's own mark: an orange square with a white dot, as a favicon might be.
QImage siteMark()
{
    QImage mark(32, 32, QImage::Format_ARGB32_Premultiplied);
    mark.fill(QColor(0xF5, 0x7C, 0x00));
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    // Without this the default pen would draw a black outline round the dot.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(9, 9, 14, 14));
    return mark;
}

// Pairs a label with each list item. The labels are more than names for failure messages: the test
// compares them with literals such as "queued", "completed" and "execution site" to choose focus,
// pictures, icons and the missing-file mark. A label renamed only here still compiles, but its
// sample silently loses that special look.
QList<std::pair<QString, DownloadListItem>> samples()
{
    DownloadEntity failed = download(4, DownloadStatus::failed, QStringLiteral("A failed download"), QStringLiteral("fail.mp4"));
    failed.errorMessage = QStringLiteral("HTTP Error 404: Not Found");
    GroupedItem group{{download(10, DownloadStatus::completed, QStringLiteral("Trip photo"), QStringLiteral("trip_1.jpg")),
                       download(11, DownloadStatus::downloading, QStringLiteral("Trip photo"), QStringLiteral("trip_2.jpg"))},
                      QStringLiteral("Trip photos"), QStringLiteral("batch_trip"), GroupedItemKind::batch, {}, {}, {}};
    // A gallery whose members stand in five states: its wide status lane wraps.
    GroupedItem gallery{{download(12, DownloadStatus::completed, QStringLiteral("Beach"), QStringLiteral("beach_1.jpg")),
                         download(13, DownloadStatus::completed, QStringLiteral("Beach"), QStringLiteral("beach_2.jpg")),
                         download(14, DownloadStatus::queued, QStringLiteral("Beach"), QStringLiteral("beach_3.jpg")),
                         download(15, DownloadStatus::failed, QStringLiteral("Beach"), QStringLiteral("beach_4.jpg")),
                         download(16, DownloadStatus::cancelled, QStringLiteral("Beach"), QStringLiteral("beach_5.jpg"))},
                        QStringLiteral("Beach pictures"), QStringLiteral("gallery_beach"), GroupedItemKind::imageCarousel, {}, {}, {}};
    ExtractionProvisionalItem provisional;
    provisional.url = QStringLiteral("https://www.example.org/watch/clip");
    provisional.uploader = QStringLiteral("Some channel");
    provisional.phase = ExtractionProvisionalPhase::extracting;
    PlaylistSession session = PlaylistSession::begin(QStringLiteral("s"), QStringLiteral("Evening mix"), QStringLiteral("batch_s"), 12);
    session.phase = PlaylistSessionPhase::queueing;
    session.completed = 4;
    PlaylistExecutionSession execution;
    execution.id = QStringLiteral("e1");
    execution.title = QStringLiteral("A playlist of ten");
    execution.state = PlaylistExecutionState::active;
    execution.sourcePlatform = QStringLiteral("youtube");
    execution.sourceUrl = QStringLiteral("https://www.youtube.com/playlist?list=PL1");
    execution.resolvedTotal = 10;
    // Starts as a copy, so the platform, the url and the total of ten carry over unless they are
    // set again below.
    PlaylistExecutionSession item = execution;
    item.id = QStringLiteral("e2");
    item.title = QStringLiteral("One video from a channel");
    item.historyProjection = QStringLiteral("item");
    item.state = PlaylistExecutionState::failed;
    item.errorSummary = QStringLiteral("Sign in to confirm you're not a bot");
    // Copied from the active execution, not from the failed item above, so it has neither the
    // error text nor the history projection.
    PlaylistExecutionSession feed = execution;
    feed.id = QStringLiteral("e3");
    feed.title = QStringLiteral("A feed on a site of its own");
    feed.sourcePlatform = QStringLiteral("unknown");
    // This address differs from the other executions' on purpose: the test hands this sample, and
    // no other, a site icon of its own.
    feed.sourceUrl = QStringLiteral("https://feeds.example.org/latest");
    DownloadEntity live = download(6, DownloadStatus::paused, QStringLiteral("A live stream being recorded"), QStringLiteral("live.mp4"));
    live.downloadMethod = download_method::ytdlp;
    live.executionPlanJson = QStringLiteral(R"({"isLiveStream":true})");
    DownloadEntity picture = download(7, DownloadStatus::completed, QStringLiteral("A finished video under the pointer"), QStringLiteral("seen.mp4"));
    picture.platform = QStringLiteral("vimeo");
    picture.qualityLabel = QStringLiteral("MP4 1080p");
    DownloadEntity cancelled = download(8, DownloadStatus::cancelled, QStringLiteral("A cancelled download"), QStringLiteral("gone.mp4"));
    cancelled.platform = QStringLiteral("vimeo");
    // Order matters as well as labels. The test puts selection marks on the last two rows and the
    // first two tiles by index, so moving or appending entries changes which samples show them.
    return {
        {QStringLiteral("picture hovered"), SingleItem{picture}},
        {QStringLiteral("cancelled"), SingleItem{cancelled}},
        {QStringLiteral("live"), SingleItem{live}},
        {QStringLiteral("downloading"), SingleItem{download(1, DownloadStatus::downloading, QStringLiteral("A video on its way"), QStringLiteral("way.mp4"))}},
        {QStringLiteral("paused"), SingleItem{download(2, DownloadStatus::paused, QStringLiteral("A paused video"), QStringLiteral("pause.mp4"))}},
        {QStringLiteral("completed"), SingleItem{download(3, DownloadStatus::completed, QStringLiteral("A finished song"), QStringLiteral("song.mp3"))}},
        {QStringLiteral("failed"), SingleItem{failed}},
        {QStringLiteral("queued"), SingleItem{download(5, DownloadStatus::queued, QStringLiteral("Waiting its turn"), QStringLiteral("wait.mp4"))}},
        {QStringLiteral("pending"), SingleItem{download(9, DownloadStatus::pending, QStringLiteral("A picture still to come"), QStringLiteral("soon.mp4"))}},
        {QStringLiteral("group"), group},
        {QStringLiteral("gallery"), gallery},
        {QStringLiteral("provisional"), provisional},
        {QStringLiteral("session"), PlaylistSessionItem{session, {}}},
        {QStringLiteral("execution"), PlaylistExecutionListItem{execution, {}, std::nullopt}},
        {QStringLiteral("execution item"), PlaylistExecutionListItem{item, {}, std::nullopt}},
        {QStringLiteral("execution site"), PlaylistExecutionListItem{feed, {}, std::nullopt}},
    };
}

// Paints all samples as rows and then as tiles on one canvas for each of four brands and three
// looks, giving twelve pictures, and adds a thirteenth with larger tile text.
TEST(DownloadListCards, PngsPerBrandThemeAndCard)
{
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/download_list"));
    // QImage::save does not create missing folders, so the path must exist before the first
    // picture is written.
    QDir().mkpath(folder);
    const auto items = samples();
    for (const Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        // Right to left is painted in light only. The flag also picks the language, and a failed
        // load ends the whole test, since ASSERT_TRUE returns from it.
        for (const auto& [brightness, rightToLeft] : {std::pair{Brightness::light, false}, std::pair{Brightness::dark, false},
                                                      std::pair{Brightness::light, true}}) {
            // The rows' own words, so that what wraps and what is cut shows as it would.
            ASSERT_TRUE(Localization::instance().load(rightToLeft ? QStringLiteral("ar") : QStringLiteral("en")));
            // A fresh state per canvas keeps one brand or theme from leaking into the next. Within
            // a canvas all rows and tiles share it, so the loops below must set each varying field
            // anew for every item.
            DownloadRowState state;
            state.brand = brand;
            state.brightness = brightness;
            state.executionActions = true;
            state.executionRetry = true;
            // The shimmer of a picture still to come, caught midway.
            state.shimmerPhase = 0.45;
            // Asked once, after the brand and theme are set. The canvas size, the row positions
            // and the pixel check all rely on this same value.
            const int rowHeight = DownloadRowPainter::rowHeight(state);
            const int width = 1100;
            const int tileWidth = 240;
            const int tileHeight = DownloadListStyle::gridMainAxisExtent(4, 1.0, 1000);
            const int tilesPerLine = 4;
            // Rounds up so that a part-filled line still gets room: 16 items give (16 + 3) / 4 = 4
            // lines, and 17 would give 5.
            const int tileLines = int((items.size() + tilesPerLine - 1) / tilesPerLine);
            // The height is the rows, a gap of 16, then the tile lines with 12 below each. It must
            // agree with gridTop and the tile positions, or the lowest tiles fall off the canvas.
            QImage canvas(width, int(items.size()) * rowHeight + 16 + tileLines * (tileHeight + 12), QImage::Format_ARGB32_Premultiplied);
            const AppColorScheme& scheme = AppColors::colorScheme(brightness, false);
            // This fill is also the reference for the check further down, which looks for pixels
            // that differ from it.
            canvas.fill(QColor::fromRgba(scheme.surface));
            QPainter p(&canvas);
            for (int i = 0; i < items.size(); ++i) {
                state.lastRow = i == items.size() - 1;
                state.focused = items[i].first == QStringLiteral("queued");
                // The selection marks of the last two rows and tiles: one set, one not.
                state.selectionMode = i >= items.size() - 2;
                state.selected = i == items.size() - 1;
                state.fileMissing = items[i].first == QStringLiteral("completed");
                // Pictures where their look changes: greyed when failed or cancelled, darkened with
                // the play mark under the pointer.
                const bool pictured = QStringList{"picture hovered", "cancelled", "failed", "paused"}.contains(items[i].first);
                // The empty image matters: it removes the picture left by the row before.
                state.thumbnail = pictured ? samplePicture() : QImage();
                state.sourceIcon = items[i].first == QStringLiteral("execution site") ? siteMark() : QImage();
                state.hovered = state.thumbnailHovered = items[i].first == QStringLiteral("picture hovered");
                {
                    const QRectF rowRect(0, i * rowHeight, width, rowHeight);
                    // The inner braces end this object's life straight after its row, so each row
                    // gets one made for its own rectangle before the next begins.
                    const MirroredRowPainting mirrored(p, rowRect, rightToLeft);
                    DownloadRowPainter::paint(p, rowRect, items[i].second, state);
                }
            }
            // Tiles are painted without pictures. The last sample happens to leave both fields
            // like this already, but clearing them keeps the tiles independent of the sample
            // order.
            state.thumbnail = QImage();
            state.thumbnailHovered = false;
            const int gridTop = int(items.size()) * rowHeight + 16;
            state.focused = false;
            for (int i = 0; i < items.size(); ++i) {
                const QRectF tile(8 + (i % tilesPerLine) * (tileWidth + 12), gridTop + (i / tilesPerLine) * (tileHeight + 12), tileWidth,
                                  tileHeight);
                state.hovered = items[i].first == QStringLiteral("completed");
                state.selectionMode = i < 2;
                state.selected = i == 0;
                state.fileMissing = items[i].first == QStringLiteral("completed");
                state.sourceIcon = items[i].first == QStringLiteral("execution site") ? siteMark() : QImage();
                DownloadGridCardPainter::paint(p, tile, items[i].second, state);
            }
            // Painting has to be finished before the pixels are read and the picture is saved.
            p.end();
            // Every row painted something over the background.
            for (int i = 0; i < items.size(); ++i) {
                // Looks along the middle line of the row, at every seventh pixel, and stops at the
                // first one unlike the background. Tiles are not probed this way.
                bool painted = false;
                for (int x = 0; x < width && !painted; x += 7)
                    painted = canvas.pixel(x, i * rowHeight + rowHeight / 2) != QColor::fromRgba(scheme.surface).rgba();
                // EXPECT lets the remaining rows be checked and the picture still be saved, so a
                // failure can be looked at. The label tells which sample it was.
                EXPECT_TRUE(painted) << items[i].first.toStdString();
            }
            // Direction is tested before brightness because the right-to-left look is light too.
            // The other way round it would take the "_light" name and overwrite that picture.
            const QString name = brandName(brand) + (rightToLeft                      ? QStringLiteral("_rtl")
                                                     : brightness == Brightness::dark ? QStringLiteral("_dark")
                                                                                      : QStringLiteral("_light"));
            EXPECT_TRUE(canvas.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        }
    }

    // The last pass leaves Arabic loaded in the shared instance. Unloading it here keeps it out of
    // the picture below and out of tests that run later in the same process.
    Localization::instance().unload();

    // The tiles at a larger text size, in cells grown to hold it.
    DownloadRowState large;
    // Must match the scale given to forWidth below, since the cell height is worked out for that
    // text size. All other fields keep their defaults.
    large.gridTextScale = 1.5;
    const int tileWidth = 240;
    const int tileHeight = DownloadGridMetrics::forWidth(1000, 1.5).cell.height();
    const int lines = int((items.size() + 3) / 4);
    // Each column and line brings its own gap of 12, so the width is 8 + 4 * 252 = 1016, with a
    // margin left at the right and the bottom.
    QImage canvas(8 + 4 * (tileWidth + 12), 8 + lines * (tileHeight + 12), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor::fromRgba(AppColors::colorScheme(Brightness::light, false).surface));
    QPainter p(&canvas);
    for (int i = 0; i < items.size(); ++i)
        DownloadGridCardPainter::paint(p, QRectF(8 + (i % 4) * (tileWidth + 12), 8 + (i / 4) * (tileHeight + 12), tileWidth, tileHeight),
                                       items[i].second, large);
    p.end();
    // The only check on this picture is that it could be written; how the larger text fits is left
    // to the eye.
    EXPECT_TRUE(canvas.save(folder + QStringLiteral("/tarvo_grid_text_150.png")));
}

} // namespace
