// Renders the shared components in every brand and theme to PNG files under the build folder
// (gallery/<brand>/<theme>.png) for a person to look at, and checks the page is drawn in the
// theme's colours.
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_global_banner.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/app_state_view.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/custom_error_widget.h"
#include "core/widgets/platform_icon.h"
#include "core/widgets/shimmer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;

namespace {

// Ties a theme to the name used in its picture files. It holds a function and not a finished
// theme, because the theme has to be built after the brand override is set.
struct Mode {
    const char* name;
    AppThemeData (*build)();
};

const Mode kModes[] = {{"light", &AppTheme::lightTheme},
                       {"dark", &AppTheme::darkTheme},
                       {"high-contrast-light", &AppTheme::highContrastLightTheme},
                       {"high-contrast-dark", &AppTheme::highContrastDarkTheme}};

// The new widgets have no parent yet. Adding them to a layout hands them to the enclosing widget,
// so deleting the page later deletes the whole tree; row and buildPage rely on the same rule.
QWidget* section(const QString& title, QWidget* body)
{
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = new QLabel(title);
    label->setFont(AppTypography::sectionHeader().font());
    column->addWidget(label);
    column->addWidget(body);
    return box;
}

// An empty square that spaces the pieces of a row.
QWidget* fixedSpace(int extent)
{
    auto* space = new QWidget();
    space->setFixedSize(extent, extent);
    return space;
}

// The stretch at the end takes the spare width, so the pieces keep their own size and stay
// together at the start of the row.
QWidget* row(std::initializer_list<QWidget*> widgets)
{
    auto* box = new QWidget();
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    layout->addStretch(1);
    return box;
}

// A null variant leaves the property unset, which gives the button's plain look. The property is
// set before the button is first shown, so style sheet rules that depend on it apply without
// polishing the button again.
QPushButton* button(const QString& text, const char* variant, bool enabled = true)
{
    auto* b = new QPushButton(text);
    if (variant)
        b->setProperty("variant", QString::fromLatin1(variant));
    b->setEnabled(enabled);
    return b;
}

// One page with every shared component.
QWidget* buildPage(const AppThemeData& theme)
{
    // The caller owns the returned page. The theme argument only supplies the words of the title:
    // the colours and fonts come from the installed theme, so that theme must be installed before
    // this is called.
    auto* page = new QWidget();
    page->setAutoFillBackground(true);
    // RendersEveryBrandAndTheme cuts its progress picture out of the page by fixed coordinates, so
    // a change of this size needs a change there.
    page->resize(1000, 1180);
    auto* grid = new QGridLayout(page);
    // The margin keeps the corner free of widgets; the test reads the background colour at pixel
    // (4, 4), inside these 24 pixels.
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(32);
    grid->setVerticalSpacing(18);

    auto* logo = new QLabel();
    logo->setPixmap(QPixmap(AppAssets::resource(AppAssets::logo())).scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* title = new QLabel(AppLocalizations::appName() + QStringLiteral(" · ") + brandName(theme.brand) + QStringLiteral(" · ")
                             + (theme.highContrast ? QStringLiteral("high contrast ") : QString())
                             + (theme.brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    title->setFont(AppTypography::textTheme().headlineSmall.font());
    grid->addWidget(row({logo, title}), 0, 0, 1, 2);

    // Save passes no variant and Retry is disabled, so the row also shows the plain and the
    // disabled look.
    grid->addWidget(section(QStringLiteral("Buttons"),
                            row({button(AppLocalizations::commonDownload(), "filled"),
                                 button(AppLocalizations::commonSave(), nullptr),
                                 button(AppLocalizations::commonCancel(), "text"),
                                 button(AppLocalizations::commonEdit(), "outlined"),
                                 button(AppLocalizations::commonRetry(), "filled", false)})),
                    1, 0, 1, 2);

    auto* inputs = new QWidget();
    auto* inputsLayout = new QVBoxLayout(inputs);
    inputsLayout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit();
    edit->setPlaceholderText(AppLocalizations::homeUrlHint());
    auto* filled = new QLineEdit(QStringLiteral("https://example.org/watch?v=42"));
    auto* combo = new QComboBox();
    combo->addItems({AppLocalizations::settingsSectionGeneral(), AppLocalizations::settingsSectionDownloads()});
    auto* check = new QCheckBox(AppLocalizations::homeAutomaticDownload());
    check->setChecked(true);
    auto* radio = new QRadioButton(AppLocalizations::downloadsViewList());
    radio->setChecked(true);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(60);
    auto* progress = new QProgressBar();
    progress->setValue(40);
    // The list type is spelled out because the pointers have different classes, from which the
    // compiler cannot work out a common type.
    for (QWidget* w : std::initializer_list<QWidget*>{edit, filled, combo, check, radio, slider, progress})
        inputsLayout->addWidget(w);
    grid->addWidget(section(QStringLiteral("Inputs"), inputs), 2, 0);

    auto* tabs = new QTabBar();
    tabs->addTab(AppLocalizations::navHome());
    tabs->addTab(AppLocalizations::navLibrary());
    tabs->addTab(AppLocalizations::navSettings());
    auto* switches = new QWidget();
    auto* switchesLayout = new QVBoxLayout(switches);
    switchesLayout->setContentsMargins(0, 0, 0, 0);
    switchesLayout->addWidget(tabs);
    // The third switch gets its own colour, read from the current colour set while the page is
    // being built. The space sets it apart from the two that use the default.
    switchesLayout->addWidget(row({new BrandSwitch(true, {}), new BrandSwitch(false, {}), fixedSpace(16),
                                   new BrandSwitch(true, {}, AppColors::set().switchOn)}));
    switchesLayout->addWidget(new BrandSwitchListTile(true, {}, AppLocalizations::homeAutomaticDownload(),
                                                      AppLocalizations::homeAutomaticDownloadOnDescription()));
    auto* card = new QFrame();
    card->setProperty("card", true);
    card->setMinimumHeight(56);
    auto* cardLayout = new QVBoxLayout(card);
    auto* cardText = new QLabel(AppLocalizations::downloadsEmptySubtitle());
    cardText->setWordWrap(true);
    cardLayout->addWidget(cardText);
    switchesLayout->addWidget(card);
    grid->addWidget(section(QStringLiteral("Tabs, switches, card"), switches), 2, 1);

    auto* platforms = new QWidget();
    auto* platformsLayout = new QHBoxLayout(platforms);
    platformsLayout->setContentsMargins(0, 0, 0, 0);
    for (const char* name : {"youtube", "tiktok", "x", "instagram", "facebook", "reddit", "pinterest", "vimeo",
                             "soundcloud", "generic"})
        platformsLayout->addWidget(new PlatformIcon(QString::fromLatin1(name), 28));
    platformsLayout->addStretch(1);
    grid->addWidget(section(QStringLiteral("Platforms"), platforms), 3, 0, 1, 2);

    auto* states = new QWidget();
    auto* statesLayout = new QHBoxLayout(states);
    statesLayout->setContentsMargins(0, 0, 0, 0);
    for (AppStateView* v : {new AppStateView(AppStateViewType::loading, {}, AppLocalizations::commonLoading()),
                            new AppStateView(AppStateViewType::empty, QStringLiteral("inbox"),
                                             AppLocalizations::downloadsEmptyTitle(),
                                             AppLocalizations::downloadsEmptySubtitle()),
                            new AppStateView(AppStateViewType::error, QStringLiteral("error_outline"),
                                             AppLocalizations::errorUnexpected(), QString(),
                                             button(AppLocalizations::commonRetry(), "outlined"))}) {
        // Equal sizes make the three views comparable. Together they take 870 of the 952 pixels
        // between the page's margins, which leaves room for the spacing.
        v->setFixedSize(290, 230);
        statesLayout->addWidget(v);
    }
    grid->addWidget(section(QStringLiteral("State views"), states), 4, 0, 1, 2);

    auto* placeholders = new QWidget();
    auto* placeholdersLayout = new QHBoxLayout(placeholders);
    placeholdersLayout->setContentsMargins(0, 0, 0, 0);
    // The builder is called with a row's index, which it ignores, and must return a new row each
    // time, since a widget can have only one parent.
    auto* skeletons = new SkeletonList(3, [](int) {
        return row({new SkeletonCircle(32), new SkeletonLine(160, 12), new SkeletonBadge()});
    });
    skeletons->setFixedSize(320, 130);
    placeholdersLayout->addWidget(skeletons);
    placeholdersLayout->addWidget(new ShimmerPlaceholder(160, 90));
    // No address is set, so the image goes straight to its default error view without a request,
    // and the picture does not depend on a network.
    AppCachedImage::Options broken;
    broken.width = 160;
    broken.height = 90;
    placeholdersLayout->addWidget(new AppCachedImage(broken));
    placeholdersLayout->addStretch(1);
    grid->addWidget(section(QStringLiteral("Placeholders and image fallback"), placeholders), 5, 0, 1, 2);

    auto* banners = new AppGlobalStatusBannerStack();
    // The two banners differ in tone, priority and action: the first offers a retry that does
    // nothing, the second has neither a label nor an action.
    banners->setBanners({AppGlobalBanner{QStringLiteral("tools"), QStringLiteral("error_rounded"),
                                         AppLocalizations::binaryMissing(QStringLiteral("yt-dlp, ffmpeg")),
                                         AppGlobalBannerTone::error, AppGlobalBannerPriority::blocking,
                                         AppLocalizations::commonRetry(), [] {}},
                         AppGlobalBanner{QStringLiteral("offline"), QStringLiteral("wifi_off"),
                                         AppLocalizations::offlineBanner(), AppGlobalBannerTone::warning,
                                         AppGlobalBannerPriority::connectivity, {}, {}}});
    grid->addWidget(section(QStringLiteral("Banners"), banners), 6, 0, 1, 2);
    // Row 7 holds no widget. It takes the spare height, so the sections above keep their natural
    // height and do not spread over the page.
    grid->setRowStretch(7, 1);
    return page;
}

// The delete confirmation as shown, and the direction it was laid out in.
QImage deleteDialogShot(Qt::LayoutDirection* direction = nullptr)
{
    // The dialog lives only within this function and has no parent, so it takes no layout
    // direction or style from a page. The picture is a copy and outlives it.
    AppConfirmDialog dialog(AppLocalizations::downloadsDeleteDialogTitle(),
                            AppLocalizations::downloadsDeleteDialogMessage(QStringLiteral("holiday.mp4")),
                            AppLocalizations::commonDelete(), nullptr);
    // show() returns at once, whereas exec() would wait for an answer that nobody gives. The
    // qualified name makes sure that the inherited show() runs, whatever AppConfirmDialog declares
    // under that name.
    dialog.QDialog::show();
    // Gives the event loop time to lay out and paint the dialog before it is read and grabbed.
    QTest::qWait(10);
    if (direction)
        *direction = dialog.layoutDirection();
    return dialog.grab().toImage();
}

// mkpath creates missing parent folders too and accepts a folder that already exists. Its result
// is not looked at here: a folder that could not be made shows up when the page picture fails to
// save.
QString galleryFolder(Brand brand)
{
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/gallery/")) + brandName(brand);
    QDir().mkpath(folder);
    return folder;
}

// The tests change state of the whole process: brand, theme, style sheet, notices and language.
// English is loaded before each test, and the rest is put back after it.
class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override { Localization::instance().load(QStringLiteral("en")); }
    // Runs after a failed ASSERT as well, so a test that breaks off in the middle of a brand does
    // not pass that brand on to the next test.
    void TearDown() override
    {
        setThemeBrandOverride(std::nullopt);
        AppTheme::resetInstalled();
        qApp->setStyleSheet(QString());
        AppSnackBar::reset();
    }
};

// Four brands in four themes make 16 passes, and each pass writes four pictures: the page, the
// progress notice, the delete dialog and the error view.
TEST_F(GalleryTest, RendersEveryBrandAndTheme)
{
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        // Must come before mode.build(), which makes the theme for the brand in force at that
        // moment.
        setThemeBrandOverride(brand);
        for (const Mode& mode : kModes) {
            const AppThemeData theme = mode.build();
            // Installed before buildPage, since the widgets take fonts and colours from the
            // installed theme while they are created.
            AppTheme::install(*qApp, theme);
            // The notices are kept outside the page, so those of the previous pass are cleared
            // before a new page gets its own.
            AppSnackBar::reset();
            // Owns the page and, through Qt's parent rule, its widgets, so each pass ends with its
            // page gone before the next theme is installed.
            std::unique_ptr<QWidget> page(buildPage(theme));
            page->show();
            // Notices sit on top of the page, bottom right.
            AppSnackBar::info(page.get(), AppLocalizations::errorWidgetDetailsCopied(),
                              SnackAction{AppLocalizations::commonUndo(), [] {}});
            AppSnackBar::info(page.get(), AppLocalizations::errorWidgetDetailsCopied(),
                              SnackAction{AppLocalizations::commonUndo(), [] {}});
            // Showing the page and the notices only queues work. The wait lets the event loop lay
            // them out and paint them before the grab.
            QTest::qWait(30);
            const QImage shot = page->grab().toImage();
            const QString file = galleryFolder(brand) + QLatin1Char('/') + QString::fromLatin1(mode.name) + QStringLiteral(".png");
            ASSERT_TRUE(shot.save(file)) << file.toStdString();
            // Compares all four channels, alpha included. The pixel lies in the empty margin, so a
            // difference means that the page was not drawn on the theme's background.
            EXPECT_EQ(shot.pixelColor(4, 4).rgba(), theme.roles.background) << file.toStdString();

            // The value matches the text: 3 of 8 is 0.375.
            AppSnackBar::progress(page.get(), QStringLiteral("gallery"), AppLocalizations::homeStartingBatchProgress(3, 8), 0.375);
            QTest::qWait(10);
            // Cuts out the bottom right part, where the notices sit: 500 + 500 reaches the page's
            // width of 1000, and 1000 + 180 its height of 1180. The rectangle counts image pixels,
            // so these numbers assume a screen ratio of 1.
            page->grab().toImage().copy(500, 1000, 500, 180).save(galleryFolder(brand) + QLatin1Char('/')
                                                                  + QString::fromLatin1(mode.name) + QStringLiteral("-progress.png"));
            // Takes the progress notice away while its page still exists; the page is destroyed at
            // the end of the pass.
            AppSnackBar::dismiss(page.get());

            deleteDialogShot().save(galleryFolder(brand) + QLatin1Char('/') + QString::fromLatin1(mode.name)
                                    + QStringLiteral("-dialog.png"));

            // The details are made up, so the error view can be drawn without a real failure.
            CustomErrorWidget error(BuildFailureDetails{QStringLiteral("Exception: gallery"), QStringLiteral("#0"), {}});
            error.resize(480, 360);
            error.show();
            QTest::qWait(10);
            error.grab().save(galleryFolder(brand) + QLatin1Char('/') + QString::fromLatin1(mode.name) + QStringLiteral("-error.png"));
        }
    }
}

// The notices, dialogs and state views in scripts unlike Latin: Arabic (laid out right to left),
// Japanese, Thai and Hindi, to gallery/languages/<lang>*.png.
TEST_F(GalleryTest, RendersNoticesDialogsAndStateViewsInOtherScripts)
{
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/gallery/languages"));
    QDir().mkpath(folder);
    const AppThemeData theme = AppTheme::lightTheme();
    // One theme serves all four languages, so it is installed once, before the loop.
    AppTheme::install(*qApp, theme);
    for (const char* code : {"ar", "ja", "th", "hi"}) {
        const QString language = QString::fromLatin1(code);
        SCOPED_TRACE(code);
        // Must come before the widgets are built: they receive finished texts and would not change
        // if the language were loaded later.
        ASSERT_TRUE(Localization::instance().load(language));
        // Of the four languages only Arabic is expected to run right to left.
        const Qt::LayoutDirection direction = language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
        AppSnackBar::reset();

        auto page = std::make_unique<QWidget>();
        page->setAutoFillBackground(true);
        page->resize(960, 480);
        auto* column = new QVBoxLayout(page.get());
        column->setContentsMargins(24, 24, 24, 24);
        auto* heading = new QLabel(AppLocalizations::downloadsTitle());
        heading->setFont(AppTypography::textTheme().headlineSmall.font());
        column->addWidget(heading);
        auto* states = new QWidget();
        auto* statesLayout = new QHBoxLayout(states);
        statesLayout->setContentsMargins(0, 0, 0, 0);
        // Made outside the list so that its position can be checked once the page is laid out.
        auto* retry = button(AppLocalizations::commonRetry(), "outlined");
        for (AppStateView* v : {new AppStateView(AppStateViewType::loading, {}, AppLocalizations::commonLoading()),
                                new AppStateView(AppStateViewType::empty, QStringLiteral("inbox"),
                                                 AppLocalizations::downloadsEmptyTitle(),
                                                 AppLocalizations::downloadsEmptySubtitle()),
                                new AppStateView(AppStateViewType::error, QStringLiteral("error_outline"),
                                                 AppLocalizations::errorUnexpected(), AppLocalizations::errorWidgetSubtitle(),
                                                 retry)}) {
            v->setFixedSize(290, 300);
            statesLayout->addWidget(v);
        }
        column->addWidget(states);
        column->addStretch(1);
        page->show();
        // The page sets no direction of its own, so it shows the one in force for the application
        // after the language was loaded.
        EXPECT_EQ(page->layoutDirection(), direction);
        AppSnackBar::info(page.get(), AppLocalizations::errorWidgetDetailsCopied(),
                          SnackAction{AppLocalizations::commonUndo(), [] {}});
        QTest::qWait(30);
        // Left to right, the third view would start at 604 or beyond (a margin of 24 and two views
        // of 290), right of the middle at 480. Mirrored, it is the leftmost view, so its button
        // starts in the left half. mapTo needs the button to be inside the page.
        if (direction == Qt::RightToLeft) {
            // The retry button of the third view sits left of the first view's centre when mirrored.
            EXPECT_LT(retry->mapTo(page.get(), QPoint(0, 0)).x(), page->width() / 2);
        }
        ASSERT_TRUE(page->grab().save(folder + QLatin1Char('/') + language + QStringLiteral(".png")));
        // Dismissed before the progress notice is raised, so the next picture shows that notice
        // alone.
        AppSnackBar::dismiss(page.get());

        AppSnackBar::progress(page.get(), QStringLiteral("gallery"), AppLocalizations::homeStartingBatchProgress(3, 8), 0.375);
        QTest::qWait(10);
        ASSERT_TRUE(page->grab().save(folder + QLatin1Char('/') + language + QStringLiteral("-progress.png")));
        AppSnackBar::dismiss(page.get());

        // Starts as a value that matches neither expected direction, so the check below fails if
        // the function does not fill it in.
        Qt::LayoutDirection dialogDirection = Qt::LayoutDirectionAuto;
        // The dialog is built after the language is loaded and has no parent, so its direction is
        // tested independently of the page's.
        ASSERT_TRUE(deleteDialogShot(&dialogDirection).save(folder + QLatin1Char('/') + language + QStringLiteral("-dialog.png")));
        EXPECT_EQ(dialogDirection, direction);
    }
    // The language belongs to the whole process and TearDown does not reset it, so English is put
    // back for whatever test runs next.
    Localization::instance().load(QStringLiteral("en"));
}

} // namespace
