#pragma once

#include "core/utils/source_input_hint.h"
#include "core/utils/video_platform.h"
#include "features/source_execution/domain/entities/source_execution_acceptance.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/source_analysis/domain/entities/source_browse_submission.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The user's choice for a source of the draft.
struct BatchSourceResolution {
    SourceBrowseSummary browse;
    QList<SourceSelectedEntry> selection;
    QString defaultPresetJson;
    SourceExecutionOrganizationRequest organization;
    SourceInputScope scope = SourceInputScope::defaultScope;
    // Presets of single picked media; every key is one of the selection's.
    QHash<SourceSelectionKey, QString> requestedPresetByItem;
    bool operator==(const BatchSourceResolution&) const = default;
};

// One media, as a direct entry holds it or as a source names the video its link pointed at.
struct BatchDraftMedia {
    VideoPlatform platform = VideoPlatform::unknown;
    QString canonicalMediaId;
    QString url;
    QString title;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> uploader;
    bool operator==(const BatchDraftMedia&) const = default;
};

// One entry of a batch draft: a single media (direct) or a source of many items.
struct BatchDraftEntry {
    enum class Kind { directMedia, source };
    QString id;
    Kind kind = Kind::directMedia;
    // The raw link of a direct entry, the raw input of a source.
    QString rawInput;
    VideoPlatform platform = VideoPlatform::unknown;
    // A direct entry's media; ready once its canonical id is known.
    QString canonicalMediaId;
    std::optional<QString> title;
    std::optional<QString> thumbnailUrl;
    // What a probe of a direct entry's link listed about its media.
    std::optional<QString> canonicalUrl;
    std::optional<QString> author;
    std::optional<QString> liveStatus;
    std::optional<QDateTime> scheduledStartAt;
    std::optional<QString> availability;
    // A source's full probed result, the one its executions are accepted from.
    std::optional<SourceBrowseResult> probed;
    // A source's analysis, the user's choice, the video its link named, and whether its full
    // listing still has to be loaded before the user can choose.
    std::optional<SourceBrowseSummary> browse;
    std::optional<BatchSourceResolution> resolution;
    std::optional<BatchDraftMedia> preselected;
    bool needsListing = false;
    SourceInputScope scopeOverride = SourceInputScope::defaultScope;
    bool operator==(const BatchDraftEntry&) const = default;

    bool isSource() const { return kind == Kind::source; }
    // The preselected media while the user has chosen nothing else from the source.
    std::optional<BatchDraftMedia> directSelection() const;
    // Items this entry adds to the batch (0 when it is not ready).
    int readyItemCount() const;
};

enum class BatchDraftEntryStatus { pending, probing, directReady, requiresSelection, selected, unsupported, failed };

struct BatchDraftEntryState {
    BatchDraftEntryStatus status = BatchDraftEntryStatus::pending;
    std::optional<QString> error;
    bool operator==(const BatchDraftEntryState&) const = default;
};

// The draft as it stands: its entries in order, their states and its counts.
struct BatchDraftSessionSnapshot {
    QList<BatchDraftEntry> entries;
    QHash<QString, BatchDraftEntryState> states;
    int duplicateCount = 0;
    bool dirty = false;
    bool canAccept = false;
    int readyItemCount = 0;
    int skippedEntryCount = 0;
    int executionGroupCount = 0;
    bool operator==(const BatchDraftSessionSnapshot&) const = default;

    // A snapshot with its counts made from the entries: a direct entry is one item, a chosen
    // source its selection; one group per ready source and one for all ready direct media.
    static BatchDraftSessionSnapshot of(QList<BatchDraftEntry> entries, QHash<QString, BatchDraftEntryState> states,
                                        int duplicateCount, bool dirty);
    BatchDraftEntryState stateOf(const QString& id) const { return states.value(id); }
};

// A batch draft: links routed into entries, analysed, chosen from and accepted as one batch. The
// draft becomes dirty when entries are added to an open draft, removed, or a source's choice or
// organisation changes. Failures are thrown.
class BatchDraftSession {
public:
    virtual ~BatchDraftSession() = default;
    // Starts a new draft of the inputs (not dirty); any earlier draft ends.
    virtual BatchDraftSessionSnapshot open(QStringList inputs) = 0;
    // Adds inputs to the open draft; inputs already in it count as duplicates.
    virtual BatchDraftSessionSnapshot addInputs(QStringList inputs) = 0;
    // Analyses every pending entry, two at a time, reporting a snapshot after each.
    virtual QCoro::Task<BatchDraftSessionSnapshot> probeAll(std::function<void(BatchDraftSessionSnapshot)> onProgress) = 0;
    virtual QCoro::Task<BatchDraftSessionSnapshot> probeEntry(QString entryId) = 0;
    // A source whose listing was not loaded yet comes back with its full listing.
    virtual QCoro::Task<BatchDraftEntry> loadPlaylistForSelection(QString entryId) = 0;
    virtual QCoro::Task<> resolveSourceSelection(QString defaultPresetJson, QString entryId,
                                                 SourceExecutionOrganizationRequest organization, SourceInputScope scope,
                                                 QList<SourceSelectedEntry> selection, SourceBrowseSummary browse) = 0;
    virtual QCoro::Task<> updateSourceOrganization(QString entryId, SourceExecutionOrganizationRequest organization) = 0;
    // False when there was no such entry.
    virtual bool remove(QString entryId) = 0;
    virtual BatchDraftSessionSnapshot snapshot() const = 0;
    virtual bool hasOpenDraft() const = 0;
    // An independent copy of the draft as it is now (not dirty), for the acceptance.
    virtual std::shared_ptr<BatchDraftSession> captureForAcceptance() const = 0;
    virtual void close() = 0;
};

} // namespace tarvo
