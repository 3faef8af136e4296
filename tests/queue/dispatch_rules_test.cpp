/*
 * Table-driven checks of the rules that pick queued downloads to start, hold them back while a
 * circuit breaker is open, end a start for good and cap how many run at once. Every input is
 * passed in as an argument, so no database or event loop is needed. Selections are reduced to id
 * lists that keep their order, so one comparison covers both which downloads were picked and in
 * what sequence. Where a table is used, SCOPED_TRACE names the failing row.
 */
#include "core/errors/app_exception.h"
#include "features/downloads/domain/rules/queue_dispatch_rules.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// createdMinute is the minute after 10:00 on one fixed day, so it must stay within 0 to 59. A
// higher minute means a newer download.
DownloadEntity entry(qint64 id, DownloadStatus status, int priority, std::optional<int> position, int createdMinute)
{
    DownloadEntity d;
    d.id = id;
    d.status = status;
    d.priority = priority;
    d.queuePosition = position;
    d.createdAt = QDateTime(QDate(2026, 1, 1), QTime(10, createdMinute));
    return d;
}

QList<qint64> ids(const QList<DownloadEntity>& list)
{
    QList<qint64> out;
    for (const DownloadEntity& d : list)
        out << d.id;
    return out;
}

TEST(DispatchRulesTest, SelectionOrdersByPriorityThenPositionThenNewestThenListOrder)
{
    struct Case {
        const char* name;
        QList<DownloadEntity> downloads;
        int limit;
        QList<qint64> expected;
    };
    const auto q = DownloadStatus::queued;
    // Rows set the weaker criteria against the stronger one. In the first, id 1 has the best
    // position and the newest time but priority -1, so it comes last. In the second, priority 7
    // counts as 0, which ties ids 1 and 2; neither has a position, so minute 2 beats minute 1.
    // Taken at face value, 7 would put id 1 first.
    const QList<Case> cases{
        {"priority first, whatever the position and age",
         {entry(1, q, -1, 0, 9), entry(2, q, 0, 1, 8), entry(3, q, 1, 2, 1)}, 3, {3, 2, 1}},
        {"a stored value other than -1, 0, 1 counts as normal",
         {entry(1, q, 7, std::nullopt, 1), entry(2, q, 0, std::nullopt, 2), entry(3, q, 1, std::nullopt, 0)}, 3,
         {3, 2, 1}},
        {"a position before none, then the lower position",
         {entry(1, q, 0, std::nullopt, 9), entry(2, q, 0, 5, 1), entry(3, q, 0, 2, 1)}, 3, {3, 2, 1}},
        {"equal priority and position: newer first", {entry(1, q, 0, 4, 1), entry(2, q, 0, 4, 2)}, 2, {2, 1}},
        {"all equal: list order", {entry(5, q, 0, std::nullopt, 1), entry(4, q, 0, std::nullopt, 1)}, 2, {5, 4}},
        {"only queued downloads", {entry(1, DownloadStatus::pending, 1, 0, 1), entry(2, DownloadStatus::paused, 1, 0, 1),
                                   entry(3, q, -1, 0, 1)}, 3, {3}},
        {"the limit cuts the best ones", {entry(1, q, 0, 3, 1), entry(2, q, 0, 1, 1), entry(3, q, 0, 2, 1)}, 2, {2, 3}},
        {"a limit below one selects none", {entry(1, q, 0, 0, 1)}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(selectQueuedDownloadsForDispatch({}, c.downloads, {}, c.limit)), c.expected);
    }
}

TEST(DispatchRulesTest, SelectionLeavesOutDaemonOwnedAndBlockedDownloads)
{
    const auto q = DownloadStatus::queued;
    const QList<DownloadEntity> downloads{entry(1, q, 1, 0, 1), entry(2, q, 1, 1, 1), entry(3, q, 0, 2, 1),
                                          entry(4, q, 0, 3, 1)};
    const auto blocked = [](const DownloadEntity& d) { return d.id == 3; };
    // Id 1 ranks best but is in the daemon's set, and id 3 is blocked. The limit of 5 is larger
    // than the list, so only these exclusions shorten the result.
    EXPECT_EQ(ids(selectQueuedDownloadsForDispatch({1}, downloads, blocked, 5)), (QList<qint64>{2, 4}));
}

TEST(DispatchRulesTest, BreakerHoldByCircuitState)
{
    struct Case {
        const char* name;
        bool probeBusy;
        int remaining;
        CircuitBreakerState state;
        std::optional<std::chrono::seconds> hold;
    };
    // The open rows fit the remaining seconds, raised to at least 1, plus one more: 30 gives 31,
    // while 1 and 0 both give 2. The closed row has 30 left and still no hold, so the state
    // decides first.
    const QList<Case> cases{
        {"closed", false, 30, CircuitBreakerState::closed, std::nullopt},
        {"open, 30 s left", false, 30, CircuitBreakerState::open, 31s},
        {"open, 1 s left", false, 1, CircuitBreakerState::open, 2s},
        {"open, nothing left", false, 0, CircuitBreakerState::open, 2s},
        {"half-open, probe free", false, 0, CircuitBreakerState::halfOpen, std::nullopt},
        {"half-open, probe busy", true, 0, CircuitBreakerState::halfOpen, 5s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(breakerDispatchHold(c.probeBusy, c.remaining, c.state), c.hold);
    }
}

TEST(DispatchRulesTest, OnlyTheTwoRecipeFailuresEndAQueuedStart)
{
    struct Case {
        const char* name;
        // Held by pointer to keep the dynamic type; a copy by value would slice an AppException
        // down to a plain Exception.
        std::shared_ptr<const Exception> failure;
        bool terminal;
    };
    const QList<Case> cases{
        {"invalid recipe", AppException::download(QStringLiteral("The saved browser download recipe is invalid.")).clone(), true},
        {"missing recipe", AppException::download(QStringLiteral("The saved browser download recipe is missing.")).clone(), true},
        {"another download failure", AppException::download(QStringLiteral("HTTP Error 403")).clone(), false},
        {"the recipe text in another kind", AppException::network(QStringLiteral("The saved browser download recipe is invalid.")).clone(),
         false},
        {"the recipe text in a plain exception",
         std::make_shared<Exception>(QStringLiteral("The saved browser download recipe is missing.")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shouldTerminallyFailQueuedStart(*c.failure), c.terminal);
    }
}

TEST(DispatchRulesTest, TheLimitIsCappedAtTen)
{
    EXPECT_EQ(effectiveMaxConcurrent(3), 3);
    EXPECT_EQ(effectiveMaxConcurrent(10), 10);
    EXPECT_EQ(effectiveMaxConcurrent(25), 10);
}

} // namespace
