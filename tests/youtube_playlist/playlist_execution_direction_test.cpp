// An execution's detail dialog as a right-to-left reader meets it: its Latin title at the right,
// the pager's arrows pointing the way its pages turn, after the language turns too.

#include "core/l10n/localization.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/playlist_execution_detail_dialog.h"
#include "support/drawn_ink.h"
#include "youtube_playlist/playlist_execution_fixture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class PlaylistExecutionDirectionTest : public ExecutionDbTest {
protected:
    void TearDown() override
    {
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        ExecutionDbTest::TearDown();
    }
    // Which way the button's chevron points: its arms spread wide at the side it comes from and
    // meet in a tip at the side it points to.
    static Qt::ArrowType pointing(QToolButton* button)
    {
        return arrowPointing(
            button->icon().pixmap(button->iconSize(), 1.0, button->isEnabled() ? QIcon::Normal : QIcon::Disabled).toImage());
    }
    static QRect boxIn(QWidget* widget, QWidget* root) { return QRect(widget->mapTo(root, QPoint()), widget->size()); }
};

} // namespace

// Built in either direction and shown in either (a live switch between the two): the title is
// drawn on the reading-start half of its line, Previous stands at the reading start with an arrow
// that points there, Next at the other end with an arrow that points on.
TEST_F(PlaylistExecutionDirectionTest, TheTitleAndThePagerFollowTheReadingDirection)
{
    seedSession(QStringLiteral("dir"), QStringLiteral("active"), {{QStringLiteral("resolved_total"), qint64(45)}});
    QList<SeededItem> items;
    for (int n = 0; n < 45; ++n)
        items << SeededItem{QStringLiteral("v%1").arg(n), QStringLiteral("skeleton")};
    seedItems(QStringLiteral("dir"), items);
    std::unique_ptr<db::WatchQuery> sessions = repository.watchSessions();
    sessions->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessions->current().isValid(); }, 5000));

    for (const DirectionCase& c : kDirectionCases) {
        SCOPED_TRACE(testing::Message() << "built " << c.built << ", shown " << c.shown);
        QGuiApplication::setLayoutDirection(c.built);
        PlaylistExecutionDetailServices services;
        services.repository = sharedRepository();
        services.sessions = sessions.get();
        PlaylistExecutionDetailDialog dialog(QStringLiteral("dir"), services);
        dialog.resize(900, 600);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.pageItems().size() == 20; }, 5000));
        // The middle page, so that both arrows are live.
        dialog.setPage(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.pageItems().size() == 20; }, 5000));
        QGuiApplication::setLayoutDirection(c.shown);
        QCoreApplication::processEvents();

        auto* title = dialog.findChild<QLabel*>(QStringLiteral("playlist-execution-detail-title"));
        ASSERT_NE(title, nullptr);
        ASSERT_EQ(title->text(), QStringLiteral("Execution dir"));
        const auto drawn = drawnColumns(title);
        ASSERT_TRUE(drawn.has_value());
        if (c.shown == Qt::RightToLeft)
            EXPECT_GT(drawn->first, title->width() / 2) << "drawn from " << drawn->first << " to " << drawn->second;
        else
            EXPECT_LT(drawn->second, title->width() / 2) << "drawn from " << drawn->first << " to " << drawn->second;

        auto* previous = dialog.findChild<QToolButton*>(QStringLiteral("playlist-execution-previous-page"));
        auto* next = dialog.findChild<QToolButton*>(QStringLiteral("playlist-execution-next-page"));
        ASSERT_TRUE(previous && next);
        ASSERT_TRUE(previous->isEnabled() && next->isEnabled());
        const bool rightToLeft = c.shown == Qt::RightToLeft;
        EXPECT_EQ(boxIn(previous, &dialog).center().x() > boxIn(next, &dialog).center().x(), rightToLeft)
            << "Previous stands at the reading start";
        // Previous points to the reading start, where the earlier pages lie; Next away from it.
        EXPECT_EQ(pointing(previous), rightToLeft ? Qt::RightArrow : Qt::LeftArrow);
        EXPECT_EQ(pointing(next), rightToLeft ? Qt::LeftArrow : Qt::RightArrow);
    }
}
