// The chooser of an execution waiting for a choice of format, on a real database file: it sends
// the execution back to preparation and wakes it once, leaves alone one that no longer waits or
// was paused, and opens one chooser per execution at a time.
#include "features/home/presentation/home/hero_options_chooser.h"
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

namespace {

QCoro::Task<std::optional<DownloadConfig>> heroAnswer(std::optional<DownloadConfig> answer)
{
    co_return answer;
}

} // namespace

TEST_F(HeroOptionsChooserTest, AOneClickExecutionsAnalysisIsChosenFromAndTheChoiceIsItsPlan)
{
    seedSession(QStringLiteral("hero-1"), QStringLiteral("awaitingChoice"));
    seedItems(QStringLiteral("hero-1"), {{"v1", "awaitingChoice"}});
    seedSession(QStringLiteral("hero-2"), QStringLiteral("cancelled"));
    auto pending = std::make_shared<PendingHeroChoices>();
    VideoInfo info;
    info.url = QStringLiteral("http://127.0.0.1/clip");
    info.title = QStringLiteral("clip");
    FormatPresetExtended preset;
    preset.name = QStringLiteral("4K only");
    pending->insert(QStringLiteral("hero-1"), PendingHeroChoice{info, std::nullopt, preset});
    pending->insert(QStringLiteral("hero-2"), PendingHeroChoice{info, std::nullopt, preset});

    HeroOptionsChooser chooser(sharedRepository());
    chooser.setPendingChoices(pending);
    QStringList woken;
    chooser.setWake([&woken](QString id) { woken << id; });
    QStringList asked;
    std::optional<DownloadConfig> answer;
    chooser.setChooseConfig([&](VideoInfo shown, QString, FormatPresetExtended with) {
        asked << shown.title + QLatin1Char('/') + with.name;
        return heroAnswer(answer);
    });

    // Closed without a choice: still waiting, with its analysis, to be opened again.
    awaitTask(chooser.chooseHeroDownloadOptions(QStringLiteral("hero-1")));
    EXPECT_EQ(asked, QStringList{QStringLiteral("clip/4K only")});
    EXPECT_EQ(sessionState(QStringLiteral("hero-1")), "awaitingChoice");
    EXPECT_TRUE(woken.isEmpty());
    ASSERT_TRUE(pending->contains(QStringLiteral("hero-1")));
    EXPECT_FALSE(pending->value(QStringLiteral("hero-1")).plan);

    // A choice: the plan the item starts with, and the execution goes on.
    Quality quality;
    quality.qualityText = QStringLiteral("720p");
    DownloadConfig config;
    config.selectedQualities = {quality};
    answer = config;
    awaitTask(chooser.chooseHeroDownloadOptions(QStringLiteral("hero-1")));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(sessionState(QStringLiteral("hero-1")), "preparing");
    EXPECT_EQ(woken, QStringList{QStringLiteral("hero-1")});
    const std::optional<BatchDownloadPlan> plan = pending->value(QStringLiteral("hero-1")).plan;
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->config, config);

    // Cancelled meanwhile: its entry goes and nothing is asked.
    awaitTask(chooser.chooseHeroDownloadOptions(QStringLiteral("hero-2")));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(pending->contains(QStringLiteral("hero-2")));
}
