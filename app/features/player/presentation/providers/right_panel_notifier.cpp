/*
 * Builds a fresh immutable state for each detail or execution shown and swaps it in through
 * publish(), while the empty panel reuses one shared instance.
 */
#include "features/player/presentation/providers/right_panel_notifier.h"

namespace tarvo {

const std::shared_ptr<const RightPanelState>& RightPanelState::quickStart()
{
    static const std::shared_ptr<const RightPanelState> empty = std::make_shared<const RightPanelState>();
    return empty;
}

RightPanelNotifier::RightPanelNotifier(QObject* parent) : QObject(parent), m_state(RightPanelState::quickStart()) {}

void RightPanelNotifier::showDetail(const DownloadEntity& item, bool autoPlay)
{
    if (autoPlay)
        ++m_autoPlaySequence;
    auto next = std::make_shared<RightPanelState>();
    next->mode = RightPanelMode::detail;
    next->item = item;
    next->autoPlay = autoPlay;
    next->autoPlaySequence = m_autoPlaySequence;
    publish(std::move(next));
}

void RightPanelNotifier::showExecutionDetail(const PlaylistExecutionSession& execution, RightPanelExecutionActions actions)
{
    auto next = std::make_shared<RightPanelState>();
    next->mode = RightPanelMode::detail;
    next->executionSession = execution;
    next->executionActions = std::move(actions);
    // Carries the counter over unchanged: after two auto-play requests an execution shows 2, and
    // the next auto-play download gets 3.
    next->autoPlaySequence = m_autoPlaySequence;
    publish(std::move(next));
}

void RightPanelNotifier::showQuickStart() { publish(RightPanelState::quickStart()); }

void RightPanelNotifier::publish(std::shared_ptr<const RightPanelState> next)
{
    // Compares pointers, not contents: a second showQuickStart() in a row is silent, but showing
    // the same download again still signals.
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged(*m_state);
}

} // namespace tarvo
