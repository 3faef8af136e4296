/*
 * Runs one page probe at a time for a browse session and turns whatever happens into an outcome
 * value. A probe classifies the input, finds an adapter, awaits its answer and then checks a
 * shared generation counter before using it. A newer probe or an invalidation moves that counter
 * on, which makes the older answer stale. The factory creates coordinators that share the same
 * adapters but have their own counters.
 */
#include "features/source_analysis/domain/entities/source_probe_coordinator.h"

#include "features/source_analysis/domain/entities/anchored_playlist_load_plan.h"

namespace tarvo {

SourceProbeOutcome SourceProbeOutcome::resolved(SourceInputHint hint, SourceBrowseResult result)
{
    SourceProbeOutcome outcome;
    outcome.m_state = SourceProbeState::resolved;
    outcome.m_hint = std::move(hint);
    outcome.m_result = std::move(result);
    return outcome;
}

SourceProbeOutcome SourceProbeOutcome::failed(SourceInputHint hint, std::shared_ptr<const Exception> error)
{
    SourceProbeOutcome outcome;
    outcome.m_state = SourceProbeState::failed;
    outcome.m_hint = std::move(hint);
    outcome.m_error = std::move(error);
    return outcome;
}

SourceProbeOutcome SourceProbeOutcome::anchorFallbackRequired(SourceInputHint hint, std::shared_ptr<const Exception> error)
{
    // Carries the same hint and error as a plain failure; only the state differs.
    SourceProbeOutcome outcome = failed(std::move(hint), std::move(error));
    outcome.m_state = SourceProbeState::anchorFallbackRequired;
    return outcome;
}

SourceProbeOutcome SourceProbeOutcome::unsupported(SourceInputHint hint)
{
    SourceProbeOutcome outcome;
    outcome.m_state = SourceProbeState::unsupported;
    outcome.m_hint = std::move(hint);
    return outcome;
}

SourceProbeOutcome SourceProbeOutcome::stale(SourceInputHint hint)
{
    SourceProbeOutcome outcome;
    outcome.m_state = SourceProbeState::stale;
    outcome.m_hint = std::move(hint);
    return outcome;
}

namespace {

SourceProbeOutcome probeFailedOutcome(std::shared_ptr<const Exception> error, SourceInputHint hint, int page)
{
    // The fallback applies only if the page that failed is the one planned for the anchor. If the
    // plan says page 3, a failure on page 4 of the same link is an ordinary failure.
    if (hint.anchor && page == AnchoredPlaylistLoadPlan::fromHint(hint).pageNumber)
        return SourceProbeOutcome::anchorFallbackRequired(std::move(hint), std::move(error));
    return SourceProbeOutcome::failed(std::move(hint), std::move(error));
}

} // namespace

SourceProbeCoordinator::SourceProbeCoordinator(SourceClassifier classifier,
                                               QList<std::shared_ptr<SourceBrowseAdapter>> adapters,
                                               std::optional<QString> proxyUrl)
    : m_classifier(std::move(classifier)), m_adapters(std::move(adapters)), m_proxyUrl(std::move(proxyUrl))
{
}

QCoro::Task<SourceProbeOutcome> SourceProbeCoordinator::probe(QString input, SourceProbeOptions options)
{
    // The local copy keeps the counter alive across the await, even if the coordinator is
    // destroyed meanwhile.
    const std::shared_ptr<int> generation = m_generation;
    // Taking a ticket outdates the probes before it. If a first probe holds 1 and a second raises
    // the counter to 2, the first finds 2 instead of 1 and ends stale. This happens before an
    // adapter is sought, so even an unsupported input outdates earlier probes.
    const int ticket = ++*generation;
    SourceInputHint hint = m_classifier(input);
    // Must come before the adapter search and the request, since both work from the adjusted hint.
    if (options.scopeOverride)
        hint.scope = *options.scopeOverride;
    std::shared_ptr<SourceBrowseAdapter> adapter;
    for (const std::shared_ptr<SourceBrowseAdapter>& candidate : std::as_const(m_adapters)) {
        // The first match wins, so list order decides between adapters that accept the same hint.
        // The local pointer also keeps the chosen adapter alive during the await.
        if (candidate->supports(hint)) {
            adapter = candidate;
            break;
        }
    }
    if (!adapter)
        co_return SourceProbeOutcome::unsupported(hint);
    // An explicit page wins; otherwise the load plan derives one from the hint, and the same
    // number is used later to judge a failure.
    const int page = options.pageNumber.value_or(AnchoredPlaylistLoadPlan::fromHint(hint).pageNumber);
    SourceBrowseRequest request;
    request.hint = hint;
    request.pageNumber = page;
    request.cursor = options.cursor;
    request.proxyUrl = m_proxyUrl;

    std::optional<Result<SourceBrowseResult>> answer;
    std::shared_ptr<const Exception> thrown;
    // Covers both the adapter call itself and the awaited task. The exception is stored rather
    // than answered here, so a stale probe reports stale even when it failed.
    try {
        QCoro::Task<Result<SourceBrowseResult>> pending = adapter->probe(request);
        answer = co_await std::move(pending);
    } catch (...) {
        thrown = currentExceptionValue();
    }
    // `this` may be gone by now: only the shared generation is read.
    if (*generation != ticket)
        co_return SourceProbeOutcome::stale(hint);
    if (thrown)
        co_return probeFailedOutcome(thrown, hint, page);
    // With nothing thrown, the answer is set and holds either data or an error. The data is copied
    // into the outcome.
    if (const SourceBrowseResult* result = answer->dataOrNull())
        co_return SourceProbeOutcome::resolved(hint, *result);
    co_return probeFailedOutcome(answer->exceptionPtr(), hint, page);
}

SourceProbeCoordinatorFactory::SourceProbeCoordinatorFactory(SourceClassifier classifier,
                                                             QList<std::shared_ptr<SourceBrowseAdapter>> adapters,
                                                             SourceProxyResolver proxyResolver)
    : m_classifier(std::move(classifier)), m_adapters(std::move(adapters)), m_proxyResolver(std::move(proxyResolver))
{
}

std::shared_ptr<SourceProbeCoordinator> SourceProbeCoordinatorFactory::create() const
{
    // The resolver is asked anew for each coordinator, so a changed proxy reaches only those
    // created later. Without a resolver there is no proxy.
    std::optional<QString> proxy = m_proxyResolver ? m_proxyResolver() : std::nullopt;
    return std::make_shared<SourceProbeCoordinator>(m_classifier, m_adapters, std::move(proxy));
}

bool SourceProbeCoordinatorFactory::supportsHint(const SourceInputHint& hint) const
{
    // Uses the same test as a probe's adapter search, but contacts no source and leaves running
    // probes valid.
    for (const std::shared_ptr<SourceBrowseAdapter>& adapter : m_adapters)
        if (adapter->supports(hint))
            return true;
    return false;
}

} // namespace tarvo
