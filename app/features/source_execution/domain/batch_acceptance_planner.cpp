/*
 * Turns the entries of a batch draft into the list of executions to be accepted. Sources that
 * stand for a single video are first rewritten as direct media; then the picks are gathered into
 * one shared group for direct media and one group for each source. plan builds the shared
 * execution first and the sources after it in draft order, taking the ids from the caller's
 * identity map. Any failed check throws, so a caller gets a whole plan or none.
 */
#include "features/source_execution/domain/batch_acceptance_planner.h"

#include "core/errors/general_errors.h"
#include "features/source_execution/domain/rules/source_execution_acceptance_factory.h"

#include <QSet>

namespace tarvo {

namespace {

struct BapCandidate {
    QString groupKey;
    QString entryId;
    SourceSelectedEntry selected;
};

// Only the test trims; the text that comes back keeps its surrounding spaces.
std::optional<QString> bapNonBlank(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty() ? text : std::nullopt;
}

// Both ids must be non-blank. The key is appended to the error, as in
// "missing_batch_execution_identity:__manual_batch__", to show which group lacked its identity.
BatchExecutionIdentity bapIdentity(const QHash<QString, BatchExecutionIdentity>& identities, const QString& key)
{
    const auto found = identities.constFind(key);
    if (found == identities.cend() || found->executionId.trimmed().isEmpty() || found->submissionId.trimmed().isEmpty())
        throw StateError(QStringLiteral("missing_batch_execution_identity:") + key);
    return *found;
}

// Expects an entry with a non-blank canonicalMediaId, which plan checks before calling; that is
// what lets the pick be marked as having a stable identity. Without a usable title, the raw input
// is shown instead.
SourceSelectedEntry bapSelectedOfDirect(const BatchDraftEntry& entry)
{
    SourceSelectedEntry selected;
    selected.key = SourceSelectionKey{entry.platform, entry.canonicalMediaId.trimmed()};
    selected.sourceUrl = entry.rawInput;
    selected.url = entry.canonicalUrl;
    selected.title = bapNonBlank(entry.title).value_or(entry.rawInput);
    selected.thumbnailUrl = entry.thumbnailUrl;
    selected.publisherName = entry.author;
    selected.liveStatus = entry.liveStatus;
    selected.releaseTimestamp = entry.scheduledStartAt;
    selected.availabilityText = entry.availability;
    selected.hasStableMediaIdentity = true;
    return selected;
}

// The probed source a resolution was made from: the picker's own probe, else the full result the
// draft kept when the picks came from it, else what the picker reported.
SourceBrowseResult bapSourceOf(const BatchDraftEntry& entry, int pickCount)
{
    const BatchSourceResolution& resolution = *entry.resolution;
    if (resolution.browse.probed) {
        SourceBrowseResult source = *resolution.browse.probed;
        // The page is reset to its default, as the picks are carried separately in the selection.
        source.page = SourcePage{};
        return source;
    }
    // Address and kind must both match, or the metadata of a different source would be attached to
    // these picks.
    if (entry.probed && entry.probed->sourceUrl == resolution.browse.url && entry.probed->kind == resolution.browse.kind)
        return *entry.probed;
    SourceBrowseResult source;
    source.platform = resolution.browse.platform;
    source.kind = resolution.browse.kind;
    source.sourceUrl = resolution.browse.url;
    source.title = resolution.browse.title;
    source.thumbnailUrl = resolution.browse.thumbnailUrl;
    // No probe result supplies a total here, so the number of picks stands in for it.
    source.totalCount = pickCount;
    return source;
}

QList<SourceSelectedEntry> bapFirstOfEachKey(const QList<BapCandidate>& group)
{
    QList<SourceSelectedEntry> picks;
    for (const BapCandidate& candidate : group)
        picks.append(candidate.selected);
    return SourceExplicitSelection(picks).entries();
}

} // namespace

// Serves as group key and as key in the identity map, so a caller with direct media must supply an
// identity under it.
const QString BatchAcceptancePlanner::kManualBatchKey = QStringLiteral("__manual_batch__");

int BatchAcceptancePlan::acceptedItemCount() const
{
    int total = 0;
    for (int count : acceptedItemCountByEntry)
        total += count;
    return total;
}

// Keeps order and number of the entries. A source with a direct selection becomes a directMedia
// entry, and the others are copied unchanged.
QList<BatchDraftEntry> BatchAcceptancePlanner::acceptanceEntries(const QList<BatchDraftEntry>& entries)
{
    QList<BatchDraftEntry> accepted;
    accepted.reserve(entries.size());
    for (const BatchDraftEntry& entry : entries) {
        const std::optional<BatchDraftMedia> direct = entry.directSelection();
        if (!direct) {
            accepted.append(entry);
            continue;
        }
        BatchDraftEntry media;
        // The id is kept so that plan can count the item under its draft entry and find the
        // original again. The resolution is not copied, which is why plan looks there for the
        // preset.
        media.id = entry.id;
        media.kind = BatchDraftEntry::Kind::directMedia;
        media.rawInput = direct->url;
        media.canonicalUrl = direct->url;
        media.platform = direct->platform;
        media.canonicalMediaId = direct->canonicalMediaId;
        media.title = direct->title;
        media.thumbnailUrl = direct->thumbnailUrl;
        media.author = direct->uploader;
        accepted.append(std::move(media));
    }
    return accepted;
}

bool BatchAcceptancePlanner::hasUnresolvedDirectMedia(const QList<BatchDraftEntry>& entries)
{
    // Checks the rewritten entries, so a source whose direct selection has no media id counts as
    // unresolved too.
    for (const BatchDraftEntry& entry : acceptanceEntries(entries))
        if (!entry.isSource() && entry.canonicalMediaId.trimmed().isEmpty())
            return true;
    return false;
}

BatchAcceptancePlan BatchAcceptancePlanner::plan(const QString& batchSubmissionId, const QString& defaultPresetJson,
                                                 const SourceExecutionOrganizationRequest& organization,
                                                 const QList<BatchDraftEntry>& draftEntries,
                                                 const QHash<QString, BatchExecutionIdentity>& identities)
{
    // The snapshot decides whether the draft can be accepted; the second check only chooses the
    // reason to report, with unresolved direct media named first.
    if (!BatchDraftSessionSnapshot::of(draftEntries, {}, 0, false).canAccept)
        throw SourceExecutionAcceptanceDraftException(hasUnresolvedDirectMedia(draftEntries)
                                                          ? QStringLiteral("direct_media_requires_authoritative_identity")
                                                          : QStringLiteral("batch_contains_unresolved_or_empty_source"));
    if (batchSubmissionId.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("batchSubmissionId"), QStringLiteral("Must not be blank"), batchSubmissionId);

    // Holds pointers into draftEntries, which stays unchanged for the whole call. The originals
    // are needed because the rewritten entries have lost their resolution.
    QHash<QString, const BatchDraftEntry*> draftById;
    for (const BatchDraftEntry& entry : draftEntries)
        draftById.insert(entry.id, &entry);
    const QList<BatchDraftEntry> accepted = acceptanceEntries(draftEntries);
    QHash<QString, QList<BapCandidate>> groups;
    BatchAcceptancePlan plan;
    const auto addCandidate = [&](const QString& group, const QString& entryId, SourceSelectedEntry selected) {
        groups[group].append(BapCandidate{group, entryId, std::move(selected)});
        // A new key starts at 0. Counting happens per candidate, before the group passes through
        // SourceExplicitSelection, so two entries naming the same video count one each.
        plan.acceptedItemCountByEntry[entryId] += 1;
    };
    for (const BatchDraftEntry& entry : accepted) {
        if (!entry.isSource()) {
            if (!entry.canonicalMediaId.trimmed().isEmpty())
                addCandidate(kManualBatchKey, entry.id, bapSelectedOfDirect(entry));
            continue;
        }
        // A source without a resolution adds no candidate and so yields no execution.
        if (!entry.resolution)
            continue;
        for (const SourceSelectedEntry& selected : entry.resolution->selection)
            addCandidate(entry.id, entry.id, selected);
    }

    const QList<BapCandidate> manual = groups.value(kManualBatchKey);
    // The shared identity is demanded only when there is direct media, so a batch of sources alone
    // needs no entry for it.
    if (!manual.isEmpty()) {
        const BatchExecutionIdentity identity = bapIdentity(identities, kManualBatchKey);
        SourceExecutionAcceptanceFactory::Input input;
        input.source.platform = VideoPlatform::unknown;
        input.source.kind = SourceKind::invocationSnapshot;
        input.source.stability = SourceStability::invocationSnapshot;
        // The shared group comes from no single platform source, so the batch's own id identifies
        // it.
        input.source.canonicalId = batchSubmissionId;
        input.source.sourceUrl = manual.first().selected.sourceUrl;
        input.source.title = QStringLiteral("Batch download");
        input.source.totalCount = int(manual.size());
        input.source.capabilities = {SourceCapability::select};
        input.selection = SourceExplicitSelection(bapFirstOfEachKey(manual));
        // A source standing for its preselected video keeps the preset its resolution chose.
        for (const BapCandidate& candidate : manual) {
            const BatchDraftEntry* origin = draftById.value(candidate.entryId);
            // Plain direct media are skipped and fall under defaultPresetJson. If two sources
            // stand for the same video, the first one's preset is kept.
            if (!origin || !origin->isSource() || !origin->resolution || input.requestedPresetByItem.contains(candidate.selected.key))
                continue;
            // The preset set for this very item wins; the default of its resolution is used when
            // there is none.
            input.requestedPresetByItem.insert(
                candidate.selected.key,
                origin->resolution->requestedPresetByItem.value(candidate.selected.key, origin->resolution->defaultPresetJson));
        }
        input.defaultPresetJson = defaultPresetJson;
        input.organization = organization;
        input.executionId = identity.executionId;
        input.submissionId = identity.submissionId;
        input.batchSubmissionId = batchSubmissionId;
        plan.executions.append(SourceExecutionAcceptanceFactory::build(input));
    }
    // Walks the accepted list and not the groups, because a QHash has no dependable order. A
    // source with an empty selection never got a group and is passed over.
    for (const BatchDraftEntry& entry : accepted) {
        if (!entry.isSource() || !groups.contains(entry.id))
            continue;
        const QList<BapCandidate> group = groups.value(entry.id);
        const BatchExecutionIdentity identity = bapIdentity(identities, entry.id);
        SourceExecutionAcceptanceFactory::Input input;
        input.selection = SourceExplicitSelection(bapFirstOfEachKey(group));
        // Needs the selection from the line before, whose size is the fallback total.
        input.source = bapSourceOf(entry, int(input.selection.entries().size()));
        input.defaultPresetJson = entry.resolution->defaultPresetJson;
        input.organization = entry.resolution->organization;
        input.requestedPresetByItem = entry.resolution->requestedPresetByItem;
        input.executionId = identity.executionId;
        input.submissionId = identity.submissionId;
        input.batchSubmissionId = batchSubmissionId;
        plan.executions.append(SourceExecutionAcceptanceFactory::build(input));
    }
    // The ids come from the caller, so they are compared across the whole batch. Either one
    // repeating is enough to throw: E1/S1 and E1/S2 clash on the execution id.
    QSet<QString> executionIds;
    QSet<QString> submissionIds;
    for (const SourceExecutionAcceptance& execution : std::as_const(plan.executions)) {
        if (executionIds.contains(execution.executionId) || submissionIds.contains(execution.submissionId))
            throw SourceExecutionAcceptanceDraftException(QStringLiteral("duplicate_batch_execution_or_submission_id"));
        executionIds.insert(execution.executionId);
        submissionIds.insert(execution.submissionId);
    }
    return plan;
}

} // namespace tarvo
