// The settings screen: search, sidebar keys and the requested section, the shared controls and the
// saved badge, the network dialogs, the cookie browser list, the about links, and a picture of
// every section.
#include <gtest/gtest.h>
#include "features/settings/presentation/providers/settings_initial_section.h"
#include "core/l10n/localization.h"
#include "core/services/browser_preferences.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/desktop_appearance.h"
#include "core/theme/brand_colors.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/elided_label.h"
#include "features/settings/data/browser_cookie_import_service.h"
#include "features/settings/presentation/about_screen.h"
#include "features/settings/presentation/network_dialogs.h"
#include "features/settings/presentation/settings_controls.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/settings/presentation/settings_search.h"
#include "settings_screen/settings_screen_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QScopeGuard>
#include <QFuture>
#include <QGraphicsEffect>
#include <QPromise>
#include <qcorofuture.h>
#include <QLabel>
#include <QAccessible>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <stdexcept>
#include "support/test_paths.h"
#include "core/theme/app_colors.h"

namespace {

using namespace tarvo;
using namespace tarvo::test;
using S = SettingsSection;

QString en(const char* key) { return Localization::instance().tr(QString::fromLatin1(key)); }

TEST(SettingsSearch, FindsRowsByTitleOrSectionInIndexOrder)
{
    Localization::instance().load(QStringLiteral("en"));
    SettingsSearchDelegate tarvoSearch(Brand::tarvo, SettingsOptionalRows::all());
    SettingsSearchDelegate pelkinSearch(Brand::pelkin, SettingsOptionalRows::all());
    EXPECT_EQ(tarvoSearch.index().size(), 27);
    EXPECT_EQ(pelkinSearch.index().size(), 26);

    struct Case {
        const char* query;
        QList<SettingsSearchResult> expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"   ", {}},
        {"prox", {{S::advanced, en("settingsNetworkAdvanced.proxy")}}},
        {"  PROX ", {{S::advanced, en("settingsNetworkAdvanced.proxy")}}},
        // The section label "Player" matches all three player rows, in index order.
        {"player", {{S::player, en("settingsPlayer.hardwareDecodeTitle")},
                    {S::player, en("player.backgroundAudio")},
                    {S::player, en("player.systemPip")}}},
        {"region", {{S::advanced, en("settingsNetworkAdvanced.geoBypass")}}},
        {"sorting", {{S::files, en("sortingRules.title")}}},
        {"zzz-nothing", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tarvoSearch.search(QString::fromLatin1(c.query)), c.expected) << c.query;
    EXPECT_TRUE(pelkinSearch.search(QStringLiteral("region")).isEmpty());

    // Without its owner a row is not shown, so the search does not offer it.
    SettingsSearchDelegate bare(Brand::tarvo);
    EXPECT_EQ(bare.search(QStringLiteral("player")),
              (QList<SettingsSearchResult>{{S::player, en("player.backgroundAudio")}, {S::player, en("player.systemPip")}}));

    // An edit drops the index, so the next search reads the texts again.
    EXPECT_TRUE(tarvoSearch.hasIndex());
    tarvoSearch.invalidateCache();
    EXPECT_FALSE(tarvoSearch.hasIndex());
}

TEST(SettingsSearch, HighlightsTheFirstMatchInTheTextsOwnCase)
{
    using R = HighlightRun;
    struct Case {
        const char* text;
        const char* query;
        QList<R> runs;
    };
    const std::vector<Case> cases = {
        {"Proxy", "prox", {{"Prox", true}, {"y", false}}},
        {"Proxy", "  prox  ", {{"Prox", true}, {"y", false}}},
        {"Proxy", "   ", {{"Proxy", false}}},
        {"Proxy", "", {{"Proxy", false}}},
        {"Background audio", "player", {{"Background audio", false}}},
        {"Retry the retry", "RETRY", {{"Retry", true}, {" the retry", false}}},
        {"Chunk size", "size", {{"Chunk ", false}, {"size", true}}},
        {"Port", "port", {{"Port", true}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(highlightRuns(QString::fromUtf8(c.text), QString::fromUtf8(c.query)), c.runs) << c.text << " / " << c.query;
}

class SettingsScreenWidgets : public SettingsScreenTest {
protected:
    void SetUp() override
    {
        Localization::instance().load(QStringLiteral("en"));
        SettingsScreenTest::SetUp();
    }

    std::unique_ptr<SettingsScreen> makeScreen(Brand brand = Brand::tarvo)
    {
        auto screen = std::make_unique<SettingsScreen>(*container, brand);
        screen->resize(1200, 800);
        screen->show();
        QCoreApplication::processEvents();
        return screen;
    }
};

TEST_F(SettingsScreenWidgets, AChangeOfSectionCrossFadesUnlessAnimationsAreOff)
{
    DesktopAppearance::instance().setAnimationsDisabledOverride(false);
    auto screen = makeScreen();
    const auto cover = [&] { return screen->findChild<QLabel*>(QStringLiteral("settings_section_crossfade")); };
    EXPECT_FALSE(cover()) << "the first section comes without a fade";
    screen->selectSection(S::downloads);
    ASSERT_TRUE(cover());
    // The incoming section is there at once and takes presses through the fading picture.
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("settings_section_body_downloads")));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("settings_section_body_general")));
    EXPECT_TRUE(cover()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A second change while fading replaces the picture.
    screen->selectSection(S::files);
    EXPECT_EQ(screen->findChildren<QLabel*>(QStringLiteral("settings_section_crossfade")).size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cover() && !screen->content()->widget()->graphicsEffect(); }, 3000));

    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    screen->selectSection(S::player);
    EXPECT_FALSE(cover());
    EXPECT_FALSE(screen->content()->widget()->graphicsEffect());
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

TEST_F(SettingsScreenWidgets, ArrowKeysMoveThroughTheSectionsWithoutWrapping)
{
    auto screen = makeScreen();
    screen->sectionIndex()->setFocus();
    auto press = [&](Qt::Key key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : screen->sectionIndex();
        QTest::keyClick(target, key);
        QCoreApplication::processEvents();
    };
    press(Qt::Key_Up);
    EXPECT_EQ(screen->selectedSection(), S::general);
    const std::vector<S> down = {S::downloads, S::files, S::player, S::browser, S::advanced, S::advanced};
    for (S expected : down) {
        press(Qt::Key_Down);
        EXPECT_EQ(screen->selectedSection(), expected);
    }
    press(Qt::Key_Up);
    EXPECT_EQ(screen->selectedSection(), S::browser);
    EXPECT_EQ(screen->sectionView()->section(), S::browser);
}

TEST_F(SettingsScreenWidgets, HonoursTheRequestedSectionOnce)
{
    container->read(settingsInitialSectionProvider).set(S::browser);
    auto screen = makeScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->selectedSection() == S::browser; }, 2000));
    EXPECT_FALSE(container->read(settingsInitialSectionProvider).value());
    auto next = makeScreen();
    QTest::qWait(20);
    EXPECT_EQ(next->selectedSection(), S::general);
}

// Assistive technology reads the sidebar's sections as buttons, the shown one as selected.
TEST_F(SettingsScreenWidgets, SidebarSectionsReadAsButtonsWithTheirSelectedState)
{
    auto screen = makeScreen();
    screen->selectSection(S::files);
    QCoreApplication::processEvents();
    const struct {
        const char* key;
        bool selected;
    } entries[] = {{"settings_section_files", true}, {"settings_section_general", false}};
    for (const auto& e : entries) {
        auto* item = screen->findChild<SettingsSidebarItem*>(QString::fromLatin1(e.key));
        ASSERT_TRUE(item) << e.key;
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(item);
        ASSERT_TRUE(reader) << e.key;
        EXPECT_EQ(reader->role(), QAccessible::Button) << e.key;
        EXPECT_EQ(bool(reader->state().selected), e.selected) << e.key;
        EXPECT_FALSE(reader->text(QAccessible::Name).isEmpty()) << e.key;
    }
    // A search result is a button too, selected when its section is the one shown; its section
    // line stands 1.5 times its size high.
    const QString key = QStringLiteral("settings_search_result_advanced_") + en("advancedOptions.maxRetries");
    for (const S shown : {S::advanced, S::files}) {
        screen->selectSection(shown);
        screen->searchField()->clear();
        QTest::keyClicks(screen->searchField(), QStringLiteral("retries"));
        QCoreApplication::processEvents();
        auto* result = screen->findChild<SettingsSearchResultItem*>(key);
        ASSERT_TRUE(result);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(result);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->role(), QAccessible::Button);
        EXPECT_EQ(bool(reader->state().selected), shown == S::advanced);
        EXPECT_EQ(reader->text(QAccessible::Name), en("advancedOptions.maxRetries") + QStringLiteral(", ") + en("settings.sectionAdvanced"));
        auto* section = dynamic_cast<SpacedLabel*>(result->findChild<QLabel*>(QStringLiteral("settings_search_result_section")));
        ASSERT_TRUE(section);
        EXPECT_EQ(section->lineHeight(), 1.5);
        EXPECT_EQ(section->pitch(), 18);
    }
}

// A section's label is in the small body size with lines 1.2 times it apart; a long translation
// takes two lines inside the entry's strip, the second cut with an ellipsis.
TEST_F(SettingsScreenWidgets, ASidebarLabelTakesAtMostTwoSpacedLinesInsideItsStrip)
{
    auto screen = makeScreen();
    screen->resize(1000, 700);
    screen->show();
    QCoreApplication::processEvents();
    auto* item = screen->findChild<SettingsSidebarItem*>(QStringLiteral("settings_section_downloads"));
    ASSERT_TRUE(item);
    SpacedLabel* label = nullptr; // found by its class: it has no meta-object of its own
    for (QLabel* each : item->findChildren<QLabel*>())
        if (auto* spaced = dynamic_cast<SpacedLabel*>(each))
            label = spaced;
    ASSERT_TRUE(label);
    EXPECT_EQ(label->font().pixelSize(), int(AppTypography::textTheme().bodySmall.size));
    EXPECT_EQ(label->pitch(), 17); // 14 x 1.2, rounded up
    for (const QString& text : {QStringLiteral("Downloads"),
                                QStringLiteral("Downloads, their folders, their names and every option that shapes "
                                               "what a new download does before it starts")}) {
        label->setText(text);
        const QStringList lines = label->shownLines();
        ASSERT_LE(lines.size(), 2) << text.toStdString();
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), text.size() > 20) << text.toStdString();
        EXPECT_LE(int(lines.size()) * label->pitch(), label->height()) << "inside the strip";
    }
    screen.reset();
    // The sidebar as drawn, to screenshots/settings/sidebar-<look>.png.
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/settings");
    QDir().mkpath(folder);
    const struct {
        const char* name;
        AppThemeData theme;
        const char* language;
    } looks[] = {{"light", AppTheme::lightTheme(), "en"}, {"dark", AppTheme::darkTheme(), "en"},
                 {"ar-light", AppTheme::lightTheme(), "ar"}};
    for (const auto& look : looks) {
        Localization::instance().load(QString::fromLatin1(look.language));
        AppTheme::install(*qApp, look.theme);
        auto shown = makeScreen();
        if (QLatin1String(look.language) == QLatin1String("ar"))
            shown->setLayoutDirection(Qt::RightToLeft);
        shown->resize(1000, 700);
        shown->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown->grab().save(QStringLiteral("%1/sidebar-%2.png").arg(folder, QLatin1String(look.name))));
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                        QLatin1String(look.language) == QLatin1String("ar") ? QStringLiteral("\u0627") : QStringLiteral("o"));
        QCoreApplication::sendEvent(shown->searchField(), &typed);
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown->grab().save(QStringLiteral("%1/sidebar-results-%2.png").arg(folder, QLatin1String(look.name))));
    }
    Localization::instance().load(QStringLiteral("en"));
}

TEST_F(SettingsScreenWidgets, SearchShowsResultsNoticeAndTappingAResultOpensItsSection)
{
    auto screen = makeScreen();
    auto type = [&](const QString& text) {
        screen->searchField()->clear();
        QTest::keyClicks(screen->searchField(), text);
        QCoreApplication::processEvents();
    };
    type(QStringLiteral("   "));
    EXPECT_EQ(screen->query(), QStringLiteral("   "));
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("settings_search_no_results")));
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("settings_search_no_results_icon")));

    type(QStringLiteral("retries"));
    ASSERT_EQ(screen->shownResults().size(), 1);
    const QString key = QStringLiteral("settings_search_result_advanced_") + en("advancedOptions.maxRetries");
    auto* result = screen->findChild<SettingsSearchResultItem*>(key);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->titleMarkup().contains(QStringLiteral(">Retries</span>"))) << result->titleMarkup().toStdString();
    // Short of room, the title keeps to one line cut with an ellipsis, and takes its whole text again
    // when the room comes back.
    const QString whole = result->titleMarkup();
    auto* title = result->findChild<QLabel*>(QStringLiteral("settings_search_result_title"));
    ASSERT_TRUE(title);
    screen->show();
    QCoreApplication::processEvents();
    const int roomy = result->width();
    result->resize(50, result->height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(result->titleMarkup().endsWith(QChar(0x2026))) << result->titleMarkup().toStdString();
    EXPECT_LE(title->sizeHint().width(), title->width() + title->margin() * 2 + 2);
    EXPECT_FALSE(title->wordWrap());
    result->resize(roomy, result->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(result->titleMarkup(), whole);
    screen->content()->verticalScrollBar()->setValue(30);
    QTest::mouseClick(result, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->selectedSection(), S::advanced);
    EXPECT_TRUE(screen->query().isEmpty());
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    EXPECT_EQ(screen->content()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("settings_section_index"))->isVisibleTo(screen.get()));
}

TEST_F(SettingsScreenWidgets, SavedBadgeStaysUntilFourteenHundredMillisecondsAfterTheLastSave)
{
    auto screen = makeScreen();
    SettingsSavedIndicator* badge = screen->savedIndicator();
    ASSERT_FALSE(badge->isBadgeVisible());
    using namespace std::chrono_literals;
    // Three saves 500 ms apart: one appearance, hidden 1,400 ms after the third.
    for (int i = 0; i < 3; ++i) {
        awaitTask(notifier->updateMaxRetries(4 + i));
        EXPECT_TRUE(badge->isBadgeVisible()) << i;
        clock->advance(500ms);
        EXPECT_TRUE(badge->isBadgeVisible()) << i;
    }
    EXPECT_EQ(badge->showCount(), 1);
    clock->advance(899ms);
    EXPECT_TRUE(badge->isBadgeVisible());
    clock->advance(1ms);
    EXPECT_FALSE(badge->isBadgeVisible());
    awaitTask(notifier->updateMaxRetries(9));
    EXPECT_TRUE(badge->isBadgeVisible());
    EXPECT_EQ(badge->showCount(), 2);
    // Leaving the screen with the timer pending cancels it.
    screen.reset();
    clock->advance(2000ms);
    EXPECT_EQ(clock->pendingCalls(), 0);
}

// Where the desktop asks for no animations the saved badge is wholly there at the save and wholly
// gone when its time is up, with no fade between.
TEST_F(SettingsScreenWidgets, WithoutAnimationsTheSavedBadgeComesAndGoesAtOnce)
{
    struct Reset {
        ~Reset() { DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt); }
    } reset;
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    AppTheme::install(*qApp, AppTheme::lightTheme());
    auto screen = makeScreen();
    SettingsSavedIndicator* badge = screen->savedIndicator();
    auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(badge->graphicsEffect());
    ASSERT_TRUE(opacity);
    EXPECT_EQ(opacity->opacity(), 0.0);
    awaitTask(notifier->updateMaxRetries(5));
    ASSERT_TRUE(badge->isBadgeVisible());
    EXPECT_EQ(opacity->opacity(), 1.0);
    // It is drawn, with its shadow, 16 from the top and 24 from the right edge of the content
    // (pictured to screenshots/settings/saved-badge.png).
    auto* shown = badge->findChild<QFrame*>(QStringLiteral("settings_saved_badge"));
    ASSERT_TRUE(shown);
    QWidget* content = badge->parentWidget();
    const QRect at(shown->mapTo(content, QPoint(0, 0)), shown->size());
    EXPECT_EQ(at.top(), 16);
    EXPECT_EQ(content->width() - (at.right() + 1), 24);
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/settings");
    QDir().mkpath(folder);
    const QImage picture = screen->grab().toImage();
    picture.save(folder + QStringLiteral("/saved-badge.png"));
    const QPoint inside = content->mapTo(screen.get(), at.topLeft() + QPoint(5, at.height() / 2));
    const qreal ratio = picture.devicePixelRatio();
    EXPECT_EQ(picture.pixelColor((QPointF(inside) * ratio).toPoint()), QColor::fromRgba(AppColors::surface2(Brightness::light)))
        << picture.pixelColor((QPointF(inside) * ratio).toPoint()).name().toStdString();
    using namespace std::chrono_literals;
    clock->advance(1400ms);
    ASSERT_FALSE(badge->isBadgeVisible());
    EXPECT_EQ(opacity->opacity(), 0.0);
    screen.reset();

    // Dark, and dark in Arabic, where it keeps to the right as well.
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "ar dark" : "dark");
        AppTheme::install(*qApp, AppTheme::darkTheme());
        if (arabic) {
            Localization::instance().load(QStringLiteral("ar"));
            QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        }
        auto dark = makeScreen();
        awaitTask(notifier->updateMaxRetries(arabic ? 6 : 7));
        SettingsSavedIndicator* darkBadge = dark->savedIndicator();
        ASSERT_TRUE(darkBadge->isBadgeVisible());
        auto* frame = darkBadge->findChild<QFrame*>(QStringLiteral("settings_saved_badge"));
        QWidget* area = darkBadge->parentWidget();
        const QRect placed(frame->mapTo(area, QPoint(0, 0)), frame->size());
        EXPECT_EQ(area->width() - (placed.right() + 1), 24);
        const QImage shot = dark->grab().toImage();
        shot.save(folder + (arabic ? QStringLiteral("/saved-badge-ar-dark.png") : QStringLiteral("/saved-badge-dark.png")));
        const QPoint point = area->mapTo(dark.get(), placed.topLeft() + QPoint(5, placed.height() / 2));
        EXPECT_EQ(shot.pixelColor((QPointF(point) * shot.devicePixelRatio()).toPoint()), QColor::fromRgba(AppColors::homeDarkCardBg()));
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

TEST_F(SettingsScreenWidgets, BandwidthSliderMapsTheLimitAndWritesOnceOnRelease)
{
    const std::vector<std::pair<int, double>> mapping = {{0, 0}, {150, 1}, {10000, 100}, {250000, 100}, {-5, 0}, {3799, 37}};
    for (const auto& [limit, position] : mapping)
        EXPECT_EQ(SettingsBandwidthLimitTile::kbpsToSlider(limit), position) << limit;

    awaitTask(notifier->updateGlobalBandwidthLimit(150));
    SettingsBandwidthLimitTile tile(notifier);
    EXPECT_EQ(tile.sliderValue(), 1);
    EXPECT_EQ(tile.trailingText(), SettingsBandwidthLimitTile::limitText(100));
    const int saves = notifier->saveCounter();
    tile.slider()->setSliderDown(true);
    for (int position : {10, 25, 37})
        tile.slider()->setValue(position);
    EXPECT_EQ(notifier->saveCounter(), saves);
    EXPECT_EQ(tile.trailingText(), SettingsBandwidthLimitTile::limitText(3700));
    tile.slider()->setSliderDown(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().globalBandwidthLimit == 3700; }, 2000));
    EXPECT_EQ(notifier->saveCounter(), saves + 1);
    tile.slider()->setSliderDown(true);
    tile.slider()->setValue(0);
    tile.slider()->setSliderDown(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().globalBandwidthLimit == 0; }, 2000));
    EXPECT_EQ(tile.trailingText(), en("bandwidth.unlimited"));
}

TEST_F(SettingsScreenWidgets, TheSpeedLimitsAmountKeepsArabicLettersJoinedAndLatinFiguresInEqualCells)
{
    struct Case {
        const char* language;
        int limit;
        bool monospace;
    };
    const auto restored = qScopeGuard([] { Localization::instance().load(QStringLiteral("en")); });
    for (const Case& c : {Case{"ar", 0, false}, Case{"ar", 1200, true}, Case{"en", 0, true}, Case{"en", 1200, true}}) {
        Localization::instance().load(QString::fromLatin1(c.language));
        awaitTask(notifier->updateGlobalBandwidthLimit(c.limit));
        SettingsBandwidthLimitTile tile(notifier);
        const QString text = tile.trailingText();
        QLabel* amount = nullptr;
        for (QLabel* label : tile.findChildren<QLabel*>())
            if (label->text() == text)
                amount = label;
        ASSERT_NE(amount, nullptr) << c.language << " " << c.limit;
        const QFont base = AppTypography::textTheme().labelMedium.font(amount->font());
        const QFont mono = AppTypography::monospace(base, QStringLiteral("1"));
        EXPECT_EQ(QFontInfo(amount->font()).fixedPitch(), c.monospace) << c.language << " " << c.limit;
        // The amount is as wide as the face it is meant to be read in: a fixed-pitch face stands
        // the letters of "غير محدود" apart in cells of their own.
        const qreal drawn = QFontMetricsF(amount->font()).horizontalAdvance(text);
        EXPECT_NEAR(drawn, QFontMetricsF(c.monospace ? mono : base).horizontalAdvance(text), 0.5) << c.language << " " << c.limit;
        if (!c.monospace) {
            EXPECT_LT(drawn, QFontMetricsF(mono).horizontalAdvance(text)) << text.toStdString();
        }
    }
}

TEST_F(SettingsScreenWidgets, StepperButtonsFollowTheBounds)
{
    struct Case {
        int value, minimum, maximum;
        bool minus, plus;
    };
    const std::vector<Case> cases = {{1, 1, 10, false, true}, {5, 1, 10, true, true}, {10, 1, 10, true, false},
                                     {3, 3, 3, false, false}};
    for (const Case& c : cases) {
        QList<int> calls;
        SettingsCompactStepper stepper(c.value, c.minimum, c.maximum, [&](int v) { calls.append(v); });
        EXPECT_EQ(stepper.minusButton()->isEnabled(), c.minus) << c.value;
        EXPECT_EQ(stepper.plusButton()->isEnabled(), c.plus) << c.value;
        stepper.minusButton()->click();
        stepper.plusButton()->click();
        QList<int> expected;
        if (c.minus)
            expected.append(c.value - 1);
        if (c.plus)
            expected.append(c.value + 1);
        EXPECT_EQ(calls, expected) << c.value;
    }
    // A step is a 16-pixel icon inset 8, in the scheme's variant ink while it can be taken and in
    // the outline colour while it cannot; only a step that can be taken shows the pointing hand.
    {
        const AppThemeData t = AppTheme::installed();
        SettingsCompactStepper stepper(1, 1, 10, [](int) {});
        stepper.show();
        QCoreApplication::processEvents();
        const auto drawsIn = [](QToolButton* button, QRgb colour) {
            const QImage shot = button->grab().toImage();
            const QColor want = QColor::fromRgba(colour);
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) <= 6)
                        return true;
                }
            return false;
        };
        EXPECT_EQ(stepper.plusButton()->size(), QSize(32, 32));
        EXPECT_TRUE(stepper.plusButton()->text().isEmpty());
        EXPECT_TRUE(drawsIn(stepper.plusButton(), t.scheme.onSurfaceVariant));
        EXPECT_TRUE(drawsIn(stepper.minusButton(), t.scheme.outlineVariant));
        EXPECT_FALSE(drawsIn(stepper.minusButton(), t.scheme.onSurfaceVariant));
        EXPECT_EQ(stepper.plusButton()->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(stepper.minusButton()->cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(stepper.plusButton()->accessibleName(), QStringLiteral("+"));
    }
    // A stored count above the range shows the top of the range.
    awaitTask(notifier->updateMaxConcurrentDownloads(10));
    auto screen = makeScreen();
    screen->selectSection(S::downloads);
    auto* stepper = screen->findChild<SettingsCompactStepper*>(QStringLiteral("concurrent_downloads_stepper"));
    ASSERT_TRUE(stepper);
    EXPECT_EQ(stepper->value(), 10);
    EXPECT_FALSE(stepper->plusButton()->isEnabled());
}

TEST_F(SettingsScreenWidgets, NetworkSliderRowsWriteOnlyOnRelease)
{
    auto screen = makeScreen();
    screen->selectSection(S::advanced);
    auto* slider = screen->findChild<QSlider*>(QStringLiteral("socket_timeout_setting_slider"));
    ASSERT_TRUE(slider);
    // At rest the figures read with their units; while dragged the row shows the bare figure.
    auto* shown = screen->findChild<QLabel*>(QStringLiteral("socket_timeout_setting_value"));
    EXPECT_EQ(shown->text(), QStringLiteral("30 s"));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("http_chunk_size_setting_value"))->text(), QStringLiteral("10 MB"));
    const int saves = notifier->saveCounter();
    slider->setSliderDown(true);
    slider->setSliderPosition(6);
    Q_EMIT slider->sliderMoved(6);
    EXPECT_EQ(shown->text(), QStringLiteral("60"));
    EXPECT_EQ(notifier->saveCounter(), saves);
    slider->setSliderDown(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().transfer.socketTimeout == 60; }, 2000));
    EXPECT_EQ(notifier->saveCounter(), saves + 1);
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("socket_timeout_setting_value"))->text(), QStringLiteral("60 s"));
}

// While a slider is dragged, a value label above its handle reads as the row's trailing figure;
// it goes when the slider is let go.
TEST_F(SettingsScreenWidgets, DraggedSlidersShowTheirValueAboveTheHandle)
{
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    const struct {
        S section;
        const char* slider;
        const char* trailing; // the row's trailing label, or none for the bandwidth row
    } cases[] = {{S::advanced, "socket_timeout_setting_slider", "socket_timeout_setting_value"},
                 {S::downloads, "settings_bandwidth_slider", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        auto screen = makeScreen();
        screen->selectSection(c.section);
        QCoreApplication::processEvents();
        auto* slider = screen->findChild<QSlider*>(QLatin1String(c.slider));
        ASSERT_TRUE(slider);
        slider->window()->activateWindow();
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
        QMouseEvent move(QEvent::MouseMove, QPointF(handle.center() + QPoint(slider->width() / 3, 0)),
                         slider->mapToGlobal(QPointF(handle.center() + QPoint(slider->width() / 3, 0))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &move);
        auto* indicator = screen->findChild<QLabel*>(QLatin1String(c.slider) + QStringLiteral("_value_indicator"));
        ASSERT_TRUE(indicator);
        EXPECT_TRUE(indicator->isVisible());
        const QString trailing = c.trailing ? screen->findChild<QLabel*>(QLatin1String(c.trailing))->text()
                                            : screen->findChild<SettingsBandwidthLimitTile*>()->trailingText();
        EXPECT_EQ(indicator->text(), trailing);
        EXPECT_NE(slider->sliderPosition(), option.sliderPosition);
        // It stands above the handle, inside the window.
        const QPoint handleTop = slider->mapTo(screen.get(), handle.topLeft());
        EXPECT_LT(indicator->geometry().bottom(), handleTop.y());
        const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/settings");
        QDir().mkpath(folder);
        screen->grab().save(QStringLiteral("%1/tarvo-light-dragged-%2.png").arg(folder, QLatin1String(c.slider)));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, handle.center() + QPoint(slider->width() / 3, 0));
        EXPECT_FALSE(indicator->isVisible());
    }
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// The network tunings' sliders draw a track 3 high, and round the thumb a halo of radius 12 while
// it is hovered; at rest the thumb is 16 across, in every theme.
TEST_F(SettingsScreenWidgets, NetworkSlidersDrawAThinTrackAndAHaloOfRadiusTwelve)
{
    const struct {
        const char* name;
        AppThemeData theme;
        Qt::LayoutDirection direction;
    } themes[] = {{"light", AppTheme::lightTheme(), Qt::LeftToRight},
                  {"dark", AppTheme::darkTheme(), Qt::LeftToRight},
                  {"high-contrast-dark", AppTheme::highContrastDarkTheme(), Qt::LeftToRight},
                  {"ar-light", AppTheme::lightTheme(), Qt::RightToLeft}};
    for (const auto& t : themes) {
        SCOPED_TRACE(t.name);
        AppTheme::install(*qApp, t.theme);
        QGuiApplication::setLayoutDirection(t.direction);
        Localization::instance().load(t.direction == Qt::RightToLeft ? QStringLiteral("ar") : QStringLiteral("en"));
        auto screen = makeScreen();
        screen->selectSection(S::advanced);
        QCoreApplication::processEvents();
        auto* slider = screen->findChild<QSlider*>(QStringLiteral("socket_timeout_setting_slider"));
        ASSERT_TRUE(slider);
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        // The slider with room above and below, on the card it lies on (the card is drawn whole,
        // wherever the section is scrolled to).
        QWidget* cardOfSlider = slider->parentWidget()->parentWidget();
        const QPoint origin = slider->mapTo(cardOfSlider, QPoint(0, -10));
        auto shot = [&] { return cardOfSlider->grab(QRect(origin, slider->size() + QSize(0, 20))).toImage(); };
        // Counted over the slider's own rows (the text of the row may stand above it).
        auto extent = [slider](const QImage& image, int x, auto counts) {
            int n = 0;
            for (int y = 10; y < 10 + slider->height(); ++y)
                n += counts(image.pixelColor(x, y)) ? 1 : 0;
            return n;
        };
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
        };
        const QImage rest = shot();
        // The settings screen's own look: the unfilled track on the third surface.
        const QColor inactive = QColor::fromRgba(t.theme.roles.surface3);
        // A column of the track away from the thumb, on its unfilled side.
        const int trackColumn = slider->layoutDirection() == Qt::LeftToRight ? rest.width() - 12 : 12;
        const QColor card = rest.pixelColor(trackColumn, 10); // the slider's top row, beside the track
        EXPECT_EQ(extent(rest, trackColumn, [&](QColor c) { return near(c, inactive); }), 3);
        const auto drawn = [&](QColor c) { return !near(c, card); };
        // The thumb is the tallest thing the slider draws.
        auto tallest = [&](const QImage& image) {
            int most = 0;
            for (int x = 0; x < image.width(); ++x)
                most = std::max(most, extent(image, x, drawn));
            return most;
        };
        // 16 across, give or take the smoothed edge.
        EXPECT_NEAR(tallest(rest), 17, 1);
        const QPointF centre = handle.center();
        // What an entering pointer leaves: the slider under the mouse and the handle as its hovered part.
        slider->setAttribute(Qt::WA_UnderMouse, true);
        QHoverEvent hover(QEvent::HoverMove, centre, slider->mapToGlobal(centre), QPointF(-1, -1));
        QCoreApplication::sendEvent(slider, &hover);
        const QImage hovered = shot();
        EXPECT_NEAR(tallest(hovered), 24, 1) << "hovered";
        QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
        const QImage held = shot();
        EXPECT_NEAR(tallest(held), 24, 1) << "held";
        EXPECT_EQ(slider->sliderPosition(), option.sliderPosition) << "the thumb stays where it is";
        QTest::mouseRelease(slider, Qt::LeftButton, {}, handle.center());
        const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/settings");
        QDir().mkpath(folder);
        slider->setAttribute(Qt::WA_UnderMouse, true);
        QCoreApplication::sendEvent(slider, &hover);
        cardOfSlider->grab().save(QStringLiteral("%1/tarvo-%2-network-tuning-hovered.png").arg(folder, QString::fromLatin1(t.name)));
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
    AppTheme::resetInstalled();
}

// A row that opens more ends in the rounded chevron icon, 20 across in the muted colour of the
// theme (which way it points is the arrows' own test).
TEST_F(SettingsScreenWidgets, RowChevronsAreTwentyAcrossInTheMutedColour)
{
    for (const AppThemeData& theme : {AppTheme::lightTheme(), AppTheme::darkTheme()}) {
        AppTheme::install(*qApp, theme);
        auto screen = makeScreen();
        screen->selectSection(S::advanced);
        auto* row = screen->findChild<SettingsRow*>(QStringLiteral("proxy_setting"));
        ASSERT_TRUE(row);
        auto* chevron = row->findChild<QLabel*>(QStringLiteral("settings_row_chevron"));
        ASSERT_TRUE(chevron);
        EXPECT_EQ(chevron->size(), QSize(20, 20));
        const QImage picture = chevron->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.size(), QSize(20, 20));
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
            {
                const QColor c = picture.pixelColor(x, y);
                inked += c.alpha() > 128 ? 1 : 0;
                if (c.alpha() == 255) {
                    EXPECT_EQ(c.rgb(), QColor::fromRgba(AppColors::muted(theme.brightness)).rgb());
                }
            }
        EXPECT_GT(inked, 10);
    }
    AppTheme::resetInstalled();
}

TEST(NetworkDialogs, MinuteOfTheDayAndQuietHourLimits)
{
    const std::vector<std::pair<int, const char*>> minutes = {
        {0, "12:00 AM"}, {420, "7:00 AM"}, {720, "12:00 PM"}, {750, "12:30 PM"}, {1320, "10:00 PM"}, {1439, "11:59 PM"}};
    for (const auto& [minute, text] : minutes)
        EXPECT_EQ(formatMinuteOfDay(minute), QString::fromLatin1(text)) << minute;

    const std::vector<std::pair<const char*, std::optional<int>>> limits = {
        {"0", 0}, {"64", 64}, {"  64  ", 64}, {"102400", 102400}, {"1024", 1024}, {"63", std::nullopt},
        {"102401", std::nullopt}, {"1e3", std::nullopt}, {"", std::nullopt}, {"-100", std::nullopt},
        {"12.5", std::nullopt}, {"99999999999", std::nullopt}};
    for (const auto& [text, expected] : limits)
        EXPECT_EQ(QuietHoursBandwidthDialog::parseLimit(QString::fromLatin1(text)), expected) << text;

    QuietHoursBandwidthDialog dialog(1024);
    EXPECT_EQ(dialog.field()->text(), QStringLiteral("1024"));
    dialog.field()->setText(QStringLiteral("63"));
    EXPECT_FALSE(dialog.save());
    EXPECT_TRUE(dialog.showsError());
    QTest::keyClick(dialog.field(), Qt::Key_Backspace);
    EXPECT_FALSE(dialog.showsError());
    dialog.field()->setText(QStringLiteral(" 2048 "));
    EXPECT_TRUE(dialog.save());
    EXPECT_EQ(dialog.value(), 2048);
}

TEST(NetworkDialogs, ProxyListRefusesBadTextDropsDuplicatesAndSizesItsList)
{
    Localization::instance().load(QStringLiteral("en"));
    const std::vector<std::pair<int, int>> heights = {{0, 49}, {1, 49}, {3, 147}, {5, 245}, {6, 250}, {8, 250}};
    for (const auto& [entries, height] : heights)
        EXPECT_EQ(ProxyListDialog::listHeight(entries), height) << entries;

    ProxyListDialog dialog({QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("not a proxy"),
                            QStringLiteral("http://127.0.0.1:8080")});
    // Only what is not a proxy is left out of what was stored.
    EXPECT_EQ(dialog.workingList(), (QStringList{QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.1:8080")}));
    dialog.removeAt(1);
    dialog.show();
    EXPECT_EQ(dialog.shownListHeight(), 49);
    auto add = [&](const QString& text) {
        dialog.field()->setText(text);
        dialog.addFromField();
    };
    add(QStringLiteral("ftp://nowhere"));
    EXPECT_EQ(dialog.errorText(), en("home.urlInvalid"));
    QTest::keyClick(dialog.field(), Qt::Key_A);
    EXPECT_TRUE(dialog.errorText().isEmpty());
    add(QStringLiteral("  http://127.0.0.1:8080  "));
    EXPECT_EQ(dialog.workingList().size(), 1);
    for (int port = 1081; port <= 1087; ++port)
        add(QStringLiteral("socks5://user:pw@127.0.0.1:%1").arg(port));
    EXPECT_EQ(dialog.workingList().size(), 8);
    EXPECT_EQ(dialog.shownListHeight(), 250);
    // The rows never show a password.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral(":pw@"))) << label->text().toStdString();
    dialog.removeAt(0);
    EXPECT_EQ(dialog.workingList().size(), 7);

    const std::vector<std::pair<const char*, const char*>> masks = {
        {"http://u:secret@127.0.0.1:8080", "http://u:••••••••@127.0.0.1:8080"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"socks5://onlyuser@127.0.0.1:1080", "socks5://onlyuser@127.0.0.1:1080"}};
    for (const auto& [url, shown] : masks)
        EXPECT_EQ(maskProxyPassword(QString::fromUtf8(url)), QString::fromUtf8(shown));
}

TEST(NetworkDialogs, SingleProxySavesClearsOrRefuses)
{
    Localization::instance().load(QStringLiteral("en"));
    ProxyDialog empty(std::nullopt);
    EXPECT_FALSE(empty.hasClearAction());
    empty.field()->setText(QStringLiteral("socks5://127.0.0.1"));
    EXPECT_FALSE(empty.save());
    EXPECT_EQ(empty.errorText(), en("home.urlInvalid"));
    empty.field()->setText(QStringLiteral("socks5://127.0.0.1:1080"));
    EXPECT_TRUE(empty.save());
    EXPECT_TRUE(empty.result().has_value());

    ProxyDialog stored(QStringLiteral("http://u:p@127.0.0.1:8080"));
    EXPECT_TRUE(stored.hasClearAction());
    // The stored address is there to be corrected in place: a key typed at its end adds to it.
    EXPECT_EQ(stored.field()->text(), QStringLiteral("http://u:p@127.0.0.1:8080"));
    QTest::keyClick(stored.field(), Qt::Key_End);
    QTest::keyClick(stored.field(), Qt::Key_1);
    EXPECT_EQ(stored.field()->text(), QStringLiteral("http://u:p@127.0.0.1:80801"));
    stored.field()->setText(QStringLiteral("   "));
    EXPECT_TRUE(stored.save());
    EXPECT_FALSE(stored.result().has_value());
}

// The single proxy's actions sit under its texts as Cancel, Clear, Save from the start of the line,
// and Enter in the field saves.
TEST(NetworkDialogs, SingleProxyActionsComeInTheirOrderUnderTheTexts)
{
    Localization::instance().load(QStringLiteral("en"));
    ProxyDialog dialog(QStringLiteral("http://127.0.0.1:8080"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QStringList order;
    QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    int lowestText = 0;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisible())
            lowestText = std::max(lowestText, label->geometry().bottom());
    for (QPushButton* button : buttons) {
        order << button->text();
        EXPECT_GT(button->y(), lowestText) << button->text().toStdString();
    }
    EXPECT_EQ(order, (QStringList{en("common.cancel"), en("settingsNetworkAdvanced.clear"), en("settingsNetworkAdvanced.save")}));
    QDir().mkpath(tarvo::test::buildDir() + QStringLiteral("/screenshots/settings"));
    dialog.grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/settings/tarvo-light-single-proxy-dialog.png"));
    dialog.field()->setText(QStringLiteral("socks5://127.0.0.1:1080"));
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), std::optional<QString>(QStringLiteral("socks5://127.0.0.1:1080")));
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(SettingsScreenWidgets, ProxyRowMasksTheStoredPassword)
{
    awaitTask(notifier->updateProxyUrl(QStringLiteral("http://erin:topsecret@127.0.0.1:8080")));
    awaitTask(notifier->updateProxyList({QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:2"),
                                         QStringLiteral("http://127.0.0.1:3")}));
    auto screen = makeScreen();
    screen->selectSection(S::advanced);
    auto* row = screen->findChild<SettingsRow*>(QStringLiteral("proxy_setting"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->subtitle(), QStringLiteral("http://erin:••••••••@127.0.0.1:8080"));
    for (QLabel* label : screen->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("topsecret")));
    auto* badge = screen->findChild<QLabel*>(QStringLiteral("proxy_rotation_badge"));
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text(), QStringLiteral("3"));
    // The count in the small label style, semi-bold.
    EXPECT_EQ(badge->font().pixelSize(), qRound(AppTypography::textTheme().labelMedium.size));
    EXPECT_EQ(badge->font().weight(), QFont::DemiBold);
}

// Enter in the rotation list's field adds what it holds, as the add button does: the dialog stays
// open, an invalid entry shows its error and nothing is saved until Save is pressed.
TEST_F(SettingsScreenWidgets, EnterInTheProxyListFieldAddsWithoutSavingTheDialog)
{
    awaitTask(notifier->updateProxyList({QStringLiteral("http://127.0.0.1:1")}));
    auto screen = makeScreen();
    screen->selectSection(S::advanced);
    auto* row = screen->findChild<SettingsRow*>(QStringLiteral("proxy_rotation_setting"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    // The dialog deletes itself when it closes.
    QPointer<ProxyListDialog> dialog = screen->findChild<ProxyListDialog*>(QStringLiteral("proxy_rotation_dialog"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QPointer<QLineEdit> field = dialog->field();
    const struct {
        const char* typed;
        bool refused;
        int listed;
    } entries[] = {{"not a proxy", true, 1}, {"http://127.0.0.1:2", false, 2}, {"ftp://127.0.0.1:3", true, 2}};
    for (const auto& e : entries) {
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(e.typed));
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        ASSERT_TRUE(dialog && dialog->isVisible()) << e.typed << ": Enter closed the dialog";
        EXPECT_EQ(dialog->errorText(), e.refused ? en("home.urlInvalid") : QString()) << e.typed;
        EXPECT_EQ(dialog->workingList().size(), e.listed) << e.typed;
        EXPECT_EQ(notifier->state().proxyList, QStringList{QStringLiteral("http://127.0.0.1:1")}) << e.typed;
    }
    field->setText(QStringLiteral("socks5://someone:secret@a-very-long-host-name-that-is-cut-with-an-ellipsis-at-its-end.invalid:1080"));
    dialog->addFromField();
    QCoreApplication::processEvents();
    QDir().mkpath(tarvo::test::buildDir() + QStringLiteral("/screenshots/settings"));
    dialog->grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/settings/tarvo-light-proxy-list-dialog.png"));
    dialog->removeAt(2);
    QPushButton* save = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == en("common.save"))
            save = button;
    ASSERT_TRUE(save);
    save->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().proxyList.size() == 2; }, 2000));
    EXPECT_EQ(notifier->state().proxyList,
              (QStringList{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:2")}));
}

TEST_F(SettingsScreenWidgets, CountryIsChosenFromARadioDialog)
{
    awaitTask(notifier->toggleGeoBypass());
    awaitTask(notifier->updateGeoBypassCountry(QStringLiteral("DE")));
    auto screen = makeScreen();
    screen->show();
    screen->selectSection(S::advanced);
    // Opens the dialog from the row, as a click on it does.
    const auto open = [&]() -> GeoBypassCountryDialog* {
        QCoreApplication::processEvents();
        auto* row = screen->findChild<SettingsRow*>(QStringLiteral("geo_bypass_country_setting"));
        if (!row)
            return nullptr;
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        return screen->findChild<GeoBypassCountryDialog*>(QStringLiteral("geo_bypass_country_dialog"));
    };
    ASSERT_EQ(screen->findChild<SettingsRow*>(QStringLiteral("geo_bypass_country_setting"))->subtitle(), QStringLiteral("DE"));

    GeoBypassCountryDialog* dialog = open();
    ASSERT_TRUE(dialog);
    QStringList titles;
    for (const GeoBypassCountryDialog::Option& option : GeoBypassCountryDialog::options())
        titles << option.title;
    EXPECT_EQ(titles.size(), 11);
    EXPECT_EQ(titles.first(), en("settingsNetworkAdvanced.autoDetect"));
    EXPECT_EQ(titles.at(1), QStringLiteral("United States (US)"));
    EXPECT_EQ(titles.last(), QStringLiteral("Brazil (BR)"));
    EXPECT_TRUE(dialog->entry(QStringLiteral("DE"))->isChecked());
    EXPECT_FALSE(dialog->entry(std::nullopt)->isChecked());
    dialog->grab().save((tarvo::test::buildDir() + QStringLiteral("/screenshots/settings/tarvo-light-country-dialog.png")));

    // Choosing stores at once and closes; Cancel changes nothing; the first entry is automatic.
    dialog->entry(QStringLiteral("JP"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().geoBypassCountry == QStringLiteral("JP"); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->findChild<GeoBypassCountryDialog*>(); }, 2000));

    dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->entry(QStringLiteral("JP"))->isChecked());
    dialog->reject();
    QTest::qWait(20);
    EXPECT_EQ(notifier->state().geoBypassCountry, QStringLiteral("JP"));

    dialog = open();
    ASSERT_TRUE(dialog);
    dialog->entry(std::nullopt)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->state().geoBypassCountry; }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->findChild<SettingsRow*>(QStringLiteral("geo_bypass_country_setting"))->subtitle(),
              en("settingsNetworkAdvanced.autoDetect"));
}

TEST_F(SettingsScreenWidgets, BrowserSwitchesAndSearchEngineLiveInThePreferences)
{
    // What was stored before: one switch off, one value of another type (ignored), an engine
    // name that matches no engine (google).
    preferences->setBool(QStringLiteral("browser_popup_block_enabled"), false);
    preferences->setString(QStringLiteral("browser_media_sniffing_enabled"), QStringLiteral("no"));
    preferences->setString(QStringLiteral("browser_search_engine"), QStringLiteral("altavista"));
    auto screen = makeScreen();
    screen->selectSection(S::browser);
    struct Case {
        const char* row;
        const char* key;
        bool shown;
    };
    const Case cases[] = {{"ad_block_setting", "browser_ad_block_enabled", true},
                          {"popup_blocker_setting", "browser_popup_block_enabled", false},
                          {"media_sniffing_setting", "browser_media_sniffing_enabled", true},
                          {"https_setting", "browser_https_enforcement_enabled", true}};
    const auto toggle = [&](const char* row) {
        return screen->findChild<BrandSwitch*>(QString::fromLatin1(row) + QStringLiteral("_switch"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(toggle(c.row));
        EXPECT_EQ(toggle(c.row)->value(), c.shown);
        // The switch and a tap on the row each flip the stored value.
        QTest::mouseClick(toggle(c.row), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return preferences->getBool(QString::fromLatin1(c.key)) == !c.shown; }, 2000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return toggle(c.row) && toggle(c.row)->value() == !c.shown; }, 2000));
        auto* row = screen->findChild<SettingsRow*>(QString::fromLatin1(c.row));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return preferences->getBool(QString::fromLatin1(c.key)) == c.shown; }, 2000));
    }

    auto* picker = screen->findChild<SettingsInlineDropdown*>(QStringLiteral("search_engine_picker"));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentLabel(), QStringLiteral("Google"));
    QStringList offered;
    for (const auto& [text, checked] : picker->menuEntries())
        offered << text;
    EXPECT_EQ(offered, (QStringList{"Google", "Bing", "DuckDuckGo", "Yahoo", "Brave Search"}));
    picker->choose(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preferences->getString(QStringLiteral("browser_search_engine")) == QStringLiteral("brave"); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* shown = screen->findChild<SettingsInlineDropdown*>(QStringLiteral("search_engine_picker"));
        return shown && shown->currentLabel() == QStringLiteral("Brave Search");
    }, 2000));
    // A change arriving while the menu is open rebuilds the section under it: the menu closes
    // cleanly and chooses nothing.
    QPointer<SettingsInlineDropdown> open = screen->findChild<SettingsInlineDropdown*>(QStringLiteral("search_engine_picker"));
    QTimer::singleShot(0, [this] { detachTask(container->read(adBlockEnabledProvider).toggle()); });
    // Should the rebuild not close the menu itself, it is closed once the rebuild happened (or
    // after long enough for any machine), so that the menu's own loop ends.
    QElapsedTimer waited;
    waited.start();
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (open && waited.elapsed() < 20000)
            return;
        closer.stop();
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    closer.start();
    open->openMenu();
    closer.stop();
    EXPECT_FALSE(open) << "the section was rebuilt while the menu was open";
    EXPECT_EQ(preferences->getString(QStringLiteral("browser_search_engine")), QStringLiteral("brave"));

    // The holders read the same file anew in a fresh container, as at the next start.
    ProviderContainer next;
    next.overrideWithValue(sharedPreferencesProvider, preferences);
    EXPECT_EQ(next.read(selectedSearchEngineProvider).state(), SearchEngine::brave);
    EXPECT_FALSE(next.read(popupBlockEnabledProvider).state());
    EXPECT_TRUE(next.read(mediaSniffingEnabledProvider).state());
}

TEST_F(SettingsScreenWidgets, StartAtLoginRowWritesTheAutostartEntryAndOffersARetryWhenItCannot)
{
    const QString config = env.path(QStringLiteral("config"));
    const QString entry = config + QStringLiteral("/autostart/com.tarvo.app.desktop");
    auto screen = makeScreen();
    const auto toggle = [&] { return screen->findChild<BrandSwitch*>(QStringLiteral("system_auto_launch_setting_switch")); };
    const auto row = [&] { return screen->findChild<SettingsRow*>(QStringLiteral("system_auto_launch_setting")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle() && !toggle()->value(); }, 2000));

    QTest::mouseClick(toggle(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle() && toggle()->value(); }, 2000));
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("--background-live-watch"));
    written.close();
    QTest::mouseClick(row(), Qt::LeftButton, {}, QPoint(20, row()->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle() && !toggle()->value(); }, 2000));
    EXPECT_FALSE(QFile::exists(entry));

    // A file where the autostart folder should be: the change fails, the user is told, and the
    // row offers only a retry, which reads the state again once the obstacle is gone.
    ASSERT_TRUE(QDir(config + QStringLiteral("/autostart")).removeRecursively());
    QFile obstacle(config + QStringLiteral("/autostart"));
    ASSERT_TRUE(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();
    QTest::mouseClick(toggle(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QToolButton*>(QStringLiteral("system_auto_launch_retry")); }, 2000));
    EXPECT_FALSE(toggle());
    EXPECT_FALSE(row()->hasTapAction());
    QStringList notices;
    for (QLabel* label : screen->findChildren<QLabel*>())
        notices << label->text();
    EXPECT_TRUE(notices.contains(en("floatingCapture.startupChangeFailed"))) << notices.join('|').toStdString();
    AppSnackBar::dismiss(screen.get());
    ASSERT_TRUE(QFile::remove(obstacle.fileName()));
    screen->findChild<QToolButton*>(QStringLiteral("system_auto_launch_retry"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle() && !toggle()->value(); }, 2000));
}

TEST_F(SettingsScreenWidgets, CookieBrowsersComeFromTheHomeFolder)
{
    const QString home = env.path(QStringLiteral("home"));
    const QString config = home + QStringLiteral("/.config");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.mozilla/firefox")));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/chromium")));
    container->overrideWith(browserCookieImportServiceProvider, [this, home, config](ProviderRef&) {
        return std::make_shared<BrowserCookieImportService>(preferences, home, config);
    });
    auto screen = makeScreen();
    screen->selectSection(S::advanced);
    auto* picker = screen->findChild<QComboBox*>(QStringLiteral("cookie_browser_picker"));
    ASSERT_TRUE(picker);
    QStringList entries;
    for (int i = 0; i < picker->count(); ++i)
        entries.append(picker->itemText(i));
    EXPECT_EQ(entries, (QStringList{en("settings.cookieImportNone"), browserDisplayName(BrowserType::firefox),
                                    browserDisplayName(BrowserType::chromium)}));
    EXPECT_FALSE(screen->findChild<QLabel*>(QStringLiteral("cookie_no_browsers")));
    Q_EMIT picker->activated(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QLabel*>(QStringLiteral("cookie_active_browser")); }, 2000));
    EXPECT_EQ(container->read(browserCookieImportServiceProvider).selectedBrowser(), BrowserType::firefox);
}

// A cache whose figures the test sets; clearing empties it.
class FakeAnalysisCache : public SettingsCacheBinding {
public:
    qint64 bytes = 0;
    int count = 0;
    int clears = 0;
    // The service is ready at once unless a test holds its loading back.
    std::optional<QFuture<void>> loaded;
    bool loadFails = false;
    QCoro::Task<void> load() override
    {
        if (loaded) {
            QFuture<void> waiting = *loaded;
            co_await waiting;
        }
        if (loadFails)
            throw std::runtime_error("the cache folder cannot be read");
    }
    QCoro::Task<qint64> size() override { co_return bytes; }
    QCoro::Task<int> entryCount() override { co_return count; }
    QString formatSize(qint64 value) const override { return QString::number(value) + QStringLiteral(" B"); }
    QCoro::Task<void> clear() override
    {
        ++clears;
        bytes = 0;
        count = 0;
        co_return;
    }
};

TEST_F(SettingsScreenWidgets, AnalysisCacheCardShowsItsFiguresAndClears)
{
    // The button's look comes from the application's theme, installed as the program does.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    auto cache = std::make_shared<FakeAnalysisCache>();
    cache->bytes = 2048;
    cache->count = 3;
    container->read(settingsExtensionsProvider).analysisCache = cache;
    auto screen = makeScreen();
    screen->selectSection(S::advanced);
    auto button = [&] { return screen->findChild<QPushButton*>(QStringLiteral("extraction_cache_clear")); };
    auto size = [&] { return screen->findChild<QLabel*>(QStringLiteral("extraction_cache_size")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return button() && button()->isEnabled(); }, 2000));
    EXPECT_EQ(size()->text(), QStringLiteral("2048 B"));
    // The outlined button's label weight, not the filled default's.
    button()->ensurePolished();
    EXPECT_EQ(button()->font().weight(), QFont::Medium);
    button()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache->clears == 1 && button() && size()->text() == QStringLiteral("0 B"); }, 2000));
    EXPECT_FALSE(button()->isEnabled());
}

// The list tiles of the network and platforms cards draw their icons 20 across, where the
// settings rows around them keep 19; the browser drop-down lies on its row with no box around it.
TEST_F(SettingsScreenWidgets, ListTilesDrawTwentyPixelIconsAndTheBrowserPickerHasNoBox)
{
    AppTheme::install(*qApp, AppTheme::lightTheme());
    auto cache = std::make_shared<FakeAnalysisCache>();
    cache->count = 1;
    container->read(settingsExtensionsProvider).analysisCache = cache;
    awaitTask(notifier->toggleGeoBypass());
    auto screen = makeScreen();
    screen->selectSection(S::advanced);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->findChild<SettingsRow*>(QStringLiteral("extraction_cache_entries")); }, 2000));
    const struct {
        const char* row;
        int size;
    } rows[] = {{"proxy_rotation_setting", 20},        {"geo_bypass_setting", 20},
                {"geo_bypass_country_setting", 20},    {"cookie_browser_setting", 20},
                {"extraction_cache_size_setting", 20}, {"extraction_cache_entries", 20},
                {"proxy_setting", 19},                 {"socket_timeout_setting", 19}};
    for (const auto& r : rows) {
        auto* row = screen->findChild<SettingsRow*>(QLatin1String(r.row));
        ASSERT_TRUE(row) << r.row;
        EXPECT_EQ(row->iconSize(), r.size) << r.row;
    }
    auto* picker = screen->findChild<QComboBox*>(QStringLiteral("cookie_browser_picker"));
    ASSERT_TRUE(picker);
    // Its top edge is drawn in what lies just above it on its row: the row's own background.
    auto* row = screen->findChild<SettingsRow*>(QStringLiteral("cookie_browser_setting"));
    const QImage shot = row->grab().toImage();
    const QPoint edge = picker->mapTo(row, QPoint(picker->width() / 2, 0));
    ASSERT_GE(edge.y(), 3);
    EXPECT_EQ(shot.pixelColor(edge), shot.pixelColor(edge - QPoint(0, 3)));
    EXPECT_EQ(picker->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(SettingsScreenWidgets, AnalysisCacheCardWaitsForItsServiceAndShowsOnlyItsTitleWhenItFails)
{
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "loads");
        auto cache = std::make_shared<FakeAnalysisCache>();
        cache->count = 2;
        cache->loadFails = fails;
        QPromise<void> loading;
        cache->loaded = loading.future();
        loading.start();
        container->read(settingsExtensionsProvider).analysisCache = cache;
        auto screen = makeScreen();
        screen->selectSection(S::advanced);
        QTest::qWait(20);
        auto* body = screen->findChild<QWidget*>(QStringLiteral("extraction_cache_body"));
        ASSERT_TRUE(body);
        EXPECT_TRUE(body->findChild<QWidget*>(QStringLiteral("extraction_cache_loading")));
        EXPECT_FALSE(body->findChild<QPushButton*>(QStringLiteral("extraction_cache_clear")));

        loading.finish();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !body->findChild<QWidget*>(QStringLiteral("extraction_cache_loading")); }, 2000));
        if (fails) {
            QTest::qWait(20);
            EXPECT_TRUE(body->findChildren<QWidget*>().isEmpty()) << "the card shows only its title";
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] {
                auto* clear = body->findChild<QPushButton*>(QStringLiteral("extraction_cache_clear"));
                return clear && clear->isEnabled();
            }, 2000));
        }
    }
}

// Both layouts set the intro's lines 1.55 times its font size apart, and the label is as tall as
// all its lines at that pitch, so the last one is not cut.
TEST_F(SettingsScreenWidgets, AboutIntroLinesStandOneAndAHalfTimesTheirSizeApart)
{
    for (Brand brand : {Brand::tarvo, Brand::pelkin}) {
        SCOPED_TRACE(brandName(brand).toStdString());
        AboutScreen about(*container, brand);
        about.resize(420, 900);
        about.show();
        QCoreApplication::processEvents();
        auto* intro = about.findChild<SpacedLabel*>(QStringLiteral("about_intro"));
        ASSERT_TRUE(intro);
        const int size = QFontInfo(intro->font()).pixelSize();
        EXPECT_EQ(intro->pitch(), std::max(intro->fontMetrics().height(), int(std::ceil(size * 1.55))));
        EXPECT_GT(intro->pitch(), intro->fontMetrics().height());
        const QStringList lines = intro->linesAt(intro->width());
        EXPECT_GT(lines.size(), 1) << "the intro wraps at this width";
        const QMargins margins = intro->contentsMargins();
        EXPECT_GE(intro->height(), int(lines.size()) * intro->pitch() + margins.top() + margins.bottom());
        EXPECT_EQ(lines.join(QLatin1Char(' ')).simplified(), intro->text().simplified());
    }
}

// The about rows are parted by the application's divider: a full-width rule in the theme's
// divider colour, which shows on the card in light and dark, not the faint rule between settings rows.
TEST_F(SettingsScreenWidgets, AboutRowsArePartedByTheApplicationsDivider)
{
    const auto over = [](QRgb top, QRgb below) {
        const double a = qAlpha(top) / 255.0;
        const auto mix = [a](int t, int b) { return int(std::lround(t * a + b * (1 - a))); };
        return qRgb(mix(qRed(top), qRed(below)), mix(qGreen(top), qGreen(below)), mix(qBlue(top), qBlue(below)));
    };
    for (Brand brand : {Brand::tarvo, Brand::pelkin}) {
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            SCOPED_TRACE(brandName(brand).toStdString() + (brightness == Brightness::light ? " light" : " dark"));
            setThemeBrandOverride(brand);
            AppTheme::install(*qApp, brightness == Brightness::light ? AppTheme::lightTheme() : AppTheme::darkTheme());
            SettingsAboutSection about(*container, brand);
            about.resize(800, 600);
            about.show();
            QCoreApplication::processEvents();
            const QImage shot = about.grab().toImage();
            const auto dividers = about.findChildren<QFrame*>(QStringLiteral("about_divider"));
            EXPECT_EQ(dividers.size(), 3);
            for (QFrame* divider : dividers) {
                QWidget* holder = divider->parentWidget();
                EXPECT_GE(divider->width(), holder->width() - 4); // all but the frame
                const QPoint at = divider->mapTo(&about, QPoint(divider->width() / 2, 0));
                const QRgb card = shot.pixel(at.x(), at.y() - 2);
                const QRgb expected = over(AppTheme::installed().dividerColor, card);
                const QRgb drawn = shot.pixel(at);
                for (int channel : {qRed(drawn) - qRed(expected), qGreen(drawn) - qGreen(expected), qBlue(drawn) - qBlue(expected)})
                    EXPECT_LE(std::abs(channel), 3) << std::hex << drawn << " " << expected;
            }
        }
    }
    setThemeBrandOverride(std::nullopt);
    AppTheme::resetInstalled();
}

TEST_F(SettingsScreenWidgets, AboutLinksPerBrandAndAFailedCheckShowsAnError)
{
    struct Case {
        Brand brand;
        const char* contact;
        bool copyright;
    };
    const std::vector<Case> cases = {{Brand::tarvo, "mailto:support@tarvo.app", false},
                                     {Brand::corvanta, "https://corvanta.app/contactUs/", false},
                                     {Brand::pelkin, "https://pelkin.app/contact/", true}};
    for (const Case& c : cases) {
        desktop->opened.clear();
        SettingsAboutSection about(*container, c.brand);
        auto* contact = about.findChild<SettingsRow*>(QStringLiteral("settings_contact"));
        ASSERT_TRUE(contact);
        QTest::mouseClick(contact, Qt::LeftButton);
        EXPECT_EQ(desktop->opened, QList<QUrl>{QUrl(QString::fromLatin1(c.contact))}) << brandName(c.brand).toStdString();
        EXPECT_EQ(about.findChild<SettingsRow*>(QStringLiteral("settings_legal_copyright")) != nullptr, c.copyright);
        // Without an update check the row is not offered.
        EXPECT_FALSE(about.findChild<SettingsRow*>(QStringLiteral("about_check_updates")));
    }

    container->read(settingsUpdateCheckProvider).checkNow = []() -> QCoro::Task<bool> {
        throw std::runtime_error("release host unreachable");
        co_return false;
    };
    QWidget window;
    window.resize(800, 600);
    auto* about = new SettingsAboutSection(*container, Brand::tarvo, &window);
    window.show();
    bool finished = false;
    QObject::connect(about, &SettingsAboutSection::updateCheckFinished, [&] { finished = true; });
    about->checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 2000));
    EXPECT_FALSE(about->isChecking());
    auto* card = AppSnackBar::currentCard(about);
    ASSERT_TRUE(card);
    QStringList texts;
    for (QLabel* label : card->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(en("home.updateCheckFailed"))) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(en("settings.aboutUpToDate")));
    AppSnackBar::dismiss(about);
}

TEST_F(SettingsScreenWidgets, EverySectionIsDrawnPerBrandLightAndDark)
{
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/settings");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Each section as it stands, not halfway through the cross-fade from the one before.
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    // The about pictures show the update row, as the running program has it.
    container->read(settingsUpdateCheckProvider).checkNow = []() -> QCoro::Task<bool> { co_return false; };
    // Quiet hours on, so that the advanced pictures show its time and limit boxes.
    awaitTask(notifier->updateQuietHoursEnabled(true));
    // The advanced section once more, scrolled down to its platforms cards.
    const auto saveLowerAdvanced = [](SettingsScreen* screen, S section, const QString& name) {
        if (section != S::advanced)
            return;
        if (auto* picker = screen->findChild<QWidget*>(QStringLiteral("cookie_browser_picker")))
            screen->content()->ensureWidgetVisible(picker, 0, 300);
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen->grab().save(name)) << name.toStdString();
    };
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        setThemeBrandOverride(brand);
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            AppTheme::install(*qApp, brightness == Brightness::light ? AppTheme::lightTheme() : AppTheme::darkTheme());
            auto screen = makeScreen(brand);
            for (S section : kSettingsSections) {
                screen->selectSection(section);
                QCoreApplication::processEvents();
                const QString name = QStringLiteral("%1/%2-%3-%4.png")
                                         .arg(folder, brandName(brand), brightness == Brightness::light ? "light" : "dark",
                                              toDbString(section));
                EXPECT_TRUE(screen->grab().save(name)) << name.toStdString();
                saveLowerAdvanced(screen.get(), section, QString(name).replace(QStringLiteral(".png"), QStringLiteral("-lower.png")));
            }
            AboutScreen about(*container, brand);
            about.resize(1000, 700);
            EXPECT_TRUE(about.grab().save(QStringLiteral("%1/%2-%3-about.png")
                                              .arg(folder, brandName(brand),
                                                   brightness == Brightness::light ? "light" : "dark")));
        }
    }
    // The same sections in Arabic, right to left, light and dark.
    setThemeBrandOverride(Brand::tarvo);
    Localization::instance().load(QStringLiteral("ar"));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        AppTheme::install(*qApp, brightness == Brightness::light ? AppTheme::lightTheme() : AppTheme::darkTheme());
        auto screen = makeScreen(Brand::tarvo);
        for (S section : kSettingsSections) {
            screen->selectSection(section);
            QCoreApplication::processEvents();
            const QString name = QStringLiteral("%1/tarvo-ar-%2-%3.png")
                                     .arg(folder, brightness == Brightness::light ? "light" : "dark", toDbString(section));
            EXPECT_TRUE(screen->grab().save(name)) << name.toStdString();
            saveLowerAdvanced(screen.get(), section, QString(name).replace(QStringLiteral(".png"), QStringLiteral("-lower.png")));
        }
        AboutScreen about(*container, Brand::tarvo);
        about.resize(1000, 700);
        EXPECT_TRUE(about.grab().save(
            QStringLiteral("%1/tarvo-ar-%2-about.png").arg(folder, brightness == Brightness::light ? "light" : "dark")));
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
    setThemeBrandOverride(std::nullopt);
    AppTheme::resetInstalled();
}

} // namespace
