// The strip reads left to right in every language: the brand slot starts it and the caption
// buttons end it, in Arabic and after a live switch of language too.
#include "core/l10n/localization.h"
#include "shell/left_nav_rail.h"
#include "shell/window_top_strip.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;

// Shows real strips and rails on screen and reads the geometry, text and icons of their child
// widgets, which are found by object name. Each widget is built, shown and waited for before it is
// measured, because positions settle only once pending events and layouts have run. The language
// and the application's layout direction belong to the whole process, so a test that changes the
// direction by hand puts left to right back when it ends. Pictures saved along the way are for a
// person to look at; no expectation compares them.
TEST(WindowTopStrip, TheRowReadsLeftToRightInEveryLanguageAndFollowsALiveSwitch)
{
    // Starting from English makes the first pass independent of the language an earlier test left
    // behind.
    Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
    WindowTopStrip strip(Brand::norpeqx, true);
    strip.resize(1200, 40);
    // The window's width is told to the strip in a call of its own, apart from resize(), so both
    // get the same number.
    strip.setWindowWidth(1200);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    auto* slot = strip.findChild<QWidget*>(QStringLiteral("window-strip-brand"));
    auto* logo = strip.findChild<QWidget*>(QStringLiteral("window-strip-brand-logo"));
    auto* name = strip.findChild<QLabel*>(QStringLiteral("rail_brand_wordmark"));
    auto* minimize = strip.findChild<QPushButton*>(QStringLiteral("window-control-minimize"));
    auto* close = strip.findChild<QPushButton*>(QStringLiteral("window-control-close"));
    // findChild() returns null when no child has both that type and that name. ASSERT leaves the
    // test here, so the lambda and the loop below can use the pointers unchecked.
    ASSERT_TRUE(slot && logo && name && minimize && close);
    // Posted events go first, since a language switch may queue relayouts. The strip's layout is
    // activated before the slot's, because the slot gets its size from the outer row and the inner
    // one is then laid out in that size.
    auto settle = [&] {
        QCoreApplication::processEvents();
        strip.layout()->activate();
        slot->layout()->activate();
    };
    // English comes twice: the second pass shows that the mirroring done for Arabic is undone
    // again, and it leaves English set for the tests that follow.
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        Localization::instance().setLanguage(language, nullptr);
        settle();
        const bool rtl = language == QStringLiteral("ar");
        EXPECT_EQ(slot->geometry().left(), 0) << "the brand starts the row";
        // QRect::right() is the last pixel inside, left + width - 1, so in a strip 1200 wide the
        // button must end at 1199.
        EXPECT_EQ(close->geometry().right(), strip.width() - 1) << "the close button ends it";
        // Only the inside of the brand slot mirrors. In Arabic the slot still starts the row, but
        // within it the logo stands to the right of the name.
        if (rtl)
            EXPECT_GT(logo->geometry().left(), name->geometry().right()) << "the logo leads from the right";
        else
            EXPECT_LT(logo->geometry().right(), name->geometry().left());
        EXPECT_LT(minimize->geometry().left(), close->geometry().left()) << "the caption buttons keep their order";
    }
}

// A narrow slot holds the logo alone, centred over the collapsed rail; a wide one adds the name.
// The close glyph turns white over the close button's red while the pointer is on it.
TEST(WindowTopStrip, TheNarrowSlotCentresTheLogoAloneAndTheCloseGlyphTurnsWhiteUnderThePointer)
{
    Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
    WindowTopStrip strip(Brand::norpeqx, true);
    // The light look is set explicitly because the checks on the close glyph below expect a dark
    // glyph at rest.
    strip.setBrightness(Brightness::light);
    // At 1000 the strip counts as narrow and the slot is 72 pixels wide; at 1200, further down, it
    // is wide and shows the name.
    strip.resize(1000, 40);
    strip.setWindowWidth(1000);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    auto* slot = strip.findChild<QWidget*>(QStringLiteral("window-strip-brand"));
    auto* logo = strip.findChild<QWidget*>(QStringLiteral("window-strip-brand-logo"));
    auto* name = strip.findChild<QLabel*>(QStringLiteral("rail_brand_wordmark"));
    auto* close = strip.findChild<QPushButton*>(QStringLiteral("window-control-close"));
    ASSERT_TRUE(slot && logo && name && close);
    QCoreApplication::processEvents();
    slot->layout()->activate();
    EXPECT_EQ(slot->width(), 72);
    // isVisible() is also false for a child of a hidden window. The strip is on screen by now, so
    // the answer is about the name itself.
    EXPECT_FALSE(name->isVisible());
    // One pixel of tolerance covers rounding: QRect::center() rounds down, so a 40-pixel logo at
    // 16 covers 16 to 55 and has its centre at 35, while 72 / 2 is 36.
    EXPECT_NEAR(logo->geometry().center().x(), slot->width() / 2, 1);

    // The same strip is widened rather than a new one built, so the change from the narrow to the
    // wide slot is tested live.
    strip.resize(1200, 40);
    strip.setWindowWidth(1200);
    QCoreApplication::processEvents();
    slot->layout()->activate();
    EXPECT_TRUE(name->isVisible());
    EXPECT_LE(logo->geometry().left(), 12) << "the logo starts the wide slot";
    // Saving an image does not create folders, so the path has to exist first; mkpath() also
    // succeeds when it is already there.
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/rail"));
    strip.grab().save(buildDir() + QStringLiteral("/screenshots/rail/strip-norpeqx-en-light.png"));

    // Judges the glyph by its first nearly opaque pixel, row by row from the top. The icon is read
    // anew on each call, so a polling caller sees it change.
    const auto glyphIsWhite = [&] {
        const QImage glyph = close->icon().pixmap(16).toImage();
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x) {
                const QColor c = glyph.pixelColor(x, y);
                // Softened edge pixels are skipped: white at alpha 180 is passed over, while (250,
                // 250, 250) at alpha 255 decides for white. If no pixel is this opaque the answer
                // is false.
                if (c.alpha() > 200)
                    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
            }
        return false;
    };
    EXPECT_FALSE(glyphIsWhite()) << "dark on the light strip at rest";
    QTest::mouseMove(close, close->rect().center());
    // The event carries one point in three coordinate systems: the button's own, the strip's and
    // the screen's.
    QEnterEvent enter(close->rect().center(), close->mapTo(&strip, close->rect().center()), close->mapToGlobal(close->rect().center()));
    // Sending the event directly makes Qt mark the button as under the mouse and runs its hover
    // handling, even on a platform that reports no real pointer.
    QCoreApplication::sendEvent(close, &enter);
    // Polled for up to five seconds rather than read once, so a repaint or an icon change that
    // comes a little later still counts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return close->underMouse() && glyphIsWhite(); }, 5000));
    strip.grab().save(buildDir() + QStringLiteral("/screenshots/rail/strip-norpeqx-en-light-close-hovered.png"));
    // The point (400, 20) is far left of the close button, which ends the 1200-pixel row. The
    // leave event is then sent by hand, as the enter event was.
    QTest::mouseMove(&strip, QPoint(400, 20));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(close, &leave);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !close->underMouse() && !glyphIsWhite(); }, 5000));
}

// A name too wide for the room beside the logo is drawn smaller as a whole, inside the slot, in
// either reading direction; the brand's own name fits at its size.
TEST(WindowTopStrip, ANameTooWideForTheSlotIsScaledDownToFitInsteadOfCut)
{
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/rail"));
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        // The direction is set before the strip is built and without a change of language, so the
        // slot is tested in both directions with the same text.
        QApplication::setLayoutDirection(direction);
        WindowTopStrip strip(Brand::norpeqx, true);
        strip.setBrightness(Brightness::light);
        strip.resize(1200, 40);
        strip.setWindowWidth(1200);
        strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
        auto* slot = strip.findChild<QWidget*>(QStringLiteral("window-strip-brand"));
        auto* name = strip.findChild<QLabel*>(QStringLiteral("rail_brand_wordmark"));
        ASSERT_TRUE(slot && name);
        const auto settle = [&] {
            QCoreApplication::processEvents();
            slot->layout()->activate();
        };
        settle();
        // A missing property would read as 0.0, so this also checks that the label publishes its
        // scale at all.
        EXPECT_EQ(name->property("fitScale").toDouble(), 1.0) << "the brand's own name fits";

        name->setText(QStringLiteral("A far longer brand name than any slot holds"));
        settle();
        // The width the text needs at the label's own font size, before scaling; the checks below
        // compare it with the room there is.
        const int natural = name->fontMetrics().horizontalAdvance(name->text());
        // The premise of the remaining checks: with a text that fits in the slot they would show
        // nothing about scaling.
        ASSERT_GT(natural, slot->width());
        EXPECT_GE(name->geometry().left(), 0);
        EXPECT_LE(name->geometry().right(), slot->width() - 1) << "the name stays inside its slot";
        const double scale = name->property("fitScale").toDouble();
        EXPECT_LT(scale, 1.0);
        // With a natural width of 300 and a scale of 0.5 the name takes 150 pixels, which must not
        // exceed the label's width. The half pixel allows for rounding.
        EXPECT_LE(natural * scale, name->width() + 0.5) << "the whole name is drawn in the room it has";
        // Ink reaches both ends of the label: the whole name is there, not its start alone.
        const QImage drawn = name->grab().toImage();
        // The start values lie outside the image on the wrong sides, so a label without ink fails
        // both checks: first stays at the full width and last at -1.
        int first = drawn.width();
        int last = -1;
        // Only dark and fairly opaque pixels count as ink, which suits dark text on the light
        // strip. Sizes and coordinates are both the image's own pixels, so a scaled screen changes
        // nothing.
        for (int x = 0; x < drawn.width(); ++x)
            for (int y = 0; y < drawn.height(); ++y)
                if (qGray(drawn.pixel(x, y)) < 160 && qAlpha(drawn.pixel(x, y)) > 100) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        // In an image 200 pixels wide the ink has to begin before 20 and reach beyond 180.
        EXPECT_LT(first, drawn.width() / 10);
        EXPECT_GT(last, drawn.width() * 9 / 10);
        strip.grab().save(buildDir() + QStringLiteral("/screenshots/rail/strip-norpeqx-long-name-%1.png")
                                           .arg(direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr")));
    }
    // The direction is application-wide, and the last pass of the loop leaves it right to left.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// The language row ends in its expand glyph, right after the label, on the reading side; the menu
// it opens marks only the current language. A PNG of each rail lands under screenshots/rail.
TEST(LeftNavRail, TheLanguageRowEndsInItsExpandGlyphAndTheMenuMarksOnlyTheCurrentLanguage)
{
    const QString folder = buildDir() + QStringLiteral("/screenshots/rail");
    QDir().mkpath(folder);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            SCOPED_TRACE((language + (brightness == Brightness::dark ? QStringLiteral(" dark") : QStringLiteral(" light"))).toStdString());
            Localization::instance().setLanguage(language, nullptr);
            // Language and direction are both in place before the rail is built, so each rail
            // starts out in its final reading direction.
            QApplication::setLayoutDirection(language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            for (const Brand brand : {Brand::tarvo, Brand::pelkin}) {
                LeftNavRail rail(brand);
                rail.setBrightness(brightness);
                rail.setSelectedDestination(0);
                // The rail keeps the width it chose for itself; only the height is fixed, so the
                // pictures are equally tall.
                rail.resize(rail.width(), 900);
                rail.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&rail));
                QPushButton* picker = rail.findChild<QPushButton*>(QStringLiteral("rail_language_picker"));
                ASSERT_NE(picker, nullptr);
                auto* glyph = picker->findChild<QLabel*>(QStringLiteral("rail-item-trailing-icon"));
                ASSERT_NE(glyph, nullptr);
                // Where the label ends, counted from the row's reading start: 38 pixels come
                // before the text, so a 60-pixel label ends at 98.
                const int textEnd = 12 + 22 + 4 + picker->fontMetrics().horizontalAdvance(picker->text());
                // Arabic counts from the right edge: in a row 240 wide with the label ending at
                // 98, the glyph must lie left of 142. In English its left edge may be no less than
                // 90, which leaves eight pixels of slack.
                if (language == QStringLiteral("ar"))
                    EXPECT_LT(glyph->geometry().right(), picker->width() - textEnd) << "the glyph follows the label leftwards";
                else
                    EXPECT_GE(glyph->geometry().left(), textEnd - 8) << "the glyph follows the label";
                EXPECT_EQ(glyph->width(), 16);
                rail.grab().save(folder + QStringLiteral("/%1-%2-%3.png")
                                              .arg(brandName(brand), language,
                                                   brightness == Brightness::dark ? QStringLiteral("dark")
                                                                                  : QStringLiteral("light")));
            }
        }
    }
    // The loop ends in Arabic, and the collapsed rail below is expected to mark English in its
    // menu.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().setLanguage(QStringLiteral("en"), nullptr);

    LeftNavRail collapsed(Brand::tarvo);
    collapsed.setExpanded(false);
    collapsed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&collapsed));
    QPushButton* picker = collapsed.findChild<QPushButton*>(QStringLiteral("rail_language_picker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->findChild<QLabel*>(QStringLiteral("rail-item-trailing-icon")), nullptr) << "icons only";

    // The menu: every row tall, only English marked.
    QStringList marked;
    int rows = 0;
    // Queued before the click, because the click is expected to return only when the menu has
    // closed. The timer fires in the menu's own event loop, inspects it and closes it, which lets
    // click() return.
    QTimer::singleShot(0, [&] {
        // Without an open menu the callback leaves early and rows stays 0, which the count after
        // the click reports.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            ++rows;
            // An action without the property reads as false. The action's data is the language
            // code, which is what gets collected here.
            if (action->property("current").toBool())
                marked << action->data().toString();
            EXPECT_GE(menu->actionGeometry(action).height(), 48);
        }
        menu->close();
    });
    picker->click();
    EXPECT_EQ(rows, 15);
    // Comparing the whole list catches a missing mark, a wrong one and a second one alike.
    EXPECT_EQ(marked, QStringList{QStringLiteral("en")});
}

// The wide rail's brand header is the brand's mark with its name beside it, as one button: the
// mark 64 pixels square, a 12-pixel gap, then the name on one line in bold; the narrow header
// holds the mark alone. Either header chooses home.
TEST(LeftNavRail, TheBrandHeaderShowsTheMarkAndBesideItTheNameOnOneLine)
{
    Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
    // What a brand's header should look like: mark is the side of the logo in the wide header,
    // nameSize the font's pixel size, and centred tells whether the row stands in the middle or
    // starts 16 pixels in.
    struct Case {
        Brand brand;
        int mark;
        int nameSize;
        bool centred;
    };
    for (const Case& c : {Case{Brand::tarvo, 64, 20, true}, Case{Brand::corvanta, 64, 20, true}, Case{Brand::pelkin, 36, 24, false}}) {
        for (const bool expanded : {true, false}) {
            SCOPED_TRACE(brandName(c.brand).toStdString() + (expanded ? " wide" : " narrow"));
            LeftNavRail rail(c.brand);
            rail.setExpanded(expanded);
            rail.resize(rail.width(), 900);
            rail.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&rail));
            auto* header = rail.findChild<QPushButton*>(QStringLiteral("rail_brand_header"));
            ASSERT_NE(header, nullptr);
            header->layout()->activate();
            auto* mark = header->findChild<QLabel*>(QStringLiteral("rail_brand_logo"));
            auto* name = header->findChild<QLabel*>(QStringLiteral("rail_brand_wordmark"));
            ASSERT_NE(mark, nullptr);
            ASSERT_FALSE(mark->pixmap().isNull());
            // The 64-pixel marks shrink to 58 in the narrow header, while pelkin's stays 36 in
            // both.
            const int markSize = expanded || c.brand == Brand::pelkin ? c.mark : 58;
            EXPECT_EQ(mark->size(), QSize(markSize, markSize));
            // The mark is a label lying on the button, so it must let the mouse through; otherwise
            // a press on it might not reach the header. The name needs the same.
            EXPECT_TRUE(mark->testAttribute(Qt::WA_TransparentForMouseEvents));
            if (!expanded) {
                EXPECT_EQ(name, nullptr);
                EXPECT_NEAR(mark->geometry().center().x(), header->width() / 2, 1);
            } else {
                ASSERT_NE(name, nullptr);
                EXPECT_TRUE(name->testAttribute(Qt::WA_TransparentForMouseEvents));
                EXPECT_EQ(name->text(), BrandConfig::forBrand(c.brand).displayName());
                EXPECT_EQ(name->font().pixelSize(), c.nameSize);
                EXPECT_EQ(name->font().weight(), QFont::Bold);
                // right() is the last pixel inside, hence the extra 1: a mark covering 16 to 51
                // with the name starting at 64 gives 64 - 51 - 1 = 12.
                EXPECT_EQ(name->geometry().left() - mark->geometry().right() - 1, 12);
                EXPECT_EQ(mark->geometry().center().y(), name->geometry().center().y());
                // Compares the free space on both sides: in a header 240 wide, a mark at 20 and a
                // name ending at 219 leave 20 on each side. A difference of one pixel is allowed
                // for odd remainders.
                if (c.centred)
                    EXPECT_LE(std::abs(mark->geometry().left() - (header->width() - 1 - name->geometry().right())), 1)
                        << "the row stands in the middle";
                else
                    EXPECT_EQ(mark->geometry().left(), 16) << "the row starts at the header's start";
                // A name wider than the room left for it ends in an ellipsis on its one line.
                name->resize(name->fontMetrics().horizontalAdvance(name->text()) / 2, name->height());
                // The shortening shows in text() itself, so the comparison with the full brand
                // name has to come before the resize.
                EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
            }
            QList<int> chosen;
            QObject::connect(&rail, &LeftNavRail::destinationSelected, [&](int code) { chosen << code; });
            QTest::mouseClick(header, Qt::LeftButton, {}, mark->geometry().center());
            // One click must give exactly one signal with code 0; a repeated emission would make
            // the list {0, 0}.
            EXPECT_EQ(chosen, QList<int>{0});
        }
    }
}
