/*
 * Drives the notifier through typed text, a stepped clock and hand-completed lookups, then reads
 * its state. The lookup callback records the query and returns a future that stays open until
 * answer() fills the newest promise. A test therefore decides both when the pause ends and when
 * the result arrives, and can act between the two. answer() needs an earlier lookup, because it
 * takes the last promise.
 */
#include "features/home/presentation/providers/home_search_suggestions_notifier.h"
#include "support/fake_clock.h"

#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvo;

namespace {

// The debounce runs on a fake clock that only the test moves.
class HomeSearchSuggestionsTest : public ::testing::Test {
protected:
    std::shared_ptr<tarvo::test::FakeClock> clock = std::make_shared<tarvo::test::FakeClock>();
    HomeSearchSuggestionsNotifier notifier{
        [this](const QString& q) {
            lookups << q;
            auto p = std::make_shared<QPromise<QStringList>>();
            p->start();
            promises << p;
            return p->future();
        },
        [](const QString& text) { return !text.contains("://"); }, clock};
    // Constructed after notifier, whose lookup callback appends to both, so no lookup may run
    // while the fixture is still being built.
    QStringList lookups;
    QList<std::shared_ptr<QPromise<QStringList>>> promises;

    void answer(const QStringList& suggestions)
    {
        promises.last()->addResult(suggestions);
        promises.last()->finish();
        // Runs the event loop briefly so that queued work following the finished future can reach
        // the notifier.
        QTest::qWait(20);
    }
};

TEST_F(HomeSearchSuggestionsTest, TypingPausesBeforeOneLookupOfAtMostEight)
{
    using std::chrono::milliseconds;
    for (const char* text : {"c", "ca", "cat", "cat ", "cat v"}) {
        notifier.updateQuery(text);
        clock->advance(milliseconds(50));
    }
    EXPECT_TRUE(lookups.isEmpty());
    // 50 ms have already passed since "cat v", so this reaches 299 ms and the next step exactly
    // 300.
    clock->advance(milliseconds(249));
    EXPECT_TRUE(lookups.isEmpty());
    clock->advance(milliseconds(1));
    EXPECT_EQ(lookups, QStringList{"cat v"}) << "one lookup, 300 ms after the last change";
    EXPECT_EQ(clock->pendingCalls(), 0);
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QString("cat video %1").arg(i);
    answer(twelve);
    EXPECT_EQ(notifier.state().suggestions, twelve.mid(0, 8));
    EXPECT_FALSE(notifier.state().isLoading);
}

TEST_F(HomeSearchSuggestionsTest, LinksShortTextAndStaleAnswersGetNothing)
{
    // The injected predicate turns down just the text with "://"; "open myname.io/page" passes it,
    // so the notifier itself has to recognise that as a link.
    const std::pair<const char*, bool> cases[] = {
        {"a", false}, {"https://vid.test/x", false}, {"open myname.io/page", false}, {"visit shop.com", false},
        {"www.site", false}, {"lofi beats", true}, {"version 2.0 notes", true},
    };
    for (const auto& [text, online] : cases) {
        notifier.updateQuery(text);
        EXPECT_EQ(notifier.state().isOnlineQuery, online) << text;
    }
    EXPECT_TRUE(lookups.isEmpty()) << "only the last text could look up, and it waits";
    notifier.updateQuery("lofi");
    clock->advance(std::chrono::milliseconds(300));
    ASSERT_EQ(lookups.size(), 1);
    // Clears between the lookup and its answer: the late result must not refill the state.
    notifier.clear();
    answer({"lofi hip hop"});
    EXPECT_EQ(notifier.state(), HomeSearchSuggestionsState{});
}

} // namespace
