// A TikTok post's breadcrumb as a right-to-left reader meets it: the arrow between the way back and
// the post's name points from the one to the other, whichever way the lines run, also after the
// language turns while the post is open.

#include "features/home/presentation/right_panel/tiktok_post_detail_view.h"
#include "support/drawn_ink.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

DownloadEntity postOutput()
{
    DownloadEntity d;
    d.id = 7;
    d.url = QStringLiteral("https://www.tiktok.com/@someone/video/7");
    d.title = QStringLiteral("Morning walk");
    d.filename = QStringLiteral("Morning walk.mp4");
    d.status = DownloadStatus::completed;
    return d;
}

class TikTokPostBreadcrumbDirection : public ::testing::Test {
protected:
    void TearDown() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
};

} // namespace

// Built in either direction and shown in either (a live switch between the two).
TEST_F(TikTokPostBreadcrumbDirection, TheArrowPointsFromTheWayBackToThePostInEitherReadingDirection)
{
    for (const DirectionCase& c : kDirectionCases) {
        SCOPED_TRACE(testing::Message() << "built " << c.built << ", shown " << c.shown);
        QGuiApplication::setLayoutDirection(c.built);
        TikTokPostDetailView view(QStringLiteral("post7"), QStringLiteral("Morning walk"), {postOutput()}, {},
                                  QStringLiteral("Items"));
        view.resize(700, 500);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QGuiApplication::setLayoutDirection(c.shown);
        QCoreApplication::processEvents();

        // The arrow: the nearest widget beside the way back on its line.
        auto* back = view.findChild<QToolButton*>(QStringLiteral("tiktok_post_detail_back"));
        ASSERT_NE(back, nullptr);
        const QRect backBox(back->mapTo(&view, QPoint()), back->size());
        QWidget* arrow = nullptr;
        int nearest = view.width();
        for (QWidget* w : view.findChildren<QWidget*>()) {
            if (w == back || !w->isVisible() || w->parentWidget() != &view)
                continue;
            const QRect box(w->mapTo(&view, QPoint()), w->size());
            if (box.bottom() < backBox.top() || box.top() > backBox.bottom() || box.height() > backBox.height() * 2)
                continue;
            const int gap = std::abs(box.center().x() - backBox.center().x());
            if (gap < nearest) {
                nearest = gap;
                arrow = w;
            }
        }
        ASSERT_NE(arrow, nullptr);
        const QRect arrowBox(arrow->mapTo(&view, QPoint()), arrow->size());
        const bool rightToLeft = c.shown == Qt::RightToLeft;
        EXPECT_EQ(arrowBox.center().x() < backBox.center().x(), rightToLeft) << "the way back stands at the reading start";
        EXPECT_EQ(arrowPointing(renderedInk(arrow)), rightToLeft ? Qt::LeftArrow : Qt::RightArrow);
    }
}
