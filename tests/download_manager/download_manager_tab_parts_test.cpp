// A home tab's count sits beside its label, after it in the reading direction, in every brand and
// in both directions, also when the tab is narrower than it asks to be (its label is then shortened).
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "features/home/presentation/download_manager/download_manager_controls.h"
#include "features/home/presentation/list/download_list_style.h"
#include "support/test_paths.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QToolTip>

#include <cmath>

#include <gtest/gtest.h>

using namespace tarvo;

TEST(DownloadManagerTabParts, TheCountNeverCoversTheLabelAndFollowsItInReadingOrder)
{
    const QString arabicAll = QString::fromUtf8("الكل");
    for (const Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            for (const QString& label : {QStringLiteral("All"), QStringLiteral("Playlists"), arabicAll}) {
                for (const int count : {3, 128, 12345}) {
                    for (const bool narrow : {false, true}) {
                        SCOPED_TRACE(testing::Message() << int(brand) << " " << int(direction) << " "
                                                        << label.toStdString() << " " << count << " " << narrow);
                        QWidget host;
                        host.setLayoutDirection(direction);
                        DownloadManagerTabButton tab(label, count, false, brand, &host);
                        // Narrow: half the label's own width is missing.
                        const int shrink = narrow ? tab.fontMetrics().horizontalAdvance(label) / 2 : 0;
                        tab.resize(tab.sizeHint().width() - shrink, tab.sizeHint().height());
                        const DownloadManagerTabButton::Parts parts = tab.parts();
                        ASSERT_FALSE(parts.pill.isNull());
                        EXPECT_FALSE(QRectF(parts.label).intersects(parts.pill));
                        EXPECT_TRUE(QRectF(tab.rect()).contains(parts.pill));
                        if (direction == Qt::LeftToRight) {
                            EXPECT_GT(parts.pill.left(), parts.label.right());
                        } else {
                            EXPECT_LT(parts.pill.right(), parts.label.left());
                        }
                        if (!narrow) {
                            EXPECT_EQ(tab.shownLabel(), label) << "a tab of its own width shows its whole label";
                        }
                    }
                }
            }
        }
    }
}

// The label stands on a line 1.5 times its size, 4 above the underline; a tab is as high as that
// needs, or its brand's least height.
TEST(DownloadManagerTabParts, TheLabelsLineIsOneAndAHalfItsSizeAboveTheUnderline)
{
    struct Case {
        Brand brand;
        int labelSize;
        int height;
    };
    // tarvo and corvanta keep 38; norpeqx 2 + 21 + 9 = 32; pelkin 2 + 24 + 9 = 35.
    for (const Case& c : {Case{Brand::tarvo, 15, 38}, Case{Brand::corvanta, 15, 38}, Case{Brand::norpeqx, 14, 32},
                          Case{Brand::pelkin, 16, 35}}) {
        SCOPED_TRACE(int(c.brand));
        DownloadManagerTabButton tab(QStringLiteral("Videos"), 4, true, c.brand);
        EXPECT_EQ(tab.sizeHint().height(), c.height);
        tab.resize(tab.sizeHint());
        const QRect label = tab.parts().label;
        EXPECT_EQ(label.height(), int(std::ceil(c.labelSize * 1.5)));
        // The underline's 2 start 5 above the tab's bottom.
        EXPECT_EQ(tab.height() - 5 - (label.bottom() + 1), 4);
        EXPECT_GE(label.top(), 0);
    }
}

// Assistive technology reads a tab as a button that is selected while it is the tab on show, in
// whatever language, with no text standing in for the state.
TEST(DownloadManagerTabParts, ATabReadsAsAButtonSelectedWhileItIsOnShow)
{
    QWidget host;
    auto* tab = new DownloadManagerTabButton(QStringLiteral("Videos"), 4, false, Brand::tarvo, &host);
    auto* other = new DownloadManagerTabButton(QStringLiteral("Audio"), 2, true, Brand::tarvo, &host);
    host.show();
    const auto node = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
    EXPECT_EQ(node(tab)->role(), QAccessible::Button);
    EXPECT_FALSE(node(tab)->state().selected);
    EXPECT_TRUE(node(other)->state().selected);
    EXPECT_EQ(node(tab)->text(QAccessible::Name), QStringLiteral("Videos, 4"));
    EXPECT_TRUE(node(other)->text(QAccessible::Description).isEmpty());
    tab->setState(QStringLiteral("Videos"), 4, true);
    other->setState(QStringLiteral("Audio"), 2, false);
    EXPECT_TRUE(node(tab)->state().selected);
    EXPECT_FALSE(node(other)->state().selected);
}

// A tab row not yet on screen takes the selection it is given at once: the row a switch of theme
// or language builds anew shows the open tab underlined from its first frame, not sliding to it.
TEST(DownloadManagerTabParts, ATabNotYetShownTakesItsSelectionWithoutEasing)
{
    DesktopAppearance::instance().setAnimationsDisabledOverride(false);
    QWidget host;
    auto* all = new DownloadManagerTabButton(QStringLiteral("All"), 4, true, Brand::tarvo, &host);
    auto* playlists = new DownloadManagerTabButton(QStringLiteral("Playlists"), 1, false, Brand::tarvo, &host);
    all->setState(QStringLiteral("All"), 4, false);
    playlists->setState(QStringLiteral("Playlists"), 1, true);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_FALSE(all->tabEasing());
    EXPECT_FALSE(playlists->tabEasing());
    EXPECT_EQ(all->underlineShown(), 0.0);
    EXPECT_EQ(playlists->underlineShown(), 1.0);
}

// Choosing a tab eases its underline in over 300 ms, and the keyboard's focus border in over 150;
// while the desktop asks for no animations both are simply there.
TEST(DownloadManagerTabParts, TheUnderlineAndTheFocusBorderEaseUnlessAnimationsAreOff)
{
    for (const bool still : {false, true}) {
        SCOPED_TRACE(still);
        DesktopAppearance::instance().setAnimationsDisabledOverride(still);
        QWidget host;
        auto* tab = new DownloadManagerTabButton(QStringLiteral("Videos"), 4, false, Brand::tarvo, &host);
        auto* other = new DownloadManagerTabButton(QStringLiteral("Audio"), 2, true, Brand::tarvo, &host);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        EXPECT_EQ(tab->underlineShown(), 0.0);
        EXPECT_EQ(other->underlineShown(), 1.0) << "a tab made selected starts drawn";
        tab->setState(QStringLiteral("Videos"), 4, true);
        if (still) {
            EXPECT_EQ(tab->underlineShown(), 1.0);
            EXPECT_FALSE(tab->tabEasing());
        } else {
            EXPECT_TRUE(tab->tabEasing());
            EXPECT_LT(tab->underlineShown(), 1.0);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !tab->tabEasing(); }, 2000));
            EXPECT_EQ(tab->underlineShown(), 1.0);
        }
        other->setFocus(Qt::MouseFocusReason);
        tab->setFocus(Qt::TabFocusReason);
        if (!still) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !tab->tabEasing(); }, 2000));
        }
        EXPECT_EQ(tab->borderShown(), 1.0);
        other->setFocus(Qt::MouseFocusReason);
        if (!still) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !tab->tabEasing(); }, 2000));
        }
        EXPECT_EQ(tab->borderShown(), 0.0);
        EXPECT_EQ(other->borderShown(), 0.0) << "a click's focus shows no border";
    }
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// The select-all box fades between 38 % (nothing to select) and full strength over 150 ms, at once
// while the desktop asks for no animations, and shows its focus border only when the keyboard
// brought the focus.
TEST(DownloadManagerTabParts, TheSelectAllBoxFadesWhenItCanSelectAndBordersOnlyTheKeyboardsFocus)
{
    for (const bool still : {false, true}) {
        SCOPED_TRACE(still);
        DesktopAppearance::instance().setAnimationsDisabledOverride(still);
        QWidget host;
        auto* select = new ToolbarSelectButton(Brand::tarvo, &host);
        auto* other = new DownloadManagerTabButton(QStringLiteral("All"), 1, true, Brand::tarvo, &host);
        other->move(60, 0);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        EXPECT_DOUBLE_EQ(select->shownOpacity(), 0.38);
        select->setSelectionState(false, false, false);
        if (still) {
            EXPECT_DOUBLE_EQ(select->shownOpacity(), 1.0);
        } else {
            EXPECT_EQ(select->opacityEase()->state(), QAbstractAnimation::Running);
            EXPECT_EQ(select->opacityEase()->duration(), 150);
            EXPECT_TRUE(QTest::qWaitFor([&] { return select->opacityEase()->state() == QAbstractAnimation::Stopped; }, 2000));
            EXPECT_DOUBLE_EQ(select->shownOpacity(), 1.0);
        }
        select->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(select->hasFocus());
        EXPECT_FALSE(select->focusHighlight()) << "a click's focus shows no border";
        other->setFocus(Qt::MouseFocusReason);
        select->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(select->focusHighlight());
    }
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

namespace {

int toolbarPartsAlphaPercent(const QColor& c) { return int(std::lround(c.alphaF() * 100)); }

} // namespace

// The text button takes its tint faintly as fill and border (stronger in the dark), its label
// semi-bold at the brand's size in the tint (dark) or the ink (light), and is as high as the
// toolbar's controls.
TEST(DownloadManagerTabParts, TheTextButtonWearsItsTintAtTheBrandsSize)
{
    const QColor tint(0x20, 0x90, 0x40);
    const struct {
        Brand brand;
        int labelSize;
        int height;
    } brands[] = {{Brand::tarvo, 14, 38}, {Brand::norpeqx, 14, 38}, {Brand::corvanta, 13, 36}, {Brand::pelkin, 16, 40}};
    for (const bool dark : {false, true}) {
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        for (const auto& c : brands) {
            SCOPED_TRACE(testing::Message() << int(c.brand) << (dark ? " dark" : " light"));
            ToolbarTextButton button(QStringLiteral("pause"), QStringLiteral("Pause all"), tint, c.brand);
            EXPECT_EQ(button.height(), c.height);
            EXPECT_EQ(button.labelFont().pixelSize(), c.labelSize);
            EXPECT_EQ(button.labelFont().weight(), QFont::DemiBold);
            EXPECT_EQ(button.fillColour().rgb(), tint.rgb());
            EXPECT_EQ(toolbarPartsAlphaPercent(button.fillColour()), dark ? 16 : 9);
            EXPECT_EQ(button.borderColour().rgb(), tint.rgb());
            EXPECT_EQ(toolbarPartsAlphaPercent(button.borderColour()), dark ? 36 : 22);
            EXPECT_EQ(button.borderWidth(), 1.0);
            EXPECT_EQ(button.labelColour().rgb(), dark ? tint.rgb() : QColor::fromRgb(AppTheme::installed().scheme.onSurface).rgb());
        }
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

// Only the keyboard's focus turns the border to the focus colour at 1.5 pixels; Enter presses the
// button as Space does; a label longer than the room is cut with an ellipsis.
TEST(DownloadManagerTabParts, TheTextButtonBordersTheKeyboardsFocusAndPressesOnEnter)
{
    QWidget host;
    auto* button = new ToolbarTextButton(QStringLiteral("add"), QStringLiteral("Add items to this playlist"), Qt::blue, Brand::tarvo, &host);
    auto* other = new ToolbarTextButton(QStringLiteral("add"), QStringLiteral("Other"), Qt::blue, Brand::tarvo, &host);
    other->move(0, 60);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    int pressed = 0;
    QObject::connect(button, &QToolButton::clicked, [&] { ++pressed; });
    button->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(button->focusHighlight());
    EXPECT_EQ(button->borderWidth(), 1.0);
    other->setFocus(Qt::MouseFocusReason);
    button->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(button->focusHighlight());
    EXPECT_EQ(button->borderWidth(), 1.5);
    EXPECT_EQ(button->borderColour(), DownloadListStyle::focusColor(AppTheme::installed().brightness));
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(pressed, 1);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(pressed, 2);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(button->focusHighlight());

    button->resize(button->sizeHint());
    EXPECT_EQ(button->shownLabel(), button->text());
    button->resize(90, button->height());
    EXPECT_TRUE(button->shownLabel().endsWith(QChar(0x2026))) << button->shownLabel().toStdString();
}

// The icon button is a square of the control height with an 18-pixel icon; being active changes
// its look only in pelkin (the accent's container and border), the other brands draw it alike.
TEST(DownloadManagerTabParts, TheIconButtonsActiveLookIsPelkinsAlone)
{
    for (const bool dark : {false, true}) {
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        const AppThemeData& theme = AppTheme::installed();
        for (const Brand brand : {Brand::tarvo, Brand::norpeqx, Brand::corvanta, Brand::pelkin}) {
            SCOPED_TRACE(testing::Message() << int(brand) << (dark ? " dark" : " light"));
            ToolbarIconButton button(QStringLiteral("filter_list"), QStringLiteral("Filter"), Qt::black, brand);
            const int side = toolbarControlHeight(brand);
            EXPECT_EQ(button.size(), QSize(side, side));
            EXPECT_EQ(button.iconSize(), QSize(18, 18));
            EXPECT_EQ(button.toolTip(), QStringLiteral("Filter"));
            const QColor restingFill = button.fillColour();
            const QColor restingBorder = button.borderColour();
            EXPECT_EQ(restingBorder, DownloadListStyle::interactiveOutline(theme.brightness));
            const QRgb expectedFill = !dark ? 0xFFFFFFFF : brand == Brand::pelkin ? 0xFF050D1B : AppColors::homeDarkCardBg();
            EXPECT_EQ(restingFill.rgba(), expectedFill);
            button.setActive(true);
            if (brand == Brand::pelkin) {
                EXPECT_EQ(button.fillColour().rgb(), QColor::fromRgb(theme.scheme.primaryContainer).rgb());
                EXPECT_EQ(button.borderColour().rgb(), QColor::fromRgb(theme.roles.accent).rgb());
            } else {
                EXPECT_EQ(button.fillColour(), restingFill);
                EXPECT_EQ(button.borderColour(), restingBorder);
            }
            if (dark && brand == Brand::pelkin) {
                button.setActive(false);
                EXPECT_EQ(button.hoverColour().rgba(), 0xFF132844u);
                QWidget host;
                host.setPalette(QApplication::palette());
                DownloadManagerTabButton tab(QStringLiteral("All"), 0, false, brand, &host);
                EXPECT_EQ(tab.hoverColour().rgba(), 0xFF132844u) << "a pelkin tab hovers in its own dark colour";
            }
        }
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

// The icon button's tooltip keeps its own half-second wait: the style's immediate tooltip event
// shows nothing, the wait then shows it.
TEST(DownloadManagerTabParts, TheIconButtonsTooltipWaitsHalfASecond)
{
    EXPECT_EQ(ToolbarIconButton::kTooltipDelay, std::chrono::milliseconds(500));
    QWidget host;
    host.resize(200, 100);
    auto* button = new ToolbarIconButton(QStringLiteral("clear_all"), QStringLiteral("Clear all filters"), Qt::black, Brand::tarvo, &host);
    button->move(40, 20);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QHelpEvent early(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    EXPECT_TRUE(QApplication::sendEvent(button, &early));
    EXPECT_FALSE(QToolTip::isVisible()) << "the style's own tooltip is held back";
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->tooltipPending());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    EXPECT_FALSE(button->tooltipPending()) << "a press withdraws the tooltip";
}

// The sort menu's face is 38 high and between 112 and 190 wide: a long label is cut with an
// ellipsis at 190, a short one still takes 112.
TEST(DownloadManagerTabParts, TheControlSurfaceKeepsBetween112And190)
{
    ToolbarControlSurface face;
    face.setFace(QStringLiteral("south"), QStringLiteral("New"), Qt::black);
    EXPECT_EQ(face.sizeHint(), QSize(112, 38));
    face.resize(face.sizeHint());
    EXPECT_EQ(face.shownLabel(), QStringLiteral("New"));
    face.setFace(QStringLiteral("south"), QStringLiteral("Recently downloaded first, then by the longest duration"), Qt::black);
    EXPECT_EQ(face.sizeHint(), QSize(190, 38));
    face.resize(face.sizeHint());
    EXPECT_EQ(face.width(), 190);
    EXPECT_TRUE(face.shownLabel().endsWith(QChar(0x2026)));
    EXPECT_EQ(face.labelFont().pixelSize(), 14);
    EXPECT_EQ(face.labelFont().weight(), QFont::DemiBold);
    EXPECT_EQ(face.borderColour(), DownloadListStyle::interactiveOutline(AppTheme::installed().brightness));
}

// The toolbar's text buttons, icon buttons and sort face, light, dark and in Arabic, in the build
// folder (screenshots/download_manager).
TEST(DownloadManagerTabParts, ToolbarControlsScreenshots)
{
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/download_manager");
    QDir().mkpath(folder);
    const struct {
        const char* name;
        bool dark;
        const char* language;
    } looks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"arabic", false, "ar"}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QGuiApplication::setLayoutDirection(Localization::layoutDirection(QString::fromLatin1(look.language)));
        const Brightness b = AppTheme::installed().brightness;
        QWidget window;
        window.setAutoFillBackground(true);
        const QString pauseLabel = l10n(QStringLiteral("home.pauseAll"));
        const QString resumeLabel = l10n(QStringLiteral("home.resumeAll"));
        int y = 12;
        for (const Brand brand : {Brand::tarvo, Brand::pelkin}) {
            auto* row = new QWidget(&window);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            auto* face = new ToolbarControlSurface(row);
            face->setFace(QStringLiteral("south"), QStringLiteral("Newest"), window.palette().color(QPalette::WindowText));
            layout->addWidget(face);
            layout->addWidget(new ToolbarIconButton(QStringLiteral("filter_list"), QString(), window.palette().color(QPalette::WindowText), brand, row));
            auto* active = new ToolbarIconButton(QStringLiteral("filter_list_off"), QString(), QColor::fromRgb(AppTheme::installed().roles.accent), brand, row);
            active->setActive(true);
            layout->addWidget(active);
            layout->addWidget(new ToolbarTextButton(QStringLiteral("pause"), pauseLabel, QColor::fromRgba(AppColors::statusActive(b)), brand, row));
            layout->addWidget(new ToolbarTextButton(QStringLiteral("play_arrow"), resumeLabel, QColor::fromRgba(AppColors::statusPaused(b)), brand, row));
            row->setGeometry(12, y, 620, 44);
            y += 56;
        }
        window.resize(644, y);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/toolbar-controls-%1.png").arg(look.name)));
    }
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Home and End on a tab: where the row is its own focus scope they reach the row's first and last
// tab; on the library brand, whose row is no scope of its own, the first and last focus stop of
// the window around the manager.
TEST(DownloadManagerTabParts, HomeAndEndReachTheRowsEndsOrTheWindowsByBrand)
{
    for (const Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        SCOPED_TRACE(brandName(brand).toStdString());
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("before"), &window);
        auto* row = new QWidget(&window);
        auto* rowLayout = new QHBoxLayout(row);
        QList<DownloadManagerTabButton*> tabs;
        for (const QString& label : {QStringLiteral("All"), QStringLiteral("Video"), QStringLiteral("Audio")}) {
            tabs << new DownloadManagerTabButton(label, 1, label == QStringLiteral("All"), brand, row);
            rowLayout->addWidget(tabs.last());
        }
        auto* after = new QPushButton(QStringLiteral("after"), &window);
        auto* hidden = new QPushButton(QStringLiteral("hidden"), &window);
        hidden->hide();
        column->addWidget(before);
        column->addWidget(row);
        column->addWidget(after);
        column->addWidget(hidden);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const bool ownScope = brand != Brand::pelkin;
        tabs[1]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tabs[1], Qt::Key_End);
        EXPECT_TRUE((ownScope ? static_cast<QWidget*>(tabs[2]) : after)->hasFocus());
        tabs[1]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tabs[1], Qt::Key_Home);
        EXPECT_TRUE((ownScope ? static_cast<QWidget*>(tabs[0]) : before)->hasFocus());
    }
}
