#pragma once

#include "features/source_analysis/domain/entities/source_probe_coordinator.h"
#include "features/source_execution/domain/batch_acceptance_planner.h"
#include "features/source_execution/domain/entities/batch_draft_routing.h"
#include "features/source_execution/domain/repositories/batch_draft_session.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The working state behind the mixed batch dialog: routes pasted lines into one draft, probes
// its entries two at a time (a quick preview first where one is given), and keeps a state per
// entry. Probes are slow while the user keeps editing, so a result is applied only while the
// session, the entry's latest probe and the entry itself are all still the same.
class BatchDraftSessionController : public BatchDraftSession {
public:
    using PreviewEntry = std::function<QCoro::Task<std::optional<BatchDraftEntry>>(BatchDraftEntry)>;

    BatchDraftSessionController(std::shared_ptr<SourceProbeCoordinatorFactory> factory,
                                std::shared_ptr<BatchDraftRoutingService> routing, PreviewEntry previewEntry = {});
    ~BatchDraftSessionController() override;

    BatchDraftSessionSnapshot open(QStringList inputs) override;
    BatchDraftSessionSnapshot addInputs(QStringList inputs) override;
    QCoro::Task<BatchDraftSessionSnapshot> probeAll(std::function<void(BatchDraftSessionSnapshot)> onProgress) override;
    QCoro::Task<BatchDraftSessionSnapshot> probeEntry(QString entryId) override;
    QCoro::Task<BatchDraftEntry> loadPlaylistForSelection(QString entryId) override;
    QCoro::Task<> resolveSourceSelection(QString defaultPresetJson, QString entryId,
                                         SourceExecutionOrganizationRequest organization, SourceInputScope scope,
                                         QList<SourceSelectedEntry> selection, SourceBrowseSummary browse) override;
    QCoro::Task<> updateSourceOrganization(QString entryId, SourceExecutionOrganizationRequest organization) override;
    bool remove(QString entryId) override;
    BatchDraftSessionSnapshot snapshot() const override;
    bool hasOpenDraft() const override { return m_draft.has_value(); }
    std::shared_ptr<BatchDraftSession> captureForAcceptance() const override;
    void close() override;

    // Resolves a source with presets for single picks; every key must be one of the picks.
    void resolveSelection(const QString& defaultPresetJson, const QString& entryId,
                          SourceExecutionOrganizationRequest organization, SourceInputScope scope,
                          QList<SourceSelectedEntry> selection, SourceBrowseSummary browse,
                          QHash<SourceSelectionKey, QString> requestedPresetByItem = {});
    BatchAcceptancePlan buildAcceptancePlan(const QString& batchSubmissionId, const QString& defaultPresetJson,
                                            const SourceExecutionOrganizationRequest& organization,
                                            const QHash<QString, BatchExecutionIdentity>& identities) const;

    static constexpr int kWorkerCount = 2;

private:
    BatchDraft& openDraft();
    const BatchDraft& openDraft() const;
    const BatchDraftEntry& entryOf(const QString& id) const;
    std::shared_ptr<SourceProbeCoordinator> coordinatorOf(const QString& id);
    bool stillCurrent(int generation, const QString& id, std::optional<int> token) const;
    BatchDraftSessionSnapshot staleSnapshot() const;
    void setState(const QString& id, BatchDraftEntryStatus status, std::shared_ptr<const Exception> error = nullptr);
    QCoro::Task<> probeWorker(std::shared_ptr<int> cursor, QStringList ids, int generation,
                              std::function<void(BatchDraftSessionSnapshot)> onProgress);

    std::shared_ptr<SourceProbeCoordinatorFactory> m_factory;
    std::shared_ptr<BatchDraftRoutingService> m_routing;
    PreviewEntry m_preview;
    std::optional<BatchDraft> m_draft;
    QHash<QString, BatchDraftEntryState> m_states;
    QHash<QString, std::shared_ptr<SourceProbeCoordinator>> m_coordinators;
    QHash<QString, int> m_probeTokens;
    int m_generation = 0;
    int m_duplicateCount = 0;
    int m_routedCount = 0;
    // Lets a probe in flight see that its controller is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo
