#pragma once

#include "features/source_analysis/domain/entities/source_browse_contract.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// What one probe of a source came to. Made only through its named constructors.
class SourceProbeOutcome {
public:
    SourceProbeOutcome() = default;

    static SourceProbeOutcome resolved(SourceInputHint hint, SourceBrowseResult result);
    static SourceProbeOutcome failed(SourceInputHint hint, std::shared_ptr<const Exception> error);
    // The anchored page of a playlist link failed; the caller may fall back to the anchored video.
    static SourceProbeOutcome anchorFallbackRequired(SourceInputHint hint, std::shared_ptr<const Exception> error);
    static SourceProbeOutcome unsupported(SourceInputHint hint);
    // A newer probe or an invalidation happened meanwhile: the caller ignores it.
    static SourceProbeOutcome stale(SourceInputHint hint);

    SourceProbeState state() const { return m_state; }
    const SourceInputHint& hint() const { return m_hint; }
    const std::optional<SourceBrowseResult>& result() const { return m_result; }
    const std::shared_ptr<const Exception>& error() const { return m_error; }

private:
    SourceProbeState m_state = SourceProbeState::stale;
    SourceInputHint m_hint;
    std::optional<SourceBrowseResult> m_result;
    std::shared_ptr<const Exception> m_error;
};

using SourceClassifier = std::function<SourceInputHint(const QString& input)>;
using SourceProxyResolver = std::function<std::optional<QString>()>;

struct SourceProbeOptions {
    std::optional<int> pageNumber;
    std::optional<QString> cursor;
    std::optional<SourceInputScope> scopeOverride;
};

// Probes inputs for one browse session: picks the first adapter that takes the input and asks it
// for one page. Every probe or invalidation makes the answers still awaited stale.
class SourceProbeCoordinator {
public:
    SourceProbeCoordinator(SourceClassifier classifier, QList<std::shared_ptr<SourceBrowseAdapter>> adapters,
                           std::optional<QString> proxyUrl);

    // Never throws.
    QCoro::Task<SourceProbeOutcome> probe(QString input, SourceProbeOptions options = {});
    void invalidate() { ++*m_generation; }

    const std::optional<QString>& proxyUrl() const { return m_proxyUrl; }
    int generation() const { return *m_generation; }

private:
    SourceClassifier m_classifier;
    QList<std::shared_ptr<SourceBrowseAdapter>> m_adapters;
    std::optional<QString> m_proxyUrl;
    // Shared with the probes in flight, which may outlive the coordinator.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};

// Makes the coordinators of one set of adapters, tried in list order.
class SourceProbeCoordinatorFactory {
public:
    SourceProbeCoordinatorFactory(SourceClassifier classifier, QList<std::shared_ptr<SourceBrowseAdapter>> adapters,
                                  SourceProxyResolver proxyResolver = {});

    // Each coordinator keeps the proxy it was given for its whole life.
    std::shared_ptr<SourceProbeCoordinator> create() const;
    SourceInputHint classify(const QString& input) const { return m_classifier(input); }
    bool supportsHint(const SourceInputHint& hint) const;

    const QList<std::shared_ptr<SourceBrowseAdapter>>& adapters() const { return m_adapters; }

private:
    SourceClassifier m_classifier;
    QList<std::shared_ptr<SourceBrowseAdapter>> m_adapters;
    SourceProxyResolver m_proxyResolver;
};

} // namespace tarvo
