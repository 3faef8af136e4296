/*
 * Checks CircuitBreakerService as a state machine for each platform: closed, open after three
 * counted failures, half-open once the cooldown is over, then closed or open again by the outcome
 * of a probe. Time comes from a fake clock that moves only when a test advances it, so limits can
 * be tested to the millisecond without waiting. isRequestAllowed is more than a query: in the
 * half-open state it hands out the single probe, which makes the order of calls matter.
 */
#include "core/utils/clock.h"
#include "core/services/circuit_breaker_service.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class CircuitBreakerTest : public ::testing::Test {
protected:
    void openCircuit()
    {
        // Three is the smallest number that opens the circuit. All three fall at the same clock
        // reading, so the window cannot run out between them.
        for (int i = 0; i < 3; ++i)
            breaker.recordFailure(kPlatform);
    }

    const QString kPlatform = QStringLiteral("youtube");
    test::FakeClock clock;
    // Declared after the clock because members are initialised in order and the breaker takes its
    // time source from it.
    CircuitBreakerService breaker{clock.timeSource()};
};

} // namespace

TEST_F(CircuitBreakerTest, UnknownPlatformIsClosedAndCreatesNothing)
{
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::closed);
    EXPECT_TRUE(breaker.isRequestAllowed(kPlatform));
    EXPECT_EQ(breaker.getRemainingCooldownSeconds(kPlatform), 0);
    EXPECT_FALSE(breaker.hasHalfOpenProbeInFlight(kPlatform));
    // Reporting on a platform with no record must neither fail nor change its state.
    breaker.recordSuccess(kPlatform);
    breaker.releaseProbe(kPlatform);
    breaker.recordParserFailure(kPlatform, QStringLiteral("parser"));
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::closed);
}

TEST_F(CircuitBreakerTest, WindowStartsAtTheFirstFailureAndDoesNotSlide)
{
    breaker.recordFailure(kPlatform);
    clock.advance(std::chrono::seconds(100));
    breaker.recordFailure(kPlatform);
    clock.advance(std::chrono::seconds(201)); // 301 s after the first
    // The failures fall at 0, 100 and 301 seconds. Had the second one renewed the window, this
    // would be the third within it and open the circuit; instead it counts as the first of a new
    // window, and the two that follow complete the three.
    breaker.recordFailure(kPlatform);
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::closed);
    breaker.recordFailure(kPlatform);
    breaker.recordFailure(kPlatform);
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::open);
}

TEST_F(CircuitBreakerTest, OpensCoolsDownAndLetsOneProbeThrough)
{
    openCircuit();
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::open);
    EXPECT_FALSE(breaker.isRequestAllowed(kPlatform));
    EXPECT_EQ(breaker.getRemainingCooldownSeconds(kPlatform), 60);
    clock.advance(std::chrono::milliseconds(500));
    // 59.5 seconds remain and are rounded down.
    EXPECT_EQ(breaker.getRemainingCooldownSeconds(kPlatform), 59);

    // A failure after the cooldown but before any reading is ignored as "already open".
    clock.advance(std::chrono::milliseconds(60'000));
    breaker.recordFailure(kPlatform);
    // Zero and not 60: the ignored failure did not start the cooldown again.
    EXPECT_EQ(breaker.getRemainingCooldownSeconds(kPlatform), 0);
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::halfOpen);

    EXPECT_TRUE(breaker.isRequestAllowed(kPlatform));
    EXPECT_TRUE(breaker.hasHalfOpenProbeInFlight(kPlatform));
    // The call two lines up took the probe, so a second caller is turned away until it is
    // reported, released or expired.
    EXPECT_FALSE(breaker.isRequestAllowed(kPlatform));
    // Gives the probe back without a verdict: the circuit stays half-open and the next caller may
    // take it.
    breaker.releaseProbe(kPlatform);
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::halfOpen);
    EXPECT_TRUE(breaker.isRequestAllowed(kPlatform));

    // A probe that never reports loses its lease after 120 seconds.
    clock.advance(std::chrono::seconds(119));
    // The lease runs from the grant just before: at 119 seconds it still holds, at exactly 120 it
    // is free.
    EXPECT_FALSE(breaker.isRequestAllowed(kPlatform));
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(breaker.hasHalfOpenProbeInFlight(kPlatform));
    EXPECT_TRUE(breaker.isRequestAllowed(kPlatform));
}

TEST_F(CircuitBreakerTest, ExactlySixtySecondsAfterOpeningIsHalfOpen)
{
    openCircuit();
    // The limit is inclusive: one millisecond short is still open, and 60,000 ms is half-open.
    clock.advance(std::chrono::milliseconds(59'999));
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::open);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::halfOpen);
}

TEST_F(CircuitBreakerTest, FailedProbeReopensWithFreshCooldownAndSuccessResets)
{
    openCircuit();
    clock.advance(std::chrono::seconds(60));
    // Takes the probe, so that the failure recorded next is the probe's own result. That one
    // failure is enough to reopen; no three are needed.
    ASSERT_TRUE(breaker.isRequestAllowed(kPlatform));
    breaker.recordFailure(kPlatform);
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::open);
    EXPECT_EQ(breaker.getRemainingCooldownSeconds(kPlatform), 60);

    clock.advance(std::chrono::seconds(60));
    ASSERT_TRUE(breaker.isRequestAllowed(kPlatform));
    breaker.recordSuccess(kPlatform);
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::closed);
    // The count starts again from zero: two failures keep it closed.
    breaker.recordFailure(kPlatform);
    breaker.recordFailure(kPlatform);
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::closed);
}

TEST_F(CircuitBreakerTest, ParserFailureClosesAHalfOpenCircuitAndIsNeverCounted)
{
    breaker.recordFailure(kPlatform);
    // Parser failures neither add to the count nor clear it. The counted failures here are one,
    // two and, after the closed check, three, which opens the circuit.
    breaker.recordParserFailure(kPlatform, QStringLiteral("login required"));
    breaker.recordParserFailure(kPlatform, QStringLiteral("login required"));
    breaker.recordFailure(kPlatform);
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::closed);
    breaker.recordFailure(kPlatform);
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::open);
    clock.advance(std::chrono::seconds(60));
    ASSERT_TRUE(breaker.isRequestAllowed(kPlatform));
    // As the result of a probe, a parser failure closes the circuit just as a success would.
    breaker.recordParserFailure(kPlatform, QStringLiteral("parser"));
    EXPECT_EQ(breaker.getState(kPlatform), CircuitBreakerState::closed);
    EXPECT_TRUE(breaker.isRequestAllowed(QStringLiteral("vimeo")));
}
