// The browser's download bar under QTest: which downloads it shows and in what order, its swipe
// away, its collapse on the clock and the one notice a change of failures gives.
#include "core/l10n/l10n.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "features/browser/domain/browser_active_downloads.h"
#include "features/browser/presentation/widgets/browser_download_overlay.h"
#include "features/downloads/domain/services/download_progress_registry.h"

#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

DownloadEntity overlayDownload(qint64 id, DownloadStatus status, qint64 speed = 0)
{
    DownloadEntity d = DownloadEntity::create(id, QStringLiteral("https://example.com/%1.mp4").arg(id),
                                              QStringLiteral("clip%1.mp4").arg(id), QStringLiteral("/tmp"), status,
                                              QStringLiteral("generic"), QDateTime::currentDateTime(),
                                              QDateTime::currentDateTime());
    d.title = QStringLiteral("Clip %1").arg(id);
    d.totalBytes = 1000;
    d.downloadedBytes = 250;
    d.speed = speed;
    return d;
}

// A queue the test changes, and the bar over it.
class BrowserDownloadOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        BrowserDownloadOverlayServices services;
        services.downloads = [this] { return DownloadList(list); };
        services.watchDownloads = [this](QObject*, std::function<void()> callback) { changed = std::move(callback); };
        services.progress = &registry;
        services.pause = [this](qint64 id) { paused << id; };
        services.cancel = [this](qint64 id) { cancelled << id; };
        services.onViewAll = [this] { ++viewAll; };
        services.clock = clock;
        services.showFailure = [this](QWidget*, QString message, std::function<void()>) { messages << message; };
        window.resize(640, 480);
        overlay = new BrowserDownloadOverlay(services, &window);
        overlay->setGeometry(0, 200, 640, 280);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void setList(QList<DownloadEntity> next)
    {
        list = std::move(next);
        changed();
    }
    QString textOf(const char* name) const { return overlay->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    // A press on the bar, moves downwards by dy in steps, and the release.
    void drag(int dy)
    {
        const QPoint start(100, 12);
        auto send = [this](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, overlay->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(overlay, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int moved = 10; moved <= dy; moved += 10)
            send(QEvent::MouseMove, start + QPoint(0, moved), Qt::LeftButton);
        send(QEvent::MouseMove, start + QPoint(0, dy), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPoint(0, dy), Qt::NoButton);
    }
    void tap() { drag(0); }

    QList<DownloadEntity> list;
    std::function<void()> changed;
    DownloadProgressRegistry registry;
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    QList<qint64> paused;
    QList<qint64> cancelled;
    int viewAll = 0;
    QStringList messages;
    QWidget window;
    BrowserDownloadOverlay* overlay = nullptr;
};

} // namespace

TEST_F(BrowserDownloadOverlayTest, SevenActiveShowFiveRowsInTheirOrderAndTheLiveSpeed)
{
    QList<DownloadEntity> seven;
    for (qint64 id = 1; id <= 7; ++id)
        seven << overlayDownload(id, id == 7 ? DownloadStatus::merging : DownloadStatus::downloading);
    seven << overlayDownload(8, DownloadStatus::paused) << overlayDownload(9, DownloadStatus::completed);
    setList(seven);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->activeCount(), 7);
    EXPECT_EQ(textOf("browser_download_badge"), QStringLiteral("7"));
    EXPECT_TRUE(textOf("browser_download_count").contains(QLatin1Char('7')));
    EXPECT_EQ(overlay->rowIds(), (QList<qint64>{1, 2, 3, 4, 5}));
    // Every speed 0: no speed text; a live one shows.
    EXPECT_TRUE(overlay->findChild<QLabel*>(QStringLiteral("browser_download_speed"))->isHidden());
    registry.recordLiveProgress(2, 500, 1000, 1572864);
    EXPECT_FALSE(overlay->findChild<QLabel*>(QStringLiteral("browser_download_speed"))->isHidden());
    EXPECT_TRUE(textOf("browser_download_speed").contains(QStringLiteral("1.5")));

    // In a narrow window the count's line is cut with an ellipsis.
    overlay->setGeometry(0, 200, 200, 280);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(textOf("browser_download_count").endsWith(QChar(0x2026))) << textOf("browser_download_count").toStdString();
    overlay->setGeometry(0, 200, 640, 280);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(textOf("browser_download_count"), l10nArgs(QStringLiteral("browser.downloadActiveCount"), {QStringLiteral("7")}));

    // Pausing one removes its row and lowers the count; the next in order moves up.
    seven[0].status = DownloadStatus::paused;
    setList(seven);
    EXPECT_EQ(overlay->activeCount(), 6);
    EXPECT_EQ(overlay->rowIds(), (QList<qint64>{2, 3, 4, 5, 6}));

    // A user's reorder lasts: the order is written back where the visible ids stood.
    EXPECT_EQ(BrowserActiveDownloads::reordered({2, 3, 4, 5, 6, 7}, {3, 2, 4, 5, 6}), (QList<qint64>{3, 2, 4, 5, 6, 7}));
    EXPECT_EQ(BrowserActiveDownloads::merged({3, 2, 9}, {overlayDownload(1, DownloadStatus::queued),
                                                        overlayDownload(2, DownloadStatus::queued),
                                                        overlayDownload(3, DownloadStatus::queued)}),
              (QList<qint64>{3, 2, 1}));
}

TEST_F(BrowserDownloadOverlayTest, ASwipeOfSixtyPixelsPutsItAwayUntilTheDownloadsHaveEnded)
{
    setList({overlayDownload(1, DownloadStatus::downloading), overlayDownload(2, DownloadStatus::queued)});
    drag(59);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(overlay->isDismissed());
    drag(60);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(overlay->isDismissed());
    // Another download while others run does not bring it back.
    setList({overlayDownload(1, DownloadStatus::downloading), overlayDownload(2, DownloadStatus::queued),
             overlayDownload(3, DownloadStatus::pending)});
    EXPECT_FALSE(overlay->isVisible());
    // Put away, it still tells of a download that fails.
    setList({overlayDownload(1, DownloadStatus::failed), overlayDownload(2, DownloadStatus::queued),
             overlayDownload(3, DownloadStatus::pending)});
    EXPECT_FALSE(overlay->isVisible());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], l10n(QStringLiteral("home.downloadFailedTitle"), {{QStringLiteral("title"), QStringLiteral("Clip 1")}}));
    // None left: the swipe is forgotten, and the next download shows the bar.
    setList({overlayDownload(1, DownloadStatus::completed)});
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(overlay->isDismissed());
    setList({overlayDownload(4, DownloadStatus::downloading)});
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(BrowserDownloadOverlayTest, ATapOpensTheRowsForThreeSecondsOnTheClock)
{
    setList({overlayDownload(1, DownloadStatus::downloading)});
    tap();
    EXPECT_TRUE(overlay->isExpanded());
    clock->advance(2999ms);
    EXPECT_TRUE(overlay->isExpanded());
    clock->advance(1ms);
    EXPECT_FALSE(overlay->isExpanded());
    // Closed by hand first: the timer no longer runs.
    tap();
    tap();
    EXPECT_FALSE(overlay->isExpanded());
    tap();
    clock->advance(2000ms);
    tap();
    tap();
    clock->advance(2000ms);
    EXPECT_TRUE(overlay->isExpanded()) << "a fresh open counts its 3 s afresh";
    clock->advance(1000ms);
    EXPECT_FALSE(overlay->isExpanded());
}

TEST_F(BrowserDownloadOverlayTest, TwoFailuresInOneChangeGiveOneNoticeAndAPausedOneNone)
{
    setList({overlayDownload(1, DownloadStatus::downloading), overlayDownload(2, DownloadStatus::downloading),
             overlayDownload(3, DownloadStatus::paused)});
    setList({overlayDownload(1, DownloadStatus::failed), overlayDownload(2, DownloadStatus::failed),
             overlayDownload(3, DownloadStatus::failed)});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Clip 1")));
    // Nothing was active before: no notice.
    setList({overlayDownload(3, DownloadStatus::failed)});
    EXPECT_EQ(messages.size(), 1);
    // Hidden behind another destination: no notice either.
    setList({overlayDownload(5, DownloadStatus::downloading)});
    window.hide();
    setList({overlayDownload(5, DownloadStatus::failed)});
    EXPECT_EQ(messages.size(), 1);
}

// The opened bar with a running and a merging row, light, dark and in Arabic: its count in the
// accent of the theme shown, and a picture of each for the eye.
TEST_F(BrowserDownloadOverlayTest, TheOpenedBarFollowsTheThemeAndTheLanguage)
{
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/browser");
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        bool dark;
        bool arabic;
    };
    for (const Look& look : {Look{"light", false, false}, Look{"dark", true, false}, Look{"arabic", false, true}}) {
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().load(look.arabic ? QStringLiteral("ar") : QStringLiteral("en"));
        window.setLayoutDirection(look.arabic ? Qt::RightToLeft : Qt::LeftToRight);
        setList({overlayDownload(1, DownloadStatus::downloading, 2048), overlayDownload(2, DownloadStatus::merging)});
        if (!overlay->isExpanded())
            tap();
        // Opened all the way once the rows' part has grown to the height it asks for; the
        // browser's column then gives the bar the height it asks for.
        QWidget* part = overlay->findChild<QWidget*>(QStringLiteral("browser_download_expanded"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return part->maximumHeight() > 0 && part->maximumHeight() >= part->sizeHint().height(); }));
        const int height = overlay->sizeHint().height();
        overlay->setGeometry(0, 480 - height, 640, height);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The count's badge follows the theme.
        EXPECT_TRUE(overlay->findChild<QLabel*>(QStringLiteral("browser_download_badge"))
                        ->styleSheet()
                        .contains(overlay->palette().color(QPalette::Link).name()));
        EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/download-overlay-") + QLatin1String(look.name) + QStringLiteral(".png")));
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
    Localization::instance().load(QStringLiteral("en"));
}
