#include "features/home/presentation/providers/home_search_suggestions_notifier.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvo;

namespace {

class HomeSearchSuggestionsTest : public ::testing::Test {
protected:
    HomeSearchSuggestionsNotifier notifier{
        [this](const QString& q) {
            lookups << q;
            auto p = std::make_shared<QPromise<QStringList>>();
            p->start();
            promises << p;
            return p->future();
        },
        [](const QString& text) { return !text.contains("://"); }};
    QStringList lookups;
    QList<std::shared_ptr<QPromise<QStringList>>> promises;

    void answer(const QStringList& suggestions)
    {
        promises.last()->addResult(suggestions);
        promises.last()->finish();
        QTest::qWait(20);
    }
};

TEST_F(HomeSearchSuggestionsTest, TypingPausesBeforeOneLookupOfAtMostEight)
{
    for (const char* text : {"c", "ca", "cat", "cat ", "cat v"}) {
        notifier.updateQuery(text);
        QTest::qWait(50);
    }
    EXPECT_TRUE(lookups.isEmpty());
    QTest::qWait(400);
    EXPECT_EQ(lookups, QStringList{"cat v"});
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QString("cat video %1").arg(i);
    answer(twelve);
    EXPECT_EQ(notifier.state().suggestions, twelve.mid(0, 8));
    EXPECT_FALSE(notifier.state().isLoading);
}

TEST_F(HomeSearchSuggestionsTest, LinksShortTextAndStaleAnswersGetNothing)
{
    const std::pair<const char*, bool> cases[] = {
        {"a", false}, {"https://vid.test/x", false}, {"open myname.io/page", false}, {"visit shop.com", false},
        {"www.site", false}, {"lofi beats", true}, {"version 2.0 notes", true},
    };
    for (const auto& [text, online] : cases) {
        notifier.updateQuery(text);
        EXPECT_EQ(notifier.state().isOnlineQuery, online) << text;
    }
    notifier.updateQuery("lofi");
    QTest::qWait(400);
    ASSERT_EQ(lookups.size(), 1);
    notifier.clear();
    answer({"lofi hip hop"});
    EXPECT_EQ(notifier.state(), HomeSearchSuggestionsState{});
}

} // namespace
