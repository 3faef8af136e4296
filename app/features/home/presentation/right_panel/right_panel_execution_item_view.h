#pragma once

#include "features/player/presentation/providers/right_panel_notifier.h"
#include "features/home/domain/history/source_execution_item_view.h"
#include "features/home/presentation/right_panel/right_panel_item_view.h"

#include <QWidget>

namespace tarvo {

// The cards of an execution that has no download yet.
RightPanelCard rightPanelExecutionPendingCard(const SourceExecutionItemView& view);
RightPanelCard rightPanelExecutionCancelledCard(const SourceExecutionItemView& view);
RightPanelCard rightPanelExecutionFailedCard(const SourceExecutionItemView& view, const std::optional<QStringList>& cookiePlatforms);
RightPanelCard rightPanelExecutionCard(const SourceExecutionItemView& view, const std::optional<QStringList>& cookiePlatforms);

// One single-item execution in the pane. It follows the live execution, hands the pane to the
// execution's download as soon as one exists, and leaves when the execution is gone: at most
// once, and only while the pane still shows this execution.
class RightPanelExecutionItemView : public QWidget {
    Q_OBJECT
public:
    RightPanelExecutionItemView(const PlaylistExecutionSession& execution, RightPanelExecutionActions actions,
                                RightPanelContext& context, QWidget* parent = nullptr);

    void setExecution(const PlaylistExecutionSession& execution, RightPanelExecutionActions actions);
    bool busy() const { return m_busy; }
    bool leaving() const { return m_leaving; }
    RightPanelItemHeader* header() const { return m_header; }
    RightPanelStatusCard* statusCard() const { return m_card; }

    void runAction(const QString& id);

protected:
    // A new theme draws the card in its colours.
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void leave(std::function<void(RightPanelNotifier&)> change);
    QCoro::Task<> run(std::function<QCoro::Task<>()> action);
    QCoro::Task<> remove();

    RightPanelContext& m_context;
    PlaylistExecutionSession m_execution;
    RightPanelExecutionActions m_actions;
    SourceExecutionItemView m_view;
    bool m_busy = false;
    bool m_leaving = false;
    RightPanelItemHeader* m_header = nullptr;
    RightPanelStatusCard* m_card = nullptr;
};

} // namespace tarvo
