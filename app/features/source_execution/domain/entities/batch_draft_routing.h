#pragma once

#include "core/errors/app_exception.h"
#include "features/downloads/domain/entities/video_preview.h"
#include "features/source_analysis/domain/entities/source_probe_coordinator.h"
#include "features/source_execution/domain/repositories/batch_draft_session.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarvo {

// A pasted line that cannot become an entry; the index counts every line the session routed.
class BatchDraftRoutingException : public Exception {
public:
    BatchDraftRoutingException(QString code, int inputIndex) : Exception(std::move(code)), m_inputIndex(inputIndex) {}
    const QString& code() const { return message(); }
    int inputIndex() const { return m_inputIndex; }
    QString toString() const override
    {
        return QStringLiteral("BatchDraftRoutingException(%1, %2)").arg(message()).arg(m_inputIndex);
    }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<BatchDraftRoutingException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }

private:
    int m_inputIndex = 0;
};

// The entries of a draft in order, with the flag that the user changed them. Every change
// replaces an entry in its place by a new value of the same id.
class BatchDraft {
public:
    static BatchDraft seed(QList<BatchDraftEntry> entries);

    const QList<BatchDraftEntry>& entries() const { return m_entries; }
    bool isDirty() const { return m_dirty; }
    const BatchDraftEntry* find(const QString& id) const;
    bool contains(const QString& id) const { return find(id) != nullptr; }

    void add(BatchDraftEntry entry, bool markDirty = true);
    void replace(const QString& id, BatchDraftEntry entry);
    bool remove(const QString& id);
    void resolveSource(const QString& id, BatchSourceResolution resolution);

private:
    static void validate(const BatchDraftEntry& entry);
    int indexOf(const QString& id) const;

    QList<BatchDraftEntry> m_entries;
    // Each entry's place by its id, so that adding a pasted batch of thousands stays linear.
    QHash<QString, int> m_positions;
    bool m_dirty = false;
};

struct BatchDraftRoutingResult {
    BatchDraft draft;
    int duplicateInputCount = 0;
};

// Turns pasted lines into draft entries: one per distinct link, single media as direct entries,
// anything else as a source to analyse. All of a call's lines are routed or none.
class BatchDraftRoutingService {
public:
    using Classifier = std::function<SourceInputHint(const QString&)>;
    using EntryIdOf = std::function<QString(int inputIndex, const SourceInputHint&)>;

    explicit BatchDraftRoutingService(Classifier classifier, EntryIdOf entryId = defaultEntryId);

    // Throws BatchDraftRoutingException.
    BatchDraftRoutingResult route(const QStringList& inputs, int sourceIndexOffset = 0,
                                  const QStringList& excludedInputs = {}) const;
    static QString defaultEntryId(int inputIndex, const SourceInputHint&);
    // The form in which two inputs count as the same link.
    static QString comparisonForm(const QString& input);

private:
    Classifier m_classifier;
    EntryIdOf m_entryId;
};

enum class BatchDraftProbeApplyState { directResolved, sourceProbed, stale, failed, unsupported };

struct BatchDraftProbeApplyResult {
    BatchDraftProbeApplyState state = BatchDraftProbeApplyState::stale;
    std::shared_ptr<const Exception> error;
};

// Puts what a probe found into the draft: one listed media makes a direct entry, anything else a
// source to choose from.
class BatchDraftProbeService {
public:
    static BatchDraftProbeApplyResult apply(BatchDraft& draft, const QString& entryId, const SourceProbeOutcome& outcome);
    static SourceBrowseSummary summaryOf(const SourceBrowseResult& result, const QString& fallbackUrl);
};

// Most YouTube links resolve from a quick preview instead of a full probe: a watch link is one
// video, and one that also names a playlist is that playlist with the video preselected.
class YouTubeBatchPreview {
public:
    using Fetch = std::function<QCoro::Task<VideoPreview>(QString url)>;
    explicit YouTubeBatchPreview(Fetch fetch) : m_fetch(std::move(fetch)) {}

    // None when the link names no YouTube video: the caller probes it fully.
    QCoro::Task<std::optional<BatchDraftEntry>> prepare(BatchDraftEntry entry) const;
    static std::optional<QString> videoIdForUrl(const QString& text);

private:
    Fetch m_fetch;
};

} // namespace tarvo
