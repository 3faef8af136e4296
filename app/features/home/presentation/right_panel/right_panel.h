#pragma once

#include "features/player/presentation/providers/right_panel_notifier.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace tarvo {

class RightPanelContext;
class RightPanelExecutionItemView;
class RightPanelItemView;

// The detail pane the shell places at the right edge: the selected download, the selected
// execution, or nothing. Its view is keyed by "item_<id>" or "execution_<id>": the same key keeps
// the view (and what it holds), another key replaces it.
class RightPanel : public QWidget {
    Q_OBJECT
public:
    RightPanel(RightPanelContext& context, QWidget* parent = nullptr);

    // Whether the shell shows the pane now; hidden, it stays alive but takes no focus.
    void setPanelVisible(bool visible);
    bool panelVisible() const { return m_visible; }
    // "item_<id>", "execution_<id>" or empty.
    QString currentKey() const { return m_key; }
    QWidget* currentView() const { return m_view; }
    RightPanelItemView* itemView() const;
    RightPanelExecutionItemView* executionView() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showState(const RightPanelState& state);
    // A change of content blends from the old view to the new in 80 ms.
    void crossFadeFrom(QWidget& old);

    RightPanelContext& m_context;
    QStackedLayout* m_stack = nullptr;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_fade;
    QString m_key;
    bool m_visible = true;
};

} // namespace tarvo
