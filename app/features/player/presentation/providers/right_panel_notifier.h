#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

enum class RightPanelMode { detail, quickStart };

// What the panel may do with the execution it shows; whoever asks to show the execution supplies
// them, the panel only runs them.
struct RightPanelExecutionActions {
    std::function<QCoro::Task<>()> onRetryForCurrentState;
    std::function<QCoro::Task<>()> onCancel;
    std::function<QCoro::Task<>()> onRemove;
    std::function<QCoro::Task<>()> onRetryFailedItems;
};

// The content of the detail pane: one download, one execution, or nothing. A download and an
// execution are never both set; the actions are set exactly with the execution; autoPlay is
// false without a download.
struct RightPanelState {
    RightPanelMode mode = RightPanelMode::quickStart;
    std::optional<DownloadEntity> item;
    std::optional<PlaylistExecutionSession> executionSession;
    std::optional<RightPanelExecutionActions> executionActions;
    bool autoPlay = false;
    qint64 autoPlaySequence = 0;

    // The one shared empty state: the start state and what showQuickStart publishes.
    static const std::shared_ptr<const RightPanelState>& quickStart();
};

// Decides what the detail pane shows; the shell decides whether and where it is shown. Each
// operation replaces the state at once; listeners hear it before the call returns.
class RightPanelNotifier : public QObject {
    Q_OBJECT
public:
    explicit RightPanelNotifier(QObject* parent = nullptr);

    const RightPanelState& state() const { return *m_state; }
    // The published instance; the same pointer means nothing was published.
    const std::shared_ptr<const RightPanelState>& current() const { return m_state; }

    void showDetail(const DownloadEntity& item, bool autoPlay = false);
    void showExecutionDetail(const PlaylistExecutionSession& execution, RightPanelExecutionActions actions);
    void showQuickStart();

Q_SIGNALS:
    void stateChanged(const tarvo::RightPanelState& state);

private:
    void publish(std::shared_ptr<const RightPanelState> next);

    std::shared_ptr<const RightPanelState> m_state;
    // Counts auto-play requests for the holder's life; never reset, so a request after an empty
    // panel still gets a number no earlier request had.
    qint64 m_autoPlaySequence = 0;
};

inline const Provider<RightPanelNotifier> rightPanelProvider{
    [](ProviderRef&) { return std::make_shared<RightPanelNotifier>(); }, "rightPanelProvider"};

} // namespace tarvo
