// Full-screen mode under QTest: F11 slides the tabs and toolbar away, the pointer at the top edge
// brings them back, leaving them hides them again after a moment, and Escape ends the mode.
#include "core/providers/provider_container.h"
#include "features/browser/presentation/browser_screen/browser_screen.h"
#include "support/browser_test_session.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

TEST(BrowserFullscreen, TheChromeSlidesAwayComesBackAtTheTopEdgeAndEscapeEndsTheMode)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    BrowserScreen screen(session.container, *session.engine.factory());
    screen.resize(900, 600);
    screen.show();
    screen.setActive(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    const int shownHeight = screen.chrome()->height();
    ASSERT_GT(shownHeight, 0);
    screen.activateWindow();
    // The pointer rests over the page, away from the top edge.
    QCursor::setPos(screen.mapToGlobal(QPoint(450, 400)));
    QTest::mouseMove(&screen, QPoint(450, 400));

    QTest::keyClick(&screen, Qt::Key_F11);
    ASSERT_TRUE(screen.isFullscreen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.chrome()->height() == 0; }, 3000))
        << screen.chrome()->height() << " max " << screen.chrome()->maximumHeight() << " min " << screen.chrome()->minimumHeight();
    EXPECT_TRUE(screen.revealStrip()->isVisible());
    EXPECT_EQ(screen.revealStrip()->height(), 8);

    QEnterEvent enter(QPointF(10, 2), QPointF(10, 2), screen.mapToGlobal(QPointF(10, 2)));
    QApplication::sendEvent(screen.revealStrip(), &enter);
    EXPECT_TRUE(screen.isChromeShown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.chrome()->height() == shownHeight; }, 3000));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(screen.chrome(), &leave);
    QTest::qWait(150);
    EXPECT_TRUE(screen.isChromeShown()) << "hidden before its moment";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isChromeShown() && screen.chrome()->height() == 0; }, 3000));

    QTest::keyClick(&screen, Qt::Key_Escape);
    EXPECT_FALSE(screen.isFullscreen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.chrome()->height() == shownHeight; }, 3000));
    EXPECT_FALSE(screen.revealStrip()->isVisible());
    // Outside full-screen mode Escape changes nothing.
    QTest::keyClick(&screen, Qt::Key_Escape);
    EXPECT_FALSE(screen.isFullscreen());
}
