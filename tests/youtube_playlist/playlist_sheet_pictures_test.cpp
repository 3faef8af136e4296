// Pictures of the playlist sheet in each of its modes, per brand, light and dark, in English and
// then in Arabic after a live switch of the language, under the build folder
// (screenshots/playlist_sheet) for a person to look at.
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "support/test_paths.h"
#include "youtube_playlist/sheet_harness.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QPromise>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Draws the sheet in six states for four brands, two themes and two languages, and saves each as a
// PNG. That makes 4 x 2 x 2 x 6 = 96 pictures, with 16 more of the playlist mode in a taller
// window. Brand, theme, language and reading direction are set on the whole process, so the loops
// set them before the sheet is opened and the fixture's teardown puts them back. Each picture has
// its own harness, whose listing is prepared before the sheet opens and starts to load.
class PlaylistSheetPictures : public ::testing::Test {
protected:
    // Teardown also runs when a fatal assertion leaves the test body early, so a failed picture
    // does not pass its brand, Arabic texts or theme on to the next test.
    void TearDown() override
    {
        BrandConfig::setCurrentOverride(std::nullopt);
        setThemeBrandOverride(std::nullopt);
        Localization::instance().load(QStringLiteral("en"));
        QApplication::setLayoutDirection(Qt::LeftToRight);
        AppTheme::resetInstalled();
        qApp->setStyleSheet(QString());
    }
    static QString folder()
    {
        const QString path = buildDir() + QStringLiteral("/screenshots/playlist_sheet");
        // mkpath() makes the missing parents too and succeeds on a folder that exists, so asking
        // for the folder anew for each picture is harmless.
        QDir().mkpath(path);
        return path;
    }
};

} // namespace

TEST_F(PlaylistSheetPictures, EachModeInEveryBrandAndThemeAndAfterASwitchToArabic)
{
    struct Mode {
        const char* name;
        QString url;
        PlaylistSheetMode mode;
        bool held;
        // These two have defaults so that the rows below name a failure or a sign-in offer just
        // where they need one.
        std::optional<QString> failure = std::nullopt;
        bool signIn = false;
    };
    // The last two rows give a playlist's address and yet expect the search mode: a listing that
    // fails leaves the sheet on its search face with the error.
    const QList<Mode> modes{
        {"playlist", QStringLiteral("https://www.youtube.com/playlist?list=PLbig"), PlaylistSheetMode::playlist, false},
        {"quick", QStringLiteral("https://www.youtube.com/watch?v=v3&list=PLbig"), PlaylistSheetMode::quick, false},
        {"search", QString(), PlaylistSheetMode::search, false},
        {"loading", QStringLiteral("https://www.youtube.com/playlist?list=PLbig"), PlaylistSheetMode::initialLoading, true},
        {"failed", QStringLiteral("https://www.youtube.com/playlist?list=PLbig"), PlaylistSheetMode::search, false,
         QStringLiteral("HTTP Error 500")},
        {"sign-in", QStringLiteral("https://www.youtube.com/playlist?list=PLbig"), PlaylistSheetMode::search, false,
         QStringLiteral("Sign in to confirm you are not a bot"), true},
    };
    for (const Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        BrandConfig::setCurrentOverride(brand);
        // Both overrides come before the theme is built below, so that its colours are made for
        // this brand.
        setThemeBrandOverride(brand);
        for (const bool dark : {false, true}) {
            AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            // The pass before ended in Arabic; each theme starts again from English so that the
            // step to Arabic is a real switch.
            ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
            for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
                // The language switched live; the sheet, a modal dialog, opens in it.
                ASSERT_TRUE(Localization::instance().setLanguage(language, nullptr));
                QApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
                for (const Mode& mode : modes) {
                    SCOPED_TRACE(mode.name);
                    SheetHarness harness;
                    harness.listing.count = 12;
                    harness.listing.reportedTotal = 12;
                    harness.listing.failure = mode.failure;
                    harness.signInOffered = mode.signIn;
                    // The listing's answer held back: the sheet stays in its first loading.
                    QPromise<void> release;
                    // The gate has to be in place before open(), since opening a playlist's
                    // address starts the listing at once. The promise is declared outside this
                    // block because it must last until the picture is taken.
                    if (mode.held) {
                        release.start();
                        harness.listing.gate = release.future();
                    }
                    auto sheet = harness.open(mode.url);
                    sheet->resize(1000, 760);
                    // The modes' cross-fade is over once its effect is gone from the page.
                    EXPECT_TRUE(QTest::qWaitFor([&] {
                        return sheet->mode() == mode.mode && sheet->findChildren<QGraphicsOpacityEffect*>().isEmpty();
                    }, 10000));
                    // Repeats the wait's first condition so that a time-out reports which mode the
                    // sheet was really in.
                    EXPECT_EQ(sheet->mode(), mode.mode);
                    EXPECT_TRUE(sheet->grab().save(folder() + QStringLiteral("/%1-%2-%3-%4.png")
                                                                  .arg(brandName(brand),
                                                                       dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                                       QLatin1String(mode.name), language)));
                    if (mode.mode == PlaylistSheetMode::playlist) {
                        // From 820 high the header shows its full-size cover and texts.
                        sheet->resize(1000, 900);
                        QWidget* header = sheet->findChild<QWidget*>(QStringLiteral("playlist-metadata-header"));
                        ASSERT_TRUE(header);
                        // The header takes its new height as the layout settles, so the picture
                        // waits until the header is at least as high as its contents ask for.
                        EXPECT_TRUE(QTest::qWaitFor([&] { return header->height() >= header->minimumSizeHint().height(); }, 5000));
                        EXPECT_TRUE(sheet->grab().save(folder() + QStringLiteral("/%1-%2-playlist-full-%3.png")
                                                                      .arg(brandName(brand),
                                                                           dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                                           language)));
                    }
                    // The held listing is let go while the sheet and the harness still exist, and
                    // 5 ms of event loop let the waiting load run to its end before the sheet is
                    // deleted.
                    if (mode.held) {
                        release.finish();
                        QTest::qWait(5);
                    }
                    sheet.reset();
                }
            }
            QApplication::setLayoutDirection(Qt::LeftToRight);
        }
    }
}
