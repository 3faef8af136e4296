/*
 * Drives one batch draft from pasted lines to a plan: open and addInputs route lines into entries,
 * probeAll and probeEntry fill them in, resolveSelection records the user's picks, and
 * buildAcceptancePlan passes the entries to the planner. The draft holds the entries while
 * m_states runs beside it under the same ids, so adding or dropping an entry has to touch both.
 * Coroutines copy m_alive and m_generation before they suspend, and a probe also takes a numbered
 * token, so that on waking they can tell whether their work still applies. open has to come first,
 * because openDraft throws when there is no draft.
 */
#include "features/source_execution/domain/batch_draft_session_controller.h"

#include "core/errors/general_errors.h"

#include <vector>

namespace tarvo {

namespace {

const QString kBdsNotOpened = QStringLiteral("Batch Draft session has not been opened.");

// Reads the inputs as they stand now, not as first pasted: a probe that resolves to one video may
// have put that video's own address in rawInput.
QStringList bdsRawInputs(const QList<BatchDraftEntry>& entries)
{
    QStringList inputs;
    for (const BatchDraftEntry& entry : entries)
        inputs.append(entry.rawInput);
    return inputs;
}

// No error gives no text, and an error whose message is empty falls back to its toString text.
std::optional<QString> bdsErrorText(const std::shared_ptr<const Exception>& error)
{
    if (!error)
        return std::nullopt;
    return error->message().isEmpty() ? error->toString() : error->message();
}

} // namespace

BatchDraftSessionController::BatchDraftSessionController(std::shared_ptr<SourceProbeCoordinatorFactory> factory,
                                                         std::shared_ptr<BatchDraftRoutingService> routing,
                                                         PreviewEntry previewEntry)
    : m_factory(std::move(factory)), m_routing(std::move(routing)), m_preview(std::move(previewEntry))
{
}

// Suspended coroutines hold their own copy of the m_alive pointer, so they can read this false
// after the members are gone. Without it they would compare generations in freed memory.
BatchDraftSessionController::~BatchDraftSessionController()
{
    *m_alive = false;
    for (const auto& coordinator : std::as_const(m_coordinators))
        coordinator->invalidate();
}

BatchDraft& BatchDraftSessionController::openDraft()
{
    if (!m_draft)
        throw StateError(kBdsNotOpened);
    return *m_draft;
}

const BatchDraft& BatchDraftSessionController::openDraft() const
{
    if (!m_draft)
        throw StateError(kBdsNotOpened);
    return *m_draft;
}

// The reference points into the draft's own list, so callers that suspend must copy the entry
// first, as probeEntry and loadPlaylistForSelection do.
const BatchDraftEntry& BatchDraftSessionController::entryOf(const QString& id) const
{
    const BatchDraftEntry* entry = openDraft().find(id);
    if (!entry)
        throw StateError(QStringLiteral("batch_draft_entry_not_found:") + id);
    return *entry;
}

// Coordinators are made on first use and kept per entry, so probeEntry and
// loadPlaylistForSelection share one for the same id, and remove or close can invalidate it.
std::shared_ptr<SourceProbeCoordinator> BatchDraftSessionController::coordinatorOf(const QString& id)
{
    auto found = m_coordinators.constFind(id);
    if (found != m_coordinators.cend())
        return *found;
    std::shared_ptr<SourceProbeCoordinator> coordinator = m_factory->create();
    m_coordinators.insert(id, coordinator);
    return coordinator;
}

// A missing token in m_probeTokens reads as 0 while issued tokens start at 1, so a probe whose
// token was dropped can't match. Passing no token checks just the session and the entry, which
// suits playlist loading.
bool BatchDraftSessionController::stillCurrent(int generation, const QString& id, std::optional<int> token) const
{
    if (generation != m_generation || !m_draft || !m_draft->contains(id))
        return false;
    return !token || m_probeTokens.value(id) == *token;
}

// Replaces the whole state, so a call without an error also erases the text left by an earlier
// failure.
void BatchDraftSessionController::setState(const QString& id, BatchDraftEntryStatus status,
                                           std::shared_ptr<const Exception> error)
{
    m_states.insert(id, BatchDraftEntryState{status, bdsErrorText(error)});
}

BatchDraftSessionSnapshot BatchDraftSessionController::snapshot() const
{
    const BatchDraft& draft = openDraft();
    return BatchDraftSessionSnapshot::of(draft.entries(), m_states, m_duplicateCount, draft.isDirty());
}

// For coroutines that wake after a close: snapshot would throw there, while this gives an empty
// result.
BatchDraftSessionSnapshot BatchDraftSessionController::staleSnapshot() const
{
    return m_draft ? snapshot() : BatchDraftSessionSnapshot{};
}

// The old draft is closed before routing, so if route throws on a bad line the session is left
// with no open draft.
BatchDraftSessionSnapshot BatchDraftSessionController::open(QStringList inputs)
{
    close();
    ++m_generation;
    BatchDraftRoutingResult routed = m_routing->route(inputs);
    m_draft = std::move(routed.draft);
    m_duplicateCount = routed.duplicateInputCount;
    // Counts lines, duplicates included, because ids come from line positions. For A, A, B the
    // default ids are batch-entry-1 and batch-entry-3; counting the two entries instead would give
    // the next line index 2 and batch-entry-3 again.
    m_routedCount = int(inputs.size());
    m_states.clear();
    for (const BatchDraftEntry& entry : m_draft->entries())
        setState(entry.id, BatchDraftEntryStatus::pending);
    return snapshot();
}

// Routes new lines into a separate draft first and then copies its entries over, so a line that
// route refuses leaves the open draft and both counters unchanged.
BatchDraftSessionSnapshot BatchDraftSessionController::addInputs(QStringList inputs)
{
    BatchDraft& draft = openDraft();
    if (inputs.isEmpty())
        return snapshot();
    // The offset continues the line numbering, and the current inputs are passed as exclusions so
    // that a line already in the draft is counted as a duplicate.
    const BatchDraftRoutingResult routed = m_routing->route(inputs, m_routedCount, bdsRawInputs(draft.entries()));
    // Checked before anything changes, so a refused entry leaves the draft as it was.
    for (const BatchDraftEntry& entry : routed.draft.entries())
        if (draft.contains(entry.id))
            throw StateError(QStringLiteral("duplicate_batch_draft_entry:") + entry.id);
    m_routedCount += int(inputs.size());
    m_duplicateCount += routed.duplicateInputCount;
    for (const BatchDraftEntry& entry : routed.draft.entries()) {
        draft.add(entry);
        setState(entry.id, BatchDraftEntryStatus::pending);
    }
    return snapshot();
}

// Tries the preview first and falls through to the coordinator when the preview has no answer.
// After each wait it checks that the controller lives, then that the probe is current, and only
// then writes. A superseded probe returns the present snapshot and changes nothing.
QCoro::Task<BatchDraftSessionSnapshot> BatchDraftSessionController::probeEntry(QString entryId)
{
    const BatchDraftEntry entry = entryOf(entryId);
    // A probe result replaces the entry with one that carries no resolution, so probing here would
    // discard the user's picks.
    if (m_states.value(entryId).status == BatchDraftEntryStatus::selected)
        throw StateError(QStringLiteral("batch_source_selection_must_be_cleared:") + entryId);
    const std::shared_ptr<bool> alive = m_alive;
    const int generation = m_generation;
    // The newest probe of an entry wins: if a second call raises the token from 1 to 2 while the
    // first waits, the first finds 2 and drops its result.
    const int token = m_probeTokens.value(entryId) + 1;
    m_probeTokens.insert(entryId, token);

    if (m_preview) {
        setState(entryId, BatchDraftEntryStatus::probing);
        QCoro::Task<std::optional<BatchDraftEntry>> previewing = m_preview(entry);
        const std::optional<BatchDraftEntry> previewed = co_await std::move(previewing);
        if (!*alive)
            co_return BatchDraftSessionSnapshot{};
        if (!stillCurrent(generation, entryId, token))
            co_return staleSnapshot();
        if (previewed) {
            // The preview must keep the entry's id, since replace throws on a different one. An
            // answer ends the probe here, even when it is a playlist whose listing is still to be
            // loaded.
            m_draft->replace(entryId, *previewed);
            setState(entryId, previewed->isSource() ? BatchDraftEntryStatus::requiresSelection
                                                    : BatchDraftEntryStatus::directReady);
            co_return snapshot();
        }
    }

    const std::shared_ptr<SourceProbeCoordinator> coordinator = coordinatorOf(entryId);
    setState(entryId, BatchDraftEntryStatus::probing);
    QCoro::Task<SourceProbeOutcome> probing = coordinator->probe(entry.rawInput);
    const SourceProbeOutcome outcome = co_await std::move(probing);
    if (!*alive)
        co_return BatchDraftSessionSnapshot{};
    if (!stillCurrent(generation, entryId, token))
        co_return staleSnapshot();
    // apply writes the resolved entry into the draft itself, so what remains is to translate its
    // result into a state.
    const BatchDraftProbeApplyResult applied = BatchDraftProbeService::apply(*m_draft, entryId, outcome);
    switch (applied.state) {
    case BatchDraftProbeApplyState::directResolved:
        setState(entryId, BatchDraftEntryStatus::directReady);
        break;
    case BatchDraftProbeApplyState::sourceProbed:
        setState(entryId, BatchDraftEntryStatus::requiresSelection);
        break;
    case BatchDraftProbeApplyState::stale:
        // Going back to pending lets the next probeAll pick the entry up again, since it gathers
        // pending entries.
        setState(entryId, BatchDraftEntryStatus::pending);
        break;
    case BatchDraftProbeApplyState::failed:
        setState(entryId, BatchDraftEntryStatus::failed, applied.error);
        break;
    case BatchDraftProbeApplyState::unsupported:
        setState(entryId, BatchDraftEntryStatus::unsupported);
        break;
    }
    co_return snapshot();
}

// Workers share one cursor over the same id list and take the next id as they become free, so a
// slow entry holds up one worker and not the other.
QCoro::Task<> BatchDraftSessionController::probeWorker(std::shared_ptr<int> cursor, QStringList ids, int generation,
                                                       std::function<void(BatchDraftSessionSnapshot)> onProgress)
{
    const std::shared_ptr<bool> alive = m_alive;
    while (*alive && *cursor < ids.size() && generation == m_generation) {
        // No suspension lies between the bounds test and this increment, so two workers taking
        // turns can't claim the same id.
        const QString id = ids.at((*cursor)++);
        // The list was fixed when probeAll began, and the user may have removed the entry since.
        if (!m_draft || !m_draft->contains(id))
            continue;
        QCoro::Task<BatchDraftSessionSnapshot> probing = probeEntry(id);
        co_await std::move(probing);
        // close raises the generation, so a match also means the draft is still open and the
        // snapshot below can't throw for lack of one.
        if (!*alive || generation != m_generation)
            co_return;
        if (onProgress)
            onProgress(snapshot());
    }
}

// Takes the entries pending at the start; lines added while it runs wait for another call. With
// five pending entries two workers run, with one a single worker, and with none it returns the
// current snapshot at once.
QCoro::Task<BatchDraftSessionSnapshot> BatchDraftSessionController::probeAll(
    std::function<void(BatchDraftSessionSnapshot)> onProgress)
{
    const BatchDraft& draft = openDraft();
    const std::shared_ptr<bool> alive = m_alive;
    const int generation = m_generation;
    QStringList ids;
    for (const BatchDraftEntry& entry : draft.entries())
        if (m_states.value(entry.id).status == BatchDraftEntryStatus::pending)
            ids.append(entry.id);
    auto cursor = std::make_shared<int>(0);
    const int workers = std::min<int>(int(ids.size()), kWorkerCount);
    std::vector<QCoro::Task<>> running;
    running.reserve(workers);
    // A QCoro task starts running when it is created, so the workers are already probing side by
    // side before the loop below waits for them.
    for (int i = 0; i < workers; ++i)
        running.push_back(probeWorker(cursor, ids, generation, onProgress));
    std::exception_ptr failure;
    for (QCoro::Task<>& worker : running) {
        try {
            co_await std::move(worker);
        } catch (...) {
            // The first failure is kept while the remaining workers are still awaited, so none is
            // running when the caller receives the exception.
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!*alive)
        co_return BatchDraftSessionSnapshot{};
    co_return staleSnapshot();
}

// An unknown id returns false and changes nothing. The line count is not lowered, so the removed
// entry's position is not handed to a later line.
bool BatchDraftSessionController::remove(QString entryId)
{
    if (!openDraft().remove(entryId))
        return false;
    if (const auto coordinator = m_coordinators.take(entryId))
        coordinator->invalidate();
    m_probeTokens.remove(entryId);
    m_states.remove(entryId);
    return true;
}

// Fetches the listing that a previewed playlist lacks and stores it in the entry, leaving its
// state as it was. An entry that needs no listing is returned without a probe.
QCoro::Task<BatchDraftEntry> BatchDraftSessionController::loadPlaylistForSelection(QString entryId)
{
    const BatchDraftEntry entry = entryOf(entryId);
    if (!entry.isSource())
        throw StateError(QStringLiteral("batch_source_entry_not_found:") + entryId);
    if (!entry.needsListing)
        co_return entry;
    const std::shared_ptr<bool> alive = m_alive;
    const int generation = m_generation;
    const std::shared_ptr<SourceProbeCoordinator> coordinator = coordinatorOf(entryId);
    // The address from the earlier probe is preferred; the user's own text serves when there is
    // none or it is blank.
    const QString input = entry.probed && !entry.probed->sourceUrl.trimmed().isEmpty() ? entry.probed->sourceUrl : entry.rawInput;
    QCoro::Task<SourceProbeOutcome> probing = coordinator->probe(input);
    const SourceProbeOutcome outcome = co_await std::move(probing);
    // The caller expects an entry, so a stale result is an exception here and not a snapshot as in
    // probeEntry. The alive test must stay first, because stillCurrent reads members.
    if (!*alive || !stillCurrent(generation, entryId, std::nullopt))
        throw StateError(QStringLiteral("batch_source_selection_stale"));
    if (outcome.state() != SourceProbeState::resolved || !outcome.result()) {
        if (outcome.error())
            outcome.error()->raise();
        throw StateError(QStringLiteral("batch_source_selection_unavailable"));
    }
    // Read again from the draft, because the copy taken before the wait may miss edits made
    // meanwhile.
    BatchDraftEntry listed = *m_draft->find(entryId);
    listed.probed = *outcome.result();
    listed.browse = BatchDraftProbeService::summaryOf(*outcome.result(), listed.rawInput);
    listed.needsListing = false;
    m_draft->replace(entryId, listed);
    co_return listed;
}

// Every check runs before the draft is touched, so a refused selection leaves both the entry and
// its state as they were.
void BatchDraftSessionController::resolveSelection(const QString& defaultPresetJson, const QString& entryId,
                                                   SourceExecutionOrganizationRequest organization, SourceInputScope scope,
                                                   QList<SourceSelectedEntry> selection, SourceBrowseSummary browse,
                                                   QHash<SourceSelectionKey, QString> requestedPresetByItem)
{
    const BatchDraftEntry* entry = openDraft().find(entryId);
    if (!entry || !entry->isSource())
        throw StateError(QStringLiteral("batch_source_entry_not_found:") + entryId);
    if (selection.isEmpty())
        throw StateError(QStringLiteral("batch_source_child_selection_empty:") + entryId);
    if (defaultPresetJson.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("defaultPresetJson"), QStringLiteral("Must not be blank"), defaultPresetJson);
    QSet<SourceSelectionKey> picked;
    for (const SourceSelectedEntry& pick : std::as_const(selection))
        picked.insert(pick.key);
    for (auto it = requestedPresetByItem.cbegin(); it != requestedPresetByItem.cend(); ++it)
        if (!picked.contains(it.key()))
            throw ArgumentError(QStringLiteral("requestedPresetByItem"),
                                QStringLiteral("Only selected media may carry an item preset."));
    BatchSourceResolution resolution;
    resolution.browse = std::move(browse);
    resolution.selection = SourceExplicitSelection(selection).entries();
    resolution.defaultPresetJson = defaultPresetJson;
    resolution.organization = std::move(organization);
    resolution.scope = scope;
    resolution.requestedPresetByItem = std::move(requestedPresetByItem);
    m_draft->resolveSource(entryId, std::move(resolution));
    setState(entryId, BatchDraftEntryStatus::selected);
}

QCoro::Task<> BatchDraftSessionController::resolveSourceSelection(QString defaultPresetJson, QString entryId,
                                                                  SourceExecutionOrganizationRequest organization,
                                                                  SourceInputScope scope, QList<SourceSelectedEntry> selection,
                                                                  SourceBrowseSummary browse)
{
    resolveSelection(defaultPresetJson, entryId, std::move(organization), scope, std::move(selection), std::move(browse));
    co_return;
}

// Works on a copy of the stored resolution so that the picks, scope and item presets carry over
// and just the organization changes.
QCoro::Task<> BatchDraftSessionController::updateSourceOrganization(QString entryId,
                                                                    SourceExecutionOrganizationRequest organization)
{
    const BatchDraftEntry* entry = openDraft().find(entryId);
    if (!entry || !entry->isSource() || !entry->resolution)
        throw StateError(QStringLiteral("batch_source_entry_not_resolved:") + entryId);
    BatchSourceResolution resolution = *entry->resolution;
    resolution.organization = std::move(organization);
    m_draft->resolveSource(entryId, std::move(resolution));
    setState(entryId, BatchDraftEntryStatus::selected);
    co_return;
}

// Copies the entries, states and duplicate count into a separate controller, so later edits in the
// dialog don't reach the captured batch. The preview and the coordinators stay behind, and seeding
// leaves the copy's dirty mark unset.
std::shared_ptr<BatchDraftSession> BatchDraftSessionController::captureForAcceptance() const
{
    const BatchDraft& draft = openDraft();
    auto copy = std::make_shared<BatchDraftSessionController>(m_factory, m_routing);
    copy->m_draft = BatchDraft::seed(draft.entries());
    copy->m_states = m_states;
    copy->m_duplicateCount = m_duplicateCount;
    return copy;
}

BatchAcceptancePlan BatchDraftSessionController::buildAcceptancePlan(
    const QString& batchSubmissionId, const QString& defaultPresetJson, const SourceExecutionOrganizationRequest& organization,
    const QHash<QString, BatchExecutionIdentity>& identities) const
{
    return BatchAcceptancePlanner::plan(batchSubmissionId, defaultPresetJson, organization, openDraft().entries(), identities);
}

// Can be called with nothing open, as open does on first use. Raising the generation makes waiting
// probes stale even if a new draft reuses their ids.
void BatchDraftSessionController::close()
{
    ++m_generation;
    for (const auto& coordinator : std::as_const(m_coordinators))
        coordinator->invalidate();
    m_coordinators.clear();
    m_probeTokens.clear();
    m_states.clear();
    m_draft.reset();
    m_duplicateCount = 0;
    m_routedCount = 0;
}

} // namespace tarvo
