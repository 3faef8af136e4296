// The preview dialog's address for each kind of result, its player without a web view, the order
// of its Download, and the heights of the loading skeleton.
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "support/test_paths.h"
#include "core/services/web_view_factory.h"
#include "features/youtube_search/presentation/video_preview_dialog.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Checks the preview from its address function, through live and rendered dialogs, to the loading
// skeleton's sizes. The address cases need no window: they fill a search result and compare the
// string that comes back. Each dialog is given a webViews coroutine that yields a null factory, so
// its player settles in the fallback state, which two of the tests wait for. Dialogs made with
// open() are held in a QPointer, because they are expected to be deleted after closing and the
// tests wait for that pointer to turn null.
TEST(VideoPreviewAddress, TheIdOrTheAddressDecidesTheWatchPage)
{
    const QString watch = QStringLiteral("https://www.youtube.com/watch?v=");
    struct Case {
        const char* what;
        QString id;
        QString url;
        QString expected;
    };
    // A valid id has exactly 11 characters after trimming: " abcdefghijk " loses its blanks and
    // wins, while 10 or 12 characters send the choice on to the address. Expected is therefore
    // either the watch page with an id of 11 characters or the given address unchanged.
    const QList<Case> cases{
        {"a valid id wins over its address", QStringLiteral(" abcdefghijk "), QStringLiteral("https://elsewhere.test/x"), watch + "abcdefghijk"},
        {"ten letters: the address", QStringLiteral("abcdefghij"), QStringLiteral("https://youtu.be/ABCDEFGHIJK"), watch + "ABCDEFGHIJK"},
        {"twelve letters: the address", QStringLiteral("abcdefghijkl"), QStringLiteral("https://elsewhere.test/x"), "https://elsewhere.test/x"},
        {"a dot is not allowed", QStringLiteral("abcdefghij."), QStringLiteral("https://www.youtube.com/watch?v=A_b-C_d-E_f"), watch + "A_b-C_d-E_f"},
        {"a short link without a valid id", {}, QStringLiteral("https://youtu.be/short"), "https://youtu.be/short"},
        {"an invalid v, then embed", {}, QStringLiteral("https://www.youtube.com/embed/abcdefghijk?v=bad"), watch + "abcdefghijk"},
        {"shorts", {}, QStringLiteral("https://m.youtube.com/shorts/abcdefghijk"), watch + "abcdefghijk"},
        {"an invalid embed id stops before shorts", {}, QStringLiteral("https://www.youtube.com/embed/bad/shorts/abcdefghijk"),
         "https://www.youtube.com/embed/bad/shorts/abcdefghijk"},
        {"a TikTok page as it is", {}, QStringLiteral("https://www.tiktok.com/@a/video/1"), "https://www.tiktok.com/@a/video/1"},
        {"an address that does not parse", {}, QStringLiteral("http://[broken"), "http://[broken"},
    };
    for (const Case& c : cases) {
        YouTubeSearchResult video;
        video.id = c.id;
        video.url = c.url;
        // The row's description is printed on a mismatch, and EXPECT lets the remaining rows run.
        EXPECT_EQ(VideoPreviewDialog::previewUrl(video), c.expected) << c.what;
    }
}

TEST(VideoPreviewDialogTest, WithoutAWebViewTheBrowserButtonAndDownloadClosesFirst)
{
    // The language is loaded before the dialog builds its texts, since the button's label is
    // compared with tr() further down.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    YouTubeSearchResult video;
    video.id = QStringLiteral("abcdefghijk");
    video.title = QStringLiteral("Harbour at dawn");
    video.channel = QStringLiteral("Harbour Radio");
    video.url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    // Starts as true, so the later check passes only if the callback ran and found the dialog
    // hidden or gone.
    bool openWhenDownloading = true;
    int downloads = 0;
    QWidget host;
    host.show();
    // The download callback reads this pointer by reference when the button is clicked, after
    // open() has filled it. A QPointer turns null with its object, so the callback can be asked
    // about a hidden dialog and a deleted one alike.
    QPointer<VideoPreviewDialog> dialog;
    dialog = VideoPreviewDialog::open(&host, {.video = video,
                                              .onDownload =
                                                  [&] {
                                                      ++downloads;
                                                      openWhenDownloading = dialog && dialog->isVisible();
                                                  },
                                              .webViews = []() -> QCoro::Task<WebViewFactory*> { co_return nullptr; }});
    // The factory comes from a coroutine, so the state is polled while events run; 5000 ms is the
    // longest wait, not a fixed delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->playerState() == VideoPreviewDialog::PlayerState::fallback; }, 5000));
    QPushButton* fallback = dialog->findChild<QPushButton*>(QStringLiteral("video-preview-fallback"));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->text(), Localization::instance().tr(QStringLiteral("youtubeSearch.openInBrowser")));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("video-preview-channel"))->text(), "Harbour Radio");
    // The test runs no event loop between this click and the two checks after it, so closing and
    // the callback both have to happen within click().
    dialog->findChild<QPushButton*>(QStringLiteral("video-preview-download"))->click();
    EXPECT_EQ(downloads, 1);
    EXPECT_FALSE(openWhenDownloading) << "closed before the download starts";
    // Hiding and deletion are separate steps: the dialog is already invisible in the callback, but
    // its object may go only once events are processed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));
}

// A click on the window under the preview closes it and never reaches that window; a click inside
// keeps it.
TEST(VideoPreviewDialogTest, AClickOutsideClosesItWithoutReachingTheWindowUnder)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    YouTubeSearchResult video;
    video.id = QStringLiteral("abcdefghijk");
    video.title = QStringLiteral("Harbour at dawn");
    video.url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    QWidget host;
    host.resize(1100, 800);
    int underPresses = 0;
    // A child of the host on the stack: it is declared after the host, so it is destroyed first
    // and leaves the host's child list before the host deletes its children.
    QPushButton under(&host);
    under.setGeometry(0, 0, 40, 40);
    // Counts pressed rather than clicked, so even a press without its release would show.
    QObject::connect(&under, &QPushButton::pressed, &host, [&underPresses] { ++underPresses; });
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QPointer<VideoPreviewDialog> dialog = VideoPreviewDialog::open(
        &host, {.video = video, .onDownload = {}, .webViews = []() -> QCoro::Task<WebViewFactory*> { co_return nullptr; }});
    // Both windows have to be on screen before mouse events are sent to them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // The inside click has to come first, since the outside one ends the dialog.
    QTest::mouseClick(dialog->findChild<QLabel*>(QStringLiteral("video-preview-title")), Qt::LeftButton);
    EXPECT_TRUE(dialog && dialog->isVisible()) << "a click inside keeps the preview";
    // Aimed at the button itself, so a count of 0 means that the press was stopped on its way
    // there.
    QTest::mouseClick(&under, Qt::LeftButton);
    EXPECT_EQ(underPresses, 0) << "the window under the preview gets no click";
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000)) << "a click outside closes the preview";
}

// The preview without a web view, for the eye: light, dark, and dark in Arabic.
TEST(VideoPreviewDialogTest, ScreenshotsInLightDarkAndArabic)
{
    // Theme, language and layout direction belong to the whole process. The destructor puts them
    // back even when an ASSERT leaves the test early, so later tests don't start in dark Arabic.
    struct Restore {
        ~Restore()
        {
            AppTheme::resetInstalled();
            Localization::instance().load(QStringLiteral("en"));
            QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        }
    } restore;
    YouTubeSearchResult video;
    video.id = QStringLiteral("abcdefghijk");
    // Long enough to overflow two lines, which the check for a closing ellipsis (U+2026) depends
    // on.
    video.title = QStringLiteral("Harbour walk at dawn, with the ferries leaving one after another under a long and slow sunrise "
                                 "over the bay, the gulls following them out past the lighthouse and the breakwater, and the fishing boats "
                                 "coming home with the tide while the town wakes up behind the quay");
    video.channel = QStringLiteral("Harbour Radio");
    video.url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    const QString folder = buildDir() + QStringLiteral("/screenshots/youtube_search");
    // Saving a picture doesn't create missing folders.
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        bool dark;
        const char* language;
    };
    for (const Look& look : {Look{"light", false, "en"}, Look{"dark", true, "en"}, Look{"dark_arabic", true, "ar"}}) {
        // Theme, language and direction are all set before the dialog is constructed, so it is
        // built with the look under test.
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().setLanguage(QString::fromLatin1(look.language), nullptr);
        QGuiApplication::setLayoutDirection(QString::fromLatin1(look.language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // Built on the stack without a host, so each look's dialog is gone before the next theme
        // is installed.
        VideoPreviewDialog dialog({.video = video, .onDownload = {}, .webViews = []() -> QCoro::Task<WebViewFactory*> { co_return nullptr; }});
        dialog.show();
        // Waits for the fallback so that the picture shows the settled player.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.playerState() == VideoPreviewDialog::PlayerState::fallback; }, 5000));
        auto* title = dialog.findChild<QLabel*>(QStringLiteral("video-preview-title"));
        EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << "two lines at most";
        EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/video_preview_%1.png").arg(QString::fromLatin1(look.name))));
    }
}

TEST(YouTubeSearchSkeletonTest, InlineRowsAreExactlyTheirHeightAListFillsItsSpace)
{
    YouTubeSearchSkeleton inlineRows(3, true);
    // Three rows have two gaps between them, hence 3 heights and 2 spacings.
    EXPECT_EQ(inlineRows.height(), 3 * YouTubeSearchSkeleton::kRowHeight + 2 * YouTubeSearchSkeleton::kRowSpacing);
    // Equal limits keep a layout from stretching or squeezing the inline rows.
    EXPECT_EQ(inlineRows.minimumHeight(), inlineRows.maximumHeight());
    YouTubeSearchSkeleton list(8, false);
    EXPECT_EQ(list.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_TRUE(list.findChildren<QAbstractScrollArea*>().isEmpty()) << "it never scrolls";
    EXPECT_EQ(list.itemCount(), 8);
}

} // namespace
} // namespace tarvo::test
