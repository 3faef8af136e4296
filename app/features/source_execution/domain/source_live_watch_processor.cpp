#include "features/source_execution/domain/source_live_watch_processor.h"

#include "core/services/process_work_admission_gate.h"

#include <QCoroFuture>
#include <QUuid>

namespace tarvo {

namespace {

QString slpUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace

SourceLiveWatchProcessor::SourceLiveWatchProcessor(Dependencies dependencies) : m_deps(std::move(dependencies))
{
    if (!m_deps.preparationPermits)
        m_deps.preparationPermits = std::make_shared<SourcePreparationPermitPool>(2);
    if (!m_deps.liveProbePermits)
        m_deps.liveProbePermits = std::make_shared<SourcePreparationPermitPool>(1);
    if (!m_deps.newAttemptId)
        m_deps.newAttemptId = slpUuid;
    if (!m_deps.now)
        m_deps.now = systemTimeSource();
}

QString SourceLiveWatchProcessor::newRuntimeOwnerId() { return QStringLiteral("app-") + slpUuid(); }

QCoro::Task<SourceLiveWatchProcessResult> SourceLiveWatchProcessor::processOneDue()
{
    ProcessWorkAdmissionGate::Lease lease;
    if (m_deps.gate) {
        lease = m_deps.gate->tryAcquireWork();
        if (!lease)
            co_return SourceLiveWatchProcessResult{};
    }
    const std::shared_ptr<SourcePreparationPermitPool> preparation = m_deps.preparationPermits;
    std::function<QCoro::Task<SourceLiveWatchProcessResult>()> inner = [this] { return processWithPermits(); };
    std::function<QCoro::Task<SourceLiveWatchProcessResult>()> outer = [preparation, inner] {
        return preparation->withPermit(inner);
    };
    // The lease goes back with this frame, also when the step fails.
    QCoro::Task<SourceLiveWatchProcessResult> run = m_deps.liveProbePermits->withPermit(outer);
    co_return co_await run;
}

QCoro::Task<SourceLiveWatchProcessResult> SourceLiveWatchProcessor::processWithPermits()
{
    QFuture<std::optional<SourceLiveProbeClaim>> claiming =
        m_deps.store->claimDueLiveProbe(m_deps.now(), m_deps.newAttemptId(), m_deps.runtimeOwnerId);
    const std::optional<SourceLiveProbeClaim> claim = co_await claiming;
    if (!claim)
        co_return SourceLiveWatchProcessResult{};

    LiveProbeObservation observation = LiveProbeObservation::of(LiveProbeObservationKind::transientFailure);
    try {
        QCoro::Task<LiveProbeObservation> probing = m_deps.probe->probe(*claim);
        observation = co_await probing;
    } catch (...) {
        // A probe failure is a back-off, never the end of the tick.
    }

    const QDateTime now = m_deps.now();
    const SourceLiveProbeCounters counters = SourceLiveProbeCounters::after(*claim, observation);
    LiveWatchDecisionInput input;
    input.archiveDeadlineAt = claim->archiveDeadlineAt;
    input.watchDeadlineAt = claim->watchDeadlineAt;
    input.canonicalMediaId = claim->mediaId;
    input.consecutiveFailures = counters.consecutiveFailures;
    input.unchangedProbeCount = counters.unchangedProbeCount;
    input.now = now;
    input.observation = observation;
    const LiveWatchDecision decision = kLiveWatchCadencePolicy.decide(input);

    QFuture<bool> completing = m_deps.store->completeLiveProbe(*claim, decision, now, observation);
    const bool written = co_await completing;
    SourceLiveWatchProcessResult result{SourceLiveWatchProcessOutcome::stale, claim->executionId};
    if (!written)
        co_return result;
    switch (decision.kind) {
    case LiveWatchDecisionKind::admitDownload:
        if (m_deps.onAdmitted)
            m_deps.onAdmitted(claim->executionId);
        result.outcome = SourceLiveWatchProcessOutcome::admitted;
        break;
    case LiveWatchDecisionKind::scheduleProbe:
        result.outcome = SourceLiveWatchProcessOutcome::scheduled;
        break;
    case LiveWatchDecisionKind::needsAttention:
    case LiveWatchDecisionKind::missed:
        result.outcome = SourceLiveWatchProcessOutcome::terminal;
        break;
    }
    co_return result;
}

} // namespace tarvo
