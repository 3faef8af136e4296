// The probe coordinator: the first adapter that takes an input answers; a later probe or an
// invalidation makes an earlier answer stale; an anchored playlist starts on its anchor's page.
#include "core/utils/url_classifier_service.h"
#include "features/source_analysis/domain/entities/source_probe_coordinator.h"
#include "support/await.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

using namespace tarvo;
using tarvo::test::awaitTask;

namespace {

// An adapter whose answers the test hands over when it chooses.
class HeldAdapter : public SourceBrowseAdapter {
public:
    // Takes every hint until a test swaps the predicate. supports() reads it on each call, so a
    // change made after the coordinator was built still counts.
    std::function<bool(const SourceInputHint&)> accepts = [](const SourceInputHint&) { return true; };
    QList<SourceBrowseRequest> requests;
    // Entry i belongs to requests[i]: probe() appends to both lists before it first suspends, so
    // even overlapping probes keep the two in step.
    QList<std::shared_ptr<QPromise<Result<SourceBrowseResult>>>> pending;

    bool supports(const SourceInputHint& hint) const override { return accepts(hint); }
    QCoro::Task<Result<SourceBrowseResult>> probe(SourceBrowseRequest request) override
    {
        requests.append(request);
        // Shared because the waiting coroutine and the list both hold the promise, and QPromise
        // itself can only be moved, not copied into a QList.
        auto promise = std::make_shared<QPromise<Result<SourceBrowseResult>>>();
        promise->start();
        pending.append(promise);
        QFuture<Result<SourceBrowseResult>> future = promise->future();
        // Suspends here until answer() finishes the promise, which lets a test complete
        // overlapping probes in whatever order it likes.
        co_return co_await future;
    }
    // The index is the order in which the requests arrived, so the request must have reached the
    // adapter first. Both calls are needed: addResult() stores the value, and finish() ends the
    // future that probe() waits on.
    void answer(int index, Result<SourceBrowseResult> result)
    {
        pending.at(index)->addResult(std::move(result));
        pending.at(index)->finish();
    }
};

SourceBrowseResult resultTitled(const QString& title)
{
    SourceBrowseResult result;
    result.title = title;
    return result;
}

struct Probing {
    std::shared_ptr<HeldAdapter> adapter = std::make_shared<HeldAdapter>();
    // Declared after the adapter because members are initialised in order and this one copies the
    // adapter's pointer into its list.
    SourceProbeCoordinator coordinator{&UrlClassifierService::classifySource, {adapter}, QStringLiteral("http://proxy.test:1")};
};

// Starts a probe and keeps its outcome in `out` once it ends.
QCoro::Task<> probeInto(SourceProbeCoordinator& coordinator, QString input, SourceProbeOptions options,
                        std::optional<SourceProbeOutcome>* out)
{
    *out = co_await coordinator.probe(std::move(input), std::move(options));
}

} // namespace

TEST(SourceProbeCoordinator, OnlyTheLatestProbeCounts)
{
    Probing p;
    std::optional<SourceProbeOutcome> first, second;
    // A QCoro task runs at once up to its first suspension, so the request is already with the
    // adapter when this returns. The task keeps a reference to the coordinator and a pointer to
    // the optional, so both have to outlive it.
    QCoro::Task<> a = probeInto(p.coordinator, QStringLiteral("https://example.test/a"), {}, &first);
    QCoro::Task<> b = probeInto(p.coordinator, QStringLiteral("https://example.test/b"), {}, &second);
    ASSERT_EQ(p.adapter->pending.size(), 2);
    // The newer probe is answered first. The older one then finishes last and with a success, and
    // still must not count as the current answer.
    p.adapter->answer(1, Result<SourceBrowseResult>::success(resultTitled(QStringLiteral("b"))));
    awaitTask(std::move(b));
    p.adapter->answer(0, Result<SourceBrowseResult>::success(resultTitled(QStringLiteral("a"))));
    awaitTask(std::move(a));
    EXPECT_EQ(first->state(), SourceProbeState::stale);
    ASSERT_EQ(second->state(), SourceProbeState::resolved);
    EXPECT_EQ(second->result()->title, QStringLiteral("b"));
    EXPECT_EQ(p.adapter->requests.at(0).proxyUrl, QStringLiteral("http://proxy.test:1"));
    // No page size was given in the options, so this is the coordinator's default. The anchor test
    // below relies on the same 20.
    EXPECT_EQ(p.adapter->requests.at(0).pageSize, 20);

    // An invalidation while waiting makes even a failure stale.
    std::optional<SourceProbeOutcome> third;
    QCoro::Task<> c = probeInto(p.coordinator, QStringLiteral("https://example.test/c"), {}, &third);
    // No newer probe is started here; the invalidation alone has to outdate the one that waits.
    p.coordinator.invalidate();
    // Index 2, since the first two probes took 0 and 1 on the same adapter.
    p.adapter->answer(2, Result<SourceBrowseResult>::failure(Exception(QStringLiteral("boom"))));
    awaitTask(std::move(c));
    EXPECT_EQ(third->state(), SourceProbeState::stale);
}

TEST(SourceProbeCoordinator, UnsupportedInputsReachNoAdapter)
{
    Probing p;
    p.adapter->accepts = [](const SourceInputHint&) { return false; };
    // Nobody calls answer() here, so this ends only because the probe never reaches the adapter.
    const SourceProbeOutcome outcome = awaitTask(p.coordinator.probe(QStringLiteral("https://example.test/x")));
    EXPECT_EQ(outcome.state(), SourceProbeState::unsupported);
    EXPECT_TRUE(p.adapter->requests.isEmpty());

    // The factory has to give the same verdict from the hint alone, without starting a probe.
    SourceProbeCoordinatorFactory factory(&UrlClassifierService::classifySource, {p.adapter});
    EXPECT_FALSE(factory.supportsHint(factory.classify(QStringLiteral("https://example.test/x"))));
}

TEST(SourceProbeCoordinator, AnchoredPlaylistStartsOnTheAnchorsPage)
{
    // Item 45 at 20 a page lies on page 3, which holds items 41 to 60: (45 - 1) / 20 + 1 = 3 in
    // whole numbers.
    const QString link = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk&list=PLx&index=45");
    struct Case {
        std::optional<int> page;
        SourceProbeState failure;
    };
    // A failed listing asks for the fallback when the page was the anchor's own, whether worked
    // out (no page given) or asked for as 3. On page 2 the anchor is not expected, so the failure
    // stays a plain one.
    for (const Case& c : {Case{std::nullopt, SourceProbeState::anchorFallbackRequired}, Case{3, SourceProbeState::anchorFallbackRequired},
                          Case{2, SourceProbeState::failed}}) {
        Probing p;
        std::optional<SourceProbeOutcome> outcome;
        SourceProbeOptions options;
        options.pageNumber = c.page;
        QCoro::Task<> probing = probeInto(p.coordinator, link, options, &outcome);
        ASSERT_EQ(p.adapter->requests.size(), 1);
        EXPECT_EQ(p.adapter->requests.at(0).pageNumber, c.page.value_or(3));
        p.adapter->answer(0, Result<SourceBrowseResult>::failure(Exception(QStringLiteral("listing failed"))));
        awaitTask(std::move(probing));
        EXPECT_EQ(outcome->state(), c.failure);
        // The adapter's error is kept in both outcomes, also when the state asks for a fallback.
        EXPECT_EQ(outcome->error()->message(), QStringLiteral("listing failed"));
    }
}

TEST(SourceProbeCoordinator, ScopeOverrideChangesOnlyTheScope)
{
    Probing p;
    const QString channel = QStringLiteral("https://www.youtube.com/@someone");
    const SourceInputHint classified = UrlClassifierService::classifySource(channel);
    std::optional<SourceProbeOutcome> outcome;
    SourceProbeOptions options;
    options.scopeOverride = SourceInputScope::playlists;
    QCoro::Task<> probing = probeInto(p.coordinator, channel, options, &outcome);
    // Comparing whole hints, with just the scope replaced in a copy of the classifier's answer,
    // also catches a change to another field.
    SourceInputHint expected = classified;
    expected.scope = SourceInputScope::playlists;
    EXPECT_EQ(p.adapter->requests.at(0).hint, expected);
    p.adapter->answer(0, Result<SourceBrowseResult>::success(resultTitled(QStringLiteral("c"))));
    awaitTask(std::move(probing));
    EXPECT_EQ(outcome->hint().scope, SourceInputScope::playlists);
}
