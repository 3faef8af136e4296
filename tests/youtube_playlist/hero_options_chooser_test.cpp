// The chooser of an execution waiting for a choice of format, on a real database file: it sends
// the execution back to preparation and wakes it once, leaves alone one that no longer waits or
// was paused, and opens one chooser per execution at a time.
#include "shell/hero_options_chooser.h"
#include "support/await.h"
#include "youtube_playlist/playlist_execution_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class HeroOptionsChooserTest : public ExecutionDbTest {};

} // namespace

TEST_F(HeroOptionsChooserTest, AWaitingExecutionGoesBackToPreparationOnceAndOthersStayAsTheyAre)
{
    seedSession(QStringLiteral("wait"), QStringLiteral("awaitingChoice"));
    seedSession(QStringLiteral("done"), QStringLiteral("completed"));
    seedSession(QStringLiteral("held"), QStringLiteral("awaitingChoice"), {{QStringLiteral("control_intent"), QStringLiteral("pause")}});
    for (const QString& id : {QStringLiteral("wait"), QStringLiteral("held")})
        seedItems(id, {{"v1", "awaitingChoice"}});
    HeroOptionsChooser chooser(sharedRepository());
    QStringList woken;
    chooser.setWake([&woken](QString id) { woken << id; });

    // Two requests for one execution while the first is open: one chooser.
    QCoro::Task<> first = chooser.chooseHeroDownloadOptions(QStringLiteral("wait"));
    EXPECT_TRUE(chooser.isChoosing(QStringLiteral("wait")));
    awaitTask(chooser.chooseHeroDownloadOptions(QStringLiteral("wait")));
    awaitTask(std::move(first));
    EXPECT_FALSE(chooser.isChoosing(QStringLiteral("wait")));
    EXPECT_EQ(sessionState(QStringLiteral("wait")), "preparing");
    EXPECT_EQ(woken, QStringList{QStringLiteral("wait")});

    // No longer waiting, paused, or gone: nothing is written and nothing woken.
    for (const QString& id : {QStringLiteral("wait"), QStringLiteral("done"), QStringLiteral("held"), QStringLiteral("gone")})
        awaitTask(chooser.chooseHeroDownloadOptions(id));
    EXPECT_EQ(sessionState(QStringLiteral("held")), "awaitingChoice");
    EXPECT_EQ(sessionState(QStringLiteral("done")), "completed");
    EXPECT_EQ(woken.size(), 1);

    // Choosers for two executions run one after another, both to their end.
    seedSession(QStringLiteral("a"), QStringLiteral("awaitingChoice"));
    seedSession(QStringLiteral("b"), QStringLiteral("awaitingChoice"));
    seedItems(QStringLiteral("a"), {{"v1", "awaitingChoice"}});
    seedItems(QStringLiteral("b"), {{"v1", "awaitingChoice"}});
    QCoro::Task<> forA = chooser.chooseHeroDownloadOptions(QStringLiteral("a"));
    QCoro::Task<> forB = chooser.chooseHeroDownloadOptions(QStringLiteral("b"));
    awaitTask(std::move(forA));
    awaitTask(std::move(forB));
    EXPECT_EQ(woken, (QStringList{QStringLiteral("wait"), QStringLiteral("a"), QStringLiteral("b")}));
}
